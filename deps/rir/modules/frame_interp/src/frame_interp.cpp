/*
 * Builds in-between frames by two strategies. The blend path keeps one flow per direction for the
 * stored pair: setFrame drops them, the first interpolate computes them and later calls for other
 * fractions reuse them. The forward path computes a single flow from first to second and, for each
 * fraction, inverts the scaled flow into a sampling map through which the first frame is read, so
 * the second frame shapes the result only through the flow. The planar method follows the same
 * path on separate planes, deriving the chroma map from the smoothed luma flow.
 */
#include "frame_interp/frame_interp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "grey.h"
#include "llog/llog.h"

namespace rir {

FrameInterp::FrameInterp() = default;

void FrameInterp::setFrame(const cv::Mat& first, const cv::Mat& second, int type) {
  // Has to accompany every change of the pair: flows still marked ready would warp the new frames
  // along the old frames' motion.
  flowsReady = false;
  imageType = type;
  switch (type) {
    case 0:
    case 1:
      first.copyTo(frame0);
      second.copyTo(frame1);
      break;
    case 4:
      // Values saturate and are not rescaled: a 16-bit 1000 becomes 255.
      first.convertTo(frame0, CV_8U, 1.0, 0.0);
      second.convertTo(frame1, CV_8U, 1.0, 0.0);
      break;
    case 2:
      cv::cvtColor(first, frame0, cv::COLOR_YUV2BGR_I420);
      cv::cvtColor(second, frame1, cv::COLOR_YUV2BGR_I420);
      break;
    default:
      std::fputs("FrameInterp::setFrame() : invalid image format\n", stdout);
      std::fflush(stdout);
      // A pair stored earlier is not interpolated under another type.
      frame0.release();
      frame1.release();
      break;
  }
}

void FrameInterp::computeFlows() {
  if (!disFast) disFast = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_ULTRAFAST);
  makeGrey(frame0, GreyOrder::kBgr, grey0);
  makeGrey(frame1, GreyOrder::kBgr, grey1);
  // flow01 leads from the first frame to the second, flow10 back; interpolate needs both.
  disFast->calc(grey0, grey1, flow01);
  disFast->calc(grey1, grey0, flow10);
  if (releaseGrey) {
    grey0.release();
    grey1.release();
  }
  flowsReady = true;
}

// Samples src at p + k · f(p). remap wants absolute positions, so the flow is turned into a map in
// place and turned back afterwards, which saves a second field but means f must not be read
// elsewhere meanwhile. k must not be 0, because the way back divides by it.
void FrameInterp::warp(const cv::Mat& src, cv::Mat& f, float k, cv::Mat& out) {
  const int R = f.rows, C = f.cols;
  cv::parallel_for_(cv::Range(0, R), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      cv::Vec2f* p = f.ptr<cv::Vec2f>(r);
      for (int c = 0; c < C; ++c) {
        p[c][0] = k * p[c][0] + static_cast<float>(c);
        p[c][1] = k * p[c][1] + static_cast<float>(r);
      }
    }
  });
  // Positions outside src read as 0 in every channel, so uncovered borders come out black.
  cv::remap(src, out, f, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
  cv::parallel_for_(cv::Range(0, R), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      cv::Vec2f* p = f.ptr<cv::Vec2f>(r);
      for (int c = 0; c < C; ++c) {
        // Restores the vectors, up to float rounding, for the next fraction of the same pair.
        p[c][0] = (p[c][0] - static_cast<float>(c)) / k;
        p[c][1] = (p[c][1] - static_cast<float>(r)) / k;
      }
    }
  });
}

void FrameInterp::interpolate(int n, int index, cv::Mat& out) {
  if (frame0.empty() || frame1.empty()) return;
  if (imageType != 0 && imageType != 1 && imageType != 2 && imageType != 4) return;
  // Types 0 and 1 are stored with whatever depth and channels they have, so a 16-bit or
  // two-channel pair is stopped only here, before the optical flow, which takes 8-bit
  // single-channel images.
  if (!isGreyable(frame0)) {
    LLOG(WARNING) << "FrameInterp::interpolate(): frames of " << frame0.channels()
                  << " channels are not interpolated";
    return;
  }
  if (!flowsReady) computeFlows();
  // For n = 3 and index = 0 this is 0.25: frame0 moves a quarter of the way and weighs 0.75,
  // frame1 moves 0.75 and weighs 0.25. An index in 0 … n − 1 keeps both factors given to warp
  // strictly between 0 and 1.
  const float x = static_cast<float>(index + 1) / static_cast<float>(n + 1);
  warp(frame0, flow10, x, warped0);
  warp(frame1, flow01, 1.0f - x, warped1);
  if (imageType == 2) {
    cv::addWeighted(warped0, 1.0 - x, warped1, x, 0.0, blend);
    cv::cvtColor(blend, out, cv::COLOR_BGR2YUV_I420);
  } else {
    cv::addWeighted(warped0, 1.0 - x, warped1, x, 0.0, out);
  }
}

