// cor_night denoise on the GPU back ends: --type 4 (OpenCL, PoCL here) and
// --type 7 (Vulkan, lavapipe here), and the automatic choice, on a noisy
// pattern made with ffmpeg and counted with ffprobe.
#include <gtest/gtest.h>

#include <filesystem>

#include "knifebase/AsideFile.h"
#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs the built cor_night program on small lossless clips and judges it from outside, by exit
// status, summary line, ffprobe's count and the files left behind. Each test makes its clip with
// makeVideo, passes it through night and, where a result is expected, checks it with probe. All
// paths lie under dir_, which SetUp empties and TearDown removes, so a run has to come after
// SetUp.
class CorNightGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(llog_testing::ScratchTempDir()) /
           ("cor_night_gpu_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // EXPECT rather than ASSERT, since a gtest ASSERT cannot be used in a function that returns a
  // value; after a failed ffmpeg the path still comes back and the later steps fail too.
  std::string makeVideo(const std::string& name, int frames) {
    const std::string path = (dir_ / name).string();
    const auto r = knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      "testsrc2=size=96x64:rate=10", "-frames:v", std::to_string(frames), "-vf",
                                      "noise=alls=20:allf=t", "-pix_fmt", "yuv420p", "-c:v", "ffv1", path});
    EXPECT_TRUE(r.Succeeded()) << r.output;
    return path;
  }
  knife::ProcessResult night(std::vector<std::string> args) {
    args.insert(args.begin(), COR_NIGHT);
    return knife::RunProcess(args);
  }
  // The exit status is not looked at: a failed ffprobe shows up as text that differs from the
  // expected line, whose newline is kept.
  std::string probe(const std::string& path) {
    return knife::RunProcess({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                              "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", path})
        .output;
  }
  fs::path dir_;
};

TEST_F(CorNightGpu, OpenclAndVulkanDenoiseEveryFrame) {
  const std::string in = makeVideo("in.mkv", 11);
  struct Case {
    const char* type;
    const char* window;
    const char* name;
  };
  // The type is given both as a number and as a name, and it is part of the output name, so the
  // two Vulkan runs write out_7.mkv and out_vulkan.mkv.
  for (Case c : {Case{"4", "5", "opencl"}, Case{"7", "7", "vulkan"}, Case{"vulkan", "9", "vulkan"}}) {
    const std::string out = (dir_ / (std::string("out_") + c.type + ".mkv")).string();
    const auto r = night({"denoise", "--type", c.type, "--window", c.window, "--sigma", "8", in, out});
    ASSERT_TRUE(r.Succeeded()) << c.type << "\n" << r.output;
    EXPECT_NE(r.output.find(std::string("frames in: 11, frames out: 11, compute type: ") + c.name),
              std::string::npos)
        << r.output;
    EXPECT_EQ(probe(out), "ffv1,96,64,11\n") << c.type;
  }
}

TEST_F(CorNightGpu, AutoChoosesVulkanAndShortStreamsComeOut) {
  const std::string in = makeVideo("short.mkv", 3);
  const std::string out = (dir_ / "out.mkv").string();
  // Three frames are fewer than the default window of 7, so the count holds only if draining hands
  // out whatever is still held back.
  const auto r = night({"denoise", in, out});
  ASSERT_TRUE(r.Succeeded()) << r.output;
  EXPECT_NE(r.output.find("frames in: 3, frames out: 3, compute type: vulkan"), std::string::npos) << r.output;
  EXPECT_EQ(probe(out), "ffv1,96,64,3\n");
}

// A window the kernels do not exist for: status 1 (the back end's init
// answers -10), and no output.
TEST_F(CorNightGpu, RefusedWindowLeavesNoOutput) {
  const std::string in = makeVideo("in.mkv", 6);
  const std::string out = (dir_ / "out.mkv").string();
  // 6 passes the argument check, which refuses only 0 or a non-number, hence status 1 and not 2.
  const auto r = night({"denoise", "--type", "7", "--window", "6", in, out});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_FALSE(fs::exists(out));
  // The aside file is made before the back end opens, so a refusal there must also clear it away.
  EXPECT_TRUE(knife::AsidesOf(out).empty());
}

}  // namespace
