#include "project/rendering/project_render_delegate.h"

#include <QFileInfo>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <glm/glm.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "Base/CorvanaCamera.h"
#include "Filters/ColorAdjustment/ColorRestorationUnderWaterFilter.h"
#include "Filters/ColorAdjustment/HueliftFilter.h"
#include "Filters/FilterObject/FilterObject.h"
#include "RenderModel/CompositeRenderModel.h"
#include "RenderModel/Features/LogoFeature.h"
#include "RenderModel/Features/StabilizerFeature.h"
#include "RenderModel/PlaneRenderModels.h"
#include "RenderModel/RenderModelType.h"
#include "RenderModel/SphereRenderModel.h"
#include "Renderer/HybridRender.h"
#include "Renderer/HybridRenderCapturer.h"
#include "Source/Asset.h"
#include "Source/FisheyeResolve.h"
#include "Source/ImageAsset.h"
#include "Source/SequenceSource.h"
#include "Source/Source.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/Stabilizer.h"
#include "Util/CameraController.h"
#include "Util/SphereViewMode.h"
#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "av_toolbox/media_sample.h"
#include "llog/llog.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/media_type.h"
#include "meta_data/metadata_cache.h"
#include "meta_data/video_meta_data.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "project/render_model_builders.h"
#include "project/rendering/preview_screenshot.h"
#include "project/rendering/seekline_tracker.h"
#include "seekline/seekline_area.h"
#include "project/stabilizer_cache.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"

