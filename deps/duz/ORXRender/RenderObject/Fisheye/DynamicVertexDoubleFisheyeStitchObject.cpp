/*
 * Stitches two fisheye images into a flat panorama, correcting rolling shutter with one rotation
 * matrix per grid vertex. Setup builds the plane, a direction for each of its vertices and the
 * lens parameters for the vertex program; until it succeeds, PrepareRender and Draw do nothing. On
 * a new frame the update estimates which lens row a vertex samples, turns the rows into exposure
 * times and streams the stabiliser's orientations for them into the second mesh. Without a
 * per-vertex stabiliser, a single frame rotation in the uniform block takes over that work.
 */
#include "RenderObject/Fisheye/DynamicVertexDoubleFisheyeStitchObject.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include "Base/MediaTexture.h"
#include "Engine/Base/Camera.h"
#include "Gfx/Gfx.h"
#include "RenderObject/Fisheye/DynamicVertexDoubleFisheyeRenderObject.h"
#include "RenderObject/Programs/RenderPrograms.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Util/GeometryBuilder.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

using Oryol::ShaderStage;
using Oryol::VertexAttr;

constexpr float kPi = 3.14159265358979323846f;

}  // namespace

// Cutting both matrices to 3x3 discards any translation. With an identity stabilisation the
// content rotation cancels out and the result is the identity, the same value PrepareRender uses
// when the vertices carry the stabilisation themselves.
glm::mat4 WholeFrameLookup(const glm::mat4& stabilization, const glm::mat4& content) {
  const glm::mat3 c(content);
  return glm::mat4(c * glm::inverse(glm::mat3(stabilization)) * glm::inverse(c));
}

float SeamWeight(const glm::vec3& d, float blendDegrees) {
  // Rounding can push the dot product of unit vectors slightly past 1, where acos returns NaN; the
  // clamp prevents that.
  const float c = std::clamp(glm::dot(glm::normalize(d), glm::vec3(0.0f, 0.0f, -1.0f)), -1.0f, 1.0f);
  const float theta = glm::degrees(std::acos(c));
  // With a blend of 10 degrees, theta 88 gives (90 - 88 + 5) / 10 = 0.7, while 85 and below give 1
  // and 95 and above give 0. The blend angle is the divisor, so it has to be positive.
  return std::clamp((90.0f - theta + blendDegrees / 2.0f) / blendDegrees, 0.0f, 1.0f);
}

DynamicVertexDoubleFisheyeStitchObject::DynamicVertexDoubleFisheyeStitchObject(const FisheyeObjectParams& params,
                                                                               const std::string& name)
    : FisheyeRenderObject(params, name) {}

DynamicVertexDoubleFisheyeStitchObject::~DynamicVertexDoubleFisheyeStitchObject() {
  orientations_.clear();
  directions_.clear();
}

// Doubles as the index into vsParam_, fsParam_ and texFormat_, so it must stay 0 or 1.
int DynamicVertexDoubleFisheyeStitchObject::family() const {
  return params_.imageLayout == ImageLayout::RESPECTIVE_2_IMAGES ? 1 : 0;
}

int32_t DynamicVertexDoubleFisheyeStitchObject::TextureCount() { return family() == 1 ? 2 : 1; }

TextureRenderObject::ShaderSetupMap DynamicVertexDoubleFisheyeStitchObject::ShaderSetups() {
  if (family() == 1) {
    return {{"RGB", DynamicVertexDoubleFisheye2TexturesStitchProgram::Setup()},
            {"NV12", DynamicVertexDoubleFisheye2TexturesStitchProgram_NV12::Setup()},
            {"YUV", DynamicVertexDoubleFisheye2TexturesStitchProgram_YUV::Setup()}};
  }
  return {{"RGB", DynamicVertexDoubleFisheyeStitchProgram::Setup()},
          {"NV12", DynamicVertexDoubleFisheyeStitchProgram_NV12::Setup()},
          {"YUV", DynamicVertexDoubleFisheyeStitchProgram_YUV::Setup()}};
}

