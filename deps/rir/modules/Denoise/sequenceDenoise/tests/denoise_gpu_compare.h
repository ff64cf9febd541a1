// What every GPU back end of the multi-frame denoiser is held to: the CPU
// back end's output on noisy textured scenes (static and moving by a
// uniform shift), frames of one grey, the stream protocol with frame codes
// in a flat corner, and the refusals at init.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "llog_testing/log_capture.h"
#include "rir/sequenceDenoise.h"

namespace dn_gpu {

inline constexpr uint32_t kWindows[] = {5, 7, 8, 9};
inline constexpr int32_t kFormats[] = {rir::kPixelBGR24, rir::kPixelBGRA32, rir::kPixelYUV420};
inline const cv::Size kScene(160, 120);

// A smooth random field of values 40..216 (so samples moved outside the
// frame, which read 0, never count) with noise of sigma 4; frame k shifted
// by (1.3 k, -0.7 k) pixels when `moving`.
inline std::vector<cv::Mat> sceneLumas(int frames, bool moving, cv::Size size = kScene) {
  cv::Mat field(size.height + 64, size.width + 64, CV_32FC1);
  cv::RNG rng(17);
  rng.fill(field, cv::RNG::UNIFORM, -1.0, 1.0);
  cv::GaussianBlur(field, field, cv::Size(), 2.5);
  double lo, hi;
  cv::minMaxLoc(field, &lo, &hi);
  field = (field - (lo + hi) / 2) * (176.0 / (hi - lo)) + 128.0;
  std::vector<cv::Mat> out;
  for (int k = 0; k < frames; ++k) {
    const double dx = moving ? 1.3 * k : 0.0, dy = moving ? -0.7 * k : 0.0;
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, 24 + dx, 0, 1, 32 + dy);
    cv::Mat clean, noise(size, CV_32FC1), luma;
    cv::warpAffine(field, clean, m, size, cv::INTER_CUBIC | cv::WARP_INVERSE_MAP);
    cv::RNG n(100 + k);
    n.fill(noise, cv::RNG::NORMAL, 0.0, 4.0);
    cv::Mat(clean + noise).convertTo(luma, CV_8UC1);
    out.push_back(luma);
  }
  return out;
}

// The lumas as frames of a pixel format (chroma of a mild colour cast).
inline std::vector<cv::Mat> asFormat(const std::vector<cv::Mat>& lumas, int32_t format) {
  std::vector<cv::Mat> out;
  for (const cv::Mat& y : lumas) {
    cv::Mat yuv(y.rows * 3 / 2, y.cols, CV_8UC1, cv::Scalar(120));
    y.copyTo(yuv.rowRange(0, y.rows));
    yuv.rowRange(y.rows + y.rows / 4, yuv.rows).setTo(136);
    cv::Mat f;
    if (format == rir::kPixelBGR24)
      cv::cvtColor(yuv, f, cv::COLOR_YUV2BGR_I420);
    else if (format == rir::kPixelBGRA32)
      cv::cvtColor(yuv, f, cv::COLOR_YUV2BGRA_I420);
    else
      f = yuv;
    out.push_back(f);
  }
  return out;
}

// The luma of an output frame of a pixel format.
inline cv::Mat lumaOf(const cv::Mat& frame, int32_t format) {
  cv::Mat yuv;
  if (format == rir::kPixelBGR24)
    cv::cvtColor(frame, yuv, cv::COLOR_BGR2YUV_I420);
  else if (format == rir::kPixelBGRA32)
    cv::cvtColor(frame, yuv, cv::COLOR_BGRA2YUV_I420);
  else
    yuv = frame;
  return yuv.rowRange(0, yuv.rows * 2 / 3).clone();
}

struct StreamResult {
  std::vector<int32_t> codes;    // per call, the end-of-stream calls included
  std::vector<cv::Mat> outputs;  // in output order
};

