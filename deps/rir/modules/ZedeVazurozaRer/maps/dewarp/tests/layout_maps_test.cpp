// Cube-map, pyramid and view maps: closed forms and round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "maps/dewarp.h"
#include "maps/layout_maps.h"
#include "maps/rotation.h"
#include "maps/view_maps.h"
#include "maps/wrap_samplers.h"

namespace {

using Map = std::unique_ptr<float[]>;

std::vector<float> turned(float zDeg, float yDeg) {
  std::vector<float> R = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  cor::rotateZ(zDeg, R.data());
  cor::rotateY(yDeg, R.data());
  return R;
}

struct FaceCentre {
  int face;
  float zTurn;        // degrees, 0: no rotation
  float column, row;  // as fractions of W and H
};

// The centre pixel of a face (S even) looks along the face's axis.
TEST(CubeFaceSphereMap, FaceCentresLandOnTheirPanoramaPositions) {
  const int W = 400, H = 200, S = 64;
  for (const FaceCentre& c :
       {FaceCentre{0, 0, 0.75f, 0.5f}, FaceCentre{2, 0, 0.0f, 0.0f}, FaceCentre{4, 0, 0.5f, 0.5f},
        FaceCentre{4, 90, 0.25f, 0.5f}, FaceCentre{5, 0, 0.0f, 0.5f}}) {
    SCOPED_TRACE(c.face);
    const std::vector<float> R = turned(c.zTurn, 0);
    Map m(cor::createCubeFaceSphereMap(W, H, S, c.face, c.zTurn != 0 ? R.data() : nullptr));
    const float* e = &m[(S / 2 * S + S / 2) * 2];
    EXPECT_NEAR(std::fmod(e[0] + 1e-3f, W) - 1e-3f, c.column * W, 1e-2);
    EXPECT_NEAR(e[1], c.row * H, 1e-2);
  }
  Map none(cor::createCubeFaceSphereMap(W, H, S, 6, nullptr));
  for (int i = 0; i < S * S * 2; ++i) ASSERT_EQ(none[i], 0.0f);
}

// The axis view is cube face 4; its lens map is the 90-degree perspective map
// of a two-lens record (every entry written, (0, 0) where nothing is seen).
TEST(AxisView, IsFaceFourAndTheNinetyDegreePerspective) {
  const int W = 360, H = 180, S = 50;
  const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Map face(cor::createCubeFaceSphereMap(W, H, S, 4, nullptr));
  Map axis(cor::createAxisViewSphereMap(W, H, S, I, 0));
  for (int i = 0; i < S * S * 2; ++i) ASSERT_NEAR(axis[i], face[i], 1e-3) << i;

  cor::Dewarp d;
  d.parseOffset(
      "2_470.000_480.000_480.000_0.000_3.000_0.000_470.000_1440.000_480.000_0.000_-2.000_"
      "180.000_1920_960_528");
  const float M[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // a quarter turn: the view crosses the seam
  for (int lens = 0; lens < 2; ++lens) {
    const cor::DewarpLens& rec = d.lenses[lens];
    Map view(rec.perspectiveMap(d.angles[lens], 1920, 960, S, S, 90.0f, M, 180.0f * lens, 0));
    Map lensMap(cor::createAxisViewLensMap(rec, d.angles[lens], 1920, 960, S, M, 180.0f * lens, 0));
    int seen = 0;
    for (int i = 0; i < S * S * 2; ++i) {
      ASSERT_EQ(view[i], lensMap[i]) << i;
      seen += view[i] != 0.0f;
    }
    EXPECT_GT(seen, S * S / 4);
  }
}

// Panorama pixel (9, 4) of a 20 × 10 panorama looks along (−1, 0, 0); turned,
// it looks along (1, 0, 0) and (0, 0, 1): the centres of the bottom-right and
// top-right faces.
TEST(CubeMap, AxisDirectionsLandOnFaceCentres) {
  const int panoW = 20, panoH = 10;
  struct Case {
    std::vector<float> R;
    float u, v;
  };
  for (const Case& c : {Case{turned(180, 0), 5.0f / 6, 0.75f}, Case{turned(0, 90), 5.0f / 6, 0.25f},
                        Case{turned(0, 0), 0.5f, 0.75f}}) {
    Map m(cor::panoramaToCubeMapNew(96, 64, panoW, panoH, c.R.data(), 1));
    EXPECT_NEAR(m[(4 * panoW + 9) * 2], c.u, 1e-5);
    EXPECT_NEAR(m[(4 * panoW + 9) * 2 + 1], c.v, 1e-5);
  }
  // Forward: the top-left face's centre looks along (0, 1, 0).
  Map f(cor::cubeToPanoramaMapNew(panoW, panoH, 96, 64, nullptr, 1));
  EXPECT_NEAR(f[(16 * 96 + 16) * 2], 0.75f, 1e-6);
  EXPECT_NEAR(f[(16 * 96 + 16) * 2 + 1], 0.5f, 1e-6);
}

// The forward builders fill 3s columns and at most the rows the map holds.
TEST(LayoutMaps, ForwardBuildersStayInsideTheirMaps) {
  const int s = 8, cubeW = 3 * s + 2;
  for (int cubeH : {2 * s, s}) {
    std::vector<float> m(cubeW * (cubeH + 1) * 2, -3.0f);
    cor::cubeToPanoramaMap(m.data(), 100, 50, cubeW, cubeH, nullptr, 0);
    for (int r = 0; r <= cubeH; ++r) {
      for (int c = 0; c < cubeW; ++c) {
        const bool filled = r < cubeH && c < 3 * s;
        ASSERT_EQ(m[(r * cubeW + c) * 2] == -3.0f, !filled) << r << ", " << c;
      }
    }
  }
  const int side = 9;
  std::vector<float> p(side * 6 * 2, -3.0f);
  cor::pyramidToPanoramaMap(p.data(), 100, 50, side, 5, nullptr, 0);
  for (int i = 0; i < side * 6 * 2; ++i) ASSERT_EQ(p[i] == -3.0f, i >= side * 5 * 2) << i;
}

// The pyramid image corner looks at the apex (longitude 0, latitude 0.5); the
// centre of an odd side at the base centre (−1, 0, 0).
TEST(PyramidMap, CornerIsTheApexAndCentreTheBase) {
  const int side = 33;
  Map m(cor::pyramidToPanoramaMapNew(100, 50, side, side, nullptr, 1));
  EXPECT_NEAR(m[0], 0.0f, 1e-6);
  EXPECT_NEAR(m[1], 0.5f, 1e-6);
  const float* centre = &m[(side / 2 * side + side / 2) * 2];
  EXPECT_NEAR(centre[0], 0.5f, 1e-6);
  EXPECT_NEAR(centre[1], 0.5f, 1e-6);
}

// Inverse after forward, through composeMaps: each layout pixel comes back to
// itself away from face borders, the panorama's longitude seam and the poles.
// The inverse builder turns by the transposed rotation.
void expectRoundTrip(const float* forward, const float* inverse, int W, int H, int panoW, int panoH,
                     bool (*nearBorder)(int c, int r, int W)) {
  Map back(cor::composeMapsNew(forward, inverse, W, H, panoW, panoH));
  int checked = 0;
  double worst = 0.0, sum = 0.0;
  for (int r = 0; r < H; ++r) {
    for (int c = 0; c < W; ++c) {
      const float* f = &forward[(r * W + c) * 2];
      if (nearBorder(c, r, W) || f[0] < 2 || f[0] > panoW - 3 || f[1] < 2 || f[1] > panoH - 3)
        continue;
      const float* b = &back[(r * W + c) * 2];
      const double e = std::hypot(double(b[0] - c), double(b[1] - r));
      worst = std::max(worst, e);
      sum += e;
      ++checked;
    }
  }
  EXPECT_GT(checked, W * H / 2);
  // The forward grids take pixel corners over (size − 1), the inverse ones
  // their own half-pixel steps: a pixel of difference stays.
  EXPECT_LT(worst, 2.0);
  EXPECT_LT(sum / checked, 1.0);
}

TEST(LayoutMaps, InverseAfterForwardIsTheIdentity) {
  const int panoW = 1024, panoH = 512;
  const std::vector<float> R = turned(20, -10);
  const std::vector<float> Rt = {R[0], R[3], R[6], R[1], R[4], R[7], R[2], R[5], R[8]};
  {
    const int s = 64, cubeW = 3 * s, cubeH = 2 * s;
    Map fwd(cor::cubeToPanoramaMapNew(panoW, panoH, cubeW, cubeH, R.data(), 0));
    Map inv(cor::panoramaToCubeMapNew(cubeW, cubeH, panoW, panoH, Rt.data(), 0));
    expectRoundTrip(fwd.get(), inv.get(), cubeW, cubeH, panoW, panoH, [](int c, int r, int) {
      const int fc = c % 64, fr = r % 64;
      return fc < 2 || fc > 61 || fr < 2 || fr > 61;
    });
  }
  {
    const int side = 129;
    Map fwd(cor::pyramidToPanoramaMapNew(panoW, panoH, side, side, R.data(), 0));
    Map inv(cor::panoramaToPyramidMapNew(side, side, panoW, panoH, Rt.data(), 0));
    expectRoundTrip(fwd.get(), inv.get(), side, side, panoW, panoH, [](int c, int r, int W) {
      const int h = W / 2;
      const bool diamond = std::abs(std::abs(c - h) + std::abs(r - h) - h) < 3;
      const bool cross = std::abs(c - h) < 2 || std::abs(r - h) < 2;
      const bool corner = std::min(c, W - 1 - c) + std::min(r, W - 1 - r) < 12;
      const bool edge = std::min({c, r, W - 1 - c, W - 1 - r}) < 2;  // folds between side faces
      return diamond || cross || corner || edge;
    });
  }
}

}  // namespace
