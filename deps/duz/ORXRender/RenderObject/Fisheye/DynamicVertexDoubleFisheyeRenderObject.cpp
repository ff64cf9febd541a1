/*
 * Draws a two-lens fisheye sphere in which each vertex can have its own stabilising rotation,
 * chosen by the time at which its image row was captured. SetupResources builds the sphere once
 * and keeps positions, lens coordinates and triangles in memory. PrepareRender then has
 * UpdateDynamicDoubleFisheyeSphere cull the triangles, resolve one rotation per vertex in use and
 * upload rotations and visible indices, and Draw issues that many indices. Until the mesh is
 * ready, PrepareRender and Draw do nothing.
 */
#include "RenderObject/Fisheye/DynamicVertexDoubleFisheyeRenderObject.h"

#include <cmath>
#include <cstring>

#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include "Base/MediaTexture.h"
#include "Engine/Base/Camera.h"
#include "Engine/Base/Plane.h"
#include "Gfx/Gfx.h"
#include "RenderObject/Programs/RenderPrograms.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Util/GeometryBuilder.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

using Oryol::ShaderStage;
using Oryol::VertexAttr;

constexpr float kSeamBand = 0.05f;      // half height of the seam band in z
constexpr float kFrustumMargin = 0.05f;  // how far outside a corner still counts
constexpr float kCameraTolerance = 1e-6f;

// One position and a texture coordinate for each lens, at byte offsets 0, 12 and 20 of a 28-byte
// vertex. The mesh builder, the pipeline and attribute all have to use this same layout.
Oryol::VertexLayout sphereLayout() {
  Oryol::VertexLayout layout;
  layout.Add(VertexAttr::Position, Oryol::VertexFormat::Float3);
  layout.Add(VertexAttr::TexCoord0, Oryol::VertexFormat::Float2);
  layout.Add(VertexAttr::TexCoord1, Oryol::VertexFormat::Float2);
  return layout;
}

// Finds a component inside interleaved vertex data: TexCoord1 of vertex 2 lies at 2 * 28 + 20 = 76
// bytes. The pointer must already include the mesh's vertex data offset, and the layout must
// contain the attribute.
const float* attribute(const uint8_t* vertices, const Oryol::VertexLayout& layout, int32_t vertex, VertexAttr::Code a) {
  return reinterpret_cast<const float*>(vertices + size_t(vertex) * size_t(layout.GetByteSize()) +
                                        size_t(layout.OffsetOf(layout.IndexOf(a))));
}

}  // namespace

DynamicVertexDoubleFisheyeRenderObject::DynamicVertexDoubleFisheyeRenderObject(const FisheyeObjectParams& params,
                                                                               const std::string& name)
    : FisheyeRenderObject(params, name) {}

DynamicVertexDoubleFisheyeRenderObject::~DynamicVertexDoubleFisheyeRenderObject() {
  orientations_.clear();
  positions_.clear();
  lens0_.clear();
  lens1_.clear();
  triangles_.clear();
}

// Index of the uniform slots and selector of the shader set: 1 when the lenses come as two images,
// otherwise 0. Texture count, programs and parameter blocks all go by it, so they stay in
// agreement.
int DynamicVertexDoubleFisheyeRenderObject::family() const {
  return params_.imageLayout == ImageLayout::RESPECTIVE_2_IMAGES ? 1 : 0;
}

int32_t DynamicVertexDoubleFisheyeRenderObject::TextureCount() { return family() == 1 ? 2 : 1; }

TextureRenderObject::ShaderSetupMap DynamicVertexDoubleFisheyeRenderObject::ShaderSetups() {
  if (family() == 1) {
    return {{"RGB", DynamicVertexDoubleFisheye2TexturesRenderProgram::Setup()},
            {"NV12", DynamicVertexDoubleFisheye2TexturesRenderProgram_NV12::Setup()},
            {"YUV", DynamicVertexDoubleFisheye2TexturesRenderProgram_YUV::Setup()}};
  }
  return {{"RGB", DynamicVertexDoubleFisheyeRenderProgram::Setup()},
          {"NV12", DynamicVertexDoubleFisheyeRenderProgram_NV12::Setup()},
          {"YUV", DynamicVertexDoubleFisheyeRenderProgram_YUV::Setup()}};
}