// Every frame, then empty frames until -21 (at most three).
inline StreamResult runStream(rir::sequenceDenoise& dn, const std::vector<cv::Mat>& frames) {
  StreamResult r;
  std::vector<cv::Mat> out;
  for (const cv::Mat& f : frames) {
    r.codes.push_back(dn.denoiseVideoFrame(f, out).code);
    r.outputs.insert(r.outputs.end(), out.begin(), out.end());
  }
  for (int i = 0; i < 3; ++i) {
    const int32_t c = dn.denoiseVideoFrame(cv::Mat(), out).code;
    r.codes.push_back(c);
    r.outputs.insert(r.outputs.end(), out.begin(), out.end());
    if (c == rir::kEof) break;
  }
  return r;
}

inline std::unique_ptr<rir::sequenceDenoise> openFacade(int32_t type, uint32_t window, int32_t format,
                                                        float sigma = 10.0f) {
  auto dn = std::make_unique<rir::sequenceDenoise>();
  EXPECT_EQ(dn->open(type).code, 0);
  dn->setRefCount(window);
  dn->setSigma(sigma);
  EXPECT_EQ(dn->setPixelFormat(format).code, 0);
  return dn;
}

// Share of pixels at least `border` from the edge within `tol` levels.
inline double shareWithin(const cv::Mat& a, const cv::Mat& b, int tol, int border) {
  const cv::Rect in(border, border, a.cols - 2 * border, a.rows - 2 * border);
  cv::Mat d;
  cv::absdiff(a(in), b(in), d);
  return static_cast<double>(cv::countNonZero(d <= tol)) / static_cast<double>(in.area());
}

inline void expectNearCpu(const cv::Mat& cpu, const cv::Mat& gpu, int32_t format, const std::string& what) {
  ASSERT_EQ(cpu.size(), gpu.size()) << what;
  ASSERT_EQ(cpu.type(), gpu.type()) << what;
  const cv::Mat yc = lumaOf(cpu, format), yg = lumaOf(gpu, format);
  const cv::Rect in(2, 2, yc.cols - 4, yc.rows - 4);
  EXPECT_GE(shareWithin(yc, yg, 1, 2), 0.99) << what;
  EXPECT_GE(cv::PSNR(yc(in), yg(in)), 45.0) << what;
}

// `check` is called once per back end after its first frame (is the GPU
// really in use?).
using InUse = std::function<void(rir::sequenceDenoise&)>;

// Video and image mode, every window and format, both scenes.
inline void compareWithCpu(int32_t type, const InUse& inUse) {
  // The device's arithmetic (truncation, weights in floating point) differs
  // from the CPU's somewhere: equal bytes everywhere would mean the CPU ran.
  size_t differing = 0;
  for (bool moving : {false, true}) {
    for (uint32_t n : kWindows) {
      const std::vector<cv::Mat> lumas = sceneLumas(static_cast<int>(n) + 2, moving);
      for (int32_t format : kFormats) {
        const std::string what = std::string(moving ? "moving" : "static") + " window " + std::to_string(n) +
                                 " format " + std::to_string(format);
        const std::vector<cv::Mat> frames = asFormat(lumas, format);
        auto cpu = openFacade(rir::kComputeCpu, n, format);
        auto gpu = openFacade(type, n, format);
        const StreamResult c = runStream(*cpu, frames);
        const StreamResult g = runStream(*gpu, frames);
        inUse(*gpu);
        ASSERT_EQ(g.outputs.size(), frames.size()) << what;
        ASSERT_EQ(c.outputs.size(), frames.size()) << what;
        for (size_t i = 0; i < frames.size(); ++i) {
          expectNearCpu(c.outputs[i], g.outputs[i], format, what + " frame " + std::to_string(i));
          if (cv::norm(c.outputs[i], g.outputs[i], cv::NORM_INF) > 0) ++differing;
        }

        // Image mode: the middle of the set as the reference.
        std::vector<cv::Mat> setC(frames.begin(), frames.begin() + n), setG;
        for (const cv::Mat& f : setC) setG.push_back(f.clone());
        auto cpuI = openFacade(rir::kComputeCpu, n, format);
        auto gpuI = openFacade(type, n, format);
        cv::Mat oc, og;
        ASSERT_EQ(cpuI->denoiseImage(setC, n / 2, oc).code, 0) << what;
        ASSERT_EQ(gpuI->denoiseImage(setG, n / 2, og).code, 0) << what;
        inUse(*gpuI);
        expectNearCpu(oc, og, format, what + " image");
      }
    }
  }
  EXPECT_GT(differing, 0u);
}

