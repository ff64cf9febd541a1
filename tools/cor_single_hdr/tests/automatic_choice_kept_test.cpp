// The automatic back end of cor_single_hdr is asked of the devices once:
// a second run with the same cache folder reads the choice back and opens
// no OpenCL or Vulkan device to learn that they are software ones.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "knifebase/Process.h"
#include "llog_testing/log_capture.h"
#include "llog_testing/scratch_folder.h"

namespace {

TEST(AutomaticChoiceKept, ASecondRunOpensNoDeviceToChoose) {
  const std::string dir = llog_testing::ScratchTempDir() + "cor_single_hdr_kept_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(knife::RunProcess({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180",
                                 "-frames:v", "1", dir + "/in.jpg"})
                  .Succeeded());
  // The program's output and its log lines, with its own cache folder.
  const auto run = [&] {
    return knife::RunProcess({"sh", "-c", "exec env XDG_CACHE_HOME=\"$0\" \"$1\" \"$2\" \"$3\" 2>&1", dir + "/cache",
                              COR_SINGLE_HDR, dir + "/in.jpg", dir + "/out.jpg"});
  };
  const knife::ProcessResult first = run();
  ASSERT_TRUE(first.Succeeded()) << first.output;
  const knife::ProcessResult second = run();
  ASSERT_TRUE(second.Succeeded()) << second.output;
  // The program's own line "compute type: NAME".
  const auto choice = [](const std::string& out) {
    const std::string text = "\n" + out;
    const size_t at = text.find("\ncompute type: ");
    return at == std::string::npos ? std::string() : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
  };
  EXPECT_FALSE(choice(first.output).empty()) << first.output;
  EXPECT_EQ(choice(second.output), choice(first.output));
  EXPECT_EQ(llog_testing::occurrences(second.output, " vulkan_device.cpp:"), 0u) << second.output;
  EXPECT_EQ(llog_testing::occurrences(second.output, " ocl_device.cpp:"), 0u) << second.output;
  std::filesystem::remove_all(dir);
}

}  // namespace
