/*
 * Shows spherical content through one render object, which OnInit creates and UpdateModel or a
 * stabiliser switch replaces. A replacement takes two steps: RebuildObject swaps the object in the
 * scene, then AttachRenderObject gives it the facing, the features and the current textures again.
 * Incoming textures raise newFrame_, and OnPrepareRender uses that flag, together with the
 * stabiliser's change counter, to decide whether the stabilisation path must be chosen anew before
 * it updates the camera. HasViewChanged and MarkViewDrawn compare the controller's state and the
 * facing with those last drawn.
 */
#include "RenderModel/SphereRenderModel.h"

#include <cmath>
#include <type_traits>

#include <glm/gtc/quaternion.hpp>

#include "Engine/Base/Camera.h"
#include "Engine/Control/InteractionDispatcher.h"
#include "RenderObject/EquiRenderObject.h"
#include "RenderObject/Fisheye/FisheyeRenderObject.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/Stabilizer.h"
#include "Util/CameraController.h"
#include "Util/SphereViewMode.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

bool IsSphereType(const RenderModelType& type) {
  const int t = static_cast<int>(type.GetType());
  return t == RenderModelType::SPHERE_STITCHING || t == RenderModelType::SPHERE_EQUIRECTANGULAR ||
         t == RenderModelType::SPHERE_FISHEYE_DEWARP;
}

// Dividing by the squared length keeps this correct for quaternions that are not of unit length:
// (2, 0, 0, 0) gives (2, 0, 0, 0) / 4 = (0.5, 0, 0, 0). A zero quaternion has no inverse and must
// not be passed.
glm::quat Inverse(const glm::quat& q) { return glm::conjugate(q) / glm::dot(q, q); }

}  // namespace

SphereRenderModel::SphereRenderModel(const RenderModelType& type)
    : SphereRenderModel(type, std::make_shared<CameraController>(SphereViewMode::OfType(0, false)), true) {}

SphereRenderModel::SphereRenderModel(const RenderModelType& type,
                                     const std::shared_ptr<BaseCameraController>& controller, bool interactive)
    : RenderModel(type),
      ModelFeatures(this, 1, type.GetDefaultFacing()),
      camera_(std::make_shared<Oryol::PerspectiveCamera>(1.5707964f, 1.33333f, "PerspectiveCamera",
                                                         glm::vec3(0.0f, 1.0f, 0.0f))),
      cameraController_(controller),
      interactive_(interactive) {
  LLOG(INFO) << "create SphereRenderModel: " << static_cast<const void*>(this) << ", type info: ";
  type.PrintInfo();
  CHECK(cameraController_ != nullptr) << "cameraController_ != nullptr";
  CHECK(SupportModel(type)) << "SupportModel(type)";
  facing_ = type.GetDefaultFacing();
}

// The features are inherited members, so without these resets they would be destroyed after
// renderObject_, under which the logo and stickers hang. The explicit order drops them first, then
// the object, the controller and the camera.
SphereRenderModel::~SphereRenderModel() {
  LLOG(INFO) << "destroy SphereRenderModel: " << static_cast<const void*>(this);
  stickerFeature_.reset();
  logoFeature_.reset();
  stabilizerFeature_.reset();
  renderObject_.reset();
  cameraController_.reset();
  camera_.reset();
}

bool SphereRenderModel::SupportModel(const RenderModelType& type) { return IsSphereType(type); }

// Gives 0 until OnInit has created the render object.
int SphereRenderModel::GetRequiredTextureCount() { return renderObject_ ? renderObject_->TextureCount() : 0; }

std::shared_ptr<Oryol::Camera> SphereRenderModel::GetCamera() { return camera_; }

// Does nothing if the model is not interactive, the dispatcher is null or the controller is not
// also an InteractionArea. The detach and adjust methods test the same three conditions, so they
// act on just those areas that could be attached here.
void SphereRenderModel::AttachInteractionArea(Oryol::InteractionDispatcher* dispatcher) {
  auto* area = dynamic_cast<Oryol::InteractionArea*>(cameraController_.get());
  if (interactive_ && area && dispatcher) dispatcher->AddDefaultInteractionArea(area);
}

void SphereRenderModel::DetachInteractionArea(Oryol::InteractionDispatcher* dispatcher) {
  auto* area = dynamic_cast<Oryol::InteractionArea*>(cameraController_.get());
  if (interactive_ && area && dispatcher) dispatcher->RemoveInteractionArea(area);
}