inline void greyComesBackEqual(int32_t type) {
  for (uint32_t n : kWindows) {
    std::vector<cv::Mat> frames(n + 2, cv::Mat(kScene.height * 3 / 2, kScene.width, CV_8UC1, cv::Scalar(97)));
    auto gpu = openFacade(type, n, rir::kPixelYUV420);
    const StreamResult g = runStream(*gpu, frames);
    ASSERT_EQ(g.outputs.size(), frames.size()) << n;
    for (const cv::Mat& o : g.outputs) EXPECT_EQ(cv::norm(o, frames[0], cv::NORM_INF), 0.0) << n;
  }
}

// Frame codes 20 apart, each at least 20 from the background 128.
inline constexpr int kCodes[] = {20, 40, 60, 80, 100, 150, 170, 190, 210, 230, 250};

inline cv::Mat codeFrame(int index) {
  cv::Mat yuv(96 * 3 / 2, 128, CV_8UC1, cv::Scalar(128));
  yuv(cv::Rect(0, 0, 16, 16)).setTo(kCodes[index % 11]);
  return yuv;
}

inline int codeOf(const cv::Mat& yuv) {
  const int v = yuv.at<uint8_t>(8, 8);
  for (int i = 0; i < 11; ++i)
    if (kCodes[i] == v) return i;
  return -1;
}

// The same codes per call and the same frames in the same order as the CPU,
// for streams longer than, as long as and shorter than the window.
inline void sameProtocolAsCpu(int32_t type) {
  for (uint32_t n : kWindows) {
    for (int frames : {static_cast<int>(n) + 4, static_cast<int>(n), static_cast<int>(n) - 2}) {
      std::vector<cv::Mat> stream;
      for (int i = 0; i < frames; ++i) stream.push_back(codeFrame(i));
      auto cpu = openFacade(rir::kComputeCpu, n, rir::kPixelYUV420, 6.0f);
      auto gpu = openFacade(type, n, rir::kPixelYUV420, 6.0f);
      const StreamResult c = runStream(*cpu, stream);
      const StreamResult g = runStream(*gpu, stream);
      EXPECT_EQ(g.codes, c.codes) << "window " << n << " frames " << frames;
      std::vector<int> cc, gc;
      for (const cv::Mat& m : c.outputs) cc.push_back(codeOf(m));
      for (const cv::Mat& m : g.outputs) gc.push_back(codeOf(m));
      EXPECT_EQ(gc, cc) << "window " << n << " frames " << frames;
      EXPECT_EQ(static_cast<int>(gc.size()), frames) << "window " << n;
    }
  }
}

// Windows 4 and 10 and odd sizes refused at init (-10), the facade left
// uninitialised.
inline void refusedAtInit(int32_t type) {
  for (uint32_t n : {4u, 10u, 6u}) {
    auto gpu = openFacade(type, n, rir::kPixelYUV420);
    llog_testing::LogCapture log;
    std::vector<cv::Mat> out;
    EXPECT_EQ(gpu->denoiseVideoFrame(codeFrame(0), out).code, rir::kInvalidParam) << n;
    EXPECT_NE(log.text().find("no support refcount:" + std::to_string(n)), std::string::npos) << log.text();
  }
  auto gpu = openFacade(type, 5, rir::kPixelYUV420);
  llog_testing::LogCapture log;
  std::vector<cv::Mat> out;
  const cv::Mat odd(30 * 3 / 2, 33, CV_8UC1, cv::Scalar(90));
  EXPECT_EQ(gpu->denoiseVideoFrame(odd, out).code, rir::kInvalidParam);
  EXPECT_NE(log.text().find("no support for width or height unalign to 2:w=33,h=30"), std::string::npos)
      << log.text();
}

}  // namespace dn_gpu