namespace atelier {

namespace {

constexpr double kDegToRad = 3.141592653589793 / 180.0;

std::shared_ptr<ProjectSettings> currentProject() {
  AtelierApplication* app = AtelierApplication::instance();
  return app ? app->currentProjectSettings() : nullptr;
}

std::shared_ptr<StitchingPrefs> currentPrefs() {
  const auto project = currentProject();
  return project ? project->stitchingPrefs() : nullptr;
}

bool isQuill(const orxrender::Asset* asset) { return asset && asset->GetCamera() == &orxrender::kQuillCamera; }

// The metadata's video frame rate above 90 (a Quill slow-motion video).
bool isHighRateVideo(const std::shared_ptr<CorvaMetaData>& metadata) {
  return metadata && metadata->IsVideo() && metadata->GetFrameRate() > 90.0f;
}

}  // namespace

ProjectRenderDelegate::ProjectRenderDelegate(std::shared_ptr<orxrender::HybridRender> render)
    : render_(std::move(render)) {
  if (render_) render_->SetFrameCallback([this] { OnRenderTick(); });
  playing_ = false;
}

ProjectRenderDelegate::~ProjectRenderDelegate() {
  // A tracker still running releases its offscreen side on the render
  // thread, which owns the GL context it draws with.
  if (seeklineTracker_ && render_) {
    if (render_->PostTask([tracker = seeklineTracker_] { tracker->Release(); })) seeklineTracker_.reset();
  }
  if (render_) render_->SetFrameCallback(nullptr);
  if (prefsListener_) {
    if (const auto prefs = currentPrefs()) prefs->removeListener(prefsListener_);
  }
  if (metadataListener_ && listenedMetadata_) listenedMetadata_->RemoveOffsetChangedCallback(this, metadataListener_);
}

// ---- posting operations

void ProjectRenderDelegate::Post(int32_t code, RenderCommand::Value value) {
  RenderCommand command;
  command.code = code;
  command.value = std::move(value);
  commands_.Push(std::move(command));
  emit commandPosted(code);
}

void ProjectRenderDelegate::SetLogoPath(const std::string& path) { Post(kLogoPath, path); }
void ProjectRenderDelegate::SetLogoEnabled(bool enabled) { Post(kLogoEnabled, enabled); }
void ProjectRenderDelegate::OnLogoSizeChanged() { Post(kLogoSize); }
void ProjectRenderDelegate::OnLogoLocationChanged() { Post(kLogoLocation); }
void ProjectRenderDelegate::SetStabilizationEnabled(bool enabled) { Post(kStabilization, enabled); }
void ProjectRenderDelegate::SetLockDirectionEnabled(bool enabled) { Post(kLockDirection, enabled); }
void ProjectRenderDelegate::SetColorEnhancementEnabled(bool enabled) { Post(kColorEnhancement, enabled); }
void ProjectRenderDelegate::SetUnderWaterCorrectionEnabled(bool enabled) { Post(kUnderWater, enabled); }
void ProjectRenderDelegate::OnAspectRatioChanged() { Post(kAspectRatio); }
void ProjectRenderDelegate::OnKeyframesChanged() { Post(kKeyFrames); }
void ProjectRenderDelegate::SetFov(float fov) { Post(kFov, fov); }
void ProjectRenderDelegate::SetDistance(float distance) { Post(kDistance, distance); }
void ProjectRenderDelegate::RequestOffsetUpdate() { Post(kOffsetUpdate); }
void ProjectRenderDelegate::OnProjectionTypeChanged() { Post(kProjectionType); }
void ProjectRenderDelegate::SetPanoViewMode(int mode) { Post(kPanoViewMode, int32_t(mode)); }
void ProjectRenderDelegate::ApplyProjectView() { Post(kProjectView); }
void ProjectRenderDelegate::OnStartSeekline(QRectF roi) {
  {
    std::lock_guard<std::mutex> lock(shareMutex_);
    seeklineRoi_ = roi;
  }
  Post(kStartSeekline);
}
void ProjectRenderDelegate::OnStopSeekline() { Post(kStopSeekline); }

// ---- state setters and queries

void ProjectRenderDelegate::SetPreviewModeEnabled(bool enabled) {
  if (enabled == previewModeEnabled_) return;
  previewModeEnabled_ = enabled;
  ClearDragAnimation();
  Post(kPreviewMode, false);
}

void ProjectRenderDelegate::SetCameraReportEnabled(bool enabled) {
  cameraReportEnabled_ = enabled;
  if (enabled) {
    ClearDragAnimation();
    Post(kKeyFrames);
  }
}

bool ProjectRenderDelegate::SetPlaying(bool playing) {
  const bool previous = playing_.exchange(playing);
  const std::shared_ptr<DragAnimation> animation = dragAnimation();
  if (!animation) return previous;
  const int64_t now = groupTime_.load();
  if (animation->SetPlaying(playing)) RetargetDragAnimation(*animation, now);
  animation->Tick(now);
  return previous;
}

void ProjectRenderDelegate::RetargetDragAnimation(DragAnimation& animation, int64_t now) {
  const auto project = currentProject();
  if (!project) return;
  const CameraTransform target = project->transformAt(now - animation.GetElapsed() + DragAnimation::kEndMs);
  animation.SetEndPose({target.pan, target.tilt, target.roll, target.distance, target.fov.toRadians()});
}

void ProjectRenderDelegate::ClearDragAnimation() {
  std::lock_guard<std::mutex> lock(shareMutex_);
  dragAnimation_.reset();
}

std::shared_ptr<DragAnimation> ProjectRenderDelegate::dragAnimation() const {
  std::lock_guard<std::mutex> lock(shareMutex_);
  return dragAnimation_;
}

std::shared_ptr<orxrender::Asset> ProjectRenderDelegate::asset() const {
  std::lock_guard<std::mutex> lock(shareMutex_);
  return asset_;
}

std::string ProjectRenderDelegate::url() const {
  std::lock_guard<std::mutex> lock(shareMutex_);
  return url_;
}

CameraTransform ProjectRenderDelegate::GetCameraTransform() {
  // While the renderer runs, its root model is the render thread's to
  // replace and release at any moment: another thread must not copy the
  // pointer (the copy races the render thread's write, and a last reference
  // dropped there would free GL objects without their context). It reads the
  // camera the render thread last published.
  if (render_ && render_->GetState() != orxrender::HybridRender::kStopped && !render_->IsInsideRenderThread()) {
    std::lock_guard<std::mutex> lock(publishedCameraMutex_);
    return publishedCamera_;
  }
  return ReadCamera(SphereController().get());
}

CameraTransform ProjectRenderDelegate::CameraOf(orxrender::CameraController& controller) {
  const orxrender::CameraPose pose = controller.GetPose();
  CameraTransform camera;
  camera.distance = pose.distance;
  camera.pan = Angle::radians(pose.yaw);
  camera.tilt = Angle::radians(pose.pitch);
  camera.roll = Angle::radians(pose.roll);
  camera.fov = Angle::radians(controller.GetFov());
  return camera;
}

CameraTransform ProjectRenderDelegate::ReadCamera(orxrender::CameraController* controller) {
  if (!controller) return defaultCameraTransform();
  controller->Lock();
  const CameraTransform camera = CameraOf(*controller);
  controller->Unlock();
  return camera;
}

std::shared_ptr<CorvaMetaData> ProjectRenderDelegate::GetMetaData(const std::string& key) {
  if (key.empty()) return nullptr;
  const QString path = QString::fromLocal8Bit(key.c_str());
  if (QFileInfo(path).isFile()) return MetadataCache::instance().getMetadata(path, true);
  AtelierApplication* app = AtelierApplication::instance();
  if (!app || !app->sourceGroupManager()) return nullptr;
  const auto group = app->sourceGroupManager()->getSourceGroup(path);
  if (!group || group->paths().isEmpty()) return nullptr;
  return MetadataCache::instance().getMetadata(group->paths().first(), true);
}

bool ProjectRenderDelegate::IsStabilizationEnabled() {
  const auto prefs = currentPrefs();
  return prefs && prefs->stabilization;
}

bool ProjectRenderDelegate::IsDirectionLockEnabled() {
  const auto prefs = currentPrefs();
  return prefs && prefs->directional_lock;
}

float ProjectRenderDelegate::LogoSizeRadians(float size) { return size * 3.1415927f * 0.5f; }

int ProjectRenderDelegate::DewarpValueOf(const std::shared_ptr<ProjectSettings>& project) {
  const auto prefs = project ? project->stitchingPrefs() : nullptr;
  return prefs && prefs->dewarpType() ? prefs->dewarpType()->type() : -1;
}

void ProjectRenderDelegate::ConfigureWideAngleCamera(const std::shared_ptr<orxrender::RenderModel>& model,
                                                     const std::shared_ptr<orxrender::Stabilizer>& stabilizer,
                                                     const std::shared_ptr<ProjectSettings>& project,
                                                     const ViewParams& view, double fov,
                                                     const std::pair<int, int>& aspect) {
  const double distance = DewarpValueOf(project) == 4 ? 0.875 : view.distance;
  ApplyWideAngleCameraParameters(model, stabilizer, project, 1.0f, 1.0f, distance, fov, aspect);
}

void ProjectRenderDelegate::ApplyWideAngleCameraParameters(const std::shared_ptr<orxrender::RenderModel>& model,
                                                           const std::shared_ptr<orxrender::Stabilizer>& stabilizer,
                                                           const std::shared_ptr<ProjectSettings>& project,
                                                           float xScale, float yScale, double distance, double fov,
                                                           const std::pair<int, int>& aspect) {
  const auto sphere = std::dynamic_pointer_cast<orxrender::SphereRenderModel>(model);
  if (!sphere || !sphere->GetCameraController()) return;
  orxrender::BaseCameraController& controller = *sphere->GetCameraController();
  controller.RunLocked([&] {
    controller.SetHorizontalScale(xScale);
    controller.SetVerticalScale(yScale);
    if (DewarpValueOf(project) == 4) controller.SetAspect(4.0f / 3.0f);
    auto* sequence = stabilizer ? stabilizer->AsSequenceStabilizer() : nullptr;
    if (sequence && aspect.first > 0) {
      sequence->SetGyroFilterRenderFovAdjust(1.0, distance, fov, double(aspect.second) / double(aspect.first), 1.0,
                                             1.0);
    }
  });
}

// ---- render thread

std::shared_ptr<orxrender::CameraController> ProjectRenderDelegate::SphereController() {
  if (!render_) return nullptr;
  const auto sphere = std::dynamic_pointer_cast<orxrender::SphereRenderModel>(render_->GetRootRenderModel());
  if (!sphere) return nullptr;
  return std::dynamic_pointer_cast<orxrender::CameraController>(sphere->GetCameraController());
}

void ProjectRenderDelegate::SetRenderModel(const std::shared_ptr<orxrender::RenderModel>& model) {
  if (render_) render_->SetRootRenderModel(model);
}

void ProjectRenderDelegate::OnRenderTick() {
  if (clearModelRequested_.exchange(false)) SetRenderModel(nullptr);
  // A command may change what the picture shows beyond the view (filters,
  // logo, stabilisation): the frame after it is drawn.
  if (!commands_.IsEmpty() && render_) render_->RequestRedraw();
  ProcessRenderCommands();
  const auto controller = SphereController();
  // The commands may have replaced the model or set the camera without a
  // transform report.
  PublishCamera(ReadCamera(controller.get()));
  const auto project = currentProject();
  if (!controller || !project) return;
  if (const auto animation = dragAnimation()) {
    const int64_t now = groupTime_.load();
    if (animation->Arm(project->hasKeyFrameAfter(now))) RetargetDragAnimation(*animation, now);
  }
  controller->Lock();
  controller->SetTransformListener(
      [this](orxrender::CameraController& c, orxrender::CameraController::TransformReason reason) {
        OnCameraTransformed(c, int(reason));
      });
  controller->SetInputFilter([](const Oryol::InputEvent&) { return false; });
  controller->Unlock();
}

void ProjectRenderDelegate::TakeViewOnFirstModel(const CameraTransform& camera, int panoViewMode) {
  std::lock_guard<std::mutex> lock(publishedCameraMutex_);
  takesView_ = true;
  viewToTake_ = {camera, panoViewMode};
}

void ProjectRenderDelegate::PublishCamera(const CameraTransform& camera) {
  std::lock_guard<std::mutex> lock(publishedCameraMutex_);
  publishedCamera_ = camera;
}

void ProjectRenderDelegate::ProcessRenderCommands() {
  while (!commands_.IsEmpty()) {
    const RenderCommand command = commands_.Take();
    switch (command.code) {
      case kLogoPath: ApplyLogoImage(); break;
      case kLogoEnabled: ApplyLogoEnabled(); break;
      case kLogoSize: ApplyLogoSize(); break;
      case kLogoLocation: ApplyLogoLocation(); break;
      case kStabilization: {
        ResolveStabilizer();
        ApplyStabilizer();
        ApplyStabType();
        const auto metadata = GetMetaData(url());
        if (metadata && metadata->IsWideAngle()) UpdateSphereParamForWideAngle();
        break;
      }
      case kLockDirection: ApplyStabType(); break;
      case kColorEnhancement: ApplyColorEnhancement(); break;
      case kUnderWater: ApplyUnderWaterCorrection(); break;
      case kAspectRatio: UpdateSphereParam(); break;
      case kKeyFrames:
        if (previewModeEnabled_) ApplyKeyFrameCamera();
        break;
      case kFov:
      case kDistance: ApplyFovDistance(); break;
      case kOffsetUpdate:
      case kProjectionType:
        UpdateRenderModel();
        UpdateCamera();
        break;
      case kPreviewMode: break;
      case kPanoViewMode: {
        const int old = panoViewMode_;
        const int mode = std::holds_alternative<int32_t>(command.value) ? std::get<int32_t>(command.value) : old;
        panoViewMode_ = mode;
        if ((old != 4 && mode != 4) || old == mode) {
          ApplyPanoViewMode(mode, true);
        } else {
          UpdateRenderModel();
          UpdateCamera();
        }
        break;
      }
      case kProjectView: ApplyTimelineCamera(); break;
      case kStartSeekline: StartSeekline(); break;
      case kStopSeekline: StopSeekline(0); break;
      default: break;
    }
  }
}

void ProjectRenderDelegate::OnSequenceSourceChanged(orxrender::SequenceSource* source,
                                                    const std::shared_ptr<cor::VideoSampleGroup>& previous,
                                                    const std::shared_ptr<cor::VideoSampleGroup>& current) {
  RenderDelegateBase::OnSequenceSourceChanged(source, previous, current);
  groupTime_ = currentSampleTime_;
  if (seeklineActive_ && seeklineTracker_) TrackSeeklineFrame(current);
  if (const auto animation = dragAnimation()) animation->Tick(currentSampleTime_);
  if (!current || current->samples.empty() || !current->samples.front()) return;
  const std::shared_ptr<cor::MediaSampleMeta> meta = current->samples.front()->GetMeta();
  std::shared_ptr<orxrender::Asset> frameAsset;
  std::string frameUrl;
  if (meta) {
    const auto a = meta->extras.find("asset");
    if (a != meta->extras.end() && a->second.type() == typeid(std::shared_ptr<orxrender::Asset>))
      frameAsset = cor::any_cast<std::shared_ptr<orxrender::Asset>>(a->second);
    const auto u = meta->extras.find("url");
    if (u != meta->extras.end()) {
      // Another type counts as no url; any_cast would throw on this thread.
      if (u->second.type() == typeid(std::string)) {
        frameUrl = cor::any_cast<std::string>(u->second);
      } else {
        LLOG(WARNING) << "the frame's url is not a byte string; taken as empty";
      }
    }
  }
  bool differs;
  {
    std::lock_guard<std::mutex> lock(shareMutex_);
    differs = frameAsset != asset_ || frameUrl != url_;
  }
  if (differs) {
    SwitchAsset(frameAsset, frameUrl);
  } else if (previewModeEnabled_) {
    UpdateCamera();
  }
}

void ProjectRenderDelegate::SwitchAsset(const std::shared_ptr<orxrender::Asset>& asset, const std::string& url) {
  {
    std::lock_guard<std::mutex> lock(shareMutex_);
    asset_ = asset;
    url_ = url;
  }
  const std::shared_ptr<CorvaMetaData> metadata = GetMetaData(url);
  if (!metadata) {
    // Without metadata nothing can be built: the previous model stays.
    LLOG(WARNING) << "no metadata for the footage " << url << "; the picture keeps its model";
    return;
  }
  bool take = false;
  ViewToTake view;
  {
    std::lock_guard<std::mutex> lock(publishedCameraMutex_);
    std::swap(take, takesView_);
    view = viewToTake_;
  }
  // Preview mode and bullet time have views of their own.
  take = take && !previewModeEnabled_ && !metadata->IsBulletTime();
  int mode = 0;
  if (!metadata->IsBulletTime() && !previewModeEnabled_) {
    const auto type = metadata->GetMediaType();
    mode = type && type->SupportsScreenCapture() ? WorkspaceSettings::instance().lastPreviewPanoMode() : 0;
  }
  panoViewMode_ = take ? view.panoViewMode : mode;
  UpdateRenderModel();
  UpdateCamera();
  if (take && !seeklineActive_ && panoViewMode_ != 4) {
    ApplyCameraTransform(view.camera, view.camera.fov.toRadians(), view.camera.distance);
    PublishCamera(view.camera);
  }
  RegisterChangeListeners(metadata);
}

void ProjectRenderDelegate::RegisterChangeListeners(const std::shared_ptr<CorvaMetaData>& metadata) {
  const auto prefs = currentPrefs();
  if (!prefs) return;
  if (!prefsListener_) {
    prefsListener_ = [this](int kind) {
      if (kind == 1) Post(kOffsetUpdate, false);
      if (kind == 2) Post(kPreviewMode, false);
    };
  }
  prefs->addListener(prefsListener_);
  if (!metadataListener_) metadataListener_ = [this](int) { Post(kOffsetUpdate, false); };
  if (listenedMetadata_ && listenedMetadata_ != metadata)
    listenedMetadata_->RemoveOffsetChangedCallback(this, metadataListener_);
  metadata->AddOffsetChangedCallback(this, metadataListener_);
  listenedMetadata_ = metadata;
  ++listenerRegistrations_;
}

// ---- models

bool ProjectRenderDelegate::ShouldUsePlaneModel(const std::shared_ptr<CorvaMetaData>& metadata) const {
  const auto type = metadata->GetMediaType();
  const int kind = type ? type->GetCode() : -1;
  if (kind == 4) return true;
  if (isQuill(metadata->GetAsset().get()) && isHighRateVideo(metadata)) return true;
  return kind == 3 && panoViewMode_ == 4 && !previewModeEnabled_;
}

void ProjectRenderDelegate::UpdateRenderModel() {
  const std::shared_ptr<orxrender::Asset> current = asset();
  if (!current) {
    LLOG(INFO) << "Rendering asset is empty!";
    return;
  }
  ResolveStabilizer();
  const std::shared_ptr<CorvaMetaData> metadata = GetMetaData(url());
  if (!metadata) return;
  const auto type = metadata->GetMediaType();
  const int kind = type ? type->GetCode() : -1;
  if (ShouldUsePlaneModel(metadata)) {
    BuildPlaneRenderModel(metadata);
  } else if (kind == 1 || (kind == 3 && panoViewMode_ != 4)) {
    BuildSphereRenderModel(metadata);
    if (!current->IsBulletTime()) ApplyPanoViewMode(panoViewMode_, true);
    if (type->NeedsStitching()) ApplyLogoEnabled();
    ApplyStabType();
  } else if (kind == 2) {
    BuildWideSphereRenderModel(metadata);
  } else if (kind == 0) {
    BuildStereoRenderModel(metadata);
  }
  ApplyColorEnhancement();
  ApplyUnderWaterCorrection();
}

void ProjectRenderDelegate::BuildPlaneRenderModel(const std::shared_ptr<CorvaMetaData>& metadata) {
  const std::shared_ptr<orxrender::Asset> current = asset();
  orxrender::RenderModelType type = orxrender::Source::ResolveRenderModelTypeForAsset(
      current.get(), orxrender::RenderModelType(orxrender::RenderModelType::PLANE));
  if (metadata->IsWideAngle() || (isQuill(current.get()) && isHighRateVideo(metadata))) {
    const Angle angle = metadata->GetOrientationAngle();
    type.SetPlaneRotationDegree(int(angle.inDegrees == 1 ? angle.value : angle.value / kDegToRad));
  }
  orxrender::CompositeRenderModel::Setup setup;
  setup.subModels.emplace_back(std::make_shared<orxrender::PlaneRenderModel>(type), orxrender::SubModelViewport(),
                               std::string(), std::vector<uint64_t>{});
  SetRenderModel(std::make_shared<orxrender::CompositeRenderModel>(setup));
}

orxrender::RenderModelType ProjectRenderDelegate::BuildSphereModelType(
    const std::shared_ptr<CorvaMetaData>& metadata) const {
  using orxrender::RenderModelType;
  const std::shared_ptr<orxrender::Asset> current = asset();
  RenderModelType type(RenderModelType::AUTO);
  const auto prefs = currentPrefs();
  // The offset of the application's current file for the accessory.
  std::string offset;
  AtelierApplication* app = AtelierApplication::instance();
  if (app && !app->currentPreview().paths.isEmpty()) {
    const auto file = MetadataCache::instance().getMetadata(app->currentPreview().paths.first(), true);
    if (file) offset = file->GetOffset(prefs ? prefs->accessory : 100);
  }
  if (!offset.empty()) type.SetFisheyeModel(ZedeVazurozaRer::Func::ResolveFisheyeModel(offset));

  const auto mediaType = metadata->GetMediaType();
  const int kind = mediaType ? mediaType->GetCode() : -1;
  if (kind == 3) {
    type.SetType(RenderModelType::SPHERE_EQUIRECTANGULAR);
  } else if (previewModeEnabled_) {
    type.SetType(metadata->HasOffset() ? RenderModelType::SPHERE_STITCHING : RenderModelType::SPHERE_EQUIRECTANGULAR);
  } else {
    type.SetType(panoViewMode_ == 4 ? RenderModelType::PLANE_STITCHING : RenderModelType::SPHERE_STITCHING);
  }

  const bool heronBulletTime = current && current->GetCamera() == &orxrender::kHeronCamera && current->IsBulletTime();
  const bool fixedMesh = current && (current->GetCamera() == &orxrender::kPloverCamera ||
                                     current->GetCamera() == &orxrender::kKestrelCamera ||
                                     current->GetCamera() == &orxrender::kKestrelSCamera);
  type.SetDynamicVertex(!heronBulletTime && !fixedMesh && current && current->IsVideo());
  if (heronBulletTime) {
    type.SetImageLayout(orxrender::ImageLayout::BULLET_TIME);
  } else if (current && current->GetWidth() == current->GetHeight() && !current->GetOffset().empty()) {
    type.SetImageLayout(orxrender::ImageLayout::RESPECTIVE_2_IMAGES);
  } else {
    type.SetImageLayout(orxrender::ImageLayout::HORIZONTAL_MERGED);
  }
  // A raw photo's lenses carry the DNG marker of the engine's lens parameter.
  if (metadata->IsDng() && type.GetFisheyeModel()) type.GetFisheyeModel()->fisheyeParameter = 10;

  const bool stitched = type.GetType() == RenderModelType::SPHERE_STITCHING ||
                        type.GetType() == RenderModelType::PLANE_STITCHING;
  const bool heronBullet = metadata->GetCamera() == &orxrender::kHeronCamera && metadata->IsBulletTime();
  const bool dynamic = prefs && stitched && !heronBullet && prefs->dynamic_stitching;
  util::Helpers::setupDynamicStitching(type, dynamic, prefs ? prefs->accessory : 100, prefs && prefs->skykit,
                                       prefs && prefs->image_fusion, current && current->IsVideo(), false);
  // The preview stitches in the background: its render thread draws the last
  // seam maps (the plain stitch before the first) and never waits for the
  // stitcher, so a paused picture, a snapshot and closing stay prompt.
  // Its Steadix maps are made on the render thread, so they take the CPU
  // path: an OpenCL one would build its kernels there first (seconds on a
  // CPU device), holding the picture, snapshots and closing back.
  if (type.GetDynamicStitchType() != 0) {
    type.SetAsync(true);
    type.SetHwaccelFlags(type.GetHwaccelFlags() & ~2);
  }
  return type;
}

void ProjectRenderDelegate::BuildSphereRenderModel(const std::shared_ptr<CorvaMetaData>& metadata) {
  const std::shared_ptr<orxrender::Asset> current = asset();
  const orxrender::RenderModelType type = BuildSphereModelType(metadata);
  SetRenderModel(createRenderModel(orxrender::Source::ResolveRenderModelTypeForAsset(current.get(), type)));
  auto* sequence = stabilizer_ ? stabilizer_->AsSequenceStabilizer() : nullptr;
  if (IsDirectionLockEnabled() && sequence && !current->IsBulletTime()) sequence->SetStabType(1);
  if (render_) {
    if (auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(render_->GetRootRenderModel().get())) {
      feature->SetStabilizer(stabilizer_);
      feature->SetStabilizerEnabled(IsStabilizationEnabled());
    }
  }
}

void ProjectRenderDelegate::BuildWideSphereRenderModel(const std::shared_ptr<CorvaMetaData>& metadata) {
  using orxrender::RenderModelType;
  const std::shared_ptr<orxrender::Asset> current = asset();
  RenderModelType type(RenderModelType::SPHERE_FISHEYE_DEWARP);
  type.SetDynamicVertex(metadata->HasSequenceStabilizer());
  const Angle angle = metadata->GetOrientationAngle();
  type.SetPlaneRotationDegree(int(angle.inDegrees == 1 ? angle.value : angle.value / kDegToRad));
  // "Ultra Wide+": the lens fitted into the sphere.
  if (DewarpValueOf(currentProject()) == 4) type.SetContentModel(RenderModelType::SPHERE_FIT);
  SetRenderModel(createRenderModel(orxrender::Source::ResolveRenderModelTypeForAsset(current.get(), type)));
  UpdateSphereParamForWideAngle();
  ApplyStabilizer();
}

void ProjectRenderDelegate::BuildStereoRenderModel(const std::shared_ptr<CorvaMetaData>& metadata) {
  const std::shared_ptr<orxrender::Asset> current = asset();
  const bool video = current && current->IsVideo();
  const int layout =
      current && current->GetWidth() == current->GetHeight() && !current->GetOffset().empty() ? 2 : 0;
  bool enabled = false, lock = false;
  uint32_t projection = 1;
  if (const auto prefs = currentPrefs()) {
    enabled = video && IsStabilizationEnabled();
    lock = video && IsDirectionLockEnabled();
    projection = prefs->projection;
  }
  if (auto* sequence = stabilizer_ ? stabilizer_->AsSequenceStabilizer() : nullptr) sequence->SetStabType(lock ? 1 : 2);
  const auto fisheye = ZedeVazurozaRer::Func::ResolveFisheyeModel(metadata->GetOffset(0));
  AtelierApplication* app = AtelierApplication::instance();
  const QString file = app && !app->currentPreview().paths.isEmpty() ? app->currentPreview().paths.first()
                                                                      : QString::fromLocal8Bit(url().c_str());
  const auto model = createStereoRenderModel(file.toLocal8Bit().toStdString(), fisheye, orxrender::ImageLayout(layout),
                                             int(projection), false, video);
  SetRenderModel(model);
  SetCompositeStabilizer(model, enabled);
}

void ProjectRenderDelegate::SetCompositeStabilizer(const std::shared_ptr<orxrender::RenderModel>& model,
                                                   bool enabled) {
  auto* composite = model ? model->AsCompositeRenderModel() : nullptr;
  if (!composite) return;
  for (const auto& sub : composite->GetSetup().subModels) {
    auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(sub.model.get());
    if (!feature) continue;
    if (stabilizer_) {
      feature->SetStabilizer(stabilizer_);
      feature->SetStabilizerEnabled(enabled);
    } else {
      feature->SetStabilizerEnabled(false);
    }
  }
}

void ProjectRenderDelegate::ResolveStabilizer() {
  const std::shared_ptr<orxrender::Asset> current = asset();
  if (!current) return;
  const auto metadata = MetadataCache::instance().getMetadata(QString::fromLocal8Bit(current->GetPath().c_str()), true);
  const auto group = metadata ? metadata->GetSourceGroup() : nullptr;
  if (group && (group->footageType() == 4 || group->footageType() == 10)) {
    stabilizer_ = group->stabilizer();
  } else {
    stabilizer_ = StabilizerCache::instance().getStabilizer(current.get(), true);
  }
  const auto prefs = currentPrefs();
  if (stabilizer_ && isQuill(current.get()) && prefs && prefs->stab_type == 1) stabilizer_->SetStabType(4);
  if (group) ConfigureStabilizer(*current, *metadata, *group);
}

void ProjectRenderDelegate::ConfigureStabilizer(orxrender::Asset& asset, CorvaMetaData& metadata,
                                                const SourceGroup& group) {
  orxrender::SequenceStabilizer* sequence = stabilizer_ ? stabilizer_->AsSequenceStabilizer() : nullptr;
  if (!sequence) return;
  const bool wide = metadata.IsWideAngle();
  if (metadata.IsVideo() && (wide || isQuill(&asset))) {
    if (const auto video = metadata.ToVideoMetaData()) {
      const std::vector<double> times = video->GetFrameTimesMs();
      if (!times.empty()) sequence->FeedFrameTimestamps(times, true);
    }
  }
  const auto project = group.projectSettings();
  const int accessory = project && project->stitchingPrefs() ? project->stitchingPrefs()->accessory : 0;
  if (!wide || accessory == 0) return;
  // A wide-angle lens behind a case or shell: the stabiliser's maps are
  // built for the offset seen through it.
  ZedeVazurozaRer::ShellFlags shell;
  shell.divingCaseInWater = accessory == 3;
  shell.divingCaseInAir = accessory == 2;
  shell.waterproofCaseV2 = accessory == 1;
  const std::string offset = orxrender::Source::ResolveRenderOffsetForAsset(&asset, shell);
  if (!offset.empty()) sequence->SetSourceOffset(offset);
}

void ProjectRenderDelegate::ApplyStabilizer() {
  if (!render_) return;
  const auto metadata = GetMetaData(url());
  const auto mediaType = metadata ? metadata->GetMediaType() : nullptr;
  if (mediaType && mediaType->GetCode() == 0) {
    SetCompositeStabilizer(render_->GetRootRenderModel(), IsStabilizationEnabled());
    return;
  }
  if (auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(render_->GetRootRenderModel().get())) {
    if (stabilizer_) {
      feature->SetStabilizer(stabilizer_);
      feature->SetStabilizerEnabled(IsStabilizationEnabled());
    } else {
      feature->SetStabilizerEnabled(false);
    }
  }
}

void ProjectRenderDelegate::ApplyStabType() {
  const auto prefs = currentPrefs();
  const std::shared_ptr<orxrender::Asset> current = asset();
  auto* sequence = stabilizer_ ? stabilizer_->AsSequenceStabilizer() : nullptr;
  if (!prefs || !prefs->stabilization || !sequence || !current || !current->IsVideo() || current->IsBulletTime())
    return;
  const auto metadata = MetadataCache::instance().getMetadata(QString::fromLocal8Bit(current->GetPath().c_str()), true);
  const auto mediaType = metadata ? metadata->GetMediaType() : nullptr;
  int type;
  if (prefs->directional_lock) {
    type = 1;
  } else if (mediaType && mediaType->GetCode() == 1) {
    type = 0;
  } else if (metadata && metadata->IsWideAngle() && metadata->IsVideo()) {
    type = 4;
  } else {
    type = prefs->stab_type == 1 ? 4 : 2;
  }
  sequence->SetStabType(type);
}

void ProjectRenderDelegate::ApplyLogoImage() {
  auto* feature = render_ ? dynamic_cast<orxrender::LogoFeature*>(render_->GetRootRenderModel().get()) : nullptr;
  if (!feature) return;
  feature->SetLogoImage(std::make_shared<orxrender::ImageAsset>(
      WorkspaceSettings::instance().selectLogoPath().toLocal8Bit().toStdString(), INT_MIN));
}

void ProjectRenderDelegate::ApplyLogoEnabled() {
  auto* feature = render_ ? dynamic_cast<orxrender::LogoFeature*>(render_->GetRootRenderModel().get()) : nullptr;
  if (!feature) return;
  if (!WorkspaceSettings::instance().defaultLogoEnabled()) {
    feature->SetLogoEnabled(false);
    return;
  }
  ApplyLogoImage();
  ApplyLogoSize();
  ApplyLogoLocation();
  feature->SetLogoEnabled(true);
}

void ProjectRenderDelegate::ApplyLogoSize() {
  auto* feature = render_ ? dynamic_cast<orxrender::LogoFeature*>(render_->GetRootRenderModel().get()) : nullptr;
  if (feature) feature->SetLogoSize(LogoSizeRadians(WorkspaceSettings::instance().defaultLogoSize()));
}

void ProjectRenderDelegate::ApplyLogoLocation() {
  auto* feature = render_ ? dynamic_cast<orxrender::LogoFeature*>(render_->GetRootRenderModel().get()) : nullptr;
  if (!feature) return;
  glm::vec3 direction(0.0f, -1.0f, 0.0f);
  switch (WorkspaceSettings::instance().defaultLogoLocation()) {
    case 1: direction = glm::vec3(0.0f, 1.0f, 0.0f); break;
    case 2: direction = glm::vec3(1.0f, 0.0f, 0.0f); break;
    case 3: direction = glm::vec3(-1.0f, 0.0f, 0.0f); break;
    default: break;
  }
  feature->SetLogoDirection(direction);
}

void ProjectRenderDelegate::ApplyColorEnhancement() {
  const auto prefs = currentPrefs();
  const auto model = render_ ? render_->GetRootRenderModel() : nullptr;
  if (!prefs || !model) return;
  std::vector<std::shared_ptr<orxrender::FilterObject>> filters = model->GetFilters();
  if (prefs->color_enhancement) {
    auto huelift = std::make_shared<orxrender::HueliftFilter>();
    const std::shared_ptr<orxrender::Asset> current = asset();
    huelift->mediaOption = current && current->IsVideo() ? 2 : 1;
    huelift->SetMode(2);
    filters.push_back(huelift);
  } else {
    for (auto it = filters.begin(); it != filters.end(); ++it) {
      if ((*it)->GetName() == "HueliftFilter") {
        const auto first = *it;
        filters.erase(std::remove(filters.begin(), filters.end(), first), filters.end());
        break;
      }
    }
  }
  model->SetFilters(filters);
}

void ProjectRenderDelegate::ApplyUnderWaterCorrection() {
  // The underwater restoration serves wide-angle footage only.
  const auto prefs = currentPrefs();
  const auto model = render_ ? render_->GetRootRenderModel() : nullptr;
  const auto metadata = GetMetaData(url());
  if (!prefs || !model || !metadata || !metadata->IsWideAngle()) return;
  std::vector<std::shared_ptr<orxrender::FilterObject>> filters = model->GetFilters();
  if (prefs->under_water_correction) {
    filters.push_back(std::make_shared<orxrender::ColorRestorationUnderWaterFilter>());
  } else {
    const auto it = std::find_if(filters.begin(), filters.end(), [](const auto& f) {
      return f && f->GetName() == "ColorRestorationUnderWaterFilter";
    });
    if (it != filters.end()) filters.erase(it);
  }
  model->SetFilters(filters);
}

// ---- camera

void ProjectRenderDelegate::ApplyCameraTransform(const CameraTransform& angles, double fov, double distance) {
  const auto controller = SphereController();
  if (!controller) return;
  controller->Lock();
  controller->Reset();
  controller->SetPose(orxrender::CameraPose(float(angles.pan.toRadians()), float(angles.tilt.toRadians()),
                                            float(angles.roll.toRadians()), float(distance)));
  controller->SetFov(float(fov));
  controller->Unlock();
}

void ProjectRenderDelegate::SetFovAndDistance(double fov, double distance) {
  const auto controller = SphereController();
  if (!controller) return;
  controller->Lock();
  const orxrender::ViewLimits limits = controller->GetLimits();
  if (distance > limits.distanceMax) distance = limits.distanceMax;
  const orxrender::CameraPose pose = controller->GetPose();
  controller->SetPose(
      orxrender::CameraPose(pose.yaw, pose.pitch, 0.0f, distance < 0 ? pose.distance : float(distance)));
  if (fov >= 0) controller->SetFov(float(fov));
  controller->Unlock();
}

void ProjectRenderDelegate::ApplyViewMode(const orxrender::SphereViewMode& mode) {
  const auto controller = SphereController();
  if (!controller) return;
  controller->Lock();
  controller->SetViewMode(mode, false);
  controller->SetRoll(0.0f);
  controller->Unlock();
}

orxrender::SphereViewMode ProjectRenderDelegate::AsteroidViewMode(bool animate) {
  const float maxAngle = FLT_MAX * float(kDegToRad);
  orxrender::SphereViewMode mode(-1.5707964f, 2.3911011f, 1.0f, -maxAngle, 0.8726646f, 0.01f, maxAngle, 2.6179938f,
                                 1.0f, animate);
  mode.SetPose(orxrender::CameraPose(0.0f, -1.5707964f, 0.0f, 1.0f));
  mode.SetType(2);
  return mode;
}

void ProjectRenderDelegate::ApplyPanoViewMode(int mode, bool animate) {
  switch (mode) {
    case 0: ApplyViewMode(orxrender::SphereViewMode::OfType(0, animate)); break;
    case 1: ApplyViewMode(AsteroidViewMode(animate)); break;
    case 2: ApplyViewMode(orxrender::SphereViewMode::OfType(3, animate)); break;
    case 3: ApplyViewMode(orxrender::SphereViewMode::OfType(1, animate)); break;
    default: break;
  }
}

void ProjectRenderDelegate::UpdateCamera() {
  // While tracking, the tracker turns the view.
  if (seeklineActive_) return;
  if (!SphereController()) return;
  const std::shared_ptr<orxrender::Asset> current = asset();
  if (current && current->IsBulletTime()) ApplyFovDistance();
  if (!previewModeEnabled_) return;
  if (!dragAnimation() || cameraReportEnabled_) {
    ApplyKeyFrameCamera();
  } else {
    ApplyDragAnimationCamera();
  }
}

void ProjectRenderDelegate::ApplyKeyFrameCamera() {
  const auto project = currentProject();
  // Without key frames or tracked areas nothing sets the view: it stays
  // where it is (after the last tracked area is deleted, where the area
  // had it), never turned to the default view.
  if (!project) return;
  // Read before the view: a change between the two leaves an older number
  // beside a newer view, and its reports are only refused, never mistaken.
  viewRevision_ = project->keyFrameRevision();
  if (!project->setsView()) return;
  const CameraTransform camera = project->transformAt(currentSampleTime_);
  ApplyCameraTransform(camera, camera.fov.toRadians(), camera.distance);
}

void ProjectRenderDelegate::ApplyDragAnimationCamera() {
  const auto animation = dragAnimation();
  if (!animation) return;
  DragAnimation::Pose pose;
  if (!animation->GetPose(pose)) {
    ClearDragAnimation();
    return;
  }
  CameraTransform camera;
  camera.pan = pose.pan;
  camera.tilt = pose.tilt;
  camera.roll = pose.roll;
  ApplyCameraTransform(camera, pose.fov, pose.distance);
}

void ProjectRenderDelegate::ApplyFovDistance() {
  const auto project = currentProject();
  if (project) SetFovAndDistance(project->bulletTimeFov(), project->bulletTimeDistance());
}

std::shared_ptr<ProjectSettings> ProjectRenderDelegate::FootageProject(std::shared_ptr<CorvaMetaData>& metadata,
                                                                       bool log) {
  const std::string key = url();
  metadata.reset();
  if (key.empty()) return nullptr;
  metadata = GetMetaData(key);
  if (!metadata) {
    if (log) LLOG(VERBOSE) << "metadata is empty for: " << key;
    return nullptr;
  }
  const auto group = metadata->GetSourceGroup();
  if (!group) {
    if (log) LLOG(VERBOSE) << "source group is empty for: " << key;
    return nullptr;
  }
  const auto project = group->projectSettings();
  if (!project && log) LLOG(VERBOSE) << "project settings is empty for: " << key;
  return project;
}

std::pair<int, int> ProjectRenderDelegate::ResolveOutputAspect() {
  std::shared_ptr<CorvaMetaData> metadata;
  const auto project = FootageProject(metadata, false);
  if (!project) return {-1, -1};
  return OutputAspectOf(*metadata, *project);
}

std::pair<int, int> ProjectRenderDelegate::OutputAspectOf(const CorvaMetaData& metadata,
                                                          const ProjectSettings& project) {
  const auto prefs = project.stitchingPrefs();
  if (prefs && prefs->dewarpType() && prefs->dewarpType()->type() == 4) return {4, 3};
  int aspectType;
  if (metadata.IsWideAngle()) {
    const DisplaySize display = metadata.GetDisplaySize();
    aspectType = aspectTypeFromRatio(display.height > 0 ? double(display.width) / double(display.height) : 0.0);
  } else {
    const auto timeline = project.timelineSettings();
    aspectType = timeline ? timeline->aspect_type : 3;
  }
  return TurnedAspect(metadata, aspectRatioOf(aspectType));
}

std::pair<int, int> ProjectRenderDelegate::TurnedAspect(const CorvaMetaData& metadata, std::pair<int, int> ratio) {
  const Angle angle = metadata.GetOrientationAngle();
  const int degrees = int(angle.inDegrees == 1 ? angle.value : angle.value / kDegToRad) % 180;
  if (std::abs(degrees) == 90) return {ratio.second, ratio.first};
  return ratio;
}

void ProjectRenderDelegate::UpdateSphereParam() {
  std::shared_ptr<CorvaMetaData> metadata;
  if (url().empty()) return;
  metadata = GetMetaData(url());
  if (!metadata) {
    LLOG(VERBOSE) << "metadata is empty for: " << url();
    return;
  }
  if (metadata->IsBulletTime() || previewModeEnabled_) return;
  const auto project = FootageProject(metadata, true);
  if (!project) return;
  const std::pair<int, int> aspect = ResolveOutputAspect();
  const ViewParams view = metadata->GetDefaultViewParam(project);
  if (metadata->IsWideAngle()) return;
  const double fov = util::Helpers::convertFov(float(view.fov), aspect);
  ApplyCameraTransform(CameraTransform{0.0, Angle::radians(0), Angle::radians(0), Angle::radians(0), Angle::radians(0)},
                       fov, view.distance);
  if (auto* sequence = stabilizer_ ? stabilizer_->AsSequenceStabilizer() : nullptr; sequence && aspect.first > 0)
    sequence->SetGyroFilterRenderFovAdjust(1.0, view.distance, fov, double(aspect.second) / aspect.first, 1.0, 1.0);
}

void ProjectRenderDelegate::UpdateSphereParamForWideAngle() {
  std::shared_ptr<CorvaMetaData> metadata;
  const auto project = FootageProject(metadata, true);
  if (!project) return;
  const std::pair<int, int> aspect = ResolveOutputAspect();
  ViewParams view = metadata->GetDefaultViewParam(project);
  const bool wide = metadata->IsWideAngle();
  double fov = view.fov;
  if (!wide) {
    fov = util::Helpers::convertFov(float(view.fov), aspect);
    view.fov = fov;
  }
  if (stabilizer_) {
    if (wide) stabilizer_->SetStabType(4);
    const auto group = metadata->GetSourceGroup();
    if (!group || group->footageType() != 8) {
      if (DewarpValueOf(project) == 4) {
        fov = util::Helpers::convertFov(0.89011794f, aspect);
        view.fov = fov;
      } else if (wide) {
        fov = metadata->GetOriginalVerticalFov(project).toRadians();
      }
      if (auto* sequence = stabilizer_->AsSequenceStabilizer(); sequence && aspect.first > 0)
        sequence->SetGyroFilterRenderFovAdjust(1.0, view.distance, fov, double(aspect.second) / aspect.first, 1.0,
                                               1.0);
    }
  }
  CameraTransform turned{0.0, Angle::radians(0), Angle::radians(0), Angle::radians(0), metadata->GetOrientationAngle()};
  ApplyCameraTransform(turned, view.fov, view.distance);
  ConfigureWideAngleCamera(render_ ? render_->GetRootRenderModel() : nullptr, stabilizer_, project, view, fov, aspect);
}

void ProjectRenderDelegate::ApplyTimelineCamera() {
  const auto project = currentProject();
  const auto timeline = project ? project->timelineSettings() : nullptr;
  if (!timeline) return;
  const CameraTransform camera = storedTimelineView(timeline->view);
  ApplyCameraTransform(camera, camera.fov.toRadians(), camera.distance);
}

CameraTransform ProjectRenderDelegate::storedTimelineView(const TimelineSettings::ViewBlock& view) {
  const auto angle = [](const std::pair<int32_t, int64_t>& p) { return Angle{double(p.second), p.first}; };
  CameraTransform camera;
  camera.fov = Angle::radians(double(view.values[0]) * 0.017453292519943295);
  camera.distance = double(view.values[1]) / 800.0;
  camera.roll = angle(view.pairs[0]);
  camera.pan = angle(view.pairs[1]);
  camera.tilt = angle(view.pairs[2]);
  return camera;
}

void ProjectRenderDelegate::OnCameraTransformed(orxrender::CameraController& controller, int reason) {
  currentCamera_ = CameraOf(controller);
  PublishCamera(currentCamera_);
  if (cameraReportEnabled_) {
    // Each report says which state of the project's key frames the view was
    // set from, so that a report made before an edit and delivered after it
    // is not taken for a turn of the edited state.
    const auto project = currentProject();
    uint64_t made = project ? project->keyFrameRevision() : 0;
    if (previewModeEnabled_ && project) {
      if (viewRevision_.load() != made) {
        // The key frames changed since the view was set from them: the view
        // is set from them anew, and this turn of the older view is not
        // reported.
        ApplyKeyFrameCamera();
        return;
      }
      made = viewRevision_.load();
    }
    {
      std::lock_guard<std::mutex> lock(cameraReportMutex_);
      cameraReports_.push_back({currentCamera_, made});
    }
    // One queued call a report keeps them in order with the frames the
    // render thread presents.
    QMetaObject::invokeMethod(this, "DeliverCameraReport", Qt::QueuedConnection);
    return;
  }
  if (reason != 2 || !previewModeEnabled_) return;
  std::lock_guard<std::mutex> lock(shareMutex_);
  if (dragAnimation_ && DragAnimation::kEndMs - dragAnimation_->GetElapsed() < 2000 &&
      dragAnimation_->GetState() == DragAnimation::kRunning)
    dragAnimation_.reset();
  const auto project = currentProject();
  if (!dragAnimation_ && project) {
    dragAnimation_ = std::make_shared<DragAnimation>(currentSampleTime_, false, playing_.load());
    const CameraTransform target = project->transformAt(currentSampleTime_ + DragAnimation::kEndMs);
    dragAnimation_->SetEndPose({target.pan, target.tilt, target.roll, target.distance, target.fov.toRadians()});
  }
  if (dragAnimation_) {
    dragAnimation_->SetStartPose({currentCamera_.pan, currentCamera_.tilt, currentCamera_.roll,
                                  currentCamera_.distance, currentCamera_.fov.toRadians()});
  }
}

void ProjectRenderDelegate::DeliverCameraReport() {
  CameraReport report;
  {
    std::lock_guard<std::mutex> lock(cameraReportMutex_);
    if (cameraReports_.empty()) return;
    report = cameraReports_.front();
    cameraReports_.pop_front();
  }
  emit cameraTransformChanged(report.camera, report.revision);
}

// ---- screenshots

std::pair<int, int> ProjectRenderDelegate::ResolveVideoScreenShotSize(const std::shared_ptr<CorvaMetaData>& metadata) {
  return ResolveVideoScreenShotSize(metadata, kDefaultAspectType);
}

std::pair<int, int> ProjectRenderDelegate::ResolveVideoScreenShotSize(const std::shared_ptr<CorvaMetaData>& metadata,
                                                                      int aspectType) {
  const DisplaySize display = metadata->GetDisplaySize();
  const auto asset = metadata->GetAsset();
  const bool quill = metadata->GetCamera() == &orxrender::kQuillCamera;
  if (quill && isHighRateVideo(metadata)) return {display.width, display.height};
  if (metadata->IsBulletTime() || quill)
    return getAspectRatioResolution(metadata->GetCamera(), aspectType, metadata->IsVideo(), false);
  const int width = asset ? asset->GetWidth() : display.width;
  const int height = asset ? asset->GetHeight() : display.height;
  if (isDualLensVideoName(asset ? asset->GetPath() : std::string()) && height == width) return {2 * height, height};
  return {width, height};
}

std::pair<int, int> ProjectRenderDelegate::ResolveScreenShotSize(const std::shared_ptr<CorvaMetaData>& metadata,
                                                                 uint32_t projection, int captureMode) {
  return ResolveScreenShotSize(metadata, projection, kDefaultAspectType, captureMode);
}

std::pair<int, int> ProjectRenderDelegate::ResolveScreenShotSize(const std::shared_ptr<CorvaMetaData>& metadata,
                                                                 const std::shared_ptr<ProjectSettings>& project,
                                                                 int captureMode) {
  const auto prefs = project ? project->stitchingPrefs() : nullptr;
  const auto timeline = project ? project->timelineSettings() : nullptr;
  return ResolveScreenShotSize(metadata, prefs ? prefs->projection : 64u,
                               timeline ? timeline->aspect_type : kDefaultAspectType, captureMode);
}

std::pair<int, int> ProjectRenderDelegate::ResolveScreenShotSize(const std::shared_ptr<CorvaMetaData>& metadata,
                                                                 uint32_t projection, int aspectType,
                                                                 int captureMode) {
  if (!metadata) return {0, 0};
  const DisplaySize display = metadata->GetDisplaySize();
  const auto type = metadata->GetMediaType();
  const orxrender::CorvanaCamera* camera = metadata->GetCamera();
  if (captureMode == 1) return getAspectRatioResolution(camera, aspectType, true, true);
  if (type && type->GetCode() == 4) return {display.width, display.height};
  if (camera == &orxrender::kHeronRCamera && metadata->IsWideAngle()) return {display.width, display.height};
  if (camera == &orxrender::kZephyrCamera) {
    if (projection & 0xC) return {display.height, display.width};
    if (projection & 0x30) return {display.width, display.width};
    return {2 * display.height, display.height};
  }
  if (metadata->IsVideo()) return ResolveVideoScreenShotSize(metadata, aspectType);
  if (metadata->IsDng() && metadata->HasOffset()) return {display.width, display.height};
  if (camera == &orxrender::kQuillCamera) return getAspectRatioResolution(camera, aspectType, false, false);
  return {display.width, display.height};
}

void ProjectRenderDelegate::TakeScreenShot(QString path) {
  if (path.isEmpty()) return;
  if (!render_ || !asset())
    return PreviewScreenShots::instance().report(path, false, QStringLiteral("nothing is previewed"));
  const std::shared_ptr<CorvaMetaData> metadata = GetMetaData(url());
  const auto [width, height] = ResolveScreenShotSize(metadata, currentProject(), captureMode_.load());
  if (width <= 0 || height <= 0)
    return PreviewScreenShots::instance().report(path, false, QStringLiteral("the previewed file gives no picture size"));
  // The request keeps its own file name: a later request never renames it.
  const int mode = panoViewMode_;
  orxrender::SnapShotRequest request(width, height, [path, mode](const std::shared_ptr<AVFrame>& frame) {
    savePreviewScreenShot(frame, path, mode);
  });
  render_->SnapShot(request);
}

// ---- Seekline

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr int kSeeklineView = 400;

// Whether t lies inside an area of the project (both ends included).
bool InsideSeeklineArea(const ProjectSettings& project, int64_t t) {
  const auto track = project.seeklineAreaTrack();
  if (!track) return false;
  for (const auto& area : track->areas()) {
    if (area && area->start_time <= t && t <= area->end_time) return true;
  }
  return false;
}

std::shared_ptr<orxrender::SequenceSource> FrameSourceOf(const std::shared_ptr<orxrender::HybridRender>& render) {
  return render ? std::dynamic_pointer_cast<orxrender::SequenceSource>(render->GetSource()) : nullptr;
}

}  // namespace

