/*
 * Draws content through an orthographic camera, either as an unrolled panorama that can be turned
 * behind the plane or as a flat picture rolled by its type's angle. The base class calls OnInit
 * once the scene is ready, OnUpdateMediaTexture when frames arrive and OnPrepareRender before a
 * draw. In the panorama model, the accumulated rotation and the facing are multiplied and pushed
 * to the render object whenever either changes. A type update or a stabilizer switch that needs
 * other geometry replaces that object, after which rotation, features and current frames have to
 * be handed over again. The picture model keeps its object and changes camera roll and filter
 * size.
 */
#include "RenderModel/PlaneRenderModels.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "Base/MediaTexture.h"
#include "Engine/Base/Camera.h"
#include "Engine/Control/InteractionDispatcher.h"
#include "RenderObject/EquiRenderObject.h"
#include "RenderObject/Fisheye/FisheyeRenderObject.h"
#include "RenderObject/PlaneRenderObject.h"
#include "Stabilization/Stabilizer.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Exact float comparison is enough here, because it asks whether the bounds still hold these
// literal values, not whether they are close to them.
bool HasDefaultBounds(const Oryol::OrthographicCamera& c) {
  return c.GetLeft() == -1.0f && c.GetRight() == 1.0f && c.GetTop() == 1.0f && c.GetBottom() == -1.0f;
}

// Under an orthographic projection the distance of 100 has no effect on the drawn size; it just
// places the camera on the +z side.
std::shared_ptr<Oryol::OrthographicCamera> PlaneCamera() {
  auto camera = std::make_shared<Oryol::OrthographicCamera>();
  camera->SetPosition(glm::vec3(0.0f, 0.0f, 100.0f));
  return camera;
}

// The shortest arc from a to b; a half turn about a perpendicular axis for
// opposite directions.
glm::quat ShortestArc(const glm::vec3& from, const glm::vec3& to) {
  const glm::vec3 a = glm::normalize(from), b = glm::normalize(to);
  const float d = glm::dot(a, b);
  // For opposite vectors both 1 + d and the cross product approach zero, so the general formula
  // below would normalize a zero quaternion.
  if (d < -0.999999f) {
    glm::vec3 axis = glm::cross(glm::vec3(1, 0, 0), a);
    // The x axis gives no perpendicular when a itself lies along x, so y takes its place; the two
    // cannot both be parallel to a.
    if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(glm::vec3(0, 1, 0), a);
    return glm::angleAxis(float(kPi), glm::normalize(axis));
  }
  // The quaternion (1 + d, a x b) points along the half-angle rotation, so normalizing it avoids
  // any trigonometry. From +x to +y, d is 0 and c is (0, 0, 1), giving (1, 0, 0, 1) / sqrt(2), a
  // 90 degree turn about z.
  const glm::vec3 c = glm::cross(a, b);
  return glm::normalize(glm::quat(1.0f + d, c.x, c.y, c.z));
}

}  // namespace

// ---------------------------------------------------------------------------
// Plane stitching model

PlaneStitchingRenderModel::PlaneStitchingRenderModel(const RenderModelType& type)
    : RenderModel(type),
      ModelFeatures(this, 0, type.GetDefaultFacing()),
      camera_(PlaneCamera()),
      rotateController_(std::make_unique<SphereRotateController>(this)) {
  LLOG(INFO) << "create plane stitch render model " << static_cast<const void*>(this) << ", type info: ";
  type.PrintInfo();
  CHECK(SupportModel(type)) << "SupportModel(type)";
  // Dragging stays off until ActivateRotateController is called.
  rotateController_->DeActivate();
  facing_ = type.GetDefaultFacing();
}

// The controller was built with a pointer to this model, so it goes first, while the other members
// still exist; the features go before the render object they were attached to.
PlaneStitchingRenderModel::~PlaneStitchingRenderModel() {
  LLOG(INFO) << "destroy plane stitch render model";
  rotateController_.reset();
  stickerFeature_.reset();
  logoFeature_.reset();
  stabilizerFeature_.reset();
  renderObject_.reset();
  camera_.reset();
}

