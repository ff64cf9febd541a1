/*
 * Flattens one fisheye lens into a panorama grid and keeps a rotation for each grid vertex in a
 * second vertex buffer. SetupResources must succeed first: it builds the grid, the direction of
 * each vertex and the fixed uniforms, then sets meshReady_, without which PrepareRender and Draw
 * return at once. PrepareRender chooses per-vertex or uniform stabilisation, refreshes the
 * rotations when needed, then binds the draw state and uploads the uniforms that Draw relies on.
 * The grid, directions_ and orientations_ share one vertex order, so index i means the same vertex
 * in all three.
 */
#include "RenderObject/Fisheye/DynamicVertexSingleFisheyeStitchObject.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include "Base/MediaTexture.h"
#include "Engine/Base/Camera.h"
#include "Gfx/Gfx.h"
#include "RenderObject/Programs/RenderPrograms.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Util/GeometryBuilder.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

using Oryol::ShaderStage;
using Oryol::VertexAttr;

constexpr float kPi = 3.14159265358979323846f;
// Slack beyond the field of view: a vertex up to 5 degrees outside still gets a row time of its
// own, so triangles across the image edge are less likely to mix timed corners with centre-time
// ones.
constexpr float kLensMarginDegrees = 5.0f;

}  // namespace

DynamicVertexSingleFisheyeStitchObject::DynamicVertexSingleFisheyeStitchObject(const FisheyeObjectParams& params,
                                                                               float span, uint32_t lensIndex,
                                                                               const std::string& name)
    : FisheyeRenderObject(params, name), span_(span), lensIndex_(lensIndex) {}

DynamicVertexSingleFisheyeStitchObject::~DynamicVertexSingleFisheyeStitchObject() {
  orientations_.clear();
  directions_.clear();
}

TextureRenderObject::ShaderSetupMap DynamicVertexSingleFisheyeStitchObject::ShaderSetups() {
  return {{"RGB", DynamicVertexSingleFisheyeStitchProgram::Setup()},
          {"NV12", DynamicVertexSingleFisheyeStitchProgram_NV12::Setup()},
          {"YUV", DynamicVertexSingleFisheyeStitchProgram_YUV::Setup()}};
}

int32_t DynamicVertexSingleFisheyeStitchObject::SetupResources() {
  const Oryol::VertexLayout layout = GridLayout();
  Oryol::PipelineSetup pipeline = DynamicVertexPipeline(*gfx(), layout);
  pipeline.RasterizerState.CullFaceEnabled = false;
  SetupPipelineGroup(pipeline);
  // The pipelines already exist at this point, but returning here leaves meshReady_ false, and
  // that flag is what stops later drawing.
  if (!FitsSixteenBitIndices(Name(), params_.slice, params_.stack)) return -1;

  const FisheyeImageModel lens = params_.GetLensImageModel(lensIndex_);
  lensRotation_ = glm::mat3(lens.RotateMatrix() * FisheyeBaseRotation());
  Oryol::SetupAndData<Oryol::MeshSetup> grid = BuildPlane(unsigned(params_.slice), params_.stack, layout, glm::mat3(1.0f));
  // The directions follow the program's longitude, so a half panorama
  // times the rows it shows.
  directions_ = GridDirections(grid, span_, kPi - span_ / 2.0f);
  drawState.Mesh[0] = gfx()->CreateResource(grid);
  // Sized from directions_, so the buffer created next has the length that later UpdateVertices
  // calls write.
  orientations_.assign(directions_.size(), glm::mat3(1.0f));
  drawState.Mesh[1] = CreateOrientationMesh(*gfx(), orientations_);

  vsParam_.lensRotation = glm::mat4(lensRotation_);
  vsParam_.coefficients = glm::vec4(lens.c0, lens.c1, lens.c2, lens.c3);
  vsParam_.lensA = glm::vec4(lens.c4, lens.fovDegrees, 0.0f, float(lens.width));
  vsParam_.lensB = glm::vec4(float(lens.height), lens.centerX, lens.centerY, lens.radius);
  // The second value is the longitude offset: 0 for a full turn (pi - 2 pi / 2) and pi / 2 for a
  // half turn. It must equal the offset given to GridDirections, or rows would be timed for other
  // longitudes than those drawn.
  vsParam_.span = glm::vec4(span_, kPi - span_ / 2.0f, 0.0f, 1.0f);
  vsParam_.contentRotation = contentRotation;
  vsParam_.perVertex = glm::vec4(1.0f, 0.0f, 0.0f, 0.0f);
  const std::pair<float, float> range = params_.GetLensPolarRange(lensIndex_);
  angles_ = {range.first, range.second, 0.0f, 0.0f};
  meshReady_ = true;
  return 1;
}

