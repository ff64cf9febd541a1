// Marker geometry against the synthetic camera's own projection.
#include <cmath>

#include <gtest/gtest.h>

#include "MarkerStitcher/MarkerGeometry.h"
#include "MarkerStitcher/MarkerStitcher.h"
#include "marker_fixture.h"

namespace {

using cor::CalculateParams;
using marker_test::camera;
using marker_test::lensLocal;
using marker_test::paramsOf;
using marker_test::truthText;

// The marker code's lens records of a lens-local two-lens offset, with a
// 2048 × 1024 panorama.
void lensRecords(const cor::LensOffset& o, std::vector<cor::FisheyeParams>& lenses,
                 std::vector<cor::FisheyeAngles>& angles) {
  // A fatal assertion just leaves this helper, which has to return void for it. As SetUp calls the
  // helper, googletest then skips the test body.
  ASSERT_TRUE(cor::MarkerStitcher::lensRecords(o, lenses, angles));
  // Replaces the 4096 × 2048 set by MarkerStitcher::lensRecords. The panorama test passes the same
  // 2048 × 1024 to SceneDirection, so these values must change together.
  for (cor::FisheyeParams& l : lenses) {
    l.reservedWidth = 2048;
    l.reservedHeight = 1024;
  }
}

// Reads M as a row-major 3 × 3 matrix.
cv::Vec3d apply(const float* M, const cv::Vec3d& v) {
  return {M[0] * v[0] + M[1] * v[1] + M[2] * v[2], M[3] * v[0] + M[4] * v[1] + M[5] * v[2],
          M[6] * v[0] + M[7] * v[1] + M[8] * v[2]};
}

// The camera's world differs from the marker code's by a half turn about z.
cv::Vec3d toCameraWorld(const cv::Vec3d& v) { return {-v[0], -v[1], v[2]}; }

// Keeps one known offset in two forms: text, the full-frame record from which the tests build the
// camera, and lenses and angles, the lens-local records given to the code under test.
class MarkerGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    text = truthText();
    lensRecords(lensLocal(text), lenses, angles);
    markers = cor::makeMarkers(2);
  }
  std::string text;
  std::vector<cor::FisheyeParams> lenses;
  std::vector<cor::FisheyeAngles> angles;
  std::vector<cor::Marker> markers;
};

TEST_F(MarkerGeometry, MarkerLayoutOfTwoLenses) {
  ASSERT_EQ(markers.size(), 12u);
  // The listed directions fit steps of 36 degrees in the y-z plane: marker 0 at 90 degrees from
  // the y axis, 2 at 18, 3 at −18 and 5 at −90. Marker 8 mirrors marker 2 on the −y side.
  const double c18 = std::cos(18.0 * CV_PI / 180.0), s18 = std::sin(18.0 * CV_PI / 180.0);
  const struct {
    int marker;
    cv::Vec3d direction;
  } cases[] = {{0, {0, 0, 1}}, {5, {0, 0, -1}}, {2, {0, c18, s18}}, {8, {0, -c18, s18}}, {3, {0, c18, -s18}}};
  for (const auto& c : cases) {
    // An unrotated patch looks along −x, so the rotated −x axis is the marker's viewing direction.
    const cv::Vec3d d = apply(markers[c.marker].rotation, {-1, 0, 0});
    EXPECT_LT(cv::norm(d - c.direction), 1e-5) << c.marker << " " << d;
  }
  for (int m = 0; m < 12; ++m) {
    // Integer division: marker 7 gives seam 1 and seamFirst 6.
    EXPECT_EQ(markers[m].seam, m / 6);
    EXPECT_EQ(markers[m].seamFirst, 6 * (m / 6));
    EXPECT_EQ(markers[m].lensA, m < 6 ? 0 : 1);
    EXPECT_EQ(markers[m].lensB, m < 6 ? 1 : 0);
    EXPECT_EQ(markers[m].patchWidth, 300);
    EXPECT_EQ(markers[m].patchHeight, 400);
    EXPECT_FLOAT_EQ(markers[m].patchFov, 30.0f);
  }
}

TEST_F(MarkerGeometry, PatchCentreLooksAlongTheRotatedAxis) {
  // The pixel (150, 200) is the middle of the 300 × 400 patch, where both offsets from the viewing
  // axis vanish.
  for (const int m : {1, 4, 9}) {
    const auto s = CalculateParams::patchToSphere({{150.0f, 200.0f}}, 300, 400, 30.0f, markers[m].rotation);
    const cv::Vec3d expected = apply(markers[m].rotation, {-1, 0, 0});
    EXPECT_LT(cv::norm(cv::Vec3d(s[0].x, s[0].y, s[0].z) - expected), 1e-6);
  }
}

