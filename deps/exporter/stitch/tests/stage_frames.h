// What the stitch stage's tests feed it: turns about an axis and the lens
// frames of the synthetic camera as yuv420p frames.
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "av_toolbox/frame_util.h"

namespace stage_frames {

// The row-major turn by `degrees` about the axis (x, y, z) (by default an
// oblique one).
inline std::array<float, 9> Turn(double degrees, double ax = 0.3, double ay = 0.8, double az = 0.5) {
  const double n = std::sqrt(ax * ax + ay * ay + az * az);
  const double x = ax / n, y = ay / n, z = az / n;
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1.0 - c;
  const double m[9] = {t * x * x + c,     t * x * y - s * z, t * x * z + s * y,
                       t * x * y + s * z, t * y * y + c,     t * y * z - s * x,
                       t * x * z - s * y, t * y * z + s * x, t * z * z + c};
  std::array<float, 9> out{};
  for (int i = 0; i < 9; ++i) out[i] = static_cast<float>(m[i]);
  return out;
}

// A BGR picture as a yuv420p frame.
inline std::shared_ptr<AVFrame> Planar(const cv::Mat& bgr) {
  cv::Mat i420;
  cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
  auto f = cor::NewVideoFrame(bgr.cols, bgr.rows, AV_PIX_FMT_YUV420P, 32);
  const uint8_t* src = i420.ptr(0);
  for (int p = 0; p < 3; ++p) {
    const int w = p ? bgr.cols / 2 : bgr.cols, h = p ? bgr.rows / 2 : bgr.rows;
    for (int r = 0; r < h; ++r, src += w) std::memcpy(f->data[p] + r * f->linesize[p], src, w);
  }
  return f;
}

// Plane p of a yuv420p frame (not copied).
inline cv::Mat Plane(const AVFrame& f, int p) {
  const int w = p ? f.width / 2 : f.width, h = p ? f.height / 2 : f.height;
  return cv::Mat(h, w, CV_8UC1, f.data[p], static_cast<size_t>(f.linesize[p]));
}

}  // namespace stage_frames
