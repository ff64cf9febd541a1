// cor_export: exports a camera file (or a plain dual-fisheye video with
// --offset) through the timeline export job into an equirectangular
// 360-degree MP4 with its sound, with a progress bar; the export library's
// road choice says who draws the panorama (the CPU blend plan on a software
// OpenGL where it can draw the picture, the render engine otherwise). A
// plain 360 video (an equirectangular picture) is refused, naming
// cor_footage export, which exports and reframes it.
//
//   cor_export [--size WxH] [--fps F] [--bitrate B] [--start MS --end MS] [--no-stabilize]
//              [--turn-back] [--offset TEXT] IN OUT
//
// Log lines go to an unnamed file in the temporary folder, which goes with
// the run whatever its end; when the export does not finish, its last lines
// go to standard error before the reason. Warnings and errors still reach
// standard error. Ctrl-C cancels the export. Exit 0 when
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
#include "common/tool_display.h"
#include "cor_export/export_road.h"
#include "knifebase/AsideFile.h"
#include "knifebase/MemoryRelease.h"
#include "llog/held_folder.h"
#include "llog/program_help.h"

namespace {

std::atomic<bool> gCancel{false};

void OnInterrupt(int) { gCancel.store(true); }

// The run's log: a file in the temporary folder without a name (or with
// one removed at once where the file system has no unnamed files), so that
// no end of the run, a kill included, leaves it behind. -1 when none.
int OpenRunLog() {
  const std::string folder = std::filesystem::temp_directory_path().string();
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string path = folder + "/cor_export-XXXXXX";
  fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd >= 0) unlink(path.c_str());
  return fd;
}

// The last `lines` lines of the log.
std::string LogTail(int fd, int lines) {
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size <= 0) return {};
  const off_t from = size > (1 << 16) ? size - (1 << 16) : 0;
  std::string text(static_cast<size_t>(size - from), '\0');
  const ssize_t got = pread(fd, text.data(), text.size(), from);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  size_t end = text.size();
  if (end > 0 && text[end - 1] == '\n') --end;
  for (int n = 0; n < lines; ++n) {
    const size_t newline = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
    if (newline == std::string::npos) return text;
    end = newline;
  }
  return text.substr(end + 1);
}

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
  // The log's verbose and info lines go to the log file in place of
  // standard output; the bar goes to the terminal.
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  const int console = dup(STDOUT_FILENO);
  const int logFd = OpenRunLog();
  if (console >= 0 && logFd >= 0) {
    std::fflush(stdout);
    dup2(logFd, STDOUT_FILENO);
  }
  // A file the export cannot take is refused before a display is opened,
  // its reason alone on standard error.
  if (const std::string refusal = cor_export::RefusalBeforeExport(options); !refusal.empty()) {
    std::cerr << "cor_export: " << refusal << "\n";
    return 1;
  }
  if (!cor_tools::DisplayOpens("cor_export", argc, argv)) return cor_tools::kNoDisplayStatus;
  // Frame-sized blocks mapped on their own, small pages (as the window).
  knife::KeepLargeBlocksReturnable();
  // The cut-scene folders of runs that were killed (held by no process).
  std::error_code noTemp;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(noTemp);
  if (!noTemp) llog::RemoveUnheldFolders(temp, "cor_export-", 0);
  // A file-size limit shows up as the write error a full disk gives.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGINT, OnInterrupt);
  // A termination (a session's end, a kill) removes the file written beside
  // the output; an interrupt cancels the export, which removes it too.
  knife::RemoveAsidesOnSignals({SIGTERM, SIGHUP});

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
    bar << "exported " << options.output << "\n" << std::flush;
    return 0;
  }
  std::fflush(stdout);
  if (console >= 0 && logFd >= 0) std::cerr << LogTail(logFd, 40);
  std::cerr << "cor_export: " << (result.cancelled ? std::string("cancelled") : result.error) << "\n";
  return 1;
}
