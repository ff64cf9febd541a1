/*
 * Runs SweepOpticalFlow as a whole on image pairs with a known shift, and its static steps
 * (pyramid, initial search, blend toward the previous flow) on small inputs whose answer can be
 * worked out by hand. A flow (u, v) at (x, y) means that I1(x + u, y + v) shows what I0 shows at
 * (x, y). The flow argument of calc is both input and output: with a mask its old content is the
 * previous flow, without one it is ignored.
 */
#include "OpticalFlow/sweep_optical_flow.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "flow_pairs.h"

namespace cor {
namespace {

using flow_test::endpointError;
using flow_test::interior;
using flow_test::shiftedPair;

TEST(SweepOpticalFlow, RecoversAKnownShiftInTheInterior) {
  const auto pair = shiftedPair(cv::Size(120, 240), 3.5f, 1.25f, 3, 2.5);
  cv::Mat flow;
  SweepOpticalFlow().calc(pair.I0, pair.I1, flow, cv::Mat());
  ASSERT_EQ(flow.type(), CV_32FC2);
  ASSERT_EQ(flow.size(), pair.I0.size());
  EXPECT_LT(endpointError(flow, {3.5f, 1.25f}, interior(flow.size(), 16)), 0.35);
}

TEST(SweepOpticalFlow, PyramidLevelsOfTheDefaultBand) {
  // A 3240 × 180 band is processed at half size, 1620 × 90.
  const auto levels = SweepOpticalFlow::buildPyramid(cv::Mat::zeros(1620, 90, CV_32F));
  // Each level is 0.9 of the one before it, already rounded, with halves going up: 1312 · 0.9 =
  // 1180.8 gives 1181, and 565 · 0.9 = 508.5 gives 509. The list ends at 26 columns because the
  // next level would have 23.
  const int expected[13][2] = {{1620, 90}, {1458, 81}, {1312, 73}, {1181, 66}, {1063, 59},
                               {957, 53},  {861, 48},  {775, 43},  {698, 39},  {628, 35},
                               {565, 32},  {509, 29},  {458, 26}};
  ASSERT_EQ(levels.size(), 13u);
  for (int k = 0; k < 13; ++k) {
    EXPECT_EQ(levels[k].rows, expected[k][0]) << k;
    EXPECT_EQ(levels[k].cols, expected[k][1]) << k;
  }
  // 50 × 50 works on one level of 25 × 25 (the next would have sides of 23).
  EXPECT_EQ(SweepOpticalFlow::buildPyramid(cv::Mat::zeros(25, 25, CV_32F)).size(), 1u);
}

TEST(SweepOpticalFlow, IdenticalImagesGiveZeroFlow) {
  const cv::Mat t = flow_test::textureF(cv::Size(40, 60), 5) / 255.0;
  for (int hint : {5, 1, 0}) {
    cv::Mat F = cv::Mat::zeros(t.size(), CV_32FC2);
    SweepOpticalFlow::initFlowBySearch(t, t, F, hint);
    // countNonZero takes one channel only, hence the single-channel view of both flow components.
    EXPECT_EQ(cv::countNonZero(F.reshape(1)), 0) << hint;
  }
  const auto pair = shiftedPair(cv::Size(80, 120), 0.0f, 0.0f, 4);
  cv::Mat flow;
  SweepOpticalFlow().calc(pair.I0, pair.I0, flow, cv::Mat());
  EXPECT_LT(endpointError(flow, {0.0f, 0.0f}, interior(flow.size(), 8)), 0.1);
}

TEST(SweepOpticalFlow, InitialSearchFindsAWholePixelShift) {
  const cv::Mat t = flow_test::textureF(cv::Size(60, 60), 6) / 255.0;
  cv::Mat s;
  const cv::Mat M = (cv::Mat_<double>(2, 3) << 1, 0, -3, 0, 1, 2);  // I1(x − 3, y + 2) = I0(x, y)
  // Without WARP_INVERSE_MAP the matrix maps source to destination, so the pixel at (30, 30) lands
  // on (27, 32). Nearest sampling of a whole-pixel shift copies values unchanged, so the true
  // match is exact.
  cv::warpAffine(t, s, M, t.size(), cv::INTER_NEAREST, cv::BORDER_REFLECT);
  cv::Mat F = cv::Mat::zeros(t.size(), CV_32FC2);
  SweepOpticalFlow::initFlowBySearch(t, s, F, 5);
  EXPECT_EQ(F.at<cv::Vec2f>(30, 30), cv::Vec2f(-3.0f, 2.0f));
  // The flow is zeroed again so that the first search's answer cannot carry over into this one.
  F = cv::Mat::zeros(t.size(), CV_32FC2);
  SweepOpticalFlow::initFlowBySearch(t, s, F, 1);  // searches only to the right
  EXPECT_GE(F.at<cv::Vec2f>(30, 30)[0], 0.0f);
}

TEST(SweepOpticalFlow, MaskedCallPullsTowardThePreviousFlow) {
  const auto pair = shiftedPair(cv::Size(60, 100), 1.5f, 0.5f, 7);
  cv::Mat prev(pair.I0.size(), CV_32FC2, cv::Scalar(0.75f, -0.25f));
  const SweepOpticalFlow solver;

  const cv::Mat zeros = cv::Mat::zeros(pair.I0.size(), CV_8UC1);
  cv::Mat fresh;
  solver.calcBeforeFinalPull(pair.I0, pair.I1, prev, zeros, fresh);
  // calc overwrites its flow argument, so it gets a copy and prev stays intact for the expected
  // value and the later calls.
  cv::Mat flow = prev.clone();
  solver.calc(pair.I0, pair.I1, flow, zeros);
  // A zero mask means no motion: a previous 0.75 and a new 1.5 would give 0.675 + 0.15 = 0.825.
  cv::Mat expected = 0.9f * prev + 0.1f * fresh;
  EXPECT_LT(cv::norm(flow, expected, cv::NORM_INF), 1e-6);

  // Motion everywhere: the last pull leaves the new flow as it is.
  const cv::Mat ones(pair.I0.size(), CV_8UC1, cv::Scalar(255));
  solver.calcBeforeFinalPull(pair.I0, pair.I1, prev, ones, fresh);
  flow = prev.clone();
  solver.calc(pair.I0, pair.I1, flow, ones);
  EXPECT_EQ(cv::norm(flow, fresh, cv::NORM_INF), 0.0);

  // Without a mask the incoming content does not matter.
  cv::Mat a = prev.clone(), b;
  solver.calc(pair.I0, pair.I1, a, cv::Mat());
  solver.calc(pair.I0, pair.I1, b, cv::Mat());
  EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
}

TEST(SweepOpticalFlow, OddSizesComeBackAtTheInputSize) {
  const auto pair = shiftedPair(cv::Size(61, 75), 1.0f, 0.0f, 8);
  cv::Mat flow;
  SweepOpticalFlow().calc(pair.I0, pair.I1, flow, cv::Mat());
  // Neither side halves evenly, so doubling a rounded half would give 60 or 62 by 74 or 76.
  EXPECT_EQ(flow.size(), cv::Size(61, 75));
}

TEST(SweepOpticalFlow, BlendTowardPreviousByMask) {
  cv::Mat F(1, 2, CV_32FC2, cv::Scalar(1.0f, 2.0f));
  const cv::Mat P(1, 2, CV_32FC2, cv::Scalar(11.0f, -8.0f));
  const cv::Mat M = (cv::Mat_<uchar>(1, 2) << 0, 1);
  SweepOpticalFlow::blendTowardPrevious(F, P, M);
  // Masked 0, the first pixel takes nine tenths of the previous flow: 0.1 · 1 + 0.9 · 11 = 10 and
  // 0.1 · 2 − 0.9 · 8 = −7. The second, masked 1, keeps its value exactly.
  EXPECT_NEAR(F.at<cv::Vec2f>(0, 0)[0], 10.0f, 1e-5);
  EXPECT_NEAR(F.at<cv::Vec2f>(0, 0)[1], -7.0f, 1e-5);
  EXPECT_EQ(F.at<cv::Vec2f>(0, 1), cv::Vec2f(1.0f, 2.0f));
}

TEST(SweepOpticalFlow, SideOfOnePixelIsAnOpenCvError) {
  const cv::Mat a(1, 40, CV_8UC1, cv::Scalar(9));
  cv::Mat flow;
  EXPECT_THROW(SweepOpticalFlow().calc(a, a, flow, cv::Mat()), cv::Exception);
}

}  // namespace
}  // namespace cor