int32_t DynamicVertexDoubleFisheyeStitchObject::SetupResources() {
  const FisheyeModel& model = *params_.fisheyeModel;
  const Oryol::VertexLayout layout = GridLayout();
  Oryol::PipelineSetup pipeline = DynamicVertexPipeline(*gfx(), layout);
  pipeline.RasterizerState.CullFaceEnabled = false;
  SetupPipelineGroup(pipeline);
  // Leaving here keeps meshReady_ false, which is what turns later PrepareRender and Draw calls
  // into no-ops.
  if (!FitsSixteenBitIndices(Name(), params_.slice, params_.stack)) return -1;
  Oryol::SetupAndData<Oryol::MeshSetup> grid = BuildPlane(unsigned(params_.slice), params_.stack, layout, glm::mat3(1.0f));

  // Lens rotations, as the sphere object's.
  const glm::mat3 p(FisheyeBaseRotation());
  r0_ = glm::mat3(model.GetModel(0).RotateMatrix()) * p;
  // glm::rotate multiplies on the right, so a direction goes through the base rotation first, then
  // the half turn about z, then lens 1's own matrix.
  r1_ = glm::mat3(glm::rotate(model.GetModel(1).RotateMatrix(), kPi, glm::vec3(0, 0, 1))) * p;

  // Directions, orientations and grid vertices share one index; the update relies on this when it
  // writes a result back by vertex number.
  directions_ = GridDirections(grid, 2.0f * kPi, 0.0f);
  orientations_.assign(directions_.size(), glm::mat3(1.0f));
  drawState.Mesh[0] = gfx()->CreateResource(grid);
  drawState.Mesh[1] = CreateOrientationMesh(*gfx(), orientations_);

  const FisheyeImageModel& l0 = model.GetModel(0);
  const FisheyeImageModel& l1 = model.GetModel(1);
  const float blend = float(model.fisheyeParameter);
  // The coefficients, field of view and image size in this block come from lens 0; lens 1 adds its
  // centre and radius. The order is a contract with the vertex program.
  const float lens[16] = {l0.c0,      l0.c1,      l0.c2,     l0.c3,           l0.c4,            l0.fovDegrees,
                          blend,      float(l0.width), float(l0.height), l0.centerX, l0.centerY, l0.radius,
                          l1.centerX, l1.centerY, l1.radius, 1.0f};
  for (VSParams& vs : vsParam_) {
    vs.lens0Rotation = glm::mat4(r0_);
    vs.lens1Rotation = glm::mat4(r1_);
    vs.contentRotation = contentRotation;
    std::copy(lens, lens + 16, vs.lens);
  }
  for (std::array<float, 4>& fs : fsParam_) fs = {model.fisheyeFlag2 ? 1.0f : 0.0f, 1.0f, blend, 0.0f};
  meshReady_ = true;
  return 1;
}

void DynamicVertexDoubleFisheyeStitchObject::PrepareRender(Oryol::Camera* camera, bool newFrame) {
  if (!meshReady_) return;
  SequenceStabilizer* stabilizer = PerVertexStabilizer(*this, params_.dynamicVertex);
  // Per-vertex matrices already contain the stabilisation, so the frame rotation must be the
  // identity then, or it would be applied twice.
  const glm::mat4 frame =
      stabilizer != nullptr ? glm::mat4(1.0f) : WholeFrameLookup(GetStabilizationMatrix(), contentRotation);
  // The orientations are uploaded before the draw state is applied, and the uniform blocks follow
  // it because they go to the pipeline it binds.
  UpdateDynamicDoubleFisheyePlane(stabilizer, sampleTime, newFrame);
  gfx()->ApplyDrawState(drawState);
  VSParams& vs = vsParam_[family()];
  vs.frameRotation = frame;
  // The content rotation stays out of this transform: it turns the direction being looked up, not
  // the flat grid on screen.
  vs.transform = camera->GetProjectionMatrix() * camera->GetViewMatrix() * GetWorldMatrix();
  vs.contentRotation = contentRotation;
  applyUniformBlock(ShaderStage::VertexShader, 0, &vs, int32_t(sizeof(VSParams)));
  applyUniformBlock(ShaderStage::FragmentShader, 0, fsParam_[family()].data(), int32_t(sizeof(fsParam_[0])));
}

