/*
 * Draws one or both fisheye lens images on a sphere mesh. SetupResources hands the lens model to
 * the mesh builder, makes the pipeline for the same vertex layout and fills the fragment
 * constants, which later draws reuse unchanged. PrepareRender binds that draw state first, then
 * uploads a matrix computed afresh from the camera, the world and content rotations and the
 * stabiliser, followed by the constants. It relies on SetupResources having returned 0.
 */
#include "FisheyeSphereObjects.h"

#include <glm/matrix.hpp>

#include "Engine/Base/Camera.h"
#include "FisheyeMath.h"
#include "Gfx/Gfx.h"
#include "RenderObject/Fisheye/VertexTiming.h"
#include "Util/GeometryBuilder.h"
#include "llog/llog.h"

namespace cormedia {

namespace {

using Oryol::ShaderStage;
using Oryol::VertexAttr;
using Oryol::VertexFormat;
using orxrender::ImageLayout;

// Two texture coordinates per vertex, since a point near the seam is sampled from both lenses. The
// mesh builder and the pipeline must be given the same layout, so both take it from here.
Oryol::VertexLayout doubleLayout() {
  Oryol::VertexLayout layout;
  layout.Add(VertexAttr::Position, VertexFormat::Float3);
  layout.Add(VertexAttr::TexCoord0, VertexFormat::Float2);
  layout.Add(VertexAttr::TexCoord1, VertexFormat::Float2);
  return layout;
}

}  // namespace

DoubleFisheyeRenderObject::DoubleFisheyeRenderObject(const orxrender::FisheyeObjectParams& params,
                                                     const std::string& name)
    : TwoLensObject(params, name, "DoubleFisheyeRenderProgram", "DoubleFisheye2TexturesRenderProgram") {}

DoubleFisheyeRenderObject::~DoubleFisheyeRenderObject() = default;

int32_t DoubleFisheyeRenderObject::SetupResources() {
  // Sixteen-bit indices reach at most 65536 vertices, so too fine a grid is turned down before a
  // mesh is created.
  if (!orxrender::FitsSixteenBitIndices(Name(), params_.slice, params_.stack)) return -1;
  const orxrender::FisheyeModel& model = *params_.fisheyeModel;
  drawState.Mesh[0] = gfx()->CreateResource(orxrender::BuildDoubleFisheyeSphere(
      params_.radius, unsigned(params_.slice), params_.stack, doubleLayout(), model, glm::mat4(1.0f),
      ImageLayout(params_.imageLayout)));
  SetupPipelineGroup(ObjectPipeline(*gfx(), doubleLayout(), true));
  if (!ProgramMade(*this)) return -1;
  const float narrowing = model.fisheyeFlag1 ? 1.0f : 0.0f;
  const float blend = float(model.fisheyeParameter);
  // Both blocks are filled, and UploadedFragmentBlock() picks one by the image layout. The blend
  // value sits third in A but second in B: with fisheyeFlag1 set, a parameter of 5 and layout 1, A
  // is {1, 1, 5, 0} and B is {1, 5, 0, 0}.
  fsA_ = {narrowing, params_.imageLayout == 1 ? 1.0f : 0.0f, blend, 0.0f};
  fsB_ = {narrowing, blend, 0.0f, 0.0f};
  return 0;
}

void DoubleFisheyeRenderObject::PrepareRender(Oryol::Camera* camera, bool) {
  gfx()->ApplyDrawState(drawState);
  // The product acts from right to left: a vertex is stabilised first, then turned by the content
  // rotation, and only then placed in the world and projected.
  vs_ = camera->GetProjectionMatrix() * camera->GetViewMatrix() * GetWorldMatrix() * contentRotation *
        GetStabilizationMatrix();
  applyUniformBlock(ShaderStage::VertexShader, 0, &vs_, int32_t(sizeof(vs_)));
  // Blocks A and B are both four floats, so the size of fsA_ holds for either.
  applyUniformBlock(ShaderStage::FragmentShader, 0, UploadedFragmentBlock().data(), int32_t(sizeof(fsA_)));
}

SingleFisheyeRenderObject::SingleFisheyeRenderObject(const orxrender::FisheyeObjectParams& params,
                                                     int32_t fisheyeIndex, const std::string& name)
    : OneLensObject(params, name, "SingleFisheyeRenderProgram"), fisheyeIndex_(fisheyeIndex) {
  // PrepareRender rewrites vs_[0] alone but uploads both matrices, so vs_[1] reaches the program
  // as the identity set here.
  vs_.fill(glm::mat4(1.0f));
}

SingleFisheyeRenderObject::~SingleFisheyeRenderObject() = default;

int32_t SingleFisheyeRenderObject::SetupResources() {
  if (!orxrender::FitsSixteenBitIndices(Name(), params_.slice, params_.stack)) return -1;
  const orxrender::FisheyeImageModel lens = params_.GetLensImageModel(size_t(fisheyeIndex_));
  drawState.Mesh[0] = gfx()->CreateResource(orxrender::BuildSingleFisheyeSphere(
      params_.radius, unsigned(params_.slice), params_.stack, orxrender::GridLayout(), lens, glm::mat4(1.0f)));
  SetupPipelineGroup(ObjectPipeline(*gfx(), orxrender::GridLayout(), true));
  if (!ProgramMade(*this)) return -1;
  const std::pair<float, float> range = LensPolarRange(lens.fovDegrees, fisheyeIndex_);
  fs_ = {range.first, range.second, 0.0f, 0.0f};
  return 0;
}

void SingleFisheyeRenderObject::PrepareRender(Oryol::Camera* camera, bool) {
  gfx()->ApplyDrawState(drawState);
  const glm::mat4& mp = params_.modelRotation;
  // Carries the stabilising rotation over into the frame of modelRotation; with an identity
  // modelRotation it is the stabilisation matrix itself. With the stabiliser off the identity
  // takes its place.
  const glm::mat4 t = IsStabilizerEnabled() ? mp * GetStabilizationMatrix() * glm::inverse(mp) : glm::mat4(1.0f);
  vs_[0] = camera->GetProjectionMatrix() * camera->GetViewMatrix() * GetWorldMatrix() * contentRotation * t;
  applyUniformBlock(ShaderStage::VertexShader, 0, vs_.data(), int32_t(sizeof(vs_)));
  applyUniformBlock(ShaderStage::FragmentShader, 0, fs_.data(), int32_t(sizeof(fs_)));
}

}  // namespace cormedia
