/*
 * Builds indexed triangle meshes for spheres, sphere patches and planes. Each public builder works
 * out its angle steps and matrices, then gives buildGrid a callback that writes one vertex.
 * buildGrid checks the size, runs the callback row by row and joins the cells in the corner order
 * it was handed. Both ends of every row and column are stored, so a grid has one more vertex than
 * cells each way. Column and row counts are used as divisors and have to be at least 1. A grid too
 * large for its index type comes back as an empty result.
 */
#include "Util/GeometryBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

#include <glm/gtc/matrix_transform.hpp>

#include "Assets/Gfx/MeshBuilder.h"
#include "Core/Assertion.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

using Oryol::MeshBuilder;
using Oryol::MeshSetup;
using Oryol::SetupAndData;
using Oryol::VertexAttr;
using Oryol::VertexLayout;

constexpr float kPi = 3.14159265358979323846f;
constexpr uint64_t kMaxVertices = 65536;  // what 16-bit indices address

// The corners of the cell below and right of vertex (i, j): A (i, j),
// E (i, j'), B (i + 1, j), D (i + 1, j'), with j' the next column (column 0
// after the last one on a closed sphere).
enum Corner : uint8_t { A, E, B, D };
using CellTriangles = std::array<Corner, 6>;
// Each list holds two triangles, and its order fixes both the diagonal and the winding. Sphere
// cells are split along E-B, plane and patch cells along A-D. In grid terms the patch triangles
// turn the opposite way to the other two, so swapping lists would flip which side counts as the
// front.
constexpr CellTriangles kSphereCells = {A, E, B, E, D, B};
constexpr CellTriangles kPlaneCells = {A, D, B, A, E, D};
constexpr CellTriangles kPatchCells = {A, B, D, A, D, E};

// Writes the attributes of vertex `index`, the one of row i and column j.
using VertexFunction = std::function<void(MeshBuilder& mesh, int32_t index, unsigned i, unsigned j)>;

// The grid-and-index core of every mesh here.
SetupAndData<MeshSetup> buildGrid(const char* what, unsigned columns, unsigned rows, const VertexLayout& layout,
                                  const CellTriangles& cells, bool closeColumns, const VertexFunction& vertex) {
  // Worked out in 64 bits so that large counts do not wrap in 32 bits ahead of the comparison. 255
  // x 255 cells need exactly 65536 vertices and pass; 256 x 255 need 65792 and are refused.
  const uint64_t vertexCount = (uint64_t(columns) + 1) * (uint64_t(rows) + 1);
  if (vertexCount > kMaxVertices) {
    LLOG(ERROR) << what << ": " << columns << " x " << rows << " cells need " << vertexCount
                << " vertices, more than 16-bit indices address (" << kMaxVertices << ")";
    return {};
  }
  MeshBuilder mesh;
  mesh.Layout = layout;
  mesh.NumVertices = static_cast<int32_t>(vertexCount);
  // Two triangles per cell make six indices: 100 x 50 cells give 30000.
  mesh.NumIndices = static_cast<int32_t>(6 * uint64_t(columns) * rows);
  mesh.IndexType = Oryol::IndexType::Index16;
  mesh.PrimitiveGroups.Add(Oryol::PrimitiveGroup(0, mesh.NumIndices));
  mesh.Begin();
  // Vertices lie row after row, so (i, j) has number i * stride + j. With 100 columns the stride
  // is 101, and vertex (2, 3) is number 205.
  const unsigned stride = columns + 1;
  for (unsigned i = 0; i <= rows; i++) {
    for (unsigned j = 0; j <= columns; j++) vertex(mesh, static_cast<int32_t>(i * stride + j), i, j);
  }
  int32_t n = 0;
  for (unsigned i = 0; i < rows; i++) {
    for (unsigned j = 0; j < columns; j++) {
      // On a closed sphere the last cell of a row returns to column 0, so with 100 columns cell 99
      // joins columns 99 and 0. The vertices stored at j = columns are then written but not
      // indexed. An open grid does use them.
      const unsigned next = (closeColumns && j + 1 == columns) ? 0 : j + 1;
      const uint32_t corner[4] = {i * stride + j, i * stride + next, (i + 1) * stride + j, (i + 1) * stride + next};
      for (Corner c : cells) mesh.Index(n++, corner[c]);
    }
  }
  return mesh.Build();
}

// theta runs from +y at 0 to -y at pi. phi turns about y, starting at +z and passing -x at pi / 2,
// so theta = phi = pi / 2 gives (-1, 0, 0).
glm::vec3 sphereDirection(float theta, float phi) {
  const float s = std::sin(theta);
  return glm::vec3(-s * std::sin(phi), std::cos(theta), s * std::cos(phi));
}

