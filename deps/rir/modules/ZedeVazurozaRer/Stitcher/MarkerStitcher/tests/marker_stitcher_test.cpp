// The marker stitcher on synthetic camera frames, its marker check and
// subsampling, and the greedy parameter search.
#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "MarkerStitcher/MarkerStitcher.h"
#include "marker_fixture.h"

namespace {

using cor::CalculateParams;
using cor::MarkerStitcher;
using marker_test::camera;
using marker_test::lensLocal;
using marker_test::paramsOf;
using marker_test::truthText;

// Splits a frame that holds both lenses side by side, lens 0 on the left. The clones own their
// pixels, and coordinates in the right image start at 0 again, so going back to frame coordinates
// needs half the width added for lens 1.
std::vector<cv::Mat> lensImages(const cv::Mat& frame) {
  const int half = frame.cols / 2;
  return {frame(cv::Rect(0, 0, half, frame.rows)).clone(), frame(cv::Rect(half, 0, half, frame.rows)).clone()};
}

// A marker needs 9 matches to be strong, and four weak ones in a row fail the check. The row runs
// 0 to 5 down one seam, then 11 back to 6 along the other, and is open at its ends. So {2, 3, 4,
// 6, 7} passes: its runs are 2, 3, 4 and 7, 6, parted by the strong marker 5.
TEST(MarkerCheck, RunsOfWeakMarkersAlongTheSeams) {
  const struct {
    std::set<int> weak;
    bool expected;
  } cases[] = {
      {{}, true},
      {{0, 1, 2, 3}, false},
      {{0, 1, 2}, true},
      {{3, 4, 5, 11}, false},       // across the bottom pole
      {{4, 5, 10, 11}, false},      // 9 strong: 4, 5, 11, 10 in a row
      {{5, 11, 10}, true},
      {{2, 3, 4, 6, 7}, true},
      {{8, 7, 6, 0}, true},         // seam 1 ends at marker 6, no wrap to 0
      {{9, 8, 7, 6}, false},
  };
  for (const auto& c : cases) {
    std::vector<size_t> counts(12, 9);
    for (const int m : c.weak) counts[m] = 8;
    EXPECT_EQ(MarkerStitcher::enoughMarkers(counts), c.expected) << ::testing::PrintToString(c.weak);
  }
}

TEST(MarkerSubsampling, KeepsNineTenthsUpToThirtyAlignedPairs) {
  const struct {
    size_t matches, kept;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {10, 9}, {33, 29}, {34, 30}, {100, 30}};
  for (const auto& c : cases) {
    EXPECT_EQ(MarkerStitcher::keptMatchCount(c.matches), c.kept) << c.matches;
    std::vector<cv::Point2f> a, b;
    for (size_t k = 0; k < c.matches; ++k) {
      // The index k is stored in a's x and in b's y, so a pair that was split, or kept twice,
      // shows up below.
      a.emplace_back(static_cast<float>(k), 0.0f);
      b.emplace_back(0.0f, static_cast<float>(k));
    }
    std::mt19937 random(7);
    cor::subsampleMatches(a, b, c.kept, random);
    ASSERT_EQ(a.size(), c.kept);
    ASSERT_EQ(b.size(), c.kept);
    std::set<float> seen;
    for (size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].x, b[k].y);  // pairs stay together
      EXPECT_TRUE(seen.insert(a[k].x).second);
    }
  }
}

// Rendering and matching are done once for the suite, and its tests share the one stitcher. A test
// sees whatever state an earlier one left there, such as the random seed, so a new test should set
// what it depends on and leave the matched points alone.
class MarkerStitcherOnFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    text = new std::string(truthText());
    cam = new synthcam::SynthCamera(camera(*text));
    stitcher = new MarkerStitcher;
    // The offset has to come first: it creates the markers whose patches setImages then matches.
    ASSERT_TRUE(stitcher->setOffset(lensLocal(*text)));
    stitcher->setImages({lensImages(cam->RenderFrame(0))});
  }
  static void TearDownTestSuite() {
    delete stitcher;
    delete cam;
    delete text;
  }
  static std::string* text;
  static synthcam::SynthCamera* cam;
  static MarkerStitcher* stitcher;
};
std::string* MarkerStitcherOnFrames::text = nullptr;
synthcam::SynthCamera* MarkerStitcherOnFrames::cam = nullptr;
MarkerStitcher* MarkerStitcherOnFrames::stitcher = nullptr;

