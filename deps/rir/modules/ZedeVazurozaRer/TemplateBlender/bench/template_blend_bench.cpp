// A 5760 × 2880 BGR dual-fisheye frame of the synthetic camera blended into a
// 5760 × 2880 panorama through blendImage (8 bands), beside
//   - FFmpeg's v360=dfisheye:e (bilinear) in-process through libavfilter on the
//     same frame as gbrp (converted outside the timing), 8 filter threads;
//   - the OpenCV pipeline: cv::remap of each lens through full-size maps made
//     from ours (precomputed, cv::convertMaps) and cv::blendLinear with our
//     weights, cv::setNumThreads(8).
// Each iteration times the three on the same input after warm-up runs; the
// benchmark prints the three rates and the ratios ours / v360, ours / OpenCV.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "TemplateBlender/TemplateBlenderImpl.h"
#include "TemplateBlender/template_samplers.h"
#include "synthcam/synth_camera.h"

namespace {

constexpr int kW = 5760;
constexpr int kH = 2880;
constexpr int kThreads = 8;

// v360 on one filter graph: buffer (gbrp) → v360 → buffersink.
class V360 {
 public:
  V360(const cv::Mat& bgr, int threads) {
    graph_ = avfilter_graph_alloc();
    graph_->nb_threads = threads;
    char args[256];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/30:pixel_aspect=1/1",
                  bgr.cols, bgr.rows, static_cast<int>(AV_PIX_FMT_GBRP));
    check(avfilter_graph_create_filter(&src_, avfilter_get_by_name("buffer"), "in", args, nullptr,
                                       graph_));
    check(avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                       nullptr, graph_));
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = src_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    const std::string chain = "v360=input=dfisheye:output=e:interp=linear:ih_fov=210:iv_fov=210:w=" +
                              std::to_string(kW) + ":h=" + std::to_string(kH);
    check(avfilter_graph_parse_ptr(graph_, chain.c_str(), &inputs, &outputs, nullptr));
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    check(avfilter_graph_config(graph_, nullptr));
    in_ = av_frame_alloc();
    out_ = av_frame_alloc();
    in_->format = AV_PIX_FMT_GBRP;
    in_->width = bgr.cols;
    in_->height = bgr.rows;
    check(av_frame_get_buffer(in_, 64));
    cv::Mat planes[3];
    cv::split(bgr, planes);  // B, G, R; gbrp holds G, B, R
    const int order[3] = {1, 0, 2};
    for (int p = 0; p < 3; ++p) {
      cv::Mat dst(bgr.rows, bgr.cols, CV_8U, in_->data[p], in_->linesize[p]);
      planes[order[p]].copyTo(dst);
    }
  }
  ~V360() {
    av_frame_free(&in_);
    av_frame_free(&out_);
    avfilter_graph_free(&graph_);
  }
  void run() {
    in_->pts = pts_++;
    check(av_buffersrc_add_frame_flags(src_, in_, AV_BUFFERSRC_FLAG_KEEP_REF));
    check(av_buffersink_get_frame(sink_, out_));
    av_frame_unref(out_);
  }

 private:
  static void check(int r) {
    if (r < 0) throw std::runtime_error("libavfilter error " + std::to_string(r));
  }
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* src_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  AVFrame* in_ = nullptr;
  AVFrame* out_ = nullptr;
  int64_t pts_ = 0;
};

struct Fixture {
  cv::Mat frame;
  cor::TemplateBlenderImpl blender;
  cv::Mat map0a, map0b, map1a, map1b, weight0, weight1;
  Fixture() {
    synthcam::Options o;
    o.offset = synthcam::kDefaultOffset5760;
    std::string error;
    auto cam = synthcam::SynthCamera::Create(o, error);
    if (!cam) throw std::runtime_error(error);
    frame = cam->RenderFrame(0);
    blender.setBlenderType(0);
    blender.init(synthcam::kDefaultOffset5760);
    // Full-size maps and weights sampled from ours exactly where the blend
    // samples them.
    const int W = blender.templateWidth, H = blender.templateHeight;
    const float xs = static_cast<float>(W) / kW, ys = static_cast<float>(H - 1) / (kH - 1);
    for (int k = 0; k < 2; ++k) {
      const auto mv = cor::bilinear::viewOf<float>(blender.lensMaps(blender.lensRects[k]), 2);
      const auto wv = cor::bilinear::viewOf<float>(blender.lensWeights(blender.lensRects[k]), 1);
      cv::Mat map(kH, kW, CV_32FC2), w(kH, kW, CV_32F);
      for (int i = 0; i < kH; ++i) {
        for (int j = 0; j < kW; ++j) {
          float uv[2];
          cor::tsample::grid<float, 2>(mv, j * xs, i * ys, uv, 2);
          map.at<cv::Vec2f>(i, j) = cv::Vec2f(uv[0] * frame.cols, uv[1] * frame.rows);
          cor::tsample::grid<float, 1>(wv, j * xs, i * ys, &w.at<float>(i, j), 1);
        }
      }
      cv::convertMaps(map, cv::noArray(), k == 0 ? map0a : map1a, k == 0 ? map0b : map1b, CV_16SC2);
      (k == 0 ? weight0 : weight1) = w;
    }
  }
};

double seconds(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TemplateBlendBgr(benchmark::State& state) {
  static Fixture f;
  cv::setNumThreads(kThreads);
  V360 v360(f.frame, kThreads);
  cv::Mat out(kH, kW, CV_8UC3), l0, l1, ref;
  auto ours = [&] { f.blender.blendImage(f.frame, out); };
  auto ffmpeg = [&] { v360.run(); };
  auto opencv = [&] {
    cv::remap(f.frame, l0, f.map0a, f.map0b, cv::INTER_LINEAR);
    cv::remap(f.frame, l1, f.map1a, f.map1b, cv::INTER_LINEAR);
    cv::blendLinear(l0, l1, f.weight0, f.weight1, ref);
  };
  for (int i = 0; i < 2; ++i) {
    ours();
    ffmpeg();
    opencv();
  }
  double tOurs = 0, tV360 = 0, tCv = 0;
  for (auto _ : state) {
    const double a = seconds(ours);
    tV360 += seconds(ffmpeg);
    tCv += seconds(opencv);
    tOurs += a;
    state.SetIterationTime(a);
  }
  const double n = static_cast<double>(state.iterations());
  const double ours_fps = n / tOurs, v360_fps = n / tV360, cv_fps = n / tCv;
  state.counters["ours_fps"] = ours_fps;
  state.counters["v360_fps"] = v360_fps;
  state.counters["opencv_fps"] = cv_fps;
  std::printf(
      "5760x2880 BGR dual fisheye -> 5760x2880 panorama, %d threads: ours %.2f frames/s, v360 "
      "%.2f frames/s, OpenCV remap+blendLinear %.2f frames/s; ours/v360 %.2f, ours/OpenCV %.2f\n",
      kThreads, ours_fps, v360_fps, cv_fps, ours_fps / v360_fps, ours_fps / cv_fps);
}

BENCHMARK(BM_TemplateBlendBgr)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