// A range test: it relies on the numeric order of the type constants, so a constant placed between
// these two ends is accepted as well.
bool PlaneStitchingRenderModel::SupportModel(const RenderModelType& type) {
  const int t = static_cast<int>(type.GetType());
  return t >= RenderModelType::PLANE_STITCHING && t <= RenderModelType::PLANE_MERCATOR;
}

int PlaneStitchingRenderModel::GetRequiredTextureCount() { return renderObject_ ? renderObject_->TextureCount() : 0; }

std::shared_ptr<Oryol::Camera> PlaneStitchingRenderModel::GetCamera() { return camera_; }

// The dispatcher receives a raw pointer while the model keeps ownership, so the area should be
// detached before the model is destroyed.
void PlaneStitchingRenderModel::AttachInteractionArea(Oryol::InteractionDispatcher* dispatcher) {
  if (dispatcher) dispatcher->AddDefaultInteractionArea(rotateController_.get());
}

void PlaneStitchingRenderModel::DetachInteractionArea(Oryol::InteractionDispatcher* dispatcher) {
  if (dispatcher) dispatcher->RemoveInteractionArea(rotateController_.get());
}

void PlaneStitchingRenderModel::AdjustInteractionArea(Oryol::InteractionDispatcher* dispatcher, float x, float y,
                                                      float width, float height, int zOrder) {
  const glm::vec4 rect(x, y, width, height);
  // The controller learns its area even without a dispatcher, so its own geometry stays current.
  rotateController_->SetArea(rect);
  if (dispatcher) dispatcher->AdjustInteractionArea(rotateController_.get(), rect, zOrder);
}

// Bounds changed through GetOrthographicCamera take priority over the type. The factor 2 stands
// for a 2:1 panorama: bounds 1 wide and 2 high give 2 * 1 / 2 = 1.
float PlaneStitchingRenderModel::PreferredContentAspectRatio() {
  if (!HasDefaultBounds(*camera_)) {
    return 2.0f * std::fabs(camera_->GetRight() - camera_->GetLeft()) /
           std::fabs(camera_->GetTop() - camera_->GetBottom());
  }
  switch (static_cast<int>(modelType_.GetType())) {
    case RenderModelType::PLANE_EQUIRECTANGULAR:
      return modelType_.GetInputEquiType() == 1 ? 1.0f : 2.0f;
    case RenderModelType::PLANE_MERCATOR: {
      const double a = modelType_.GetMaxVerticalAngle();
      const double width = modelType_.GetInputEquiType() == 1 ? kPi : 2.0 * kPi;
      // Mercator height up to latitude a is ln(1/cos a + tan a), doubled for both hemispheres.
      // With a near 1.4844 radians the logarithm is about pi, so a full 2 pi width yields 1 and a
      // half width 0.5.
      return float(width / (2.0 * std::log(1.0 / std::cos(a) + std::tan(a))));
    }
    default:
      return modelType_.GetOutputEquiType() == 1 ? 1.0f : 2.0f;
  }
}

// Whether toggling the stabilizer needs a new render object: just for dynamic-vertex types, and
// just when the state really changes. It compares against the current state, so it has to be asked
// before the feature is switched.
bool PlaneStitchingRenderModel::RebuildsForStabilizer(bool enabled) {
  return IsInited() && modelType_.GetDynamicVertex() && enabled != stabilizerFeature_->IsStabilizerEnabled();
}

void PlaneStitchingRenderModel::RebuildForStabilizer(bool enabled) {
  RebuildObject(modelType_, enabled);
  AttachRenderObject();
}

