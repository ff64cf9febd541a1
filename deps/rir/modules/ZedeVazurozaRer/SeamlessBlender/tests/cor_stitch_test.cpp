// cor_stitch: one synthetic camera frame, written as a PNG, stitched by the
// program in BGR and YUV420P, against the chart it was rendered from; an
// offset that does not parse writes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "knifebase/Process.h"
#include "seamless_chart.h"

namespace {

using namespace seamless_chart;
namespace fs = std::filesystem;

// Runs cor_stitch with `args`; its standard output and error in `log`.
int Stitch(const std::vector<std::string>& args, std::string& log) {
  // The program's path takes the place of argv[0], so `args` holds only what a user would type
  // after the name.
  std::vector<std::string> argv{COR_STITCH};
  argv.insert(argv.end(), args.begin(), args.end());
  // The capture redirects the stderr descriptor itself, so a child that inherits it lands in the
  // log too; it has to start before the process does.
  testing::internal::CaptureStderr();
  const knife::ProcessResult r = knife::RunProcess(argv);
  log = r.output + testing::internal::GetCapturedStderr();
  // A program that did not start or died of a signal gives −1, which matches none of the exit
  // codes expected below (0, 1, 2).
  return r.started && r.signal == 0 ? r.exitCode : -1;
}

TEST(CorStitch, StitchesAFrameFile) {
  const Camera& cam = SyntheticCamera();
  const fs::path dir = fs::temp_directory_path() / ("cor_stitch_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string in = (dir / "frame.png").string();
  ASSERT_TRUE(cv::imwrite(in, cam.frame));
  const std::string offsetFile = (dir / "offset.txt").string();
  // The temporary stream closes at the end of this statement, so the offset is on disk before the
  // program reads it.
  std::ofstream(offsetFile) << kOffset << "\n";

  // Each type takes its offset by a different option, so two runs cover both. A floor of 45 dB
  // allows a mean squared error of about 2.1 (65025 / 10^4.5), 40 dB about 6.5.
  const struct {
    int type;
    const char* offsetArg;
    double floor;
  } cases[] = {{0, "--offset", 45.0}, {9, "--offset-file", 40.0}};
  for (const auto& k : cases) {
    const std::string out = (dir / ("pano_" + std::to_string(k.type) + ".png")).string();
    const std::string offset = std::string(k.offsetArg) == "--offset" ? kOffset : offsetFile;
    std::string log;
    ASSERT_EQ(Stitch({"--type", std::to_string(k.type), "--size", "800x400", k.offsetArg, offset, in, out},
                     log),
              0)
        << log;
    EXPECT_NE(log.find("800x400 equirectangular panorama (type " + std::to_string(k.type)), std::string::npos)
        << log;
    const cv::Mat pano = cv::imread(out);
    ASSERT_EQ(pano.size(), cv::Size(kW, kH));
    EXPECT_GE(Psnr(pano, cam.chart, cam.mask), k.floor) << "type " << k.type;
  }

  const std::string none = (dir / "none.png").string();
  std::string log;
  // The two refusals have different exit codes: 1 for an offset that does not parse, 2 for type 3.
  EXPECT_EQ(Stitch({"--offset", "2_480.000_x", in, none}, log), 1);
  EXPECT_EQ(log, "cor_stitch: error: the lens offset does not parse: 2_480.000_x\n");
  EXPECT_FALSE(fs::exists(none));
  EXPECT_EQ(Stitch({"--type", "3", "--offset", "x", in, none}, log), 2);
  fs::remove_all(dir);
}

}  // namespace