// Patch pixels land where the camera sees their directions; fisheye → patch
// → fisheye returns to the start inside half the field of view.
TEST_F(MarkerGeometry, PatchAndFisheyeAgreeWithTheCamera) {
  const auto cam = camera(text);
  const double half = cam.Truth().width / 2.0;
  // Takes markers from both groups of six, so both lens orders are covered.
  for (const int m : {0, 2, 5, 7, 10}) {
    const cor::Marker& mk = markers[m];
    for (const int lens : {mk.lensA, mk.lensB}) {
      std::vector<cv::Point2f> patch;
      for (int y = 0; y <= 400; y += 50)
        for (int x = 0; x <= 300; x += 50) patch.emplace_back(static_cast<float>(x), static_cast<float>(y));
      // The same half turn per lens index that turnOf supplies in MarkerStitcher.
      const float turn = 180.0f * lens;
      const auto fisheye = CalculateParams::patchToFisheyeOfLens(patch, lenses[lens], angles[lens], mk.rotation,
                                                                 300, 400, 30.0f, turn);
      std::vector<cv::Point2f> inside;
      for (size_t k = 0; k < patch.size(); ++k) {
        const float l = 300.0f * 90.0f / 30.0f;
        // Rebuilds the patch ray by hand. With l = 900, x = 300 gives 300 / 900 = 0.333 and y = 0
        // gives 400 / 900 = 0.444; y is flipped, so the top of the patch points to +z before
        // rotation.
        const cv::Vec3d d(-1.0, (2.0 * patch[k].x - 300.0) / l, (400.0 - 2.0 * patch[k].y) / l);
        const auto truth = cam.Project(lens, toCameraWorld(cv::normalize(apply(mk.rotation, d))), 0);
        if (!truth) continue;
        // The camera's frame holds the lenses side by side, so lens 1 is shifted left by half the
        // width to match the lens-local records.
        EXPECT_NEAR(fisheye[k].x, truth->x - lens * half, 0.01) << m << " " << lens << " " << k;
        EXPECT_NEAR(fisheye[k].y, truth->y, 0.01) << m << " " << lens << " " << k;
        inside.push_back(fisheye[k]);
      }
      // Without this the round trip below would pass on an empty list.
      ASSERT_FALSE(inside.empty());
      const auto back = CalculateParams::fisheyeToPatchOfLens(inside, lenses[lens], angles[lens], mk.rotation, 300,
                                                              400, 30.0f, turn);
      const auto again = CalculateParams::patchToFisheyeOfLens(back, lenses[lens], angles[lens], mk.rotation, 300,
                                                               400, 30.0f, turn);
      // Compares in fisheye pixels, after going through the patch and back.
      for (size_t k = 0; k < inside.size(); ++k) EXPECT_LT(cv::norm(again[k] - inside[k]), 0.01);
    }
  }
}

// Panorama pixels of lens 1 (no half turn in either world) against the
// camera, and panorama → fisheye → panorama.
TEST_F(MarkerGeometry, PanoramaAndFisheyeAgreeWithTheCamera) {
  const auto cam = camera(text);
  const double half = cam.Truth().width / 2.0;
  std::vector<cv::Point2f> panorama;
  // The steps give 17 rows of 29 columns, 493 points, starting 40 rows below the top edge.
  for (int y = 40; y < 1024; y += 61)
    for (int x = 0; x < 2048; x += 73) panorama.emplace_back(static_cast<float>(x), static_cast<float>(y));
  const auto fisheye = CalculateParams::equirectToFisheyeOfLens(panorama, lenses[1], angles[1]);
  std::vector<cv::Point2f> seen, seenFisheye;
  for (size_t k = 0; k < panorama.size(); ++k) {
    const cv::Vec3d w = synthcam::SceneDirection(panorama[k].x, panorama[k].y, 2048, 1024);
    const auto truth = cam.Project(1, w, 0);
    if (!truth) continue;
    EXPECT_NEAR(fisheye[k].x, truth->x - half, 0.01) << k;
    EXPECT_NEAR(fisheye[k].y, truth->y, 0.01) << k;
    seen.push_back(panorama[k]);
    seenFisheye.push_back(fisheye[k]);
  }
  // Makes sure the camera sees enough of the 493 points for the comparison to mean something.
  ASSERT_GT(seen.size(), 100u);
  const auto back = CalculateParams::fisheyeToEquirectOfLens(seenFisheye, lenses[1], angles[1]);
  for (size_t k = 0; k < seen.size(); ++k) {
    float dx = std::abs(back[k].x - seen[k].x);
    // Takes the shorter way around the panorama: a pixel at 0 that returns as 2047.998 is 0.002
    // away, not 2047.998.
    dx = std::min(dx, 2048.0f - dx);  // the seam of the panorama
    EXPECT_LT(dx, 0.01) << k;
    EXPECT_NEAR(back[k].y, seen[k].y, 0.01) << k;
  }
}

// Fisheye pixels to world directions (no turn): lens 1 sees the camera's
// world, lens 0 that world turned half about z.
TEST_F(MarkerGeometry, FisheyeToWorldAgreesWithTheCamera) {
  const auto cam = camera(text);
  const auto pairs = marker_test::seamPairs(cam);
  // seamPairs drops directions that one of the lenses cannot see, so the number left has to be
  // checked.
  ASSERT_GT(pairs.directions.size(), 50u);
  // Both lenses get turn 0 here, unlike the patch conversions, so the half turn of lens 0 shows up
  // in the expected direction instead.
  const auto d0 = CalculateParams::fisheyeToWorld(pairs.lens0, lenses[0], angles[0], 0.0f);
  const auto d1 = CalculateParams::fisheyeToWorld(pairs.lens1, lenses[1], angles[1], 0.0f);
  for (size_t k = 0; k < pairs.directions.size(); ++k) {
    EXPECT_LT(cv::norm(cv::Vec3d(d0[k].x, d0[k].y, d0[k].z) - toCameraWorld(pairs.directions[k])), 1e-5);
    EXPECT_LT(cv::norm(cv::Vec3d(d1[k].x, d1[k].y, d1[k].z) - pairs.directions[k]), 1e-5);
  }
  EXPECT_LT(CalculateParams::squaredDistanceSum(d1, d1), 1e-12);
  // An empty first list gives exactly 0, even though the second one holds points.
  EXPECT_EQ(CalculateParams::squaredDistanceSum({}, d1), 0.0);
}

}  // namespace
