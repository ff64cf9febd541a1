// cor_export given a camera photo (from synthcam and from corv_sample): the
// photo is refused with a message that names what the program exports, exit
// 1, and no output file is left.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "knifebase/Process.h"

namespace {

namespace fs = std::filesystem;

const std::string kOffset =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";

// The program with its standard error in the collected output.
knife::ProcessResult RunWithErrors(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"});
  return knife::RunProcess(argv);
}

TEST(ExportPhoto, ACameraPhotoIsRefusedWithoutAnOutput) {
  const fs::path dir = fs::temp_directory_path() / ("cor_export_photo_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string synthcamPhoto = (dir / "synthcam.corp").string();
  const auto made = knife::RunProcess({SYNTHCAM, "--offset", kOffset, "--out", (dir / "frames").string(), "--frames",
                                       "1", "--corp", synthcamPhoto});
  ASSERT_TRUE(made.Succeeded()) << made.output;
  const std::string samplePhoto = (dir / "sample.corp").string();
  const auto sampled = knife::RunProcess({CORV_SAMPLE, "photo", samplePhoto});
  ASSERT_TRUE(sampled.Succeeded()) << sampled.output;

  for (const std::string& photo : {synthcamPhoto, samplePhoto}) {
    const std::string out = (dir / "out.mp4").string();
    const auto r = RunWithErrors({COR_EXPORT, photo, out});
    EXPECT_TRUE(r.started) << photo;
    EXPECT_EQ(r.signal, 0) << photo;
    EXPECT_EQ(r.exitCode, 1) << photo << "\n" << r.output;
    EXPECT_NE(r.output.find(photo + " is a photo: cor_export exports videos"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("exported"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(out)) << photo;
  }
  fs::remove_all(dir);
}

}  // namespace
