// A 5760 × 2880 dual-fisheye frame of the synthetic camera blended into a
// 5760 × 2880 panorama (the template at the panorama's size, as the seamless
// blender sets it) through blendImage, in BGR and in NV12, beside
//   - FFmpeg's v360=dfisheye:e (interp=linear) in-process through libavfilter
//     on the same frame (gbrp for BGR; yuv420p for NV12, which v360 does not
//     take), N filter threads;
//   - the OpenCV road: cv::remap of each lens through CV_16SC2 fixed-point
//     maps made from ours (cv::convertMaps, outside the timing) and
//     cv::blendLinear with our weights, per plane, cv::setNumThreads(N);
//   - a copy of 256 MiB in N bands, for the memory ceiling: the bytes our
//     blend reads and writes per frame (plan, lens planes, panorama) over the
//     copy's rate (bytes read and written per second);
//   - for BGR, the float plan (the per-pixel formula replayed) on the same
//     frame and pool, so the fixed-point plan's gain is measured in one run.
// Beside the rates, the processor time a frame of ours, the float plan and
// v360 (all three in this process). Last, the plan's row loops alone on one
// thread and on N (BM_PlanRowsScaling).
// N is the number of our blender's pool workers. Rounds interleave the four
// (ours, v360, remap, copy, ours, ...) after two warm-up rounds, so a change
// of the machine's load moves all of them; every rate, N and the ratios are
// printed with the load average.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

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
#include "bench_roads.h"
#include "maps/row_bands.h"
#include "synthcam/synth_camera.h"