int32_t DynamicVertexDoubleFisheyeRenderObject::SetupResources() {
  const FisheyeModel& model = *params_.fisheyeModel;
  const Oryol::VertexLayout layout = sphereLayout();
  Oryol::PipelineSetup pipeline = DynamicVertexPipeline(*gfx(), layout);
  pipeline.DepthStencilState.DepthCmpFunc = Oryol::CompareFunc::LessEqual;
  pipeline.DepthStencilState.DepthWriteEnabled = true;
  pipeline.RasterizerState.CullFaceEnabled = true;
  pipeline.RasterizerState.CullFace = Oryol::Face::Back;
  // The pipelines exist even without a sphere, so that frames still bind.
  SetupPipelineGroup(pipeline);
  // Vertex indices are handled as uint16_t throughout. A refusal leaves meshReady_ false, which is
  // what turns PrepareRender and Draw into no-ops.
  if (!FitsSixteenBitIndices(Name(), params_.slice, params_.stack)) return -1;
  Oryol::SetupAndData<Oryol::MeshSetup> mesh =
      BuildDoubleFisheyeSphere(params_.radius, unsigned(params_.slice), params_.stack, layout, model, glm::mat4(1.0f),
                               ImageLayout(params_.imageLayout));

  const int32_t n = mesh.Setup.NumVertices;
  const uint8_t* bytes = mesh.Data.Data() + mesh.Setup.VertexDataOffset;
  positions_.resize(n);
  lens0_.resize(n);
  lens1_.resize(n);
  orientations_.assign(n, glm::mat3(1.0f));
  for (int32_t v = 0; v < n; v++) {
    const float* p = attribute(bytes, layout, v, VertexAttr::Position);
    const float* t0 = attribute(bytes, layout, v, VertexAttr::TexCoord0);
    const float* t1 = attribute(bytes, layout, v, VertexAttr::TexCoord1);
    positions_[v] = glm::vec3(p[0], p[1], p[2]);
    lens0_[v] = glm::vec2(t0[0], t0[1]);
    lens1_[v] = glm::vec2(t1[0], t1[1]);
  }
  const auto* indices = reinterpret_cast<const uint16_t*>(mesh.Data.Data() + mesh.Setup.IndexDataOffset);
  const int32_t indexCount = mesh.Setup.NumIndices;
  triangles_.resize(indexCount / 3);
  for (int32_t t = 0; t < indexCount / 3; t++) {
    // Stored back to front; the update reads the corners in reverse again, so indices 4, 5, 6 are
    // kept as {6, 5, 4} and come out as 4, 5, 6. Changing only one of the two places would flip
    // the winding, and back-face culling would drop the wrong side.
    triangles_[t] = {indices[3 * t + 2], indices[3 * t + 1], indices[3 * t]};
  }
  visibleIndices_.assign(indices, indices + indexCount);
  timed_.assign(n, false);

  // Updates replace the index list with the visible triangles, hence the stream usage, which has
  // to be set before the resource is created.
  mesh.Setup.IndexUsage = Oryol::Usage::Stream;
  drawState.Mesh[0] = gfx()->CreateResource(mesh);
  visibleIndexCount_ = indexCount;
  drawState.Mesh[1] = CreateOrientationMesh(*gfx(), orientations_);

  const float narrowing = model.fisheyeFlag1 ? 1.0f : 0.0f;
  const float blend = float(model.fisheyeParameter);
  // The two shader families expect different orders: the blend value is the third component for
  // family 0 and the second for family 1.
  fsParam_[0] = {narrowing, params_.imageLayout == 1 ? 1.0f : 0.0f, blend, 0.0f};
  fsParam_[1] = {narrowing, blend, 0.0f, 0.0f};
  meshReady_ = true;
  return 0;
}

void DynamicVertexDoubleFisheyeRenderObject::PrepareRender(Oryol::Camera* camera, bool newFrame) {
  if (!meshReady_) return;
  glm::mat4 modelView = camera->GetViewMatrix() * GetWorldMatrix() * contentRotation;
  SequenceStabilizer* stabilizer = PerVertexStabilizer(*this, params_.dynamicVertex);
  // Without a per-vertex stabiliser the whole frame gets one rotation through the matrix. With
  // one, the rotations are in the orientation mesh, and multiplying here as well would apply them
  // twice.
  if (stabilizer == nullptr) modelView = modelView * GetStabilizationMatrix();
  // Has to run before ApplyDrawState, since it uploads the geometry that the draw state binds.
  UpdateDynamicDoubleFisheyeSphere(stabilizer, sampleTime, modelView, camera, newFrame);
  gfx()->ApplyDrawState(drawState);
  const int f = family();
  vsParam_[f] = camera->GetProjectionMatrix() * modelView;
  applyUniformBlock(ShaderStage::VertexShader, 0, &vsParam_[f], int32_t(sizeof(glm::mat4)));
  applyUniformBlock(ShaderStage::FragmentShader, 0, fsParam_[f].data(), int32_t(sizeof(fsParam_[f])));
}

void DynamicVertexDoubleFisheyeRenderObject::ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) {
  applyTexFormatBlock(texture, texFormat_[family()]);
}

void DynamicVertexDoubleFisheyeRenderObject::Draw() {
  if (!meshReady_ || visibleIndexCount_ == 0) return;
  gfx()->Draw(Oryol::PrimitiveGroup(0, visibleIndexCount_), 1);
}

// Also updates the cache, but only when it reports a change. Camera drift below the tolerance is
// therefore measured from the last accepted values and triggers an update once it adds up. Without
// a perspective camera only the matrix counts.
bool DynamicVertexDoubleFisheyeRenderObject::viewUnchanged(const glm::mat4& modelView,
                                                           const Oryol::PerspectiveCamera* camera) {
  std::array<float, 5> now = cachedCamera_;
  if (camera != nullptr) {
    now = {camera->GetFov(), camera->GetAspect(), camera->GetFar(), camera->GetNear(), camera->GetZoom()};
  }
  bool same = std::memcmp(&modelView, &cachedModelView_, sizeof(glm::mat4)) == 0;
  for (size_t i = 0; same && i < now.size(); i++) same = std::fabs(now[i] - cachedCamera_[i]) <= kCameraTolerance;
  if (same) return true;
  cachedModelView_ = modelView;
  cachedCamera_ = now;
  return false;
}

