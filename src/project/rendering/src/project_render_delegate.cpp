// ProjectRenderDelegate: the render thread's loop, the command queue (its
// posting operations and their handling per frame), the asset switch, the
// state setters and queries, and the camera with its reports. The root
// model's build, the screenshots and Seekline are in the files beside.
#include "project/rendering/project_render_delegate.h"

#include <QFileInfo>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "RenderModel/SphereRenderModel.h"
#include "Renderer/HybridRender.h"
#include "Source/SequenceSource.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/Stabilizer.h"
#include "Util/CameraController.h"
#include "Util/SphereViewMode.h"
#include "av_toolbox/media_sample.h"
#include "llog/llog.h"
#include "meta_data/media_type.h"
#include "meta_data/metadata_cache.h"
#include "models/source_group.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "project/rendering/seekline_tracker.h"
#include "utilities/helpers.h"

#include "project_render_delegate_parts.h"

namespace atelier {

// Drives the picture of the current footage from two sides: callers change state or queue
// commands, and the render thread drains that queue at each tick, then publishes the camera for
// readers outside it. Frames arrive through OnSequenceSourceChanged, which switches the asset or,
// in preview mode, sets the camera from key frames or a running drag animation. Camera turns come
// back through a transform listener, as queued reports or as the start pose of a drag animation.
// shareMutex_ guards the asset, url and drag animation, publishedCameraMutex_ the published and
// pending views, and cameraReportMutex_ the reports.
ProjectRenderDelegate::ProjectRenderDelegate(std::shared_ptr<orxrender::HybridRender> render)
    : render_(std::move(render)) {
  if (render_) render_->SetFrameCallback([this] { OnRenderTick(); });
  playing_ = false;
}

ProjectRenderDelegate::~ProjectRenderDelegate() {
  // A tracker still running releases its offscreen side on the render
  // thread, which owns the GL context it draws with.
  if (seeklineTracker_ && render_) {
    // The task holds its own reference, so the tracker outlives this object until the render
    // thread has run it. The member is dropped only when the task was accepted.
    if (render_->PostTask([tracker = seeklineTracker_] { tracker->Release(); })) seeklineTracker_.reset();
  }
  // The frame callback captures a bare this, so it has to be detached before the object goes away.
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
// The handler reads the field of view and the distance from the project's bullet time settings,
// not from the command, so the project must hold the new value before the post.
void ProjectRenderDelegate::SetFov(float fov) { Post(kFov, fov); }
void ProjectRenderDelegate::SetDistance(float distance) { Post(kDistance, distance); }
void ProjectRenderDelegate::RequestOffsetUpdate() { Post(kOffsetUpdate); }
void ProjectRenderDelegate::OnProjectionTypeChanged() { Post(kProjectionType); }
void ProjectRenderDelegate::SetPanoViewMode(int mode) { Post(kPanoViewMode, int32_t(mode)); }
void ProjectRenderDelegate::ApplyProjectView() { Post(kProjectView); }
void ProjectRenderDelegate::OnStartSeekline(QRectF roi) {
  {
    // The region is stored before the command is queued, so the render thread finds it in place
    // when it handles the start.
    std::lock_guard<std::mutex> lock(shareMutex_);
    seeklineRoi_ = roi;
  }
  Post(kStartSeekline);
}
void ProjectRenderDelegate::OnStopSeekline() { Post(kStopSeekline); }

// ---- state setters and queries

void ProjectRenderDelegate::SetPreviewModeEnabled(bool enabled) {
  // An unchanged value keeps a running drag animation and queues nothing.
  if (enabled == previewModeEnabled_) return;
  previewModeEnabled_ = enabled;
  ClearDragAnimation();
  // The command has no action of its own; its presence in the queue makes the next tick request a
  // redraw.
  Post(kPreviewMode, false);
}

void ProjectRenderDelegate::SetCameraReportEnabled(bool enabled) {
  cameraReportEnabled_ = enabled;
  if (enabled) {
    // Reports are made against the key frame view, so a drag animation is dropped and the view is
    // set from the key frames again. That second step takes effect in preview mode only.
    ClearDragAnimation();
    Post(kKeyFrames);
  }
}

// Returns the state before the call. A drag animation follows the change at the current group
// time, and gets a new end pose first when its own SetPlaying asks for one by returning true.
bool ProjectRenderDelegate::SetPlaying(bool playing) {
  const bool previous = playing_.exchange(playing);
  const std::shared_ptr<DragAnimation> animation = dragAnimation();
  if (!animation) return previous;
  const int64_t now = groupTime_.load();
  if (animation->SetPlaying(playing)) RetargetDragAnimation(*animation, now);
  animation->Tick(now);
  return previous;
}

// Aims the animation at the view the project will have when it ends. now minus the elapsed time is
// its start on the timeline: with now 5000 and 300 elapsed it began at 4700, so the target is read
// at 4700 + kEndMs. Without a project the old end pose stays.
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

// Returns a shared copy, so a caller can go on using the animation after another thread has
// cleared the member. It takes shareMutex_, which is not recursive, so it must not be called with
// that lock held.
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
  // Reached on the render thread, with a stopped renderer or with none, where the model can be
  // read directly. With no sphere model the result is the default camera.
  return ReadCamera(SphereController().get());
}

// Takes no lock itself: ReadCamera locks the controller around it, while the transform listener
// passes on the controller it was called with.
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

// The key is either the path of a file, looked up directly, or the key of a source group, where
// the group's first path stands for the whole group. Null means an empty key, an unknown group or
// a group without paths, and callers have to check for it.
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

// Maps a size of 1 to a quarter turn: 1.0 gives about 1.571 radians and 0.5 about 0.785.
float ProjectRenderDelegate::LogoSizeRadians(float size) { return size * 3.1415927f * 0.5f; }

// Gives -1 when the project, its preferences or the dewarp type is absent, so comparing the result
// with 4 needs no null checks.
int ProjectRenderDelegate::DewarpValueOf(const std::shared_ptr<ProjectSettings>& project) {
  const auto prefs = project ? project->stitchingPrefs() : nullptr;
  return prefs && prefs->dewarpType() ? prefs->dewarpType()->type() : -1;
}

void ProjectRenderDelegate::ConfigureWideAngleCamera(const std::shared_ptr<orxrender::RenderModel>& model,
                                                     const std::shared_ptr<orxrender::Stabilizer>& stabilizer,
                                                     const std::shared_ptr<ProjectSettings>& project,
                                                     const ViewParams& view, double fov,
                                                     const std::pair<int, int>& aspect) {
  // Dewarp type 4 uses a fixed camera distance of 0.875 in place of the footage's default; both
  // scales stay at 1.
  const double distance = DewarpValueOf(project) == 4 ? 0.875 : view.distance;
  ApplyWideAngleCameraParameters(model, stabilizer, project, 1.0f, 1.0f, distance, fov, aspect);
}

// Does nothing unless the model is a sphere with a camera controller. Scales, aspect and the
// stabilizer's view are set under one controller lock, so another holder of that lock never meets
// half of the change.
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
    // An unresolved aspect arrives as -1, -1 and must not reach the division. The stabilizer takes
    // height over width: 4:3 is passed as 0.75.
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
  // The exchange consumes the request, so one request clears once. It runs ahead of the commands,
  // so a model that one of them builds in this same tick is not thrown away.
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
  // Done after the commands, which may have dropped the animation. When Arm returns true the end
  // pose is computed again for the current group time.
  if (const auto animation = dragAnimation()) {
    const int64_t now = groupTime_.load();
    if (animation->Arm(project->hasKeyFrameAfter(now))) RetargetDragAnimation(*animation, now);
  }
  controller->Lock();
  // Installed again on each tick because the root model, and its controller with it, may have been
  // replaced since the last one.
  controller->SetTransformListener(
      [this](orxrender::CameraController& c, orxrender::CameraController::TransformReason reason) {
        OnCameraTransformed(c, int(reason));
      });
  controller->SetInputFilter([](const Oryol::InputEvent&) { return false; });
  controller->Unlock();
}

