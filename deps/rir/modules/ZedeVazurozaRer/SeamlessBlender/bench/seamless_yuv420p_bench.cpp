// The YUV420P seamless blender (type 9) on the synthetic camera's 5760 × 2880
// dual-fisheye frames, beside FFmpeg's v360 filter and OpenCV's remap road on
// the same frames in the same run.
//
// Ours: a panorama of 5760 × 2880, seam mode 4 (dynamic stitcher), belt level
// 0, blend width 16 degrees, blendFrame per frame over a turning rig with the
// parallax disc on the seam, seen at two parallax angles in turn so the seam
// flow changes every frame (the seam step, the partial update of the blend
// plans it asks for, the blend).
// The per-frame plan update is reported on its own, beside the frame time,
// and how many frames were blended ahead of the seam step (whole, on the
// plans of the frame before, while it runs; then again where it rewrote the
// maps).
// Our pools are fixed: 20 seamless workers, 16 template workers, 10 remap
// workers.
//
// FFmpeg: `ffmpeg -filter_threads N -f rawvideo -pix_fmt yuv420p -s 5760x2880
// -i FRAMES -vf v360=input=dfisheye:output=e:interp=linear:w=5760:h=2880:
// ih_fov=F:iv_fov=F -f null -`, N the cores this process may use, F the lens
// field of view; steady state from a run over K frames (the frames played
// five times) and one over one frame: (K − 1) / (t_K − t_1).
//
// OpenCV: per plane two cv::remap through CV_16SC2 fixed-point maps made
// from ours and cv::blendLinear with our weights, cv::setNumThreads(N).
//
// Memory ceiling: the bytes the blend reads and writes per frame (its plans,
// the lens planes, the panorama planes) over the rate of a copy in N bands.
//
// Rounds interleave the four (ours over the frames, v360, the remap road, the
// copy, ours, ...) after a warm-up round; the rates are the sums over the
// rounds. Beside the rates, the processor time a frame of ours and of v360
// (its steady frames, as for its rate).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "SeamlessBlender/SeamlessBlenderImpl.h"
#include "SeamlessBlender/belt_plan.h"
#include "SeamlessBlender/parallel_remap.h"
#include "dynamic_stitcher/texture_mask.h"
#include <opencv2/imgproc.hpp>
#include "Source/LensTables.h"
#include "bench_roads.h"
#include "stitch_setup.h"
#include "synthcam/synth_camera.h"

namespace {

constexpr int kW = 5760, kH = 2880, kFrames = 6;

double Seconds(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time (user and system, all threads) of this process or of its
// waited-for children so far: on a shared machine it moves less with the load
// than the elapsed time does.
double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return s(u.ru_utime) + s(u.ru_stime);
}

int CoresInUse() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
}

struct Frames {
  std::vector<std::vector<cv::Mat>> planes;  // per frame: Y, U, V
  std::string rawPath;                       // the same frames for ffmpeg
  Frames() {
    std::vector<std::optional<synthcam::SynthCamera>> cams;
    for (double angle : {2.0, 3.0}) {
      synthcam::Options o;
      o.offset = synthcam::kDefaultOffset5760;
      o.frames = kFrames;
      o.rotateDegPerSecond = 30.0;
      o.parallaxRadius = 6.0;
      o.parallaxAngle = angle;
      std::string error;
      cams.push_back(synthcam::SynthCamera::Create(o, error));
      if (!cams.back()) throw std::runtime_error(error);
    }
    rawPath = (std::filesystem::temp_directory_path() /
               ("seamless_bench_" + std::to_string(::getpid()) + ".yuv"))
                  .string();
    std::ofstream raw(rawPath, std::ios::binary);
    for (int f = 0; f < kFrames; ++f) {
      planes.push_back(cor_stitch::ToPlanes(cams[static_cast<size_t>(f % 2)]->RenderFrame(f), 9));
      for (const cv::Mat& p : planes.back())
        raw.write(reinterpret_cast<const char*>(p.data), static_cast<std::streamsize>(p.total()));
    }
    if (!raw) throw std::runtime_error("cannot write " + rawPath);
  }
  ~Frames() { std::filesystem::remove(rawPath); }
};