void DynamicVertexDoubleFisheyeRenderObject::UpdateDynamicDoubleFisheyeSphere(SequenceStabilizer* stabilizer,
                                                                              double frameTime,
                                                                              const glm::mat4& modelView,
                                                                              Oryol::Camera* camera, bool newFrame) {
  auto* perspective = dynamic_cast<Oryol::PerspectiveCamera*>(camera);
  const bool stabilizerChanged = CheckStabilizerUpdate();
  if (!(newFrame && stabilizer != nullptr)) {
    // Evaluated before the condition so that the cached view is refreshed even when the stabiliser
    // change alone would force the update.
    const bool viewSame = viewUnchanged(modelView, perspective);
    if (!stabilizerChanged && viewSame) return;
  }
  const LensTimes times = LensTimes::Of(stabilizer, frameTime);
  const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
  const glm::quat d =
      stabilizer != nullptr && !useAlternateStabilizerMatrix ? stabilizer->GetDirectionalQuaternion(times.lens0) : identity;

  // The culling volume: the view's projection with the frame's rotation.
  bool cull = frustumCullingEnabled_ && perspective != nullptr;
  glm::mat4 volume(1.0f);
  if (cull) {
    Oryol::PerspectiveCamera culling(perspective->GetFov(), perspective->GetAspect(), perspective->GetNear(),
                                     perspective->GetFar(), "PerspectiveCamera", glm::vec3(0, 1, 0));
    culling.SetZoom(perspective->GetZoom());
    // The stored positions are unrotated, so the volume has to carry the rotation. It uses a
    // single one, at the time of lens 0, because the per-vertex rotations are resolved only after
    // culling.
    const glm::mat4 frame =
        stabilizer != nullptr ? glm::mat4_cast(d * stabilizer->GetStabilizerQuaternion(times.lens0)) : glm::mat4(1.0f);
    volume = culling.GetProjectionMatrix() * modelView * frame;
  }
  const Oryol::Frustum frustum(volume);

  std::fill(timed_.begin(), timed_.end(), false);
  visibleIndices_.clear();
  batch_.Begin(times);
  for (const std::array<uint16_t, 3>& t : triangles_) {
    const uint16_t corners[3] = {t[2], t[1], t[0]};
    if (cull) {
      bool inside = false;
      // One corner within the margin is enough to keep the triangle.
      for (uint16_t c : corners) inside = inside || frustum.IsSphereInside(positions_[c], kFrustumMargin);
      if (!inside) continue;
    }
    for (uint16_t c : corners) {
      visibleIndices_.push_back(c);
      // A vertex shared by several triangles is listed in the indices each time but gets its time
      // entries only once.
      if (timed_[c]) continue;
      timed_[c] = true;
      const float z = positions_[c].z;
      if (z > kSeamBand) {
        batch_.Add(c, false, lens1_[c].y);
      } else if (z < -kSeamBand) {
        batch_.Add(c, true, lens0_[c].y);
      } else {
        // Inside the seam band both lenses see the vertex, so it gets one entry per lens. Only the
        // second entry names a partner, which lets the final loop handle the pair once and skip
        // the first.
        const int32_t first = batch_.Add(c, true, lens0_[c].y);
        const int32_t second = batch_.Add(c, false, lens1_[c].y);
        std::vector<VertexTimeEntry>& e = batch_.Entries();
        e[first].blend = e[second].blend = true;
        e[second].partner = first;
        e[first].z = e[second].z = z;
      }
    }
  }
  if (!batch_.ResolveAll(stabilizer, [this](SequenceStabilizer& s, const std::vector<double>& t) {
        return QueryOrientations(s, t);
      })) {
    // Nothing is uploaded on failure, so the buffers and visibleIndexCount_ stay those of the last
    // successful update.
    return;
  }
  for (const VertexTimeEntry& e : batch_.Entries()) {
    if (e.blend && e.partner < 0) continue;
    glm::quat q = e.orientation;
    // The weight runs from 0 at z = -0.05 (lens 0 only) to 1 at z = 0.05 (lens 1 only); z = 0.02
    // gives 0.7. The factor 10 is 1 / (2 * kSeamBand) and must change with it.
    if (e.blend) q = glm::slerp(batch_.Entries()[e.partner].orientation, e.orientation, (e.z + kSeamBand) * 10.0f);
    // Vertices outside this batch keep an older rotation, which does not show because no visible
    // index refers to them.
    orientations_[e.vertex] = glm::mat3_cast(d * q);
  }
  visibleIndexCount_ = UploadVisibleGeometry(*gfx(), drawState, orientations_, visibleIndices_);
}

}  // namespace orxrender
