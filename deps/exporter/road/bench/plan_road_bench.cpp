// The export's CPU blend plan (PlanRoad) on the frames of a turning synthcam
// camera whose lenses' colours differ, unstabilised and stabilised (by the
// stabiliser of a camera file of the same turn, at the frame times of a
// 30 fps file's time stamps), with a new project's dynamic stitching and
// image fusion (the window's defaults) and without them (the plan's plain
// stitch), and with dynamic stitching alone, in interleaved rounds of the
// same frames in one run: the rates (frames a second, wall), the processor
// time (user + sys) a frame, the ratios of the first two and the load, and a
// hash of each road's panoramas (the same frames every round) to tell a
// change that keeps the picture's bytes. Goals: with them at least 0.8 x
// without in frames a second, at most 1.3 x in processor time a frame.
// Unstabilised and stabilised in the same rounds, on 1920 x 960,
// 3840 x 1920 and 5760 x 2880 cameras, so that each road's stabilised
// processor time a frame is also given against its unstabilised one (goal:
// at most 1.5 x). Beside them in the same rounds, the stabilised roads with
// and without the seam and fusion with the next frame's plans built ahead
// (built whole, then read back by the blend) instead of each frame's built
// as it blends: the same panoramas, at another processor time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Source/ExtraInfoAsset.h"
#include "TemplateBlender/blend_plan.h"
#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/Stabilizer.h"
#include "exporter/road/PlanRoad.h"
#include "stage_frames.h"
#include "stitch_stage.h"
#include "synthcam/synth_camera.h"