// The third component of 1 lets the matrix shift as well as scale. There is no division by the
// third component of the result, so t has to be affine.
glm::vec2 transformed(const glm::mat3& t, float s, float u) {
  const glm::vec3 r = t * glm::vec3(s, u, 1.0f);
  return glm::vec2(r.x, r.y);
}

// Rounds through a float in memory: GCC may otherwise keep the double.
float toFloat(double v) {
  volatile float f = static_cast<float>(v);
  return f;
}

}  // namespace

SetupAndData<MeshSetup> BuildEquiSphere(float radius, unsigned columns, unsigned rows, const VertexLayout& layout,
                                        int halfTurn, ImageLayout imageLayout, const glm::mat4& model) {
  const float rowStep = kPi / static_cast<float>(rows);
  // Just the value 1 selects the half sphere. Its columns then span pi, from -x through -z to +x,
  // instead of a full turn that begins at +z.
  const bool half = halfTurn == 1;
  const float columnStep = (half ? kPi : 2 * kPi) / static_cast<float>(columns);
  const float phi0 = half ? kPi / 2 : 0.0f;
  const glm::mat3 t = LayoutTextureTransform(imageLayout);
  const bool texcoord = layout.Contains(VertexAttr::TexCoord0);
  // The columns stay open because the last one needs s = 1 where the first has s = 0, even where
  // both lie at the same place. Closing them would run the whole image backwards across the last
  // cell.
  return buildGrid("BuildEquiSphere", columns, rows, layout, kSphereCells, false,
                   [&](MeshBuilder& mesh, int32_t v, unsigned i, unsigned j) {
                     const glm::vec3 d = radius * sphereDirection(float(i) * rowStep, float(j) * columnStep + phi0);
                     const glm::vec4 p = model * glm::vec4(d, 1.0f);
                     mesh.Vertex(v, VertexAttr::Position, p.x, p.y, p.z);
                     if (texcoord) {
                       const glm::vec2 uv = transformed(t, float(j) / float(columns), float(i) / float(rows));
                       mesh.Vertex(v, VertexAttr::TexCoord0, uv.x, uv.y);
                     }
                   });
}

SetupAndData<MeshSetup> BuildDoubleFisheyeSphere(float radius, unsigned columns, unsigned rows,
                                                 const VertexLayout& layout, const FisheyeModel& fisheye,
                                                 const glm::mat4& model, ImageLayout imageLayout) {
  // The callback writes both coordinate sets without testing the layout, so the layout has to
  // contain them.
  o_assert(layout.Contains(VertexAttr::TexCoord0));
  o_assert(layout.Contains(VertexAttr::TexCoord1));
  const glm::mat4 r0 = fisheye.GetModel(0).RotateMatrix();
  // Lens 1 gets an extra half turn about z between the base rotation and its own rotation, which
  // takes (x, y, z) to (-x, -y, z).
  const glm::mat4 r1 = fisheye.GetModel(1).RotateMatrix() * glm::rotate(glm::mat4(1.0f), kPi, glm::vec3(0, 0, 1));
  const glm::mat4 l0 = r0 * FisheyeBaseRotation();
  const glm::mat4 l1 = r1 * FisheyeBaseRotation();
  // The second flag of the model is lens 0's mirror flag.
  const glm::mat3 t0 = LensTextureTransform(imageLayout, 0, fisheye.fisheyeFlag2);
  const glm::mat3 t1 = LensTextureTransform(imageLayout, 1, false);
  const float rowStep = kPi / static_cast<float>(rows);
  const float columnStep = 2 * kPi / static_cast<float>(columns);
  return buildGrid("BuildDoubleFisheyeSphere", columns, rows, layout, kSphereCells, true,
                   [&](MeshBuilder& mesh, int32_t v, unsigned i, unsigned j) {
                     const glm::vec3 d = radius * sphereDirection(float(i) * rowStep, float(j) * columnStep);
                     // With w = 0 a translation in the model matrix has no effect, so the sphere
                     // stays centred and p can serve as a direction for both lenses.
                     // BuildEquiSphere uses w = 1 and does follow a translation.
                     const glm::vec4 p = model * glm::vec4(d, 0.0f);
                     mesh.Vertex(v, VertexAttr::Position, p.x, p.y, p.z);
                     float s = 0.0f, u = 0.0f;
                     fisheye.Project(0, glm::vec3(l0 * p), &s, &u);
                     const glm::vec2 uv0 = transformed(t0, s, u);
                     mesh.Vertex(v, VertexAttr::TexCoord0, uv0.x, uv0.y);
                     fisheye.Project(1, glm::vec3(l1 * p), &s, &u);
                     const glm::vec2 uv1 = transformed(t1, s, u);
                     mesh.Vertex(v, VertexAttr::TexCoord1, uv1.x, uv1.y);
                   });
}

