// cor_export end to end on a 5760 x 2880 synthcam camera file (120 frames of
// a turning rig, H.264), exported into a 5760 x 2880 equirectangular H.264
// (libx264 veryfast), beside, in the same run, on the same input and N
// threads: ffmpeg's v360 stitch with the same encoder, the encoder alone,
// and the CPU road (cor_transcode). cor_transcode runs first; its output's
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
// queue's road), stabilised and not, and with a new project's dynamic
// stitching and image fusion, at the same bit rate. Both at the
// camera's 5760 x 2880 and exported at 1920 x 960 from the same file.
// Prints every rate, N, the load and the ratios (goals: cor_export
// stabilised >= 0.8 x cor_transcode at 5760 x 2880; the window's export job
// >= 0.8 x cor_export, stabilised and not, and with the project's defaults
// against cor_export's automatic road, at both sizes).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "synthcam/synth_camera.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 120;
constexpr int kSteady = 12;  // K: frames left out at the start
constexpr int kThreads = 15;  // N

synthcam::Options BenchCamera() {
  synthcam::Options o;
  o.offset = synthcam::kDefaultOffset5760;
  o.frames = kFrames;
  o.rotateDegPerSecond = 30.0;
  return o;
}

// Runs argv (no shell) with LP_NUM_THREADS=N; frameOf turns a line of its
// standard output (and of its standard error where errorsToo) into a frame
// count (negative: not a progress line). The steady rate in frames per
// second.
double SteadyRate(const std::vector<std::string>& argv, const std::function<double(const std::string&)>& frameOf,
                  bool errorsToo = false) {
  int fd[2];
  if (pipe(fd) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd[1], STDOUT_FILENO);
    if (errorsToo) dup2(fd[1], STDERR_FILENO);
    close(fd[0]);
    close(fd[1]);
    setenv("LP_NUM_THREADS", std::to_string(kThreads).c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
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
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + std::string(" failed"));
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
void BM_ExportRoadAgainstV360(benchmark::State& state) {
  static const synthcam::ScratchCameraFile file("cor_export_bench", BenchCamera());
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
    std::vector<std::string> jobStabilised = job;
    jobStabilised.push_back("--stabilize");
    windowStabilised += SteadyRate(jobStabilised, CorFootageFrame, true);
    window += SteadyRate(job, CorFootageFrame, true);
    std::vector<std::string> jobDefaults = job;
    jobDefaults.insert(jobDefaults.end(), {"--dynamic-stitch", "--image-fusion"});
    windowDefaults += SteadyRate(jobDefaults, CorFootageFrame, true);
    const std::vector<std::string> head{"ffmpeg", "-v", "error", "-nostats", "-progress", "pipe:1", "-stats_period",
                                        "0.1", "-y", "-filter_threads", n, "-threads", n, "-i", file.Path()};
    std::vector<std::string> stitch = head;
    stitch.insert(stitch.end(), {"-vf", "v360=input=dfisheye:output=e:ih_fov=" + f + ":iv_fov=" + f +
                                            ":w=" + std::to_string(width) + ":h=" + std::to_string(height),
                                 "-c:v", "libx264", "-preset", "veryfast", "-b:v", b, "-threads", n, "-f", "mp4", out});
    v360 += SteadyRate(stitch, FfmpegFrame);
    std::vector<std::string> plain = head;
    plain.insert(plain.end(), {"-c:v", "libx264", "-preset", "veryfast", "-b:v", b, "-threads", n, "-f", "mp4", out});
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
      "  window's export job (cor_footage export) stabilised         %6.2f fps\n"
      "  window's export job (cor_footage export) unstabilised       %6.2f fps\n"
      "  window's export job, a new project's defaults (dynamic stitching, image fusion, unstabilised) %6.2f fps, "
      "%.2f of cor_export's automatic road (goal >= 0.8)\n"
      "  cor_export stabilised, --road cpu (blend plan turned, auto) %6.2f fps\n"
      "  cor_export stabilised, --road gl (render engine)            %6.2f fps\n"
      "  cor_export unstabilised, automatic road (blend plan)        %6.2f fps\n"
      "  cor_export unstabilised, --road gl (render engine)          %6.2f fps\n"
      "  cor_transcode (CPU road, unstabilised)                      %6.2f fps\n"
      "  ffmpeg v360 %.2f fps, encoder alone %.2f fps\n"
      "  window's export job / cor_export: stabilised %.2f, unstabilised %.2f (goal >= 0.8); / cor_transcode: "
      "stabilised %.2f, unstabilised %.2f; / v360: stabilised %.2f, unstabilised %.2f\n"
      "  / cor_transcode: stabilised --road cpu %.2f (goal >= 0.8 at 5760x2880), --road gl %.2f; unstabilised "
      "automatic road %.2f, --road gl %.2f\n"
      "  blend plan / render engine: stabilised %.2f, unstabilised %.2f; / v360: stabilised --road cpu %.2f, "
      "unstabilised automatic road %.2f\n",
      size.c_str(), kFrames, kSteady, kThreads, rounds, bitrate / 1e6, loads[0], loads[1], windowStabilised, window,
      windowDefaults, windowDefaults / cpuRoad, stabilised, stabilisedGl, cpuRoad, glRoad, cpu, v360, encoder, windowStabilised / stabilised, window / cpuRoad,
      windowStabilised / cpu, window / cpu, windowStabilised / v360, window / v360, stabilised / cpu,
      stabilisedGl / cpu, cpuRoad / cpu, glRoad / cpu, stabilised / stabilisedGl, cpuRoad / glRoad, stabilised / v360,
      cpuRoad / v360);
}

BENCHMARK(BM_ExportRoadAgainstV360)->Arg(1920)->Arg(5760)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
