// Fixtures of the CPU seamless blender tests: a small two-lens offset, a
// blender configured for an 800 × 400 panorama with a 60 × 1080 belt, and
// synthetic camera frames.
#pragma once

#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "SeamlessBlender/SeamlessBlenderImpl.h"
#include "SeamlessBlender/parallel_remap.h"
#include "synthcam/synth_camera.h"
#include "../../../TemplateBlender/tests/template_log_capture.h"

namespace cor::seamtest {

#if defined(__SANITIZE_THREAD__)
// OpenCV's TBB workers are not instrumented: under ThreadSanitizer OpenCV
// runs on the calling thread, so reports name our own threads only.
inline const bool kOpenCvOnCallingThread = (cv::setNumThreads(0), true);
#endif

// Two lenses back to back in a 960 × 480 frame; the last token carries the
// camera type (bits 8 to 15) and the lens type (low byte).
inline std::string smallOffset(int lensType = 16) {
  return "2_240.000_240.000_240.000_0.000_0.000_0.000_240.000_720.000_240.000_0.000_0.000_180."
         "000_960_480_" +
         std::to_string(512 + lensType);
}

// Access to the blender's working state.
class Probe : public SeamlessBlenderImpl {
 public:
  using SeamlessBlenderImpl::beltsDone_;
  using SeamlessBlenderImpl::dynamicStitcher_;
  using SeamlessBlenderImpl::firstFlow_;
  using SeamlessBlenderImpl::fish2SphereMap_;
  using SeamlessBlenderImpl::greyBuffers_;
  using SeamlessBlenderImpl::leftAlpha_;
  using SeamlessBlenderImpl::leftBelt_;
  using SeamlessBlenderImpl::leftFish2LineMap_;
  using SeamlessBlenderImpl::leftFullBelt_;
  using SeamlessBlenderImpl::leftTemplateAlpha_;
  using SeamlessBlenderImpl::leftZone_;
  using SeamlessBlenderImpl::rightAlpha_;
  using SeamlessBlenderImpl::rightBelt_;
  using SeamlessBlenderImpl::rightFish2LineMap_;
  using SeamlessBlenderImpl::rightZone_;
  using SeamlessBlenderImpl::secondFlow_;
  using SeamlessBlenderImpl::templateSet_;
};

// 800 × 400 panorama, blend width 16 degrees, belt 60 × 1080.
inline void configure(SeamlessBlenderImpl& b, int seamMode = 9) {
  b.setPanoramaSize(800, 400);
  b.setBlendWidth(16.0f);
  b.setBeltScaleLevel(0);
  b.setLensImageSize(960, 480);
  b.setSeamMode(seamMode);
}

// A smooth equirectangular chart (2:1).
inline cv::Mat smoothScene(int width = 2048) {
  cv::Mat scene(width / 2, width, CV_8UC3);
  for (int y = 0; y < scene.rows; ++y)
    for (int x = 0; x < scene.cols; ++x) {
      const double lon = x * 2 * M_PI / scene.cols, lat = y * M_PI / scene.rows;
      scene.at<cv::Vec3b>(y, x) =
          cv::Vec3b(cv::saturate_cast<uint8_t>(128 + 80 * std::sin(3 * lon) * std::sin(lat)),
                    cv::saturate_cast<uint8_t>(128 + 80 * std::cos(2 * lat + lon)),
                    cv::saturate_cast<uint8_t>(60 + 120 * lat / M_PI));
    }
  return scene;
}

// One frame of the synthetic camera on `options` (its offset replaced by the
// small one).
inline cv::Mat renderFrame(synthcam::Options options, int lensType = 16) {
  options.offset = smallOffset(lensType);
  std::string error;
  auto cam = synthcam::SynthCamera::Create(options, error);
  EXPECT_TRUE(cam) << error;
  return cam ? cam->RenderFrame(0) : cv::Mat();
}

// A rig of `frames` frames on the small offset turning at `degPerSecond`
// over the smooth chart, the parallax disc near the seam (lens 1 sees it
// turned by 2.5 degrees).
inline synthcam::Options turningParallaxRig(int frames, double degPerSecond) {
  synthcam::Options o;
  o.offset = smallOffset();
  o.scene = smoothScene();
  o.parallaxRadius = 6.0;
  o.parallaxAngle = 2.5;
  o.frames = frames;
  o.rotateDegPerSecond = degPerSecond;
  return o;
}

inline cv::Mat grey(const cv::Mat& bgr) {
  cv::Mat g;
  cv::cvtColor(bgr, g, cv::COLOR_BGR2GRAY);
  return g;
}

// Bilinear sample of a two-float map in double precision, both axes clamped;
// with `valid`, nothing (false) when a neighbour's x is below 1e-8.
inline bool bilinearSample(const cv::Mat& m, double x, double y, cv::Vec2d& out, bool valid) {
  x = std::clamp(x, 0.0, m.cols - 1.0);
  y = std::clamp(y, 0.0, m.rows - 1.0);
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const int x1 = std::min(x0 + 1, m.cols - 1), y1 = std::min(y0 + 1, m.rows - 1);
  const double fx = x - x0, fy = y - y0;
  const cv::Vec2f a = m.at<cv::Vec2f>(y0, x0), b = m.at<cv::Vec2f>(y0, x1),
                  c = m.at<cv::Vec2f>(y1, x0), d = m.at<cv::Vec2f>(y1, x1);
  if (valid && (a[0] < 1e-8 || b[0] < 1e-8 || c[0] < 1e-8 || d[0] < 1e-8)) return false;
  for (int k = 0; k < 2; ++k)
    out[k] =
        (1 - fx) * (1 - fy) * a[k] + fx * (1 - fy) * b[k] + (1 - fx) * fy * c[k] + fx * fy * d[k];
  return true;
}

inline bool validSample(const cv::Mat& m, double x, double y, cv::Vec2d& out) {
  return bilinearSample(m, x, y, out, true);
}

// Log lines written while the object lives, and how often a piece occurs in
// them: the template blender tests' capture.
using cor::testutil::LogCapture;

inline size_t countOf(const std::string& text, const std::string& piece) {
  return cor::testutil::occurrences(text, piece);
}

// A fisheye-to-sphere map of the panorama turned about the vertical axis:
// the columns of every lens rectangle rolled by `shift`.
inline cv::Mat turnedMap(const cv::Mat& map, int shift) {
  cv::Mat out(map.size(), map.type());
  for (int j = 0; j < map.cols; ++j) map.col((j + shift) % map.cols).copyTo(out.col(j));
  return out;
}

// The belts of the frame now in a GPU back end's sources, as mapped (the
// dynamic stitcher blurs the blender's own belts in place).
template <class Gpu>
void mappedBelts(Gpu& gpu, cv::Mat& left, cv::Mat& right) {
  left = cv::Mat::zeros(gpu.leftBelt_.size(), CV_8UC1);
  right = cv::Mat::zeros(gpu.rightBelt_.size(), CV_8UC1);
  ASSERT_TRUE(gpu.MapLineImage(left, right).ok());
}

// The CPU blender's belt of one lens image through a fisheye-to-line map.
inline cv::Mat cpuBelt(const cv::Mat& grey, const cv::Mat& fish2Line) {
  cv::Mat belt(fish2Line.size(), CV_8UC1, cv::Scalar(0));
  const uint8_t fill = 0;
  parallelRemapWithFill(grey, belt, fish2Line, &fill, 0, 1, 8);
  return belt;
}

// Where a fisheye-to-line map has a source (not exactly (0, 0)).
inline cv::Mat withSource(const cv::Mat& fish2Line) {
  std::vector<cv::Mat> planes;
  cv::split(fish2Line, planes);
  return (planes[0] != 0) | (planes[1] != 0);
}

// A GPU back end after one frame against the CPU blender `cpu` (set up alike,
// no frame yet) given the same belts: the belts of that frame are mapped again
// (the dynamic stitcher blurs belts in place), the CPU blender runs its seam
// tail on them, and flows, alpha index and rewritten lens maps must be equal.
template <class Gpu>
void expectCpuTailOnGpuBelts(Probe& cpu, Gpu& gpu) {
  mappedBelts(gpu, cpu.leftBelt_, cpu.rightBelt_);
  cpu.updateSeamFromBelts(cpu.fish2SphereMap_, true, true);
  cv::Mat f1, f2, g1, g2;
  cpu.getFlow(f1, f2);
  gpu.getFlow(g1, g2);
  EXPECT_EQ(cv::norm(f1, g1, cv::NORM_INF), 0.0);
  EXPECT_GT(cv::norm(g1, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(cpu.fish2SphereMap_, gpu.fish2SphereMap_, cv::NORM_INF), 0.0);
  EXPECT_EQ(gpu.getAlphaIndex(), cpu.getAlphaIndex());
}

}  // namespace cor::seamtest
