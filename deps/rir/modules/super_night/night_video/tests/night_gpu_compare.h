// CPU against a GPU back end on one clip: the brightened frames, the final
// frames, and a dropped frame when a device step fails.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "night_clip.h"
#include "rir/superNightVideo.h"
#include "superNightVideoCpu.h"


namespace night_test {

inline const cv::Size kClipSize(192, 108);

inline std::vector<cv::Mat> CompareClip() { return DarkClip(kClipSize, 10, 28, 4); }

// The clip in I420: the comparison runs in YUV420, where the planes are the
// denoiser's own (in BGR one level of U or V moves blue by two).
inline std::vector<cv::Mat> ToI420(const std::vector<cv::Mat>& clip) {
  std::vector<cv::Mat> out;
  for (const cv::Mat& f : clip) {
    cv::Mat yuv;
    cv::cvtColor(f, yuv, cv::COLOR_BGR2YUV_I420);
    out.push_back(yuv);
  }
  return out;
}

// Final frames of the CPU back end on the clip (YUV420).
inline std::vector<cv::Mat> CpuOutputs(const std::vector<cv::Mat>& clip) {
  auto night = std::make_shared<rir::superNightVideo>();
  EXPECT_TRUE(night->open(rir::kComputeSimd).ok());
  EXPECT_TRUE(night->setPixelFormat(rir::kPixelYUV420).ok());
  EXPECT_TRUE(night->setNoiseLevel(5).ok());
  return RunStream(ToI420(clip), [&](cv::Mat f, std::vector<cv::Mat>& out) { return night->run(f, out); }).outputs;
}

inline double Psnr(const cv::Mat& a, const cv::Mat& b, int border) {
  const cv::Rect in(border, border, a.cols - 2 * border, a.rows - 2 * border);
  return cv::PSNR(a(in), b(in));
}

// Final frames (I420) near the CPU's: in the luma, 45 dB and 98.5 % of the
// pixels away from 2 of the border within 1 level; the chroma planes 99 %.
// (The GPU denoisers hold 99 % on equal inputs; here the brightened inputs
// themselves differ by the kernel's truncation, which moves the flows and
// weights of a noisy clip a little.)
inline void ExpectCloseFinalFrames(const std::vector<cv::Mat>& cpu, const std::vector<cv::Mat>& gpu) {
  ASSERT_EQ(gpu.size(), cpu.size());
  for (size_t i = 0; i < cpu.size(); ++i) {
    ASSERT_EQ(gpu[i].size(), cpu[i].size());
    ASSERT_EQ(gpu[i].type(), cpu[i].type());
    const int h = cpu[i].rows * 2 / 3;
    const cv::Mat yc = cpu[i].rowRange(0, h), yg = gpu[i].rowRange(0, h);
    const cv::Mat cc = cpu[i].rowRange(h, cpu[i].rows), cg = gpu[i].rowRange(h, cpu[i].rows);
    EXPECT_GE(ShareWithin(yc, yg, 1, 2), 0.985) << i;
    EXPECT_GE(Psnr(yc, yg, 2), 45.0) << i;
    EXPECT_GE(ShareWithin(cc, cg, 1, 0), 0.99) << i;
  }
}

// The gain of the CPU beside `brighten` of a GPU back end: within 1 level,
// and not everywhere equal (the device path really ran).
// `truncates`: the device path truncates where the CPU rounds, so some
// values must differ (the kernel really ran).
template <class Brighten>
void ExpectBrightenedWithinOne(const cv::Mat& bgr, bool truncates, Brighten brighten) {
  rir::superNightVideoCpu cpu(false);
  ASSERT_TRUE(cpu.init(bgr.cols, bgr.rows).ok());
  cv::Mat gain, expected = bgr.clone();
  cpu.computeGainMap(bgr, gain);
  cpu.applyGain(expected, gain);
  cv::Mat got = brighten(bgr, gain);
  ASSERT_EQ(got.size(), expected.size());
  ASSERT_EQ(got.type(), CV_8UC3);
  EXPECT_LE(cv::norm(got, expected, cv::NORM_INF), 1.0);
  if (truncates) {
    EXPECT_GT(cv::norm(got, expected, cv::NORM_L1), 0.0);
    cv::Mat below;
    cv::subtract(expected, got, below, cv::noArray(), CV_16S);
    EXPECT_GE(cv::countNonZero(below.reshape(1) >= 0), int(below.total() * 3));  // never above the CPU
  }
  EXPECT_GT(GreyMean(got), GreyMean(bgr) + 10.0);
}

}  // namespace night_test
