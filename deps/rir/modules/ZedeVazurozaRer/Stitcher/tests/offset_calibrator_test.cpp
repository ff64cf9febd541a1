// The offset calibrator: the half-image form of the starting offset, the
// full-frame text it writes, and whole calibrations on synthetic frames.
#include <cmath>

#include <gtest/gtest.h>

#include "LensOffset/LensModel.h"
#include "Stitcher/OffsetCalibrator.h"
#include "marker_fixture.h"
#include "llog_testing/logged_text.h"

namespace {

using marker_test::Params;
using marker_test::paramsOf;

cor::LensOffset parsed(const std::string& text) {
  cor::LensOffset o;
  EXPECT_EQ(o.SetOffset(text), 0) << text;
  return o;
}

struct Written {
  int result;
  std::string text, out;
};

Written getOffset(cor::OffsetCalibrator& c) {
  Written w;
  ::testing::internal::CaptureStdout();
  w.result = c.GetOffset(w.text);
  w.out = ::testing::internal::GetCapturedStdout();
  return w;
}

std::string runCaptured(cor::OffsetCalibrator& c, const std::vector<cv::Mat>& frames) {
  ::testing::internal::CaptureStdout();
  c.Run(frames);
  return ::testing::internal::GetCapturedStdout();
}

bool has(const std::string& out, const char* line) { return out.find(line) != std::string::npos; }

TEST(OffsetCalibrator, HalfImageFormAndBack) {
  cor::OffsetCalibrator c;
  c.SetInitialOffset({960, 2880}, {950, 970}, {940, 945}, 3840, 1920, 16, 2);
  const Params p = paramsOf(c.WorkingOffset());
  EXPECT_EQ(p.cx, (std::vector<float>{960, 960}));
  std::vector<int> w, h;
  c.WorkingOffset().GetImageSizes(w, h);
  EXPECT_EQ(w, (std::vector<int>{1920, 1920}));
  EXPECT_EQ(h, (std::vector<int>{1920, 1920}));
  // The camera type's nominal angles.
  std::vector<float> roll, pitch, yaw;
  cor::GetDefaultLensAngles(roll, pitch, yaw, 2);
  EXPECT_EQ(p.roll, roll);
  EXPECT_EQ(p.pitch, pitch);
  EXPECT_EQ(p.yaw, yaw);

  const Written out = getOffset(c);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(llog_testing::LoggedText(out.out), "offset:" + out.text + "\n");
  const cor::LensOffset back = parsed(out.text);
  const Params q = paramsOf(back);
  EXPECT_EQ(q.cx, (std::vector<float>{960, 2880}));
  EXPECT_EQ(q.cy, (std::vector<float>{950, 970}));
  EXPECT_EQ(q.r, (std::vector<float>{940, 945}));
  back.GetImageSizes(w, h);
  EXPECT_EQ(w[0], 3840);
  EXPECT_EQ(h[0], 1920);

  // Camera type 5 mirrors lens 0's centre within its half.
  for (const int type : {5, 4}) {
    cor::OffsetCalibrator m;
    m.SetInitialOffset({100, 2880}, {950, 970}, {940, 945}, 3840, 1920, 16, type);
    EXPECT_EQ(paramsOf(m.WorkingOffset()).cx[0], type == 5 ? 1819.0f : 100.0f) << type;
  }
}

TEST(OffsetCalibrator, FixedParametersAndEmptyStarts) {
  cor::OffsetCalibrator c;
  EXPECT_EQ(c.SetFixedParameters(true, false, true), 0x59);
  EXPECT_EQ(c.FixedParameterMask(), 0x59);
  EXPECT_EQ(c.SetFixedParameters(false, false, false), 0);
  EXPECT_EQ(c.SetFixedParameters(true, true, true), 0x7d);

  // Fewer than two circles, or a text without circles: nothing to write.
  c.SetInitialOffset({960}, {960}, {960}, 3840, 1920, 16, 2);
  EXPECT_EQ(runCaptured(c, {cv::Mat(1920, 3840, CV_8UC3, cv::Scalar::all(0))}), "");
  Written w = getOffset(c);
  EXPECT_EQ(w.result, -1);
  EXPECT_TRUE(w.text.empty());
  c.SetInitialOffsetFromText("not an offset", 3840, 1920);
  EXPECT_EQ(getOffset(c).result, -1);
}

// Lens types 13 and 32 on camera types 4 and 11 are written on the camera
// type's nominal angles (lens 1 anchored); camera type 5 keeps its angles.
TEST(OffsetCalibrator, RebasesTheAnglesOfSomeCameras) {
  for (const int cameraType : {4, 5}) {
    cor::LensOffset o = parsed(synthcam::kDefaultOffset);
    o.SetLensTypes({13, 13});
    o.SetCameraType(cameraType);
    Params p = paramsOf(o);
    p.pitch[1] += 2.0f;
    p.roll[0] += 1.0f;
    o = marker_test::withParams(o, p);
    std::string text;
    o.GetOffset(text);

    cor::OffsetCalibrator c;
    c.SetInitialOffsetFromText(text, 3840, 1920);
    const Written w = getOffset(c);
    EXPECT_EQ(w.result, 0);
    const Params q = paramsOf(parsed(w.text));
    std::vector<float> roll, pitch, yaw;
    cor::GetDefaultLensAngles(roll, pitch, yaw, cameraType);
    if (cameraType == 4) {
      EXPECT_NEAR(q.roll[1], roll[1], 1e-3);
      EXPECT_NEAR(q.pitch[1], pitch[1], 1e-3);
      EXPECT_NEAR(q.yaw[1], yaw[1], 1e-3);
    } else {
      EXPECT_NEAR(q.pitch[1], p.pitch[1], 1e-3);
      EXPECT_NEAR(q.roll[0], p.roll[0], 1e-3);
    }
  }
}

TEST(OffsetCalibrator, FailedStrategiesAndUnknownModes) {
  const cv::Mat black(1920, 3840, CV_8UC3, cv::Scalar::all(0));
  const struct {
    int mode;
    bool optimizer, marker, direct;
    int result;
  } cases[] = {
      {7, false, false, false, 0},
      {0, true, true, false, -1},  // no matches: the solve fails
      {2, false, true, true, 0},   // the marker check fails, the direct strategy runs
  };
  for (const auto& c : cases) {
    cor::OffsetCalibrator cal;
    cal.SetMode(c.mode);
    cal.SetInitialOffset({962, 2878}, {958, 963}, {955, 965}, 3840, 1920, 16, 2);
    const std::string start = getOffset(cal).text;
    const std::string out = runCaptured(cal, {black, black});
    EXPECT_EQ(has(out, "optimizer time:"), c.optimizer) << c.mode << out;
    EXPECT_EQ(has(out, "markerStitcher time:"), c.marker) << c.mode << out;
    EXPECT_EQ(has(out, "directStitcher time:"), c.direct) << c.mode << out;
    if (c.mode == 7) { EXPECT_EQ(out, ""); }
    const Written w = getOffset(cal);
    EXPECT_EQ(w.result, c.result) << c.mode;
    // Nothing was learnt from black frames: the start comes back.
    EXPECT_EQ(w.text, start) << c.mode;
  }
}

// Whole calibrations: three frames of the synthetic camera, a start as the
// circle finder leaves it (centres a few pixels off, radii off, nominal
// angles).
class Calibration : public ::testing::TestWithParam<int> {};

TEST_P(Calibration, EndsNearTheTruth) {
  const int mode = GetParam();
  const std::string truthText = marker_test::truthText();
  const auto cam = marker_test::camera(truthText, 3);
  std::vector<cv::Mat> frames;
  for (int f = 0; f < 3; ++f) frames.push_back(cam.RenderFrame(f));
  const Params truth = paramsOf(parsed(truthText));

  cor::OffsetCalibrator c;
  c.SetMode(mode);
  c.SetRandomSeed(1);
  c.SetInitialOffset({truth.cx[0] + 4.0f, truth.cx[1] - 3.0f}, {truth.cy[0] - 3.5f, truth.cy[1] + 4.0f},
                     {truth.r[0] + 5.0f, truth.r[1] - 4.5f}, 3840, 1920, 16, 2);
  const std::string out = runCaptured(c, frames);
  EXPECT_EQ(has(out, "optimizer time:"), mode != 1) << out;
  EXPECT_EQ(has(out, "markerStitcher time:"), mode != 1) << out;
  EXPECT_EQ(has(out, "directStitcher time:"), mode == 1) << out;
  const Written w = getOffset(c);
  EXPECT_EQ(w.result, 0);
  const Params p = paramsOf(parsed(w.text));
  // The marker strategy lands within 1 px and 0.3 degrees. The photometric
  // seam cost is nearly flat where both centres move apart horizontally and
  // lens 1 pitches to match, and the direct strategy alone stops there, some
  // 3.5 px and 0.9 degrees from the truth.
  const double px = mode == 1 ? 4.0 : 1.0, deg = mode == 1 ? 1.0 : 0.3;
  marker_test::expectNear(p, truth, px, deg);
}

INSTANTIATE_TEST_SUITE_P(Modes, Calibration, ::testing::Values(0, 1, 2));

}  // namespace
