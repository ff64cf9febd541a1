// cor_export: exports a camera file (or a plain dual-fisheye video with
// --offset) through the timeline export job and the render engine into an
// equirectangular 360-degree MP4 with its sound, with a progress bar.
//
//   cor_export [--size WxH] [--fps F] [--bitrate B] [--start MS --end MS] [--no-stabilize]
//              [--turn-back] [--offset TEXT] IN OUT
//
// Log lines go to a log file in the temporary folder, kept (and named on
// standard error) when the export does not finish; warnings and errors
// still reach standard error. Ctrl-C cancels the export. Exit 0 when
// the file is finished, 1 otherwise, with the reason on standard error; 2 on
// bad arguments, 3 when no display can be opened.
#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Core/private/qt/qtPlatform.h"
#include "cor_export/export_road.h"
#include "llog/program_help.h"

namespace {

std::atomic<bool> gCancel{false};

void OnInterrupt(int) { gCancel.store(true); }

}  // namespace

int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(
        cor_export::ExportUsage().c_str(),
        {{"--size WxH", "the output size, even, 2 to 16384 (default: the file's panorama)"},
         {"--fps F", "the output frame rate, above 0 and at most 240"},
         {"--bitrate B", "bits per second, 1000 to 2000000000"},
         {"--start MS --end MS", "the exported range in milliseconds"},
         {"--flat", "reframe into a flat view in place of the 360-degree panorama"},
         {"--yaw D --pitch D", "the flat view's direction in degrees, -360 to 360"},
         {"--fov D", "the flat view's field of view in degrees, 1 to 170"},
         {"--no-stabilize", "export without gyro stabilisation"},
         {"--codec h264|hevc|prores", "the encoder (default h264)"},
         {"--turn-back", "export the clip backwards"},
         {"--offset TEXT", "the lens offset of a plain dual-fisheye video"},
         {"--road auto|gl|cpu",
          "who draws the panorama: auto (the CPU blend plan on a software OpenGL where the plan can draw "
          "it, else the render engine), gl (the render engine) or cpu (the blend plan: the panorama, "
          "stabilised unless the stabiliser corrects a rolling shutter)"},
         {"--dynamic-stitch", "stitch with the dynamic stitcher's seam (its maps in the render engine, its settings on "
                              "the blend plan)"}},
        {{0, "OUT was finished"},
         {1, "the export failed or was cancelled, with the reason"},
         {2, "bad arguments"},
         {3, "no display could be opened (the render engine draws with OpenGL: run it on a desktop or under "
             "xvfb-run)"}});
  std::vector<std::string> args(argv, argv + argc);
  cor_export::ExportRoadOptions options;
  std::string error;
  if (!cor_export::ParseExportArgs(args, options, error)) {
    std::cerr << "cor_export: " << error << "\n" << cor_export::ExportUsage();
    return 2;
  }
  std::string noDisplay;
  if (!Oryol::PlatformDisplayAvailable(argc, argv, &noDisplay)) {
    std::cerr << "cor_export: " << noDisplay
              << "; the render engine draws with OpenGL on a display: run it on a desktop or under xvfb-run\n";
    return 3;
  }
  // A file-size limit shows up as the write error a full disk gives.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGINT, OnInterrupt);

  // The log's verbose and info lines go to the log file in place of
  // standard output; the bar goes to the terminal.
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  const int console = dup(STDOUT_FILENO);
  const std::string logPath =
      (std::filesystem::temp_directory_path() / ("cor_export-" + std::to_string(getpid()) + ".log")).string();
  const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (console >= 0 && logFd >= 0) {
    std::fflush(stdout);
    dup2(logFd, STDOUT_FILENO);
    close(logFd);
  }
  __gnu_cxx::stdio_filebuf<char> consoleBuf(console >= 0 ? console : STDERR_FILENO, std::ios::out);
  std::ostream bar(&consoleBuf);

  Oryol::PlatformSetupStage0();
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);
  Oryol::PlatformSetupStage1(&app);

  const auto started = std::chrono::steady_clock::now();
  cor_export::ProgressMeter meter(bar, terminal);
  std::mutex meterMutex;
  auto result = cor_export::RunExportRoad(options, &gCancel, [&](double p, int64_t frames) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::lock_guard<std::mutex> lock(meterMutex);
    meter.Update(p, frames, elapsed);
  });
  meter.Finish();
  if (!result.road.empty()) bar << "road: " << result.road << "\n" << std::flush;
  if (result.finished) {
    // The log of a finished export is not kept.
    std::filesystem::remove(logPath);
    bar << "exported " << options.output << "\n" << std::flush;
    return 0;
  }
  std::cerr << "cor_export: " << (result.cancelled ? std::string("cancelled") : result.error) << " (log: " << logPath
            << ")\n";
  return 1;
}
