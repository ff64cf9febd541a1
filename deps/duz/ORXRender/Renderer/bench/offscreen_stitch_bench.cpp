// The offscreen renderer's stitching road on llvmpipe beside the CPU road
// and ffmpeg's v360, in one run on the same frames at N threads.
//
// Ours: 5760 x 2880 dual-fisheye yuv420p frames of the synthetic camera go
// through the sequence source (synchronous: the upload runs on this thread),
// UpdateFrameGroup (the conversion to RGBA) and RenderToSample into NV12
// with the PLANE_STITCHING model, in steady state after a warm-up; llvmpipe
// with LP_NUM_THREADS = N. The split: upload, conversion, draw (a render
// into an empty sample) and read-back (the rest of a render into a sample),
// each ended by glFinish.
//
// The CPU road: the seamless blender of cor_stitch_setup (type 9, seam mode
// 4, belt level 0), blendFrame per frame into a 5760 x 2880 yuv420p
// panorama; its worker pools are its own, OpenCV at N threads.
//
// ffmpeg: v360 (dfisheye to equirectangular, linear, the lens field of view)
// with -filter_threads N through knife::RunProcess; steady state from a run
// over K frames and one over one frame: (K - 1) / (t_K - t_1).
//
// N: LP_NUM_THREADS when set, else 15 (the benchmark's argument). Rounds
// interleave the three after a warm-up round.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "Core/private/qt/qtPlatform.h"
#include "Engine/Offscreen/OffscreenEnv.h"
#include "RenderModel/PlaneRenderModels.h"
#include "Renderer/OffscreenRender.h"
#include "Source/FisheyeResolve.h"
#include "Source/LensTables.h"
#include "Source/SequenceSource.h"
#include "av_toolbox/media_sample.h"
#include "gl_draw_kit.h"
#include "stitch_road_peers.h"

namespace {

using namespace stitch_road_bench;

// Ours: the GL context, the source, the model and the renderer.
struct Ours {
  int argc = 1;
  char name[32] = "orxrender_offscreen_bench";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QGuiApplication> app;
  std::unique_ptr<Oryol::OffscreenEnv> env;
  std::unique_ptr<orxrender::SequenceSource> source;
  std::unique_ptr<orxrender::OffscreenRender> render;
  std::shared_ptr<cor::MediaSample> sample;
  double upload = 0, convert = 0, drawn = 0, read = 0;
  int timed = 0;

  Ours() {
    Oryol::PlatformSetupStage0();
    app = std::make_unique<QGuiApplication>(argc, argv);
    Oryol::PlatformSetupStage1(app.get());
    env = std::make_unique<Oryol::OffscreenEnv>();
    if (!env->IsValid()) throw std::runtime_error("no offscreen OpenGL context (needs an X display)");
    source = std::make_unique<orxrender::SequenceSource>(false);
    source->appContext = env->GetAppContext();
    source->Init();
    render = std::make_unique<orxrender::OffscreenRender>(kW, kH, true);
    render->SetClearColor(0, 0, 0, 1);
    render->SetPreferOryolTextureReader(true);
    render->Init(env->GetAppContext());
    if (render->ResolvePixelFormat({AV_PIX_FMT_NV12}) != AV_PIX_FMT_NV12) throw std::runtime_error("no NV12 read-back");
    orxrender::RenderModelType type(orxrender::RenderModelType::PLANE_STITCHING);
    type.SetFisheyeModel(ZedeVazurozaRer::Func::ResolveFisheyeModel(synthcam::kDefaultOffset5760));
    type.SetDynamicVertex(true);
    type.SetSlice(100);
    type.SetStack(50);
    render->SetRootRenderModel(std::make_shared<orxrender::PlaneStitchingRenderModel>(type));
    sample = cor::NewMediaSampleWithFrame(cor::NewVideoFrame(kW, kH, AV_PIX_FMT_NV12, 32));
  }
  ~Ours() {
    render->Deinit();
    render.reset();
    source->Deinit();
  }

