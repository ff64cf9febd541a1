// The static meshes: vertex and index counts, triangle order and winding,
// positions against the closed forms of the sphere, plane and patch, the
// translation rule of each builder, texture coordinates per image layout,
// and the refusals (16-bit index range, missing texture coordinates).
#include "Util/GeometryBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "Source/FisheyeResolve.h"
#include "Source/tests/log_lines.h"

namespace {

using namespace orxrender;
using Oryol::VertexAttr;
using Oryol::VertexFormat;
using Oryol::VertexLayout;

constexpr float kPi = 3.14159265358979323846f;
// Two 200-degree lenses of 1920 x 1920 side by side, the second turned round.
const char* const kTwoLenses =
    "2_960.000_960.000_960.000_0.000_0.000_0.000_960.000_2880.000_960.000_0.000_0.000_180.000_3840_1920_516";

VertexLayout layoutOf(bool tc0, bool tc1) {
  VertexLayout l;
  l.Add(VertexAttr::Position, VertexFormat::Float3);
  if (tc0) l.Add(VertexAttr::TexCoord0, VertexFormat::Float2);
  if (tc1) l.Add(VertexAttr::TexCoord1, VertexFormat::Float2);
  return l;
}

// The vertices and indices of a built mesh, read back from its bytes.
struct Mesh {
  int vertexCount = 0;
  int indexCount = 0;
  std::vector<glm::vec3> position;
  std::vector<glm::vec2> tc0, tc1;
  std::vector<uint16_t> index;

