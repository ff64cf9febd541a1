// The lens circle finder on the synthetic camera's frames: it reports lens
// centres in the lens offset record's pixel convention (the centre of the
// top-left pixel is (0, 0)), so the centres it finds are the ones the frame
// was rendered with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "CircleFinder/CircleFinderImpl.h"
#include "synthcam/synth_camera.h"

namespace {

std::string offsetText(double cx0, double cy0, double cx1, double cy1, double r) {
  char text[256];
  std::snprintf(text, sizeof text,
                "2_%.3f_%.3f_%.3f_0.000_0.000_0.000_%.3f_%.3f_%.3f_0.000_0.000_180.000_3840_1920_528", r,
                cx0, cy0, r, cx1, cy1);
  return text;
}

// Frames of lens circles of radius 930 at whole and fractional centres, each
// lens's window scaled by 400/1920 for the search: every centre found lies
// within 0.25 pixel of the one rendered, with no bias on average.
TEST(CircleFinderConvention, CentresOfSyntheticFrames) {
  const struct {
    double cx0, cy0, cx1, cy1;
  } cases[] = {{960, 960, 2880, 960}, {957.3, 962.6, 2884.8, 955.1}, {963.5, 958.5, 2877.5, 963.5}};
  double sumX = 0, sumY = 0;
  int n = 0;
  for (const auto& k : cases) {
    synthcam::Options o;
    o.offset = offsetText(k.cx0, k.cy0, k.cx1, k.cy1, 930.0);
    o.scene = cv::Mat(512, 1024, CV_8UC3, cv::Scalar::all(190));
    std::string error;
    auto cam = synthcam::SynthCamera::Create(o, error);
    ASSERT_TRUE(cam) << error;
    const cv::Mat frame = cam->RenderFrame(0);
    cor::CircleFinderImpl finder;
    finder.setImageInfo(frame.cols, frame.rows, 2, 4);
    finder.setRadiusRange(900.f, 960.f);
    finder.addRegion(0.f, 0.f, 0.5f, 1.f);
    finder.addRegion(0.5f, 0.f, 0.5f, 1.f);
    finder.setImage(frame);
    std::vector<float> x, y, r;
    ASSERT_EQ(finder.getResult(x, y, r), 0);
    ASSERT_EQ(x.size(), 2u);
    const double tx[2] = {k.cx0, k.cx1}, ty[2] = {k.cy0, k.cy1};
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(x[i], tx[i], 0.25) << "lens " << i;
      EXPECT_NEAR(y[i], ty[i], 0.25) << "lens " << i;
      EXPECT_NEAR(r[i], 930.0, 1.5) << "lens " << i;
      sumX += x[i] - tx[i];
      sumY += y[i] - ty[i];
      ++n;
    }
  }
  EXPECT_LT(std::fabs(sumX / n), 0.1);
  EXPECT_LT(std::fabs(sumY / n), 0.1);
}

}  // namespace
