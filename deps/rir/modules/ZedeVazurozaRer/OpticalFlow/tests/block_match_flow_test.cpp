/*
 * Checks block matching against a direct search written from the definition, and the consistency
 * refinement on small fields whose result can be worked out by hand. The block tests use a pair
 * with a known whole-pixel shift and a sentinel value that reveals which pixels are written. The
 * refinement tests cover fields without holes, with one hole and with nothing valid, and look at
 * the fill pyramid's level sizes directly.
 */
#include "OpticalFlow/block_match_flow.h"

#include <gtest/gtest.h>

#include <cfloat>

#include <opencv2/imgproc.hpp>

#include "flow_pairs.h"

namespace cor {
namespace {

// Exhaustive SAD search of every 10 × 6 block, written from the definition:
// all usable positions of `to` around the block, first minimum in scan order.
cv::Vec2f bruteForceBlock(const cv::Mat& from, const cv::Mat& to, int i, int j) {
  double best = DBL_MAX;
  cv::Vec2f d;
  const cv::Mat block = from(cv::Rect(j + 1, i + 1, 10, 6));
  // The block starts at (j + 1, i + 1), so these bounds allow offsets of −4..4 in y and −6..6 in
  // x.
  for (int y = i - 3; y <= i + 5; ++y) {
    for (int x = j - 5; x <= j + 7; ++x) {
      if (x < 0 || y < 0 || x + 15 >= to.cols || y + 9 >= to.rows) continue;
      const double sad = cv::norm(block, to(cv::Rect(x, y, 10, 6)), cv::NORM_L1);
      // Strict comparison keeps the first of several equal minima, which the exact comparison in
      // the test depends on.
      if (sad < best) {
        best = sad;
        d = cv::Vec2f(float(x - (j + 1)), float(y - (i + 1)));
      }
    }
  }
  return d;
}

TEST(BlockMatchFlow, EqualsABruteForceSadSearch) {
  const auto pair = flow_test::shiftedPair(cv::Size(48, 30), 2.0f, -1.0f, 21, 1.5);
  const cv::Vec2f sentinel(99.0f, -99.0f);
  cv::Mat flow(pair.I0.size(), CV_32FC2, cv::Scalar(sentinel[0], sentinel[1]));
  blockMatchFlow(pair.I0, pair.I1, flow);
  const int H = flow.rows, W = flow.cols;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const cv::Vec2f got = flow.at<cv::Vec2f>(y, x);
      // Pixel (y, x) takes the vector of block (y − 4, x − 6). On this 48 × 30 pair that covers
      // rows 4..25 and columns 6..41; the frame around them must keep the sentinel.
      if (y < 4 || y > H - 5 || x < 6 || x > W - 7) {
        EXPECT_EQ(got, sentinel) << y << "," << x;
      } else {
        EXPECT_EQ(got, bruteForceBlock(pair.I0, pair.I1, y - 4, x - 6)) << y << "," << x;
      }
    }
  }
  // The shift itself, where its whole window is usable.
  EXPECT_EQ(flow.at<cv::Vec2f>(14, 20), cv::Vec2f(2.0f, -1.0f));
}

TEST(BlockMatchFlow, BandsTooSmallAreLeftUntouched) {
  // With 9 rows, y + 9 already reaches the row count at y = 0, so no search position is usable.
  const cv::Mat a(9, 40, CV_8UC1, cv::Scalar(3));
  cv::Mat flow(a.size(), CV_32FC2, cv::Scalar(7.0f, 7.0f));
  blockMatchFlow(a, a, flow);
  EXPECT_EQ(cv::norm(flow, cv::Mat(a.size(), CV_32FC2, cv::Scalar(7.0f, 7.0f)), cv::NORM_INF), 0.0);
}

