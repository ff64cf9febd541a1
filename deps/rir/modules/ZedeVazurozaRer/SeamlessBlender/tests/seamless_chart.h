// The synthetic camera fixture of the facade tests: the CPU blender tests'
// smooth equirectangular chart rendered through a two-lens offset of
// 1920 × 960, the chart on the panorama grid, and masked PSNR.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <opencv2/imgproc.hpp>

#include "../BlenderBase/tests/seamless_test_util.h"
#include "SeamlessBlender/SeamlessBlender.h"
#include "synthcam/synth_camera.h"

namespace seamless_chart {

constexpr int kW = 800, kH = 400;
// Two lenses of type 16 back to back in a 1920 × 960 frame.
constexpr char kOffset[] =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_"
    "1920_960_528";

struct Camera {
  cv::Mat scene, frame;
  cv::Mat chart;      // the scene resampled onto the panorama grid
  cv::Mat mask;       // everywhere but the poles
  cv::Mat seamMask;   // the blend zone, ±8 degrees about the seam
};

inline const Camera& SyntheticCamera() {
  static const Camera cam = [] {
    Camera c;
    synthcam::Options o;
    o.offset = kOffset;
    o.scene = cor::seamtest::smoothScene();
    std::string error;
    auto sc = synthcam::SynthCamera::Create(o, error);
    EXPECT_TRUE(sc) << error;
    c.scene = sc->Scene();
    c.frame = sc->RenderFrame(0);
    // Panorama row i looks at polar angle i·π/(H − 1), column j at azimuth
    // 2π − 2πj/W; the scene has its own grid (synthcam's conventions).
    cv::Mat map(kH, kW, CV_32FC2);
    c.mask = cv::Mat(kH, kW, CV_8U, cv::Scalar(0));
    c.seamMask = c.mask.clone();
    for (int i = 0; i < kH; ++i)
      for (int j = 0; j < kW; ++j) {
        const double th = i * M_PI / (kH - 1), ph = 2 * M_PI - j * 2 * M_PI / kW;
        const cv::Vec3d w(std::cos(ph) * std::sin(th), std::sin(ph) * std::sin(th), std::cos(th));
        const cv::Point2d s = synthcam::SceneCoordinates(w, c.scene.cols, c.scene.rows);
        map.at<cv::Vec2f>(i, j) = cv::Vec2f(static_cast<float>(s.x), static_cast<float>(s.y));
        const double fromSeam = std::fabs(std::asin(std::clamp(w[0], -1.0, 1.0))) * 180 / M_PI;
        if (std::fabs(w[2]) < std::cos(25 * M_PI / 180)) {
          c.mask.at<uint8_t>(i, j) = 255;
          if (fromSeam < 8.0) c.seamMask.at<uint8_t>(i, j) = 255;
        }
      }
    cv::remap(c.scene, c.chart, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_WRAP);
    return c;
  }();
  return cam;
}

inline double Psnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  cv::Mat d;
  cv::absdiff(a, b, d);
  d.convertTo(d, CV_32F);
  d = d.mul(d);
  const cv::Scalar sum = cv::sum(d.reshape(1, d.rows * d.cols).reshape(d.channels(), d.rows)
                                     .setTo(0, mask == 0));
  const double n = static_cast<double>(cv::countNonZero(mask)) * a.channels();
  const double mse = (sum[0] + sum[1] + sum[2] + sum[3]) / n;
  return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
}

// The render engine's set-up before init, for one panorama of kW × kH from
// lens frames of 1920 × 960.
inline void ConfigureBeforeInit(cor::SeamlessBlender& b) {
  b.setSplitInput(0);
  b.setSeamMode(4);
  b.setBeltScaleLevel(0);
  b.setPanoramaSize(kW, kH);
  b.setLensImageSize(1920, 960);
  b.setSmallestBlendAngle(1.0f);
}

}  // namespace seamless_chart
