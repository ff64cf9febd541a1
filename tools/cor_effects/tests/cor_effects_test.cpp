// The cor_effects program on an ffmpeg-made picture: the adjustments and
// the dehaze by their names, the exit codes, and no OUT after a failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <opencv2/imgcodecs.hpp>

#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"

namespace {

// Runs the cor_effects program as a separate process and judges it by its exit status and the
// pictures it leaves on disk. Each test starts with a fresh folder holding a 96x64 in.png, passes
// arguments through run(), and reads the results back with OpenCV. The folder is named by process
// id alone, so tests in one process reuse the same path one after another and rely on TearDown
// emptying it.
class CorEffectsToolTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = llog_testing::ScratchTempDir() + "cor_effects_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    // A fatal failure here makes googletest skip the test body, so no test runs without its input.
    ASSERT_TRUE(knife::RunProcess({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=96x64",
                                   "-frames:v", "1", dir + "/in.png"})
                    .Succeeded());
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Gives -1 when the program did not start or was ended by a signal, so a crash can't match an
  // expected status of 0, 1 or 2.
  int run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{COR_EFFECTS};
    argv.insert(argv.end(), args.begin(), args.end());
    const knife::ProcessResult r = knife::RunProcess(argv);
    return r.started && r.signal == 0 ? r.exitCode : -1;
  }
  std::string dir;
};

TEST_F(CorEffectsToolTest, SaturationMinus100WritesAGreyPicture) {
  const std::string out = dir + "/grey.png";
  ASSERT_EQ(run({dir + "/in.png", out, "--adjust", "saturation=-100"}), 0);
  const cv::Mat grey = cv::imread(out, cv::IMREAD_COLOR);
  ASSERT_EQ(grey.size(), cv::Size(96, 64));
  for (int y = 0; y < grey.rows; ++y) {
    for (int x = 0; x < grey.cols; ++x) {
      const cv::Vec3b p = grey.at<cv::Vec3b>(y, x);
      // The bytes are promoted to int before subtracting, so a negative difference doesn't wrap;
      // one level is left for rounding.
      ASSERT_LE(std::abs(p[0] - p[1]), 1) << y << "," << x;
      ASSERT_LE(std::abs(p[1] - p[2]), 1) << y << "," << x;
    }
  }
  // No file is left beside it.
  int files = 0;
  // Counts in.png and grey.png; a leftover temporary file would make it 3.
  for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
}

TEST_F(CorEffectsToolTest, StepsRunInOrderAndTheDehazeRuns) {
  const std::string in = dir + "/in.png";
  ASSERT_EQ(run({in, dir + "/a.png", "--adjust", "brightnessConstrast=20,30", "--adjust", "clarity=50",
                 "--adjust", "unsharpMask=40", "--dehaze", "50,3,20,20"}),
            0);
  const cv::Mat a = cv::imread(dir + "/a.png", cv::IMREAD_COLOR), src = cv::imread(in, cv::IMREAD_COLOR);
  ASSERT_EQ(a.size(), src.size());
  // NORM_INF is the largest difference in a single channel of a single pixel.
  EXPECT_GT(cv::norm(a, src, cv::NORM_INF), 10.0);
  // Zero amounts give the picture back.
  ASSERT_EQ(run({in, dir + "/b.png", "--adjust", "colortTintAndTemperature=0", "--adjust", "highlightAndShadow=0,0"}), 0);
  EXPECT_EQ(cv::norm(cv::imread(dir + "/b.png", cv::IMREAD_COLOR), src, cv::NORM_INF), 0.0);
}

TEST_F(CorEffectsToolTest, RefusesBadArgumentsAndInputsLeavingNoFile) {
  const std::string in = dir + "/in.png", out = dir + "/bad.png";
  // A 16-bit picture: brightness and contrast take it, saturation refuses it.
  ASSERT_TRUE(knife::RunProcess({"ffmpeg", "-loglevel", "error", "-y", "-i", in, "-pix_fmt", "rgb48be", dir + "/deep.png"})
                  .Succeeded());
  // Success here also shows that deep.png is readable, so its failures in the table below are not
  // those of a missing file.
  ASSERT_EQ(run({dir + "/deep.png", dir + "/deep_out.png", "--adjust", "brightnessConstrast=0,50"}), 0);
  // IMREAD_UNCHANGED matters: the default flag would convert the picture to 8 bits.
  EXPECT_EQ(cv::imread(dir + "/deep_out.png", cv::IMREAD_UNCHANGED).depth(), CV_16U);

  // Status 2 is for a command line that can't be parsed, as "saturation=x"; status 1 is for one
  // that parses but can't be carried out, as the unknown name in "sharpen=10" or two values for
  // clarity.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{in, out}, 2},
      {{in, "--adjust", "saturation=10"}, 2},
      {{in, out, "--adjust"}, 2},
      {{in, out, "--adjust", "saturation"}, 2},
      {{in, out, "--adjust", "saturation=x"}, 2},
      {{in, out, "--adjust", "saturation=1,"}, 2},
      {{in, out, "--dehaze", "1,2,3"}, 2},
      {{in, out, "--frobnicate"}, 2},
      {{in, out, "--adjust", "sharpen=10"}, 1},
      {{in, out, "--adjust", "clarity=10,20"}, 1},
      {{dir + "/missing.png", out, "--adjust", "saturation=10"}, 1},
      {{dir + "/deep.png", out, "--adjust", "saturation=10"}, 1},
      {{dir + "/deep.png", out, "--dehaze", "50,3,20,20"}, 1},
      {{in, dir + "/no/such/folder/x.png", "--adjust", "saturation=10"}, 1},
  };
  for (const auto& [args, code] : cases) EXPECT_EQ(run(args), code) << args.back();
  EXPECT_FALSE(std::filesystem::exists(out));
  // Without a display the tuning window is refused with the tools' status
  // for no display, before the picture is read.
  std::vector<std::string> argv{"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", COR_EFFECTS, in, "--tune"};
  // Called directly because run() puts COR_EFFECTS first; env executes the tool in its own place,
  // so the status is the tool's.
  const knife::ProcessResult r = knife::RunProcess(argv);
  EXPECT_EQ(r.exitCode, 3);
}

}  // namespace
