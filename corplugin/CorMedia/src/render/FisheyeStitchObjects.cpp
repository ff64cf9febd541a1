/*
 * Draws fisheye lens images as a flat panorama: the mesh is a plain grid, and the lens parameters
 * travel in the vertex uniform block instead of in the mesh. SetupResources makes the pipeline,
 * checks it, builds the grid and fills the front matrices of the block with lens data.
 * PrepareRender overwrites the remaining matrices with the current rotations and camera and
 * uploads the whole block, so the slot order here has to match what the programs read.
 */
#include "FisheyeStitchObjects.h"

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
using orxrender::FisheyeImageModel;
using orxrender::ImageLayout;

constexpr float kPi = 3.14159265358979323846f;

// Builds the grid (mesh 0) after the program: -1 without a pipeline for RGB
// frames or for a grid beyond 16-bit indices.
int32_t setupGrid(orxrender::TextureRenderObject& object, Oryol::Gfx& gfx, const orxrender::FisheyeObjectParams& p,
                  Oryol::DrawState& drawState) {
  // HasPipeline() can answer only after SetupPipelineGroup, so both callers set up the pipeline
  // before they come here.
  if (!ProgramMade(object)) return -1;
  if (!orxrender::FitsSixteenBitIndices(object.Name(), p.slice, p.stack)) return -1;
  drawState.Mesh[0] = gfx.CreateResource(
      orxrender::BuildPlane(unsigned(p.slice), p.stack, orxrender::GridLayout(), glm::mat3(1.0f)));
  return 0;
}

// Packs a lens into one matrix, column by column: c0 to c3; c4, field of view, `third` and width;
// height, centre and radius; then `last`. The slots `third` and `last` are free for the caller,
// and the two stitch objects fill them differently.
glm::mat4 lensValues(const FisheyeImageModel& a, float third, const glm::vec4& last) {
  return glm::mat4(glm::vec4(a.c0, a.c1, a.c2, a.c3), glm::vec4(a.c4, a.fovDegrees, third, float(a.width)),
                   glm::vec4(float(a.height), a.centerX, a.centerY, a.radius), last);
}

}  // namespace

DoubleFishEyeStitchObject::DoubleFishEyeStitchObject(const orxrender::FisheyeObjectParams& params,
                                                     const std::string& name)
    : TwoLensObject(params, name, "DoubleFisheyeStitchProgram", "DoubleFisheye2TexturesStitchProgram") {
  vs_.fill(glm::mat4(1.0f));
}

DoubleFishEyeStitchObject::~DoubleFishEyeStitchObject() = default;

int32_t DoubleFishEyeStitchObject::SetupResources() {
  SetupPipelineGroup(ObjectPipeline(*gfx(), orxrender::GridLayout(), false));
  if (setupGrid(*this, *gfx(), params_, drawState) != 0) return -1;
  const orxrender::FisheyeModel& model = *params_.fisheyeModel;
  const FisheyeImageModel& l1 = model.GetModel(0);
  const FisheyeImageModel& l2 = model.GetModel(1);
  const float blend = float(model.fisheyeParameter);
  vs_[0] = glm::mat4(LensMatrix(model, 0));
  vs_[1] = glm::mat4(LensMatrix(model, 1));
  // The matrix carries the coefficients, field of view and image size of lens 0; from lens 1 come
  // its centre and radius, in the last column, besides its own rotation in vs_[1].
  vs_[2] = lensValues(l1, blend, glm::vec4(l2.centerX, l2.centerY, l2.radius, 1.0f));
  // fisheyeFlag2 comes before fisheyeFlag1 here, and the blend value is third, as it is in vs_[2].
  fs_ = {model.fisheyeFlag2 ? 1.0f : 0.0f, model.fisheyeFlag1 ? 1.0f : 0.0f, blend, 0.0f};
  return 0;
}

void DoubleFishEyeStitchObject::PrepareRender(Oryol::Camera* camera, bool) {
  gfx()->ApplyDrawState(drawState);
  // Slots 0 to 2 keep what SetupResources wrote; 3 to 5 change per draw. The two rotations are
  // sent apart from the camera matrix because multiplied into it they would tilt the flat grid
  // instead of turning the picture within it.
  vs_[3] = GetStabilizationMatrix();
  vs_[4] = contentRotation;
  vs_[5] = camera->GetProjectionMatrix() * camera->GetViewMatrix() * GetWorldMatrix();
  applyUniformBlock(ShaderStage::VertexShader, 0, vs_.data(), int32_t(sizeof(vs_)));
  applyUniformBlock(ShaderStage::FragmentShader, 0, fs_.data(), int32_t(sizeof(fs_)));
}

SingleFisheyeStitchObject::SingleFisheyeStitchObject(const orxrender::FisheyeObjectParams& params, float span,
                                                     int32_t fisheyeIndex, const std::string& name)
    : OneLensObject(params, name, "SingleFisheyeStitchProgram"),
      span_(span),
      fisheyeIndex_(fisheyeIndex),
      block_(std::make_unique<Block>()) {
  block_->vs.fill(glm::mat4(1.0f));
  block_->fs = {0.0f, 0.0f, 0.0f, 0.0f};
}

SingleFisheyeStitchObject::~SingleFisheyeStitchObject() = default;

int32_t SingleFisheyeStitchObject::SetupResources() {
  SetupPipelineGroup(ObjectPipeline(*gfx(), orxrender::GridLayout(), false));
  if (setupGrid(*this, *gfx(), params_, drawState) != 0) return -1;
  const FisheyeImageModel lens = params_.GetLensImageModel(size_t(fisheyeIndex_));
  const glm::mat4 rotation = params_.fisheyeModel->GetModel(size_t(fisheyeIndex_)).RotateMatrix();
  // BaseRotation() is applied to a direction first and the lens's own rotation after it; swapping
  // the factors would give another orientation.
  block_->vs[0] = glm::mat4(glm::mat3(rotation) * BaseRotation());
  // The second value is the start that centres the span on pi: a span of 2 pi gives 0, and a span
  // of pi gives pi / 2, so that the output runs to 3 pi / 2.
  block_->vs[1] = lensValues(lens, 0.0f, glm::vec4(span_, kPi - span_ / 2.0f, 0.0f, 1.0f));
  const std::pair<float, float> range = LensPolarRange(lens.fovDegrees, fisheyeIndex_);
  block_->fs = {range.first, range.second, 0.0f, 0.0f};
  return 0;
}

void SingleFisheyeStitchObject::PrepareRender(Oryol::Camera* camera, bool) {
  gfx()->ApplyDrawState(drawState);
  const glm::mat4& mp = params_.modelRotation;
  // Expresses the stabilisation in the frame of modelRotation. When modelRotation is the identity,
  // the plain stabilisation matrix remains.
  block_->vs[2] = glm::inverse(mp) * GetStabilizationMatrix() * mp;
  block_->vs[3] = contentRotation;
  block_->vs[4] = camera->GetProjectionMatrix() * camera->GetViewMatrix() * GetWorldMatrix();
  applyUniformBlock(ShaderStage::VertexShader, 0, block_->vs.data(), int32_t(sizeof(block_->vs)));
  applyUniformBlock(ShaderStage::FragmentShader, 0, block_->fs.data(), int32_t(sizeof(block_->fs)));
}

}  // namespace cormedia