void FrameInterp::frameInterpolation(const cv::Mat& first, const cv::Mat& second, float scale,
                                     int n, std::vector<cv::Mat>& outList, int type) {
  switch (type) {
    case 0:
    case 1:
      forwardWarp(warpWork, first, second, scale, n, outList);
      break;
    case 4:
      forwardWarp(warpWork, first, second, scale, n, outList);
      break;
    case 2: {
      cv::cvtColor(first, bgr0, cv::COLOR_YUV2BGR_I420);
      cv::cvtColor(second, bgr1, cv::COLOR_YUV2BGR_I420);
      forwardWarp(warpWork, bgr0, bgr1, scale, n, outList);
      for (cv::Mat& m : outList) {
        // A new image per frame: assignment shares pixels, so one image reused across the loop
        // would leave all entries on the same buffer.
        cv::Mat yuv;
        cv::cvtColor(m, yuv, cv::COLOR_BGR2YUV_I420);
        m = yuv;
      }
      break;
    }
    default:
      std::fputs("FrameInterp::frameInterpolation(): unsupported format.\n", stdout);
      std::fflush(stdout);
      break;
  }
}

void FrameInterp::forwardWarp(ForwardWarpWork& w, const cv::Mat& first, const cv::Mat& second,
                              float scale, int n, std::vector<cv::Mat>& outList) {
  if (!isGreyable(first)) {
    LLOG(WARNING) << "FrameInterp::frameInterpolation(): frames of " << first.channels()
                  << " channels are not interpolated";
    return;
  }
  // Sized before the test below, so n ≤ 0 empties the list, while the refusal above leaves it
  // untouched.
  outList.resize(std::max(n, 0));
  if (n <= 0) return;
  const bool fullSize = scale > 0.999999f && scale < 1.000001f;
  if (fullSize) {
    first.copyTo(w.resized0);
    second.copyTo(w.resized1);
  } else {
    // Sides are truncated: 1921 columns at 0.5 become 960.
    const cv::Size size(static_cast<int>(first.cols * scale), static_cast<int>(first.rows * scale));
    cv::resize(first, w.resized0, size, 0, 0, cv::INTER_AREA);
    cv::resize(second, w.resized1, size, 0, 0, cv::INTER_AREA);
  }
  // The forward warp reads its frames in RGB order (the first channel weighted
  // as red); types 0 and 4 differ only in what they hold.
  makeGrey(w.resized0, GreyOrder::kRgb, w.grey0);
  makeGrey(w.resized1, GreyOrder::kRgb, w.grey1);
  if (!w.dis) w.dis = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_MEDIUM);
  w.dis->calc(w.grey0, w.grey1, w.flow);
  // The vectors keep the units of the flow's own resolution.
  const cv::Mat* full = &w.flow;
  if (w.flow.size() != first.size()) {
    cv::resize(w.flow, w.flowFull, first.size(), 0, 0, cv::INTER_LINEAR);
    full = &w.flowFull;
  }
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i + 1) / static_cast<double>(n + 1);
    // The factor is t / scale, which also brings the vectors to full-size pixels. With scale 0.5
    // and n = 1, a vector of 4 means 8 full-size pixels; the factor 0.5 / 0.5 = 1 moves it 4, half
    // the way.
    w.inverter.invert(*full, 1.0 / (static_cast<double>(scale) / t), w.mapX, w.mapY);
    cv::remap(first, outList[i], w.mapX, w.mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
              cv::Scalar());
  }
}

namespace {

// Whether planes fit their type: Y 8-bit, chroma 8-bit at half size
// (interleaved UV as two channels at half size, or one of Y's width).
bool PlanesFit(const std::vector<cv::Mat>& planes, int type) {
  if (planes.empty() || planes[0].empty() || planes[0].type() != CV_8UC1) return false;
  const cv::Mat& y = planes[0];
  // Even sides make the halves below exact and let a one-channel UV row divide into whole pairs.
  if (y.cols % 2 != 0 || y.rows % 2 != 0 || y.cols < 2 || y.rows < 2) return false;
  const cv::Size half(y.cols / 2, y.rows / 2);
  if (type == 2) {
    return planes.size() == 3 && planes[1].type() == CV_8UC1 && planes[2].type() == CV_8UC1 &&
           planes[1].size() == half && planes[2].size() == half;
  }
  if (planes.size() != 2) return false;
  const cv::Mat& uv = planes[1];
  // For a 1920 × 1080 Y plane, UV is 960 × 540 with two channels or 1920 × 540 with one.
  return (uv.type() == CV_8UC2 && uv.size() == half) ||
         (uv.type() == CV_8UC1 && uv.size() == cv::Size(y.cols, half.height));
}

void SplitUv(const cv::Mat& uv, cv::Mat& u, cv::Mat& v) {
  // reshape only reinterprets the row, 1920 bytes as 960 pairs, without copying pixels.
  const cv::Mat pairs = uv.channels() == 2 ? uv : uv.reshape(2, uv.rows);
  cv::extractChannel(pairs, u, 0);
  cv::extractChannel(pairs, v, 1);
}

}  // namespace

