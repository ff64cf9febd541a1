// atelier::ProjectPreviewer: the previewer of an ordinary footage item (a
// video clip, a photo or a photo group) in a player canvas. It starts the
// live renderer with a project render delegate, prepares the player at the
// project's played trim start, tags every frame group with the item's asset
// and path (the delegate follows footage changes by them) and relays the
// camera and key-frame traffic between the canvas and the delegate.
#pragma once

#include <QRectF>

#include <functional>
#include <memory>

#include "models/timeline/camera_transform.h"
#include "project/rendering/previewer_base.h"

namespace cor {
class VideoSampleGroup;
}

namespace atelier {

class ProjectRenderDelegate;

class ProjectPreviewer : public PreviewerBase {
  Q_OBJECT

 public:
  ProjectPreviewer(std::shared_ptr<ProjectSource> project, Oryol::OryolWidget* widget);
  ~ProjectPreviewer() override;

  void Pause() override;
  void Play() override;
  void Stop() override;
  // As the base, but nothing is prepared when the render thread did not
  // start in time (playPreparedError then tells the canvas).
  void Start() override;
  void InitRender() override;
  void Prepare() override;
  std::vector<cor::TimeScale> GetTimeScales() override;

  CameraTransform GetCameraTransform();
  void ClearDragAnimation();
  std::shared_ptr<ProjectRenderDelegate> projectDelegate() const;
  // Whether InitRender saw the render thread start.
  bool renderStarted() const { return renderStarted_; }
  // With its player held (HoldPlayer), the preview lets its renderer go too
  // (its thread and GL context with their compiled programs, the frame
  // textures, the delegate and the frame source: 80-100 MiB of a 5760 x 2880
  // file), keeping the view (pano view mode and camera); ResumePlayer makes
  // them again, the view as it was, before the player prepares at the held time. False
  // where no player is held or the renderer is gone already. GUI thread.
  bool ReleaseHeldRenderer();
  bool renderReleased() const { return renderReleased_; }
  // The frame-group handler given to the player.
  void OnVideoFrameGroup(const std::shared_ptr<cor::VideoSampleGroup>& group);

 signals:
  void previewerRecreated();
  // The delegate's report (its revision passed on), while one key frame is
  // selected and the player is paused.
  void cameraTransformChanged(atelier::CameraTransform keyframe, quint64 revision);
  void previewPrepared();
  void startSeekline(QRectF roi);
  void stopSeekline();
  void updateSeekline(QRectF roid);
  void seeklineFinshed(int code);
  void seeklineGaveUp(qint64 timeMs, qint64 keptFromMs, qint64 keptToMs);
  void InitSeeklineFinisned(int code);

 public slots:
  void OnPreviewerModeChanged();
  void OnKeyframesChanged();
  void OnCameraTransformChanged(atelier::CameraTransform keyframe, quint64 revision);
  void OnStartSeekline(QRectF roi);
  void OnStopSeekline();

 private:
  void SetupRenderDelegate();
  void RunFrameCallbacks();
  void RestoreRenderer() override;

  std::function<void()> runner_;
  bool renderStarted_ = false;
  bool renderReleased_ = false;
  CameraTransform releasedCamera_;
  int releasedPanoViewMode_ = 4;
};

}  // namespace atelier
