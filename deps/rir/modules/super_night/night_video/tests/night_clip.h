// Night clips made at test time and a driver that runs a night-video facade
// or back end over one, draining it at the end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "night_scene.h"
#include "rir/status.h"

namespace night_test {

// `count` frames of a dark chart of mean `mean`, each with its own noise.
inline std::vector<cv::Mat> DarkClip(cv::Size size, int count, double mean, double sigma) {
  const cv::Mat chart = Chart(size, mean);
  std::vector<cv::Mat> frames;
  for (int k = 0; k < count; ++k) {
    cv::Mat noise(size, CV_16SC3), frame;
    cv::RNG rng(500 + k);
    rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
    cv::add(chart, noise, frame, cv::noArray(), CV_8UC3);
    frames.push_back(frame);
  }
  return frames;
}

struct Call {
  int32_t code;
  size_t frames;
};

struct StreamResult {
  std::vector<Call> calls;        // one per call, the frames and then the drain
  std::vector<cv::Mat> outputs;   // every frame that came out, in order
  rir::Status last;               // the status that ended the stream
};

// Every frame, then empty frames until -21 (or another failure, or 20 drain
// calls); `run` is one call.
inline StreamResult RunStream(const std::vector<cv::Mat>& frames,
                              const std::function<rir::Status(cv::Mat, std::vector<cv::Mat>&)>& run) {
  StreamResult r;
  std::vector<cv::Mat> out;
  for (const cv::Mat& f : frames) {
    r.last = run(f.clone(), out);
    r.calls.push_back({r.last.code, out.size()});
    for (const cv::Mat& o : out) r.outputs.push_back(o.clone());
  }
  for (int k = 0; k < 20; ++k) {
    r.last = run(cv::Mat(), out);
    r.calls.push_back({r.last.code, out.size()});
    for (const cv::Mat& o : out) r.outputs.push_back(o.clone());
    if (r.last.code != 0 && r.last.code != -20) break;
  }
  return r;
}

inline double GreyMean(const cv::Mat& bgr) {
  cv::Mat grey;
  cv::cvtColor(bgr, grey, bgr.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
  return cv::mean(grey)[0];
}

// Share of pixels (away from `border` pixels of the edge) within `levels`
// of each other, and the PSNR between two frames.
inline double ShareWithin(const cv::Mat& a, const cv::Mat& b, int levels, int border) {
  const cv::Rect in(border, border, a.cols - 2 * border, a.rows - 2 * border);
  cv::Mat d;
  cv::absdiff(a(in), b(in), d);
  d = d.reshape(1);
  return double(cv::countNonZero(d <= levels)) / double(d.total());
}

}  // namespace night_test