void DynamicVertexDoubleFisheyeStitchObject::ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) {
  applyTexFormatBlock(texture, texFormat_[family()]);
}

void DynamicVertexDoubleFisheyeStitchObject::Draw() {
  if (!meshReady_) return;
  TextureRenderObject::Draw();
}

void DynamicVertexDoubleFisheyeStitchObject::UpdateDynamicDoubleFisheyePlane(SequenceStabilizer* stabilizer,
                                                                             double frameTime, bool newFrame) {
  // Evaluated ahead of the test so that the stabiliser check runs on every call, even when a new
  // frame alone would force the update.
  const bool changed = CheckStabilizerUpdate();
  if (!((newFrame && stabilizer != nullptr) || changed)) return;
  const LensTimes times = LensTimes::Of(stabilizer, frameTime);
  const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
  // One orientation for the whole frame is enough to estimate the row a vertex falls on; the exact
  // one depends on that row's time, which is not known yet.
  const glm::quat g = stabilizer != nullptr ? glm::inverse(stabilizer->GetStabilizedQuaternion(times.lens0)) : identity;
  const glm::quat content = glm::inverse(glm::quat_cast(glm::mat3(contentRotation)));
  const FisheyeModel& model = *params_.fisheyeModel;
  const float blend = float(model.fisheyeParameter);
  batch_.Begin(times);
  for (size_t i = 0; i < directions_.size(); i++) {
    // Runs the display chain backwards, undoing the content rotation first and the stabilisation
    // second, to get from an output direction to a camera direction.
    const glm::vec3 e = g * (content * directions_[i]);
    const float w = SeamWeight(e, blend);
    float u = 0.0f, v = 0.0f;
    // The clamp in SeamWeight returns exactly 0 or 1 outside the seam, so exact comparison works.
    // A weight of 0.7 passes both tests and enters the vertex twice, once per lens; a weight of 1
    // enters it for lens 0 alone.
    if (w != 0.0f) {
      model.Project(0, r0_ * e, &u, &v);
      batch_.Add(uint16_t(i), true, v);
    }
    if (w != 1.0f) {
      model.Project(1, r1_ * e, &u, &v);
      batch_.Add(uint16_t(i), false, v);
    }
  }
  const size_t expected = batch_.Entries().size();
  const size_t got = batch_.Resolve(stabilizer, [this](SequenceStabilizer& s, const std::vector<double>& t) {
    return QueryOrientations(s, t);
  });
  // On a short answer the previous orientations stay in place, both here and in the mesh.
  if (got != expected) {
    LLOG(ERROR) << "failed get quat list from stabilizer, expect: " << expected << ", got: " << got;
    return;
  }
  const glm::quat d = stabilizer != nullptr ? stabilizer->GetDirectionalQuaternion(times.lens0) : identity;
  // Going through the entries in time order lets the later time overwrite the earlier one for a
  // seam vertex. In insertion order lens 1 would win instead, as it is added second.
  for (int32_t k : batch_.SortedOrder()) {
    const VertexTimeEntry& entry = batch_.Entries()[k];
    orientations_[entry.vertex] = glm::mat3_cast(d * entry.orientation);
  }
  gfx()->UpdateVertices(drawState.Mesh[1], orientations_.data(), int32_t(orientations_.size() * sizeof(glm::mat3)));
}

}  // namespace orxrender
