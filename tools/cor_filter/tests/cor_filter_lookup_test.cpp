// cor_filter on the look-up look without its picture: refused with status 1,
// the E line naming the missing picture and no picture written; with the
// picture the look runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs the tool twice on one 64x32 frame, first with a copy of the asset folder that lacks one
// image and then with the full folder, so the refusal can only come from that image.
TEST(CorFilterLookup, AMissingLookupPictureIsNamedAndRefused) {
  const std::string dir = llog_testing::ScratchTempDir() + "cor_filter_lookup_" + std::to_string(::getpid());
  fs::create_directories(dir);
  ASSERT_TRUE(knife::RunProcess({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=64x32",
                                 "-frames:v", "1", dir + "/in.png"})
                  .Succeeded());
  fs::copy(FILTER_ASSETS, dir + "/assets", fs::copy_options::recursive);
  // fs::remove gives false when there was nothing to delete, so this also proves that the full
  // folder holds the image. Working on a copy leaves FILTER_ASSETS whole for the second run.
  ASSERT_TRUE(fs::remove(dir + "/assets/lookup_miss_etikate.png"));
  auto run = [&](const std::string& assets, const std::string& out, std::string& output) {
    // The shell merges standard error into the captured output. COR_FILTER becomes $0 and the rest
    // "$@", so paths need no quoting, and exec makes the exit status the tool's own.
    const knife::ProcessResult r = knife::RunProcess({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", COR_FILTER,
                                                      dir + "/in.png", out, "--filter", "MissEtikateFilter",
                                                      "--assets", assets});
    output = r.output;
    return r.started && r.signal == 0 ? r.exitCode : -1;
  };
  std::string output;
  EXPECT_EQ(run(dir + "/assets", dir + "/out.png", output), 1) << output;
  const std::string missing = dir + "/assets/lookup_miss_etikate.png";
  EXPECT_NE(output.find(" E "), std::string::npos) << output;
  EXPECT_NE(output.find("look-up image " + missing), std::string::npos) << output;
  EXPECT_NE(output.find("cor_filter: MissEtikateFilter cannot run: it needs " + missing), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(dir + "/out.png"));
  EXPECT_EQ(run(FILTER_ASSETS, dir + "/look.png", output), 0) << output;
  EXPECT_TRUE(fs::exists(dir + "/look.png"));
  fs::remove_all(dir);
}

}  // namespace
