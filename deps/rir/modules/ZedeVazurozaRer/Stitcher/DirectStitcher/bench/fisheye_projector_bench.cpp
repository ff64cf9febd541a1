// remapToEquirect of both lenses of a 5760 × 2880 BGR dual frame into two
// 5760 × 2880 panoramas, beside cv::remap through the same mapping
// (precomputed) and FFmpeg's v360 (dfisheye to equirectangular, linear) as a
// filter graph in this process; all on 8 threads. Prints both ratios. Also one
// 1200 × 36 seam band and one direct-stitcher solver pass.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "DirectStitcher/DirectStitcher.h"
#include "DirectStitcher/FisheyeProjector.h"
#include "DirectStitcher/OffsetScoring.h"
#include "synthcam/synth_camera.h"

namespace {

constexpr int kThreads = 8;
// Each lens image is half the frame's width, so 2880 × 2880; each output panorama is as large as
// the whole frame.
constexpr int kW = 5760, kH = 2880;

struct Setup {
  cv::Mat frame;
  std::vector<cv::Mat> lenses;
  cor::LensOffset record;
  std::vector<float> table;
  std::vector<cv::Mat> rotations;
  std::vector<cv::Mat> mapX, mapY;
};

// Built on the first call and shared afterwards. Each benchmark calls it before its timed loop, so
// rendering the frame and building the maps are not measured. The result must stay unmodified,
// because later benchmarks read the same pixels.
const Setup& setup() {
  static const Setup s = [] {
    Setup s;
    synthcam::Options o;
    o.offset = synthcam::kDefaultOffset5760;
    std::string error;
    auto cam = synthcam::SynthCamera::Create(o, error);
    s.frame = cam->RenderFrame(0);
    // The lenses are cloned so that each is a compact image of its own; the joined frame is kept
    // as the input of v360.
    s.lenses = {s.frame(cv::Rect(0, 0, kW / 2, kH)).clone(),
                s.frame(cv::Rect(kW / 2, 0, kW / 2, kH)).clone()};
    cor::PrepareSideBySideRecord(cam->Truth().offset, s.record);
    std::vector<float> roll, pitch, yaw;
    s.record.GetEulerAngles(roll, pitch, yaw);
    int type = 0;
    s.record.GetLensType(type, 0);
    // One table, built for lens 0's type, serves both lenses. Lookups divide the angle by the step
    // (90 degrees at 0.0036 is entry 25,000), so the benchmarks have to pass this same step along
    // with the table.
    s.table = cor::buildLensRadiusTable(type, 0.0036f);
    for (int lens = 0; lens < 2; ++lens) {
      s.rotations.push_back(cor::seamBandRotation(roll[lens], pitch[lens], yaw[lens], lens));
      cor::FisheyeProjector p;
      p.setOffset(s.record);
      // Ranges, rotation and record match those in BM_RemapToEquirect; otherwise cv::remap would
      // be timed on a different mapping.
      p.setLatitudeRange(0.0f, 180.0f);
      p.setLongitudeRange(0.0f, 360.0f);
      p.setRotation(s.rotations[lens]);
      cv::Mat map(kH, kW, CV_32FC2);
      p.buildEquirectMap(map, lens);
      std::vector<cv::Mat> xy;
      cv::split(map, xy);
      // Unmapped pixels read outside the image (constant border, 0).
      cv::Mat none = xy[0] == 0;
      // The map holds fractions of the lens image and cv::remap wants pixels: x = 0.5 becomes 0.5
      // · 2880 = 1440. Scaling leaves unmapped entries at 0, which is a real column, so they are
      // then moved to −10, where linear interpolation reaches no image pixel.
      xy[0] = xy[0] * static_cast<float>(kW / 2);
      xy[1] = xy[1] * static_cast<float>(kH);
      xy[0].setTo(-10.0f, none);
      s.mapX.push_back(xy[0]);
      s.mapY.push_back(xy[1]);
    }
    return s;
  }();
  return s;
}


// The projector is created and configured inside the loop, so its set-up counts towards the time,
// while the radius table is ready beforehand. One iteration, counted as one item, covers both
// lenses.
void BM_RemapToEquirect(benchmark::State& state) {
  const Setup& s = setup();
  std::vector<cv::Mat> out(2, cv::Mat(kH, kW, CV_8UC3));
  // The vector constructor copies one Mat header twice, so both entries would share a single
  // buffer; this gives lens 1 its own.
  out[1] = cv::Mat(kH, kW, CV_8UC3);
  const float step = 0.0036f;
  for (auto _ : state) {
    for (int lens = 0; lens < 2; ++lens) {
      cor::FisheyeProjector p;
      p.setOffset(s.record);
      p.setThreadCount(static_cast<int>(state.range(0)));
      p.setLatitudeRange(0.0f, 180.0f);
      p.setLongitudeRange(0.0f, 360.0f);
      p.setRotation(s.rotations[lens]);
      p.remapToEquirect(s.lenses[lens], out[lens], lens, s.table, step);
    }
    benchmark::DoNotOptimize(out[1].data);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CvRemap(benchmark::State& state) {
  const Setup& s = setup();
  // This setting is process-wide and stays in force for OpenCV calls in benchmarks that run later.
  cv::setNumThreads(kThreads);
  std::vector<cv::Mat> out(2);
  for (auto _ : state) {
    for (int lens = 0; lens < 2; ++lens) {
      cv::remap(s.lenses[lens], out[lens], s.mapX[lens], s.mapY[lens], cv::INTER_LINEAR,
                cv::BORDER_CONSTANT);
    }
    benchmark::DoNotOptimize(out[1].data);
  }
  state.SetItemsProcessed(state.iterations());
}

// Owns the filter graph. The graph in turn owns both filter contexts, so src and sink are borrowed
// pointers that die with it. The destructor also copes with a graph that failed halfway through
// open().
struct V360Graph {
  AVFilterGraph* graph = nullptr;
  AVFilterContext* src = nullptr;
  AVFilterContext* sink = nullptr;
  ~V360Graph() { avfilter_graph_free(&graph); }
  bool open() {
    graph = avfilter_graph_alloc();
    // Has to be set before filters are added, since they pick up the thread limit when they are
    // created.
    graph->nb_threads = kThreads;
    char args[256];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/30:pixel_aspect=1/1",
                  kW, kH, AV_PIX_FMT_BGR24);
    if (avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args, nullptr,
                                     graph) < 0)
      return false;
    if (avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, graph) < 0)
      return false;
    // The names are seen from the existing graph: its open output is the buffer source "in", and
    // its open input is the sink "out". The parsed v360 filter is linked between them.
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = src;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    char desc[256];
    std::snprintf(desc, sizeof desc, "v360=input=dfisheye:output=e:interp=linear:w=%d:h=%d", kW,
                  kH);
    const int rc = avfilter_graph_parse_ptr(graph, desc, &inputs, &outputs, nullptr);
    // Parsing updates both lists, so whatever is left is freed here, on success and failure alike.
    // The names were allocated with av_strdup because this call frees them too.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    return rc >= 0 && avfilter_graph_config(graph, nullptr) >= 0;
  }
};

