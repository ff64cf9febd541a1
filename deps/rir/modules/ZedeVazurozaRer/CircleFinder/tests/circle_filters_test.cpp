// Edge filters, closed-form helpers and tables of the lens circle finder.
#include <gtest/gtest.h>

#include <random>

#include <opencv2/imgproc.hpp>

#include "CircleFinder/CircleFinderImpl.h"

using cor::CircleFinderImpl;

namespace {

cv::Mat grey(int rows, int cols, int value) { return cv::Mat(rows, cols, CV_8UC1, cv::Scalar(value)); }

// A 40 x 40 window with one edge pixel at (r, c) in the upper left part and
// the four immediate neighbours given.
struct NeighbourCase {
  int left, right, above, below;
  bool survives;
};

TEST(CircleEdgeFilters, DirectionFilterKeepsOnlyInwardRise) {
  const NeighbourCase cases[] = {
      {40, 90, 50, 120, true},   // rises toward the centre in both directions
      {90, 90, 50, 120, false},  // flat along the row
      {40, 90, 120, 50, false},  // falls along the column
  };
  for (const auto& k : cases) {
    cv::Mat img = grey(40, 40, 60), edges = cv::Mat::zeros(40, 40, CV_8UC1);
    const int r = 8, c = 8;
    img.at<uint8_t>(r, c - 1) = k.left;
    img.at<uint8_t>(r, c + 1) = k.right;
    img.at<uint8_t>(r - 1, c) = k.above;
    img.at<uint8_t>(r + 1, c) = k.below;
    edges.at<uint8_t>(r, c) = 255;
    CircleFinderImpl::filterEdgesByDirection(img, edges, cv::Mat());
    EXPECT_EQ(edges.at<uint8_t>(r, c), k.survives ? 255 : 0) << k.left << " " << k.right;
  }
}

TEST(CircleEdgeFilters, DarkDiscOnBrightGroundLeavesNoEdge) {
  cv::Mat img = grey(200, 200, 220);
  cv::circle(img, {100, 100}, 70, cv::Scalar(30), cv::FILLED);
  cv::GaussianBlur(img, img, {5, 5}, 1.5);
  cv::Mat edges;
  cv::Canny(img, edges, 40, 80);
  ASSERT_GT(cv::countNonZero(edges), 100);
  CircleFinderImpl::filterEdgesByDirection(img, edges, cv::Mat());
  // The rim crosses the centre lines, which the filter never visits.
  edges.rowRange(99, 102).setTo(0);
  edges.colRange(99, 102).setTo(0);
  EXPECT_EQ(cv::countNonZero(edges), 0);

  // The same disc bright on a dark ground keeps many of its rim pixels.
  cv::Mat bright = 250 - img, e2;
  cv::Canny(bright, e2, 40, 80);
  CircleFinderImpl::filterEdgesByDirection(bright, e2, cv::Mat());
  EXPECT_GT(cv::countNonZero(e2), 100);
}

TEST(CircleEdgeFilters, UnvisitedRowsAndColumnsKeepTheMaskProduct) {
  const int R = 41, C = 41;
  cv::Mat img = grey(R, C, 100);
  cv::Mat edges(R, C, CV_8UC1, cv::Scalar(255));
  cv::Mat mask(R, C, CV_8UC1, cv::Scalar(255));
  mask.row(0).setTo(0);  // a masked-out unvisited row becomes 0
  for (auto filter : {&CircleFinderImpl::filterEdgesByDirection,
                      &CircleFinderImpl::filterEdgesByRun10, &CircleFinderImpl::filterEdgesByRun14}) {
    cv::Mat e = edges.clone();
    filter(img, e, mask);
    for (int r : {R / 2 - 1, R / 2, R / 2 + 1, R - 1})
      for (int c = 0; c < C; ++c) ASSERT_EQ(e.at<uint8_t>(r, c), 255) << r << "," << c;
    for (int c : {0, C / 2 - 1, C / 2, C / 2 + 1, C - 1})
      for (int r = 1; r < R; ++r) ASSERT_EQ(e.at<uint8_t>(r, c), 255) << r << "," << c;
    for (int c = 0; c < C; ++c) ASSERT_EQ(e.at<uint8_t>(0, c), 0);
    // Visited pixels of a flat image fail every test.
    EXPECT_EQ(e.at<uint8_t>(5, 5), 0);
  }
}

TEST(CircleEdgeFilters, RunFiltersDifferOnAnEqualInwardPixel) {
  // Upper left part: outer neighbour (r, c-1) dark, everything inward bright,
  // except the fifth pixel inward along the row, which equals the outer one.
  cv::Mat img = grey(80, 80, 200);
  const int r = 10, c = 10;
  for (int k = 0; k < 80; ++k) {
    img.at<uint8_t>(r, k) = k < c ? 50 : 200;
    img.at<uint8_t>(k, c - 1) = 50;
  }
  img.at<uint8_t>(r - 1, c) = 100;  // rise along the column
  img.at<uint8_t>(r, c + 5) = 50;
  cv::Mat e10 = cv::Mat::zeros(80, 80, CV_8UC1), e14;
  e10.at<uint8_t>(r, c) = 255;
  e14 = e10.clone();
  CircleFinderImpl::filterEdgesByRun10(img, e10, cv::Mat());
  CircleFinderImpl::filterEdgesByRun14(img, e14, cv::Mat());
  EXPECT_EQ(e10.at<uint8_t>(r, c), 0);
  EXPECT_EQ(e14.at<uint8_t>(r, c), 255);
  // Without the equal pixel both keep it.
  img.at<uint8_t>(r, c + 5) = 200;
  e10.at<uint8_t>(r, c) = 255;
  CircleFinderImpl::filterEdgesByRun10(img, e10, cv::Mat());
  EXPECT_EQ(e10.at<uint8_t>(r, c), 255);
}

TEST(CircleEdgeFilters, ThinningRemovesTheOuterOfTwoCloseEdges) {
  const struct {
    int gap;
    bool outerCleared;
  } cases[] = {{5, true}, {3, true}, {11, true}, {2, false}, {12, false}};
  for (const auto& k : cases) {
    cv::Mat img = grey(60, 60, 0), edges = cv::Mat::zeros(60, 60, CV_8UC1);
    edges.at<uint8_t>(10, 4) = 255;
    edges.at<uint8_t>(10, 4 + k.gap) = 255;
    CircleFinderImpl::thinEdges(img, edges, cv::Mat());
    EXPECT_EQ(edges.at<uint8_t>(10, 4), k.outerCleared ? 0 : 255) << k.gap;
    EXPECT_EQ(edges.at<uint8_t>(10, 4 + k.gap), 255) << k.gap;
  }
  // Column pass in the lower half: the outer one is the lower one.
  cv::Mat img = grey(60, 60, 0), edges = cv::Mat::zeros(60, 60, CV_8UC1);
  edges.at<uint8_t>(55, 20) = 255;
  edges.at<uint8_t>(50, 20) = 255;
  CircleFinderImpl::thinEdges(img, edges, cv::Mat());
  EXPECT_EQ(edges.at<uint8_t>(55, 20), 0);
  EXPECT_EQ(edges.at<uint8_t>(50, 20), 255);
}

TEST(CircleEdgeFilters, TinyWindowsNeverReadOutside) {
  // Windows under the run lengths: the filters and the thinning stay inside
  // the image (checked under AddressSanitizer) and leave such pixels alone.
  for (int size : {6, 12, 17, 25}) {
    cv::Mat img(size, size, CV_8UC1);
    cv::randu(img, 1, 255);
    cv::Mat edges(size, size, CV_8UC1, cv::Scalar(255));
    CircleFinderImpl::filterEdgesByRun10(img, edges, cv::Mat());
    CircleFinderImpl::filterEdgesByRun14(img, edges, cv::Mat());
    CircleFinderImpl::thinEdges(img, edges, cv::Mat());
  }
}

TEST(CircleEdgeFilters, GradientMapFloorAndMinimumRise) {
  CircleFinderImpl finder;
  const struct {
    int outer, inner, expected;
  } cases[] = {{50, 51, 0}, {9, 40, 0}, {10, 40, 30}, {50, 52, 2}, {60, 50, 0}};
  for (const auto& k : cases) {
    cv::Mat img = grey(30, 30, 0), out;
    img.at<uint8_t>(5, 4) = k.outer;  // left part, row direction: t = (r, c-1)
    img.at<uint8_t>(5, 6) = k.inner;
    finder.gradientMap(img, out, cv::Mat(), 1);
    EXPECT_EQ(out.at<uint8_t>(5, 5), k.expected) << k.outer << "->" << k.inner;
  }
  cv::Mat img = grey(30, 30, 0), out;
  img.at<uint8_t>(4, 5) = 20;  // upper half, column direction
  img.at<uint8_t>(6, 5) = 70;
  finder.gradientMap(img, out, cv::Mat(), 2);
  EXPECT_EQ(out.at<uint8_t>(5, 5), 50);
  finder.gradientMap(img, out, cv::Mat(), 3);
  EXPECT_EQ(cv::countNonZero(out), 0);
}

TEST(CircleEdgeFilters, PeakMarksPlateausAndClearsBelowBrighter) {
  cv::Mat img = grey(20, 40, 10), out;
  for (int c = 15; c <= 18; ++c) img.at<uint8_t>(7, c) = 120;  // plateau
  img.at<uint8_t>(12, 10) = 100;
  img.at<uint8_t>(12, 13) = 110;  // brighter within five pixels
  CircleFinderImpl::peakMark(img, out, 50, cv::Mat(), 1);
  for (int c = 15; c <= 18; ++c) EXPECT_EQ(out.at<uint8_t>(7, c), 255);
  EXPECT_EQ(out.at<uint8_t>(12, 10), 0);
  EXPECT_EQ(out.at<uint8_t>(12, 13), 255);
  EXPECT_EQ(cv::countNonZero(out), 5);
  // The forward form marks every pixel at or above the threshold along rows.
  CircleFinderImpl::peakMarkForward(img, out, 50, cv::Mat(), 1);
  EXPECT_EQ(out.at<uint8_t>(12, 10), 255);
  EXPECT_EQ(cv::countNonZero(out), 6);
}

TEST(CircleEdgeFilters, RisingPointsVisitEveryFifthRow) {
  cv::Mat img = grey(12, 20, 50);
  for (int r = 0; r < 12; ++r) {
    img.at<uint8_t>(r, 4) = 90;   // rise at column 3 toward the centre
    img.at<uint8_t>(r, 15) = 90;  // rise at column 16 from the right
  }
  std::vector<cv::Point> pts{{1, 1}};
  CircleFinderImpl::collectRisingPoints(img, pts);
  const std::vector<cv::Point> expected{{3, 0}, {16, 0}, {3, 5}, {16, 5}, {3, 10}, {16, 10}};
  EXPECT_EQ(pts, expected);
}

TEST(CircleSearchMaths, ThreePointCircle) {
  int32_t r, x, y;
  ASSERT_TRUE(CircleFinderImpl::circleFromThreePoints(0, 0, 2, 0, 0, 2, r, x, y));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);
  ASSERT_TRUE(CircleFinderImpl::circleFromThreePoints(110, 100, 100, 110, 90, 100, r, x, y));
  EXPECT_EQ(r, 10);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 100);
  EXPECT_FALSE(CircleFinderImpl::circleFromThreePoints(0, 0, 1, 1, 2, 2, r, x, y));
}

