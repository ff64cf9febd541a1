/*
 * Draws fisheye spheres whose vertices each carry their own matrix, so that a picture exposed row
 * by row can be turned by a different camera rotation at each vertex. SetupResources builds the
 * engine's sphere, repacks it into CPU records and makes the mesh and pipeline; it has to succeed
 * before PrepareRender runs. PrepareRender rewrites the matrices in those same records when the
 * frame or stabiliser data changed, uploads them whole, then applies the draw state and uniforms.
 * The double object blends two lenses' rotations near z = 0, while the single one works around a
 * model rotation.
 */
#include "DynamicSphereObjects.h"

#include <cstring>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "Engine/Base/Camera.h"
#include "FisheyeMath.h"
#include "Gfx/Gfx.h"
#include "RenderObject/Fisheye/VertexTiming.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Util/GeometryBuilder.h"
#include "llog/llog.h"

namespace cormedia {

namespace {

using Oryol::ShaderStage;
using Oryol::VertexAttr;
using Oryol::VertexFormat;
using orxrender::ImageLayout;

// The order and packing must match the start of the record structs, since repack copies these
// bytes blindly: 12 + 8 = 20 bytes for one lens, 28 for two.
Oryol::VertexLayout staticLayout(bool two) {
  Oryol::VertexLayout layout;
  layout.Add(VertexAttr::Position, VertexFormat::Float3);
  layout.Add(VertexAttr::TexCoord0, VertexFormat::Float2);
  if (two) layout.Add(VertexAttr::TexCoord1, VertexFormat::Float2);
  return layout;
}

// The matrix travels as four Float4 attributes, one per column in glm's order, which adds 64
// bytes: 84 for one lens, 92 for two, the sizes asserted for the records. Mesh and pipeline must
// both use this layout.
Oryol::VertexLayout recordLayout(bool two) {
  Oryol::VertexLayout layout = staticLayout(two);
  layout.Add(VertexAttr::Instance0, VertexFormat::Float4);
  layout.Add(VertexAttr::Instance1, VertexFormat::Float4);
  layout.Add(VertexAttr::Instance2, VertexFormat::Float4);
  layout.Add(VertexAttr::Instance3, VertexFormat::Float4);
  return layout;
}

// The engine sphere's vertices repacked into records with an identity
// matrix, its indices kept; the stream mesh of both.
template <class Record>
Oryol::Id repack(Oryol::Gfx& gfx, const Oryol::SetupAndData<Oryol::MeshSetup>& sphere,
                 const Oryol::VertexLayout& layout, std::vector<Record>& records) {
  const Oryol::MeshSetup& in = sphere.Setup;
  const int32_t stride = in.Layout.GetByteSize();
  const uint8_t* data = sphere.Data.Data();
  const glm::mat4 identity(1.0f);
  records.assign(size_t(in.NumVertices), Record{});
  // Everything before the matrix, which must be the record's last member: 92 - 64 = 28 bytes for
  // two lenses, 84 - 64 = 20 for one.
  const size_t head = sizeof(Record) - sizeof(float) * 16;
  for (int32_t i = 0; i < in.NumVertices; i++) {
    std::memcpy(&records[size_t(i)], data + in.VertexDataOffset + size_t(i) * size_t(stride), head);
    std::memcpy(records[size_t(i)].matrix, glm::value_ptr(identity), sizeof(float) * 16);
  }
  // Vertices are Stream because recompute replaces them while drawing; the indices never change.
  Oryol::MeshSetup setup = Oryol::MeshSetup::FromData(Oryol::Usage::Stream, Oryol::Usage::Static);
  setup.Layout = layout;
  setup.NumVertices = in.NumVertices;
  setup.NumIndices = in.NumIndices;
  setup.IndicesType = in.IndicesType;
  const size_t vertexBytes = records.size() * sizeof(Record);
  const size_t indexBytes = size_t(in.NumIndices) * size_t(Oryol::IndexType::ByteSize(in.IndicesType));
  setup.VertexDataOffset = 0;
  // One blob holds both parts, indices directly after the records: 1000 double records put the
  // indices at byte 92000.
  setup.IndexDataOffset = int32_t(vertexBytes);
  setup.AddPrimitiveGroup(Oryol::PrimitiveGroup(0, in.NumIndices));
  std::vector<uint8_t> bytes(vertexBytes + indexBytes);
  std::memcpy(bytes.data(), records.data(), vertexBytes);
  std::memcpy(bytes.data() + vertexBytes, data + in.IndexDataOffset, indexBytes);
  return gfx.CreateResource(setup, bytes.data(), int32_t(bytes.size()));
}

// Keeps the upper-left 3x3 only, so any translation in the stabiliser's matrix is dropped.
glm::mat3 cameraMatrix(orxrender::SequenceStabilizer& s, double t) { return glm::mat3(s.GetStabilizerMatrix(t)); }

}  // namespace

DynamicVertexDoubleFisheyeRenderObject::DynamicVertexDoubleFisheyeRenderObject(
    const orxrender::FisheyeObjectParams& params, const std::string& name)
    : TwoLensObject(params, name, "DynamicVertexDoubleFisheyeRenderProgram",
                    "DynamicVertexDoubleFisheye2TexturesRenderProgram") {}

DynamicVertexDoubleFisheyeRenderObject::~DynamicVertexDoubleFisheyeRenderObject() { uniforms_.reset(); }

int32_t DynamicVertexDoubleFisheyeRenderObject::SetupResources() {
  if (!orxrender::FitsSixteenBitIndices(Name(), params_.slice, params_.stack)) return -1;
  const orxrender::FisheyeModel& model = *params_.fisheyeModel;
  const auto sphere = orxrender::BuildDoubleFisheyeSphere(params_.radius, unsigned(params_.slice), params_.stack,
                                                          staticLayout(true), model, glm::mat4(1.0f),
                                                          ImageLayout(params_.imageLayout));
  drawState.Mesh[0] = repack(*gfx(), sphere, recordLayout(true), records_);
  SetupPipelineGroup(ObjectPipeline(*gfx(), recordLayout(true), true));
  // On failure here the mesh already exists but uniforms_ is still null, and PrepareRender
  // dereferences it.
  if (!ProgramMade(*this)) return -1;
  // This class always narrows the bottom band.
  const float blend = float(model.fisheyeParameter);
  uniforms_ = std::make_unique<Uniforms>();
  uniforms_->layout = params_.imageLayout;
  uniforms_->fsOne = {1.0f, params_.imageLayout == 1 ? 1.0f : 0.0f, blend, 0.0f};
  uniforms_->fsTwo = {1.0f, blend, 0.0f, 0.0f};
  return 0;
}

void DynamicVertexDoubleFisheyeRenderObject::recompute() {
  orxrender::SequenceStabilizer* s = orxrender::PerVertexStabilizer(*this, true);
  // Without a stabiliser the records and the uploaded mesh keep their last matrices.
  if (s == nullptr) return;
  const orxrender::LensTimes times = orxrender::LensTimes::Of(s, sampleTime);
  // Centres the sweep on the lens time: with lens0 = 100 and sweep = 20, t0 is 90, so a texture v
  // of 0 gives 90, 0.5 gives 100 and 1 gives 110.
  const double e = times.sweep, t0 = times.lens0 - e / 2.0;
  // One directional matrix, taken at t0, serves the whole frame; only the camera rotation varies
  // by vertex.
  const glm::mat3 w(s->GetDirectionalMatrix(t0));
  for (DoubleSphereRecord& r : records_) {
    const double t1 = t0 + double(r.texcoord0[1]) * e, t2 = t0 + double(r.texcoord1[1]) * e;
    const float z = r.position[2];
    glm::mat3 c;
    // Above the band the second lens's texture row sets the time, below it the first's. Within
    // 0.05 of z = 0 both rotations are interpolated, as a hard switch would tear the picture where
    // the lenses meet. The limits apply to the stored position, not to a fraction of the radius.
    if (z > 0.05f) {
      c = cameraMatrix(*s, t2);
    } else if (z < -0.05f) {
      c = cameraMatrix(*s, t1);
    } else {
      c = glm::mat3_cast(SlerpShortest(s->GetStabilizerQuaternion(t1), s->GetStabilizerQuaternion(t2), BandFraction(z)));
    }
    const glm::mat4 m(w * c);
    std::memcpy(r.matrix, glm::value_ptr(m), sizeof(r.matrix));
  }
  gfx()->UpdateVertices(drawState.Mesh[0], records_.data(), int32_t(records_.size() * sizeof(DoubleSphereRecord)));
}

void DynamicVertexDoubleFisheyeRenderObject::PrepareRender(Oryol::Camera* camera, bool newFrame) {
  // Called outside the condition below, so that the check runs on every draw; inside it,
  // short-circuiting would skip it whenever newFrame is true.
  const bool changed = CheckStabilizerUpdate();
  if (IsStabilizerEnabled() && (newFrame || changed)) recompute();
  // The draw state comes before the uniform blocks, which Oryol applies to the current pipeline.
  gfx()->ApplyDrawState(drawState);
  const glm::mat4 vs = camera->GetProjectionMatrix() * camera->GetViewMatrix() * GetWorldMatrix() * contentRotation;
  glm::mat4& block = twoTextures() ? uniforms_->vsTwo : uniforms_->vsOne;
  block = vs;
  const std::array<float, 4>& fs = twoTextures() ? uniforms_->fsTwo : uniforms_->fsOne;
  applyUniformBlock(ShaderStage::VertexShader, 0, &block, int32_t(sizeof(block)));
  applyUniformBlock(ShaderStage::FragmentShader, 0, fs.data(), int32_t(sizeof(fs)));
}

DynamicVertexSingleFisheyeRenderObject::DynamicVertexSingleFisheyeRenderObject(
    const orxrender::FisheyeObjectParams& params, int32_t fisheyeIndex, const std::string& name)
    : OneLensObject(params, name, "DynamicVertexSingleFisheyeRenderProgram"), fisheyeIndex_(fisheyeIndex) {}

DynamicVertexSingleFisheyeRenderObject::~DynamicVertexSingleFisheyeRenderObject() = default;

int32_t DynamicVertexSingleFisheyeRenderObject::SetupResources() {
  if (!orxrender::FitsSixteenBitIndices(Name(), params_.slice, params_.stack)) return -1;
  const orxrender::FisheyeImageModel lens = params_.GetLensImageModel(size_t(fisheyeIndex_));
  const auto sphere = orxrender::BuildSingleFisheyeSphere(params_.radius, unsigned(params_.slice), params_.stack,
                                                          staticLayout(false), lens, glm::mat4(1.0f));
  drawState.Mesh[0] = repack(*gfx(), sphere, recordLayout(false), records_);
  SetupPipelineGroup(ObjectPipeline(*gfx(), recordLayout(false), true));
  if (!ProgramMade(*this)) return -1;
  // The same lens index picks the image model and the polar range, so the fragment limits belong
  // to the lens the sphere was built for.
  const std::pair<float, float> range = LensPolarRange(lens.fovDegrees, fisheyeIndex_);
  fs_ = {range.first, range.second, 0.0f, 0.0f};
  return 0;
}

void DynamicVertexSingleFisheyeRenderObject::recompute() {
  orxrender::SequenceStabilizer* s = orxrender::PerVertexStabilizer(*this, true);
  if (s == nullptr) return;
  const orxrender::LensTimes times = orxrender::LensTimes::Of(s, sampleTime);
  const double e = times.sweep, t0 = times.lens0 - e / 2.0;
  const glm::mat3 w(s->GetDirectionalMatrix(t0));
  const glm::mat3 mp(params_.modelRotation);
  const glm::mat3 mpInverse = glm::inverse(mp);
  for (SingleSphereRecord& r : records_) {
    // The correction is applied in the frame modelRotation leads to: mp takes the vertex there, w
    // * camera turns it, mpInverse brings it back. With an identity modelRotation only w * camera
    // remains, and an identity correction leaves the vertex where it was.
    const glm::mat4 m(mpInverse * (w * cameraMatrix(*s, t0 + double(r.texcoord0[1]) * e)) * mp);
    std::memcpy(r.matrix, glm::value_ptr(m), sizeof(r.matrix));
  }
  gfx()->UpdateVertices(drawState.Mesh[0], records_.data(), int32_t(records_.size() * sizeof(SingleSphereRecord)));
}

void DynamicVertexSingleFisheyeRenderObject::PrepareRender(Oryol::Camera* camera, bool newFrame) {
  const bool changed = CheckStabilizerUpdate();
  // A redraw of an unchanged frame skips the per-vertex loop and the upload, and draws with the
  // matrices already in the mesh.
  if (IsStabilizerEnabled() && (newFrame || changed)) recompute();
  gfx()->ApplyDrawState(drawState);
  vs_ = camera->GetProjectionMatrix() * camera->GetViewMatrix() * GetWorldMatrix() * contentRotation;
  applyUniformBlock(ShaderStage::VertexShader, 0, &vs_, int32_t(sizeof(vs_)));
  applyUniformBlock(ShaderStage::FragmentShader, 0, fs_.data(), int32_t(sizeof(fs_)));
}

}  // namespace cormedia
