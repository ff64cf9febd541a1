// The live preview renderer on llvmpipe beside the CPU road and ffmpeg's
// v360, in one run on the same frames at N threads.
//
// Ours: the synthetic camera's 5760 x 2880 dual-fisheye yuv420p frames are
// pushed into the renderer's sequence source (synchronous: uploaded on the
// render thread) from a feeder thread that blocks while the queue is full;
// the renderer runs unthrottled, with a GL finish per frame, in a preview
// widget. Three roads, each in steady state after a warm-up: the
// PLANE_STITCHING recording at 5760 x 2880 (a capturer reading every frame
// back as yuv420p) in a widget of 1920 x 960, and the SPHERE_STITCHING
// preview (nothing read back) at 1920 x 960 and at 675 x 413, the player's
// picture in the window at its default size. A rate is the new frames shown
// per second.
//
// The CPU road: the seamless blender of cor_stitch_setup (type 9, seam mode
// 4, belt level 0) at both output sizes; ffmpeg: v360 (dfisheye to
// equirectangular at 5760 x 2880, -filter_threads N) through
// knife::RunProcess, steady state as (K - 1) / (t_K - t_1).
//
// N: LP_NUM_THREADS when set, else 15 (the benchmark's argument).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <atomic>
#include <thread>

#include "Core/private/qt/OryolWidget.h"
#include "Core/private/qt/qtPlatform.h"
#include "RenderModel/RenderModelFactory.h"
#include "Renderer/HybridRender.h"
#include "Source/FisheyeResolve.h"
#include "Source/LensTables.h"
#include "Source/SequenceSource.h"
#include "av_toolbox/media_sample.h"
#include "gl_draw_kit.h"
#include "stitch_road_peers.h"

namespace {

using namespace stitch_road_bench;

constexpr int kPreviewW = 1920, kPreviewH = 960;
// The player's GL area in the window at its default size of 1280 x 800.
constexpr int kPlayerW = 675, kPlayerH = 413;

// Runs the GUI thread's events until `done` or `seconds` have passed.
template <class F>
bool Pump(F done, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  }
  return true;
}

struct Live {
  int argc = 1;
  char name[32] = "orxrender_live_stitch_bench";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  Live() {
    Oryol::PlatformSetupStage0();
    app = std::make_unique<QApplication>(argc, argv);
    Oryol::PlatformSetupStage1(app.get());
  }

  // New frames shown per second by a renderer of the type, steady state
  // after `warmup` seconds, over `seconds`; with `record`, every frame also
  // captured at 5760 x 2880.
  double run(const Frames& frames, orxrender::RenderModelType::Type kind, bool record, double warmup, double seconds,
             int widgetW = kPreviewW, int widgetH = kPreviewH) {
    orxrender::RenderModelType type(kind);
    type.SetFisheyeModel(ZedeVazurozaRer::Func::ResolveFisheyeModel(synthcam::kDefaultOffset5760));
    type.SetDynamicVertex(true);
    type.SetSlice(100);
    type.SetStack(50);
    auto source = std::make_shared<orxrender::SequenceSource>(false);
    source->SetQueueFullPolicy(1);
    std::atomic<int> shown{0}, captured{0};
    source->SetChangedCallback([&](orxrender::SequenceSource*, const std::shared_ptr<cor::VideoSampleGroup>&,
                                   const std::shared_ptr<cor::VideoSampleGroup>& current) {
      if (current) shown++;
    });
    auto render = std::make_shared<orxrender::HybridRender>();
    render->SetFps(1000.0);  // as fast as it draws
    std::atomic<bool> inited{false};
    render->SetEventListener([&](orxrender::HybridRender::NotifyType t, int, int, const orxrender::HybridRender::State&) {
      if (t == orxrender::HybridRender::INITED) inited = true;
    });
    std::atomic<bool> recording{false};
    render->SetFrameCallback([&] {
      Finish();  // the previous frame's work done
      if (record && !recording) {
        orxrender::SnapShotRequest request(kW, kH, [&](const std::shared_ptr<AVFrame>& f) {
          if (f) captured++;
        });
        request.pixelFormats = {AV_PIX_FMT_YUV420P};
        request.frameCount = 0;
        render->StartRecording(request);
        recording = true;
      }
    });
    render->SetSource(source);
    render->SetRootRenderModel(orxrender::RenderModelFactory::CreateRenderModel(type));
    Oryol::OryolWidget widget;
    widget.resize(widgetW, widgetH);
    widget.setRenderer(render.get());
    widget.show();
    double rate = 0;
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
      for (size_t i = 0; !stop; ++i) {
        source->PushFrameGroup(std::make_shared<cor::VideoSampleGroup>(
            std::vector<std::shared_ptr<cor::MediaSample>>{cor::NewMediaSampleWithFrame(frames.frames[i % frames.frames.size()])},
            std::vector<std::shared_ptr<cor::MediaSample>>{}));
      }
    });
    if (Pump([&] { return inited.load(); }, 60.0)) {
      render->Start();
      Pump([] { return false; }, warmup);
      const int before = shown;
      const auto t0 = std::chrono::steady_clock::now();
      Pump([] { return false; }, seconds);
      rate = (shown - before) / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (record && captured == 0) rate = 0;  // nothing was read back
    }
    stop = true;
    source->Interrupt();
    feeder.join();
    widget.removeRenderer();
    render->StopMainLoop();
    return rate;
  }
};