TEST(RefineFlowConsistency, AgreeingPairPassesUnchanged) {
  cv::Mat f1(7, 9, CV_32FC2), f2(7, 9, CV_32FC2);
  cv::randu(f1, cv::Scalar::all(-1.0), cv::Scalar::all(1.0));
  cv::randu(f2, cv::Scalar::all(-0.9), cv::Scalar::all(0.9));  // |f1 + f2| ≤ 1.9 everywhere
  const cv::Mat a = f1.clone(), b = f2.clone();
  refineFlowConsistency(f1, f2);
  // Zero difference also rules out the blur that a field with a hole receives in the next test.
  EXPECT_EQ(cv::norm(f1, a, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(f2, b, cv::NORM_INF), 0.0);
}

TEST(RefineFlowConsistency, OneHoleInAThreeByThreeField) {
  // Against a zero f2, vectors with components in ±1 are at most about 1.42 from returning to
  // their start, so only the centre set below fails the 2-pixel limit.
  cv::Mat f1(3, 3, CV_32FC2), f2 = cv::Mat::zeros(3, 3, CV_32FC2);
  cv::randu(f1, cv::Scalar::all(-1.0), cv::Scalar::all(1.0));
  f1.at<cv::Vec2f>(1, 1) = cv::Vec2f(3.0f, 0.0f);  // does not come back within 2 pixels
  // The coarse 2 × 2 level: its first pixel is the mean of the three valid
  // children; the hole takes it, then the whole field is blurred.
  cv::Mat expected = f1.clone();
  const cv::Vec2f s = f1.at<cv::Vec2f>(0, 0) + f1.at<cv::Vec2f>(0, 1) + f1.at<cv::Vec2f>(1, 0);
  expected.at<cv::Vec2f>(1, 1) = cv::Vec2f(float(s[0] * (1.0 / 3)), float(s[1] * (1.0 / 3)));
  cv::GaussianBlur(expected, expected, cv::Size(3, 3), 1.0, 0.0, cv::BORDER_DEFAULT);
  refineFlowConsistency(f1, f2);
  EXPECT_LT(cv::norm(f1, expected, cv::NORM_INF), 1e-6);

  std::vector<cv::Mat> flows, masks;
  cv::Mat mask(3, 3, CV_8UC1, cv::Scalar(255));
  mask.at<uchar>(1, 1) = 0;
  buildFillPyramid(cv::Mat::zeros(3, 3, CV_32FC2), mask, flows, masks);
  ASSERT_EQ(flows.size(), 2u);
  EXPECT_EQ(flows[1].size(), cv::Size(2, 2));
  // Every coarse pixel has at least one valid child, so the hole is gone at this level and the
  // pyramid is expected to end there.
  EXPECT_EQ(cv::countNonZero(masks[1]), 4);
}

TEST(RefineFlowConsistency, OddFieldPullsDownToOnePixel) {
  cv::Mat mask = cv::Mat::zeros(5, 5, CV_8UC1);
  // A single valid corner leaves holes on the coarser levels until one pixel remains; odd sides
  // round up, giving 5, 3, 2, 1.
  mask.at<uchar>(0, 0) = 255;
  std::vector<cv::Mat> flows, masks;
  buildFillPyramid(cv::Mat::ones(5, 5, CV_32FC2), mask, flows, masks);
  ASSERT_EQ(flows.size(), 4u);
  EXPECT_EQ(flows[1].size(), cv::Size(3, 3));
  EXPECT_EQ(flows[2].size(), cv::Size(2, 2));
  EXPECT_EQ(flows[3].size(), cv::Size(1, 1));
}

TEST(RefineFlowConsistency, NoConsistentVectorLeavesTheFieldsUnchanged) {
  // Both fields point the same way, so forward plus backward is (10, 10) instead of near zero.
  // Nothing valid remains to fill from, and the fields must come back as they were.
  cv::Mat f1(6, 5, CV_32FC2, cv::Scalar(5.0f, 5.0f)), f2 = f1.clone();
  const cv::Mat before = f1.clone();
  refineFlowConsistency(f1, f2);
  EXPECT_EQ(cv::norm(f1, before, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(f2, before, cv::NORM_INF), 0.0);
}

}  // namespace
}  // namespace cor
