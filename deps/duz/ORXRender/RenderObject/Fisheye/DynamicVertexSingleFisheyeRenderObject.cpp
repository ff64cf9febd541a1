/*
 * Draws one fisheye lens as a textured sphere for a perspective camera, correcting rolling shutter
 * with a rotation per vertex. Setup computes positions, texture coordinates and a triangle list
 * that stay in memory beside the mesh. An update culls the triangles against a widened frustum,
 * times the visible vertices by their texture row, asks the stabiliser for orientations at those
 * times and uploads them with the visible indices, whose count Draw then uses. Without a
 * per-vertex stabiliser, the whole-frame matrix is folded into the model-view matrix instead.
 */
#include "RenderObject/Fisheye/DynamicVertexSingleFisheyeRenderObject.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include "Assets/Gfx/MeshBuilder.h"
#include "Base/MediaTexture.h"
#include "Engine/Base/Camera.h"
#include "Engine/Base/Plane.h"
#include "Gfx/Gfx.h"
#include "RenderObject/Fisheye/BuiltinSpheres.h"
#include "RenderObject/Programs/RenderPrograms.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Util/MeshImporter.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

using Oryol::ShaderStage;
using Oryol::VertexAttr;

constexpr float kPi = 3.14159265358979323846f;
// Added to the field of view for culling, in radians. Culling uses one orientation for the whole
// frame while vertices are drawn with their own, so the margin keeps triangles that those
// differences bring into view: 60 degrees is culled as 70.
constexpr float kFrustumWidening = 0.17453292f;  // 10 degrees
constexpr double kCameraTolerance = 1e-6;

// Used by both the pipeline and the mesh builder, which must agree on the vertex format.
Oryol::VertexLayout sphereLayout() {
  Oryol::VertexLayout layout;
  layout.Add(VertexAttr::Position, Oryol::VertexFormat::Float3);
  layout.Add(VertexAttr::TexCoord0, Oryol::VertexFormat::Float2);
  return layout;
}

}  // namespace

DynamicVertexSingleFisheyeRenderObject::DynamicVertexSingleFisheyeRenderObject(const FisheyeObjectParams& params,
                                                                               int32_t lensIndex,
                                                                               const std::string& name)
    : FisheyeRenderObject(params, name), lensIndex_(lensIndex) {}

DynamicVertexSingleFisheyeRenderObject::~DynamicVertexSingleFisheyeRenderObject() {
  orientations_.clear();
  texCoords_.clear();
  positions_.clear();
  triangles_.clear();
}

TextureRenderObject::ShaderSetupMap DynamicVertexSingleFisheyeRenderObject::ShaderSetups() {
  return {{"RGB", DynamicVertexSingleFisheyeRenderProgram::Setup()},
          {"NV12", DynamicVertexSingleFisheyeRenderProgram_NV12::Setup()},
          {"YUV", DynamicVertexSingleFisheyeRenderProgram_YUV::Setup()}};
}

