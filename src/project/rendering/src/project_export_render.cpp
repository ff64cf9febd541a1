#include "project/rendering/project_export_render.h"

#include <Renderer/OffscreenRender.h>
#include <Source/Asset.h>
#include <Source/SequenceSource.h>
#include <av_toolbox/frame_util.h>
#include <av_toolbox/media_sample.h>
#include <exporter/MediaUnit.h>
#include <llog/llog.h>

#include "meta_data/metadata_cache.h"
#include "meta_data/video_meta_data.h"
#include "project/rendering/exporter_render_delegate.h"

namespace atelier {
namespace {

// Time-lapse recordings (static and moving), whose frames outside the
// exported range are skipped.
bool IsTimeLapse(int32_t mode) { return mode == 2 || mode == 8; }

}  // namespace

ProjectExportRender::ProjectExportRender(std::shared_ptr<ProjectSource> source,
                                         std::shared_ptr<PersistentExportParam> param,
                                         std::shared_ptr<CudaContext> cudaContext)
    : ExportRenderBase(std::move(param), std::move(cudaContext)), projectSource_(std::move(source)) {}

ProjectExportRender::~ProjectExportRender() { projectSource_.reset(); }

bool ProjectExportRender::Init() {
  if (!ExportRenderBase::Init()) return false;
  auto delegate = std::make_shared<ExporterRenderDelegate>(projectSource_, offscreenRender_, param_);
  if (param_->wideroamMode) delegate->SetPanoViewMode(ExporterRenderDelegate::kSphereView);
  delegate->SetReframeMode(param_->wideroamMode);
  sequenceSource_->SetListener(delegate.get());
  renderDelegate_ = delegate;
  return true;
}

int32_t ProjectExportRender::recordingMode() {
  if (recordingMode_ >= 0) return recordingMode_;
  recordingMode_ = 1001;
  if (!param_->filePath.isEmpty()) {
    const auto meta = MetadataCache::instance().getMetadata(param_->filePath, false);
    const int32_t mode = meta ? meta->GetRecordingMode() : 65535;
    if (mode != 65535) {
      recordingMode_ = mode;
    } else if (meta && meta->ToVideoMetaData()) {
      recordingMode_ = 0;
    }
  }
  return recordingMode_;
}

bool ProjectExportRender::FeedGroup(const std::shared_ptr<cor::MediaUnit>& unit, bool& skip) {
  skip = false;
  if (!unit || unit->samples.empty() || !unit->samples.front()) return false;
  const std::shared_ptr<cor::MediaSample>& first = unit->samples.front();
  std::shared_ptr<cor::MediaSampleMeta> meta = first->GetMeta();
  const double sourceMs = meta->srcTime;
  if (IsTimeLapse(recordingMode())) {
    if (sourceFrameRate_ < 0.0f) {
      const auto cached = MetadataCache::instance().getMetadata(param_->filePath, false);
      const auto video = cached ? cached->ToVideoMetaData() : nullptr;
      sourceFrameRate_ = video ? static_cast<float>(video->GetPlaybackFrameRate()) : 0.0f;
    }
    const double end = static_cast<double>(param_->endTime) * 1000.0 +
                       (sourceFrameRate_ > 0.0f ? 1000.0 / sourceFrameRate_ : 0.0);
    if (sourceMs > end || static_cast<double>(param_->startTime) * 1000.0 > sourceMs) {
      skip = true;
      return true;
    }
  }
  const auto asset = projectSource_->assetAt(meta->clipIndex);
  if (!asset) {
    LLOG(ERROR) << "no project item for clip " << meta->clipIndex;
    return false;
  }
  if (meta->extras.find("asset") == meta->extras.end()) {
    auto updated = std::make_shared<cor::MediaSampleMeta>(*meta);
    updated->extras["asset"] = cor::any(asset);
    first->SetMeta(updated);
  }
  sequenceSource_->PushFrameGroup(
      std::make_shared<cor::VideoSampleGroup>(unit->samples, std::vector<std::shared_ptr<cor::MediaSample>>{}));
  if (sequenceSource_->HasNewFrame()) sequenceSource_->Update();
  return true;
}

bool ProjectExportRender::UpdateSample(const std::shared_ptr<cor::MediaUnit>& unit) {
  if (!initialized() && !Init()) return false;
  CheckThread();
  bool skip = false;
  return FeedGroup(unit, skip);
}

bool ProjectExportRender::UpdateDiscardedSample(const cor::MediaPosition&, const std::shared_ptr<cor::MediaUnit>& unit,
                                                double, double) {
  // A discarded unit before any other one starts the render itself: it
  // would otherwise render with nothing set up.
  if (!initialized() && !Init()) return false;
  CheckThread();
  bool skip = false;
  if (!FeedGroup(unit, skip)) return false;
  if (skip) return true;
  if (!offscreenRender_->GetRootRenderModel()) return true;
  offscreenRender_->UpdateFrameGroup(sequenceSource_->GetFrameGroup());
  // The renderer's own size (border and rounding included): its reader
  // takes no frame of another size.
  const auto frame = TakeRenderFrame();
  if (!frame) return false;
  offscreenRender_->RenderToSample(cor::NewMediaSampleWithFrame(frame));
  if (renderDelegate_) renderDelegate_->OnDiscardFrameRendered();
  return true;
}

}  // namespace atelier