namespace {

constexpr int kFrames = 8;  // distinct source frames, each stitched in turn
constexpr int kRounds = 3;  // interleaved rounds of each road
constexpr int kPerRound = 24;  // frames a round
// Two lenses side by side in 1920 x 960 frames (the export tests' camera).
constexpr const char* kOffset1920 =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";

double ProcessSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

struct Rate {
  double seconds = 0.0, cpu = 0.0;
  int frames = 0;
  uint64_t hash = 1469598103934665603ull;  // FNV-1a of the first round's panoramas
  uint64_t luma = 1469598103934665603ull;  // the same of their luma alone
};

// FNV-1a over a frame's planes (the first `planes`), row by row.
void HashFrame(const AVFrame& f, uint64_t& h, int planes = 3) {
  for (int p = 0; p < planes; ++p) {
    const cv::Mat plane = stage_frames::Plane(f, p);
    for (int r = 0; r < plane.rows; ++r) {
      const uint8_t* row = plane.ptr<uint8_t>(r);
      for (int c = 0; c < plane.cols; ++c) h = (h ^ row[c]) * 1099511628211ull;
    }
  }
}

// The stabiliser (still) of a small camera file on the bench camera's turn.
std::shared_ptr<orxrender::SequenceStabilizer> TurnStabilizer(const synthcam::Options& turn, std::string& error) {
  synthcam::Options small = turn;
  small.offset = "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";
  small.sceneWidth = 256;
  small.frames = 60;
  small.gains.clear();
  try {
    const synthcam::ScratchCameraFile file("plan_road_bench", small);
    orxrender::ExtraInfoAsset asset(file.Path(), orxrender::kNoNetworkId);
    if (!asset.Parse(orxrender::ExtraMetadata)) {
      error = "the camera file's trailer does not parse";
      return nullptr;
    }
    orxrender::ResolveGyroOptions options;
    options.autoStabType = false;
    options.stabType = orxrender::kStill;
    auto stabilizer = orxrender::Stabilizer::ResolveSequenceStabilizer(&asset, options);
    if (!stabilizer) error = "no stabiliser from the camera file";
    return stabilizer;
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
}

// The first frames of a bench camera (planar) and the stabiliser of its
// turn.
struct BenchClip {
  std::vector<std::shared_ptr<AVFrame>> frames;
  std::shared_ptr<orxrender::SequenceStabilizer> stabilizer;
};
// Camera `o`'s first `count` frames; no stabiliser, the bench skipped with
// the cause, where the camera or the stabiliser cannot be made.
BenchClip ClipAndStabilizer(const synthcam::Options& o, int count, benchmark::State& state) {
  BenchClip clip;
  std::string error;
  auto camera = synthcam::SynthCamera::Create(o, error);
  if (camera) {
    for (int f = 0; f < count; ++f) clip.frames.push_back(stage_frames::Planar(camera->RenderFrame(f)));
    clip.stabilizer = TurnStabilizer(o, error);
  }
  if (!clip.stabilizer) state.SkipWithError(error.c_str());
  return clip;
}

// A new project's stitching (the window's defaults): dynamic stitching at
// the export's accuracy level, and image fusion.
cor::PlanStitching WindowDefaults() {
  cor::PlanStitching defaults;
  defaults.dynamicStitch = true;
  defaults.accuracyLevel = 1;  // the export's
  defaults.imageFusion = true;
  return defaults;
}

// Frame i's time as the export gives a 30 fps file's frames (whole
// milliseconds).
double FrameMs(int i) { return double((i * 1000 + 15) / 30); }
// Frames stitched before a round's rate is taken: the set-up, and (when
// stabilised) the frames before the frame clock knows the next frame's time
// (three periods of the whole-millisecond steps) and the next frame's plans
// are built ahead, as through the rest of an export.
constexpr int kWarmUp = 12;

void BM_PlanDefaultsAgainstPlain(benchmark::State& state) {
  const int lensSize = static_cast<int>(state.range(0));
  synthcam::Options o;
  o.offset = lensSize == 5760 ? synthcam::kDefaultOffset5760 : lensSize == 3840 ? synthcam::kDefaultOffset : kOffset1920;
  o.frames = kFrames;
  o.rotateDegPerSecond = 30.0;
  o.gains = {cv::Vec3d(1, 1, 1), cv::Vec3d(0.8, 0.85, 1.0)};
  const auto [frames, stabilizer] = ClipAndStabilizer(o, kFrames, state);
  if (!stabilizer) return;
  const int width = frames[0]->width, height = frames[0]->height;
  const cor::PlanStitching defaults = WindowDefaults();
  std::string error;
  cor::PlanStitching seamOnly = defaults;
  seamOnly.imageFusion = false;
  const cor::PlanStitching plain;
  const cor::PlanStitching* roads[3] = {&defaults, &plain, &seamOnly};
  const char* names[3] = {"plan with dynamic stitching and image fusion", "plan without them                           ",
                          "plan with dynamic stitching alone           "};
  // [0]: unstabilised, [1]: stabilised, [2]: stabilised, plans built ahead
  // (the first two roads).
  Rate byTurn[3][3];
  for (auto _ : state) {
    double total = 0.0;
    for (int round = 0; round < kRounds; ++round) {
      // Unstabilised, then stabilised, each road in turn, then the first two
      // stabilised with their plans built ahead.
      for (int k = 0; k < 8; ++k) {
        const int turned = k < 6 ? k / 3 : 2, which = k < 6 ? k % 3 : k - 6;
        Rate* rates = byTurn[turned];
        cor::PlanRoad road(o.offset, width, height, turned ? stabilizer : nullptr, *roads[which]);
        road.SetPlansBuiltAhead(turned == 2);
        std::shared_ptr<AVFrame> out;
        for (int i = 0; i < kWarmUp; ++i) {
          if (!road.Stitch(*frames[size_t(i % kFrames)], FrameMs(i), out, error)) {
            state.SkipWithError(error.c_str());
            return;
          }
          out.reset();
        }
        const double cpu0 = ProcessSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = kWarmUp; i < kWarmUp + kPerRound; ++i) {
          if (!road.Stitch(*frames[size_t(i % kFrames)], FrameMs(i), out, error)) {
            state.SkipWithError(error.c_str());
            return;
          }
          if (round == 0) {
            HashFrame(*out, rates[which].hash);
            HashFrame(*out, rates[which].luma, 1);
          }
          out.reset();
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = ProcessSeconds() - cpu0;
        // How the stabilised road's turned plans turned their pixels (after
        // the times: the zone's pixels are counted from the turned points).
        if (round == 0 && turned == 1)
          for (const auto& t : road.Stage()->TurnedPlanTurns())
            std::printf("  %s stabilised, %d-wide turned plan: grid %d x %d (around the seam's zone %d columns "
                        "apart%s), %.1f %% of its pixels through the "
                        "per-pixel formula, %.1f %% in full from the closed form, %.1f %% along the line "
                        "(%.1f %% between rows of the plan twice its size); %zu pixels read the zone, %zu of "
                        "them in full%s\n",
                        names[which], t.cols, t.gridCols, t.gridRows, t.zoneCols,
                        t.byCells ? "; rewrites followed by grid cells" : "",
                        100.0 * double(t.formula) / double(t.Pixels()),
                        100.0 * double(t.closedForm) / double(t.Pixels()),
                        100.0 * double(t.alongTheLine) / double(t.Pixels()),
                        100.0 * double(t.onLargerGrid) / double(t.Pixels()), t.zonePixels, t.zoneInFull,
                        t.zoneCells ? " (its cells decided each on its own)" : "");
        rates[which].seconds += s;
        rates[which].cpu += cpu;
        rates[which].frames += kPerRound;
        total += s;
      }
    }
    state.SetIterationTime(total);
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  const auto cpuMs = [&](const Rate& r) { return 1000.0 * r.cpu / r.frames; };
  for (int turned = 0; turned < 2; ++turned) {
    const Rate* rates = byTurn[turned];
    const double ours = rates[0].frames / rates[0].seconds, peer = rates[1].frames / rates[1].seconds;
    std::printf("%d x %d %s, load average %.1f %.1f %.1f, %d interleaved rounds of %d frames:\n", width, height,
                turned ? "stabilised" : "unstabilised", load[0], load[1], load[2], kRounds, kPerRound);
    for (int which = 0; which < 3; ++which)
      std::printf("  %s %7.2f fps, %6.1f ms processor time a frame, panoramas %016llx (luma %016llx)\n",
                  names[which], rates[which].frames / rates[which].seconds, cpuMs(rates[which]),
                  static_cast<unsigned long long>(rates[which].hash),
                  static_cast<unsigned long long>(rates[which].luma));
    std::printf("  ratio %.2f in frames a second (goal >= 0.8), %.2f in processor time a frame (goal <= 1.3)\n",
                ours / peer, cpuMs(rates[0]) / cpuMs(rates[1]));
    const std::string at = turned ? "_stabilised" : "";
    state.counters["ours_fps" + at] = ours;
    state.counters["plain_fps" + at] = peer;
    state.counters["ratio" + at] = ours / peer;
    state.counters["cpu_ratio" + at] = cpuMs(rates[0]) / cpuMs(rates[1]);
  }
  std::printf("%d x %d stabilised, the next frame's plans built ahead, in the same rounds:\n", width, height);
  for (int which = 0; which < 2; ++which) {
    const Rate& r = byTurn[2][which];
    std::printf("  %s %7.2f fps, %6.1f ms processor time a frame, panoramas %016llx (luma %016llx); each frame's "
                "plans built as it blends / built ahead in processor time a frame %.2f\n",
                names[which], r.frames / r.seconds, cpuMs(r), static_cast<unsigned long long>(r.hash),
                static_cast<unsigned long long>(r.luma), cpuMs(byTurn[1][which]) / cpuMs(r));
    state.counters[std::string("blending_over_ahead_") + (which == 0 ? "defaults" : "plain")] =
        cpuMs(byTurn[1][which]) / cpuMs(r);
  }
  std::printf("%d x %d stabilised / unstabilised in processor time a frame (goal <= 1.5):\n", width, height);
  for (int which = 0; which < 3; ++which) {
    const double r = cpuMs(byTurn[1][which]) / cpuMs(byTurn[0][which]);
    std::printf("  %s %.2f\n", names[which], r);
    state.counters[std::string("stabilised_over_unstabilised_") + (which == 0 ? "defaults" : which == 1 ? "plain" : "seam")] = r;
  }
}

// The stabilised road with a new project's dynamic stitching and image
// fusion on a clip whose seam keeps moving (a disc near the camera crossing
// a seam as the rig turns), where the luma plan's closed form holds over its
// whole grid: the luma plan following the seam step's rewrites by grid cells
// (on) against being built again whole after each (off), in rounds
// on, off, off, on (twice), each a fresh road on the clip's frames in order
// (the first two untimed: the set-up and the frames before the seam moves).
// Gives the processor time a frame of each, their ratio, the rewrites the
// luma plan followed by cells and the hash of each's panoramas (the same
// bytes).
void BM_SeamCrossingGridCells(benchmark::State& state) {
  const int lensSize = static_cast<int>(state.range(0));
  constexpr int kClipFrames = 10, kUntimed = 2;
  const synthcam::Options o = stage_frames::SeamCrossingClip(
      lensSize == 5760 ? synthcam::kDefaultOffset5760 : synthcam::kDefaultOffset, kClipFrames);
  const auto [frames, stabilizer] = ClipAndStabilizer(o, kClipFrames, state);
  if (!stabilizer) return;
  const int width = frames[0]->width, height = frames[0]->height;
  const cor::PlanStitching defaults = WindowDefaults();
  std::string error;
  Rate rates[2];  // [0]: grid-cell updates on, [1]: off
  int64_t byCells[2] = {0, 0}, wholeAgain[2] = {0, 0};
  for (auto _ : state) {
    double total = 0.0;
    for (const int off : {0, 1, 1, 0, 0, 1, 1, 0}) {
      cor::BlendPlan::setGridCellUpdatesAllowed(off == 0);
      cor::PlanRoad road(o.offset, width, height, stabilizer, defaults);
      std::shared_ptr<AVFrame> out;
      double cpu0 = 0.0;
      auto t0 = std::chrono::steady_clock::now();
      const bool first = rates[off].frames == 0;
      for (int i = 0; i < kClipFrames; ++i) {
        if (i == kUntimed) {
          cpu0 = ProcessSeconds();
          t0 = std::chrono::steady_clock::now();
        }
        if (!road.Stitch(*frames[size_t(i)], i * 1000.0 / o.fps, out, error)) {
          cor::BlendPlan::setGridCellUpdatesAllowed(true);
          state.SkipWithError(error.c_str());
          return;
        }
        if (first) HashFrame(*out, rates[off].hash);
        out.reset();
      }
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      rates[off].seconds += s;
      rates[off].cpu += ProcessSeconds() - cpu0;
      rates[off].frames += kClipFrames - kUntimed;
      total += s;
      if (first)
        for (const auto& t : road.Stage()->TurnedPlanTurns())
          if (t.cols == width) {
            byCells[off] = t.updatesByCells;
            wholeAgain[off] = t.rebuiltForRewrites;
          }
    }
    state.SetIterationTime(total);
  }
  cor::BlendPlan::setGridCellUpdatesAllowed(true);
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  const char* names[2] = {"grid-cell updates on ", "grid-cell updates off"};
  std::printf("%d x %d stabilised, the seam moving, load average %.1f %.1f %.1f, rounds on off off on (twice) of %d "
              "frames:\n",
              width, height, load[0], load[1], load[2], kClipFrames - kUntimed);
  for (int k = 0; k < 2; ++k)
    std::printf("  %s %7.2f fps, %6.1f ms processor time a frame; the luma plan followed %lld rewrites by grid cells, "
                "built again whole for %lld; panoramas %016llx\n",
                names[k], rates[k].frames / rates[k].seconds, 1000.0 * rates[k].cpu / rates[k].frames,
                static_cast<long long>(byCells[k]), static_cast<long long>(wholeAgain[k]),
                static_cast<unsigned long long>(rates[k].hash));
  const double ratio = (rates[0].cpu / rates[0].frames) / (rates[1].cpu / rates[1].frames);
  std::printf("  on / off in processor time a frame %.3f\n", ratio);
  state.counters["cells_over_whole_cpu"] = ratio;
}

}  // namespace

BENCHMARK(BM_PlanDefaultsAgainstPlain)->ArgName("width")->Arg(1920)->Arg(3840)->Arg(5760)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SeamCrossingGridCells)->ArgName("width")->Arg(3840)->Arg(5760)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