  // One frame; the split is kept when `count`.
  void frame(const std::shared_ptr<AVFrame>& f, bool count) {
    const double u = Seconds([&] {
      source->PushFrameGroup(std::make_shared<cor::VideoSampleGroup>(
          std::vector<std::shared_ptr<cor::MediaSample>>{cor::NewMediaSampleWithFrame(f)},
          std::vector<std::shared_ptr<cor::MediaSample>>{}));
      if (!source->HasNewFrame()) throw std::runtime_error("the frame was not uploaded");
      source->Update();
      Finish();
    });
    const double c = Seconds([&] {
      render->UpdateFrameGroup(source->GetFrameGroup());
      Finish();
    });
    const double r = Seconds([&] {
      if (!render->RenderToSample(sample)) throw std::runtime_error("RenderToSample failed");
    });
    if (count) {
      upload += u;
      convert += c;
      read += r;
      ++timed;
    }
  }
  // The draw alone: a render into an empty sample.
  double drawOnly() {
    return Seconds([&] {
      render->RenderToSample(nullptr);
      Finish();
    });
  }
};

void BM_OffscreenStitchRoad(benchmark::State& state) {
  const int n = int(state.range(0));
  static Frames frames;
  static Ours ours;  // after BenchDriverThreads has set LP_NUM_THREADS
  std::string error;
  auto blender = cor_stitch::MakeBlender(9, synthcam::kDefaultOffset5760, kW, kH, kW, kH, error);
  if (!blender) {
    state.SkipWithError(error.c_str());
    return;
  }
  cv::setNumThreads(n);
  std::vector<cv::Mat> pano = cor_stitch::PanoramaPlanes(9, kW, kH);
  const double fov = orxrender::ResolveLensFovDegrees(16);
  constexpr int kLoops = 5, kK = kFrames * kLoops;

  double tCpu = 0, tV360K = 0, tV3601 = 0, tDraw = 0;
  int cpuFrames = 0, rounds = 0, draws = 0;
  auto cpuRound = [&](bool count) {
    for (int i = 0; i < kFrames; ++i) {
      const double dt = Seconds([&] {
        if (blender->blendFrame(frames.planes[size_t(i)], pano) != 0) throw std::runtime_error("blendFrame failed");
      });
      if (count) {
        tCpu += dt;
        ++cpuFrames;
      }
    }
  };
  // Warm-up: programs linked, frame pool filled, blend plans built, page
  // cache filled.
  for (int i = 0; i < kFrames; ++i) ours.frame(frames.frames[size_t(i)], false);
  cpuRound(false);
  RunV360(frames.rawPath, 1, n, fov, 1);
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i) ours.frame(frames.frames[size_t(i)], true);
    for (int i = 0; i < kFrames; ++i, ++draws) tDraw += ours.drawOnly();
    cpuRound(true);
    tV3601 += RunV360(frames.rawPath, 1, n, fov, 1);
    tV360K += RunV360(frames.rawPath, kK, n, fov, kLoops);
    ++rounds;
    state.SetIterationTime((ours.upload + ours.convert + ours.read) / ours.timed);
  }
  const double frameSeconds = (ours.upload + ours.convert + ours.read) / ours.timed;
  const double oursFps = 1.0 / frameSeconds;
  const double cpuFps = cpuFrames / tCpu;
  const double v360Fps = rounds * (kK - 1) / std::max(tV360K - tV3601, 1e-9);
  const double draw = tDraw / draws, readBack = std::max(ours.read / ours.timed - draw, 0.0);
  state.counters["ours_fps"] = oursFps;
  state.counters["cpu_fps"] = cpuFps;
  state.counters["v360_fps"] = v360Fps;
  state.counters["N"] = n;
  std::printf(
      "\n5760x2880 yuv420p dual fisheye -> 5760x2880 NV12 panorama, N = %d threads (LP_NUM_THREADS, "
      "-filter_threads, OpenCV), %d interleaved rounds of %d frames\n"
      "  ours (sequence source, UpdateFrameGroup, RenderToSample NV12, PLANE_STITCHING, llvmpipe) %8.2f fps"
      " (%.1f ms: upload %.1f, conversion %.1f, draw %.1f, read-back %.1f)\n"
      "  CPU road (seamless blender type 9, seam mode 4, belt level 0)                      %8.2f fps\n"
      "  ffmpeg v360 (dfisheye -> e, linear, ih_fov %.1f)                                    %8.2f fps\n"
      "  ours / v360 = %.3f (goal >= 0.5), ours / CPU road = %.3f\n",
      n, rounds, kFrames, oursFps, 1e3 * frameSeconds, 1e3 * ours.upload / ours.timed,
      1e3 * ours.convert / ours.timed, 1e3 * draw, 1e3 * readBack, cpuFps, fov, v360Fps, oursFps / v360Fps,
      oursFps / cpuFps);
  std::fflush(stdout);
}

BENCHMARK(BM_OffscreenStitchRoad)
    ->Arg(orxrender_test::BenchDriverThreads())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