// ffmpeg over the first `frames` frames of the file played `loops` times.
double RunFfmpeg(const std::string& raw, int frames, int threads, double fov, int loops = 1) {
  char fovText[32];
  std::snprintf(fovText, sizeof(fovText), "%.3f", fov);
  const std::string cmd = "ffmpeg -nostdin -v error -filter_threads " + std::to_string(threads) +
                          " -stream_loop " + std::to_string(loops - 1) + " -f rawvideo -pix_fmt yuv420p -s 5760x2880 -i '" + raw +
                          "' -frames:v " + std::to_string(frames) +
                          " -vf v360=input=dfisheye:output=e:interp=linear:w=5760:h=2880:ih_fov=" +
                          fovText + ":iv_fov=" + fovText + " -f null - >/dev/null 2>&1";
  int rc = 0;
  const double t = Seconds([&] { rc = std::system(cmd.c_str()); });
  if (rc != 0) throw std::runtime_error("ffmpeg failed: " + cmd);
  return t;
}

// The frames of both benchmarks, made once.
const Frames& BenchFrames() {
  static const Frames frames;
  return frames;
}

// The blender of both benchmarks and its CPU back end; false (the state told
// why) when there is none.
using Blender = decltype(cor_stitch::MakeBlender(0, "", 0, 0, 0, 0, std::declval<std::string&>()));
bool MakeOurs(benchmark::State& state, Blender& blender,
              std::shared_ptr<cor::SeamlessBlenderImpl>& impl) {
  std::string error;
  blender = cor_stitch::MakeBlender(9, synthcam::kDefaultOffset5760, kW, kH, kW, kH, error);
  if (!blender) {
    state.SkipWithError(error.c_str());
    return false;
  }
  impl = std::dynamic_pointer_cast<cor::SeamlessBlenderImpl>(blender->backEnd());
  if (!impl || !impl->templateBlender()) {
    state.SkipWithError("no CPU template blender behind the seamless blender");
    return false;
  }
  return true;
}

