// The template blender with colour adjustment between the lenses: a frame of
// the synthetic camera whose lens 1 is darker by a known gain blends so that
// the panorama is the same on both sides of the seam.
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "TemplateBlender/TemplateBlenderImpl.h"
#include "color_test_util.h"

namespace cor {
namespace {

constexpr int kW = 800, kH = 400;

// A scene that is its own mirror image across the seam plane (x = 0 of the
// world, the plane between lens 0 looking along +x and lens 1): the colour
// depends on the y and z of the direction only.
cv::Mat mirrorScene() {
  cv::Mat scene(1024, 2048, CV_8UC3);
  for (int y = 0; y < scene.rows; ++y) {
    for (int x = 0; x < scene.cols; ++x) {
      const cv::Vec3d d = synthcam::SceneDirection(x, y, scene.cols, scene.rows);
      scene.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uint8_t>(120 + 50 * d[2]),
                                            cv::saturate_cast<uint8_t>(140 + 40 * d[1]),
                                            cv::saturate_cast<uint8_t>(100 + 30 * d[1] * d[2]));
    }
  }
  return scene;
}

// Panorama pixels between 0.25 and 2 degrees from the seam plane on the side of
// lens 0 (side > 0) or lens 1, within 60 degrees of the horizon. The gains ramp
// across the seam, so the sides agree best right beside it.
cv::Mat seamSide(int side) {
  cv::Mat mask(kH, kW, CV_8UC1, cv::Scalar(0));
  for (int i = 0; i < kH; ++i) {
    for (int j = 0; j < kW; ++j) {
      const double th = i * M_PI / (kH - 1), ph = 2 * M_PI - j * 2 * M_PI / kW;
      const double x = std::cos(ph) * std::sin(th), z = std::cos(th);
      const double s = side * std::asin(std::clamp(x, -1.0, 1.0)) * 180.0 / M_PI;
      if (s >= 0.25 && s <= 2.0 && std::fabs(z) < std::cos(30.0 * M_PI / 180.0)) {
        mask.at<uint8_t>(i, j) = 255;
      }
    }
  }
  return mask;
}

cv::Mat blend(const cv::Mat& frame, bool colourAdjust) {
  TemplateBlenderImpl b;
  b.setBlenderType(0);
  b.setColorAdjust(colourAdjust);
  b.setColorAdjustMode(0);
  b.init(colortest::smallOffset());
  cv::Mat out(kH, kW, CV_8UC3, cv::Scalar::all(0));
  EXPECT_EQ(b.blendImage(frame, out), 0);
  EXPECT_EQ(static_cast<bool>(b.colorAdjustment), colourAdjust);
  return out;
}

TEST(BlenderColourAdjustment, SidesOfTheSeamAgree) {
  const cv::Mat scene = mirrorScene();
  const cv::Mat side0 = seamSide(1), side1 = seamSide(-1);
  // Lens 1's (R, G, B) gains.
  for (const cv::Vec3d& g : {cv::Vec3d(0.8, 0.8, 0.8), cv::Vec3d(0.9, 1.0, 0.75),
                             cv::Vec3d(1.0, 1.0, 1.0)}) {
    SCOPED_TRACE(cv::format("lens 1 gains R %.2f G %.2f B %.2f", g[0], g[1], g[2]));
    const cv::Mat frame = colortest::renderFrame(g, 16, scene);
    const cv::Mat plain = blend(frame, false), adjusted = blend(frame, true);
    const cv::Scalar p0 = cv::mean(plain, side0), p1 = cv::mean(plain, side1);
    const cv::Scalar a0 = cv::mean(adjusted, side0), a1 = cv::mean(adjusted, side1);
    for (int c = 0; c < 3; ++c) {
      const double gain = g[2 - c];
      EXPECT_NEAR(a1[c] / a0[c], 1.0, 0.01) << "channel " << c;
      // Without the adjustment the step of a darker lens 1 stays visible.
      if (gain < 1.0) { EXPECT_LT(p1[c] / p0[c], 1.0 - (1.0 - gain) / 6.0) << "channel " << c; }
    }
    if (g == cv::Vec3d(1, 1, 1)) {
      // Equal lenses: unit gains, the plain blend within rounding.
      cv::Mat d;
      cv::absdiff(plain, adjusted, d);
      EXPECT_LE(cv::norm(d, cv::NORM_INF), 2.0);
    }
  }
}

TEST(BlenderColourAdjustment, RadialCompensationFollowsTheLensType) {
  for (int type : {15, 16, 23, 28}) {
    TemplateBlenderImpl b;
    b.setBlenderType(0);
    b.setColorAdjust(true);
    b.init(colortest::smallOffset(type));
    ASSERT_TRUE(b.colorAdjustment) << type;
    EXPECT_EQ(b.colorAdjustment->compensateOn, type != 16) << type;
    EXPECT_EQ(b.colorAdjustment->mode, 1) << type;
  }
}

}  // namespace
}  // namespace cor
