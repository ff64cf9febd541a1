/*
 * Checks the seam-based refinement of a two-lens record against synthetic frames whose true record
 * is known. The main test shifts lens 1 away from the truth, runs the stitcher, and judges the
 * result by seam error and by parameters read back through `paramsOf`. The remaining tests cover
 * input that must leave the record alone, the brightness matching that precedes the error
 * measurement, and the layout of the residual vector. Records go in through `setOffset` before
 * `run` and come out through `getOffset`.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "DirectStitcher/DirectStitcher.h"
#include "DirectStitcher/FisheyeProjector.h"
#include "calib_fixture.h"

namespace {

using calib_test::lensImages;
using calib_test::lensLocalRecord;
using calib_test::makeCamera;

struct Params {
  std::vector<float> cx, cy, r, roll, pitch, yaw;
};

Params paramsOf(const cor::LensOffset& o) {
  Params p;
  o.GetCenterAndRadius(p.cx, p.cy, p.r);
  o.GetEulerAngles(p.roll, p.pitch, p.yaw);
  return p;
}

class DirectStitcherRecovery : public ::testing::TestWithParam<double> {};

TEST_P(DirectStitcherRecovery, ComesBackFromAPerturbedLensOne) {
  const double gain = GetParam();
  const auto cam = makeCamera(1, {cv::Vec3d(1, 1, 1), cv::Vec3d(gain, gain, gain)});
  const cor::LensOffset truth = lensLocalRecord(cam.Truth().offset);
  Params p = paramsOf(truth);
  // Copied before the edits below, so `t` keeps the true values while `p` becomes the disturbed
  // start.
  const Params t = p;
  p.cx[1] += 3.0f;
  p.r[1] += 2.0f;
  p.yaw[1] += 1.0f;
  cor::LensOffset start = truth;
  start.SetCenterAndRadius(p.cx, p.cy, p.r);
  start.SetEulerAngles(p.roll, p.pitch, p.yaw);

  const std::vector<cv::Mat> lenses = lensImages(cam.RenderFrame(0));
  cor::DirectStitcher s;
  s.setOffset(start);
  // Clones go in because brightness matching rewrites pixels in place, and the same lens images
  // are needed again below for the error measurement.
  s.run({{lenses[0].clone(), lenses[1].clone()}});
  cor::LensOffset result;
  s.getOffset(result);

  // The weighted seam error of a record, on the brightness-matched pair.
  cor::DirectStitcherImpl impl;
  impl.setOffset(truth);
  std::vector<cv::Mat> pair = {lenses[0].clone(), lenses[1].clone()};
  // Without this step a gain of 1.2 would add a brightness difference to the seam error, and the
  // bounds below would no longer measure geometry alone.
  impl.matchHistograms(pair[0], pair[1], impl.radiusTable, impl.angleStep);
  impl.setImages(pair);
  auto errorOf = [&](const cor::LensOffset& o) {
    cv::Mat J, r;
    impl.computeJacobian(o, J, r);
    // Mean squared residual, so records can be compared whatever the residual's length.
    return r.dot(r) / r.rows;
  };
  const double atTruth = errorOf(truth), atStart = errorOf(start), atResult = errorOf(result);
  // If the start scores 100 and the truth 10, the result must stay below 20 by this bound and
  // below 16 by the next.
  EXPECT_LT(atResult, 0.2 * atStart);
  EXPECT_LT(atResult, 1.6 * atTruth);
  // The parameters the seam pins down: lens 1 against lens 0.
  const Params q = paramsOf(result);
  // Centres are compared as a difference and radii as a sum, so a shift common to both lenses, or
  // one radius growing by 1 while the other shrinks by 1, still passes. The disturbed `cx` and
  // `yaw` of lens 1 are held by the error bounds alone.
  EXPECT_NEAR(q.cy[1] - q.cy[0], t.cy[1] - t.cy[0], 0.5);
  EXPECT_NEAR(q.r[1] + q.r[0], t.r[1] + t.r[0], 1.0);
  EXPECT_NEAR(q.roll[1], t.roll[1], 0.2);
  EXPECT_NEAR(q.pitch[1], t.pitch[1], 0.2);
  // Lens 0's angles are the reference.
  EXPECT_EQ(q.roll[0], t.roll[0]);
  EXPECT_EQ(q.pitch[0], t.pitch[0]);
  EXPECT_EQ(q.yaw[0], t.yaw[0]);
}

// A gain of 1.0 gives equally bright lenses; 1.2 makes lens 1 brighter, so recovery also depends
// on the brightness matching.
INSTANTIATE_TEST_SUITE_P(Gains, DirectStitcherRecovery, ::testing::Values(1.0, 1.2));

TEST(DirectStitcher, EmptyListAndIdenticalBandsReturnTheStart) {
  const auto cam = makeCamera();
  const cor::LensOffset truth = lensLocalRecord(cam.Truth().offset);
  Params p = paramsOf(truth);
  p.cx[1] += 3.0f;
  cor::LensOffset start = truth;
  start.SetCenterAndRadius(p.cx, p.cy, p.r);
  std::string startText;
  start.GetOffset(startText);

  cor::DirectStitcher s;
  s.setOffset(start);
  // With no frames there is nothing to measure, so the disturbed start must come back unchanged,
  // compared as serialized text.
  s.run({});
  cor::LensOffset out;
  s.getOffset(out);
  std::string text;
  out.GetOffset(text);
  EXPECT_EQ(text, startText);

  // Black lens images render identical bands: error 0 on the first pass.
  const cv::Mat black = cv::Mat::zeros(1920, 1920, CV_8UC3);
  // The offset is not set again: this run continues from the record the empty run left behind.
  s.run({{black.clone(), black.clone()}});
  s.getOffset(out);
  out.GetOffset(text);
  EXPECT_EQ(text, startText);
}

TEST(DirectStitcherImpl, BlackBandsLeaveTheImagesUnchanged) {
  const auto cam = makeCamera();
  cor::DirectStitcherImpl impl;
  impl.setOffset(lensLocalRecord(cam.Truth().offset));
  std::vector<cv::Mat> lenses = lensImages(cam.RenderFrame(0));
  const cv::Mat before0 = lenses[0].clone();
  cv::Mat black = cv::Mat::zeros(lenses[1].size(), lenses[1].type());
  // A black image offers no brightness to match against. Both images are checked because the call
  // may write to either.
  impl.matchHistograms(lenses[0], black, impl.radiusTable, impl.angleStep);
  EXPECT_EQ(cv::norm(lenses[0], before0, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::countNonZero(black.reshape(1)), 0);
}

TEST(DirectStitcherImpl, BrighterLensIsMappedOntoTheDarker) {
  const auto cam = makeCamera(1, {cv::Vec3d(1, 1, 1), cv::Vec3d(1.2, 1.2, 1.2)});
  cor::DirectStitcherImpl impl;
  impl.setOffset(lensLocalRecord(cam.Truth().offset));
  std::vector<cv::Mat> lenses = lensImages(cam.RenderFrame(0));
  const cv::Mat before0 = lenses[0].clone();
  // Channel 0 is enough here, since the gain of 1.2 is the same for all three channels.
  const double mean1 = cv::mean(lenses[1])[0];
  impl.matchHistograms(lenses[0], lenses[1], impl.radiusTable, impl.angleStep);
  EXPECT_EQ(cv::norm(lenses[0], before0, cv::NORM_INF), 0.0);
  EXPECT_LT(cv::mean(lenses[1])[0], mean1);
}

TEST(DirectStitcherImpl, ResidualAndWeights) {
  cv::Mat a(2, 4, CV_32FC2, cv::Scalar(10, 20)), b(2, 4, CV_32FC2, cv::Scalar(4, 5));
  cv::Mat r;
  cor::DirectStitcherImpl::seamResidual(a, b, r);
  ASSERT_EQ(r.rows, 16);
  // Elements 4 .. 10 hold differences, the rest the filler.
  for (int e = 0; e < 16; ++e) {
    // Rows are flattened with channels interleaved: even elements come from channel 0 (10 − 4 =
    // 6), odd ones from channel 1 (20 − 5 = 15). The total is 2 rows · 4 columns · 2 channels =
    // 16.
    const float want = (e >= 4 && e < 11) ? (e % 2 ? 15.0f : 6.0f) : 1000000.0f;
    EXPECT_EQ(r.at<float>(e), want) << e;
  }
  // 4·6 + 3·15 over 7 small elements, divided by 8.
  EXPECT_FLOAT_EQ(cor::DirectStitcherImpl::meanAbsResidual(r), 69.0f / 8.0f);
}

}  // namespace