// Both pixels of every match look the same way by the camera's own geometry.
TEST_F(MarkerStitcherOnFrames, MatchesShowTheSameScenePoint) {
  ASSERT_EQ(stitcher->markers.size(), 12u);
  const double half = cam->Truth().width / 2.0;
  size_t total = 0, good = 0;
  for (size_t m = 0; m < 12; ++m) {
    const cor::Marker& mk = stitcher->markers[m];
    ASSERT_EQ(stitcher->pointsA[m].size(), stitcher->pointsB[m].size());
    for (size_t k = 0; k < stitcher->pointsA[m].size(); ++k) {
      const cv::Point2f a = stitcher->pointsA[m][k], b = stitcher->pointsB[m][k];
      // Match points are in the pixels of their own lens image, while Unproject wants frame
      // coordinates, so lens 1 gets half the frame width added and lens 0 nothing.
      const auto wa = cam->Unproject(mk.lensA, {a.x + mk.lensA * half, a.y}, 0);
      const auto wb = cam->Unproject(mk.lensB, {b.x + mk.lensB * half, b.y}, 0);
      ASSERT_TRUE(wa && wb);
      // Rounding can lift the dot product of two equal directions just above 1, where acos gives
      // NaN; the match would then count as bad.
      const double degrees = std::acos(std::min(1.0, wa->dot(*wb))) * 180.0 / CV_PI;
      ++total;
      if (degrees < 0.1) ++good;
    }
  }
  EXPECT_GT(total, 200u);
  // Up to one match in twenty may be wrong, since image matching on rendered frames is not exact.
  EXPECT_GE(good, total * 95 / 100);
  EXPECT_TRUE(stitcher->checkMarkers());
}

TEST_F(MarkerStitcherOnFrames, LensListsStayAlignedAndSubsamplingIsSeeded) {
  stitcher->setRandomSeed(11);
  const auto first = stitcher->subsampledLensPoints();
  // No new seed is set between the two calls, so their equality shows that each call starts again
  // from the stored seed instead of continuing one random sequence.
  const auto again = stitcher->subsampledLensPoints();
  stitcher->setRandomSeed(12);
  const auto other = stitcher->subsampledLensPoints();
  ASSERT_EQ(first.size(), 2u);
  size_t expected = 0;
  // Each kept pair gives one point to either lens, so both lists have the same length, the sum of
  // the kept counts of the markers.
  for (size_t m = 0; m < 12; ++m) expected += MarkerStitcher::keptMatchCount(stitcher->pointsA[m].size());
  EXPECT_EQ(first[0].size(), expected);
  EXPECT_EQ(first[1].size(), expected);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
}

TEST(MarkerStitcher, SecondImagePairAppendsAndBadInputAddsNothing) {
  const std::string text = truthText();
  const auto cam = camera(text);
  MarkerStitcher s;
  ASSERT_TRUE(s.setOffset(lensLocal(text)));
  const auto pair = lensImages(cam.RenderFrame(0));
  s.setImages({pair});
  std::vector<size_t> once;
  for (const auto& l : s.pointsA) once.push_back(l.size());
  // A pair of the wrong size: each marker's worker fails and adds nothing.
  s.setImages({{cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(0)), cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(0))}});
  s.setImages({pair});
  // Exactly twice the first count shows three things: the lists grow over calls, the same pair
  // gives as many matches again, and the failed call in between left nothing.
  for (size_t m = 0; m < once.size(); ++m) EXPECT_EQ(s.pointsA[m].size(), 2 * once[m]) << m;

  // A record without lenses gives no markers, and optimize reports failure.
  MarkerStitcher empty;
  EXPECT_FALSE(empty.setOffset(cor::LensOffset()));
  EXPECT_TRUE(empty.markers.empty());
  cor::LensOffset out;
  EXPECT_FALSE(empty.optimize(out));
}

// Marker lists of noise-free pairs: each pair goes to the marker whose patch
// centre lies nearest its direction, with the lens roles of that seam.
struct MarkerLists {
  CalculateParams::Lists2 a, b;
};
MarkerLists markerLists(const marker_test::Pairs& pairs, const std::vector<cor::Marker>& markers) {
  MarkerLists l{CalculateParams::Lists2(12), CalculateParams::Lists2(12)};
  for (size_t k = 0; k < pairs.lens0.size(); ++k) {
    // The marker world is the camera's turned half about z.
    const cv::Vec3d& w = pairs.directions[k];
    const cv::Vec3f v(static_cast<float>(-w[0]), static_cast<float>(-w[1]), static_cast<float>(w[2]));
    size_t m = 0;
    // Below −1, the smallest dot product of unit vectors, so the first marker is taken at once and
    // m is a real choice.
    float closest = -2.0f;
    for (size_t j = 0; j < markers.size(); ++j) {
      const float* R = markers[j].rotation;
      const float dot = -(R[0] * v[0] + R[3] * v[1] + R[6] * v[2]);  // v · R(−1, 0, 0)
      // The strict comparison gives a tie to the lower marker index.
      if (dot > closest) {
        closest = dot;
        m = j;
      }
    }
    // Markers 0 to 5 have lens 0 as their first lens and 6 to 11 have lens 1, so the two points
    // change places on the second seam.
    l.a[m].push_back(m < 6 ? pairs.lens0[k] : pairs.lens1[k]);
    l.b[m].push_back(m < 6 ? pairs.lens1[k] : pairs.lens0[k]);
  }
  return l;
}