void FrameInterp::frameInterpolationPlanar(const std::vector<cv::Mat>& planes0, const std::vector<cv::Mat>& planes1,
                                           float scale, int n, std::vector<cv::Mat>& outList, int type) {
  if (type != 2 && type != 3) return;
  // PlanesFit runs first on both lists, so the indexing after it finds planes 0 and 1. The negated
  // comparison also turns away a NaN scale.
  if (!PlanesFit(planes0, type) || !PlanesFit(planes1, type) || planes0[0].size() != planes1[0].size() ||
      planes0[1].type() != planes1[1].type() || n < 0 || !(scale > 0.0f)) {
    std::fputs("FrameInterp::frameInterpolationPlanar(): the planes do not fit the image type.\n", stdout);
    std::fflush(stdout);
    return;
  }
  PlanarWork& w = planar;
  const cv::Mat& y0 = planes0[0];
  const cv::Mat& y1 = planes1[0];
  const cv::Size full = y0.size(), half(full.width / 2, full.height / 2);
  if (type == 2) {
    w.u0 = planes0[1];
    w.v0 = planes0[2];
  } else {
    SplitUv(planes0[1], w.u0, w.v0);
  }
  const bool fullSize = scale > 0.999999f && scale < 1.000001f;
  if (fullSize) {
    w.y0 = y0;
    w.y1 = y1;
  } else {
    const cv::Size size(static_cast<int>(full.width * scale), static_cast<int>(full.height * scale));
    cv::resize(y0, w.y0, size, 0, 0, cv::INTER_NEAREST);
    cv::resize(y1, w.y1, size, 0, 0, cv::INTER_NEAREST);
  }
  if (!w.dis) w.dis = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_MEDIUM);
  w.dis->calc(w.y0, w.y1, w.flow);
  const cv::Mat* flow = &w.flow;
  if (w.flow.size() != full) {
    cv::resize(w.flow, w.flowFull, full, 0, 0, cv::INTER_LINEAR);
    flow = &w.flowFull;
  }
  const int per = type == 2 ? 3 : 2;
  outList.resize(static_cast<size_t>(n) * per);
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(n + 1);
    // Scaled here to the fraction t and to full-size pixels, so both inversions below take the
    // factor 1. Each frame starts again from the unsmoothed flow, so the box filter does not
    // accumulate over frames.
    flow->convertTo(w.f, CV_32FC2, 1.0 / (static_cast<double>(scale) / t));
    cv::boxFilter(w.f, w.fSmooth, -1, cv::Size(5, 5), cv::Point(-1, -1), true, cv::BORDER_REFLECT_101);
    w.inverter.invert(w.fSmooth, 1.0, w.mapX, w.mapY);
    cv::Mat* out = &outList[static_cast<size_t>(i - 1) * per];
    cv::remap(y0, out[0], w.mapX, w.mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    cv::resize(w.fSmooth, w.fHalf, half, 0, 0, cv::INTER_LINEAR);
    // Resizing halves the grid but not the vectors: a luma motion of 8 pixels is 4 chroma pixels.
    w.fHalf *= 0.5;
    w.halfInverter.invert(w.fHalf, 1.0, w.mapHalfX, w.mapHalfY);
    if (type == 2) {
      cv::remap(w.u0, out[1], w.mapHalfX, w.mapHalfY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
      cv::remap(w.v0, out[2], w.mapHalfX, w.mapHalfY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    } else {
      cv::remap(w.u0, w.uOut, w.mapHalfX, w.mapHalfY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
      cv::remap(w.v0, w.vOut, w.mapHalfX, w.mapHalfY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
      // Declared inside the loop because the list entry shares its pixels; each frame needs its
      // own.
      cv::Mat pairs;
      cv::merge(std::vector<cv::Mat>{w.uOut, w.vOut}, pairs);
      // The output takes the layout of the input chroma, two channels or one of Y's width.
      out[1] = planes0[1].channels() == 2 ? pairs : pairs.reshape(1, half.height);
    }
  }
}

}  // namespace rir
