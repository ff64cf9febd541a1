/*
 * Tests the motion mask, the history slots and both flow entry points. The mask is compared with a
 * direct count per pixel, and the flows with band pairs shifted horizontally by a known amount,
 * where the backward flow must be the negative of the forward one. The temporal tests look at the
 * slots as well as the flows: what a first frame stores, how a later frame mixes in the new band,
 * and when a slot or an index is not accepted.
 */
#include "OpticalFlow/overlap_flow.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "flow_pairs.h"

namespace cor {
namespace {

using flow_test::endpointError;
using flow_test::interior;
using flow_test::shiftedPair;

// The motion mask from its definition: pass 1 per pixel, then per pixel a
// direct count over rows top + 1 .. bottom and columns left + 1 .. right.
cv::Mat bruteForceMask(const OverlapFlowHistory& s, const cv::Mat& c1, const cv::Mat& c2,
                       const cv::Mat& p1, const cv::Mat& p2) {
  const int H = c1.rows, W = c1.cols;
  cv::Mat one(H, W, CV_8UC1);
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c)
      one.at<uchar>(r, c) = std::max(std::abs(c1.at<uchar>(r, c) - p1.at<uchar>(r, c)),
                                     std::abs(c2.at<uchar>(r, c) - p2.at<uchar>(r, c))) >=
                                    s.motionThreshold
                                ? 1
                                : 0;
  // Counts are read from `one` while marks go to `out`, so a pixel raised to 255 cannot influence
  // its neighbours, and unraised pixels keep their 0 or 1.
  cv::Mat out = one.clone();
  for (int r = 0; r < H; ++r) {
    for (int c = 0; c < W; ++c) {
      const int top = std::max(0, r - 10), bottom = std::min(r + 10, H - 1);
      const int left = std::max(0, c - 6), right = std::min(c + 6, W - 1);
      int n = 0;
      for (int y = top + 1; y <= bottom; ++y)
        for (int x = left + 1; x <= right; ++x) n += one.at<uchar>(y, x);
      // The same float product and cut to int as in the tested code; rounding differently would
      // shift the limit by one in some windows.
      if (n >= int(float((right - left) * (bottom - top)) * s.motionFraction)) out.at<uchar>(r, c) = 255;
    }
  }
  return out;
}

TEST(MotionMask, EqualsABruteForceWindowCount) {
  const OverlapFlowHistory state;
  cv::Mat c1(70, 33, CV_8UC1), c2(70, 33, CV_8UC1);
  cv::randu(c1, 0, 256);
  cv::randu(c2, 0, 256);
  cv::Mat p1 = c1.clone(), p2 = c2.clone();
  // A moving block, scattered changes, and the threshold's edge: 10 marks, 9 not.
  cv::Mat block = p1(cv::Rect(5, 20, 12, 18));
  // `block` is a view, so this writes into p1 and makes a 12 × 18 area of random change there.
  cv::randu(block, 0, 256);
  cv::RNG rng(3);
  for (int k = 0; k < 60; ++k) {
    const int r = rng.uniform(0, 70), c = rng.uniform(0, 33);
    // The upper bound is exclusive, so the steps are 8 to 11, on both sides of the threshold of
    // 10. Near 255 saturation makes them smaller, which the direct count sees in the same way.
    p2.at<uchar>(r, c) = cv::saturate_cast<uchar>(c2.at<uchar>(r, c) + rng.uniform(8, 12));
  }
  p1.at<uchar>(0, 0) = cv::saturate_cast<uchar>(c1.at<uchar>(0, 0) + 10);
  cv::Mat mask;
  computeMotionMask(state, c1, c2, p1, p2, mask);
  EXPECT_EQ(cv::norm(mask, bruteForceMask(state, c1, c2, p1, p2), cv::NORM_INF), 0.0);

  // Equal bands give no motion at all.
  cv::Mat none;
  // Passing the current bands as the previous ones gives zero difference everywhere.
  computeMotionMask(state, c1, c2, c1, c2, none);
  EXPECT_EQ(cv::countNonZero(none), 0);
}

TEST(OverlapFlowHistory, ConstructionAndReset) {
  OverlapFlowHistory s;
  EXPECT_EQ(s.previousBand1.size(), 6u);
  EXPECT_EQ(s.previousBand2.size(), 6u);
  EXPECT_EQ(s.motionThreshold, 10);
  EXPECT_FLOAT_EQ(s.motionFraction, 0.2f);
  EXPECT_FLOAT_EQ(s.historyWeight, 0.3f);
  // A filled slot shows that reset drops old images and does not merely change the number of
  // slots.
  s.previousBand1[0] = cv::Mat::ones(2, 2, CV_8UC1);
  s.reset(1);
  ASSERT_EQ(s.previousBand1.size(), 1u);
  EXPECT_TRUE(s.previousBand1[0].empty());
}

struct Bands {
  cv::Mat b1, b2, f1, f2;
};

// Bands with purely horizontal motion of `shift` pixels from b1 to b2. The flows start as zero
// fields of the right size, a defined starting point for solvers that read them.
Bands bandPair(cv::Size size, float shift, int seed) {
  const auto p = shiftedPair(size, shift, 0.0f, seed, 2.5);
  return {p.I0, p.I1, cv::Mat::zeros(size, CV_32FC2), cv::Mat::zeros(size, CV_32FC2)};
}

TEST(OverlapFlow, SweepAndInverseSearchRecoverBothDirections) {
  for (int method : {0, 1}) {
    OverlapFlowHistory s;
    Bands b = bandPair(cv::Size(60, 240), 2.5f, 51);
    calcOverlapFlow(s, b.b1, b.b2, b.f1, b.f2, 0, method);
    const cv::Rect inner = interior(b.f1.size(), 12);
    EXPECT_LT(endpointError(b.f1, {2.5f, 0.0f}, inner), 0.35) << method;
    // The return direction has the opposite sign, which would expose swapped outputs or swapped
    // inputs in the second job.
    EXPECT_LT(endpointError(b.f2, {-2.5f, 0.0f}, inner), 0.35) << method;
  }
}

TEST(OverlapFlow, ParallaxAndBlockMatchingRunOnTheCallingThread) {
  OverlapFlowHistory s;
  Bands b = bandPair(cv::Size(64, 48), 3.0f, 52);
  calcOverlapFlow(s, b.b1, b.b2, b.f1, b.f2, 0, 2);
  // Rows are constant, and the two directions point opposite ways.
  EXPECT_EQ(b.f1.at<cv::Vec2f>(20, 0), b.f1.at<cv::Vec2f>(20, 63));
  // Only the order of the two directions is checked here, not the 3-pixel size of the shift.
  EXPECT_GT(b.f1.at<cv::Vec2f>(20, 0)[0], b.f2.at<cv::Vec2f>(20, 0)[0]);

  Bands c = bandPair(cv::Size(64, 48), 3.0f, 53);
  calcOverlapFlow(s, c.b1, c.b2, c.f1, c.f2, 0, 3);
  EXPECT_NEAR(c.f1.at<cv::Vec2f>(24, 32)[0], 3.0f, 0.75);
  EXPECT_NEAR(c.f2.at<cv::Vec2f>(24, 32)[0], -3.0f, 0.75);
}

TEST(OverlapFlow, UnknownMethodLeavesTheFlows) {
  OverlapFlowHistory s;
  Bands b = bandPair(cv::Size(40, 40), 1.0f, 54);
  // Values no solver would produce for a 1-pixel shift, so any write to f1 would be noticed.
  b.f1.setTo(cv::Scalar(4.0f, 5.0f));
  const cv::Mat before = b.f1.clone();
  calcOverlapFlow(s, b.b1, b.b2, b.f1, b.f2, 0, 7);
  EXPECT_EQ(cv::norm(b.f1, before, cv::NORM_INF), 0.0);
}

TEST(OverlapFlow, FailureInsideAFlowJobReachesTheCaller) {
  OverlapFlowHistory s;
  // One-pixel bands: the sweep flow's half-size image is empty.
  cv::Mat a(1, 1, CV_8UC1, cv::Scalar(1)), f1 = cv::Mat::zeros(1, 1, CV_32FC2), f2 = f1.clone();
  // The exception is raised on a worker thread; it has to be carried over to the caller instead of
  // ending the process.
  EXPECT_THROW(calcOverlapFlow(s, a, a, f1, f2, 0, 0), cv::Exception);
  // Bands too small for the inverse search's patches.
  cv::Mat c(6, 6, CV_8UC1, cv::Scalar(1)), g1 = cv::Mat::zeros(6, 6, CV_32FC2), g2 = g1.clone();
  EXPECT_THROW(calcOverlapFlow(s, c, c, g1, g2, 0, 1), cv::Exception);
}

TEST(OverlapFlowTemporal, FirstFrameFillsTheSlotsThenTheMaskDrivesTheUpdate) {
  OverlapFlowHistory s;
  s.reset(1);
  Bands b = bandPair(cv::Size(40, 80), 1.5f, 55);
  cv::Mat colour1, colour2;
  // Three equal channels turn back into the same grey values, so the slots can be compared exactly
  // with the grey originals.
  cv::cvtColor(b.b1, colour1, cv::COLOR_GRAY2BGR);
  cv::cvtColor(b.b2, colour2, cv::COLOR_GRAY2BGR);
  calcOverlapFlowTemporal(s, colour1, colour2, b.f1, b.f2, 0, 0);
  // The slot holds the unblurred band, although the solver worked on a blurred one.
  EXPECT_EQ(cv::norm(s.previousBand1[0], b.b1, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(s.previousBand2[0], b.b2, cv::NORM_INF), 0.0);

  // Second frame: slot = 0.7 · slot + 0.3 · blurred band.
  cv::Mat g1, g2;
  cv::GaussianBlur(b.b1, g1, cv::Size(5, 5), 0.8f, 0.0);
  cv::GaussianBlur(b.b2, g2, cv::Size(5, 5), 0.8f, 0.0);
  cv::Mat e1, e2;
  cv::addWeighted(b.b1, 1.0f - 0.3f, g1, 0.3f, 0.0, e1);
  cv::addWeighted(b.b2, 1.0f - 0.3f, g2, 0.3f, 0.0, e2);
  for (int method : {1, 2}) {  // masked inverse search; code 2 behaves as code 0
    OverlapFlowHistory t;
    t.reset(1);
    // Copying Bands copies only matrix headers. The flows are cloned because the call writes to
    // them, and each method has to start from the same first-frame result.
    Bands c = b;
    c.f1 = b.f1.clone();
    c.f2 = b.f2.clone();
    // Filling the slots by hand makes this call a later frame at once, without a first one. They
    // are cloned because the update changes them.
    t.previousBand1[0] = b.b1.clone();
    t.previousBand2[0] = b.b2.clone();
    calcOverlapFlowTemporal(t, b.b1, b.b2, c.f1, c.f2, 0, method);
    // One grey level of slack covers rounding to 8 bits, which need not happen in the same order
    // in both computations.
    EXPECT_LE(cv::norm(t.previousBand1[0], e1, cv::NORM_INF), 1.0) << method;
    EXPECT_LE(cv::norm(t.previousBand2[0], e2, cv::NORM_INF), 1.0) << method;
    // The slots equal the current bands before blurring, so little motion is seen and the flow
    // should stay near the first-frame result.
    EXPECT_LT(endpointError(c.f1, {1.5f, 0.0f}, interior(c.f1.size(), 10)), 0.5) << method;
  }
}

TEST(OverlapFlowTemporal, SlotOfAnotherSizeCountsAsEmpty) {
  OverlapFlowHistory s;
  s.reset(1);
  // The type matches the grey bands, so the size alone must cause the restart. Afterwards the
  // slots hold the new bands in full, not a mixture with the zeros.
  s.previousBand1[0] = cv::Mat::zeros(10, 10, CV_8UC1);
  s.previousBand2[0] = cv::Mat::zeros(10, 10, CV_8UC1);
  Bands b = bandPair(cv::Size(40, 60), 1.0f, 56);
  calcOverlapFlowTemporal(s, b.b1, b.b2, b.f1, b.f2, 0, 0);
  EXPECT_EQ(cv::norm(s.previousBand1[0], b.b1, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(s.previousBand2[0], b.b2, cv::NORM_INF), 0.0);
}

TEST(OverlapFlowTemporal, SlotIndexBeyondTheSlotsIsRefused) {
  OverlapFlowHistory s;
  s.reset(1);
  Bands b = bandPair(cv::Size(40, 60), 1.0f, 57);
  // With one slot only index 0 is valid; 1 is the first one past the end, and −1 covers the lower
  // bound.
  EXPECT_THROW(calcOverlapFlowTemporal(s, b.b1, b.b2, b.f1, b.f2, 1, 0), cv::Exception);
  EXPECT_THROW(calcOverlapFlowTemporal(s, b.b1, b.b2, b.f1, b.f2, -1, 0), cv::Exception);
}

}  // namespace
}  // namespace cor