// Returns false when the slice and stack grid has too many vertices for 16-bit indices, before a
// mesh is created. The caller then leaves meshReady_ unset.
bool DynamicVertexSingleFisheyeRenderObject::setupSphere() {
  const FisheyeImageModel lens = params_.GetLensImageModel(size_t(lensIndex_));
  const glm::mat4 e = lens.RotateMatrix() * FisheyeBaseRotation();
  const auto start = std::chrono::steady_clock::now();
  positions_.clear();
  triangles_.clear();
  std::vector<uint16_t> indices;
  if (params_.useIcoSphere) {
    std::unique_ptr<MeshImporter> importer = MeshImporter::FromBinaryBuffer(BuiltinIcoSphere(params_.icoSphereDivideLevel));
    CHECK(importer->Parse()) << "importer->Parse()";
    for (const MeshImporter::Vertex& p : importer->GetVertices()) positions_.push_back(glm::vec3(p[0], p[1], p[2]));
    for (const MeshImporter::Face& f : importer->GetFaces()) {
      indices.insert(indices.end(), {uint16_t(f[0]), uint16_t(f[1]), uint16_t(f[2])});
    }
    LLOG(INFO) << "use ico sphere, vertex count: " << positions_.size() << ", face count: " << importer->GetFaces().size();
  } else {
    if (!FitsSixteenBitIndices(Name(), params_.slice, params_.stack)) return false;
    const int32_t s = params_.slice, k = params_.stack;
    const float r = params_.radius;
    // Both loops include their end value, so a ring has s + 1 vertices and the last repeats the
    // position of the first. The first ring collapses to the pole (0, r, 0); on the equator b = 0
    // gives (0, 0, r).
    for (int32_t i = 0; i <= k; i++) {
      const float a = kPi * float(i) / float(k);
      for (int32_t j = 0; j <= s; j++) {
        const float b = 2.0f * kPi * float(j) / float(s);
        positions_.push_back(glm::vec3(-std::sin(b) * std::sin(a) * r, std::cos(a) * r, std::cos(b) * std::sin(a) * r));
      }
    }
    for (int32_t i = 0; i < k; i++) {
      for (int32_t j = 0; j < s; j++) {
        // h and n are neighbours on one ring and d lies below h on the next. With s = 4 the first
        // cell has h = 0, n = 1, d = 5 and gives triangles 0, 1, 5 and 1, 6, 5.
        const auto h = uint16_t((s + 1) * i + j), n = uint16_t(h + 1), d = uint16_t((s + 1) * (i + 1) + j);
        indices.insert(indices.end(), {h, n, d, n, uint16_t(d + 1), d});
      }
    }
    LLOG(INFO) << "use uv sphere, vertex count: " << positions_.size() << ", face count: " << indices.size() / 3;
  }
  const auto n = static_cast<int32_t>(positions_.size());
  texCoords_.resize(n);
  for (int32_t v = 0; v < n; v++) {
    float u = 0.0f, t = 0.0f;
    // The zero w makes the matrix act as a pure direction transform. The second coordinate also
    // serves as the lens row when the vertex is timed.
    lens.Project(glm::vec3(e * glm::vec4(positions_[v], 0.0f)), &u, &t);
    texCoords_[v] = glm::vec2(u, t);
  }
  // Corners are stored reversed, 0, 1, 5 becoming 5, 1, 0, and the culling loop reads them back in
  // reverse. Both places must change together, since back-face culling depends on the winding.
  for (size_t t = 0; t + 2 < indices.size(); t += 3) triangles_.push_back({indices[t + 2], indices[t + 1], indices[t]});

  Oryol::MeshBuilder mesh;
  mesh.Layout = sphereLayout();
  mesh.NumVertices = n;
  mesh.NumIndices = static_cast<int32_t>(indices.size());
  mesh.IndexType = Oryol::IndexType::Index16;
  // The index buffer is rewritten with the visible triangles, hence the stream usage. It is
  // created at full size, so it can hold the case where nothing is culled.
  mesh.IndexUsage = Oryol::Usage::Stream;
  mesh.PrimitiveGroups.Add(Oryol::PrimitiveGroup(0, mesh.NumIndices));
  mesh.Begin();
  for (int32_t v = 0; v < n; v++) {
    mesh.Vertex(v, VertexAttr::Position, positions_[v].x, positions_[v].y, positions_[v].z);
    mesh.Vertex(v, VertexAttr::TexCoord0, texCoords_[v].x, texCoords_[v].y);
  }
  for (int32_t i = 0; i < mesh.NumIndices; i++) mesh.Index(i, indices[i]);
  drawState.Mesh[0] = gfx()->CreateResource(mesh.Build());
  LLOG(INFO) << "mesh build cost: "
             << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
             << "ms";
  orientations_.assign(n, glm::mat3(1.0f));
  drawState.Mesh[1] = CreateOrientationMesh(*gfx(), orientations_);
  visibleIndices_.clear();
  timed_.assign(n, false);
  return true;
}

int32_t DynamicVertexSingleFisheyeRenderObject::SetupResources() {
  Oryol::PipelineSetup pipeline = DynamicVertexPipeline(*gfx(), sphereLayout());
  pipeline.DepthStencilState.DepthCmpFunc = Oryol::CompareFunc::LessEqual;
  pipeline.DepthStencilState.DepthWriteEnabled = true;
  pipeline.RasterizerState.CullFaceEnabled = true;
  pipeline.RasterizerState.CullFace = Oryol::Face::Back;
  const bool sphere = setupSphere();
  SetupPipelineGroup(pipeline);
  // The pipelines are set up even when the sphere failed, but meshReady_ stays false and nothing
  // is drawn.
  if (!sphere) return -1;
  const std::pair<float, float> range = params_.GetLensPolarRange(size_t(lensIndex_));
  angles_ = {range.first, range.second, 0.0f, 0.0f};
  meshReady_ = true;
  return 0;
}

void DynamicVertexSingleFisheyeRenderObject::PrepareRender(Oryol::Camera* camera, bool newFrame) {
  if (!meshReady_) return;
  glm::mat4 modelView = camera->GetViewMatrix() * GetWorldMatrix() * contentRotation;
  SequenceStabilizer* stabilizer = PerVertexStabilizer(*this, params_.dynamicVertex);
  if (stabilizer == nullptr) {
    const glm::mat4& c = params_.modelRotation;
    // Acts on the sphere before the rest of the model-view matrix: into the model rotation's
    // frame, stabilise, and back. The per-vertex matrices are wrapped the same way, so both paths
    // share one convention.
    modelView = modelView * glm::inverse(c) * GetStabilizationMatrix() * c;
  }
  // Takes the same model-view matrix that is used for drawing below, so culling and display agree.
  // Its uploads come before the draw state is applied.
  UpdateDynamicSingleFisheyeSphere(stabilizer, sampleTime, modelView, camera, newFrame);
  gfx()->ApplyDrawState(drawState);
  vsParam_ = camera->GetProjectionMatrix() * modelView;
  applyUniformBlock(ShaderStage::VertexShader, 0, &vsParam_, int32_t(sizeof(vsParam_)));
  applyUniformBlock(ShaderStage::FragmentShader, 0, angles_.data(), int32_t(sizeof(angles_)));
}