// Each iteration also allocates a frame and copies about 50 MB of pixels into it, and that is part
// of the measured time.
void BM_V360(benchmark::State& state) {
  const Setup& s = setup();
  V360Graph g;
  if (!g.open()) {
    state.SkipWithError("v360 graph");
    return;
  }
  AVFrame* in = av_frame_alloc();
  AVFrame* out = av_frame_alloc();
  int64_t pts = 0;
  for (auto _ : state) {
    // av_buffersrc_add_frame takes over the frame's reference and resets the frame, so format,
    // size and buffer have to be set again each time round.
    in->format = AV_PIX_FMT_BGR24;
    in->width = kW;
    in->height = kH;
    av_frame_get_buffer(in, 32);
    // Copied row by row because alignment may make linesize larger than the 17,280 bytes of pixels
    // in a row.
    for (int y = 0; y < kH; ++y)
      std::memcpy(in->data[0] + static_cast<size_t>(y) * in->linesize[0], s.frame.ptr(y), kW * 3);
    in->pts = pts++;
    if (av_buffersrc_add_frame(g.src, in) < 0) {
      state.SkipWithError("v360 input");
      break;
    }
    if (av_buffersink_get_frame(g.sink, out) < 0) {
      state.SkipWithError("v360 output");
      break;
    }
    av_frame_unref(out);
  }
  av_frame_free(&in);
  av_frame_free(&out);
  state.SetItemsProcessed(state.iterations());
}

void BM_UnwrapLensBand(benchmark::State& state) {
  const Setup& s = setup();
  cor::SeamUnwrapper u;
  u.setOffset(s.record);
  cv::Mat band;
  for (auto _ : state) {
    // Width and latitude are those of the solver's own renders, so this times one of the eleven
    // renders in a pass, without its blur.
    u.unwrapLens(s.lenses[1], band, 1, s.table, 0.0036f, 1200, 84.5f);
    benchmark::DoNotOptimize(band.data);
  }
}

// Repeats the pass at an unchanged record, so every iteration does the same work. Calling
// optimize() here instead would rewrite the shared lens images, since setImages copies only
// headers.
void BM_DirectStitcherPass(benchmark::State& state) {
  const Setup& s = setup();
  cor::DirectStitcherImpl impl;
  impl.setOffset(s.record);
  impl.setImages(s.lenses);
  cv::Mat J, r;
  for (auto _ : state) {
    impl.computeJacobian(s.record, J, r);
    benchmark::DoNotOptimize(r.data);
  }
}


}  // namespace

// UseRealTime adds a suffix to the name, giving "BM_RemapToEquirect/8/real_time"; RatioReporter
// matches the prefix up to the slash after 8, so only the 8-thread run enters the ratios.
BENCHMARK(BM_RemapToEquirect)->Arg(1)->Arg(kThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvRemap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_V360)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnwrapLensBand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectStitcherPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// Collects times as results arrive and prints the ratios at the end. The "ms" in its output relies
// on every benchmark being registered in milliseconds.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // Single runs, or the median of repeated ones (a shared machine's load
      // comes and goes: --benchmark_repetitions with random interleaving).
      if (!r.aggregate_name.empty() && r.aggregate_name != "median") continue;
      const double t = r.GetAdjustedRealTime();
      const std::string name = r.benchmark_name();
      if (name.find("BM_RemapToEquirect/8/") == 0) ours = t;
      if (name.find("BM_CvRemap") == 0) remap = t;
      if (name.find("BM_V360") == 0) v360 = t;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (ours > 0 && remap > 0)
      std::printf("remapToEquirect %.2f ms, cv::remap %.2f ms: ratio %.2f (goal <= 3)\n", ours,
                  remap, ours / remap);
    if (ours > 0 && v360 > 0)
      std::printf("remapToEquirect %.2f ms, v360 %.2f ms: ratio %.2f (goal <= 2)\n", ours, v360,
                  ours / v360);
  }
  // Zero means no time was recorded, for instance because a filter left the benchmark out; its
  // ratio is then not printed.
  double ours = 0, remap = 0, v360 = 0;
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