TEST(MarkerSearch, PatchSearchWalksBackToTheTruth) {
  const std::string text = truthText();
  const auto markers = cor::makeMarkers(2);
  const auto lists = markerLists(marker_test::seamPairs(camera(text)), markers);
  std::vector<cor::FisheyeParams> lenses, truthLenses;
  std::vector<cor::FisheyeAngles> angles, truthAngles;
  ASSERT_TRUE(MarkerStitcher::lensRecords(lensLocal(text), truthLenses, truthAngles));
  lenses = truthLenses;
  angles = truthAngles;
  // The moves are whole numbers of search steps: 1.5 px is three steps of 0.5, and 0.6 and 0.4
  // degrees are three and two steps of 0.2. The truth can therefore be reached.
  lenses[1].centerX += 1.5f;
  angles[1].third += 0.6f;
  angles[1].second -= 0.4f;
  const double atTruth = CalculateParams::getDistance(lists.a, lists.b, truthLenses, truthAngles, markers, 2);
  const double atStart = CalculateParams::getDistance(lists.a, lists.b, lenses, angles, markers, 2);
  // The cost at the truth is not exactly 0 because the points are stored as floats, so it is
  // compared with the cost at the start.
  EXPECT_LT(atTruth, 1e-3 * atStart);
  CalculateParams::searchParamsByPatch(lists.a, lists.b, lenses, angles, markers, 5);
  // A coordinate search on 0.5 px and 0.2 degree steps: it ends near the
  // truth, where a centre step and an angle step nearly cancel.
  const double atEnd = CalculateParams::getDistance(lists.a, lists.b, lenses, angles, markers, 2);
  EXPECT_LT(atEnd, 0.1 * atStart);
  EXPECT_NEAR(lenses[1].centerX, truthLenses[1].centerX, 1.0);
  EXPECT_NEAR(angles[1].third, truthAngles[1].third, 0.2);
  EXPECT_NEAR(angles[1].second, truthAngles[1].second, 0.2);
  // Lens 0 is the reference for the rotation, so its angles must come back bit for bit.
  EXPECT_EQ(angles[0].first, truthAngles[0].first);
  EXPECT_EQ(angles[0].second, truthAngles[0].second);
  EXPECT_EQ(angles[0].third, truthAngles[0].third);
}

TEST(MarkerSearch, AllCostsZeroTakesTheLastTrialTwice) {
  std::vector<cor::FisheyeParams> lenses(2);
  std::vector<cor::FisheyeAngles> angles(2);
  for (int i = 0; i < 2; ++i) {
    lenses[i].centerX = 960.0f;
    lenses[i].centerY = 950.0f;
    lenses[i].radius = 940.0f;
    angles[i] = {1.0f, 2.0f, 3.0f};
  }
  const auto start = lenses;
  const auto startAngles = angles;
  // Without matches each trial costs 0 and ties with the best so far. A tie goes to the later
  // trial, so the last one tried, a smaller radius for lens 1, wins. Its two moves add up to 1
  // pixel, and all other values stay at the start.
  CalculateParams::searchParams({}, {}, lenses, angles, cor::makeMarkers(2), 7, 1);
  EXPECT_EQ(lenses[1].radius, start[1].radius - 1.0f);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(lenses[i].centerX, start[i].centerX);
    EXPECT_EQ(lenses[i].centerY, start[i].centerY);
    EXPECT_EQ(angles[i].first, startAngles[i].first);
    EXPECT_EQ(angles[i].second, startAngles[i].second);
    EXPECT_EQ(angles[i].third, startAngles[i].third);
  }
  EXPECT_EQ(lenses[0].radius, start[0].radius);
}

TEST(MarkerSearch, AFailedCostIsInfinite) {
  // Marker lists that name a lens the camera does not have.
  const CalculateParams::Lists2 a(1, {{1.0f, 2.0f}}), b(1, {{3.0f, 4.0f}});
  auto markers = cor::makeMarkers(2);
  // Only lenses 0 and 1 exist, so evaluating marker 0's pair must fail. Infinity is never less
  // than another cost, so a search that looks for a lower cost will not pick such a state.
  markers[0].lensB = 5;
  std::vector<cor::FisheyeParams> lenses(2);
  std::vector<cor::FisheyeAngles> angles(2);
  for (const int kind : {2, 3})
    EXPECT_EQ(CalculateParams::getDistance(a, b, lenses, angles, markers, kind),
              std::numeric_limits<double>::infinity());
  // Kind 4 gives 0 even for these lists, so a cost of 0 on its own does not prove a good fit.
  EXPECT_EQ(CalculateParams::getDistance(a, b, lenses, angles, markers, 4), 0.0);
}

}  // namespace
