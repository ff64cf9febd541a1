// cor_export end to end on a 5760 x 2880 synthcam camera file (120 frames of
// a turning rig, H.264), exported into a 5760 x 2880 equirectangular H.264
// (libx264 veryfast), beside, in the same run, on the same input and N
// threads: ffmpeg's v360 stitch with the same encoder, the encoder alone,
// and the CPU road (cor_transcode). x264 takes its own thread counts on
// every road (ours give it none, so ffmpeg's give it none either). cor_transcode runs first; its output's
// bit rate is the bit rate every other road is given, so that the encoder
// does the same work in each. cor_export runs four ways: stabilised on the
// CPU road (--road cpu: the blend plan turned per frame by the stabiliser,
// which the automatic road takes on a software OpenGL) and on the render
// engine (--road gl), unstabilised on the automatic road (the CPU blend plan
// on a software OpenGL) and on the render engine (--road gl). Every rate is taken the same way: each program's progress
// lines are read as they come, and the rate is the frames between the first
// report at or past K frames and the last, over the time from that first
// report to the program's exit. The programs report at different points of
// their chains (cor_transcode when a frame is handed to the encoder, which
// holds a few dozen frames before it writes one; cor_export when a frame is
// written; ffmpeg when one is encoded), so a window that ended at the last
// report would leave the encoder's flush out of one road and in another.
// Beside them, the window's export job (cor_footage export, the export
// queue's road) at the same bit rate: with the window's defaults (a new
// project's: dynamic stitching, image fusion, stabilised), and on the fixed
// seam without fusion, stabilised and not. Both at the camera's 5760 x 2880
// and exported at 1920 x 960 from the same file. Prints every rate, N, the
// load and the ratios (goals: cor_export stabilised >= 0.8 x cor_transcode
// at 5760 x 2880; the window's export job >= 0.8 x cor_export, with the
// window's defaults against cor_export's automatic road, and on the fixed
// seam stabilised and not, at both sizes).
// A second benchmark runs the 5760 x 2880 export whole beside ffmpeg's road,
// every program on the same 15 and then 8 processors, and prints each one's
// peak resident memory and wall time. A third runs
// the window's export job with its defaults beside cor_export's automatic
// road, stabilised, on camera files of each lens size the cameras record
// (1920 x 960, 3840 x 1920, 5760 x 2880), each exported at its own size,
// and prints each one's processor time (user + sys, and the kernel's share
// of it), wall time and page faults a frame.
// A fourth runs the window's export job with its defaults (stabilised,
// dynamic seam, image fusion) beside ffmpeg's road a user would take
// instead (decode, v360, libx264 veryfast; neither stabilised nor blended)
// and beside the decoder and encoder alone (ffmpeg decoding the camera file
// and libx264 encoding its frames, no stitch), at the same bit rate (0.2
// bit a pixel and frame) on each lens size, exported at its own size, in
// five interleaved rounds: processor time (and the kernel's share), wall
// time and page faults a frame, the ratios (of the means, and the median
// of the rounds' own; beside them, where COR_EXPORT_BENCH_BEFORE names
// another build's cor_footage, that build's job in the same rounds)
// (goals: the job at most ffmpeg's road by processor time at every size,
// and within 1.6 x the decoder and encoder alone at 5760 x 2880) and the
// load.
// A fifth runs the window's export job on a plain 360 clip (a 4 s 1920 x 960
// equirectangular H.264 + AAC video that no camera file is, made by ffmpeg)
// beside ffmpeg's re-encode of the same file (decode, libx264 veryfast at the
// same bit rate, its sound re-encoded too), exported at its own size; and its
// flat 1280 x 720 reframe (cor_footage export --view) beside ffmpeg's
// v360=e:flat road to the same view, still and panning (v360 moved by
// sendcmd): processor time (and the kernel's share), wall time and page
// faults a frame in interleaved rounds, the ratios (goal: at most 1.3 x
// ffmpeg's processor time on each) and the load; beside them
// the same job on the render engine (--road gl), the road such clips took
// before the remap plan drew them.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "synthcam/synth_camera.h"
#include "whole_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace cor_bench;

constexpr int kFrames = 120;
constexpr int kSteady = 12;  // K: frames left out at the start

synthcam::Options BenchCamera() {
  synthcam::Options o;
  o.offset = synthcam::kDefaultOffset5760;
  o.frames = kFrames;
  o.rotateDegPerSecond = 30.0;
  return o;
}

// The camera file every road reads, made once per run.
const synthcam::ScratchCameraFile& BenchFile() {
  static const synthcam::ScratchCameraFile file("cor_export_bench", BenchCamera());
  return file;
}