void SphereRenderModel::AdjustInteractionArea(Oryol::InteractionDispatcher* dispatcher, float x, float y, float width,
                                              float height, int zOrder) {
  auto* area = dynamic_cast<Oryol::InteractionArea*>(cameraController_.get());
  if (interactive_ && area && dispatcher) dispatcher->AdjustInteractionArea(area, glm::vec4(x, y, width, height), zOrder);
}

// Without a POV mode the camera's own aspect is preferred; the one other mode accepted here has a
// fixed 16:9 shape, and a further mode would fail the check until it gets its own ratio.
float SphereRenderModel::PreferredContentAspectRatio() {
  if (modelType_.GetPovMode() == PovMode::NONE) return cameraController_->GetAspect();
  CHECK(modelType_.GetPovMode() == PovMode::ASPECT_4x3_TO_16x9)
      << "modelType_.GetPovMode() == PovMode::ASPECT_4x3_TO_16x9";
  return 16.0f / 9.0f;
}

// The header only forward-declares BaseCameraController and so spells out the type of drawnView_;
// this stops the build if the two types drift apart.
static_assert(std::is_same_v<BaseCameraController::ViewState, std::array<float, 23>>);

// The state is copied under the controller's lock and compared after unlocking. The comparison has
// no tolerance, so the smallest difference in a value counts as a change, and the answer is true
// until MarkViewDrawn has run once.
bool SphereRenderModel::HasViewChanged() {
  cameraController_->Lock();
  const BaseCameraController::ViewState view = cameraController_->GetViewState();
  cameraController_->Unlock();
  return !viewDrawn_ || view != drawnView_ || drawnFacing_ != facing_;
}

void SphereRenderModel::MarkViewDrawn() {
  cameraController_->Lock();
  drawnView_ = cameraController_->GetViewState();
  cameraController_->Unlock();
  drawnFacing_ = facing_;
  viewDrawn_ = true;
}

// Compares the requested state with the feature's present one, so it must be asked before the
// feature is switched. RebuildForStabilizer likewise passes the requested state on instead of
// reading it from the feature.
bool SphereRenderModel::RebuildsForStabilizer(bool enabled) {
  return IsInited() && modelType_.GetDynamicVertex() && enabled != stabilizerFeature_->IsStabilizerEnabled();
}

void SphereRenderModel::RebuildForStabilizer(bool enabled) {
  RebuildObject(modelType_, enabled);
  AttachRenderObject();
}

bool SphereRenderModel::PointToDirection(const glm::vec2& point, glm::vec3& direction) {
  return cameraController_->ScreenToSphere(point, direction);
}

bool SphereRenderModel::DirectionToPoint(const glm::vec3& direction, glm::vec2& point) {
  return cameraController_->SphereToScreen(direction, point);
}

// May be called before initialisation: the value is kept and AttachRenderObject applies it once an
// object exists.
void SphereRenderModel::SetFacing(int facing) {
  facing_ = facing;
  if (renderObject_) renderObject_->SetContentRotation(modelType_.GetFacingRotationMatrix(facing_));
  RefreshLogoTransform();
}

std::shared_ptr<SphericalRenderObject> SphereRenderModel::CreateObject(const RenderModelType& type,
                                                                      bool stabilizerEnabled) {
  CHECK(SupportModel(type)) << "SupportModel(type)";
  if (modelType_.GetType() == RenderModelType::SPHERE_EQUIRECTANGULAR) {
    return std::shared_ptr<SphericalRenderObject>(EquiRenderObject::CreateObject(type));
  }
  return std::shared_ptr<SphericalRenderObject>(FisheyeRenderObject::CreateObject(type, stabilizerEnabled));
}

// Leaves the new object without facing, features or textures; AttachRenderObject has to follow.
void SphereRenderModel::RebuildObject(const RenderModelType& type, bool stabilizerEnabled) {
  cor::PerformanceTrackingObj timer("RebuildObject for type: " + type.Describe());
  if (renderObject_) GetScene()->RemoveChild(renderObject_);
  renderObject_.reset();
  renderObject_ = CreateObject(type, stabilizerEnabled);
  GetScene()->AddChild(renderObject_);
}

void SphereRenderModel::AttachRenderObject() {
  renderObject_->SetContentRotation(modelType_.GetFacingRotationMatrix(facing_));
  AttachFeatures(renderObject_.get());
  // Replays the current textures so that the new object need not wait for the next frame. This
  // also raises newFrame_, which makes the next OnPrepareRender set the alternate-matrix flag on
  // the new object.
  if (!GetMediaTextures().empty()) {
    const std::vector<std::shared_ptr<FrameTextureData>> textures = GetMediaTextures();
    OnUpdateMediaTexture(textures, GetSampleTime());
  }
}

