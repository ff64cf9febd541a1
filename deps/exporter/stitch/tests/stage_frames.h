// What the stitch stage's tests feed it: turns about an axis and the lens
// frames of the synthetic camera as yuv420p frames.
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "av_toolbox/frame_util.h"
#include "maps/rotation.h"
#include "synthcam/synth_camera.h"

namespace stage_frames {

// The row-major turn by `degrees` about the axis (x, y, z) (by default an
// oblique one).
inline std::array<float, 9> Turn(double degrees, double ax = 0.3, double ay = 0.8, double az = 0.5) {
  std::array<float, 9> out{};
  cor::axisRotation(ax, ay, az, degrees, out.data());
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

// A camera of `offset` turning about the vertical at 240 degrees a second
// (32 frames a second, the motion sensor running 100 ms around the clip)
// with a disc near it 25 degrees short of a seam: the first frames' seam is
// smooth, then the disc crosses it and the dynamic seam moves frame after
// frame.
inline synthcam::Options SeamCrossingClip(const std::string& offset, int frames = 10) {
  synthcam::Options o;
  o.offset = offset;
  o.frames = frames;
  o.fps = 32;
  o.gyroLeadMs = 100;
  o.rotateAxis = {0.0, 0.0, 1.0};
  o.rotateDegPerSecond = 240.0;
  o.parallaxRadius = 12.0;
  o.parallaxAngle = 2.0;
  const double lon = 65.0 * CV_PI / 180.0;
  o.parallaxDirection = {std::cos(lon), std::sin(lon), 0.0};
  return o;
}

}  // namespace stage_frames
