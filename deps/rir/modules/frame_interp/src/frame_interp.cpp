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
  flowsReady = false;
  imageType = type;
  switch (type) {
    case 0:
    case 1:
      first.copyTo(frame0);
      second.copyTo(frame1);
      break;
    case 4:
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
  disFast->calc(grey0, grey1, flow01);
  disFast->calc(grey1, grey0, flow10);
  if (releaseGrey) {
    grey0.release();
    grey1.release();
  }
  flowsReady = true;
}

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
  cv::remap(src, out, f, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
  cv::parallel_for_(cv::Range(0, R), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      cv::Vec2f* p = f.ptr<cv::Vec2f>(r);
      for (int c = 0; c < C; ++c) {
        p[c][0] = (p[c][0] - static_cast<float>(c)) / k;
        p[c][1] = (p[c][1] - static_cast<float>(r)) / k;
      }
    }
  });
}

void FrameInterp::interpolate(int n, int index, cv::Mat& out) {
  if (frame0.empty() || frame1.empty()) return;
  if (imageType != 0 && imageType != 1 && imageType != 2 && imageType != 4) return;
  if (!isGreyable(frame0)) {
    LLOG(WARNING) << "FrameInterp::interpolate(): frames of " << frame0.channels()
                  << " channels are not interpolated";
    return;
  }
  if (!flowsReady) computeFlows();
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
  outList.resize(std::max(n, 0));
  if (n <= 0) return;
  const bool fullSize = scale > 0.999999f && scale < 1.000001f;
  if (fullSize) {
    first.copyTo(w.resized0);
    second.copyTo(w.resized1);
  } else {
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
    w.inverter.invert(*full, 1.0 / (static_cast<double>(scale) / t), w.mapX, w.mapY);
    cv::remap(first, outList[i], w.mapX, w.mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
              cv::Scalar());
  }
}

}  // namespace rir