// Runs argv (no shell) with LP_NUM_THREADS=N; frameOf turns a line of its
// standard output (and of its standard error where errorsToo) into a frame
// count (negative: not a progress line). The steady rate in frames per
// second.
double SteadyRate(const std::vector<std::string>& argv, const std::function<double(const std::string&)>& frameOf,
                  bool errorsToo = false) {
  int fd[2];
  if (pipe(fd) != 0) throw std::runtime_error("pipe");
  const pid_t pid = Start(argv, fd[1], errorsToo, fd[0]);
  close(fd[1]);
  FILE* in = fdopen(fd[0], "r");
  char line[1024];
  double startFrames = -1, lastFrames = -1;
  std::chrono::steady_clock::time_point start, last;
  while (fgets(line, sizeof line, in)) {
    const double f = frameOf(line);
    if (f < 0) continue;
    const auto now = std::chrono::steady_clock::now();
    if (startFrames < 0 && f >= kSteady) {
      startFrames = f;
      start = now;
    }
    lastFrames = f;
  }
  fclose(in);
  int status = 0;
  waitpid(pid, &status, 0);
  last = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(Ending(argv, status));
  const double seconds = std::chrono::duration<double>(last - start).count();
  if (startFrames < 0 || seconds <= 0) throw std::runtime_error(argv[0] + std::string(": no progress to measure"));
  return (lastFrames - startFrames) / seconds;
}

double FfmpegFrame(const std::string& line) {
  if (line.rfind("frame=", 0) != 0) return -1;
  return std::atof(line.c_str() + 6);
}

double CorExportFrame(const std::string& line) {
  const auto at = line.find("%");
  if (line.empty() || line[0] != '[' || at == std::string::npos) return -1.0;
  return std::atof(line.c_str() + line.find(']') + 1) / 100.0 * kFrames;
}

// cor_footage's progress lines on standard error: "progress 0.25".
double CorFootageFrame(const std::string& line) {
  if (line.rfind("progress ", 0) != 0) return -1.0;
  return std::atof(line.c_str() + 9) * kFrames;
}

// Bits per second of a file's video (its size over its length: the audio is
// a small part).
int64_t BitRate(const std::string& file) {
  const double seconds = kFrames / 30.0;
  return static_cast<int64_t>(fs::file_size(file) * 8 / seconds);
}