void BM_LiveStitchRoads(benchmark::State& state) {
  const int n = int(state.range(0));
  static Frames frames;
  static Live live;  // after BenchDriverThreads has set LP_NUM_THREADS
  std::string error;
  auto big = cor_stitch::MakeBlender(9, synthcam::kDefaultOffset5760, kW, kH, kW, kH, error);
  auto small = cor_stitch::MakeBlender(9, synthcam::kDefaultOffset5760, kW, kH, kPreviewW, kPreviewH, error);
  if (!big || !small) {
    state.SkipWithError(error.c_str());
    return;
  }
  cv::setNumThreads(n);
  std::vector<cv::Mat> panoBig = cor_stitch::PanoramaPlanes(9, kW, kH),
                       panoSmall = cor_stitch::PanoramaPlanes(9, kPreviewW, kPreviewH);
  const double fov = orxrender::ResolveLensFovDegrees(16);
  constexpr int kLoops = 5, kK = kFrames * kLoops;
  auto cpuRound = [&](cor::SeamlessBlender& blender, std::vector<cv::Mat>& pano) {
    return Seconds([&] {
      for (int i = 0; i < kFrames; ++i) {
        if (blender.blendFrame(frames.planes[size_t(i)], pano) != 0) throw std::runtime_error("blendFrame failed");
      }
    });
  };
  cpuRound(*big, panoBig);  // warm-up
  cpuRound(*small, panoSmall);
  RunV360(frames.rawPath, 1, n, fov, 1);
  double record = 0, preview = 0, player = 0, tBig = 0, tSmall = 0, tV360K = 0, tV3601 = 0;
  int rounds = 0;
  for (auto _ : state) {
    record += live.run(frames, orxrender::RenderModelType::PLANE_STITCHING, true, 1.5, 4.0);
    preview += live.run(frames, orxrender::RenderModelType::SPHERE_STITCHING, false, 1.5, 4.0);
    player += live.run(frames, orxrender::RenderModelType::SPHERE_STITCHING, false, 1.5, 4.0, kPlayerW, kPlayerH);
    tBig += cpuRound(*big, panoBig);
    tSmall += cpuRound(*small, panoSmall);
    tV3601 += RunV360(frames.rawPath, 1, n, fov, 1);
    tV360K += RunV360(frames.rawPath, kK, n, fov, kLoops);
    ++rounds;
    state.SetIterationTime(record > 0 ? rounds / record : 1.0);
  }
  record /= rounds;
  preview /= rounds;
  player /= rounds;
  const double cpuBig = rounds * kFrames / tBig, cpuSmall = rounds * kFrames / tSmall;
  const double v360 = rounds * (kK - 1) / std::max(tV360K - tV3601, 1e-9);
  state.counters["record_fps"] = record;
  state.counters["preview_fps"] = preview;
  state.counters["player_fps"] = player;
  state.counters["v360_fps"] = v360;
  state.counters["N"] = n;
  std::printf(
      "\n5760x2880 yuv420p dual fisheye, N = %d threads (LP_NUM_THREADS, -filter_threads, OpenCV), %d rounds\n"
      "  ours: live recording PLANE_STITCHING 5760x2880 (yuv420p read-back)  %8.2f fps\n"
      "  ours: live preview SPHERE_STITCHING 1920x960 (no read-back)         %8.2f fps\n"
      "  ours: live preview SPHERE_STITCHING %dx%d, the player's default  %8.2f fps (goal >= 30)\n"
      "  CPU road (seamless blender type 9, seam mode 4, belt level 0) 5760x2880 %8.2f fps, 1920x960 %8.2f fps\n"
      "  ffmpeg v360 (dfisheye -> e 5760x2880, ih_fov %.1f)                      %8.2f fps\n"
      "  recording / v360 = %.3f (goal >= 0.2), preview / recording = %.2f (goal >= 2),\n"
      "  recording / CPU road = %.3f, preview / CPU road 1920x960 = %.3f\n",
      n, rounds, record, preview, kPlayerW, kPlayerH, player, cpuBig, cpuSmall, fov, v360, record / v360, preview / std::max(record, 1e-9),
      record / cpuBig, preview / cpuSmall);
  std::fflush(stdout);
}

BENCHMARK(BM_LiveStitchRoads)
    ->Arg(orxrender_test::BenchDriverThreads())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
