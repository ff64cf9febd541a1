// cor_filter on filters it cannot run: the handle filters, whose handles have
// no algorithm here, and a look whose image is missing from the asset folder.
// Each is refused with status 1 and a message naming the filter and what it
// lacks, and leaves no picture; the same look with all its images still runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

class CorFilterRefusals : public testing::Test {
 protected:
  void SetUp() override {
    dir = llog_testing::ScratchTempDir() + "cor_filter_repairs_" + std::to_string(::getpid());
    fs::create_directories(dir);
    // Big enough (and even) for the handles' size rule.
    ASSERT_TRUE(knife::RunProcess({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc2=size=256x128", "-frames:v", "1", dir + "/in.png"})
                    .Succeeded());
    // The asset folder without one of the Sutro look's images.
    fs::copy(FILTER_ASSETS, dir + "/assets", fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(dir + "/assets/sutroMetal.png"));
  }
  void TearDown() override { fs::remove_all(dir); }
  // Status (-1 for a signal) and everything the program wrote.
  int run(const std::vector<std::string>& args, std::string& output) {
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", COR_FILTER};
    argv.insert(argv.end(), args.begin(), args.end());
    const knife::ProcessResult r = knife::RunProcess(argv);
    output = r.output;
    return r.started && r.signal == 0 ? r.exitCode : -1;
  }
  std::string dir;
};

TEST_F(CorFilterRefusals, FiltersThatLackWhatTheyNeedAreRefused) {
  struct Case {
    const char* filter;
    std::string assets;
    const char* lacks;  // in the message
  };
  const Case cases[] = {
      {"SutroFilter", dir + "/assets", "/assets/sutroMetal.png"},
      // The compositing filters take a second picture the tool does not give.
      {"AlphaBlendFilter", FILTER_ASSETS, "a background picture"},
      {"AlphaMaskBlendFilter", FILTER_ASSETS, "a background picture and a mask"},
      {"LottieFilter", FILTER_ASSETS, "the out picture of its transition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    const std::string out = dir + "/" + c.filter + ".png";
    std::string output;
    EXPECT_EQ(run({dir + "/in.png", out, "--filter", c.filter, "--assets", c.assets}, output), 1) << output;
    EXPECT_NE(output.find(std::string("cor_filter: ") + c.filter + " cannot run"), std::string::npos) << output;
    EXPECT_NE(output.find(c.lacks), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(out));
  }
  // The look with all of its images runs.
  std::string output;
  EXPECT_EQ(run({dir + "/in.png", dir + "/sutro.png", "--filter", "SutroFilter", "--assets", FILTER_ASSETS}, output),
            0)
      << output;
  EXPECT_TRUE(fs::exists(dir + "/sutro.png"));
}

}  // namespace