void SphereRenderModel::UpdateModel(const RenderModelType& type) {
  CHECK(IsInited()) << "IsInited()";
  CHECK(SupportModel(type)) << type.Describe();
  CHECK(type.GetImageLayout() == modelType_.GetImageLayout())
      << " ImageLayout cannot be updated via UpdateModel()! Create new RenderModel instead.";
  LLOG(INFO) << "update model " << static_cast<const void*>(this) << ", info:\n ";
  type.PrintInfo();
  // Must precede the rebuild: CreateObject picks the object's class from modelType_, not from its
  // argument, and AttachRenderObject takes the facing rotation from it.
  modelType_ = type;
  RebuildObject(modelType_, stabilizerFeature_->IsStabilizerEnabled());
  AttachRenderObject();
}

// With column vectors the right-hand factor acts first: the stabilising rotation, then the facing.
glm::mat4 SphereRenderModel::GetModelMatrix() {
  return modelType_.GetFacingRotationMatrix(facing_) * stabilizerFeature_->GetStabilizationMatrix(GetSampleTime());
}

bool SphereRenderModel::HasStabilizerChanged() { return stabilizerFeature_->PollChange(stabilizerVersion_); }

// newFrame_ is raised even when the list is empty or its first entry is null and false is
// returned. Only the first frame texture reaches the render object.
bool SphereRenderModel::OnUpdateMediaTexture(const std::vector<std::shared_ptr<FrameTextureData>>& textures,
                                             double sampleTime) {
  newFrame_ = true;
  CHECK(IsInited()) << "IsInited()";
  if (textures.empty() || !textures[0]) return false;
  const bool updated = renderObject_->UpdateMediaTextures(textures[0], sampleTime);
  RefreshLogoTransform();
  return updated;
}

void SphereRenderModel::OnInit() {
  cor::PerformanceTrackingObj timer("SphereRenderModel::OnInit");
  renderObject_ = CreateObject(modelType_, stabilizerFeature_->IsStabilizerEnabled());
  GetScene()->AddChild(renderObject_);
  AttachRenderObject();
}

void SphereRenderModel::OnPrepareRender(const glm::vec4& viewport) {
  renderObject_->SetRenderTargetSize(static_cast<int32_t>(viewport[2]), static_cast<int32_t>(viewport[3]));
  // In stretch mode the camera follows the viewport's shape: 1000 x 500 gives an aspect of 2. The
  // height test prevents a division by zero, and the tolerance skips SetAspect when the ratio is
  // practically unchanged.
  if (GetEffectiveContentModel() == RenderModelType::SPHERE_STRETCH && viewport[3] > 0.0f) {
    const float r = viewport[2] / viewport[3];
    if (std::fabs(r - cameraController_->GetAspect()) > 1e-6f) cameraController_->SetAspect(r);
  }
  // Polled once and kept, because polling remembers the new counter and a second call would no
  // longer report the change.
  const bool changed = HasStabilizerChanged();
  if (changed) RefreshLogoTransform();
  if (changed || newFrame_) {
    const std::shared_ptr<Stabilizer>& stabilizer = stabilizerFeature_->GetStabilizer();
    if (stabilizerFeature_->IsStabilizerEnabled() && stabilizer && stabilizer->AsSequenceStabilizer() &&
        modelType_.UseDirectionalView() && stabilizer->GetStabType() == kFullDirectional) {
      stabilizerFeature_->SetUseAlternateStabilizerMatrix(true);
      const double t = stabilizer->GetGyroTimestamp(GetSampleTime());
      const glm::quat g = glm::quat_cast(modelType_.GetFacingRotationMatrix(facing_));
      const glm::quat d = stabilizer->GetDirectionalQuaternion(t);
      // Conjugating by g keeps the angle of d and turns its axis by g. If g is a half turn about y
      // and d is 10 degrees about x, q is 10 degrees about -x, and the controller receives the
      // inverse, 10 degrees about x.
      const glm::quat q = g * d * Inverse(g);
      cameraController_->SetBaseOrientation(Inverse(q));
      renderObject_->SetUseAlternateStabilizerMatrix(true);
    } else {
      // Both flags and the base orientation are reset together, so that nothing remains of an
      // earlier directional frame.
      renderObject_->SetUseAlternateStabilizerMatrix(false);
      stabilizerFeature_->SetUseAlternateStabilizerMatrix(false);
      cameraController_->SetBaseOrientation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }
  }
  newFrame_ = false;
  // Comes last so that the camera takes up the aspect and base orientation set above.
  cameraController_->UpdateCamera(*camera_);
}

}  // namespace orxrender