namespace {

constexpr int kW = 5760;
constexpr int kH = 2880;

// v360 on one filter graph: buffer → v360 → buffersink, the input planes
// copied in once.
class V360 {
 public:
  V360(AVPixelFormat format, const std::vector<cv::Mat>& planes, int width, int height,
       int threads) {
    graph_ = avfilter_graph_alloc();
    graph_->nb_threads = threads;
    char args[256];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/30:pixel_aspect=1/1",
                  width, height, static_cast<int>(format));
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
    in_->format = format;
    in_->width = width;
    in_->height = height;
    check(av_frame_get_buffer(in_, 64));
    for (size_t p = 0; p < planes.size(); ++p) {
      const cv::Mat& m = planes[p];
      cv::Mat dst(m.rows, m.cols, m.type(), in_->data[p], in_->linesize[p]);
      m.copyTo(dst);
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

double seconds(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Setup {
  cv::Mat frame;
  cor::TemplateBlenderImpl blender;
  Setup() {
    synthcam::Options o;
    o.offset = synthcam::kDefaultOffset5760;
    std::string error;
    auto cam = synthcam::SynthCamera::Create(o, error);
    if (!cam) throw std::runtime_error(error);
    frame = cam->RenderFrame(0);
    blender.setBlenderType(0);
    blender.setTemplateSize(kW, kH);
    blender.init(synthcam::kDefaultOffset5760);
    if (!blender.isInitialised()) throw std::runtime_error("the template blender did not set up");
  }
};

Setup& shared() {
  static Setup s;
  return s;
}

double loadAverage() {
  double l[1] = {0};
  return getloadavg(l, 1) == 1 ? l[0] : -1.0;
}

// Processor time (user and system, every thread) of this process so far.
double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  return s(u.ru_utime) + s(u.ru_stime);
}

// Rounds of ours, the float plan (when given), v360, the remap road and the
// copy; prints the figures.
void runRounds(benchmark::State& state, const char* name, const std::function<void()>& ours,
               V360& v360, const std::function<void()>& remap, size_t oursBytes, int threads,
               const std::function<void()>& floatPlan = {}) {
  bench_roads::Copy copy(threads);
  for (int i = 0; i < 2; ++i) {
    ours();
    if (floatPlan) floatPlan();
    v360.run();
    remap();
    copy.run();
  }
  double tOurs = 0, tFloat = 0, tV360 = 0, tCv = 0, tCopy = 0;
  double cOurs = 0, cFloat = 0, cV360 = 0;
  const bench_roads::StealShare steal;
  auto timed = [](const std::function<void()>& fn, double& t, double& c) {
    const double c0 = cpuSeconds();
    const double dt = seconds(fn);
    c += cpuSeconds() - c0;
    t += dt;
    return dt;
  };
  for (auto _ : state) {
    const double a = timed(ours, tOurs, cOurs);
    if (floatPlan) timed(floatPlan, tFloat, cFloat);
    timed([&] { v360.run(); }, tV360, cV360);
    tCv += seconds(remap);
    tCopy += seconds([&] { copy.run(); });
    state.SetIterationTime(a);
  }
  const double n = static_cast<double>(state.iterations());
  const double ours_fps = n / tOurs, v360_fps = n / tV360, cv_fps = n / tCv;
  const double copyRate = copy.bytesMoved() * n / tCopy;
  const double ceiling = copyRate / static_cast<double>(oursBytes);
  state.counters["ours_fps"] = ours_fps;
  state.counters["v360_fps"] = v360_fps;
  state.counters["opencv_fps"] = cv_fps;
  state.counters["ceiling_fps"] = ceiling;
  std::printf(
      "5760x2880 %s dual fisheye -> 5760x2880 panorama, N = %d threads, load average %.1f: ours "
      "%.2f frames/s, v360 %.2f frames/s, OpenCV remap (CV_16SC2) + blendLinear %.2f frames/s; "
      "ours/v360 %.2f, ours/OpenCV %.2f; memory: %.0f MB read and written per frame, copy %.1f "
      "GB/s, ceiling %.1f frames/s, ours/ceiling %.2f; the host kept %.0f %% of the processors' "
      "time (steal)\n",
      name, threads, loadAverage(), ours_fps, v360_fps, cv_fps, ours_fps / v360_fps,
      ours_fps / cv_fps, static_cast<double>(oursBytes) / 1e6, copyRate / 1e9, ceiling,
      ours_fps / ceiling, 100.0 * steal.share());
  if (floatPlan)
    std::printf("  %s float plan (the per-pixel formula replayed) %.2f frames/s; fixed/float %.2f\n",
                name, n / tFloat, tFloat / tOurs);
  char floatText[64] = "";
  if (floatPlan) std::snprintf(floatText, sizeof(floatText), ", float plan %.1f ms", 1e3 * cFloat / n);
  std::printf("  %s processor time a frame: ours %.1f ms%s, v360 %.1f ms; v360/ours %.2f\n", name,
              1e3 * cOurs / n, floatText, 1e3 * cV360 / n, cV360 / std::max(cOurs, 1e-9));
}

size_t bytesOf(const std::vector<cv::Mat>& planes) {
  size_t n = 0;
  for (const cv::Mat& m : planes) n += m.total() * m.elemSize();
  return n;
}

void BM_TemplateBlendBgr(benchmark::State& state) {
  Setup& s = shared();
  const int threads = s.blender.blendBandCount();
  cv::setNumThreads(threads);
  cv::Mat planes[3];
  cv::split(s.frame, planes);  // B, G, R; gbrp holds G, B, R
  V360 v360(AV_PIX_FMT_GBRP, {planes[1], planes[0], planes[2]}, s.frame.cols, s.frame.rows,
            threads);
  static bench_roads::RemapPlane road(s.blender, cv::Size(kW, kH), s.frame.size());
  cv::Mat out(kH, kW, CV_8UC3);
  auto ours = [&] { s.blender.blendImage(s.frame, out); };
  ours();
  const size_t bytes = s.blender.blendPlanBytes() + bytesOf({s.frame, out});
  // The float plan on the same pool, in strips as the blender runs them.
  const std::vector<cv::Mat> lenses{s.frame, s.frame};
  cv::Mat floatOut(kH, kW, CV_8UC3);
  cor::BlendPlan floatPlan(cor::BlendPlan::Arithmetic::Float);
  if (!floatPlan.build(s.blender.blendPlanInputs(lenses, floatOut), *s.blender.threadPool, threads))
    throw std::runtime_error("the float plan cannot be built");
  auto floatRoad = [&] {
    const cv::Mat* images[2][cor::BlendPlanInputs::kMaxLenses] = {{&s.frame, &s.frame}, {}};
    cv::Mat* outs[2] = {&floatOut, nullptr};
    const bool vector = cor::BlendPlan::vectorRowsAllowed();
    cor::runRowStripsOnPool(*s.blender.threadPool, threads, kH, 32, [&](int first, int end) {
      floatPlan.blendRows<uint8_t, 3>(images, outs, 1, first, end, vector);
      return true;
    });
  };
  runRounds(state, "BGR", ours, v360, [&] { road.run(s.frame); }, bytes, threads, floatRoad);
}

void BM_TemplateBlendNv12(benchmark::State& state) {
  Setup& s = shared();
  const int threads = s.blender.blendBandCount();
  cv::setNumThreads(threads);
  const int w = s.frame.cols, h = s.frame.rows;
  cv::Mat i420;
  cv::cvtColor(s.frame, i420, cv::COLOR_BGR2YUV_I420);
  const cv::Mat y = i420.rowRange(0, h);
  const cv::Mat u = i420.rowRange(h, h + h / 4).reshape(1, h / 2);
  const cv::Mat v = i420.rowRange(h + h / 4, h + h / 2).reshape(1, h / 2);
  cv::Mat uv;
  cv::merge(std::vector<cv::Mat>{u, v}, uv);
  const std::vector<cv::Mat> lens{y.clone(), uv};
  V360 v360(AV_PIX_FMT_YUV420P, {y, u, v}, w, h, threads);
  static bench_roads::RemapPlane roadY(s.blender, cv::Size(kW, kH), cv::Size(w, h));
  static bench_roads::RemapPlane roadUV(s.blender, cv::Size(kW / 2, kH / 2), cv::Size(w / 2, h / 2));
  std::vector<cv::Mat> out{cv::Mat(kH, kW, CV_8UC1), cv::Mat(kH / 2, kW / 2, CV_8UC2)};
  s.blender.dropBlendPlans();
  auto ours = [&] { s.blender.blendImage(lens, out); };
  ours();
  const size_t bytes = s.blender.blendPlanBytes() + bytesOf(lens) + bytesOf(out);
  runRounds(state, "NV12", ours, v360,
            [&] {
              roadY.run(lens[0]);
              roadUV.run(lens[1]);
            },
            bytes, threads);
}

// The plan's row loops alone on the luma plane (one 8-bit channel, both
// lenses one image): the whole panorama on the calling thread, then in N
// strips on the blender's pool, then a copy on one thread and in N bands,
// interleaved. The bytes the loops move a second against the copy's, on one
// thread and on N, tell whether the memory or the loops' own work holds
// them back; beside them the bytes a pixel reads from the plan.
void BM_PlanRowsScaling(benchmark::State& state) {
  Setup& s = shared();
  const int threads = s.blender.blendBandCount();
  cv::Mat gray;
  cv::cvtColor(s.frame, gray, cv::COLOR_BGR2GRAY);
  const std::vector<cv::Mat> lenses{gray, gray};
  cv::Mat out(kH, kW, CV_8UC1);
  cor::BlendPlan plan;
  if (!plan.build(s.blender.blendPlanInputs(lenses, out), *s.blender.threadPool, threads))
    throw std::runtime_error("the plan cannot be built");
  const cv::Mat* images[2][cor::BlendPlanInputs::kMaxLenses] = {{&gray, &gray}, {}};
  cv::Mat* outs[2] = {&out, nullptr};
  const bool vector = cor::BlendPlan::vectorRowsAllowed();
  auto one = [&] { plan.blendRows<uint8_t, 1>(images, outs, 1, 0, kH, vector); };
  auto many = [&] {
    cor::runRowStripsOnPool(*s.blender.threadPool, threads, kH, 32, [&](int first, int end) {
      plan.blendRows<uint8_t, 1>(images, outs, 1, first, end, vector);
      return true;
    });
  };
  one();
  many();
  bench_roads::Copy copyOne(1), copyMany(threads);
  copyOne.run();
  copyMany.run();
  double tCopyOne = 0, tCopyMany = 0;
  // Rounds: the whole panorama on one thread, in N strips, the copies.
  double tOne = 0, tMany = 0, cOne = 0, cMany = 0;
  for (auto _ : state) {
    double c0 = cpuSeconds();
    tOne += seconds(one);
    cOne += cpuSeconds() - c0;
    c0 = cpuSeconds();
    const double dt = seconds(many);
    cMany += cpuSeconds() - c0;
    tMany += dt;
    state.SetIterationTime(dt);
    tCopyOne += seconds([&] { copyOne.run(); });
    tCopyMany += seconds([&] { copyMany.run(); });
  }
  const double n = static_cast<double>(state.iterations());
  const double pixels = static_cast<double>(kW) * kH;
  const cor::BlendPlan::Coverage c = plan.coverage();
  // Bytes the loops move a frame: the plan, the lens plane, the panorama.
  const double moved = static_cast<double>(plan.planBytesPerFrame()) + 2.0 * pixels;
  std::printf(
      "plan rows, luma 5760x2880, load average %.1f: one thread %.1f ms a frame (%.2f ns a "
      "pixel, processor time %.1f ms), N = %d strips %.2f ms a frame (processor time %.1f ms); "
      "speed-up %.2f of %d; plan %.2f bytes a pixel (%.1f %% of the pixels in the blend zone); "
      "%.0f MB moved a frame: %.1f GB/s on one thread against a copy's %.1f GB/s, %.1f GB/s in "
      "N strips against %.1f GB/s\n",
      loadAverage(), 1e3 * tOne / n, 1e9 * tOne / n / pixels, 1e3 * cOne / n, threads,
      1e3 * tMany / n, 1e3 * cMany / n, tOne / std::max(tMany, 1e-12), threads,
      static_cast<double>(plan.planBytesPerFrame()) / pixels,
      100.0 * static_cast<double>(c.two) / pixels, moved / 1e6, moved * n / tOne / 1e9,
      copyOne.bytesMoved() * n / tCopyOne / 1e9, moved * n / tMany / 1e9,
      copyMany.bytesMoved() * n / tCopyMany / 1e9);
}

BENCHMARK(BM_TemplateBlendBgr)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TemplateBlendNv12)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PlanRowsScaling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