// state.range(0): the exported width (the height half of it).
void ExportRoadAgainstV360(benchmark::State& state) {
  const synthcam::ScratchCameraFile& file = BenchFile();
  const std::string out = (fs::path(file.Folder()) / "out.mp4").string();
  const std::string n = std::to_string(kThreads);
  const std::string f = std::to_string(file.Truth().lenses.front().fov);
  const int width = static_cast<int>(state.range(0)), height = width / 2;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  double stabilised = 0, stabilisedGl = 0, cpuRoad = 0, glRoad = 0, v360 = 0, encoder = 0, cpu = 0;
  double window = 0, windowStabilised = 0, windowDefaults = 0;
  int64_t bitrate = 0;
  int rounds = 0;
  double loads[2] = {0, 0};
  for (auto _ : state) {
    getloadavg(loads, 1);
    cpu += SteadyRate({COR_TRANSCODE, "--size", size, file.Path(), out}, [](const std::string& line) {
      if (line.rfind("progress: ", 0) != 0) return -1.0;
      return std::atof(line.c_str() + 10);
    });
    bitrate = BitRate(out);
    const std::string b = std::to_string(bitrate);
    const std::vector<std::string> ours{COR_EXPORT, "--size", size, "--bitrate", b};
    auto with = [&](std::vector<std::string> extra) {
      std::vector<std::string> argv = ours;
      argv.insert(argv.end(), extra.begin(), extra.end());
      argv.insert(argv.end(), {file.Path(), out});
      return argv;
    };
    stabilised += SteadyRate(with({"--road", "cpu"}), CorExportFrame);
    stabilisedGl += SteadyRate(with({"--road", "gl"}), CorExportFrame);
    cpuRoad += SteadyRate(with({"--no-stabilize"}), CorExportFrame);
    glRoad += SteadyRate(with({"--no-stabilize", "--road", "gl"}), CorExportFrame);
    const std::vector<std::string> job{COR_FOOTAGE, "export", file.Path(), out, "--size", size, "--bitrate", b};
    windowDefaults += SteadyRate(job, CorFootageFrame, true);
    std::vector<std::string> jobStabilised = job;
    jobStabilised.insert(jobStabilised.end(), {"--no-dynamic-stitch", "--no-image-fusion"});
    std::vector<std::string> jobUnstabilised = jobStabilised;
    jobUnstabilised.push_back("--no-stabilize");
    windowStabilised += SteadyRate(jobStabilised, CorFootageFrame, true);
    window += SteadyRate(jobUnstabilised, CorFootageFrame, true);
    const std::vector<std::string> head{"ffmpeg", "-v", "error", "-nostats", "-progress", "pipe:1", "-stats_period",
                                        "0.1", "-y", "-filter_threads", n, "-threads", n, "-i", file.Path()};
    std::vector<std::string> stitch = head;
    stitch.insert(stitch.end(), {"-vf", "v360=input=dfisheye:output=e:ih_fov=" + f + ":iv_fov=" + f +
                                            ":w=" + std::to_string(width) + ":h=" + std::to_string(height),
                                 "-c:v", "libx264", "-preset", "veryfast", "-b:v", b, "-f", "mp4", out});
    v360 += SteadyRate(stitch, FfmpegFrame);
    std::vector<std::string> plain = head;
    plain.insert(plain.end(), {"-c:v", "libx264", "-preset", "veryfast", "-b:v", b, "-f", "mp4", out});
    encoder += SteadyRate(plain, FfmpegFrame);
    getloadavg(loads + 1, 1);
    ++rounds;
    state.SetIterationTime(1.0);
  }
  window /= rounds, windowStabilised /= rounds, windowDefaults /= rounds;
  stabilised /= rounds, stabilisedGl /= rounds, cpuRoad /= rounds, glRoad /= rounds, v360 /= rounds, encoder /= rounds, cpu /= rounds;
  state.counters["stabilised_fps"] = stabilised;
  state.counters["stabilised_gl_fps"] = stabilisedGl;
  state.counters["cpu_road_fps"] = cpuRoad;
  state.counters["gl_road_fps"] = glRoad;
  state.counters["v360_fps"] = v360;
  state.counters["encoder_fps"] = encoder;
  state.counters["cor_transcode_fps"] = cpu;
  state.counters["window_job_fps"] = window;
  state.counters["window_job_stabilised_fps"] = windowStabilised;
  state.counters["window_job_defaults_fps"] = windowDefaults;
  std::printf(
      "%s from the 5760x2880 camera file, %d frames, steady after %d, N = %d threads, %d round(s), %.1f Mbit/s "
      "(cor_transcode's), load average %.1f at the start, %.1f at the end:\n"
      "  window's export job (cor_footage export), window's defaults %6.2f fps\n"
      "  window's export job, fixed seam, no fusion, stabilised      %6.2f fps\n"
      "  window's export job, fixed seam, no fusion, unstabilised    %6.2f fps\n"
      "  cor_export stabilised, --road cpu (blend plan turned, auto) %6.2f fps\n"
      "  cor_export stabilised, --road gl (render engine)            %6.2f fps\n"
      "  cor_export unstabilised, automatic road (blend plan)        %6.2f fps\n"
      "  cor_export unstabilised, --road gl (render engine)          %6.2f fps\n"
      "  cor_transcode (CPU road, unstabilised)                      %6.2f fps\n"
      "  ffmpeg v360 %.2f fps, encoder alone %.2f fps\n"
      "  window's export job / cor_export: window's defaults / automatic road %.2f, fixed seam stabilised %.2f, "
      "unstabilised %.2f (goal >= 0.8); / cor_transcode: "
      "stabilised %.2f, unstabilised %.2f; / v360: stabilised %.2f, unstabilised %.2f\n"
      "  / cor_transcode: stabilised --road cpu %.2f (goal >= 0.8 at 5760x2880), --road gl %.2f; unstabilised "
      "automatic road %.2f, --road gl %.2f\n"
      "  blend plan / render engine: stabilised %.2f, unstabilised %.2f; / v360: stabilised --road cpu %.2f, "
      "unstabilised automatic road %.2f\n",
      size.c_str(), kFrames, kSteady, kThreads, rounds, bitrate / 1e6, loads[0], loads[1], windowDefaults,
      windowStabilised, window, stabilised, stabilisedGl, cpuRoad, glRoad, cpu, v360, encoder,
      windowDefaults / stabilised, windowStabilised / stabilised, window / cpuRoad,
      windowStabilised / cpu, window / cpu, windowStabilised / v360, window / v360, stabilised / cpu,
      stabilisedGl / cpu, cpuRoad / cpu, glRoad / cpu, stabilised / stabilisedGl, cpuRoad / glRoad, stabilised / v360,
      cpuRoad / v360);
}

