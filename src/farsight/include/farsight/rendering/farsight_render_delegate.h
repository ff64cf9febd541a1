// atelier::FarSightRenderDelegate: turns the sphere model's view camera
// toward one tracked subject sequence, frame by frame. The preview form
// steers the live renderer's model from the renderer's per-frame callback
// (render thread); the export form steers the offscreen renderer's model on
// every new frame group. Either form answers the orientation at a time for
// the thumbnails and takes screenshots of the previewed clip.
#pragma once

#include <QString>
#include <glm/glm.hpp>
#include <memory>

#include "project/rendering/render_delegate_base.h"

namespace orxrender {
class HybridRender;
class OffscreenRender;
}  // namespace orxrender

namespace atelier {

struct DetectedObject;
class PersistentExportParam;
class QuatTrackerController;

class FarSightRenderDelegate : public RenderDelegateBase {
  Q_OBJECT

 public:
  // Preview: installs the camera update as the live renderer's per-frame
  // callback (replacing any earlier one); a null renderer installs nothing.
  FarSightRenderDelegate(std::shared_ptr<orxrender::HybridRender> renderer, std::shared_ptr<DetectedObject> sequence);
  // Export: the camera follows each frame group the source delivers.
  FarSightRenderDelegate(std::shared_ptr<orxrender::OffscreenRender> renderer, std::shared_ptr<DetectedObject> sequence,
                         std::shared_ptr<PersistentExportParam> params);
  ~FarSightRenderDelegate() override;

  // The controller's orientation matrix at the time (ms); the identity
  // outside every state of the sequence.
  glm::mat4 trackRotationMatrixAt(int64_t time) const;
  // The sphere camera of the renderer's root model looks along the
  // sequence at the current frame time; nothing without a renderer or for
  // a root model that is not a sphere.
  void updateCameraFromTrack();

  // A snapshot of the live renderer at the auto-framing aspect's size of
  // the file now previewed (1920 x 1080 without project), saved at quality
  // 100 ("Failed to save screen shot: " and the path when it cannot be);
  // nothing for an empty path or the export form.
  void TakeScreenShot(QString path) override;
  void OnFrameRendered() override {}
  void OnDiscardFrameRendered() override {}
  void OnSequenceSourceChanged(orxrender::SequenceSource* source,
                               const std::shared_ptr<cor::VideoSampleGroup>& previous,
                               const std::shared_ptr<cor::VideoSampleGroup>& current) override;

 private:
  std::shared_ptr<orxrender::HybridRender> live_renderer_;
  std::shared_ptr<orxrender::OffscreenRender> offscreen_renderer_;
  std::shared_ptr<DetectedObject> sequence_;
  QString screenshot_path_;
  std::shared_ptr<QuatTrackerController> tracker_controller_;
  std::shared_ptr<PersistentExportParam> params_;
};

}  // namespace atelier
