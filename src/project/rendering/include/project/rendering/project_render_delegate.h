// atelier::ProjectRenderDelegate: the render delegate of the live project
// preview. It owns what the preview shows besides the decoded frames: the
// root render model built from the footage's asset, its camera metadata and
// the project's preferences (sphere, plane-stitching or flat plane, with the
// stabiliser, the logo and the colour filters), the sphere camera and its
// pano view modes, and the screenshots.
//
// Threads: the posting operations may be called from any thread; each
// appends a render command, and the render thread drains the queue once per
// rendered frame (OnRenderTick), so the model and the camera change only
// there. The asset, url and drag animation are handed between the GUI and
// render threads under a small mutex; the playing flag is atomic.
#pragma once

#include <QRectF>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "RenderModel/RenderModelType.h"
#include "models/timeline/camera_transform.h"
#include "models/timeline/key_frame.h"
#include "models/timeline_settings.h"
#include "utilities/presets.h"
#include "project/rendering/drag_animation.h"
#include "project/rendering/render_command_queue.h"
#include "project/rendering/render_delegate_base.h"

namespace orxrender {
class Asset;
class BaseCameraController;
class CameraController;
class HybridRender;
class RenderModel;
class SphereViewMode;
class Stabilizer;
}  // namespace orxrender

namespace atelier {

class CorvaMetaData;
class ProjectSettings;
class SeeklineTracker;
class SourceGroup;

class ProjectRenderDelegate : public RenderDelegateBase {
  Q_OBJECT

 public:
  // The render commands.
  enum Command : int32_t {
    kLogoPath = 1,
    kLogoEnabled = 2,
    kLogoSize = 3,
    kLogoLocation = 4,
    kStabilization = 5,
    kLockDirection = 6,
    kColorEnhancement = 7,
    kUnderWater = 8,
    kAspectRatio = 9,
    kKeyFrames = 10,
    kFov = 11,
    kDistance = 12,
    kOffsetUpdate = 13,
    kProjectionType = 14,
    kPreviewMode = 15,
    kPanoViewMode = 16,
    kProjectView = 17,
    kStartSeekline = 18,
    kStopSeekline = 19,
  };

  explicit ProjectRenderDelegate(std::shared_ptr<orxrender::HybridRender> render);
  ~ProjectRenderDelegate() override;

  // Posting operations (any thread).
  void SetLogoPath(const std::string& path);
  void SetLogoEnabled(bool enabled);
  void OnLogoSizeChanged();
  void OnLogoLocationChanged();
  void SetStabilizationEnabled(bool enabled);
  void SetLockDirectionEnabled(bool enabled);
  void SetColorEnhancementEnabled(bool enabled);
  void SetUnderWaterCorrectionEnabled(bool enabled);
  void OnAspectRatioChanged();
  void OnKeyframesChanged();
  void SetFov(float fov);
  void SetDistance(float distance);
  void RequestOffsetUpdate();
  void OnProjectionTypeChanged();
  void SetPanoViewMode(int mode);

  // State setters (GUI thread).
  void SetPreviewModeEnabled(bool enabled);
  void SetCameraReportEnabled(bool enabled);
  // Exchanges the playing flag; gives the previous value.
  bool SetPlaying(bool playing);
  // The stopping previewer asks the next tick to clear the root model.
  void RequestClearModel() { clearModelRequested_ = true; }
  void ClearDragAnimation();

  // Without a sphere root model the default camera; otherwise the
  // controller's pose, fov and distance in radians. From a thread other than
  // the render thread of a running renderer: the camera as the render thread
  // last published it (each tick and each transform report).
  CameraTransform GetCameraTransform();
  // The view (pano view mode and camera) the first footage's model takes in
  // place of the stored one (not in preview mode, where the key frames turn
  // it, nor for bullet time): a renderer made anew for the same picture
  // shows it as the user left it. Before the renderer starts.
  void TakeViewOnFirstModel(const CameraTransform& camera, int panoViewMode);
  // The metadata of the footage key: a file's from the cache, else the first
  // path's of the registered source group of that name.
  static std::shared_ptr<CorvaMetaData> GetMetaData(const std::string& key);

  // RenderDelegateBase.
  void TakeScreenShot(QString path) override;
  void ApplyProjectView() override;
  void OnFrameRendered() override {}
  void OnDiscardFrameRendered() override {}
  void OnSequenceSourceChanged(orxrender::SequenceSource* source,
                               const std::shared_ptr<cor::VideoSampleGroup>& previous,
                               const std::shared_ptr<cor::VideoSampleGroup>& current) override;