void BM_ExportRoadAgainstV360(benchmark::State& state) { Guarded(state, ExportRoadAgainstV360); }

BENCHMARK(BM_ExportRoadAgainstV360)->Arg(1920)->Arg(5760)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Peak resident memory of a 5760 x 2880 export of the camera file at the
// export dialog's rate for that size (its 203 Mbit/s held at the slider's
// 200), beside ffmpeg's road on the same file and rate: decoding, v360 from
// dual fisheye to equirectangular, libx264 veryfast. state.range(0): the
// processors P every program runs on (0: all of them). Neither road gives
// the encoder a thread count, so x264 takes its own from P on both (the same
// threads and look-ahead threads); ffmpeg's decoder takes its own count as
// well (P + 1, at most 16), and once the count ours takes (a quarter of P,
// rounded up). Ours: cor_export with the dynamic
// seam and on its automatic road, and the window's export job (cor_footage
// export, a new project's defaults). Interleaved rounds; each program's
// highest peak and its mean wall time, the ratios to ffmpeg's road (goal:
// peak <= 1.1 x) and the load.
void PeakMemoryAgainstV360(benchmark::State& state) {
  constexpr int kRounds = 2;
  gProcessors = static_cast<int>(state.range(0));
  const synthcam::ScratchCameraFile& file = BenchFile();
  const std::string out = (fs::path(file.Folder()) / "memory.mp4").string();
  const std::string rate = "200000000";
  const std::string f = std::to_string(file.Truth().lenses.front().fov);
  const std::vector<std::string> v360{"-vf", "v360=input=dfisheye:output=e:ih_fov=" + f + ":iv_fov=" + f +
                                                 ":w=5760:h=2880",
                                      "-c:v", "libx264", "-preset", "veryfast", "-b:v", rate, "-f", "mp4", out};
  auto ffmpeg = [&](std::vector<std::string> head) {
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-nostats", "-y"};
    argv.insert(argv.end(), head.begin(), head.end());
    argv.insert(argv.end(), {"-i", file.Path()});
    argv.insert(argv.end(), v360.begin(), v360.end());
    return argv;
  };
  std::vector<WholeRoad> roads{
      {"ffmpeg's road (decode, v360, libx264)", ffmpeg({}), {}},
      {"ffmpeg's road, its decoder on our count", ffmpeg({"-threads", std::to_string((gProcessors + 3) / 4)}), {}},
      {"cor_export --dynamic-stitch", {COR_EXPORT, "--bitrate", rate, "--dynamic-stitch", file.Path(), out}, {}},
      {"cor_export, automatic road", {COR_EXPORT, "--bitrate", rate, file.Path(), out}, {}},
      {"window's export job (cor_footage export)", {COR_FOOTAGE, "export", file.Path(), out, "--bitrate", rate}, {}},
  };
  double loads[2] = {0, 0};
  for (auto _ : state) {
    RunInterleaved(roads, kRounds, loads);
    state.SetIterationTime(1.0);
  }
  gProcessors = 0;
  const WholeRun& peer = roads.front().run;
  const std::string processors = state.range(0) > 0 ? std::to_string(state.range(0)) : std::string("all");
  std::printf("5760x2880 export of the 5760x2880 camera file, %d frames, 200 Mbit/s, %s processors each, %d rounds, "
              "load average %.1f at the start, %.1f at the end (peak resident MiB, wall seconds; / ffmpeg's road, "
              "peak goal <= 1.1):\n",
              kFrames, processors.c_str(), kRounds, loads[0], loads[1]);
  for (const WholeRoad& road : roads) {
    std::printf("  %-42s %7.0f MiB %6.2f s   %.2f x peak, %.2f x time\n", road.name, road.run.peakMiB,
                road.run.seconds, road.run.peakMiB / peer.peakMiB, road.run.seconds / peer.seconds);
  }
  state.counters["ffmpeg_peak_mib"] = peer.peakMiB;
  state.counters["cor_export_dynamic_peak_mib"] = roads[2].run.peakMiB;
  state.counters["cor_export_peak_mib"] = roads[3].run.peakMiB;
  state.counters["window_job_peak_mib"] = roads[4].run.peakMiB;
}

void BM_PeakMemoryAgainstV360(benchmark::State& state) { Guarded(state, PeakMemoryAgainstV360); }

BENCHMARK(BM_PeakMemoryAgainstV360)
    ->Arg(15)
    ->Arg(8)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The camera file of one lens size, made once per run: 120 frames of the
