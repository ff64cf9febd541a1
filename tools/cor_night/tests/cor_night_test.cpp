#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "knifebase/AsideFile.h"
#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

class CorNight : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(llog_testing::ScratchTempDir()) /
           ("cor_night_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A noisy test pattern of `frames` frames at 10 frames a second.
  std::string makeVideo(const std::string& name, const std::string& size, int frames,
                        const std::string& pixfmt = "yuv420p") {
    const std::string path = (dir_ / name).string();
    const auto r = knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      "testsrc2=size=" + size + ":rate=10", "-frames:v", std::to_string(frames),
                                      "-vf", "noise=alls=20:allf=t", "-pix_fmt", pixfmt, "-c:v", "ffv1", path});
    EXPECT_TRUE(r.Succeeded()) << r.output;
    return path;
  }
  knife::ProcessResult night(std::vector<std::string> args) {
    args.insert(args.begin(), COR_NIGHT);
    return knife::RunProcess(args);
  }
  std::string probe(const std::string& path) {
    return knife::RunProcess({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                              "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", path})
        .output;
  }
  fs::path dir_;
};

TEST_F(CorNight, DenoisesEveryFrameIntoFfv1) {
  const std::string in = makeVideo("in.mkv", "96x64", 12);
  const std::string out = (dir_ / "out.mkv").string();
  const auto r = night({"denoise", "--type", "cpu", "--sigma", "10", "--window", "5", in, out});
  ASSERT_TRUE(r.Succeeded()) << r.output;
  EXPECT_NE(r.output.find("frames in: 12, frames out: 12, compute type: cpu"), std::string::npos) << r.output;
  EXPECT_EQ(probe(out), "ffv1,96,64,12\n");
  EXPECT_TRUE(knife::AsidesOf(out).empty());
  // Shorter than the window, automatic type (the first GPU back end that
  // answers here, else simd).
  const std::string shortIn = makeVideo("short.mkv", "64x48", 3);
  const auto s = night({"denoise", shortIn, out});
  ASSERT_TRUE(s.Succeeded()) << s.output;
  EXPECT_NE(s.output.find("frames in: 3, frames out: 3, compute type: "), std::string::npos) << s.output;
  EXPECT_EQ(probe(out), "ffv1,64,48,3\n");
}

TEST_F(CorNight, FailuresLeaveNoOutput) {
  const std::string out = (dir_ / "out.mkv").string();
  const std::string text = (dir_ / "not_a_video.mkv").string();
  std::ofstream(text) << "no video here";
  const auto r = night({"denoise", text, out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(night({"denoise", (dir_ / "missing.mkv").string(), out}).exitCode, 1);
  // An earlier file at OUT is kept.
  std::ofstream(out) << "earlier";
  EXPECT_EQ(night({"denoise", "--type", "cpu", text, out}).exitCode, 1);
  EXPECT_TRUE(knife::AsidesOf(out).empty());
  std::ifstream kept(out);
  std::string content;
  kept >> content;
  EXPECT_EQ(content, "earlier");
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"denoise", text}, {"video", text}, {"denoise", "--type", "metal2", text, out},
        {"denoise", "--window", "0", text, out}, {"denoise", "--sigma", "x", text, out}})
    EXPECT_EQ(night(bad).exitCode, 2) << bad[1];
  // A type without a back end.
  const std::string in = makeVideo("in.mkv", "64x48", 2);
  EXPECT_EQ(night({"denoise", "--type", "metal", in, (dir_ / "m.mkv").string()}).exitCode, 1);
  EXPECT_FALSE(fs::exists(dir_ / "m.mkv"));
}

// A refused denoise or night video says why on standard error alone: the
// back ends' start-up lines come only once the input is open and the output
// can be made. Each run has an empty cache folder, so that the back ends are
// looked for anew (the kept device list would spare them).
TEST_F(CorNight, RefusalsPrintNothingOnStandardOutput) {
  const std::string text = (dir_ / "not_a_video.mkv").string();
  std::ofstream(text) << "no video here";
  const std::string in = makeVideo("in.mkv", "64x48", 2);
  const std::string missing = (dir_ / "missing.mkv").string();
  const std::string out = (dir_ / "out.mkv").string();
  const std::string nowhere = (dir_ / "no_folder" / "out.mkv").string();
  int runs = 0;
  for (const char* command : {"denoise", "video"}) {
    for (const std::vector<std::string>& files :
         {std::vector<std::string>{missing, out}, {text, out}, {in, nowhere}}) {
      SCOPED_TRACE(std::string(command) + " " + files[0] + " " + files[1]);
      const fs::path cache = dir_ / ("cache_" + std::to_string(++runs));
      fs::create_directories(cache);
      ASSERT_EQ(setenv("XDG_CACHE_HOME", cache.c_str(), 1), 0);
      const auto r = night({command, files[0], files[1]});
      unsetenv("XDG_CACHE_HOME");
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.output, "");
      EXPECT_FALSE(fs::exists(files[1]));
    }
  }
}

}  // namespace
