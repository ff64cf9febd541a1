#pragma once
// What the stitching-road benchmarks share: the synthetic camera's 5760 x
// 2880 dual-fisheye yuv420p frames (as planes for the CPU road, as frames for
// ours and in one raw file for ffmpeg), ffmpeg's v360 run through
// knife::RunProcess, and a timer.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "av_toolbox/frame_util.h"
#include "knifebase/Process.h"
#include "stitch_setup.h"
#include "synthcam/synth_camera.h"

namespace stitch_road_bench {

constexpr int kW = 5760, kH = 2880, kFrames = 4;

inline double Seconds(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void Finish() { QOpenGLContext::currentContext()->functions()->glFinish(); }

// The turning rig's frames as yuv420p planes (for the CPU road), as frames
// (for ours) and in one raw file (for ffmpeg).
struct Frames {
  std::vector<std::vector<cv::Mat>> planes;
  std::vector<std::shared_ptr<AVFrame>> frames;
  std::string rawPath;
  Frames() {
    synthcam::Options o;
    o.offset = synthcam::kDefaultOffset5760;
    o.frames = kFrames;
    o.rotateDegPerSecond = 30.0;
    std::string error;
    auto cam = synthcam::SynthCamera::Create(o, error);
    if (!cam) throw std::runtime_error(error);
    rawPath = (std::filesystem::temp_directory_path() /
               ("stitch_road_bench_" + std::to_string(::getpid()) + ".yuv"))
                  .string();
    std::ofstream raw(rawPath, std::ios::binary);
    for (int f = 0; f < kFrames; ++f) {
      planes.push_back(cor_stitch::ToPlanes(cam->RenderFrame(f), 9));
      std::shared_ptr<AVFrame> frame = cor::NewVideoFrame(kW, kH, AV_PIX_FMT_YUV420P, 64);
      if (!frame) throw std::runtime_error("no memory for a frame");
      frame->color_range = AVCOL_RANGE_MPEG;
      for (int p = 0; p < 3; ++p) {
        const cv::Mat& m = planes.back()[size_t(p)];
        m.copyTo(cv::Mat(m.rows, m.cols, CV_8UC1, frame->data[p], size_t(frame->linesize[p])));
        raw.write(reinterpret_cast<const char*>(m.data), static_cast<std::streamsize>(m.total()));
      }
      frame->pts = f;
      frames.push_back(frame);
    }
    if (!raw) throw std::runtime_error("cannot write " + rawPath);
  }
  ~Frames() { std::filesystem::remove(rawPath); }
};

// ffmpeg's v360 over the first `frames` frames of the file played `loops`
// times; seconds.
inline double RunV360(const std::string& raw, int frames, int threads, double fov, int loops) {
  char fovText[32];
  std::snprintf(fovText, sizeof(fovText), "%.3f", fov);
  const std::vector<std::string> argv = {
      "ffmpeg", "-nostdin", "-v", "error", "-filter_threads", std::to_string(threads), "-stream_loop",
      std::to_string(loops - 1), "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "5760x2880", "-i", raw,
      "-frames:v", std::to_string(frames), "-vf",
      std::string("v360=input=dfisheye:output=e:interp=linear:w=5760:h=2880:ih_fov=") + fovText + ":iv_fov=" + fovText,
      "-f", "null", "-"};
  knife::ProcessResult r;
  const double t = Seconds([&] { r = knife::RunProcess(argv); });
  if (!r.started || r.exitCode != 0) throw std::runtime_error("ffmpeg failed: " + r.output);
  return t;
}

}  // namespace stitch_road_bench