// turning rig (the two lenses side by side of the export tests' camera at
// 1920 x 960, the default camera at 3840 x 1920, its 5760 x 2880 twin).
const synthcam::ScratchCameraFile& SizeFile(int width) {
  if (width == 5760) return BenchFile();
  synthcam::Options o = BenchCamera();
  if (width == 1920) {
    o.offset = "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";
    static const synthcam::ScratchCameraFile small("cor_export_bench_1920", o);
    return small;
  }
  o.offset = synthcam::kDefaultOffset;
  static const synthcam::ScratchCameraFile middle("cor_export_bench_3840", o);
  return middle;
}

// The roads whole in interleaved rounds, each run's processor and wall time
// a frame printed as it ends; where `each` is given, every run kept there
// too (each[road][round], in the order of `roads`).
void RunRoundsAFrame(benchmark::State& state, std::vector<WholeRoad>& roads, int rounds, double loads[2],
                     std::vector<std::vector<WholeRun>>* each = nullptr) {
  if (each) each->assign(roads.size(), std::vector<WholeRun>(static_cast<size_t>(rounds)));
  for (auto _ : state) {
    RunInterleaved(roads, rounds, loads, [&](int round, const WholeRoad& road, const WholeRun& r) {
      std::printf("  round %d, %-38s %6.3f s processor (%5.3f s in the kernel), %6.3f s wall, %6.0f page faults a "
                  "frame\n",
                  round, road.name, r.cpuSeconds / kFrames, r.sysSeconds / kFrames, r.seconds / kFrames,
                  r.pageFaults / kFrames);
      if (each) (*each)[static_cast<size_t>(&road - roads.data())][static_cast<size_t>(round)] = r;
    });
    state.SetIterationTime(1.0);
  }
}

// The median of the rounds' ratios of road a's processor time to road b's
// (the rounds ran a and b one after the other, so each ratio was taken at
// one load), and the lowest and highest of them.
struct RoundRatios {
  double median = 0.0, lowest = 0.0, highest = 0.0;
};
RoundRatios ByProcessorInRounds(const std::vector<std::vector<WholeRun>>& each, size_t a, size_t b) {
  std::vector<double> r;
  for (size_t k = 0; k < each[a].size(); ++k)
    if (each[b][k].cpuSeconds > 0.0) r.push_back(each[a][k].cpuSeconds / each[b][k].cpuSeconds);
  if (r.empty()) return {};
  std::sort(r.begin(), r.end());
  const size_t n = r.size();
  const double median = n % 2 ? r[n / 2] : 0.5 * (r[n / 2 - 1] + r[n / 2]);
  return {median, r.front(), r.back()};
}

// Each road's mean processor and wall time a frame.
void PrintAFrame(const std::vector<WholeRoad>& roads) {
  for (const WholeRoad& road : roads)
    std::printf("  %-38s %6.3f s processor time a frame (%5.3f s in the kernel), %6.3f s wall a frame, %6.0f page "
                "faults a frame\n",
                road.name, road.run.cpuSeconds / kFrames, road.run.sysSeconds / kFrames, road.run.seconds / kFrames,
                road.run.pageFaults / kFrames);
}

// state.range(0): the camera file's width, the export's too. The window's
// export job with a new project's defaults (cor_footage export: dynamic
// stitching, image fusion, stabilised) against cor_export's automatic road
// (stabilised; the blend plan on a software OpenGL), at the same size, bit
// rate (cor_export's own for that size) and N = 15 threads, in interleaved
// rounds: each one's processor time and wall time a frame (whole runs, set-up
// included), the ratio of cor_export's processor time to the job's (the
// job's speed by processor time; goal >= 0.85) and the load.
void WindowDefaultsAgainstAutomaticRoad(benchmark::State& state) {
  constexpr int kRounds = 2;
  const int width = static_cast<int>(state.range(0)), height = width / 2;
  const synthcam::ScratchCameraFile& file = SizeFile(width);
  const std::string out = (fs::path(file.Folder()) / "defaults.mp4").string();
  const std::string rate = std::to_string(static_cast<int64_t>(0.2 * width * height * 30));
  std::vector<WholeRoad> roads{
      {"window's export job, its defaults", {COR_FOOTAGE, "export", file.Path(), out, "--bitrate", rate}, {}},
      {"cor_export, automatic road", {COR_EXPORT, "--bitrate", rate, file.Path(), out}, {}},
  };
  double loads[2] = {0, 0};
  RunRoundsAFrame(state, roads, kRounds, loads);
  const double frames = kFrames;
  std::printf("%dx%d camera file exported at its size, stabilised, %d frames, %.1f Mbit/s, N = %d threads, %d "
              "interleaved rounds, load average %.1f at the start, %.1f at the end:\n",
              width, height, kFrames, std::atof(rate.c_str()) / 1e6, kThreads, kRounds, loads[0], loads[1]);
  PrintAFrame(roads);
  const double byProcessor = roads[1].run.cpuSeconds / roads[0].run.cpuSeconds;
  std::printf("  window's job / cor_export by processor time a frame %.2f (goal >= 0.85), by wall time %.2f\n",
              byProcessor, roads[1].run.seconds / roads[0].run.seconds);
  state.counters["job_cpu_s_per_frame"] = roads[0].run.cpuSeconds / frames;
  state.counters["cor_export_cpu_s_per_frame"] = roads[1].run.cpuSeconds / frames;
  state.counters["ratio_by_processor"] = byProcessor;
}