// Theta runs from 0 at the top (+y) to pi at the bottom, phi once around from +z towards -x. The
// centre (0.5, 0.5) gives theta pi/2 and phi pi, hence about (0, 0, -1).
bool PlaneStitchingRenderModel::PointToDirection(const glm::vec2& point, glm::vec3& direction) {
  const double theta = point.y * kPi, phi = 2.0 * kPi * point.x;
  direction = glm::vec3(float(-std::sin(phi) * std::sin(theta)), float(std::cos(theta)),
                        float(std::cos(phi) * std::sin(theta)));
  return true;
}

// Inverse of PointToDirection. Both angles come from atan2, so d need not have unit length.
bool PlaneStitchingRenderModel::DirectionToPoint(const glm::vec3& d, glm::vec2& point) {
  const double v = std::atan2(std::sqrt(double(d.x) * d.x + double(d.z) * d.z), double(d.y)) / kPi;
  double angle = std::atan2(-double(d.x), double(d.z));
  // atan2 returns -pi to pi, while u must run from 0 to 1: for +x the angle is -pi/2, which
  // becomes 3 pi/2 and u = 0.75.
  if (angle < 0) angle += 2.0 * kPi;
  point = glm::vec2(float(angle / (2.0 * kPi)), float(v));
  return true;
}

// The facing is applied to the content first and the accumulated rotation after it. The logo is
// flattened into the panorama, so it has to follow each change made here.
void PlaneStitchingRenderModel::applyObjectMatrix() {
  if (renderObject_) renderObject_->SetContentRotation(rotation_ * modelType_.GetFacingRotationMatrix(facing_));
  RefreshLogoTransform();
}

void PlaneStitchingRenderModel::SetFacing(int facing) {
  facing_ = facing;
  applyObjectMatrix();
}

void PlaneStitchingRenderModel::RotateBetween(const glm::vec3& a, const glm::vec3& b) {
  // Multiplying on the right applies the new arc before the rotation gathered so far, so a and b
  // are read in the frame ahead of that rotation. Swapping the factors would change the drag
  // direction once the view is turned.
  rotation_ = rotation_ * glm::mat4_cast(ShortestArc(a, b));
  applyObjectMatrix();
}

void PlaneStitchingRenderModel::SetRotationMatrix(const glm::mat4& rotation) {
  rotation_ = rotation;
  applyObjectMatrix();
}

std::shared_ptr<SphericalRenderObject> PlaneStitchingRenderModel::CreateObject(const RenderModelType& type,
                                                                              bool stabilizerEnabled) {
  // The equirectangular and Mercator choice reads modelType_, not the argument, so callers store
  // the new type before they call.
  const int t = static_cast<int>(modelType_.GetType());
  if (t == RenderModelType::PLANE_EQUIRECTANGULAR || t == RenderModelType::PLANE_MERCATOR) {
    return std::shared_ptr<SphericalRenderObject>(EquiRenderObject::CreateObject(type));
  }
  if (static_cast<int>(type.GetType()) == RenderModelType::PLANE_14) {
    // No render object draws this type: the model shows the clear colour.
    LLOG(ERROR) << "no render object for plane type " << RenderModelType::TypeToString(RenderModelType::PLANE_14);
    return nullptr;
  }
  return std::shared_ptr<SphericalRenderObject>(FisheyeRenderObject::CreateObject(type, stabilizerEnabled));
}

void PlaneStitchingRenderModel::RebuildObject(const RenderModelType& type, bool stabilizerEnabled) {
  cor::PerformanceTrackingObj timer("RebuildObject");
  // Stored ahead of CreateObject, which picks its branch from modelType_.
  modelType_ = type;
  // The scene has to let go of the old object as well, or it would go on drawing it beside the new
  // one. When CreateObject yields null, nothing is added and the model has no object to draw.
  if (renderObject_) GetScene()->RemoveChild(renderObject_);
  renderObject_.reset();
  renderObject_ = CreateObject(type, stabilizerEnabled);
  if (renderObject_) GetScene()->AddChild(renderObject_);
}