QRectF ProjectRenderDelegate::seeklineRoi() const {
  std::lock_guard<std::mutex> lock(shareMutex_);
  return seeklineRoi_;
}

int64_t ProjectRenderDelegate::SeeklineFrameDuration(const std::shared_ptr<orxrender::Asset>& asset) {
  int64_t duration = 40;
  orxrender::AssetInfo info;
  // An info without a frame rate (or with none above 0) keeps 40 ms.
  if (asset && asset->GetAssetInfo(info) && info.frameRate && *info.frameRate > 0.0)
    duration = int64_t(1000.0 / *info.frameRate);
  return duration > 0 ? duration : 40;
}

float ProjectRenderDelegate::UnwrapSeeklineAngle(float angle, float start) {
  return angle + std::floor(start / kTwoPi) * kTwoPi;
}

void ProjectRenderDelegate::StartSeekline() {
  if (seeklineActive_) return;
  const int64_t t = groupTime_.load();
  const std::shared_ptr<ProjectSettings> project = AtelierApplication::instance()->currentProjectSettings();
  if (!project) {
    LLOG(ERROR) << "subject tracking cannot start: no current project";
    emit InitSeeklineFinisned(-4);
    return;
  }
  if (t >= project->playedTrimEnd()) {
    emit InitSeeklineFinisned(-3);
    return;
  }
  if (InsideSeeklineArea(*project, t)) {
    emit InitSeeklineFinisned(-2);
    return;
  }
  const QRectF roi = seeklineRoi();
  float fov = 0.0f;
  const auto sphere =
      render_ ? std::dynamic_pointer_cast<orxrender::SphereRenderModel>(render_->GetRootRenderModel()) : nullptr;
  if (sphere && sphere->GetCameraController()) {
    const auto& controller = sphere->GetCameraController();
    controller->RunLocked([&] {
      seeklineStartYaw_ = controller->GetYaw();
      seeklineStartPitch_ = controller->GetPitch();
      glm::vec3 direction(0.0f);
      if (sphere->PointToDirection(glm::vec2(float(roi.x()), float(roi.y())), direction))
        controller->LookAt(direction);
      fov = controller->GetFov();
    });
  }
  if (seeklineTracker_) seeklineTracker_->Release();
  seeklineTracker_ = std::make_shared<SeeklineTracker>();
  fcp::BaseTracker::TrackerParam param;
  param.reidModelPath = util::PathResolver::getReidModelPath();
  param.labelPath = util::PathResolver::getDetectorLabelsPath();
  param.detectModelPath = util::PathResolver::getDetectorModelPath();
  param.extraPath.clear();
  param.initFov = fov;
  param.headRatio = 0.3f;
  param.viewWidth = kSeeklineView;
  param.viewHeight = kSeeklineView;
  param.reservedWidth = 800;
  param.reservedHeight = 800;
  param.centerX = 0.5;
  param.centerY = 0.5;
  param.widthRatio = roi.width();
  param.heightRatio = roi.height();
  param.computeType = 0;
  // While tracking the frame source waits for room instead of dropping.
  const auto source = FrameSourceOf(render_);
  if (source) source->SetQueueFullPolicy(1);
  if (seeklineTracker_->Start(param, render_)) {
    seeklineKeyFrames_.clear();
    seeklineHeldKeys_ = 0;
    seeklineProject_ = project;
    seeklineActive_ = true;
    emit InitSeeklineFinisned(0);
    return;
  }
  // A tracker that did not start is released at once, and ordinary playback
  // drops frames again.
  LLOG(ERROR) << "subject tracking: the tracker did not start";
  seeklineTracker_->Release();
  seeklineTracker_.reset();
  if (source) source->SetQueueFullPolicy(0);
  emit InitSeeklineFinisned(-4);
}

