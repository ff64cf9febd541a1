/*
 * Exercises the matcher stage by stage on small inputs whose result can be worked out by hand, and
 * end to end on two synthetic views. The stages are cross-checked descriptor matching, the
 * direction vote, the homography fit, the template check and the final append. Points travel as
 * two parallel lists in which index i of both forms one pair, so the tests compare sizes and order
 * on both sides. Some calls append and others filter in place or clear, which is why many lists
 * start with marker values.
 */
#include "MarkerStitcher/MarkerMatcher.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "textured_image.hpp"

namespace {

using cor::MarkerMatcher;
using Points = MarkerMatcher::Points;

TEST(MarkerMatcherTest, FindsTheShiftBetweenTwoViewsOfOneScene) {
  // One textured patch on a flat ground, placed 16 × 8 pixels apart in the two
  // views: both views hold the same content, and the shift is a multiple of
  // the detectors' coarsest sampling step, so keypoints move with the patch.
  const cv::Point shift(16, 8);
  const cv::Mat patch = surf_fixture::texturedImage(cv::Size(400, 300), 1);
  cv::Mat viewA(480, 640, CV_8U, cv::Scalar(120)), viewB = viewA.clone();
  patch.copyTo(viewA(cv::Rect(cv::Point(100, 80), patch.size())));
  // The patch sits at (100, 80) in view A and (84, 72) in view B, so A minus B is (16, 8).
  patch.copyTo(viewB(cv::Rect(cv::Point(100, 80) - shift, patch.size())));
  MarkerMatcher matcher;
  // Only one list starts with an entry, so the sizes would differ below if match kept old
  // contents.
  Points pointsA = {{1, 1}}, pointsB;
  matcher.match(viewA, viewB, pointsA, pointsB);
  ASSERT_GE(pointsA.size(), 2u);
  ASSERT_EQ(pointsA.size(), pointsB.size());
  for (size_t i = 0; i < pointsA.size(); ++i) {
    const cv::Point2f d = pointsA[i] - pointsB[i];
    EXPECT_NEAR(d.x, shift.x, 0.5) << i;
    EXPECT_NEAR(d.y, shift.y, 0.5) << i;
  }
}

TEST(MarkerMatcherTest, ViewsWithoutFeaturesOrThatFailGiveNoPairs) {
  MarkerMatcher matcher;
  const cv::Mat flat(240, 320, CV_8U, cv::Scalar(128));
  // Both lists start filled to show that match clears them when it finds nothing, unlike
  // matchRegions below, which leaves its lists alone on failure.
  Points pointsA = {{1, 2}}, pointsB = {{3, 4}};
  matcher.match(flat, flat, pointsA, pointsB);
  EXPECT_TRUE(pointsA.empty());
  EXPECT_TRUE(pointsB.empty());
  // A region outside view B throws inside: reported as 0, lists untouched.
  const cv::Mat textured = surf_fixture::texturedImage(cv::Size(320, 240), 5);
  Points keepA = {{7, 7}}, keepB = {{8, 8}};
  EXPECT_EQ(matcher.matchRegions(textured, textured, cv::Rect(0, 0, 320, 240), cv::Rect(100, 0, 320, 240), keepA,
                                 keepB),
            0);
  EXPECT_EQ(keepA, Points({{7, 7}}));
  EXPECT_EQ(keepB, Points({{8, 8}}));
  matcher.match(textured, textured(cv::Rect(0, 0, 200, 200)), pointsA, pointsB);
  EXPECT_TRUE(pointsA.empty());
}

TEST(MarkerMatcherTest, CrossCheckKeepsMutualBestMatchesOnly) {
  MarkerMatcher matcher;
  // One-column descriptors make the distances plain differences. A0 and B1 (0.2 apart) and A1 and
  // B0 (0.5 apart) choose each other. A2 = 20 is nearest to B0 = 10.5, but B0 prefers A1, so A2
  // gets no pair, and neither does B2.
  const cv::Mat descriptorsA = (cv::Mat_<float>(3, 1) << 0, 10, 20);
  const cv::Mat descriptorsB = (cv::Mat_<float>(3, 1) << 10.5f, 0.2f, 50);
  std::vector<cv::KeyPoint> keypointsA, keypointsB;
  for (int i = 0; i < 3; ++i) {
    // A keypoint's x is its descriptor row and its y tells the side, 100 for A and 200 for B, so
    // the expected pairs can be read as indices.
    keypointsA.emplace_back(cv::Point2f(i, 100.0f), 1.0f);
    keypointsB.emplace_back(cv::Point2f(i, 200.0f), 1.0f);
  }
  Points pairsA = {{-1, -1}}, pairsB = {{-2, -2}};
  matcher.crossCheckMatch(descriptorsA, descriptorsB, keypointsA, keypointsB, pairsA, pairsB);
  // The entry put in beforehand stays in front: crossCheckMatch appends, in the order of the A
  // descriptors.
  EXPECT_EQ(pairsA, Points({{-1, -1}, {0, 100}, {1, 100}}));
  EXPECT_EQ(pairsB, Points({{-2, -2}, {1, 200}, {0, 200}}));
  // With no keypoints for B the call must add nothing, although both descriptor sets still have
  // rows.
  matcher.crossCheckMatch(descriptorsA, descriptorsB, keypointsA, {}, pairsA, pairsB);
  EXPECT_EQ(pairsA.size(), 3u);
}

TEST(MarkerMatcherTest, DirectionVoteAroundTheDominantBin) {
  // The vote takes the direction of A minus B minus the shift, finds the fullest one-degree bin
  // and keeps pairs within 4 degrees of it, counted around the circle. With bin 0 dominant, 356 is
  // 4 away and stays, while 355 is 5 away and goes.
  const struct {
    const char* name;
    cv::Point2f shift;
    std::vector<float> degrees;
    std::vector<int> kept;
  } cases[] = {
      {"359 and 0 are neighbours", {0, 0}, {0, 0, 0, 359}, {1, 1, 1, 1}},
      {"4 degrees off survive, 5 do not", {0, 0}, {0, 4, 5, 356, 355, 0, 0}, {1, 1, 0, 1, 0, 1, 1}},
      {"a tie goes to the lower bin", {0, 0}, {100, 100, 10, 10}, {0, 0, 1, 1}},
      {"measured from the shifted origin", {220, 0}, {90, 90, 270}, {1, 1, 0}},
  };
  for (const auto& c : cases) {
    Points pairsA, pairsB, expectedA, expectedB;
    for (size_t i = 0; i < c.degrees.size(); ++i) {
      const float a = c.degrees[i] * 3.1415927f / 180.0f;
      const cv::Point2f b(500.0f + i, 400.0f);
      pairsB.push_back(b);
      // Places A 100 pixels from the shifted B at the wanted angle. In the last case 90 degrees
      // gives A minus B = (220, 100), and taking off the shift leaves (0, 100).
      pairsA.push_back(b + c.shift + cv::Point2f(100.0f * std::cos(a), 100.0f * std::sin(a)));
      if (c.kept[i]) {
        expectedA.push_back(pairsA.back());
        expectedB.push_back(b);
      }
    }
    MarkerMatcher matcher;
    matcher.filterByShiftedDirection(pairsA, pairsB, c.shift);
    EXPECT_EQ(pairsA, expectedA) << c.name;
    EXPECT_EQ(pairsB, expectedB) << c.name;
  }
  // Eight shifted origins: a pair moved by 3 pixels against the rest is out.
  Points pairsA, pairsB;
  for (int i = 0; i < 6; ++i) {
    pairsB.emplace_back(50.0f * i, 30.0f * i);
    // Pair 2 is displaced by (8, 35), a direction of about 77 degrees, while the other five share
    // (8, 5), about 32 degrees.
    pairsA.push_back(pairsB.back() + cv::Point2f(8, 5) + (i == 2 ? cv::Point2f(0, 30) : cv::Point2f()));
  }
  MarkerMatcher matcher;
  matcher.filterByDirection(pairsA, pairsB);
  ASSERT_EQ(pairsA.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(pairsA[i] - pairsB[i], cv::Point2f(8, 5));
}

TEST(MarkerMatcherTest, HomographyNeedsSevenPairsAndDropsOutliers) {
  const cv::Point2f grid[9] = {{10, 20}, {300, 25}, {150, 200}, {40, 380}, {320, 390},
                               {200, 90}, {90, 260}, {260, 300}, {170, 30}};
  const struct {
    int count;
    std::vector<int> outliers;
    // Pairs left afterwards. Six are too few to fit, so both lists end empty; nine with two
    // outliers leave exactly the minimum of seven.
    size_t kept;
  } cases[] = {{6, {}, 0}, {7, {}, 7}, {9, {1, 6}, 7}};
  for (const auto& c : cases) {
    Points pairsA, pairsB, expectedA;
    for (int i = 0; i < c.count; ++i) {
      const bool outlier = std::find(c.outliers.begin(), c.outliers.end(), i) != c.outliers.end();
      pairsA.push_back(grid[i]);
      // Good pairs follow a scale of 1.1 plus an offset, which a homography can represent; an
      // outlier lands about 81 pixels away from that.
      pairsB.push_back(grid[i] * 1.1f + cv::Point2f(5, -3) + (outlier ? cv::Point2f(40, 70) : cv::Point2f()));
      if (!outlier) expectedA.push_back(grid[i]);
    }
    MarkerMatcher matcher;
    matcher.filterByHomography(pairsA, pairsB);
    ASSERT_EQ(pairsA.size(), c.kept) << c.count;
    ASSERT_EQ(pairsB.size(), c.kept);
    // For six pairs expectedA still holds all six points, so the comparison only makes sense when
    // something is kept.
    if (c.kept) {
      EXPECT_EQ(pairsA, expectedA);
    }
  }
}

TEST(MarkerMatcherTest, TemplateVerificationAtTheImageEdges) {
  const cv::Mat image = surf_fixture::texturedImage(cv::Size(200, 150), 9);
  const struct {
    cv::Point2f p;
    bool kept;
  } cases[] = {
      {{24.6f, 60}, true},    // corner trunc(−0.4) = 0
      {{24.0f, 60}, false},   // corner −1
      {{175.9f, 60}, true},   // patch ends at the right edge
      {{176.0f, 60}, false},  // one column past it
      {{100, 125.5f}, true},  // patch ends at the bottom edge
      {{100, 126.0f}, false},
  };
  Points pairsA, pairsB, expected;
  for (const auto& c : cases) {
    pairsA.push_back(c.p);
    pairsB.push_back(c.p);
    if (c.kept) expected.push_back(c.p);
  }
  MarkerMatcher matcher;
  // The same image on both sides makes each complete patch match itself, so only the border test
  // decides. The 50 pixel patch starts at trunc(p − 25): 175.9 gives columns 150 to 199 of 200,
  // and 176.0 would need column 200.
  matcher.verifyByTemplate(image, image, pairsA, pairsB);
  EXPECT_EQ(pairsA, expected);
  EXPECT_EQ(pairsB, expected);

  // A failure while testing leaves both lists empty.
  Points failA = {{100, 75}}, failB = {{100, 75}};
  cv::Mat wide;
  // The point lies well inside the image, so the border test passes; it is matchTemplate, which
  // takes only 8-bit or 32-bit float images of one type, that throws.
  image.convertTo(wide, CV_64F);
  matcher.verifyByTemplate(image, wide, failA, failB);
  EXPECT_TRUE(failA.empty());
  EXPECT_TRUE(failB.empty());
}

TEST(MarkerMatcherTest, TemplateScoreIsNormalisedCrossCorrelationOfThePatches) {
  const cv::Mat imageA = surf_fixture::texturedImage(cv::Size(200, 150), 1);
  cv::Mat imageB = surf_fixture::texturedImage(cv::Size(200, 150), 2);
  // Blending half of A into B gives patches that are related but not equal, so the score is not
  // trivially 1.
  imageB = imageB / 2 + imageA / 2;
  cv::Mat direct;
  // The corners are p − 25 cut to whole pixels: (75.7, 55.2) becomes (75, 55) and (62.1, 40.9)
  // becomes (62, 40). Rounding would choose other patches. Image and template have equal size, so
  // the result is a single value.
  cv::matchTemplate(imageA(cv::Rect(75, 55, 50, 50)), imageB(cv::Rect(62, 40, 50, 50)), direct, cv::TM_CCORR_NORMED);
  const float score = MarkerMatcher::templateScore(imageA, imageB, {100.7f, 80.2f}, {87.1f, 65.9f});
  EXPECT_EQ(score, direct.at<float>(0, 0));
  EXPECT_LT(score, 1.0f);
  // The patch around x = 10 would start at column −15. The −1 lies below any score two 8-bit
  // patches can give, so it cannot pass the threshold.
  EXPECT_EQ(MarkerMatcher::templateScore(imageA, imageB, {10, 80}, {87, 65}), -1.0f);
  // The threshold itself passes.
  EXPECT_TRUE(MarkerMatcher::passesTemplateScore(0.9f));
  EXPECT_FALSE(MarkerMatcher::passesTemplateScore(std::nextafter(0.9f, 0.0f)));
}

TEST(MarkerMatcherTest, PairsAreReturnedOnlyFromTwoOn) {
  const cv::Rect regionA(10, 20, 100, 100), regionB(30, 5, 100, 100);
  for (size_t n : {1u, 2u}) {
    Points pairsA, pairsB;
    for (size_t i = 0; i < n; ++i) {
      pairsA.emplace_back(1.5f + i, 2.0f);
      pairsB.emplace_back(3.0f, 4.25f + i);
    }
    Points pointsA, pointsB;
    // Pairs are relative to their regions, and appending adds each region's corner: (1.5, 2) +
    // (10, 20) = (11.5, 22) and (3, 4.25) + (30, 5) = (33, 9.25). A single pair is dropped.
    MarkerMatcher::appendPairs(regionA, regionB, pairsA, pairsB, pointsA, pointsB);
    if (n == 1) {
      EXPECT_TRUE(pointsA.empty());
      EXPECT_TRUE(pointsB.empty());
    } else {
      EXPECT_EQ(pointsA, Points({{11.5f, 22}, {12.5f, 22}}));
      EXPECT_EQ(pointsB, Points({{33, 9.25f}, {33, 10.25f}}));
    }
  }
}

}  // namespace