// Brings a newly created object up to the model's state. Without the texture step it would have no
// picture until the next frame arrived.
void PlaneStitchingRenderModel::AttachRenderObject() {
  if (renderObject_) renderObject_->SetContentRotation(rotation_ * modelType_.GetFacingRotationMatrix(facing_));
  AttachFeatures(renderObject_.get());
  if (!GetMediaTextures().empty()) {
    // A copy of the list holds references to the frames for the duration of the call.
    const std::vector<std::shared_ptr<FrameTextureData>> textures = GetMediaTextures();
    OnUpdateMediaTexture(textures, GetSampleTime());
  }
}

glm::mat4 PlaneStitchingRenderModel::GetModelMatrix() {
  // The stabilization for the current sample time is rightmost, so it acts before facing and user
  // rotation. It is left out of the matrix given to SetContentRotation.
  return rotation_ * modelType_.GetFacingRotationMatrix(facing_) *
         stabilizerFeature_->GetStabilizationMatrix(GetSampleTime());
}

bool PlaneStitchingRenderModel::HasStabilizerChanged() { return stabilizerFeature_->PollChange(stabilizerVersion_); }

void PlaneStitchingRenderModel::UpdateModel(const RenderModelType& type) {
  CHECK(IsInited()) << "IsInited()";
  CHECK(SupportModel(type)) << "SupportModel(type)";
  // Compared before modelType_ is overwritten, since afterwards the two layouts would be equal in
  // any case.
  CHECK(type.GetImageLayout() == modelType_.GetImageLayout())
      << " ImageLayout cannot be updated via UpdateModel()! Create new RenderModel instead.";
  LLOG(INFO) << "update model " << static_cast<const void*>(this) << ", info:\n ";
  type.PrintInfo();
  modelType_ = type;
  RebuildObject(type, stabilizerFeature_->IsStabilizerEnabled());
  AttachRenderObject();
}

bool PlaneStitchingRenderModel::OnUpdateMediaTexture(const std::vector<std::shared_ptr<FrameTextureData>>& textures,
                                                     double sampleTime) {
  // Just the first frame is used, and a null one leaves the object's textures as they were. The
  // logo transform is refreshed regardless.
  if (renderObject_ && !textures.empty() && textures[0]) renderObject_->UpdateMediaTextures(textures[0], sampleTime);
  RefreshLogoTransform();
  return false;
}

void PlaneStitchingRenderModel::OnInit() {
  cor::PerformanceTrackingObj timer("Init");
  // The scene is already initialised at this point, and the stabilizer state is passed in so that
  // the first object need not be rebuilt for it.
  renderObject_ = CreateObject(modelType_, stabilizerFeature_->IsStabilizerEnabled());
  if (renderObject_) GetScene()->AddChild(renderObject_);
  AttachRenderObject();
}

void PlaneStitchingRenderModel::OnPrepareRender(const glm::vec4& viewport) {
  if (renderObject_) {
    renderObject_->SetRenderTargetSize(static_cast<int32_t>(viewport[2]), static_cast<int32_t>(viewport[3]));
  }
  // Stabilization can change without a new frame or rotation, so it is polled on each draw.
  if (HasStabilizerChanged()) RefreshLogoTransform();
}

// ---------------------------------------------------------------------------
// Plane model

PlaneRenderModel::PlaneRenderModel(const RenderModelType& type) : RenderModel(type), camera_(PlaneCamera()) {
  LLOG(INFO) << "create PlaneRenderModel: " << static_cast<const void*>(this) << ", type info: ";
  type.PrintInfo();
}

PlaneRenderModel::~PlaneRenderModel() {
  LLOG(INFO) << "destroy PlaneRenderModel: " << static_cast<const void*>(this);
  camera_.reset();
  renderObject_.reset();
}