  // Render-thread operations (the renderer's frame callback and the command
  // handlers; tests of a renderer that has not started call them directly).
  void OnRenderTick();
  void ProcessRenderCommands();
  void SetRenderModel(const std::shared_ptr<orxrender::RenderModel>& model);
  void ApplyCameraTransform(const CameraTransform& angles, double fov, double distance);
  // A negative fov or distance keeps the current one; a distance above the
  // view mode's maximum is clamped to it; the roll becomes 0.
  void SetFovAndDistance(double fov, double distance);
  void ApplyViewMode(const orxrender::SphereViewMode& mode);
  void ApplyPanoViewMode(int mode, bool animate);
  void UpdateRenderModel();
  void UpdateCamera();
  void UpdateSphereParam();
  // The sphere of wide-angle and single-lens footage: the camera at the
  // default view (rolled by the footage's orientation), the stabiliser's
  // render fov, and the shared wide-angle camera set-up.
  void UpdateSphereParamForWideAngle();
  // (4, 3) with dewarp type 4; otherwise the footage's own ratio for
  // wide-angle footage, else the project timeline's aspect, swapped when
  // the footage is turned by 90 degrees; (-1, -1) without the footage's
  // metadata, group or project.
  std::pair<int, int> ResolveOutputAspect();
  static std::pair<int, int> OutputAspectOf(const CorvaMetaData& metadata, const ProjectSettings& project);
  // The ratio swapped for footage turned by 90 degrees (either way).
  static std::pair<int, int> TurnedAspect(const CorvaMetaData& metadata, std::pair<int, int> ratio);
  // The timeline's stored view (code 17).
  void ApplyTimelineCamera();
  // The stored view block as a camera: values 0 and 1 the fov in degrees
  // and the distance times 800; pairs 0, 1 and 2 the roll, pan and tilt
  // (degrees flag, value).
  static CameraTransform storedTimelineView(const TimelineSettings::ViewBlock& view);
  // The descriptor of the stitched sphere path (fisheye, type, dynamic
  // vertex, image layout, raw-photo marker, dynamic stitching).
  orxrender::RenderModelType BuildSphereModelType(const std::shared_ptr<CorvaMetaData>& metadata) const;

  // The sizes of a screenshot for the footage (width, height): in capture
  // mode 1 the screen-capture size of the aspect type; then by the
  // footage's kind and camera (the Zephyr by its projection bits, a Quill
  // or bullet-time picture by the aspect type). Without a project the
  // aspect type is 3 (2:1).
  static constexpr int kDefaultAspectType = 3;
  static std::pair<int, int> ResolveScreenShotSize(const std::shared_ptr<CorvaMetaData>& metadata,
                                                   const std::shared_ptr<ProjectSettings>& project, int captureMode);
  static std::pair<int, int> ResolveScreenShotSize(const std::shared_ptr<CorvaMetaData>& metadata, uint32_t projection,
                                                   int captureMode);
  static std::pair<int, int> ResolveScreenShotSize(const std::shared_ptr<CorvaMetaData>& metadata, uint32_t projection,
                                                   int aspectType, int captureMode);
  static std::pair<int, int> ResolveVideoScreenShotSize(const std::shared_ptr<CorvaMetaData>& metadata);
  static std::pair<int, int> ResolveVideoScreenShotSize(const std::shared_ptr<CorvaMetaData>& metadata,
                                                        int aspectType);
  // The player's capture mode (1: screen capture), for the screenshot size.
  void SetCaptureMode(int mode) { captureMode_ = mode; }
  // The custom asteroid view (pano view mode 1).
  static orxrender::SphereViewMode AsteroidViewMode(bool animate);
  static bool IsStabilizationEnabled();
  static bool IsDirectionLockEnabled();
  // The logo's angular size for a size setting: size x pi / 2 radians.
  static float LogoSizeRadians(float size);
  // The project's dewarp type (its stitching preferences' holder); -1
  // without one.
  static int DewarpValueOf(const std::shared_ptr<ProjectSettings>& project);
  // The single-lens (wide-angle) camera of a sphere model, shared with the
  // export render: distance 0.875 with dewarp type 4, else the view's;
  // then ApplyWideAngleCameraParameters with scales 1 and 1.
  static void ConfigureWideAngleCamera(const std::shared_ptr<orxrender::RenderModel>& model,
                                       const std::shared_ptr<orxrender::Stabilizer>& stabilizer,
                                       const std::shared_ptr<ProjectSettings>& project, const ViewParams& view,
                                       double fov, const std::pair<int, int>& aspect);
  // Under the sphere controller's lock: its projection scales, the 4:3
  // aspect factor with dewarp type 4, and a sequence stabiliser's render
  // fov adjustment (distance, fov, aspect height over width). Nothing
  // without a sphere model.
  static void ApplyWideAngleCameraParameters(const std::shared_ptr<orxrender::RenderModel>& model,
                                             const std::shared_ptr<orxrender::Stabilizer>& stabilizer,
                                             const std::shared_ptr<ProjectSettings>& project, float xScale,
                                             float yScale, double distance, double fov,
                                             const std::pair<int, int>& aspect);

