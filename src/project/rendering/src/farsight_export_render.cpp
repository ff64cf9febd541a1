/*
 * Renders a detected sequence offscreen for export. Init() turns the clip's metadata and export
 * parameters into a sphere model and attaches a delegate to the frame source; UpdateSample() then
 * feeds that source one media unit at a time, initialising on first use if needed. ClipFinished()
 * lets go of the model before the base class does its own finishing.
 */
#include "project/rendering/farsight_export_render.h"

#include <Renderer/OffscreenRender.h>
#include <RenderModel/RenderModel.h>
#include <Source/SequenceSource.h>
#include <av_toolbox/media_sample.h>
#include <exporter/MediaUnit.h>

#include "farsight/model/tracks_model_serializer.h"
#include "farsight/rendering/farsight_render_delegate.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/stitching_prefs.h"
#include "project/rendering/farsight_sphere.h"
#include "utilities/helpers.h"

namespace atelier {

FarsightExportRender::FarsightExportRender(std::shared_ptr<DetectedObject> sequence,
                                           std::shared_ptr<PersistentExportParam> param,
                                           std::shared_ptr<CudaContext> cudaContext)
    : ExportRenderBase(std::move(param), std::move(cudaContext)), sequence_(std::move(sequence)) {}

FarsightExportRender::~FarsightExportRender() {
  sequence_.reset();
  renderModel_.reset();
}

bool FarsightExportRender::Init() {
  if (!ExportRenderBase::Init()) return false;
  const auto metadata = MetadataCache::instance().getMetadata(param_->filePath, true);
  const auto group = metadata ? metadata->GetSourceGroup() : nullptr;
  const auto project = param_->projectSettings;
  const auto prefs = project ? project->stitchingPrefs() : nullptr;
  FarsightSphereChoice choice;
  // Chosen before the offset, since GetOffset() takes the accessory. Project preferences win over
  // the export parameter here, while the stitching, skykit and fusion switches below come from the
  // export parameters alone.
  choice.accessory = prefs ? prefs->accessory : param_->accessory;
  choice.offset = metadata ? metadata->GetOffset(choice.accessory) : std::string();
  choice.twoFiles = group && group->paths().size() > 1;
  choice.dynamicStitching = param_->dynamicStitching;
  choice.skykit = param_->skykit;
  choice.imageFusion = param_->imageFusion;
  choice.forExport = true;
  // With nullopt the stabilizer is looked up under the asset's own selfie flag.
  renderModel_ = makeFarsightSphere(farsightSphereType(choice), farsightStabilizer(metadata, std::nullopt));
  util::Helpers::setupSharpnessFilter(renderModel_);
  offscreenRender_->SetRootRenderModel(renderModel_);
  auto delegate = std::make_shared<FarSightRenderDelegate>(offscreenRender_, sequence_, param_);
  sequenceSource_->SetListener(delegate.get());
  // Keeps the delegate alive after Init() returns, as the source was handed only a raw pointer to
  // it.
  renderDelegate_ = delegate;
  return true;
}

// Returns false only when the lazy Init() fails. A null unit counts as success and pushes nothing,
// though initialisation and the thread check have already run by then.
bool FarsightExportRender::UpdateSample(const std::shared_ptr<cor::MediaUnit>& unit) {
  if (!initialized() && !Init()) return false;
  CheckThread();
  if (!unit) return true;
  auto group = std::make_shared<cor::VideoSampleGroup>(unit->samples, std::vector<std::shared_ptr<cor::MediaSample>>{});
  group->index = -1;
  sequenceSource_->PushFrameGroup(group);
  // Pushing and updating happen in the same call, so a new frame is taken up before control
  // returns to the caller.
  if (sequenceSource_->HasNewFrame()) sequenceSource_->Update();
  return true;
}

void FarsightExportRender::ClipFinished() {
  renderModel_.reset();
  ExportRenderBase::ClipFinished();
}

}  // namespace atelier