// Leaves a view for the next asset switch that finds metadata. A second call before that replaces
// the first.
void ProjectRenderDelegate::TakeViewOnFirstModel(const CameraTransform& camera, int panoViewMode) {
  std::lock_guard<std::mutex> lock(publishedCameraMutex_);
  takesView_ = true;
  viewToTake_ = {camera, panoViewMode};
}

void ProjectRenderDelegate::PublishCamera(const CameraTransform& camera) {
  std::lock_guard<std::mutex> lock(publishedCameraMutex_);
  publishedCamera_ = camera;
}

// Runs until the queue is empty, so a command posted by one of the handlers is still carried out
// in the same tick. Apart from the panorama mode, handlers ignore the command's value and read the
// current state instead; several posts of one kind therefore end in the same result as the last.
void ProjectRenderDelegate::ProcessRenderCommands() {
  while (!commands_.IsEmpty()) {
    const RenderCommand command = commands_.Take();
    switch (command.code) {
      case kLogoPath: ApplyLogoImage(); break;
      case kLogoEnabled: ApplyLogoEnabled(); break;
      case kLogoSize: ApplyLogoSize(); break;
      case kLogoLocation: ApplyLogoLocation(); break;
      case kStabilization: {
        // The stabilizer is resolved before it is applied, and the type is set on the one now in
        // place. Wide angle footage also needs its sphere parameters again, since they feed the
        // stabilizer's field of view.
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
        // Outside preview mode the key frames do not steer the view, so an edit leaves the camera
        // alone.
        if (previewModeEnabled_) ApplyKeyFrameCamera();
        break;
      case kFov:
      case kDistance: ApplyFovDistance(); break;
      case kOffsetUpdate:
      case kProjectionType:
        // The camera comes second because it is set on the controller of whichever root model is
        // in place by then.
        UpdateRenderModel();
        UpdateCamera();
        break;
      case kPreviewMode: break;
      case kPanoViewMode: {
        const int old = panoViewMode_;
        const int mode = std::holds_alternative<int32_t>(command.value) ? std::get<int32_t>(command.value) : old;
        panoViewMode_ = mode;
        // Entering or leaving mode 4 needs another model; changes among the other modes only set
        // the view on the present one. So 0 to 2 applies the view, while 0 to 4 and 4 to 0
        // rebuild. Posting 4 while in 4 takes the first branch, where ApplyPanoViewMode does
        // nothing. A value of another type counts as the old mode.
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
  // Kept apart from currentSampleTime_ so that SetPlaying can read the frame's time atomically
  // from its own thread.
  groupTime_ = currentSampleTime_;
  if (seeklineActive_ && seeklineTracker_) TrackSeeklineFrame(current);
  if (const auto animation = dragAnimation()) animation->Tick(currentSampleTime_);
  // A group without a first sample has already moved the time and the drag animation on, but it
  // says nothing about the asset, so the current one stays.
  if (!current || current->samples.empty() || !current->samples.front()) return;
  const std::shared_ptr<cor::MediaSampleMeta> meta = current->samples.front()->GetMeta();
  std::shared_ptr<orxrender::Asset> frameAsset;
  std::string frameUrl;
  if (meta) {
    const auto a = meta->extras.find("asset");
    // The type is compared first because a cast to the wrong type throws; another type leaves the
    // asset null.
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
    // Either one differing counts as a switch. The lock ends with this block because SwitchAsset
    // takes the same mutex again.
    differs = frameAsset != asset_ || frameUrl != url_;
  }
  if (differs) {
    SwitchAsset(frameAsset, frameUrl);
  } else if (previewModeEnabled_) {
    UpdateCamera();
  }
}

// Makes the asset current, then builds its model, sets the camera and listens for changes, in that
// order.
void ProjectRenderDelegate::SwitchAsset(const std::shared_ptr<orxrender::Asset>& asset, const std::string& url) {
  {
    std::lock_guard<std::mutex> lock(shareMutex_);
    // Recorded before the metadata is looked up, so footage without metadata is tried once and not
    // again for each of its frames.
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
    // Swapping takes the pending view and clears the request in one step. It happens after the
    // metadata check, so a switch that fails there leaves the request for the next one; a switch
    // that finds metadata uses it up even if the view is then refused below.
    std::swap(take, takesView_);
    view = viewToTake_;
  }
  // Preview mode and bullet time have views of their own.
  take = take && !previewModeEnabled_ && !metadata->IsBulletTime();
  int mode = 0;
  if (!metadata->IsBulletTime() && !previewModeEnabled_) {
    const auto type = metadata->GetMediaType();
    // Only media that support screen capture restore the last panorama mode; other media start in
    // mode 0.
    mode = type && type->SupportsScreenCapture() ? WorkspaceSettings::instance().lastPreviewPanoMode() : 0;
  }
  panoViewMode_ = take ? view.panoViewMode : mode;
  UpdateRenderModel();
  UpdateCamera();
  // Applied after UpdateCamera so that the taken view is the one that remains. An active tracker
  // keeps control of the view, and mode 4 does not take the pose.
  if (take && !seeklineActive_ && panoViewMode_ != 4) {
    ApplyCameraTransform(view.camera, view.camera.fov.toRadians(), view.camera.distance);
    // Published at once, so a reader on another thread does not get the previous footage's camera
    // until the next tick.
    PublishCamera(view.camera);
  }
  RegisterChangeListeners(metadata);
}

// Ties changes of the preferences and of the footage's offset to the command queue. The listeners
// only post, so the work itself is done on the render thread whichever thread made the change.
void ProjectRenderDelegate::RegisterChangeListeners(const std::shared_ptr<CorvaMetaData>& metadata) {
  const auto prefs = currentPrefs();
  if (!prefs) return;
  if (!prefsListener_) {
    prefsListener_ = [this](int kind) {
      // Kind 1 rebuilds the model and sets the camera again; kind 2 just causes a redraw.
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

// A negative value means keep the current one, while zero is set as given. The distance is cut to
// the controller's maximum: with a limit of 2, a request of 5 becomes 2 and -1 keeps the present
// distance. Yaw and pitch stay, and roll always returns to 0.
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
  // The largest float scaled by the degree factor, about 5.9e36, stands for no limit while still
  // being finite, so its negation works too.
  const float maxAngle = FLT_MAX * float(kDegToRad);
  orxrender::SphereViewMode mode(-1.5707964f, 2.3911011f, 1.0f, -maxAngle, 0.8726646f, 0.01f, maxAngle, 2.6179938f,
                                 1.0f, animate);
  // Looks straight down: the pitch is -90 degrees in radians, with yaw and roll at 0.
  mode.SetPose(orxrender::CameraPose(0.0f, -1.5707964f, 0.0f, 1.0f));
  mode.SetType(2);
  return mode;
}

// Mode numbers and view mode types are two separate numberings: 2 maps to type 3 and 3 to type 1.
// Mode 1 has its own parameters, and other numbers, 4 among them, leave the view as it is.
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
  // Bullet time gets its field of view and distance outside preview mode too. In preview mode the
  // key frames or the drag animation may then replace them.
  if (current && current->IsBulletTime()) ApplyFovDistance();
  if (!previewModeEnabled_) return;
  // With camera reports on, the key frames win over a drag animation, since reports are tied to a
  // key frame revision.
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
  // No pose means the animation has nothing more to give. It is dropped and the view stays for
  // this call; the next UpdateCamera goes back to the key frames.
  if (!animation->GetPose(pose)) {
    ClearDragAnimation();
    return;
  }
  CameraTransform camera;
  camera.pan = pose.pan;
  camera.tilt = pose.tilt;
  camera.roll = pose.roll;
  // The field of view goes in as its own argument, already in radians, so camera.fov can stay
  // unset.
  ApplyCameraTransform(camera, pose.fov, pose.distance);
}

void ProjectRenderDelegate::ApplyFovDistance() {
  const auto project = currentProject();
  if (project) SetFovAndDistance(project->bulletTimeFov(), project->bulletTimeDistance());
}

// Finds the project of the footage on screen, which need not be the application's current project.
// A returned project guarantees that metadata is set as well; a null result may still leave
// metadata filled, when the source group or its project is missing.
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
  // The negative pair marks an unknown aspect; callers test the first number before dividing by
  // it.
  if (!project) return {-1, -1};
  return OutputAspectOf(*metadata, *project);
}

std::pair<int, int> ProjectRenderDelegate::OutputAspectOf(const CorvaMetaData& metadata,
                                                          const ProjectSettings& project) {
  const auto prefs = project.stitchingPrefs();
  // Checked first and returned as it is, so dewarp type 4 gives 4:3 even for footage turned by a
  // quarter.
  if (prefs && prefs->dewarpType() && prefs->dewarpType()->type() == 4) return {4, 3};
  int aspectType;
  if (metadata.IsWideAngle()) {
    const DisplaySize display = metadata.GetDisplaySize();
    // A display height of 0 is passed on as ratio 0.0 to avoid dividing by it.
    aspectType = aspectTypeFromRatio(display.height > 0 ? double(display.width) / double(display.height) : 0.0);
  } else {
    const auto timeline = project.timelineSettings();
    // Type 3 is the fallback when the project has no timeline settings.
    aspectType = timeline ? timeline->aspect_type : 3;
  }
  return TurnedAspect(metadata, aspectRatioOf(aspectType));
}

std::pair<int, int> ProjectRenderDelegate::TurnedAspect(const CorvaMetaData& metadata, std::pair<int, int> ratio) {
  const Angle angle = metadata.GetOrientationAngle();
  // Brings the angle to whole degrees, then drops half turns, which do not swap the sides: 270
  // leaves 90 and -90 stays -90, so both turn 16:9 into 9:16, while 180 leaves 0 and keeps 16:9.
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
  // Bullet time and preview mode set the view by other means, which this default view would
  // overwrite.
  if (metadata->IsBulletTime() || previewModeEnabled_) return;
  const auto project = FootageProject(metadata, true);
  if (!project) return;
  const std::pair<int, int> aspect = ResolveOutputAspect();
  const ViewParams view = metadata->GetDefaultViewParam(project);
  // Wide angle footage is handled by UpdateSphereParamForWideAngle.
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
  // From here two values are kept: view.fov goes to the camera, fov to the stabilizer. They can
  // part further down.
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
        // Dewarp type 4 replaces both values with one fixed field of view, fitted to the output
        // aspect.
        fov = util::Helpers::convertFov(0.89011794f, aspect);
        view.fov = fov;
      } else if (wide) {
        // Only the stabilizer's value changes here: it works with the footage's original vertical
        // field of view, while the camera keeps the default one.
        fov = metadata->GetOriginalVerticalFov(project).toRadians();
      }
      if (auto* sequence = stabilizer_->AsSequenceStabilizer(); sequence && aspect.first > 0)
        sequence->SetGyroFilterRenderFovAdjust(1.0, view.distance, fov, double(aspect.second) / aspect.first, 1.0,
                                               1.0);
    }
  }
  CameraTransform turned{0.0, Angle::radians(0), Angle::radians(0), Angle::radians(0), metadata->GetOrientationAngle()};
  ApplyCameraTransform(turned, view.fov, view.distance);
  // Follows ApplyCameraTransform because that begins with a reset of the same controller, on which
  // the scales and the aspect are set here.
  ConfigureWideAngleCamera(render_ ? render_->GetRootRenderModel() : nullptr, stabilizer_, project, view, fov, aspect);
}

void ProjectRenderDelegate::ApplyTimelineCamera() {
  const auto project = currentProject();
  const auto timeline = project ? project->timelineSettings() : nullptr;
  if (!timeline) return;
  const CameraTransform camera = storedTimelineView(timeline->view);
  ApplyCameraTransform(camera, camera.fov.toRadians(), camera.distance);
}

// Turns the stored view block into a camera. Each pair holds the unit flag first and the number
// second, the reverse of what Angle takes.
CameraTransform ProjectRenderDelegate::storedTimelineView(const TimelineSettings::ViewBlock& view) {
  const auto angle = [](const std::pair<int32_t, int64_t>& p) { return Angle{double(p.second), p.first}; };
  CameraTransform camera;
  // Stored in whole degrees: 90 becomes about 1.571 radians.
  camera.fov = Angle::radians(double(view.values[0]) * 0.017453292519943295);
  // Stored in steps of 1/800: 800 is a distance of 1.0 and 400 is 0.5.
  camera.distance = double(view.values[1]) / 800.0;
  camera.roll = angle(view.pairs[0]);
  camera.pan = angle(view.pairs[1]);
  camera.tilt = angle(view.pairs[2]);
  return camera;
}

// Runs inside the controller's transform listener. The camera is published on every path; after
// that a turn becomes either a report or, for reason 2 in preview mode, part of a drag animation,
// never both.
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
      // The revision the view was really set from, not a fresh reading, since the project may have
      // been edited again since the comparison.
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
  // Held to the end of the function, so the member is used directly here; dragAnimation() would
  // lock the same mutex again and hang.
  std::lock_guard<std::mutex> lock(shareMutex_);
  // A running animation with less than 2000 ms left is replaced by a fresh one: 1500 left starts
  // anew, 2500 left carries on with a new start pose.
  if (dragAnimation_ && DragAnimation::kEndMs - dragAnimation_->GetElapsed() < 2000 &&
      dragAnimation_->GetState() == DragAnimation::kRunning)
    dragAnimation_.reset();
  const auto project = currentProject();
  if (!dragAnimation_ && project) {
    dragAnimation_ = std::make_shared<DragAnimation>(currentSampleTime_, false, playing_.load());
    // The animation starts now, so its end lies a full kEndMs after the current frame.
    const CameraTransform target = project->transformAt(currentSampleTime_ + DragAnimation::kEndMs);
    dragAnimation_->SetEndPose({target.pan, target.tilt, target.roll, target.distance, target.fov.toRadians()});
  }
  if (dragAnimation_) {
    // Done for each further turn as well, so the way back to the key frame view starts from where
    // the user last left the camera.
    dragAnimation_->SetStartPose({currentCamera_.pan, currentCamera_.tilt, currentCamera_.roll,
                                  currentCamera_.distance, currentCamera_.fov.toRadians()});
  }
}

// Runs on this object's thread, one call for each queued report, and takes the oldest first so
// that reports go out in the order they were made.
void ProjectRenderDelegate::DeliverCameraReport() {
  CameraReport report;
  {
    std::lock_guard<std::mutex> lock(cameraReportMutex_);
    if (cameraReports_.empty()) return;
    report = cameraReports_.front();
    cameraReports_.pop_front();
  }
  // Emitted after the lock is released, so a slot called directly does not hold up the render
  // thread adding the next report.
  emit cameraTransformChanged(report.camera, report.revision);
}
}  // namespace atelier