void BM_WindowDefaultsAgainstAutomaticRoad(benchmark::State& state) { Guarded(state, WindowDefaultsAgainstAutomaticRoad); }

// Once for each lens size the cameras record, one whole iteration each.
void AtEachLensSize(benchmark::internal::Benchmark* b) {
  b->Arg(1920)->Arg(3840)->Arg(5760)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
}

BENCHMARK(BM_WindowDefaultsAgainstAutomaticRoad)->Apply(AtEachLensSize);

// state.range(0): the camera file's width, the export's too. The window's
// export job with a new project's defaults against ffmpeg's v360 road and
// the decoder and encoder alone, at one bit rate, every program on all
// processors with its own thread counts (x264's from the same processors on
// every road), in five interleaved rounds (whole runs, set-up included):
// the ratios of the means, and the median of the rounds' own ratios (each
// round's job against the ffmpeg road run right after it), which a busy
// machine moves least. With COR_EXPORT_BENCH_BEFORE set to another build's
// cor_footage, that build's job runs in the same rounds too (right after
// this one's), so that a change is measured against the build before it.
void WindowDefaultsAgainstV360(benchmark::State& state) {
  constexpr int kRounds = 5;
  const int width = static_cast<int>(state.range(0)), height = width / 2;
  const synthcam::ScratchCameraFile& file = SizeFile(width);
  const std::string out = (fs::path(file.Folder()) / "against_v360.mp4").string();
  const std::string rate = std::to_string(static_cast<int64_t>(0.2 * width * height * 30));
  const std::string f = std::to_string(file.Truth().lenses.front().fov);
  const std::vector<std::string> head{"ffmpeg", "-v", "error", "-nostats", "-y", "-i", file.Path()};
  std::vector<std::string> v360 = head;
  v360.insert(v360.end(), {"-vf", "v360=input=dfisheye:output=e:ih_fov=" + f + ":iv_fov=" + f +
                                      ":w=" + std::to_string(width) + ":h=" + std::to_string(height),
                           "-c:v", "libx264", "-preset", "veryfast", "-b:v", rate, "-f", "mp4", out});
  std::vector<std::string> codecs = head;
  codecs.insert(codecs.end(), {"-c:v", "libx264", "-preset", "veryfast", "-b:v", rate, "-f", "mp4", out});
  std::vector<WholeRoad> roads{
      {"window's export job, its defaults", {COR_FOOTAGE, "export", file.Path(), out, "--bitrate", rate}, {}},
      {"ffmpeg's road (decode, v360, libx264)", v360, {}},
      {"decoder and encoder alone (ffmpeg)", codecs, {}},
  };
  const char* before = std::getenv("COR_EXPORT_BENCH_BEFORE");
  const bool withBefore = before && *before;
  if (withBefore)
    roads.insert(roads.begin() + 1,
                 WholeRoad{"the job of the build before", {before, "export", file.Path(), out, "--bitrate", rate}, {}});
  const size_t kJob = 0, kV360 = withBefore ? 2 : 1, kCodecs = kV360 + 1;
  double loads[2] = {0, 0};
  std::vector<std::vector<WholeRun>> each;
  RunRoundsAFrame(state, roads, kRounds, loads, &each);
  const double frames = kFrames;
  std::printf("%dx%d camera file exported at its size, %d frames, %.1f Mbit/s, every program on all processors, %d "
              "interleaved rounds, one-minute load average %.1f at the start, %.1f at the end:\n",
              width, height, kFrames, std::atof(rate.c_str()) / 1e6, kRounds, loads[0], loads[1]);
  PrintAFrame(roads);
  const double againstV360 = roads[kJob].run.cpuSeconds / roads[kV360].run.cpuSeconds;
  const double againstCodecs = roads[kJob].run.cpuSeconds / roads[kCodecs].run.cpuSeconds;
  std::printf("  window's job / ffmpeg's road by processor time a frame %.2f (goal <= 1), by wall time %.2f\n",
              againstV360, roads[kJob].run.seconds / roads[kV360].run.seconds);
  const RoundRatios rounds = ByProcessorInRounds(each, kJob, kV360);
  std::printf("  window's job / ffmpeg's road by processor time, the median of the %d rounds' ratios %.3f (lowest "
              "%.3f, highest %.3f)\n",
              kRounds, rounds.median, rounds.lowest, rounds.highest);
  std::printf("  window's job / decoder and encoder alone by processor time a frame %.2f (goal <= 1.6 at "
              "5760x2880), by wall time %.2f\n",
              againstCodecs, roads[kJob].run.seconds / roads[kCodecs].run.seconds);
  if (withBefore) {
    const RoundRatios was = ByProcessorInRounds(each, 1, kV360);
    const RoundRatios change = ByProcessorInRounds(each, kJob, 1);
    std::printf("  the build before / ffmpeg's road by processor time, the median of the rounds' ratios %.3f (lowest "
                "%.3f, highest %.3f); this build / the build before %.3f (lowest %.3f, highest %.3f)\n",
                was.median, was.lowest, was.highest, change.median, change.lowest, change.highest);
    state.counters["before_over_v360_median"] = was.median;
    state.counters["job_over_before_median"] = change.median;
  }
  state.counters["job_cpu_s_per_frame"] = roads[kJob].run.cpuSeconds / frames;
  state.counters["v360_cpu_s_per_frame"] = roads[kV360].run.cpuSeconds / frames;
  state.counters["codecs_cpu_s_per_frame"] = roads[kCodecs].run.cpuSeconds / frames;
  state.counters["job_over_v360"] = againstV360;
  state.counters["job_over_v360_median"] = rounds.median;
  state.counters["job_over_codecs"] = againstCodecs;
}