  // Seekline: following a boxed subject while the preview plays (render
  // thread; the slots only store the box and post 18 or 19).
  // Command 18: the checks (-3 at or after the played trim end, -2 inside an
  // area, -4 without a project or when the tracker does not start), the
  // view turned to the box, a tracker started and the frame source set to
  // wait instead of dropping; InitSeeklineFinisned(code), 0 when tracking.
  void StartSeekline();
  // One frame group while tracking: the stop conditions (2 at a project key
  // frame, 1 near the played trim end, 3 at an area, 4 when the tracker
  // gave up on the subject, after seeklineGaveUp(time of the frame, ms, and
  // the times of the first and last key frame kept, -1 for none; the log
  // line says why), 0 when the preview no longer shows a sphere), then the view turned to
  // the subject and a key frame recorded; updateSeeklineResult(box).
  void TrackSeeklineFrame(const std::shared_ptr<cor::VideoSampleGroup>& group);
  // Ends a run (nothing while idle): the tracker released, the frame source
  // dropping again, more than 2 key frames over more than 999 ms stored as
  // the area "seeklineArea<first time>", seeklineFinshed(code).
  void StopSeekline(int code);
  // The frame duration for the stop checks: 1000 / the asset's frame rate in
  // whole milliseconds; 40 without an asset, its info or a frame rate.
  static int64_t SeeklineFrameDuration(const std::shared_ptr<orxrender::Asset>& asset);
  // The angle on the turn `start` lies on: angle + floor(start / 2 pi) 2 pi.
  static float UnwrapSeeklineAngle(float angle, float start);
  // Whether the run's key frames make an area: more than 2 over more than
  // 999 ms.
  bool SeeklineRunKept() const;
  bool seeklineActive() const { return seeklineActive_.load(); }
  const std::shared_ptr<SeeklineTracker>& seeklineTracker() const { return seeklineTracker_; }
  const std::vector<KeyFrame>& seeklineKeyFrames() const { return seeklineKeyFrames_; }
  QRectF seeklineRoi() const;

  int panoViewMode() const { return panoViewMode_; }
  bool previewModeEnabled() const { return previewModeEnabled_; }
  bool cameraReportEnabled() const { return cameraReportEnabled_.load(); }
  std::shared_ptr<orxrender::Asset> asset() const;
  std::string url() const;
  std::shared_ptr<orxrender::Stabilizer> stabilizer() const { return stabilizer_; }
  std::shared_ptr<DragAnimation> dragAnimation() const;
  // How many footage switches registered their listeners.
  int listenerRegistrations() const { return listenerRegistrations_; }

 signals:
  // A turn of the view while reports are on: the camera, and the key-frame
  // revision of the project (ProjectSettings::keyFrameRevision) the view was
  // set from before the turn.
  void cameraTransformChanged(atelier::CameraTransform keyframe, quint64 revision);
  void seeklineFinshed(int code);
  void seeklineGaveUp(qint64 timeMs, qint64 keptFromMs, qint64 keptToMs);
  void InitSeeklineFinisned(int code);
  void updateSeeklineResult(QRectF roi);
  // A request was queued for the render thread (emitted on the poster's
  // thread).
  void commandPosted(int code);

 public slots:
  void OnStartSeekline(QRectF roi);
  void OnStopSeekline();

 private slots:
  // Emits the oldest camera report the render thread queued.
  void DeliverCameraReport();

