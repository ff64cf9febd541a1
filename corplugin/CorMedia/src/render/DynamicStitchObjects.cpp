/*
 * Draws fisheye footage as a flat panorama: a grid fixed in clip space whose vertices carry lens
 * texture coordinates worked out on the processor, for two lenses or for one. Set-up fills two
 * parallel arrays, the unrotated direction of each vertex and the record sent to the mesh, and
 * keeps the lens matrices. With stabilisation on, a new frame or changed stabiliser data makes the
 * draw step rebuild the records from the stored directions and upload them. SetupResources has to
 * succeed before PrepareRender, since it creates the mesh, the pipeline and both arrays.
 */
#include "DynamicStitchObjects.h"

#include <cmath>
#include <cstring>

#include <glm/matrix.hpp>

#include "FisheyeMath.h"
#include "Gfx/Gfx.h"
#include "RenderObject/Fisheye/VertexTiming.h"
#include "Stabilization/SequenceStabilizer.h"
#include "llog/llog.h"

namespace cormedia {

namespace {

using Oryol::ShaderStage;
using Oryol::VertexAttr;
using Oryol::VertexFormat;
using orxrender::ImageLayout;

constexpr float kPi = 3.14159265358979323846f;

// The attributes follow the member order of DoubleStitchRecord, because the records are copied
// into the vertex buffer as raw bytes: 16 + 8 + 8 + 16 + 4 = 52. A change to one has to be made in
// the other.
Oryol::VertexLayout doubleLayout() {
  Oryol::VertexLayout layout;
  layout.Add(VertexAttr::Position, VertexFormat::Float4);
  layout.Add(VertexAttr::TexCoord0, VertexFormat::Float2);
  layout.Add(VertexAttr::TexCoord1, VertexFormat::Float2);
  layout.Add(VertexAttr::Instance0, VertexFormat::Float4);
  layout.Add(VertexAttr::Instance1, VertexFormat::Float);
  return layout;
}

// Matches SingleStitchRecord in the same way: 16 + 8 + 16 = 40 bytes.
Oryol::VertexLayout singleLayout() {
  Oryol::VertexLayout layout;
  layout.Add(VertexAttr::Position, VertexFormat::Float4);
  layout.Add(VertexAttr::TexCoord0, VertexFormat::Float2);
  layout.Add(VertexAttr::Instance0, VertexFormat::Float4);
  return layout;
}

// Two triangles per cell, (X, X+slices+2, X+slices+1) and (X, X+1,
// X+slices+2), 16-bit indices.
std::vector<uint16_t> gridIndices(int32_t slices, int32_t stacks) {
  std::vector<uint16_t> indices;
  indices.reserve(size_t(slices) * size_t(stacks) * 6);
  for (int32_t i = 0; i < stacks; i++) {
    for (int32_t k = 0; k < slices; k++) {
      // A row holds slices + 1 vertices, one more than its cells. With 2 slices and 1 stack, the
      // cell k = 1 has x = 1 and gives the triangles (1, 5, 4) and (1, 2, 5).
      const int32_t x = i * (slices + 1) + k;
      // The casts would wrap above 65535, which is why both SetupResources methods check the grid
      // size before calling this.
      const uint16_t t[6] = {uint16_t(x), uint16_t(x + slices + 2), uint16_t(x + slices + 1),
                             uint16_t(x), uint16_t(x + 1),          uint16_t(x + slices + 2)};
      indices.insert(indices.end(), t, t + 6);
    }
  }
  return indices;
}

// The stream mesh of the records and the indices.
template <class Record>
Oryol::Id createStreamMesh(Oryol::Gfx& gfx, const Oryol::VertexLayout& layout, const std::vector<Record>& records,
                           const std::vector<uint16_t>& indices) {
  // The vertices are a stream because recompute() rewrites them, while the indices depend on the
  // grid size alone and stay static.
  Oryol::MeshSetup setup = Oryol::MeshSetup::FromData(Oryol::Usage::Stream, Oryol::Usage::Static);
  setup.Layout = layout;
  setup.NumVertices = int32_t(records.size());
  setup.NumIndices = int32_t(indices.size());
  setup.IndicesType = Oryol::IndexType::Index16;
  const size_t vertexBytes = records.size() * sizeof(Record);
  setup.VertexDataOffset = 0;
  // One block holds both parts, records first, so the indices start at the byte where the records
  // end.
  setup.IndexDataOffset = int32_t(vertexBytes);
  setup.AddPrimitiveGroup(Oryol::PrimitiveGroup(0, int32_t(indices.size())));
  std::vector<uint8_t> data(vertexBytes + indices.size() * sizeof(uint16_t));
  std::memcpy(data.data(), records.data(), vertexBytes);
  std::memcpy(data.data() + vertexBytes, indices.data(), indices.size() * sizeof(uint16_t));
  return gfx.CreateResource(setup, data.data(), int32_t(data.size()));
}

void put(float* out, const glm::vec2& v) {
  out[0] = v.x;
  out[1] = v.y;
}

// Writes four floats, not three: the target must be a four-component member, and w becomes 1.
void put(float* out, const glm::vec3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  out[3] = 1.0f;
}

}  // namespace

DynamicVertexDoubleFisheyeStitchObject::DynamicVertexDoubleFisheyeStitchObject(
    const orxrender::FisheyeObjectParams& params, const std::string& name)
    : TwoLensObject(params, name, "DynamicVertexDoubleFisheyeStitchProgram",
                    "DynamicVertexDoubleFisheye2TexturesStitchProgram") {}

DynamicVertexDoubleFisheyeStitchObject::~DynamicVertexDoubleFisheyeStitchObject() = default;

int32_t DynamicVertexDoubleFisheyeStitchObject::SetupResources() {
  const int32_t slices = params_.slice, stacks = params_.stack;
  if (!orxrender::FitsSixteenBitIndices(Name(), slices, stacks)) return -1;
  const orxrender::FisheyeModel& model = *params_.fisheyeModel;
  l1_ = LensMatrix(model, 0);
  l2_ = LensMatrix(model, 1);
  const float blend = float(model.fisheyeParameter);
  records_.clear();
  directions_.clear();
  for (int32_t i = 0; i <= stacks; i++) {
    // Rows run from straight up (i = 0, clip y = 1) to straight down, and the columns turn from +z
    // through -x to -z at the centre. With 4 slices and 2 stacks, i = 1 and k = 1 give n = (-1, 0,
    // 0) at clip position (-0.5, 0).
    const float rho = kPi * float(i) / float(stacks);
    for (int32_t k = 0; k <= slices; k++) {
      const float lon = 2.0f * kPi * float(k) / float(slices);
      const glm::vec3 n(-std::sin(lon) * std::sin(rho), std::cos(rho), std::cos(lon) * std::sin(rho));
      DoubleStitchRecord r{};
      r.position[0] = 2.0f * float(k) / float(slices) - 1.0f;
      r.position[1] = 1.0f - 2.0f * float(i) / float(stacks);
      r.position[2] = 0.0f;
      r.position[3] = 1.0f;
      put(r.texcoord0, ProjectLens(l1_ * n, model.GetModel(0)));
      put(r.texcoord1, ProjectLens(l2_ * n, model.GetModel(1)));
      put(r.direction, n);
      r.alpha = SeamAlpha(n, blend);
      records_.push_back(r);
      directions_.push_back(n);
    }
  }
  drawState.Mesh[0] = createStreamMesh(*gfx(), doubleLayout(), records_, gridIndices(slices, stacks));
  SetupPipelineGroup(ObjectPipeline(*gfx(), doubleLayout(), false));
  if (!ProgramMade(*this)) return -1;
  // The order is that of FSParam in the double stitch fragment stage: mirror lens 1, narrow the
  // seam towards the bottom, blend angle in degrees, unused.
  fs_ = {model.fisheyeFlag2 ? 1.0f : 0.0f, 1.0f, blend, 0.0f};
  return 0;
}

void DynamicVertexDoubleFisheyeStitchObject::recompute() {
  orxrender::SequenceStabilizer* stabilizer = orxrender::PerVertexStabilizer(*this, true);
  // Without a stabiliser the records and the mesh keep their last contents.
  if (stabilizer == nullptr) return;
  const orxrender::LensTimes times = orxrender::LensTimes::Of(stabilizer, sampleTime);
  const double t = times.lens0, e = times.sweep;
  const orxrender::FisheyeModel& model = *params_.fisheyeModel;
  const float blend = float(model.fisheyeParameter);
  const glm::mat3 sInverse = glm::inverse(glm::mat3(contentRotation));
  const glm::mat3 rInverse = glm::inverse(glm::mat3(stabilizer->GetStabilizedMatrix(t)));
  for (size_t i = 0; i < records_.size(); i++) {
    // Starts from the stored direction and not from the previous record, so rotations do not
    // accumulate from frame to frame.
    const glm::vec3 m = sInverse * directions_[i];
    const glm::vec3 direction = rInverse * m;
    DoubleStitchRecord& r = records_[i];
    put(r.direction, direction);
    // Direction and weight use the orientation at the frame time for both lenses, so the two
    // images share one seam.
    r.alpha = SeamAlpha(direction, blend);
    const glm::mat3* lenses[2] = {&l1_, &l2_};
    float* coords[2] = {r.texcoord0, r.texcoord1};
    for (int lens = 0; lens < 2; lens++) {
      // The row time depends on where the vertex lands in the image, which itself depends on the
      // orientation. A first projection at the frame time supplies the row v, and a second one
      // with the orientation of that row gives the final coordinates. With t = 1.0, e = 0.02 and v
      // = 0.25 the row time is 0.995.
      const float v = ProjectLens(*lenses[lens] * direction, model.GetModel(size_t(lens))).y;
      const double rowTime = RowTime(t, e, v);
      const glm::mat3 atRow = glm::inverse(glm::mat3(stabilizer->GetStabilizedMatrix(rowTime)));
      put(coords[lens], ProjectLens(*lenses[lens] * (atRow * m), model.GetModel(size_t(lens))));
    }
  }
  gfx()->UpdateVertices(drawState.Mesh[0], records_.data(), int32_t(records_.size() * sizeof(DoubleStitchRecord)));
}

void DynamicVertexDoubleFisheyeStitchObject::PrepareRender(Oryol::Camera*, bool newFrame) {
  // Called on its own line so that it runs on every draw; inside the condition below, a new frame
  // would short-circuit it.
  const bool changed = CheckStabilizerUpdate();
  if (IsStabilizerEnabled() && (newFrame || changed)) recompute();
  gfx()->ApplyDrawState(drawState);
  applyUniformBlock(ShaderStage::FragmentShader, 0, fs_.data(), int32_t(sizeof(fs_)));
}

DynamicVertexSingleFisheyeStitchObject::DynamicVertexSingleFisheyeStitchObject(
    const orxrender::FisheyeObjectParams& params, float span, int32_t fisheyeIndex, const std::string& name)
    : OneLensObject(params, name, "DynamicVertexSingleFisheyeStitchProgram"),
      span_(span),
      fisheyeIndex_(fisheyeIndex),
      fs_(std::make_unique<std::array<float, 4>>()) {}

DynamicVertexSingleFisheyeStitchObject::~DynamicVertexSingleFisheyeStitchObject() = default;

int32_t DynamicVertexSingleFisheyeStitchObject::SetupResources() {
  const int32_t slices = params_.slice, stacks = params_.stack;
  if (!orxrender::FitsSixteenBitIndices(Name(), slices, stacks)) return -1;
  lens_ = params_.GetLensImageModel(size_t(fisheyeIndex_));
  // Unlike LensMatrix, this adds no half turn for the second lens.
  l_ = glm::mat3(params_.fisheyeModel->GetModel(size_t(fisheyeIndex_)).RotateMatrix()) * BaseRotation();
  records_.clear();
  directions_.clear();
  for (int32_t i = 0; i <= stacks; i++) {
    // Rows run upwards here, from straight down at clip y = -1, the reverse of the double object,
    // so the shared index pattern winds its triangles the other way.
    const float rho = kPi * (1.0f - float(i) / float(stacks));
    for (int32_t k = 0; k <= slices; k++) {
      // The direction the plain single program computes for the column.
      const float psi = span_ / 2.0f + kPi / 2.0f - span_ * float(k) / float(slices);
      // The middle column has psi = pi / 2 and looks along -z. With a span of pi the equator runs
      // from -x in the first column to +x in the last.
      const glm::vec3 n(std::cos(psi) * std::sin(rho), std::cos(rho), -std::sin(psi) * std::sin(rho));
      SingleStitchRecord r{};
      r.position[0] = 2.0f * float(k) / float(slices) - 1.0f;
      r.position[1] = 2.0f * float(i) / float(stacks) - 1.0f;
      r.position[2] = 0.0f;
      r.position[3] = 1.0f;
      put(r.texcoord0, ProjectLens(l_ * n, lens_));
      put(r.direction, n);
      records_.push_back(r);
      directions_.push_back(n);
    }
  }
  drawState.Mesh[0] = createStreamMesh(*gfx(), singleLayout(), records_, gridIndices(slices, stacks));
  SetupPipelineGroup(ObjectPipeline(*gfx(), singleLayout(), false));
  if (!ProgramMade(*this)) return -1;
  // The fragment stage paints directions outside these polar angles black.
  const std::pair<float, float> range = LensPolarRange(lens_.fovDegrees, fisheyeIndex_);
  *fs_ = {range.first, range.second, 0.0f, 0.0f};
  return 0;
}

void DynamicVertexSingleFisheyeStitchObject::recompute() {
  orxrender::SequenceStabilizer* stabilizer = orxrender::PerVertexStabilizer(*this, true);
  if (stabilizer == nullptr) return;
  const orxrender::LensTimes times = orxrender::LensTimes::Of(stabilizer, sampleTime);
  const double t = times.lens0, e = times.sweep;
  const glm::mat3 s(contentRotation);
  const glm::mat3 mp(params_.modelRotation);
  // The stabiliser's rotation is carried into the model's frame by mp before the content rotation
  // s is applied. The inverse of the whole product takes a panorama direction back to the object
  // frame.
  auto g = [&](double at) {
    return s * glm::inverse(mp) * glm::mat3(stabilizer->GetStabilizedMatrix(at)) * mp;
  };
  const glm::mat3 gInverse = glm::inverse(g(t));
  for (size_t i = 0; i < records_.size(); i++) {
    SingleStitchRecord& r = records_[i];
    const glm::vec3 direction = gInverse * directions_[i];
    put(r.direction, direction);
    // Same two steps as for the double object: find the row at the frame time, then project again
    // at that row's time.
    const float v = ProjectLens(l_ * direction, lens_).y;
    put(r.texcoord0, ProjectLens(l_ * (glm::inverse(g(RowTime(t, e, v))) * directions_[i]), lens_));
  }
  gfx()->UpdateVertices(drawState.Mesh[0], records_.data(), int32_t(records_.size() * sizeof(SingleStitchRecord)));
}

void DynamicVertexSingleFisheyeStitchObject::PrepareRender(Oryol::Camera*, bool newFrame) {
  const bool changed = CheckStabilizerUpdate();
  if (IsStabilizerEnabled() && (newFrame || changed)) recompute();
  gfx()->ApplyDrawState(drawState);
  // fs_ is a pointer, so the size has to be that of the array it owns, 16 bytes.
  applyUniformBlock(ShaderStage::FragmentShader, 0, fs_->data(), int32_t(sizeof(*fs_)));
}

}  // namespace cormedia