void ProjectRenderDelegate::TrackSeeklineFrame(const std::shared_ptr<cor::VideoSampleGroup>& group) {
  if (!seeklineActive_ || !seeklineTracker_ || !group) return;
  const int64_t duration = SeeklineFrameDuration(asset());
  const int64_t t = groupTime_.load();
  const std::shared_ptr<ProjectSettings> project = AtelierApplication::instance()->currentProjectSettings();
  if (!project) {
    LLOG(ERROR) << "subject tracking stops: no current project";
    StopSeekline(0);
    return;
  }
  if (project != seeklineProject_.lock()) {
    // Another clip is previewed now: its frames are not the tracked clip's.
    LLOG(WARNING) << "subject tracking stops: the previewed clip changed";
    StopSeekline(0);
    return;
  }
  const KeyFrameTrack keys = project->keyFrameTrack();
  for (const auto& key : keys.keyFrames()) {
    if (key && key->time <= t && t <= key->time + duration) {
      StopSeekline(2);
      return;
    }
  }
  if (project->playedTrimEnd() - (t + duration) <= 2) {
    StopSeekline(1);
    return;
  }
  if (InsideSeeklineArea(*project, t)) {
    StopSeekline(3);
    return;
  }
  const auto sphere =
      render_ ? std::dynamic_pointer_cast<orxrender::SphereRenderModel>(render_->GetRootRenderModel()) : nullptr;
  if (!sphere || !sphere->GetCameraController()) {
    // The tracker follows the sphere's view; with another model there is no
    // view to turn.
    LLOG(WARNING) << "subject tracking stops: the preview no longer shows a sphere";
    StopSeekline(0);
    return;
  }
  if (!seeklineTracker_->Track(group)) {
    // The tracker gave up on the subject (it waits while the subject is
    // covered or being found again): the part tracked so far is kept and
    // the window says when it stopped.
    const std::string why = seeklineTracker_->GetFailure();
    if (why.empty()) {
      StopSeekline(0);
      return;
    }
    int64_t at = t;
    if (!group->samples.empty() && group->samples.front()) {
      if (const auto meta = group->samples.front()->GetMeta()) at = int64_t(meta->srcTime);
    }
    LLOG(WARNING) << "subject tracking stops at " << at << " ms: " << why;
    // The frames the box waited on before the give-up held nobody: the
    // area ends with the last frame the subject was held on.
    seeklineKeyFrames_.resize(std::min(seeklineKeyFrames_.size(), seeklineHeldKeys_));
    emit seeklineGaveUp(qint64(at));
    StopSeekline(4);
    return;
  }
  const SeeklineTracker::Result result = seeklineTracker_->GetResult();
  const QRectF roi(result.box.x / kSeeklineView, result.box.y / kSeeklineView, result.box.width / kSeeklineView,
                   result.box.height / kSeeklineView);
  const glm::vec3 d = result.direction;
  const float length = glm::length(d);
  const float yaw = UnwrapSeeklineAngle(std::atan2(-d.x, -d.z), seeklineStartYaw_);
  const float pitch = UnwrapSeeklineAngle(length > 0.0f ? std::asin(std::clamp(d.y / length, -1.0f, 1.0f)) : 0.0f,
                                          seeklineStartPitch_);
  const auto& controller = sphere->GetCameraController();
  float distance = 0.0f, fov = 0.0f;
  controller->RunLocked([&] {
    controller->LookAt(d);
    distance = controller->GetDistance();
    fov = controller->GetFov();
  });
  int64_t time = 0;
  if (!group->samples.empty() && group->samples.front()) {
    if (const auto meta = group->samples.front()->GetMeta()) time = int64_t(meta->srcTime);
  }
  CameraTransform camera;
  camera.distance = distance;
  camera.fov = Angle::radians(fov);
  camera.pan = Angle::radians(yaw);
  camera.tilt = Angle::radians(pitch);
  camera.roll = Angle::radians(0.0);
  seeklineKeyFrames_.emplace_back(std::string(), time, camera);
  if (seeklineTracker_->Held()) seeklineHeldKeys_ = seeklineKeyFrames_.size();
  emit updateSeeklineResult(roi);
}

void ProjectRenderDelegate::StopSeekline(int code) {
  if (!seeklineActive_.exchange(false)) return;
  if (seeklineTracker_) {
    seeklineTracker_->Release();
    seeklineTracker_.reset();
  }
  if (const auto source = FrameSourceOf(render_)) source->SetQueueFullPolicy(0);
  if (seeklineKeyFrames_.size() > 2 && seeklineKeyFrames_.back().time - seeklineKeyFrames_.front().time > 999) {
    const std::string id = "seeklineArea" + std::to_string(seeklineKeyFrames_.front().time);
    const SeeklineArea area(id, seeklineKeyFrames_);
    // The run's own clip keeps its area, also when another clip is
    // previewed by the time the run stops.
    const std::shared_ptr<ProjectSettings> project = seeklineProject_.lock();
    if (project) {
      project->addSeeklineArea(area);
      // The window saves on its own thread.
      QMetaObject::invokeMethod(
          AtelierApplication::instance(), [] { CorvanaAtelier::commitProjectChange(true); }, Qt::QueuedConnection);
    }
  }
  seeklineProject_.reset();
  emit seeklineFinshed(code);
  cameraReportEnabled_ = true;
}

}  // namespace atelier