  explicit Mesh(const Oryol::SetupAndData<Oryol::MeshSetup>& built) {
    const Oryol::MeshSetup& s = built.Setup;
    vertexCount = s.NumVertices;
    indexCount = s.NumIndices;
    if (vertexCount == 0) return;
    const uint8_t* data = built.Data.Data();
    const VertexLayout& l = s.Layout;
    auto read = [&](int v, VertexAttr::Code attr, float* out, int n) {
      std::memcpy(out, data + v * l.GetByteSize() + l.OffsetOf(l.IndexOf(attr)), size_t(n) * sizeof(float));
    };
    for (int v = 0; v < vertexCount; v++) {
      glm::vec3 p;
      read(v, VertexAttr::Position, &p.x, 3);
      position.push_back(p);
      glm::vec2 t(0.0f);
      if (l.Contains(VertexAttr::TexCoord0)) {
        read(v, VertexAttr::TexCoord0, &t.x, 2);
        tc0.push_back(t);
      }
      if (l.Contains(VertexAttr::TexCoord1)) {
        read(v, VertexAttr::TexCoord1, &t.x, 2);
        tc1.push_back(t);
      }
    }
    const uint16_t* idx = reinterpret_cast<const uint16_t*>(data + s.IndexDataOffset);
    index.assign(idx, idx + indexCount);
    EXPECT_EQ(s.IndicesType, Oryol::IndexType::Index16);
    EXPECT_EQ(s.NumPrimitiveGroups(), 1);
    EXPECT_EQ(s.PrimitiveGroup(0).BaseElement, 0);
    EXPECT_EQ(s.PrimitiveGroup(0).NumElements, indexCount);
  }
  std::vector<uint16_t> triangle(int t) const { return {index[3 * t], index[3 * t + 1], index[3 * t + 2]}; }
};

void expectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

std::shared_ptr<FisheyeModel> twoLenses() { return ZedeVazurozaRer::Func::ResolveFisheyeModel(kTwoLenses); }

Mesh equiSphere(unsigned s, unsigned n, int half, ImageLayout layout = ImageLayout(),
                const glm::mat4& m = glm::mat4(1.0f), float r = 1.0f) {
  return Mesh(BuildEquiSphere(r, s, n, layoutOf(true, false), half, layout, m));
}
Mesh doubleSphere(unsigned s, unsigned n, const glm::mat4& m = glm::mat4(1.0f), float r = 1.0f) {
  return Mesh(BuildDoubleFisheyeSphere(r, s, n, layoutOf(true, true), *twoLenses(), m, ImageLayout()));
}
Mesh singleSphere(unsigned s, unsigned n, const glm::mat4& m = glm::mat4(1.0f), float r = 1.0f) {
  return Mesh(BuildSingleFisheyeSphere(r, s, n, layoutOf(true, false), twoLenses()->GetModel(0), m));
}
Mesh patch(float h, float v, unsigned c, unsigned rows, const glm::mat4& m = glm::mat4(1.0f), float r = 1.0f) {
  return Mesh(BuildSpherePatch(r, h, v, c, rows, layoutOf(true, false), m));
}

// Grid sizes, first triangles and the closing column of the spheres.
TEST(GeometryBuilder, SphereGridsAndTriangleOrder) {
  ASSERT_TRUE(twoLenses());
  const struct {
    const char* what;
    Mesh mesh;
    std::vector<std::vector<uint16_t>> firstTriangles;
    std::vector<uint16_t> lastColumnTriangles;  // the two of cell (0, 3)
  } cases[] = {
      {"equi", equiSphere(4, 2, 0), {{0, 1, 5}, {1, 6, 5}}, {3, 4, 8, 4, 9, 8}},
      {"double fisheye", doubleSphere(4, 2), {{0, 1, 5}, {1, 6, 5}}, {3, 0, 8, 0, 5, 8}},
      {"single fisheye", singleSphere(4, 2), {{0, 1, 5}, {1, 6, 5}}, {3, 0, 8, 0, 5, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.mesh.vertexCount, 15);
    EXPECT_EQ(c.mesh.indexCount, 48);
    EXPECT_EQ(c.mesh.triangle(0), c.firstTriangles[0]);
    EXPECT_EQ(c.mesh.triangle(1), c.firstTriangles[1]);
    const std::vector<uint16_t> last(c.mesh.index.begin() + 18, c.mesh.index.begin() + 24);
    EXPECT_EQ(last, c.lastColumnTriangles);
  }
  // The closed spheres write column 4 but never index it.
  for (const Mesh* m : {&cases[1].mesh, &cases[2].mesh}) {
    const std::set<uint16_t> used(m->index.begin(), m->index.end());
    for (uint16_t v : {4, 9, 14}) EXPECT_EQ(used.count(v), 0u) << v;
  }
}

// Positions against r d(theta, phi): the full turn, the half turn (from -X
// through +Z to +X on the equator), the degenerate top row and the radius.
TEST(GeometryBuilder, SpherePositionsFollowTheDirectionConvention) {
  const float r = 2.5f;
  const Mesh full = equiSphere(4, 2, 0, ImageLayout(), glm::mat4(1.0f), r);
  const Mesh half = equiSphere(4, 2, 1, ImageLayout(), glm::mat4(1.0f), r);
  // Middle row (theta = 90 degrees): phi 0 +Z, 90 -X, 180 -Z, 270 +X, 360 +Z.
  const glm::vec3 ring[] = {{0, 0, r}, {-r, 0, 0}, {0, 0, -r}, {r, 0, 0}, {0, 0, r}};
  for (int j = 0; j < 5; j++) expectNear(full.position[size_t(5 + j)], ring[j]);
  // The half turn from phi = 90 to 270 degrees.
  const glm::vec3 halfRing[] = {{-r, 0, 0}, {-r * 0.7071068f, 0, -r * 0.7071068f}, {0, 0, -r},
                                {r * 0.7071068f, 0, -r * 0.7071068f}, {r, 0, 0}};
  for (int j = 0; j < 5; j++) expectNear(half.position[size_t(5 + j)], halfRing[j]);
  for (const Mesh* m : {&full, &half}) {
    for (int j = 0; j < 5; j++) {
      expectNear(m->position[size_t(j)], glm::vec3(0, r, 0));        // top pole
      expectNear(m->position[size_t(10 + j)], glm::vec3(0, -r, 0));  // bottom pole
    }
    // The top row's triangles are degenerate: two corners at the pole.
    for (int t = 0; t < 8; t += 2) {
      const auto tri = m->triangle(t);
      EXPECT_LT(tri[0], 5);
      EXPECT_LT(tri[1], 5);
    }
  }
  const Mesh dense = doubleSphere(24, 12, glm::mat4(1.0f), r);
  for (const glm::vec3& p : dense.position) EXPECT_NEAR(glm::length(p), r, 1e-5f);
}

// Seen from the centre every non-degenerate triangle of a sphere turns the
// same way.
TEST(GeometryBuilder, SphereTrianglesShareOneWinding) {
  ASSERT_TRUE(twoLenses());
  const struct {
    const char* what;
    Mesh mesh;
  } cases[] = {{"equi", equiSphere(36, 18, 0)},
               {"equi half turn", equiSphere(36, 18, 1)},
               {"double fisheye", doubleSphere(36, 18)},
               {"single fisheye", singleSphere(36, 18)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int positive = 0, negative = 0;
    for (int t = 0; t < c.mesh.indexCount / 3; t++) {
      const auto tri = c.mesh.triangle(t);
      const glm::vec3 a = c.mesh.position[tri[0]], b = c.mesh.position[tri[1]], d = c.mesh.position[tri[2]];
      const glm::vec3 n = glm::cross(b - a, d - a);
      if (glm::length(n) < 1e-7f) continue;  // at a pole
      (glm::dot(n, a + b + d) > 0 ? positive : negative)++;
    }
    EXPECT_GT(positive + negative, 36 * 16);
    EXPECT_TRUE(positive == 0 || negative == 0) << positive << " " << negative;
  }
}

// The model matrix's translation moves the equirectangular sphere and the
// patch, not the double-fisheye sphere (direction only) nor the
// single-fisheye sphere (positions without the matrix); its rotation turns
// all but the single-fisheye sphere.
TEST(GeometryBuilder, TranslationRulesPerBuilder) {
  ASSERT_TRUE(twoLenses());
  const glm::vec3 shift(1.0f, -2.0f, 3.0f);
  const glm::mat4 moved = glm::translate(glm::mat4(1.0f), shift);
  const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), kPi / 2, glm::vec3(0, 1, 0));
  const struct {
    const char* what;
    Mesh plain, translated, rotated;
    bool moves, turns;
  } cases[] = {
      {"equi", equiSphere(8, 4, 0), equiSphere(8, 4, 0, ImageLayout(), moved), equiSphere(8, 4, 0, ImageLayout(), turned),
       true, true},
      {"patch", patch(1.0f, 0.8f, 4, 4), patch(1.0f, 0.8f, 4, 4, moved), patch(1.0f, 0.8f, 4, 4, turned), true, true},
      {"double fisheye", doubleSphere(8, 4), doubleSphere(8, 4, moved), doubleSphere(8, 4, turned), false, true},
      {"single fisheye", singleSphere(8, 4), singleSphere(8, 4, moved), singleSphere(8, 4, turned), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t v = 0; v < c.plain.position.size(); v++) {
      expectNear(c.translated.position[v], c.plain.position[v] + (c.moves ? shift : glm::vec3(0.0f)));
      const glm::vec3 expected = c.turns ? glm::vec3(turned * glm::vec4(c.plain.position[v], 0.0f)) : c.plain.position[v];
      expectNear(c.rotated.position[v], expected);
    }
  }
  // The single-fisheye sphere takes the matrix into its lens lookup instead.
  const Mesh plain = singleSphere(8, 4), rotated = singleSphere(8, 4, turned);
  int changed = 0;
  for (size_t v = 0; v < plain.tc0.size(); v++) changed += glm::length(plain.tc0[v] - rotated.tc0[v]) > 1e-3f;
  EXPECT_GT(changed, 10);
}

// The plane quad, and each image layout's texture coordinates on the plane
// and on the sphere.
TEST(GeometryBuilder, PlaneQuadAndLayoutTextureCoordinates) {
  const Mesh quad(BuildPlane(1, 1, layoutOf(true, false), glm::mat3(1.0f)));
  ASSERT_EQ(quad.vertexCount, 4);
  const glm::vec3 corners[] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
  const glm::vec2 uv[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int v = 0; v < 4; v++) {
    expectNear(quad.position[size_t(v)], corners[v]);
    EXPECT_EQ(quad.tc0[size_t(v)], uv[v]);
  }
  EXPECT_EQ(quad.index, (std::vector<uint16_t>{0, 3, 2, 0, 1, 3}));

  const struct {
    int layout;
    glm::vec2 first, last;  // texture coordinates of (0, 0) and (1, 1)
  } cases[] = {{0, {0, 0}, {1, 1}},       {3, {0, 0}, {0.5f, 1}}, {4, {0.5f, 0}, {1, 1}},
               {5, {0, 0}, {1, 0.5f}},    {6, {0, 0.5f}, {1, 1}}, {2, {0, 0}, {1, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    const Mesh p(BuildPlane(2, 2, layoutOf(true, false), LayoutTextureTransform(ImageLayout(c.layout))));
    EXPECT_NEAR(p.tc0.front().x, c.first.x, 1e-6f);
    EXPECT_NEAR(p.tc0.front().y, c.first.y, 1e-6f);
    EXPECT_NEAR(p.tc0.back().x, c.last.x, 1e-6f);
    EXPECT_NEAR(p.tc0.back().y, c.last.y, 1e-6f);
    const Mesh s = equiSphere(4, 2, 0, ImageLayout(c.layout));
    EXPECT_NEAR(s.tc0.front().x, c.first.x, 1e-6f);
    EXPECT_NEAR(s.tc0.back().y, c.last.y, 1e-6f);
    // The sphere's middle vertex: (0.5, 0.5) through the layout's transform.
    const glm::vec3 mid = LayoutTextureTransform(ImageLayout(c.layout)) * glm::vec3(0.5f, 0.5f, 1.0f);
    EXPECT_NEAR(s.tc0[7].x, mid.x, 1e-6f);
    EXPECT_NEAR(s.tc0[7].y, mid.y, 1e-6f);
  }
}

// The double-fisheye sphere's coordinates are the lens projections through
// each lens's texture transform: lens 1's with the two-image layout maps the
// merged frame's right half onto 0..1.
TEST(GeometryBuilder, DoubleFisheyeCoordinatesFollowTheLensTransforms) {
  const auto model = twoLenses();
  ASSERT_TRUE(model);
  const Mesh merged(BuildDoubleFisheyeSphere(1.0f, 16, 8, layoutOf(true, true), *model, glm::mat4(1.0f),
                                             ImageLayout::HORIZONTAL_MERGED));
  const Mesh apart(BuildDoubleFisheyeSphere(1.0f, 16, 8, layoutOf(true, true), *model, glm::mat4(1.0f),
                                            ImageLayout::RESPECTIVE_2_IMAGES));
  for (size_t v = 0; v < merged.tc0.size(); v++) {
    EXPECT_NEAR(apart.tc0[v].x, 2 * merged.tc0[v].x, 1e-5f);
    EXPECT_NEAR(apart.tc1[v].x, 2 * merged.tc1[v].x - 1, 1e-5f);
    EXPECT_EQ(apart.tc0[v].y, merged.tc0[v].y);
    // Lens 0 fills the left half of the merged frame, lens 1 the right half.
    EXPECT_LE(merged.tc0[v].x, 0.5f + 1e-5f);
    EXPECT_GE(merged.tc1[v].x, 0.5f - 1e-5f);
  }
}

// The patch: its centre faces -Y, every vertex lies at radius r, and wide
// patches keep finite corners at depth 0.
TEST(GeometryBuilder, SpherePatchCentreRadiusAndWideCorners) {
  const float r = 3.0f;
  const Mesh p = patch(kPi / 2, kPi / 2, 2, 2, glm::mat4(1.0f), r);
  ASSERT_EQ(p.vertexCount, 9);
  expectNear(p.position[4], glm::vec3(0, -r, 0));
  EXPECT_EQ(p.tc0[4], glm::vec2(0.5f, 0.5f));
  EXPECT_EQ(p.triangle(0), (std::vector<uint16_t>{0, 3, 4}));
  EXPECT_EQ(p.triangle(1), (std::vector<uint16_t>{0, 4, 1}));
  const Mesh fine = patch(1.2f, 0.9f, 12, 10, glm::mat4(1.0f), r);
  for (const glm::vec3& q : fine.position) EXPECT_NEAR(glm::length(q), r, 1e-5f);
  // 160 x 160 degrees: sin^2(80) + sin^2(80) > 1 at the corners.
  const float wide = 160.0f * kPi / 180.0f;
  const Mesh w = patch(wide, wide, 4, 4, glm::mat4(1.0f), r);
  for (const glm::vec3& q : w.position) {
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
  }
  for (int corner : {0, 4, 20, 24}) EXPECT_EQ(w.position[size_t(corner)].y, 0.0f) << corner;
  expectNear(w.position[12], glm::vec3(0, -r, 0));
}

// 16-bit indices address 65536 vertices: 255 x 255 cells fit, one more
// column is refused with an error line and an empty set-up.
TEST(GeometryBuilder, MeshesBeyondSixteenBitIndicesAreRefused) {
  const Mesh fits(BuildPlane(255, 255, layoutOf(true, false), glm::mat3(1.0f)));
  EXPECT_EQ(fits.vertexCount, 65536);
  EXPECT_EQ(fits.index.back(), 65535);
  const struct {
    const char* what;
    std::function<Oryol::SetupAndData<Oryol::MeshSetup>()> build;
  } cases[] = {
      {"BuildPlane", [] { return BuildPlane(256, 255, layoutOf(true, false), glm::mat3(1.0f)); }},
      {"BuildEquiSphere",
       [] { return BuildEquiSphere(1.0f, 1000, 250, layoutOf(true, false), 0, ImageLayout(), glm::mat4(1.0f)); }},
      {"BuildDoubleFisheyeSphere",
       [] {
         return BuildDoubleFisheyeSphere(1.0f, 400, 255, layoutOf(true, true), *twoLenses(), glm::mat4(1.0f),
                                         ImageLayout());
       }},
      {"BuildSingleFisheyeSphere",
       [] { return BuildSingleFisheyeSphere(1.0f, 400, 255, layoutOf(true, false), twoLenses()->GetModel(1), glm::mat4(1.0f)); }},
      {"BuildSpherePatch", [] { return BuildSpherePatch(1.0f, 1.0f, 1.0f, 65536, 1, layoutOf(true, false), glm::mat4(1.0f)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    orxrender_test::LogLines log;
    const auto built = c.build();
    const std::vector<std::string> lines = orxrender_test::Only(log.Take(), 'E');
    EXPECT_EQ(built.Setup.NumVertices, 0);
    EXPECT_EQ(built.Setup.NumIndices, 0);
    EXPECT_EQ(built.Data.Size(), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(std::string("E ") + c.what + ":", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("65536"), std::string::npos) << lines[0];
  }
}

// Without TexCoord0 the equirectangular sphere, the plane and the patch
// still build their positions; the lens spheres stop at their assertion.
TEST(GeometryBuilder, LayoutsWithoutTextureCoordinates) {
  const VertexLayout bare = layoutOf(false, false);
  const Mesh sphere(BuildEquiSphere(1.0f, 4, 2, bare, 0, ImageLayout(), glm::mat4(1.0f)));
  const Mesh plane(BuildPlane(1, 1, bare, glm::mat3(1.0f)));
  const Mesh p(BuildSpherePatch(1.0f, 1.0f, 1.0f, 2, 2, bare, glm::mat4(1.0f)));
  EXPECT_EQ(sphere.vertexCount, 15);
  expectNear(sphere.position[5], glm::vec3(0, 0, 1));
  expectNear(plane.position[3], glm::vec3(1, 1, 0));
  expectNear(p.position[4], glm::vec3(0, -1, 0));
  EXPECT_TRUE(sphere.tc0.empty() && plane.tc0.empty() && p.tc0.empty());
}

// The engine assertion reports on standard output: the statements send it to
// standard error, where the death test reads.
TEST(GeometryBuilderDeathTest, LensSpheresNeedTheirTextureCoordinates) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  const auto model = twoLenses();
  ASSERT_TRUE(model);
  EXPECT_DEATH(
      {
        dup2(2, 1);
        BuildDoubleFisheyeSphere(1.0f, 4, 2, layoutOf(false, true), *model, glm::mat4(1.0f), ImageLayout());
      },
      "ORYOL ASSERT: layout.Contains\\(VertexAttr::TexCoord0\\)");
  EXPECT_DEATH(
      {
        dup2(2, 1);
        BuildDoubleFisheyeSphere(1.0f, 4, 2, layoutOf(true, false), *model, glm::mat4(1.0f), ImageLayout());
      },
      "ORYOL ASSERT: layout.Contains\\(VertexAttr::TexCoord1\\)");
  EXPECT_DEATH(
      {
        dup2(2, 1);
        BuildSingleFisheyeSphere(1.0f, 4, 2, layoutOf(false, false), model->GetModel(0), glm::mat4(1.0f));
      },
      "ORYOL ASSERT: layout.Contains\\(VertexAttr::TexCoord0\\)");
}

}  // namespace
