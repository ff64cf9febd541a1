#include "project/rendering/project_export_render.h"

#include <cmath>

#include <Engine/Offscreen/OffscreenEnv.h>
#include <Gfx/Gfx.h>
#include <Renderer/OffscreenRender.h>
#include <Source/Asset.h>
#include <Source/SequenceSource.h>
#include <av_toolbox/frame_util.h>
#include <av_toolbox/media_sample.h>
#include <exporter/component/component.h>
#include <Base/CorvanaCamera.h>
#include <RenderModel/RenderModelType.h>
#include <LensOffset/OffsetCheck.h>
#include <Stabilization/SequenceStabilizer.h>
#include <Stabilization/Stabilizer.h>
#include <exporter/MediaUnit.h>
#include <exporter/road/ExportRoad.h>
#include <exporter/road/PanoramaRoad.h>
#include <exporter/road/PlanRoad.h>
#include <Source/VideoAsset.h>
#include <llog/llog.h>

#include "meta_data/metadata_cache.h"
#include "meta_data/video_meta_data.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "project/rendering/exporter_render_delegate.h"
#include "project/stabilizer_cache.h"
#include "utilities/frame_conversion.h"
#include "utilities/helpers.h"

namespace atelier {
namespace {

// Time-lapse recordings (static and moving), whose frames outside the
// exported range are skipped.
bool IsTimeLapse(int32_t mode) { return mode == 2 || mode == 8; }

// The media layout codes of an equirectangular picture and of a dual-lens
// panorama.
constexpr int kPanoramaMedia = 1;
constexpr int kEquirectangularMedia = 3;

std::shared_ptr<cor::Error> Fail(const std::string& text) {
  LLOG(ERROR) << text;
  return cor::MakeError(-1, ExportRenderBase::kErrorDomain, text);
}

}  // namespace

ProjectExportRender::ProjectExportRender(std::shared_ptr<ProjectSource> source,
                                         std::shared_ptr<PersistentExportParam> param,
                                         std::shared_ptr<CudaContext> cudaContext)
    : ExportRenderBase(std::move(param), std::move(cudaContext)), projectSource_(std::move(source)) {}

ProjectExportRender::~ProjectExportRender() { projectSource_.reset(); }

int ProjectExportRender::MediaCode() const {
  const auto metadata = MetadataCache::instance().getMetadata(param_->filePath, false);
  return metadata && metadata->GetMediaType() && metadata->IsVideo() ? metadata->GetMediaType()->GetCode() : -1;
}

std::string ProjectExportRender::NotForPanoramaPlan() {
  const auto metadata = MetadataCache::instance().getMetadata(param_->filePath, false);
  if (metadata->IsBulletTime()) return "bullet time";
  if (param_->stereoLayout != 64) return "stereo layout";
  // A stabiliser of such a clip turns the sphere, which the remap plan does
  // not.
  if (param_->stabilization) return "stabilised equirectangular clip";
  const auto project = param_->projectSettings;
  if (project && project->stitchingPrefs() && project->stitchingPrefs()->motionBlur()) return "motion blur";
  // The renderer's passes draw on the panorama, not on a flat view of it.
  if (param_->wideroamMode && !RendererPasses().empty()) return "renderer filters on a reframed view";
  if (param_->slowMotionPadding) return "frame-insertion border";
  if (param_->enableHuelift || param_->enableSuperNight || param_->enableDenoise) return "AI effect";
  if (IsTimeLapse(recordingMode())) return "time-lapse range";
  const int32_t width = param_->exporterInfo ? param_->exporterInfo->width : param_->width;
  const int32_t height = param_->exporterInfo ? param_->exporterInfo->height : param_->height;
  if (width % 2 || height % 2) return "odd output size";
  return {};
}

std::string ProjectExportRender::NotForPlan(const cor::MediaSampleMeta& meta) {
  const auto metadata = MetadataCache::instance().getMetadata(param_->filePath, false);
  const int media = MediaCode();
  if (media == kEquirectangularMedia) return NotForPanoramaPlan();
  // Panoramic footage (media 1) of two lenses in one frame.
  if (media != kPanoramaMedia) return "footage other than a dual-lens panorama video";
  if (metadata->IsBulletTime()) return "bullet time";
  std::string why;
  if (!cor::CheckLensOffset(metadata->GetOffset(param_->accessory), 2, why)) return "unstitched plain picture";
  if (meta.imageLayout == 2) return "lenses in streams of their own";
  if (param_->wideroamMode) return "reframed view";
  if (param_->stereoLayout != 64) return "stereo layout";
  // The plan draws the dynamic stitcher's seam and the image fusion, not the
  // lens guard's colour adjustment that comes with them.
  if (StitchingModel().GetColorAdjust()) return "lens guard colour adjustment";
  const auto project = param_->projectSettings;
  if (project && project->stitchingPrefs() && project->stitchingPrefs()->motionBlur()) return "motion blur";
  // The renderer's logo follows the camera's turn on a stabilised panorama,
  // which the plan's panorama no longer shows.
  if (param_->logoEnabled && param_->stabilization) return "logo on a stabilised panorama";
  // The enhancement raises the contrast, and with it the stabilised plan's
  // difference from the renderer's turn past the roads' bound (24.9 dB on
  // a turning synthcam clip).
  if (param_->colorEnhancement && param_->stabilization) return "colour enhancement on a stabilised panorama";
  if (param_->slowMotionPadding) return "frame-insertion border";
  if (param_->enableHuelift || param_->enableSuperNight || param_->enableDenoise) return "AI effect";
  if (IsTimeLapse(recordingMode())) return "time-lapse range";
  // The HeronR's drone-kit selfie answer is set around the stabiliser's
  // making by the render delegate.
  if (param_->stabilization && metadata->GetCamera() == &orxrender::kHeronRCamera)
    return "HeronR panorama stabilisation";
  const int32_t width = param_->exporterInfo ? param_->exporterInfo->width : param_->width;
  const int32_t height = param_->exporterInfo ? param_->exporterInfo->height : param_->height;
  if (width % 2 || height % 2) return "odd output size";
  return {};
}

orxrender::RenderModelType ProjectExportRender::StitchingModel() const {
  // The stitching settings the render delegate gives the export's model.
  orxrender::RenderModelType type(orxrender::RenderModelType::PLANE_STITCHING);
  util::Helpers::setupDynamicStitching(type, param_->dynamicStitching, param_->accessory, param_->skykit,
                                       param_->imageFusion, true, true);
  return type;
}

std::string ProjectExportRender::RendererPasses() const {
  std::string passes;
  const auto add = [&passes](const char* name) { passes += (passes.empty() ? "" : ", ") + std::string(name); };
  if (param_->colorEnhancement) add("colour enhancement filter");
  if (param_->underWaterCorrection) add("underwater colour filter");
  if (param_->logoEnabled) add("logo");
  return passes;
}

void ProjectExportRender::ChooseRoad(const cor::MediaSampleMeta& meta) {
  roadChosen_ = true;
  cor::RoadPicture picture;
  picture.notForPlan = NotForPlan(meta);
  picture.rendererPasses = RendererPasses();
  picture.equirectangular = MediaCode() == kEquirectangularMedia;
  picture.flatView = picture.equirectangular && param_->wideroamMode;
  std::shared_ptr<orxrender::SequenceStabilizer> stabilizer;
  if (picture.notForPlan.empty() && param_->stabilization && !picture.equirectangular) {
    // The stabiliser the render delegate would make and set for the
    // stitching model.
    const auto asset = projectSource_->assetAt(meta.clipIndex);
    stabilizer = std::dynamic_pointer_cast<orxrender::SequenceStabilizer>(
        asset ? StabilizerCache::createStabilizer(asset.get()) : nullptr);
    if (stabilizer) {
      stabilizer->SetStabType(param_->directionalLock ? 1 : 0);
      picture.stabilised = true;
      picture.turnsWithinAFrame = cor::TurnsWithinAFrame(*stabilizer);
    } else {
      picture.notForPlan = "stabilisation without a gyro sequence";
    }
  }
  const cor::PlanStitching stitching =
      picture.equirectangular ? cor::PlanStitching{} : cor::PlanStitchingOf(StitchingModel());
  picture.dynamicStitch = stitching.dynamicStitch;
  picture.imageFusion = stitching.imageFusion;
  cor::RoadChoice choice;
  std::string error;
  if (!cor::ChooseExportRoad(picture, road_, cor::CurrentRendererFacts(), choice, error)) {
    choice.cpu = false;
    choice.note = "the renderer: " + error;
  }
  planRoad_ = choice.cpu && !choice.rendererPasses;
  planPasses_ = choice.cpu && choice.rendererPasses;
  roadNote_ = choice.note;
  LLOG(INFO) << "export road: " << roadNote_;
  if (!planRoad_ && !planPasses_) return;
  // The renderer draws the plan's panorama through its passes only (a
  // delegate made later is told in Init).
  if (planPasses_)
    if (auto* delegate = dynamic_cast<ExporterRenderDelegate*>(renderDelegate_.get())) delegate->SetPlanPanorama(true);
  const int32_t width = param_->exporterInfo ? param_->exporterInfo->width : param_->width;
  const int32_t height = param_->exporterInfo ? param_->exporterInfo->height : param_->height;
  const auto metadata = MetadataCache::instance().getMetadata(param_->filePath, false);
  if (picture.equirectangular) {
    panorama_ = std::make_unique<cor::PanoramaRoad>(width, height);
    // A clip stored turned is drawn as its player shows it, as the renderer
    // draws it.
    if (const auto* video = dynamic_cast<const orxrender::VideoAsset*>(metadata->GetAsset().get()))
      panorama_->SetTurn(video->GetVideoRotation());
    return;
  }
  plan_ = std::make_unique<cor::PlanRoad>(metadata->GetOffset(param_->accessory), width, height,
                                          picture.stabilised ? stabilizer : nullptr, stitching);
}

std::shared_ptr<cor::Error> ProjectExportRender::PlanFrame(std::shared_ptr<AVFrame>& frame) {
  if (auto error = StitchUnit(current_, frame)) return error;
  // On the plan's own pool, idle once the frame is stitched (OpenCV's
  // threads after the remap plan's).
  cor::RowRunner runRows;
  if (plan_) runRows = [this](int rows, const std::function<void(int, int)>& body) { plan_->RunRows(rows, body); };
  cor::SharpenLuma(*frame, util::Helpers::exportSharpness(), sharpenScratch_, true, runRows);
  return nullptr;
}

std::shared_ptr<cor::Error> ProjectExportRender::StitchUnit(const std::shared_ptr<cor::MediaUnit>& unit,
                                                            std::shared_ptr<AVFrame>& frame) {
  if (!unit || unit->samples.empty() || !unit->samples.front() || !unit->samples.front()->GetFrame())
    return Fail("export road: no frame to stitch");
  const auto& sample = unit->samples.front();
  std::shared_ptr<AVFrame> lenses = sample->GetFrame();
  if (lenses->format != AV_PIX_FMT_YUV420P && lenses->format != AV_PIX_FMT_YUVJ420P) {
    lenses = util::FrameConversion::ConvertFrameToFormat(lenses, AV_PIX_FMT_YUV420P);
    if (!lenses) return Fail("export road: the decoded frame could not be made planar 4:2:0");
  }
  std::string error;
  if (panorama_) {
    if (param_->wideroamMode) {
      const auto meta = sample->GetMeta();
      const cor::PanoramaView view = FlatViewAt(meta ? static_cast<int64_t>(meta->sampleTime) : 0);
      panorama_->SetView(&view);
    }
    if (!panorama_->Draw(*lenses, frame, error)) return Fail("export road: " + error);
    return nullptr;
  }
  if (!plan_->Stitch(*lenses, cor::FileTimeMs(*sample), frame, error)) return Fail("export road: " + error);
  return nullptr;
}

std::shared_ptr<cor::Error> ProjectExportRender::RenderMediaSample(const cor::MediaPosition& position,
                                                                   std::shared_ptr<cor::MediaSample>& out,
                                                                   int32_t insertFollows, const cor::RenderHint& hint) {
  if (!planRoad_) return ExportRenderBase::RenderMediaSample(position, out, insertFollows, hint);
  CheckThread();
  std::shared_ptr<AVFrame> frame;
  if (auto error = PlanFrame(frame)) return error;
  const auto format = static_cast<AVPixelFormat>(ConversionFormat());
  if (frame->format != format) {
    frame = util::FrameConversion::ConvertFrameToFormat(frame, format);
    if (!frame) return Fail("export road: the panorama could not be converted for the encoder");
  }
  out = cor::NewMediaSampleWithFrame(frame);
  return nullptr;
}

std::shared_ptr<cor::Error> ProjectExportRender::RenderToMat(const cor::MediaPosition& position,
                                                             std::shared_ptr<cv::Mat>& out) {
  if (!planRoad_) return ExportRenderBase::RenderToMat(position, out);
  CheckThread();
  std::shared_ptr<AVFrame> frame;
  if (auto error = PlanFrame(frame)) return error;
  out = util::FrameConversion::frameToMat(frame);
  return out && !out->empty() ? nullptr : Fail("export road: the panorama could not be converted to an image");
}

cor::PanoramaView ProjectExportRender::FlatViewAt(int64_t sampleMs) const {
  // As the render delegate points its sphere camera: the project's view at
  // the frame's time, or the sphere view mode's own without a project.
  CameraTransform t = defaultCameraTransform();
  if (const auto project = param_->projectSettings) t = project->transformAt(project->playedTrimStart() + sampleMs);
  cor::PanoramaView view;
  view.yaw = static_cast<float>(t.pan.toRadians());
  view.pitch = static_cast<float>(t.tilt.toRadians());
  view.roll = static_cast<float>(t.roll.toRadians());
  view.distance = static_cast<float>(t.distance);
  view.fov = static_cast<float>(t.fov.toRadians());
  return view;
}

void ProjectExportRender::ClipFinished() {
  if (panorama_) LLOG(INFO) << "export remap plans built: " << panorama_->PlansBuilt();
  if (plan_) plan_->Finish("export");
  current_.reset();
  ExportRenderBase::ClipFinished();
}

bool ProjectExportRender::Init() {
  if (!ExportRenderBase::Init()) return false;
  auto delegate = std::make_shared<ExporterRenderDelegate>(projectSource_, offscreenRender_, param_);
  if (param_->wideroamMode) delegate->SetPanoViewMode(ExporterRenderDelegate::kSphereView);
  delegate->SetReframeMode(param_->wideroamMode);
  if (planPasses_) delegate->SetPlanPanorama(true);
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
  // The range is the clip's in the file: so is the frame's time it is held
  // against (its time in the export starts at the in-point's frame).
  const double sourceMs = cor::FileTimeMs(*first);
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
  // The renderer reads the stabiliser's time from the first sample.
  std::vector<std::shared_ptr<cor::MediaSample>> samples = unit->samples;
  samples.front() = cor::SampleAtFileTime(samples.front());
  sequenceSource_->PushFrameGroup(
      std::make_shared<cor::VideoSampleGroup>(samples, std::vector<std::shared_ptr<cor::MediaSample>>{}));
  if (sequenceSource_->HasNewFrame()) sequenceSource_->Update();
  return true;
}

bool ProjectExportRender::Start(const std::shared_ptr<cor::MediaUnit>& unit) {
  if (initialized()) return true;
  // The road is chosen on the export's context before anything is made for
  // the renderer: the plan's road draws without it, and its passes (the
  // panorama's size, multisampled: half a gigabyte at 5760 x 2880) would be
  // cleared only to be dropped at once.
  if (!roadChosen_ && unit && !unit->samples.empty() && unit->samples.front()) {
    if (!OpenContext()) return false;
    ChooseRoad(*unit->samples.front()->GetMeta());
  }
  return planRoad_ ? InitWithoutRenderer() : Init();
}

bool ProjectExportRender::UpdateSample(const std::shared_ptr<cor::MediaUnit>& unit) {
  if (!Start(unit)) return false;
  CheckThread();
  if (!unit || unit->samples.empty() || !unit->samples.front()) return false;
  if (!roadChosen_) ChooseRoad(*unit->samples.front()->GetMeta());
  if (planRoad_) {
    // The renderer draws nothing on this road: its passes (the panorama's
    // size, multisampled: half a gigabyte at 5760 x 2880) go back at once
    // (the graphics layer destroys what was let go when a frame is
    // committed, and this road commits none).
    if (offscreenRender_) {
      offscreenRender_->Deinit();
      offscreenRender_.reset();
      if (offscreenEnv_ && offscreenEnv_->GetAppContext()) offscreenEnv_->GetAppContext()->gfx()->CommitFrame(false);
    }
    current_ = unit;
    return true;
  }
  bool skip = false;
  if (!planPasses_) return FeedGroup(unit, skip);
  // The plan's panorama, in the lenses' place, with the unit's meta.
  std::shared_ptr<AVFrame> panorama;
  if (StitchUnit(unit, panorama)) return false;
  const auto& lenses = unit->samples.front();
  auto sample = cor::NewMediaSampleWithFrame(panorama);
  sample->SetMeta(lenses->GetMeta());
  auto stitched = std::make_shared<cor::MediaUnit>(*unit);
  stitched->samples = {sample};
  return FeedGroup(stitched, skip);
}

bool ProjectExportRender::UpdateDiscardedSample(const cor::MediaPosition&, const std::shared_ptr<cor::MediaUnit>& unit,
                                                double, double) {
  // A discarded unit before any other one starts the render itself: it
  // would otherwise render with nothing set up.
  if (!Start(unit)) return false;
  CheckThread();
  if (!unit || unit->samples.empty() || !unit->samples.front()) return false;
  if (!roadChosen_) ChooseRoad(*unit->samples.front()->GetMeta());
  // The plan draws no motion blur: discarded units have nothing to add.
  if (planRoad_ || planPasses_) return true;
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
