/*
 * Gives each vertex of a fisheye mesh the orientation that held when its image row was exposed,
 * and streams those orientations to the GPU beside a static mesh. An update takes its lens times
 * from LensTimes::Of, hands them to Begin, adds one entry per timed vertex, then resolves all
 * entries with a single query. Resolve needs the entries complete, because it sorts and answers
 * them as one batch. The remaining helpers build the layouts, pipeline and buffers, where slot 0
 * is the static mesh and slot 1 the orientations.
 */
#include "RenderObject/Fisheye/VertexTiming.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "Gfx/Gfx.h"
#include "RenderObject/SphericalRenderObject.h"
#include "Stabilization/SequenceStabilizer.h"
#include "llog/llog.h"

namespace orxrender {

// Three Float3 attributes match the three columns of a glm::mat3 in memory, so matrix lists upload
// byte for byte; the layout and the element type must change together.
Oryol::VertexLayout OrientationLayout() {
  Oryol::VertexLayout layout;
  layout.Add(Oryol::VertexAttr::Instance0, Oryol::VertexFormat::Float3);
  layout.Add(Oryol::VertexAttr::Instance1, Oryol::VertexFormat::Float3);
  layout.Add(Oryol::VertexAttr::Instance2, Oryol::VertexFormat::Float3);
  return layout;
}

// The vertex count is fixed here by the list's size, so later uploads through
// UploadVisibleGeometry must not outgrow it.
Oryol::Id CreateOrientationMesh(Oryol::Gfx& gfx, const std::vector<glm::mat3>& orientations) {
  const auto n = static_cast<int32_t>(orientations.size());
  Oryol::MeshSetup setup = Oryol::MeshSetup::FromData(Oryol::Usage::Stream);
  setup.Layout = OrientationLayout();
  setup.NumVertices = n;
  setup.AddPrimitiveGroup(Oryol::PrimitiveGroup(0, n));
  return gfx.CreateResource(setup, orientations.data(), static_cast<int32_t>(n * sizeof(glm::mat3)));
}

Oryol::PipelineSetup DynamicVertexPipeline(Oryol::Gfx& gfx, const Oryol::VertexLayout& staticLayout) {
  Oryol::PipelineSetup pipeline;
  pipeline.Layouts[0] = staticLayout;
  pipeline.Layouts[1] = OrientationLayout();
  pipeline.BlendState.DepthFormat = Oryol::PixelFormat::D16;
  pipeline.RasterizerState.SampleCount = gfx.GfxSetup().SampleCount;
  pipeline.PrimType = Oryol::PrimitiveType::Triangles;
  return pipeline;
}

bool FitsSixteenBitIndices(const std::string& object, int32_t columns, int32_t rows) {
  // Widening to 64 bits before multiplying keeps large grids from overflowing. A 400 x 200 grid
  // needs 401 * 201 = 80601 vertices and is refused; exactly 65536 still fits, as the highest
  // index is then 65535.
  const int64_t vertices = (int64_t(columns) + 1) * (int64_t(rows) + 1);
  if (columns > 0 && rows > 0 && vertices <= 65536) return true;
  LLOG(ERROR) << object << ": a mesh of " << columns << " x " << rows << " cells needs " << vertices
              << " vertices, more than 16-bit indices address; nothing is drawn";
  return false;
}

int32_t UploadVisibleGeometry(Oryol::Gfx& gfx, const Oryol::DrawState& drawState,
                              const std::vector<glm::mat3>& orientations, const std::vector<uint16_t>& indices) {
  gfx.UpdateVertices(drawState.Mesh[1], orientations.data(), int32_t(orientations.size() * sizeof(glm::mat3)));
  // With no visible indices the old index buffer stays in place, and the returned 0 is what says
  // that there is nothing to draw.
  if (!indices.empty()) gfx.UpdateIndices(drawState.Mesh[0], indices.data(), int32_t(indices.size() * sizeof(uint16_t)));
  return static_cast<int32_t>(indices.size());
}

Oryol::VertexLayout GridLayout() {
  Oryol::VertexLayout layout;
  layout.Add(Oryol::VertexAttr::Position, Oryol::VertexFormat::Float3);
  layout.Add(Oryol::VertexAttr::TexCoord0, Oryol::VertexFormat::Float2);
  return layout;
}

std::vector<glm::vec3> GridDirections(const Oryol::SetupAndData<Oryol::MeshSetup>& grid, float span, float start) {
  const Oryol::VertexLayout& layout = grid.Setup.Layout;
  const uint8_t* bytes = grid.Data.Data() + grid.Setup.VertexDataOffset;
  const size_t stride = size_t(layout.GetByteSize());
  const size_t offset = size_t(layout.OffsetOf(layout.IndexOf(Oryol::VertexAttr::TexCoord0)));
  std::vector<glm::vec3> out(size_t(grid.Setup.NumVertices));
  for (size_t v = 0; v < out.size(); v++) {
    float uv[2];
    // Copied with memcpy because the raw bytes carry no alignment guarantee for float.
    std::memcpy(uv, bytes + v * stride + offset, sizeof(uv));
    // For example, v = 1 gives colatitude 0 and the direction (0, 1, 0), while v = 0.5 at
    // longitude 0 gives (0, 0, 1).
    const float colat = (1.0f - uv[1]) * 3.14159265358979323846f, lon = uv[0] * span + start;
    out[v] = glm::vec3(-std::sin(lon) * std::sin(colat), std::cos(colat), std::cos(lon) * std::sin(colat));
  }
  return out;
}

LensTimes LensTimes::Of(SequenceStabilizer* stabilizer, double frameTime) {
  LensTimes t;
  if (stabilizer == nullptr) {
    t.lens0 = t.lens1 = frameTime;
    return t;
  }
  t.lens0 = stabilizer->GetGyroTimestamp(frameTime);
  t.lens1 = stabilizer->GetSecondaryGyroTimestamp(frameTime);
  t.sweep = stabilizer->GetSweepTimeMs();
  return t;
}

SequenceStabilizer* PerVertexStabilizer(SphericalRenderObject& object, bool dynamicVertex) {
  if (!object.IsStabilizerEnabled() || !dynamicVertex || !object.GetStabilizer()) return nullptr;
  return object.GetStabilizer()->AsSequenceStabilizer();
}

// SortedOrder still describes the previous update until Resolve runs again.
void VertexTimingBatch::Begin(const LensTimes& times) {
  times_ = times;
  entries_.clear();
}

int32_t VertexTimingBatch::Add(uint16_t vertex, bool lens0, float v) {
  VertexTimeEntry e;
  e.vertex = vertex;
  e.lens0 = lens0;
  // The time is fixed now, from the times given to Begin. With a lens time of 100, a sweep of 20
  // and v = 0.25 it is 100 - 10 + 5 = 95.
  e.time = times_.At(lens0, v);
  entries_.push_back(e);
  return static_cast<int32_t>(entries_.size() - 1);
}

std::vector<glm::quat> QueryStabilizerOrientations(SequenceStabilizer& stabilizer, const std::vector<double>& times) {
  return stabilizer.GetMultipleStabilizerQuaternions(times);
}

size_t VertexTimingBatch::Resolve(SequenceStabilizer* stabilizer, const Query& query) {
  order_.resize(entries_.size());
  std::iota(order_.begin(), order_.end(), 0);
  // Indices are sorted instead of entries, so the positions returned by Add, and partner links
  // built on them, stay valid. Times 30, 10, 20 give the order 1, 2, 0, and the first quaternion
  // then goes to entry 1.
  std::stable_sort(order_.begin(), order_.end(),
                   [this](int32_t a, int32_t b) { return entries_[a].time < entries_[b].time; });
  sortedTimes_.clear();
  for (int32_t i : order_) sortedTimes_.push_back(entries_[i].time);
  if (stabilizer == nullptr) {
    for (VertexTimeEntry& e : entries_) e.orientation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return entries_.size();
  }
  const std::vector<glm::quat> quats = query(*stabilizer, sortedTimes_);
  // Leaving before the first write avoids a mix of new and old orientations. Surplus quaternions
  // are ignored here, but the returned count reveals them.
  if (quats.size() < entries_.size()) return quats.size();
  for (size_t i = 0; i < order_.size(); i++) entries_[order_[i]].orientation = quats[i];
  return quats.size();
}

bool VertexTimingBatch::ResolveAll(SequenceStabilizer* stabilizer, const Query& query) {
  const size_t expected = entries_.size();
  const size_t got = Resolve(stabilizer, query);
  // A surplus passes: with 10 entries, 11 quaternions succeed and 9 fail.
  if (got >= expected) return true;
  LLOG(ERROR) << "expect quat list size: " << expected << ", got: " << got;
  return false;
}

}  // namespace orxrender