SetupAndData<MeshSetup> BuildSingleFisheyeSphere(float radius, unsigned columns, unsigned rows,
                                                 const VertexLayout& layout, const FisheyeImageModel& lens,
                                                 const glm::mat4& model) {
  o_assert(layout.Contains(VertexAttr::TexCoord0));
  // The model matrix goes into the lens lookup alone, while the positions stay unturned, so it
  // moves the picture over the sphere. In BuildDoubleFisheyeSphere it moves the vertices, and the
  // lookup follows their new positions.
  const glm::mat4 q = lens.RotateMatrix() * FisheyeBaseRotation() * model;
  const float rowStep = kPi / static_cast<float>(rows);
  const float columnStep = 2 * kPi / static_cast<float>(columns);
  return buildGrid("BuildSingleFisheyeSphere", columns, rows, layout, kSphereCells, true,
                   [&](MeshBuilder& mesh, int32_t v, unsigned i, unsigned j) {
                     const glm::vec3 d = radius * sphereDirection(float(i) * rowStep, float(j) * columnStep);
                     mesh.Vertex(v, VertexAttr::Position, d.x, d.y, d.z);
                     float s = 0.0f, u = 0.0f;
                     lens.Project(glm::vec3(q * glm::vec4(d, 0.0f)), &s, &u);
                     mesh.Vertex(v, VertexAttr::TexCoord0, s, u);
                   });
}

SetupAndData<MeshSetup> BuildPlane(unsigned columns, unsigned rows, const VertexLayout& layout,
                                   const glm::mat3& texture) {
  const bool texcoord = layout.Contains(VertexAttr::TexCoord0);
  return buildGrid("BuildPlane", columns, rows, layout, kPlaneCells, false,
                   [&](MeshBuilder& mesh, int32_t v, unsigned i, unsigned j) {
                     const float s = float(j) / float(columns), t = float(i) / float(rows);
                     // Takes 0..1 to -1..1 on both axes, so row 0 lies at y = -1. Two columns give
                     // x = -1, 0 and 1.
                     mesh.Vertex(v, VertexAttr::Position, (s - 0.5f) * 2.0f, (t - 0.5f) * 2.0f, 0.0f);
                     if (texcoord) {
                       const glm::vec2 uv = transformed(texture, s, t);
                       mesh.Vertex(v, VertexAttr::TexCoord0, uv.x, uv.y);
                     }
                   });
}

SetupAndData<MeshSetup> BuildSpherePatch(float radius, float horizontalSpan, float verticalSpan, unsigned columns,
                                         unsigned rows, const VertexLayout& layout, const glm::mat4& model) {
  const float rowStep = verticalSpan / static_cast<float>(rows);
  const float columnStep = horizontalSpan / static_cast<float>(columns);
  const bool texcoord = layout.Contains(VertexAttr::TexCoord0);
  return buildGrid("BuildSpherePatch", columns, rows, layout, kPatchCells, false,
                   [&](MeshBuilder& mesh, int32_t v, unsigned i, unsigned j) {
                     // Centres the angles on zero: a vertical span of 1 in 4 rows gives -0.5,
                     // -0.25, 0, 0.25 and 0.5. The subtraction is done in double and rounded to
                     // float once.
                     const float a = toFloat(double(float(i) * rowStep) - double(verticalSpan) * 0.5);
                     const float b = toFloat(double(float(j) * columnStep) - double(horizontalSpan) * 0.5);
                     // x and z are sines of independent angles, and y is what remains to reach
                     // length 1. The middle, a = b = 0, becomes (0, -1, 0) times the radius, so
                     // the patch is centred on -y before the model matrix. At a = b = 60 degrees
                     // the squares already add up to 1.5, so y is held at 0.
                     const float s = std::sin(a);
                     const float x = std::sin(b);
                     // Beyond the sphere (the corners of wide patches) the
                     // point stays in the plane of the centre, not NaN.
                     const float y = std::sqrt(std::max(0.0f, 1.0f - x * x - s * s));
                     const glm::vec4 p = model * glm::vec4(x * radius, -y * radius, s * radius, 1.0f);
                     mesh.Vertex(v, VertexAttr::Position, p.x, p.y, p.z);
                     if (texcoord) mesh.Vertex(v, VertexAttr::TexCoord0, float(j) / float(columns), float(i) / float(rows));
                   });
}

}  // namespace orxrender