 private:
  void Post(int32_t code, RenderCommand::Value value = RenderCommand::Value{false});
  void SwitchAsset(const std::shared_ptr<orxrender::Asset>& asset, const std::string& url);
  void RegisterChangeListeners(const std::shared_ptr<CorvaMetaData>& metadata);
  std::shared_ptr<orxrender::CameraController> SphereController();
  void BuildPlaneRenderModel(const std::shared_ptr<CorvaMetaData>& metadata);
  void BuildSphereRenderModel(const std::shared_ptr<CorvaMetaData>& metadata);
  void BuildWideSphereRenderModel(const std::shared_ptr<CorvaMetaData>& metadata);
  void BuildStereoRenderModel(const std::shared_ptr<CorvaMetaData>& metadata);
  void SetCompositeStabilizer(const std::shared_ptr<orxrender::RenderModel>& model, bool enabled);
  void RetargetDragAnimation(DragAnimation& animation, int64_t now);
  // The project of the footage's source group (metadata filled on the
  // way); the V lines of the missing steps when `log`.
  std::shared_ptr<ProjectSettings> FootageProject(std::shared_ptr<CorvaMetaData>& metadata, bool log);
  bool ShouldUsePlaneModel(const std::shared_ptr<CorvaMetaData>& metadata) const;
  void ResolveStabilizer();
  // The sequence stabiliser of grouped footage: the frame times of a
  // wide-angle or Quill video, and a wide-angle lens's offset through its
  // accessory.
  void ConfigureStabilizer(orxrender::Asset& asset, CorvaMetaData& metadata, const SourceGroup& group);
  void ApplyStabilizer();
  void ApplyStabType();
  void ApplyLogoImage();
  void ApplyLogoEnabled();
  void ApplyLogoSize();
  void ApplyLogoLocation();
  void ApplyColorEnhancement();
  void ApplyUnderWaterCorrection();
  void ApplyKeyFrameCamera();
  void ApplyFovDistance();
  void ApplyDragAnimationCamera();
  void OnCameraTransformed(orxrender::CameraController& controller, int reason);
  // The controller's pose, fov and distance in radians (the caller holds
  // its lock or is the render thread inside a transform report).
  static CameraTransform CameraOf(orxrender::CameraController& controller);
  // The camera of the root model's controller, under its lock; the default
  // camera without one (render thread, or a renderer that has not started).
  // PublishCamera keeps its copy for the other threads.
  static CameraTransform ReadCamera(orxrender::CameraController* controller);
  void PublishCamera(const CameraTransform& camera);

  std::shared_ptr<orxrender::HybridRender> render_;
  std::shared_ptr<orxrender::Stabilizer> stabilizer_;
  mutable std::mutex shareMutex_;  // asset_, url_, dragAnimation_
  std::shared_ptr<orxrender::Asset> asset_;
  std::string url_;
  std::shared_ptr<DragAnimation> dragAnimation_;
  std::atomic<int> panoViewMode_{4};  // the render thread's, read by the GUI thread
  bool previewModeEnabled_ = false;
  std::atomic<bool> clearModelRequested_{false};
  // Set on the GUI thread, read by the render thread.
  std::atomic<bool> cameraReportEnabled_{false};
  CameraTransform currentCamera_;
  std::mutex publishedCameraMutex_;
  CameraTransform publishedCamera_ = defaultCameraTransform();
  struct ViewToTake {
    CameraTransform camera;
    int panoViewMode = 4;
  };
  bool takesView_ = false;  // under publishedCameraMutex_, with:
  ViewToTake viewToTake_;
  // The render thread's camera reports, handed to the GUI thread under a lock
  // of ours: a queued signal's argument would be copied and read on two
  // threads with only Qt's own event-queue lock between them.
  struct CameraReport {
    CameraTransform camera;
    uint64_t revision = 0;
  };
  std::mutex cameraReportMutex_;
  std::deque<CameraReport> cameraReports_;
  // The key-frame revision of the project the render thread last set the
  // view from (ApplyKeyFrameCamera).
  std::atomic<uint64_t> viewRevision_{0};
  std::atomic<bool> playing_{false};
  // The latest frame group's time, for the GUI thread's play and pause.
  std::atomic<int64_t> groupTime_{0};
  std::atomic<int> captureMode_{0};
  RenderCommandQueue commands_;
  std::function<void(int)> prefsListener_;
  std::function<void(int)> metadataListener_;
  std::shared_ptr<CorvaMetaData> listenedMetadata_;
  int listenerRegistrations_ = 0;
  std::atomic<bool> seeklineActive_{false};
  std::shared_ptr<SeeklineTracker> seeklineTracker_;
  QRectF seeklineRoi_;  // under shareMutex_
  float seeklineStartYaw_ = 0.0f;
  float seeklineStartPitch_ = 0.0f;
  std::vector<KeyFrame> seeklineKeyFrames_;
  // How many of them end with a frame the subject was held on (the others
  // were recorded while the box waited).
  size_t seeklineHeldKeys_ = 0;
  // The project of the clip a run began on (render thread): its frames are
  // tracked and its area saved there, never in a clip previewed since.
  std::weak_ptr<ProjectSettings> seeklineProject_;
};

}  // namespace atelier