void BM_WindowDefaultsAgainstV360(benchmark::State& state) { Guarded(state, WindowDefaultsAgainstV360); }

BENCHMARK(BM_WindowDefaultsAgainstV360)->Apply(AtEachLensSize);

// The plain 360 clip every road of the fifth benchmark reads: 120 frames at
// 30 a second of ffmpeg's moving test picture with a little grain on it
// (the encoder's work on a picture that is not flat), and a tone, made once
// per run and removed at its end.
class PlainClip {
 public:
  PlainClip() : folder_(fs::temp_directory_path() / ("cor_export_bench_plain_" + std::to_string(getpid()))) {
    fs::create_directories(folder_);
    const std::vector<std::string> argv{
        "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x960:rate=30", "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=48000", "-t", "4", "-vf", "noise=alls=8:allf=t", "-c:v", "libx264",
        "-preset", "medium", "-b:v", "12000000", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", Path()};
    RunWhole(argv);
  }
  ~PlainClip() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string Path() const { return (folder_ / "plain360.mp4").string(); }
  std::string Out(const char* name) const { return (folder_ / name).string(); }

 private:
  fs::path folder_;
};

const PlainClip& PlainFile() {
  static const PlainClip clip;
  return clip;
}

// state.range(0): 0 the clip exported at its size, 1 its flat 1280 x 720
// reframe (pan 30, tilt 10 degrees, 60 degrees high: 91.5 wide), 2 the
// reframe with its view panning from there to pan 90 over the clip (the
// remap plan built again every frame). ffmpeg's road looks the same way:
// v360's yaw turns the other way from our pan (yaw -30 is pan 30). For the
// moving view ffmpeg's v360 takes a yaw command on every frame from sendcmd
// (reset_rot: the command's yaw is the view's, not added to it), which
// builds its maps again: the same work a frame. Its yaw moves evenly in time
// and ours along the key frames' own path, so the two pictures meet at the
// start, the middle and the end. Beside it, ffmpeg's still view. Every road
// at 0.2 bit a pixel and frame of the export's size, every program on all
// processors with its own thread counts.
void PlainPanoramaAgainstFfmpeg(benchmark::State& state) {
  constexpr int kRounds = 3;
  const bool flat = state.range(0) >= 1, moving = state.range(0) == 2;
  const int width = flat ? 1280 : 1920, height = flat ? 720 : 960;
  const PlainClip& clip = PlainFile();
  const std::string out = clip.Out("out.mp4");
  const std::string rate = std::to_string(static_cast<int64_t>(0.2 * width * height * 30));
  std::vector<std::string> job{COR_FOOTAGE, "export", clip.Path(), out, "--bitrate", rate};
  std::vector<std::string> ffmpeg{"ffmpeg", "-v", "error", "-nostats", "-y", "-i", clip.Path()};
  std::vector<std::string> ffmpegMoving;
  if (flat) {
    job.insert(job.end(), {"--size", "1280x720", "--view", "30,10,60"});
    if (moving) job.insert(job.end(), {"--view", "90,10,60"});
    const double wide = 2.0 * std::atan(std::tan(30.0 * M_PI / 180.0) * 16.0 / 9.0) * 180.0 / M_PI;
    const std::string v360 =
        "v360=input=e:output=flat:yaw=-30:pitch=10:v_fov=60:h_fov=" + std::to_string(wide) + ":w=1280:h=720";
    if (moving) {
      // TI runs from 0 to 1 over the interval: the clip's 4 s.
      const std::string commands = clip.Out("moving_view.cmd");
      std::ofstream(commands) << "0.0-4.0 [expr] v360 yaw '-30-60*TI';\n";
      ffmpegMoving = ffmpeg;
      ffmpegMoving.insert(ffmpegMoving.end(), {"-vf", "sendcmd=f=" + commands + "," + v360 + ":reset_rot=1"});
    }
    ffmpeg.insert(ffmpeg.end(), {"-vf", v360});
  }
  for (auto* road : {&ffmpeg, &ffmpegMoving})
    if (!road->empty()) road->insert(road->end(), {"-c:v", "libx264", "-preset", "veryfast", "-b:v", rate, "-f", "mp4", out});
  std::vector<std::string> engine = job;
  engine.insert(engine.end(), {"--road", "gl"});
  std::vector<WholeRoad> roads{
      {moving ? "window's job, moving 1280x720 reframe"
       : flat ? "window's job, flat 1280x720 reframe"
              : "window's job, the clip at its size",
       job,
       {}},
      {flat ? "ffmpeg's v360=e:flat road" : "ffmpeg's re-encode", ffmpeg, {}},
      {"window's job on the render engine", engine, {}},
  };
  if (moving) roads.insert(roads.begin() + 1, WholeRoad{"ffmpeg's v360 road, its yaw moved by sendcmd", ffmpegMoving, {}});
  double loads[2] = {0, 0};
  RunRoundsAFrame(state, roads, kRounds, loads);
  std::printf("%s of a plain 360 clip (1920x960 equirectangular H.264 + AAC, %d frames), %.1f Mbit/s, every "
              "program on all processors, %d interleaved rounds, one-minute load average %.1f at the start, %.1f "
              "at the end:\n",
              moving ? "1280x720 flat reframe, its view moving" : flat ? "1280x720 flat reframe" : "1920x960 export", kFrames, std::atof(rate.c_str()) / 1e6, kRounds,
              loads[0], loads[1]);
  PrintAFrame(roads);
  // The peer of the same work first: for the moving view, ffmpeg's moving
  // view; its still view after it.
  const WholeRoad& peer = roads[1];
  const WholeRoad& engineRoad = roads.back();
  const double byProcessor = roads[0].run.cpuSeconds / peer.run.cpuSeconds;
  std::printf("  window's job / %s by processor time %.2f (goal <= 1.3), by wall time %.2f; on the render "
              "engine (--road gl) %.2f by processor time, %.2f by wall time\n",
              peer.name, byProcessor, roads[0].run.seconds / peer.run.seconds,
              engineRoad.run.cpuSeconds / peer.run.cpuSeconds, engineRoad.run.seconds / peer.run.seconds);
  if (moving)
    std::printf("  window's job / %s, its view still, by processor time %.2f (no goal: not the same work), by "
                "wall time %.2f\n",
                roads[2].name, roads[0].run.cpuSeconds / roads[2].run.cpuSeconds,
                roads[0].run.seconds / roads[2].run.seconds);
  state.counters["job_cpu_s_per_frame"] = roads[0].run.cpuSeconds / kFrames;
  state.counters["ffmpeg_cpu_s_per_frame"] = peer.run.cpuSeconds / kFrames;
  state.counters["job_over_ffmpeg"] = byProcessor;
  state.counters["engine_over_ffmpeg"] = engineRoad.run.cpuSeconds / peer.run.cpuSeconds;
}

void BM_PlainPanoramaAgainstFfmpeg(benchmark::State& state) { Guarded(state, PlainPanoramaAgainstFfmpeg); }

BENCHMARK(BM_PlainPanoramaAgainstFfmpeg)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
