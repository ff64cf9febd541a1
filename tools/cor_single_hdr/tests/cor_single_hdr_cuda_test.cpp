// cor_single_hdr with --compute cuda on a machine without a CUDA device:
// the set-up fails with the runtime's -70 status text, nothing is written,
// and the tool ends (the test's time limit is far above the few seconds it
// takes).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dark_picture_run.h"
#include "rir/gpu_availability.h"

namespace {

class CorSingleHdrCuda : public DarkPictureRun {
 protected:
  CorSingleHdrCuda() : DarkPictureRun("cor_single_hdr_cuda_") {}
};

TEST_F(CorSingleHdrCuda, WithoutADeviceTheStatusComesBack) {
  if (rir::IsCudaAvailable()) GTEST_SKIP() << "a CUDA device answers here: this is the table of a machine without one";
  for (const bool stream : {false, true}) {
    std::vector<std::string> argv{COR_SINGLE_HDR, dir + "/dark.png", dir + "/out.png", "--compute", "cuda"};
    if (stream) argv.insert(argv.end(), {"--frames", "3"});
    const knife::ProcessResult r = knife::RunProcess(argv);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("compute type: cuda"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("rir -70:"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.png"));
  }
}

}  // namespace
