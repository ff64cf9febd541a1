// Per-vertex rolling-shutter timing of the dynamic-vertex fisheye objects.
// Every vertex that a lens sees samples one image row of that lens; the row
// with fraction v (0 top, 1 bottom) was exposed at
//   t_L - sweep / 2 + v * sweep,
// t_L being the stabiliser's exposure-centred gyro time of the frame for lens
// L and sweep its rolling-shutter sweep time. All times of one update go to
// the stabiliser in one call, sorted ascending; the working lists are kept
// between updates so that a frame allocates nothing once they have grown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include "Gfx/GfxSetup.h"

namespace Oryol {
class Gfx;
}

namespace orxrender {

class SequenceStabilizer;
class SphericalRenderObject;

// The lens times of a frame, milliseconds.
struct LensTimes {
  double lens0 = 0.0;
  double lens1 = 0.0;
  double sweep = 0.0;

  // From the stabiliser; without one both lens times are the frame time and
  // the sweep is 0.
  static LensTimes Of(SequenceStabilizer* stabilizer, double frameTime);
  // The exposure time of image row fraction v of lens 0 (lens0 true) or 1.
  double At(bool lens0, float v) const { return (lens0 ? this->lens0 : lens1) - sweep / 2.0 + double(v) * sweep; }
};

// The sequence stabiliser that answers per vertex: stabilisation on, the
// dynamic-vertex flag set, a stabiliser attached and it a sequence
// stabiliser; else null (the object then takes the whole-frame rotation).
SequenceStabilizer* PerVertexStabilizer(SphericalRenderObject& object, bool dynamicVertex);

// The instance layout of the per-vertex orientation mesh (three float3
// columns, stepped per vertex).
Oryol::VertexLayout OrientationLayout();
// The streamed orientation mesh over the list (one vertex per matrix).
Oryol::Id CreateOrientationMesh(Oryol::Gfx& gfx, const std::vector<glm::mat3>& orientations);
// The pipeline template of the dynamic-vertex objects: the static layout and
// the orientation layout, a depth-only 16-bit depth buffer, the display's
// sample count, triangles; blending, depth and culling at the defaults.
Oryol::PipelineSetup DynamicVertexPipeline(Oryol::Gfx& gfx, const Oryol::VertexLayout& staticLayout);
// Whether a mesh of (columns + 1) x (rows + 1) vertices can be indexed with
// 16 bits; if not, an error line names the object and nothing is drawn.
bool FitsSixteenBitIndices(const std::string& object, int32_t columns, int32_t rows);

// The stabiliser's orientations for ascending times, one call.
std::vector<glm::quat> QueryStabilizerOrientations(SequenceStabilizer& stabilizer, const std::vector<double>& times);

// Rewrites the orientation mesh (mesh slot 1) and, when there are any, the
// visible indices of the static mesh (slot 0); returns the index count.
int32_t UploadVisibleGeometry(Oryol::Gfx& gfx, const Oryol::DrawState& drawState,
                              const std::vector<glm::mat3>& orientations, const std::vector<uint16_t>& indices);

// Position float3 and texcoord0 float2: the stitch objects' grid.
Oryol::VertexLayout GridLayout();
// The sphere direction every vertex of a grid (built in GridLayout) stands
// for: colatitude (1 - v) pi, longitude u span + start, direction
// (-sin lon sin colat, cos colat, cos lon sin colat).
std::vector<glm::vec3> GridDirections(const Oryol::SetupAndData<Oryol::MeshSetup>& grid, float span, float start);

// One timed vertex of an update.
struct VertexTimeEntry {
  uint16_t vertex = 0;
  double time = 0.0;
  bool lens0 = true;
  // Sphere objects: the entry is one of the two of a seam-band vertex; the
  // second one names the first as its partner (-1: none).
  bool blend = false;
  int32_t partner = -1;
  float z = 0.0f;
  glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
};

// The entries of one update and their batch query.
class VertexTimingBatch {
 public:
  // Starts an update for the lens times (the lists keep their storage).
  void Begin(const LensTimes& times);
  // Appends an entry for the vertex seen by lens 0 (lens0) or 1 at image row
  // fraction v; returns its index.
  int32_t Add(uint16_t vertex, bool lens0, float v);
  std::vector<VertexTimeEntry>& Entries() { return entries_; }
  // The entry indices in ascending time (stable for equal times).
  const std::vector<int32_t>& SortedOrder() const { return order_; }

  using Query = std::function<std::vector<glm::quat>(SequenceStabilizer&, const std::vector<double>&)>;
  // Sorts the entries by time and gives each its orientation: the i-th
  // sorted entry the i-th quaternion that `query` of the stabiliser answers
  // for the sorted times (identities without a stabiliser). Returns the
  // number of quaternions given; when that is fewer than the entries the
  // orientations are left as they were.
  size_t Resolve(SequenceStabilizer* stabilizer, const Query& query);
  // Resolve for the sphere objects: fewer quaternions than entries log
  // "expect quat list size: N, got: M" at severity E and give false.
  bool ResolveAll(SequenceStabilizer* stabilizer, const Query& query);

 private:
  LensTimes times_;
  std::vector<VertexTimeEntry> entries_;
  std::vector<int32_t> order_;
  std::vector<double> sortedTimes_;
};

}  // namespace orxrender