TEST(CircleSearchMaths, OtsuEqualsOpenCvOnMaskedPixels) {
  std::mt19937 gen(7);
  for (int trial = 0; trial < 5; ++trial) {
    cv::Mat img(120, 160, CV_8UC1), mask = cv::Mat::zeros(120, 160, CV_8UC1);
    std::normal_distribution<float> dark(60, 12), bright(170, 20);
    for (int r = 0; r < img.rows; ++r)
      for (int c = 0; c < img.cols; ++c)
        img.at<uint8_t>(r, c) = cv::saturate_cast<uint8_t>(c < 70 + 5 * trial ? dark(gen) : bright(gen));
    cv::circle(mask, {80, 60}, 50 + trial, cv::Scalar(255), cv::FILLED);
    cv::Mat picked;
    for (int r = 0; r < img.rows; ++r)
      for (int c = 0; c < img.cols; ++c)
        if (mask.at<uint8_t>(r, c)) picked.push_back(img.at<uint8_t>(r, c));
    cv::Mat dummy;
    const double expected = cv::threshold(picked, dummy, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    EXPECT_EQ(CircleFinderImpl::otsuThreshold(img, mask), static_cast<int>(expected)) << trial;
  }
}

TEST(CircleSearchMaths, RefinementRecoversAnExactCircle) {
  std::vector<cv::Point2f> pts;
  for (int i = 0; i < 360; i += 3)
    pts.emplace_back(150.f + 80.f * std::cos(i * CV_PI / 180), 120.f + 80.f * std::sin(i * CV_PI / 180));
  double r = 76, x = 153, y = 117;
  CircleFinderImpl::refineCircle(pts, r, x, y);
  EXPECT_NEAR(r, 80, 1e-3);
  EXPECT_NEAR(x, 150, 1e-3);
  EXPECT_NEAR(y, 120, 1e-3);
  // Fewer than three points: unchanged.
  double r2 = 5, x2 = 6, y2 = 7;
  CircleFinderImpl::refineCircle({{1, 1}, {2, 2}}, r2, x2, y2);
  EXPECT_EQ(r2, 5);
}

TEST(CircleSearchMaths, SamplingNeedsEnoughInliersNearTheCentre) {
  // 90 points of a circle of radius 100 around the window centre: 90 inliers
  // are not more than 1.2 x 100 (strict), but more than 0.5 x 100.
  std::vector<cv::Point2f> pts;
  for (int i = 0; i < 90; ++i)
    pts.emplace_back(200.f + 100.f * std::cos(i * 4 * CV_PI / 180), 200.f + 100.f * std::sin(i * 4 * CV_PI / 180));
  float x = 1, y = 1, r = 1;
  CircleFinderImpl::findCenter(pts, x, y, r, 400, 400, 90, 110, true, 1);
  EXPECT_EQ(r, 0);
  CircleFinderImpl::findCenter(pts, x, y, r, 400, 400, 90, 110, false, 1);
  EXPECT_NEAR(r, 100, 1);
  EXPECT_NEAR(x, 200, 1);
  // The same circle a sixth of the width off the centre is never counted.
  for (auto& p : pts) p.x += 400 / 6;
  CircleFinderImpl::findCenter(pts, x, y, r, 400, 400, 90, 110, false, 1);
  EXPECT_EQ(r, 0);
  // Points all on one line give radius 0.
  std::vector<cv::Point2f> line;
  for (int i = 0; i < 50; ++i) line.emplace_back(100.f + i, 100.f + i);
  CircleFinderImpl::findCenter(line, x, y, r, 400, 400, 1, 1000, false, 1);
  EXPECT_EQ(r, 0);
}

TEST(CircleFinderTables, BestValueLists) {
  const struct {
    std::vector<float> values;
    float expected;
  } cases[] = {
      {{5, 3, 3, 0}, 3}, {{4, 4, 2, 2}, 4}, {{7, 5, 2}, 5}, {{0, 0}, 0}, {{}, 0}, {{9}, 9},
      {{2, 6, 6, 6, 4, 4}, 6},
  };
  for (const auto& k : cases) EXPECT_EQ(CircleFinderImpl::findBestValue(k.values), k.expected);
}

TEST(CircleFinderTables, RadiusBoundsByLensType) {
  const struct {
    int type;
    float lo, hi;
  } cases[] = {{3, 1224, 1512}, {259, 1224, 1512}, {11, 1382.4f, 1526.4f},
               {13, 1296, 1468.8f}, {1, 1368, 1512}, {28, 1224, 1512}, {32, 1296, 1468.8f}};
  for (const auto& k : cases) {
    CircleFinderImpl finder;
    finder.setImageInfo(5760, 2880, k.type, 9);
    EXPECT_EQ(finder.getLensType(), k.type & 0xff);
    EXPECT_NEAR(finder.getMinRadius(), k.lo, 1e-3) << k.type;
    EXPECT_NEAR(finder.getMaxRadius(), k.hi, 1e-3) << k.type;
    EXPECT_EQ(finder.getImageInfoValue(), 9);
  }
}

}  // namespace
