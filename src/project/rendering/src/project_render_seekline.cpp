// ProjectRenderDelegate: Seekline's start, its frames (the tracker's box
// turned into the view and a key frame each) and its stop, which stores the
// run as an area of its project.
#include "project/rendering/project_render_delegate.h"

#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>

#include "RenderModel/SphereRenderModel.h"
#include "Renderer/HybridRender.h"
#include "Source/SequenceSource.h"
#include "Util/CameraController.h"
#include "app/corvana_atelier.h"
#include "av_toolbox/media_sample.h"
#include "llog/llog.h"
#include "project/rendering/seekline_tracker.h"
#include "seekline/seekline_area.h"
#include "utilities/path_resolver.h"

#include "project_render_delegate_parts.h"

namespace atelier {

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
    const bool kept = SeeklineRunKept();
    emit seeklineGaveUp(qint64(at), kept ? qint64(seeklineKeyFrames_.front().time) : -1,
                        kept ? qint64(seeklineKeyFrames_.back().time) : -1);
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

bool ProjectRenderDelegate::SeeklineRunKept() const {
  return seeklineKeyFrames_.size() > 2 && seeklineKeyFrames_.back().time - seeklineKeyFrames_.front().time > 999;
}

void ProjectRenderDelegate::StopSeekline(int code) {
  if (!seeklineActive_.exchange(false)) return;
  if (seeklineTracker_) {
    seeklineTracker_->Release();
    seeklineTracker_.reset();
  }
  if (const auto source = FrameSourceOf(render_)) source->SetQueueFullPolicy(0);
  if (SeeklineRunKept()) {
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
