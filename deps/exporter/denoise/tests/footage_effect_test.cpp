// cor_footage export with --effect denoise on a synthcam camera file: the
// export the program runs with "Remove Grain" checked finishes, with the
// frame count of the same export without the effect.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "exporter_testing/MediaFiles.h"
#include "knifebase/Process.h"

namespace cor::testing_support {
namespace {

class FootageEffectTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ScratchDir>("footage_effect");
    made_ = knife::RunProcess({SYNTHCAM_PROGRAM, "--offset",
                               "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_"
                               "180.000_1920_960_528",
                               "--out", dir_->File("frames"), "--frames", "30", "--fps", "30", "--corv",
                               dir_->File("shot.corv")});
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // cor_footage export of the camera file at 640 x 320 with the extra
  // arguments, its standard error after its standard output.
  static knife::ProcessResult Export(const std::string& out, const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {"sh",  "-c", "exec \"$0\" \"$@\" 2>&1", COR_FOOTAGE, "export",
                                     dir_->File("shot.corv"), out, "--size", "640x320"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return knife::RunProcess(argv);
  }
  static std::string Frames(const std::string& file) {
    const auto probe = knife::RunProcess({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                          "-show_entries", "stream=nb_read_frames", "-of", "json", file});
    if (!probe.Succeeded()) return "";
    return nlohmann::json::parse(probe.output)["streams"][0].value("nb_read_frames", "");
  }

  static std::unique_ptr<ScratchDir> dir_;
  static knife::ProcessResult made_;
};

std::unique_ptr<ScratchDir> FootageEffectTest::dir_;
knife::ProcessResult FootageEffectTest::made_;

TEST_F(FootageEffectTest, DenoisedExportKeepsEveryFrame) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "the export needs an X display (Xvfb)";
  ASSERT_TRUE(made_.Succeeded()) << "synthcam made no camera file: " << made_.output;
  const std::string plain = dir_->File("plain.mp4"), denoised = dir_->File("denoised.mp4");
  const auto a = Export(plain, {});
  ASSERT_TRUE(a.Succeeded()) << a.exitCode << " " << a.output;
  const auto b = Export(denoised, {"--effect", "denoise"});
  ASSERT_TRUE(b.Succeeded()) << b.exitCode << " " << b.output;
  const std::string frames = Frames(plain);
  EXPECT_EQ(frames, "30");
  EXPECT_EQ(Frames(denoised), frames);
}

// An effect the tool does not know is a usage error.
TEST_F(FootageEffectTest, UnknownEffectIsAUsageError) {
  const auto r = Export(dir_->File("bad.mp4"), {"--effect", "cartoon"});
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("usage:"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace cor::testing_support
