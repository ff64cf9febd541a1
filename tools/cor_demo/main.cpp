// The logger's demo: console lines, the log file, the printf-style logger,
// status records and pixel-format conversion.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <opencv2/core.hpp>

#include "llog/llog.h"
#include "llog/program_help.h"
#include "llog/stlog.h"
#include "llog/string_printf.h"
#include "rir/pixel_convert.h"
#include "rir/status.h"

constexpr const char* kUsage = "usage: cor_demo [LOG_FILE]";

int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(kUsage, {{"LOG_FILE", "the log file to open (default corvana-demo.log in the temporary folder)"}},
                           {{0, "the demo ran and the log file was printed"},
                            {1, "the log file could not be opened or read"},
                            {2, "bad arguments"}});
  // At most one argument is taken, and a leading dash counts as an unknown option; a log file
  // named that way has to be given with a directory, as in ./-x.log.
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  const std::string log_path =
      argc > 1 ? argv[1]
               : (std::filesystem::temp_directory_path() / "corvana-demo.log").string();
  // A log file that cannot be made is refused before the first console line,
  // so a refusal leaves standard output empty.
  if (!std::ofstream(log_path, std::ios::app)) {
    // The append mode of the test above creates a missing file but does not empty an existing one.
    std::fprintf(stderr, "cor_demo: cannot open the log file %s: %s\n", log_path.c_str(), std::strerror(errno));
    return 1;
  }
  LLOG(INFO) << "before the log file is open: console only";
  if (!LogFile::Open(log_path)) {
    std::fprintf(stderr, "cor_demo: cannot open the log file %s: %s\n", log_path.c_str(), std::strerror(errno));
    return 1;
  }
  LLOG(INFO) << "log file " << log_path;
  LLOG(VERBOSE) << "a verbose line";
  LLOG(WARNING) << "a warning line (standard error)";
  STLog::Instance().info("cor_demo", "printf-style line %d of %s", 1, "STLog");
  STLog::Instance().warn(nullptr, "printf-style warning with the default tag");

  {
    // The enclosing braces limit the timer's lifetime to the conversions, leaving out the closing
    // and reading back of the log.
    cor::PerformanceTrackingObj timer("pixel conversions");
    // cv::Mat takes rows before columns while the log line prints columns first, so a result of
    // the same size reads 640x480.
    cv::Mat bgr(480, 640, CV_8UC3, cv::Scalar(30, 120, 220)), out;
    // Each status is only logged, so a refused conversion does not stop the ones after it. The
    // last entry is a bare number instead of a named format.
    for (int32_t to : std::initializer_list<int32_t>{rir::kPixelBGRA32, rir::kPixelYUV420, rir::kPixelYUV444, rir::kPixelGray, 1}) {
      rir::Status st = rir::ConvertPixelFormat(bgr, rir::kPixelBGR24, to, out, true);
      LLOG(INFO) << "BGR24 -> " << to << " (" << rir::PixelFormatName(to) << "): " << st << " "
                 << out.cols << "x" << out.rows << "x" << out.channels();
    }
  }
  // Closed before the file is opened again below, so the read-back does not overlap with logging.
  LogFile::Close();
  std::printf("\nlog file %s now holds:\n", log_path.c_str());
  std::FILE* f = std::fopen(log_path.c_str(), "r");
  if (!f) {
    std::fprintf(stderr, "cor_demo: cannot read the log file %s back: %s\n", log_path.c_str(), std::strerror(errno));
    return 1;
  }
  // Exactly the n bytes read are written, so no terminator is needed: a file of 10000 bytes passes
  // as 4096, 4096 and 1808, and the following read of 0 ends the loop.
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) std::fwrite(buf, 1, n, stdout);
  std::fclose(f);
  return 0;
}
