// The closed forms of the library's fisheye objects as tables.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "CameraModel/FisheyeImageModel.h"
#include "FisheyeMath.h"

namespace cormedia {
namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg = kPi / 180.0f;

// A direction at `polar` degrees from -z in the plane x = 0 (above the
// horizon for positive y).
glm::vec3 fromMinusZ(float polarDegrees, float sign = 1.0f) {
  // At 0 degrees this is (0, 0, -1) and at 90 it is straight up with z near 0, which is on the
  // seam between the two lenses; 85 and 95 therefore fall on either side of it.
  return glm::vec3(0.0f, sign * std::sin(polarDegrees * kDeg), -std::cos(polarDegrees * kDeg));
}

TEST(FisheyeMath, SeamWeightIsOneHalfOnTheSeamBeforeAndAfterTheSCurve) {
  // Alpha falls linearly over a band `blend` degrees wide centred on 90: at 87.5 with a blend of
  // 10 it is 0.5 + 2.5 / 10 = 0.75. The S-curve then turns 0.75 into 1 - 0.5 * 0.5^5.2, about
  // 0.986, so the weight leaves the ends of the band much more gently than alpha does.
  const struct {
    glm::vec3 p;
    float blend;
    float alpha;
    float weight;
  } cases[] = {
      {fromMinusZ(90.0f), 10.0f, 0.5f, 0.5f},
      {fromMinusZ(90.0f), 3.0f, 0.5f, 0.5f},
      {fromMinusZ(85.0f), 10.0f, 1.0f, 1.0f},   // inner edge of the band
      {fromMinusZ(95.0f), 10.0f, 0.0f, 0.0f},   // outer edge
      {fromMinusZ(87.5f), 10.0f, 0.75f, 1.0f - 0.5f * std::pow(0.5f, 5.2f)},
      {fromMinusZ(10.0f), 10.0f, 1.0f, 1.0f},
      {fromMinusZ(170.0f), 10.0f, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(SeamAlpha(c.p, c.blend), c.alpha, 1e-5f);
    EXPECT_NEAR(StitchWeight(c.p, c.blend, false), c.weight, 1e-5f);
  }
  EXPECT_FLOAT_EQ(SeamSCurve(0.5f), 0.5f);
  // Inputs outside 0..1 are clamped, so a direction beyond the band cannot give a weight below 0
  // or above 1.
  EXPECT_FLOAT_EQ(SeamSCurve(-1.0f), 0.0f);
  EXPECT_FLOAT_EQ(SeamSCurve(2.0f), 1.0f);
  EXPECT_NEAR(SeamSCurve(0.25f), 0.5f * std::pow(0.5f, 5.2f), 1e-7f);
}

TEST(FisheyeMath, BottomNarrowingReachesFiveDegreesStraightDown) {
  // Halfway down, at 45 degrees below the horizon, a quarter of the width is gone: 20 becomes 15,
  // still above the floor of 5 that straight down runs into.
  const struct {
    glm::vec3 p;
    float blend, expected;
  } cases[] = {
      {{0.0f, -1.0f, 0.0f}, 20.0f, 5.0f},
      {{1.0f, 0.0f, 0.0f}, 20.0f, 20.0f},
      {{0.0f, 0.5f, -1.0f}, 20.0f, 20.0f},  // above the horizon: none
      {glm::normalize(glm::vec3(1.0f, -1.0f, 0.0f)), 20.0f, 20.0f * (1.0f - 0.25f)},
      {{0.0f, -0.9999f, 0.01f}, 4.0f, 4.0f},  // the clamp never widens a small blend
  };
  for (const auto& c : cases) EXPECT_NEAR(NarrowedBlendDegrees(c.p, c.blend), c.expected, 1e-3f);
}

TEST(FisheyeMath, LongitudesOfTheColumns) {
  // The columns are centred on pi whatever the span: pi + (u - 0.5) * span, so a half turn covers
  // pi/2 to 3pi/2 and a full turn 0 to 2pi.
  EXPECT_FLOAT_EQ(SingleLongitude(0.0f, kPi), kPi / 2.0f);
  EXPECT_FLOAT_EQ(SingleLongitude(1.0f, kPi), 3.0f * kPi / 2.0f);
  EXPECT_FLOAT_EQ(SingleLongitude(0.5f, 2.0f * kPi), kPi);
  EXPECT_FLOAT_EQ(SingleLongitude(0.0f, 2.0f * kPi), 0.0f);
  EXPECT_FLOAT_EQ(PanoramaLongitude(0.25f), kPi / 2.0f);
  // Top row straight up, middle row on the horizon.
  const glm::vec3 up = PanoramaDirection(0.3f, 1.0f, 1.0f);
  // At the pole the longitude drops out, so the 1.0 passed for it is arbitrary.
  EXPECT_NEAR(up.y, 1.0f, 1e-6f);
  const glm::vec3 horizon = PanoramaDirection(0.0f, 0.5f, 0.0f);
  EXPECT_NEAR(horizon.y, 0.0f, 1e-6f);
  EXPECT_NEAR(horizon.z, 1.0f, 1e-6f);
}

TEST(FisheyeMath, PolarRangesOfTheOneLensObjects) {
  // Index 1 looks along +z and covers 0 up to half the field of view, 100 degrees for 200. Indices
  // 0 and 2 look the other way: for 190 their range starts at 180 - 95 = 85. The angles stay a
  // degree off each limit so that float rounding cannot decide a row.
  const struct {
    float fov;
    int index;
    float polarDegrees;  // from +z
    bool shown;
  } cases[] = {
      {200.0f, 1, 99.0f, true},  {200.0f, 1, 101.0f, false}, {200.0f, 1, 0.0f, true},
      {190.0f, 0, 84.0f, false}, {190.0f, 0, 86.0f, true},   {190.0f, 0, 180.0f, true},
      {190.0f, 2, 84.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.polarDegrees);
    const float a = c.polarDegrees * kDeg;
    const glm::vec3 p(std::sin(a), 0.0f, std::cos(a));
    EXPECT_EQ(InPolarRange(p, LensPolarRange(c.fov, c.index)), c.shown);
  }
}

TEST(FisheyeMath, RowTimesAndBandFractions) {
  // The frame time belongs to the middle row: t + (v - 0.5) * e, so the first row of a 0.02
  // read-out is at 1.0 - 0.01 = 0.99. With a read-out of 0 the row has no influence.
  const struct {
    double t, e, v, expected;
  } rows[] = {{1.0, 0.02, 0.0, 0.99}, {1.0, 0.02, 0.5, 1.0}, {1.0, 0.02, 1.0, 1.01}, {2.5, 0.0, 0.7, 2.5}};
  for (const auto& r : rows) EXPECT_NEAR(RowTime(r.t, r.e, r.v), r.expected, 1e-12);
  // The fraction runs from 0 at z = -0.05 to 1 at z = 0.05, with the seam plane z = 0 in the
  // middle.
  EXPECT_FLOAT_EQ(BandFraction(0.0f), 0.5f);
  EXPECT_FLOAT_EQ(BandFraction(-0.05f), 0.0f);
  EXPECT_NEAR(BandFraction(0.05f), 1.0f, 1e-6f);
}

TEST(FisheyeMath, SlerpCases) {
  const glm::quat a = glm::angleAxis(0.0f, glm::vec3(0, 1, 0));
  const glm::quat b = glm::angleAxis(1.0f, glm::vec3(0, 1, 0));
  // The midpoint at z = 0.
  const glm::quat mid = SlerpShortest(a, b, BandFraction(0.0f));
  EXPECT_NEAR(glm::angle(mid), 0.5f, 1e-5f);
  // Equal quaternions: linear, the same quaternion.
  const glm::quat same = SlerpShortest(b, b, 0.3f);
  // The angle between equal quaternions is 0, and the usual slerp formula would divide by its
  // sine; the linear branch avoids a NaN here.
  EXPECT_NEAR(glm::dot(same, b), 1.0f, 1e-6f);
  // A negative dot product: the second is negated first (the short way).
  const glm::quat viaNegated = SlerpShortest(a, -b, 0.5f);
  // The absolute value is needed because q and -q are the same rotation.
  EXPECT_NEAR(std::fabs(glm::dot(viaNegated, mid)), 1.0f, 1e-6f);
  // The sign tells which input was flipped: negating the second gives w = cos(0.25), about 0.97,
  // while negating the first would give the same rotation with w negative.
  EXPECT_GT(viaNegated.w, 0.0f);
}

TEST(FisheyeMath, LayoutOneClipsOutsideTheImage) {
  // Only the vertical coordinate counts, which is why x = 2.0 passes; the limits 0 and 1
  // themselves belong to the image.
  const struct {
    glm::vec2 t;
    bool clipped;
  } cases[] = {{{0.5f, -0.01f}, true}, {{0.5f, 1.01f}, true}, {{0.5f, 0.0f}, false}, {{2.0f, 1.0f}, false}};
  for (const auto& c : cases) EXPECT_EQ(ClippedByLayout1(c.t), c.clipped);
}

TEST(FisheyeMath, EquidistantLensProjection) {
  orxrender::FisheyeImageModel lens;
  // With this coefficient at 1 the distance from the centre grows linearly with the polar angle,
  // reaching the radius at half the field of view. For 50 of 100 degrees that is 125 pixels, and
  // along azimuth 90 it gives y = (250 + 125) / 500 = 0.75.
  lens.c1 = 1.0f;
  lens.fovDegrees = 200.0f;
  lens.width = 1000;
  lens.height = 500;
  lens.centerX = 250.0f;
  lens.centerY = 250.0f;
  lens.radius = 250.0f;
  const struct {
    float polar, azimuth;
    glm::vec2 expected;
  } cases[] = {
      {0.0f, 0.0f, {0.25f, 0.5f}},
      {100.0f, 0.0f, {0.5f, 0.5f}},
      {50.0f, 90.0f, {0.25f, 0.75f}},
      {150.0f, 0.0f, {0.5f, 0.5f}},  // limited to half the field of view
  };
  for (const auto& c : cases) {
    const float p = c.polar * kDeg, a = c.azimuth * kDeg;
    // The polar angle is taken from +z, the lens axis, and the azimuth from +x towards +y.
    const glm::vec2 t = ProjectLens(glm::vec3(std::sin(p) * std::cos(a), std::sin(p) * std::sin(a), std::cos(p)), lens);
    EXPECT_NEAR(t.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(t.y, c.expected.y, 1e-5f);
  }
}

}  // namespace
}  // namespace cormedia
