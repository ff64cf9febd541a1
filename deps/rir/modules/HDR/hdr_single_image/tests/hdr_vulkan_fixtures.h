// Pictures of the Vulkan tests, made here: smooth gradients, and the same
// with shapes and noise (textured).
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "rir/status.h"

namespace hdrvktest {

inline cv::Mat smoothPicture(int cols, int rows) {
  cv::Mat m(rows, cols, CV_8UC3);
  for (int y = 0; y < rows; y++) {
    cv::Vec3b* row = m.ptr<cv::Vec3b>(y);
    for (int x = 0; x < cols; x++) {
      row[x] = cv::Vec3b(static_cast<uint8_t>(20 + x * 140 / cols), static_cast<uint8_t>(10 + y * 110 / rows),
                         static_cast<uint8_t>(30 + (x + y) * 150 / (cols + rows)));
    }
  }
  return m;
}

inline cv::Mat texturedPicture(int cols, int rows) {
  cv::Mat m = smoothPicture(cols, rows);
  cv::circle(m, {cols / 3, rows / 2}, rows / 4, cv::Scalar(40, 90, 230), -1);
  cv::rectangle(m, {cols / 2, rows / 5}, {cols * 4 / 5, rows / 2}, cv::Scalar(250, 245, 240), -1);
  cv::Mat noise(m.size(), CV_8UC3);
  cv::RNG rng(7);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 12);
  cv::add(m, noise, m);
  return m;
}

// The picture (BGR) in a pixel format of the back ends.
inline cv::Mat inFormat(const cv::Mat& bgr, int format) {
  cv::Mat out;
  if (format == rir::kPixelBGRA32) {
    cv::cvtColor(bgr, out, cv::COLOR_BGR2BGRA);
  } else if (format == rir::kPixelYUV420) {
    cv::cvtColor(bgr, out, cv::COLOR_BGR2YUV_I420);
  } else {
    out = bgr.clone();
  }
  return out;
}

struct Difference {
  double maxAbs = 0;
  double meanAbs = 0;
  double mean = 0;  // signed: a - b
};

// Over the first `channels` channels of two 8-bit images of one size.
inline Difference compare(const cv::Mat& a, const cv::Mat& b, int channels) {
  CV_Assert(a.size() == b.size() && a.depth() == CV_8U && b.depth() == CV_8U);
  Difference d;
  double sum = 0, sumAbs = 0;
  int64_t n = 0;
  for (int y = 0; y < a.rows; y++) {
    const uint8_t* p = a.ptr<uint8_t>(y);
    const uint8_t* q = b.ptr<uint8_t>(y);
    for (int x = 0; x < a.cols; x++) {
      for (int c = 0; c < channels; c++) {
        const int v = static_cast<int>(p[x * a.channels() + c]) - static_cast<int>(q[x * b.channels() + c]);
        sum += v;
        sumAbs += v < 0 ? -v : v;
        d.maxAbs = std::max(d.maxAbs, static_cast<double>(v < 0 ? -v : v));
        n++;
      }
    }
  }
  d.mean = sum / static_cast<double>(n);
  d.meanAbs = sumAbs / static_cast<double>(n);
  return d;
}

}  // namespace hdrvktest