void DynamicVertexSingleFisheyeStitchObject::PrepareRender(Oryol::Camera* camera, bool newFrame) {
  if (!meshReady_) return;
  SequenceStabilizer* stabilizer = PerVertexStabilizer(*this, params_.dynamicVertex);
  if (stabilizer != nullptr) {
    vsParam_.uniformRotation = glm::mat4(1.0f);
    vsParam_.perVertex.x = 1.0f;
  } else {
    const glm::mat4& c = params_.modelRotation;
    vsParam_.uniformRotation = glm::inverse(c) * GetStabilizationMatrix() * c;
    vsParam_.perVertex.x = 0.0f;
  }
  // The rotations are refreshed before the draw state is bound, so Mesh[1] is current for this
  // draw. The uniform blocks come after ApplyDrawState because they apply to the pipeline it
  // binds.
  UpdateDynamicSingleFisheyePlane(stabilizer, sampleTime, newFrame);
  gfx()->ApplyDrawState(drawState);
  vsParam_.transform = camera->GetProjectionMatrix() * camera->GetViewMatrix() * GetWorldMatrix();
  vsParam_.contentRotation = contentRotation;
  applyUniformBlock(ShaderStage::VertexShader, 0, &vsParam_, int32_t(sizeof(VSParams)));
  applyUniformBlock(ShaderStage::FragmentShader, 0, angles_.data(), int32_t(sizeof(angles_)));
}

void DynamicVertexSingleFisheyeStitchObject::ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) {
  applyTexFormatBlock(texture, texFormat_);
}

void DynamicVertexSingleFisheyeStitchObject::Draw() {
  // Pipelines can exist without a grid, so readiness is judged by meshReady_ alone.
  if (!meshReady_) return;
  TextureRenderObject::Draw();
}

void DynamicVertexSingleFisheyeStitchObject::UpdateDynamicSingleFisheyePlane(SequenceStabilizer* stabilizer,
                                                                             double time, bool newFrame) {
  // Called ahead of the test, not inside it, so that short-circuiting on a new frame cannot skip
  // the check.
  const bool changed = CheckStabilizerUpdate();
  if (!((newFrame && stabilizer != nullptr) || changed)) return;
  const FisheyeImageModel lens = params_.GetLensImageModel(lensIndex_);
  LensTimes times = LensTimes::Of(stabilizer, time);
  if (stabilizer != nullptr && stabilizer->CheckSweepBoundary(time, true)) times.sweep = 0.0;
  const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
  const glm::quat qL = glm::quat_cast(lensRotation_);
  const glm::quat qA = glm::quat_cast(glm::mat3(contentRotation));
  const glm::quat qC = glm::quat_cast(glm::mat3(params_.modelRotation));
  const glm::quat qS = stabilizer != nullptr ? stabilizer->GetStabilizedQuaternion(times.lens0) : identity;
  // Conjugating by qC expresses the stabilising rotation in the frame turned by modelRotation.
  // With a half turn about y, a 10 degree turn about x becomes -10 degrees about x, while a turn
  // about y is unchanged.
  const glm::quat qT = qC * qS * glm::inverse(qC);
  const glm::mat3 centre = glm::mat3_cast(qT);
  // Read from right to left: undo the content rotation, undo the stabilisation at the centre time,
  // then turn into the lens frame. This only estimates which row a vertex falls on; the exact
  // rotation is queried afterwards for that row's time.
  const glm::quat toLens = qL * glm::inverse(qT) * glm::inverse(qA);
  batch_.Begin(times);
  for (size_t i = 0; i < directions_.size(); i++) {
    float u = 0.0f, v = 0.0f;
    if (lens.ProjectWithMargin(toLens * directions_[i], kLensMarginDegrees, &u, &v)) {
      // The cast to 16 bits cannot overflow, because SetupResources refuses grids with more
      // vertices than such an index can address.
      batch_.Add(uint16_t(i), true, v);
    } else {
      orientations_[i] = centre;
    }
  }
  const size_t expected = batch_.Entries().size();
  const size_t got = batch_.Resolve(stabilizer, [this](SequenceStabilizer& s, const std::vector<double>& t) {
    return QueryOrientations(s, t);
  });
  // On a short answer nothing is uploaded, so the vertex buffer keeps the rotations of the last
  // successful update.
  if (got != expected) {
    LLOG(ERROR) << "failed get quat list from stabilizer, expect: " << expected << ", got: " << got;
    return;
  }
  const glm::quat c = stabilizer != nullptr ? stabilizer->GetDirectionalQuaternion(times.lens0) : identity;
  for (const VertexTimeEntry& entry : batch_.Entries()) {
    orientations_[entry.vertex] = glm::mat3_cast(qC * c * entry.orientation * glm::inverse(qC));
  }
  gfx()->UpdateVertices(drawState.Mesh[1], orientations_.data(), int32_t(orientations_.size() * sizeof(glm::mat3)));
}

}  // namespace orxrender
