// The blend plan's image fusion on a synthcam camera whose lens 1 is darker
// and bluer than lens 0: the colour step across the seams (beyond the
// scene's own, measured on the same camera with equal lenses) shrinks to
// less than half, and a camera with equal lenses keeps its panorama within
// the roads' bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "exporter/road/PlanRoad.h"
#include "stage_frames.h"
#include "synthcam/synth_camera.h"

namespace {

constexpr const char* kOffset =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";

// Frame 0 of the camera through the plan, as BGR.
cv::Mat Panorama(const std::vector<cv::Vec3d>& gains, bool fusion) {
  synthcam::Options o;
  o.offset = kOffset;
  o.gains = gains;
  std::string error;
  auto camera = synthcam::SynthCamera::Create(o, error);
  EXPECT_TRUE(camera) << error;
  if (!camera) return {};
  const auto lenses = stage_frames::Planar(camera->RenderFrame(0));
  cor::PlanStitching stitching;
  stitching.dynamicStitch = true;
  stitching.imageFusion = fusion;
  cor::PlanRoad road(kOffset, 1920, 960, nullptr, stitching);
  std::shared_ptr<AVFrame> out;
  EXPECT_TRUE(road.Stitch(*lenses, 0.0, out, error)) << error;
  if (!out) return {};
  cv::Mat i420(out->height * 3 / 2, out->width, CV_8UC1);
  for (int p = 0; p < 3; ++p) {
    const cv::Mat plane = stage_frames::Plane(*out, p);
    const int offset = p == 0 ? 0 : out->width * out->height + (p - 1) * (out->width / 2) * (out->height / 2);
    plane.copyTo(cv::Mat(plane.rows, plane.cols, CV_8UC1, i420.data + offset));
  }
  cv::Mat bgr;
  cv::cvtColor(i420, bgr, cv::COLOR_YUV2BGR_I420);
  return bgr;
}

// The mean colour step across both seams (longitudes -90 and 90): bands of
// 20 columns 10 columns either side, the equator's 60 degrees.
double SeamStep(const cv::Mat& pano) {
  const int w = pano.cols, h = pano.rows;
  const cv::Range rows(h / 2 - h / 6, h / 2 + h / 6);
  double step = 0.0;
  for (int seam : {w / 4, 3 * w / 4}) {
    const cv::Scalar left = cv::mean(pano(rows, cv::Range(seam - 30, seam - 10)));
    const cv::Scalar right = cv::mean(pano(rows, cv::Range(seam + 10, seam + 30)));
    for (int c = 0; c < 3; ++c) step += std::abs(left[c] - right[c]);
  }
  return step / 6.0;
}

TEST(PlanFusion, EvensTheLensColoursAcrossTheSeams) {
  const std::vector<cv::Vec3d> apart{cv::Vec3d(1, 1, 1), cv::Vec3d(0.8, 0.85, 1.0)};
  const cv::Mat equal = Panorama({}, false), equalFused = Panorama({}, true);
  const cv::Mat plain = Panorama(apart, false), fused = Panorama(apart, true);
  ASSERT_FALSE(equal.empty());
  ASSERT_FALSE(fused.empty());
  const double scene = SeamStep(equal);
  const double before = SeamStep(plain) - scene, after = SeamStep(fused) - scene;
  std::printf("seam step beyond the scene's (%.2f levels): %.2f levels unfused, %.2f fused\n", scene, before, after);
  EXPECT_GT(before, 5.0);
  EXPECT_LT(after, 0.5 * before);
  cv::Mat diff;
  cv::absdiff(equal, equalFused, diff);
  diff.convertTo(diff, CV_64FC3);
  const cv::Scalar mse = cv::mean(diff.mul(diff));
  const double psnr = 10.0 * std::log10(255.0 * 255.0 / std::max((mse[0] + mse[1] + mse[2]) / 3.0, 1e-9));
  std::printf("equal lenses, fused against unfused: %.2f dB\n", psnr);
  EXPECT_GT(psnr, 35.0);
}

}  // namespace
