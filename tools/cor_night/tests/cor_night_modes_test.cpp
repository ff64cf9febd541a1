// cor_night photo and video on fixtures made here: a dark chart burst written
// as JPEG files, a dark noisy video made with ffmpeg; wrong frame counts,
// unreadable inputs and failing stages leave nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <opencv2/imgcodecs.hpp>

#include "knifebase/AsideFile.h"
#include "knifebase/Process.h"
#include "night_scene.h"
#include "llog_testing/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Drives the built cor_night program through its photo and video commands and checks exit status,
// printed text and the files left in dir_. Inputs come from burst, which writes numbered JPEG
// frames, or from ffmpeg; night runs the program and returns both of its output streams as one
// text. SetUp gives each test an empty folder named after it and TearDown deletes it.
class CorNightModes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(llog_testing::ScratchTempDir()) /
           ("cor_night_modes_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Names depend only on the index, so a second call in the same test overwrites f0.jpg onwards;
  // paths from an earlier call then point at the new pictures.
  std::vector<std::string> burst(int count, cv::Size size = cv::Size(160, 120)) {
    const cv::Mat chart = night_test::Chart(size, 30.0);
    std::vector<std::string> paths;
    for (int k = 0; k < count; ++k) {
      const std::string p = (dir_ / ("f" + std::to_string(k) + ".jpg")).string();
      EXPECT_TRUE(cv::imwrite(p, night_test::Shot(chart, k, 6.0), {cv::IMWRITE_JPEG_QUALITY, 95}));
      paths.push_back(p);
    }
    return paths;
  }
  // The program's standard error joins its output (the reasons go there).
  knife::ProcessResult night(std::vector<std::string> args) {
    // With sh -c the first word after the script becomes $0, here the program, and the rest become
    // "$@", quoted so that paths with spaces stay whole. exec puts the program in the shell's
    // place, so the exit code is its own.
    args.insert(args.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", COR_NIGHT});
    return knife::RunProcess(args);
  }
  fs::path dir_;
};

TEST_F(CorNightModes, PhotoFromNineFrames) {
  const auto inputs = burst(9);
  const std::string out = (dir_ / "night.jpg").string();
  std::vector<std::string> args = {"photo", out};
  args.insert(args.end(), inputs.begin(), inputs.end());
  const auto r = night(args);
  ASSERT_TRUE(r.Succeeded()) << r.output;
  EXPECT_NE(r.output.find("photo: 160x120 from 9 frames"), std::string::npos) << r.output;
  const cv::Mat photo = cv::imread(out);
  ASSERT_EQ(photo.size(), cv::Size(160, 120));
  // Both pictures are read back from JPEG, and the margin of 5 levels keeps small coding
  // differences from passing as brightening.
  EXPECT_GT(night_test::MeanLevel(photo), night_test::MeanLevel(cv::imread(inputs[0])) + 5);
  EXPECT_TRUE(knife::AsidesOf(out).empty());
}

TEST_F(CorNightModes, PhotoFailuresWriteNothing) {
  const std::string out = (dir_ / "night.png").string();
  // One frame too few and one too many. The argument check only asks for at least one input, so
  // both counts get as far as the night stage, which answers -10 and gives status 1.
  for (int count : {8, 10}) {
    const auto inputs = burst(count);
    std::vector<std::string> args = {"photo", out};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const auto r = night(args);
    EXPECT_EQ(r.exitCode, 1) << count;
    EXPECT_NE(r.output.find("night photo failed: rir -10"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(out));
  }
  auto inputs = burst(9);
  const std::string text = (dir_ / "not.jpg").string();
  std::ofstream(text) << "no picture";
  // The fifth of nine frames is unreadable: the count is right, and reading stops there before the
  // night stage runs, so the reason names this path.
  inputs[4] = text;
  std::vector<std::string> args = {"photo", out};
  args.insert(args.end(), inputs.begin(), inputs.end());
  auto r = night(args);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("cannot read " + text), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(out));
  // Odd sizes: the stage fails with its status text.
  const auto odd = burst(9, cv::Size(65, 48));
  // These nine frames are 65 pixels wide and have replaced the files of the burst above, so this
  // case has to come after the unreadable one.
  args = {"photo", out};
  args.insert(args.end(), odd.begin(), odd.end());
  r = night(args);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("night photo failed: rir -4"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(out));
  // With OUT but no input the arguments are refused as usage, status 2, before anything is read.
  EXPECT_EQ(night({"photo", out}).exitCode, 2);
}

TEST_F(CorNightModes, VideoBrightensEveryFrame) {
  const std::string in = (dir_ / "dark.mkv").string();
  // The picture is darkened first and the noise added after, so the noise keeps its full strength;
  // FFV1 is lossless and does not smooth it away.
  const auto made = knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "testsrc2=size=96x64:rate=10", "-frames:v", "9", "-vf",
                                       "eq=brightness=-0.35,noise=alls=12:allf=t", "-pix_fmt", "yuv420p", "-c:v",
                                       "ffv1", in});
  ASSERT_TRUE(made.Succeeded()) << made.output;
  const std::string out = (dir_ / "bright.mkv").string();
  // Naming cpu keeps the run independent of the machine's GPUs and fixes the name expected in the
  // summary.
  const auto r = night({"video", "--type", "cpu", "--noise", "4", in, out});
  ASSERT_TRUE(r.Succeeded()) << r.output;
  EXPECT_NE(r.output.find("frames in: 9, frames out: 9, compute type: cpu"), std::string::npos) << r.output;
  const auto probe = knife::RunProcess({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                        "-show_entries", "stream=codec_name,width,height,nb_read_frames", "-of",
                                        "csv=p=0", out});
  EXPECT_EQ(probe.output, "ffv1,96,64,9\n");
  EXPECT_TRUE(knife::AsidesOf(out).empty());

  const std::string text = (dir_ / "not.mkv").string();
  std::ofstream(text) << "no video";
  EXPECT_EQ(night({"video", text, (dir_ / "x.mkv").string()}).exitCode, 1);
  EXPECT_FALSE(fs::exists(dir_ / "x.mkv"));
  // metal is a known type name, or the status would be 2; it is opening the back end that fails,
  // with -3 and status 1.
  const auto metal = night({"video", "--type", "metal", in, (dir_ / "m.mkv").string()});
  EXPECT_EQ(metal.exitCode, 1);
  EXPECT_NE(metal.output.find("rir -3"), std::string::npos) << metal.output;
  EXPECT_FALSE(fs::exists(dir_ / "m.mkv"));
  // Noise must be above 0, and --sigma belongs to denoise alone, so video treats it as an unknown
  // option; both end before in or out is opened.
  EXPECT_EQ(night({"video", "--noise", "0", in, out}).exitCode, 2);
  EXPECT_EQ(night({"video", "--sigma", "3", in, out}).exitCode, 2);
}

}  // namespace