void DynamicVertexSingleFisheyeRenderObject::ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) {
  applyTexFormatBlock(texture, texFormat_);
}

void DynamicVertexSingleFisheyeRenderObject::Draw() {
  // The count belongs to the last successful upload; zero means no triangle was in view.
  if (!meshReady_ || visibleIndexCount_ == 0) return;
  gfx()->Draw(Oryol::PrimitiveGroup(0, visibleIndexCount_), 1);
}

void DynamicVertexSingleFisheyeRenderObject::UpdateDynamicSingleFisheyeSphere(SequenceStabilizer* stabilizer,
                                                                              double time, const glm::mat4& modelView,
                                                                              Oryol::Camera* camera, bool newFrame) {
  auto* perspective = dynamic_cast<Oryol::PerspectiveCamera*>(camera);
  CHECK(perspective != nullptr) << "the single-lens sphere needs a perspective camera";
  const bool changed = CheckStabilizerUpdate();
  // A new frame with a stabiliser always recomputes. Otherwise the work is repeated only if the
  // stabiliser, the model-view matrix or a camera value changed; a new frame without a stabiliser
  // moves no vertex.
  if (!(newFrame && stabilizer != nullptr)) {
    const std::array<float, 5> now = {perspective->GetFov(), perspective->GetAspect(), perspective->GetFar(),
                                      perspective->GetNear(), perspective->GetZoom()};
    // The matrix is compared bit by bit, so a tiny difference merely costs a recomputation, while
    // the camera values get a small absolute tolerance.
    bool same = !changed && std::memcmp(&modelView, &cachedModelView_, sizeof(glm::mat4)) == 0;
    for (size_t i = 0; same && i < now.size(); i++) {
      same = std::fabs(double(now[i]) - double(cachedCamera_[i])) <= kCameraTolerance;
    }
    if (same) return;
    cachedModelView_ = modelView;
    cachedCamera_ = now;
  }
  LensTimes times = LensTimes::Of(stabilizer, time);
  // Has to come before batch_.Begin, which takes the times as they are then.
  if (stabilizer != nullptr && stabilizer->CheckSweepBoundary(time, true)) times.sweep = 0.0;
  const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
  const glm::quat c = stabilizer != nullptr ? stabilizer->GetDirectionalQuaternion(times.lens0) : identity;
  const glm::mat3 c3(params_.modelRotation);
  const glm::mat3 c3inv = glm::inverse(c3);

  // Culling works on a separate camera so that the caller's field of view is untouched. The
  // widening must follow CopyParametersTo, which would otherwise overwrite it.
  Oryol::PerspectiveCamera culling(perspective->GetFov(), perspective->GetAspect(), perspective->GetNear(),
                                   perspective->GetFar(), "PerspectiveCamera", glm::vec3(0, 1, 0));
  perspective->CopyParametersTo(culling);
  culling.SetFov(culling.GetFov() + kFrustumWidening);
  const glm::mat3 r = stabilizer != nullptr ? glm::mat3_cast(stabilizer->GetStabilizedQuaternion(times.lens0))
                                            : glm::mat3(1.0f);
  // With the model-view and stabilising rotations folded in, the planes are in the sphere's own
  // space and positions_ can be tested without transforming them.
  const Oryol::Frustum frustum(culling.GetProjectionMatrix() * modelView * glm::mat4(c3inv * r * c3));

  std::fill(timed_.begin(), timed_.end(), false);
  visibleIndices_.clear();
  batch_.Begin(times);
  for (const std::array<uint16_t, 3>& t : triangles_) {
    const uint16_t corners[3] = {t[2], t[1], t[0]};
    bool inside = false;
    // One corner inside keeps the whole triangle, so those crossing the edge of the view leave no
    // gaps.
    for (uint16_t k : corners) inside = inside || frustum.IsPointInside(positions_[k]);
    if (!inside) continue;
    for (uint16_t k : corners) {
      visibleIndices_.push_back(k);
      // Shared vertices are timed once, but their index is still needed for each triangle, so the
      // push comes before this test.
      if (timed_[k]) continue;
      timed_[k] = true;
      batch_.Add(k, true, texCoords_[k].y);
    }
  }
  if (!batch_.ResolveAll(stabilizer, [this](SequenceStabilizer& s, const std::vector<double>& t) {
        return QueryOrientations(s, t);
      })) {
    // Returning before the upload keeps visibleIndexCount_ matched to the indices already in the
    // buffer.
    return;
  }
  // Vertices outside the view keep older matrices, which no uploaded index refers to. Each vertex
  // was added once, so the order of entries does not matter here.
  for (const VertexTimeEntry& entry : batch_.Entries()) {
    // The model rotation is applied first and undone last; when it is the identity this is simply
    // c times the vertex's orientation.
    orientations_[entry.vertex] = c3inv * glm::mat3_cast(c * entry.orientation) * c3;
  }
  visibleIndexCount_ = UploadVisibleGeometry(*gfx(), drawState, orientations_, visibleIndices_);
}

}  // namespace orxrender