void BM_SeamlessYuv420p(benchmark::State& state) {
  const Frames& frames = BenchFrames();
  Blender blender;
  std::shared_ptr<cor::SeamlessBlenderImpl> impl;
  if (!MakeOurs(state, blender, impl)) return;
  cor::TemplateBlenderImpl& t = *impl->templateBlender();
  const int n = CoresInUse();
  cv::setNumThreads(n);
  const double fov = orxrender::ResolveLensFovDegrees(16);
  // The remap road's maps from the template as init left it.
  static bench_roads::RemapPlane roadY(t, cv::Size(kW, kH), frames.planes[0][0].size());
  static bench_roads::RemapPlane roadC(t, cv::Size(kW / 2, kH / 2), frames.planes[0][1].size());
  std::vector<cv::Mat> pano = cor_stitch::PanoramaPlanes(9, kW, kH);

  double tOurs = 0, tUpdate = 0, tV360K = 0, tV3601 = 0, tCv = 0;
  double cOurs = 0, cV360K = 0, cV3601 = 0;  // processor time
  int oursFrames = 0, rounds = 0;
  int64_t aheadBlends = 0;  // planes (Y, U/V pair) blended ahead of the seam step
  constexpr int kLoops = 5, kK = kFrames * kLoops;
  auto oursRound = [&](bool count) {
    for (int i = 0; i < kFrames; ++i) {
      const double updateBefore = t.planUpdateSeconds;
      const int64_t aheadBefore = t.aheadBlends;
      const double dt = Seconds([&] {
        if (blender->blendFrame(frames.planes[i], pano) != 0)
          throw std::runtime_error("blendFrame failed");
      });
      if (count) {
        tOurs += dt;
        tUpdate += t.planUpdateSeconds - updateBefore;
        aheadBlends += t.aheadBlends - aheadBefore;
        ++oursFrames;
      }
    }
  };
  auto cvRound = [&] {
    double dt = 0;
    for (int i = 0; i < kFrames; ++i) {
      const std::vector<cv::Mat>& in = frames.planes[i];
      dt += Seconds([&] {
        roadY.run(in[0]);
        roadC.run(in[1]);
        roadC.run(in[2]);
      });
    }
    return dt;
  };
  bench_roads::Copy copy(n);
  double tCopy = 0;
  const bench_roads::StealShare steal;
  // Warm-up: maps faulted in, plans built, page cache filled.
  oursRound(false);
  RunFfmpeg(frames.rawPath, 1, n, fov);
  cvRound();
  copy.run();
  const cor::SeamlessBlenderImpl::SeamStepTimes seamBefore = impl->seamStepTimes;
  const cor::DynamicSticher::StepTimes flowBefore = impl->seamFlowTimes();
  for (auto _ : state) {
    double c0 = CpuSeconds(RUSAGE_SELF);
    oursRound(true);
    cOurs += CpuSeconds(RUSAGE_SELF) - c0;
    c0 = CpuSeconds(RUSAGE_CHILDREN);
    tV3601 += RunFfmpeg(frames.rawPath, 1, n, fov);
    const double c1 = CpuSeconds(RUSAGE_CHILDREN);
    tV360K += RunFfmpeg(frames.rawPath, kK, n, fov, kLoops);
    cV3601 += c1 - c0;
    cV360K += CpuSeconds(RUSAGE_CHILDREN) - c1;
    tCv += cvRound();
    tCopy += Seconds([&] { copy.run(); });
    ++rounds;
    state.SetIterationTime(tOurs / std::max(oursFrames, 1));
  }
  // The seam step's parts over the counted frames.
  const cor::SeamlessBlenderImpl::SeamStepTimes& seamAfter = impl->seamStepTimes;
  const double seamFrames = std::max<double>(1.0, static_cast<double>(seamAfter.frames - seamBefore.frames));
  const double msBelts = 1e3 * (seamAfter.belts - seamBefore.belts) / seamFrames;
  const double msFlow = 1e3 * (seamAfter.flow - seamBefore.flow) / seamFrames;
  const double msRewrite = 1e3 * (seamAfter.rewrite - seamBefore.rewrite) / seamFrames;
  const double msMarks = 1e3 * (seamAfter.marks - seamBefore.marks) / seamFrames;
  const double msWait = 1e3 * (seamAfter.aheadWait - seamBefore.aheadWait) / seamFrames;
  const double msAfter = 1e3 * (seamAfter.afterSeam - seamBefore.afterSeam) / seamFrames;
  const double rewrittenShare =
      100.0 * static_cast<double>(seamAfter.rewrittenRuns - seamBefore.rewrittenRuns) /
      std::max<double>(1.0, static_cast<double>(seamAfter.zoneRuns - seamBefore.zoneRuns));
  // The seam flow's own parts a frame.
  const cor::DynamicSticher::StepTimes& flowAfter = impl->seamFlowTimes();
  const double flowFrames = std::max<double>(1.0, static_cast<double>(flowAfter.frames - flowBefore.frames));
  auto flowMs = [&](double after, double before) { return 1e3 * (after - before) / flowFrames; };
  // The texture mask on the last belts, interleaved: the former chain (two
  // 8-bit Sobel images, then the mask from them) against the one pass.
  double tChain = 0, tPass = 0, tBlur = 0, tOurBlur = 0;
  bool masksEqual = true, blursEqual = true;
  {
    const cv::Mat belts[2] = {impl->leftBelt().clone(), impl->rightBelt().clone()};
    cv::Mat blurred[2], ourBlurred[2], scratch, gx, gy, chain, pass;
    constexpr int kReps = 200;
    for (int r = 0; r < kReps; ++r) {
      tBlur += Seconds([&] {
        for (int k = 0; k < 2; ++k)
          cv::GaussianBlur(belts[k], blurred[k], cv::Size(5, 5), 1.0, 0, cv::BORDER_DEFAULT);
      });
      tOurBlur += Seconds([&] {
        for (int k = 0; k < 2; ++k) cor::blurBand(belts[k], ourBlurred[k], scratch);
      });
      if (r == 0)
        blursEqual = cv::norm(blurred[0], ourBlurred[0], cv::NORM_INF) == 0.0 &&
                     cv::norm(blurred[1], ourBlurred[1], cv::NORM_INF) == 0.0;
      tChain += Seconds([&] {
        cv::Sobel(blurred[0], gx, -1, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
        cv::Sobel(blurred[0], gy, -1, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
        cor::textureMask(gx, gy, belts[0], blurred[0], chain);
      });
      tPass += Seconds([&] { cor::bandTextureMask(belts[0], blurred[0], pass); });
      if (r == 0) masksEqual = cv::norm(chain, pass, cv::NORM_INF) == 0.0;
    }
    tChain /= kReps;
    tPass /= kReps;
    tBlur /= kReps;
    tOurBlur /= kReps;
  }
  // The blend zone's share of the panorama (luma plan): whole, and in the
  // polar tenths (top and bottom) against the middle.
  double zone = 0, zonePoles = 0, zoneMiddle = 0;
  for (const auto& plan : t.blendPlans) {
    if (plan->outputRows() != kH) continue;
    auto share = [&](int a, int b) {
      const cor::BlendPlan::Coverage c = plan->coverage(a, b);
      return static_cast<double>(c.two) / std::max<double>(1.0, static_cast<double>(c.one + c.two));
    };
    zone = share(0, kH);
    const cor::BlendPlan::Coverage top = plan->coverage(0, kH / 10);
    const cor::BlendPlan::Coverage bottom = plan->coverage(kH - kH / 10, kH);
    zonePoles = static_cast<double>(top.two + bottom.two) /
                std::max<double>(1.0, static_cast<double>(top.one + top.two + bottom.one + bottom.two));
    zoneMiddle = share(kH / 10, kH - kH / 10);
    break;
  }
  // The frame split in its two steps: the seam step (setFrame) and the blend
  // on the updated maps (blendImageWithNotSetImage, the plans' update in it).
  double tSet = 0, tBlend = 0;
  for (int i = 0; i < kFrames; ++i) {
    tSet += Seconds([&] { blender->setFrame(frames.planes[i]); });
    tBlend += Seconds([&] { blender->blendImageWithNotSetImage(frames.planes[i], pano); });
  }
  const double oursFps = oursFrames / tOurs;
  // The memory ceiling of the blend: its plans, the lens planes it reads and
  // the panorama planes it writes, over the copy's rate.
  size_t blendBytes = t.blendPlanBytes();
  for (const cv::Mat& m : frames.planes[0]) blendBytes += m.total() * m.elemSize();
  for (const cv::Mat& m : pano) blendBytes += m.total() * m.elemSize();
  const double copyRate = copy.bytesMoved() * rounds / tCopy;
  const double ceiling = copyRate / static_cast<double>(blendBytes);
  const double v360Fps = rounds * (kK - 1) / std::max(tV360K - tV3601, 1e-9);
  const double cvFps = rounds * kFrames / tCv;
  // Processor time a frame: ours over its frames, v360 over the steady frames.
  const double oursCpu = cOurs / oursFrames;
  const double v360Cpu = std::max(cV360K - cV3601, 0.0) / (rounds * (kK - 1));
  double load[1] = {0};
  getloadavg(load, 1);
  state.counters["ours_fps"] = oursFps;
  state.counters["v360_fps"] = v360Fps;
  state.counters["opencv_fps"] = cvFps;
  state.counters["ratio"] = oursFps / v360Fps;
  std::printf(
      "5760x2880 yuv420p dual fisheye -> 5760x2880 panorama, N = %d, load average %.1f, %d "
      "interleaved rounds: ours (type 9, seam mode 4) %.2f frames/s (%.1f ms a frame, of it the "
      "blend plans' update %.2f ms = %.3f of the frame; %lld of %d frames blended ahead of the seam "
      "step; apart: seam step %.1f ms, blend %.1f ms); ffmpeg v360 -filter_threads %d (ih_fov "
      "%.1f) %.2f frames/s steady; OpenCV remap (CV_16SC2) + blendLinear per plane %.2f frames/s; "
      "ours/v360 %.2f, ours/OpenCV %.2f; blend memory: %.0f MB read and written per frame, copy "
      "%.1f GB/s, ceiling %.1f frames/s; processor time a frame: ours %.0f ms, v360 %.0f ms, "
      "v360/ours %.2f; the host took %.0f %% of the processors' time (steal); seam step a frame "
      "(beside the blend): belts %.2f ms, seam flow %.2f ms, map rewrite %.2f ms (%.2f %% of the zone "
      "runs rewritten), plan marks %.2f ms; then waiting for the blend ahead %.2f ms, the plans' "
      "update and the rewritten pixels %.2f ms; blend zone %.1f %% of the panorama (%.1f %% in the polar tenths, %.1f %% between)\n",
      n, load[0], rounds, oursFps, 1e3 * tOurs / oursFrames, 1e3 * tUpdate / oursFrames,
      tUpdate / tOurs, static_cast<long long>(aheadBlends / 2), oursFrames, 1e3 * tSet / kFrames, 1e3 * tBlend / kFrames, n, fov, v360Fps, cvFps, oursFps / v360Fps, oursFps / cvFps,
      static_cast<double>(blendBytes) / 1e6, copyRate / 1e9, ceiling, 1e3 * oursCpu,
      1e3 * v360Cpu, v360Cpu / std::max(oursCpu, 1e-9), 100.0 * steal.share(), msBelts, msFlow,
      msRewrite, rewrittenShare, msMarks, msWait, msAfter, 100.0 * zone, 100.0 * zonePoles, 100.0 * zoneMiddle);
  std::printf(
      "seam flow a frame: blur %.3f ms, texture mask %.3f ms, cell counts %.3f ms, matching "
      "%.3f ms, shift maps %.3f ms; on the last belts (%d x %d, apart; OpenCV's calls on its N "
      "threads, ours on the calling thread): blur of both by cv::GaussianBlur %.3f ms, by ours "
      "%.3f ms (%.1fx, %s); texture mask by the former chain (Sobel x 2 + mask) %.3f ms, in one "
      "pass %.3f ms (%.1fx, %s)\n",
      flowMs(flowAfter.blur, flowBefore.blur), flowMs(flowAfter.mask, flowBefore.mask),
      flowMs(flowAfter.cells, flowBefore.cells), flowMs(flowAfter.match, flowBefore.match),
      flowMs(flowAfter.maps, flowBefore.maps), impl->leftBelt().cols, impl->leftBelt().rows,
      1e3 * tBlur, 1e3 * tOurBlur, tBlur / std::max(tOurBlur, 1e-12),
      blursEqual ? "the same bytes" : "BLURS DIFFER", 1e3 * tChain, 1e3 * tPass,
      tChain / std::max(tPass, 1e-12),
      masksEqual ? "the same mask" : "MASKS DIFFER");
}

BENCHMARK(BM_SeamlessYuv420p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Ours alone, 120 frames a round after a warm-up round, on the same frames
// and blender set-up: the road a profiler looks at
// (--benchmark_filter=SeamlessYuv420pAlone), without the peers' processes
// and roads in its samples.
void BM_SeamlessYuv420pAlone(benchmark::State& state) {
  const Frames& frames = BenchFrames();
  Blender blender;
  std::shared_ptr<cor::SeamlessBlenderImpl> impl;
  if (!MakeOurs(state, blender, impl)) return;
  cv::setNumThreads(CoresInUse());
  std::vector<cv::Mat> pano = cor_stitch::PanoramaPlanes(9, kW, kH);
  constexpr int kAloneFrames = 120;
  auto round = [&](int count) {
    for (int i = 0; i < count; ++i)
      if (blender->blendFrame(frames.planes[static_cast<size_t>(i % kFrames)], pano) != 0)
        throw std::runtime_error("blendFrame failed");
  };
  const cor::TemplateBlenderImpl& tb = *impl->templateBlender();
  round(kFrames);
  const cor::SeamlessBlenderImpl::SeamStepTimes before = impl->seamStepTimes;
  const double updateBefore = tb.planUpdateSeconds;
  double t = 0, c = 0;
  for (auto _ : state) {
    const double c0 = CpuSeconds(RUSAGE_SELF);
    const double dt = Seconds([&] { round(kAloneFrames); });
    c += CpuSeconds(RUSAGE_SELF) - c0;
    t += dt;
    state.SetIterationTime(dt / kAloneFrames);
  }
  double load[1] = {0};
  getloadavg(load, 1);
  const double frames_ = static_cast<double>(state.iterations()) * kAloneFrames;
  const cor::SeamlessBlenderImpl::SeamStepTimes& after = impl->seamStepTimes;
  auto ms = [&](double a, double b) { return 1e3 * (a - b) / frames_; };
  // Both belts apart, over the frames in turn, interleaved: by the remap
  // (8 bands each on the remap pool, as the step took them before) and by
  // the belt plans (on the calling thread, as the step takes them).
  double tRemap = 0, tPlan = 0;
  bool beltsEqual = true;
  {
    const cv::Mat& y0 = frames.planes[0][0];
    cor::BeltPlan plans[2];
    for (int k = 0; k < 2; ++k) plans[k].build(impl->fisheyeToLineMap(k), y0.cols, y0.rows, y0.step[0]);
    cv::Mat byRemap[2], byPlan[2];
    for (int k = 0; k < 2; ++k) {
      byRemap[k].create(impl->leftBelt().size(), CV_8UC1);
      byPlan[k].create(impl->leftBelt().size(), CV_8UC1);
    }
    const uint8_t fill = 0;
    for (int k = 0; k < 2; ++k) {
      cor::parallelRemapWithFill(y0, byRemap[k], impl->fisheyeToLineMap(k), &fill, 0, 1, 8);
      plans[k].sample(y0, byPlan[k], 0, cor::seamlessRemapPool(), 1);
      beltsEqual = beltsEqual && cv::norm(byRemap[k], byPlan[k], cv::NORM_INF) == 0.0;
    }
    for (int r = 0; r < kAloneFrames; ++r) {
      const cv::Mat& y = frames.planes[static_cast<size_t>(r % kFrames)][0];
      tRemap += Seconds([&] {
        for (int k = 0; k < 2; ++k)
          cor::parallelRemapWithFill(y, byRemap[k], impl->fisheyeToLineMap(k), &fill, 0, 1, 8);
      });
      const cv::Mat& y2 = frames.planes[static_cast<size_t>((r + 3) % kFrames)][0];
      tPlan += Seconds([&] {
        for (int k = 0; k < 2; ++k)
          plans[k].sample(y2, byPlan[k], 0, cor::seamlessRemapPool(), 1);
      });
    }
  }
  std::printf(
      "ours alone, N = %d, load average %.1f: %.2f frames/s (%.1f ms a frame), processor time a "
      "frame %.0f ms; seam step a frame: belts %.2f ms, seam flow %.2f ms, map rewrite %.2f ms, "
      "plan marks %.2f ms; then waiting for the blend ahead %.2f ms, the plans' update and the "
      "rewritten pixels %.2f ms (of it the update %.2f ms); %.1f %% of the zone runs rewritten; "
      "both belts apart: by the remap %.3f ms, by the belt plans %.3f ms (%.1fx, %s)\n",
      CoresInUse(), load[0], frames_ / t, 1e3 * t / frames_, 1e3 * c / frames_,
      ms(after.belts, before.belts), ms(after.flow, before.flow),
      ms(after.rewrite, before.rewrite), ms(after.marks, before.marks),
      ms(after.aheadWait, before.aheadWait), ms(after.afterSeam, before.afterSeam),
      ms(tb.planUpdateSeconds, updateBefore),
      100.0 * static_cast<double>(after.rewrittenRuns - before.rewrittenRuns) /
          std::max<double>(1.0, static_cast<double>(after.zoneRuns - before.zoneRuns)),
      1e3 * tRemap / kAloneFrames, 1e3 * tPlan / kAloneFrames, tRemap / std::max(tPlan, 1e-12),
      beltsEqual ? "the same bytes" : "BELTS DIFFER");
}

BENCHMARK(BM_SeamlessYuv420pAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
