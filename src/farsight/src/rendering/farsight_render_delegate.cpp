/*
 * Turns the camera of a sphere render model to follow one tracked sequence. With a live renderer
 * the update runs from its frame callback; with an offscreen renderer it runs whenever the
 * sequence source changes its sample group. Both ways end in updateCameraFromTrack, which looks up
 * the track's rotation at the current sample time and gives its inverse to the camera controller.
 * Screenshots are taken through the live renderer only.
 */
#include "farsight/rendering/farsight_render_delegate.h"

#include <RenderModel/SphereRenderModel.h>
#include <Renderer/HybridRender.h>
#include <Renderer/HybridRenderCapturer.h>
#include <Renderer/OffscreenRender.h>
#include <Util/BaseCameraController.h>

#include <glm/gtc/quaternion.hpp>

#include "app/atelier_application.h"
#include "farsight/model/quat_tracker_controller.h"
#include "models/farsight_settings.h"
#include "models/persistent_export_param.h"
#include "models/project_settings.h"
#include "project/rendering/preview_screenshot.h"
#include "utilities/presets.h"

namespace atelier {

// The tracker controller is built from the member sequence_, because the parameter has been moved
// from by then. Members are initialised in the order the class declares them, so sequence_ must
// stay declared before tracker_controller_; the other constructor depends on this too.
FarSightRenderDelegate::FarSightRenderDelegate(std::shared_ptr<orxrender::HybridRender> renderer,
                                               std::shared_ptr<DetectedObject> sequence)
    : live_renderer_(std::move(renderer)),
      sequence_(std::move(sequence)),
      tracker_controller_(std::make_shared<QuatTrackerController>(std::vector<std::shared_ptr<DetectedObject>>{sequence_})) {
  if (live_renderer_) live_renderer_->SetFrameCallback([this] { updateCameraFromTrack(); });
}

FarSightRenderDelegate::FarSightRenderDelegate(std::shared_ptr<orxrender::OffscreenRender> renderer,
                                               std::shared_ptr<DetectedObject> sequence,
                                               std::shared_ptr<PersistentExportParam> params)
    : offscreen_renderer_(std::move(renderer)),
      sequence_(std::move(sequence)),
      tracker_controller_(std::make_shared<QuatTrackerController>(std::vector<std::shared_ptr<DetectedObject>>{sequence_})),
      params_(std::move(params)) {}

FarSightRenderDelegate::~FarSightRenderDelegate() {
  // The callback captures a bare this and the renderer is shared, so it may outlive the delegate;
  // left in place, the callback would then run on a destroyed object.
  if (live_renderer_) live_renderer_->SetFrameCallback(nullptr);
}

glm::mat4 FarSightRenderDelegate::trackRotationMatrixAt(int64_t time) const {
  return tracker_controller_->rotationMatrixAt(time);
}

void FarSightRenderDelegate::updateCameraFromTrack() {
  std::shared_ptr<orxrender::RenderModel> root;
  if (live_renderer_)
    root = live_renderer_->GetRootRenderModel();
  else if (offscreen_renderer_)
    root = offscreen_renderer_->GetRootRenderModel();
  // The cast gives null for a missing root as well as for a model that is not a sphere; the camera
  // is then left alone.
  auto* sphere = dynamic_cast<orxrender::SphereRenderModel*>(root.get());
  if (!sphere || !sphere->GetCameraController()) return;
  // The inverse undoes the track's rotation. Normalising afterwards removes the rounding error of
  // the matrix inversion and conversion, so the controller gets a unit quaternion.
  const glm::mat4 inverse = glm::inverse(trackRotationMatrixAt(currentSampleTime_));
  sphere->GetCameraController()->SetOrientation(glm::normalize(glm::quat_cast(glm::mat3(inverse))));
}

void FarSightRenderDelegate::OnSequenceSourceChanged(orxrender::SequenceSource* source,
                                                     const std::shared_ptr<cor::VideoSampleGroup>& previous,
                                                     const std::shared_ptr<cor::VideoSampleGroup>& current) {
  RenderDelegateBase::OnSequenceSourceChanged(source, previous, current);
  // A live renderer needs nothing here, as its frame callback already does the update.
  if (offscreen_renderer_) updateCameraFromTrack();
}

void FarSightRenderDelegate::TakeScreenShot(QString path) {
  if (path.isEmpty() || !live_renderer_) return;
  screenshot_path_ = path;
  AtelierApplication* app = AtelierApplication::instance();
  const auto project = app ? app->currentProjectSettings() : nullptr;
  const auto farsight = project ? project->farsightSettings() : nullptr;
  // Aspect type 7 is the fallback when the application, the project or its settings are missing.
  const int aspect = farsight ? farsight->aspectType() : 7;
  const auto [width, height] = getAspectRatioResolution(nullptr, aspect, true, false);
  // The request carries its own name: a later screenshot never renames this one.
  live_renderer_->SnapShot(orxrender::SnapShotRequest(
      width, height, [path](const std::shared_ptr<AVFrame>& frame) { savePreviewScreenShot(frame, path, -1, true); }));
}

}  // namespace atelier