bool PlaneRenderModel::SupportModel(const RenderModelType& type) {
  return static_cast<int>(type.GetType()) == RenderModelType::PLANE;
}

int PlaneRenderModel::GetRequiredTextureCount() { return renderObject_ ? renderObject_->TextureCount() : 0; }

std::shared_ptr<Oryol::Camera> PlaneRenderModel::GetCamera() { return camera_; }

// Needs renderObject_ to exist: OnInit creates it first and UpdateModel checks for it. The factor
// converts degrees to radians, so 90 becomes about 1.5708, a roll about the viewing axis.
void PlaneRenderModel::applyRotation() {
  camera_->SetQuaternion(
      glm::angleAxis(float(modelType_.GetPlaneRotationDegree()) * 0.017453292f, glm::vec3(0.0f, 0.0f, 1.0f)));
  renderObject_->SetFixedFilteringBoxSize(modelType_.GetFixedBoxFilteringSize());
}

void PlaneRenderModel::OnInit() {
  renderObject_ = std::make_shared<PlaneRenderObject>(1.0f, 1.0f, ImageLayout(ImageLayout::HORIZONTAL_MERGED),
                                                      "PlaneRenderObject");
  applyRotation();
  GetScene()->AddChild(renderObject_);
}

void PlaneRenderModel::UpdateModel(const RenderModelType& type) {
  LLOG(INFO) << "update model: " << static_cast<const void*>(this) << ", type info: ";
  type.PrintInfo();
  CHECK(SupportModel(type)) << "SupportModel(type)";
  if (type.IsSameModel(modelType_)) return;
  modelType_ = type;
  // Before OnInit it is enough to store the type, because OnInit applies it.
  if (renderObject_) applyRotation();
}

float PlaneRenderModel::PreferredContentAspectRatio() {
  const auto& frames = GetMediaTextures();
  // Returning 0 means no preference, which leaves the viewport unfitted until a frame with a known
  // size is there.
  if (frames.empty() || !frames[0]) return 0.0f;
  const TextureData* data = frames[0]->GetTextureData(0);
  if (!data || !data->mediaTexture) return 0.0f;
  const MediaTexture& texture = *data->mediaTexture;
  if (texture.GetWidth() == 0 || texture.GetHeight() == 0) return 0.0f;
  float w = float(texture.GetWidth()), h = float(texture.GetHeight());
  const float r = texture.GetRotation();
  const bool textureTurned = std::fabs(r - 90.0f) < 1e-4f || std::fabs(r - 270.0f) < 1e-4f;
  const int degree = modelType_.GetPlaneRotationDegree();
  const bool planeTurned = degree == 90 || degree == 270;
  // Two quarter turns cancel in shape, so the sides swap when exactly one is present. A 1920x1080
  // texture turned by 90 on an unturned plane gives 0.5625; with the plane at 90 too it stays
  // 1.778.
  if (textureTurned != planeTurned) std::swap(w, h);
  if (!HasDefaultBounds(*camera_)) {
    // Custom bounds show a different share of the picture per axis: bounds 1 wide and 2 high turn
    // 1920x1080 into 1920:2160, about 0.889.
    w *= std::fabs(camera_->GetRight() - camera_->GetLeft());
    h *= std::fabs(camera_->GetTop() - camera_->GetBottom());
  }
  return w / h;
}

bool PlaneRenderModel::OnUpdateMediaTexture(const std::vector<std::shared_ptr<FrameTextureData>>& textures,
                                            double sampleTime) {
  if (!renderObject_ || textures.empty() || !textures[0]) return false;
  return renderObject_->UpdateMediaTextures(textures[0], sampleTime);
}

void PlaneRenderModel::OnPrepareRender(const glm::vec4& viewport) {
  renderObject_->SetRenderTargetSize(static_cast<int32_t>(viewport[2]), static_cast<int32_t>(viewport[3]));
}

}  // namespace orxrender
