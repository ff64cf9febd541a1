// cor_transcode on inputs it cannot stitch: a library's exception ends it
// with the message and nothing left beside the output, and offsets that give
// no usable lens are refused before anything is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile_offsets.h"
#include "sample_writer.h"
#include "tool_run.h"

namespace {

using tool_test::ToolRun;

ToolRun RunTranscode(const std::vector<std::string>& args, long long limit = 0) {
  return tool_test::RunTool(COR_TRANSCODE, args, limit);
}

class TranscodeRepairs : public tool_test::ToolWorkDir {
 protected:
  // A one-second camera file of two 64-pixel lenses whose trailer carries
  // `offset` (empty: the sample's own).
  std::string Camera(const std::string& name, const std::string& offset) {
    corv_sample::SampleOptions o;
    o.lens_size = 64;
    o.offset = offset;
    std::string error;
    const std::string path = Path(name);
    EXPECT_EQ(corv_sample::MakeVideo(path, o, error), 0) << error;
    return path;
  }
};

// A panorama whose first map alone (2 GiB) does not fit the memory the
// program may use: OpenCV's allocation error ends the program with its
// message and status 1.
TEST_F(TranscodeRepairs, ALibraryExceptionEndsTheProgramWithItsMessage) {
  if (!tool_test::kCanLimitAddressSpace)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  const std::string corv = Camera("in.corv", "");
  const ToolRun run =
      RunTranscode({"--size", "16384x8192", corv, Path("out.mp4")}, 1500000000LL);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("cor_transcode: error: OpenCV"), std::string::npos) << run.err;
  EXPECT_EQ(Files(), std::vector<std::string>{"in.corv"});
}

// A camera file whose trailer carries an offset without a usable lens is
// refused before anything is written, naming the field, and not reported as
// stitched; the worked lenses still give a stitched panorama.
TEST_F(TranscodeRepairs, TrailerOffsetsWithoutAUsableLensAreRefused) {
  const std::string mp4 = Path("out.mp4");
  for (const auto& k : tool_test::HostileOffsets()) {
    const std::string corv = Camera("in.corv", k.text);
    const ToolRun run = RunTranscode({corv, mp4});
    EXPECT_EQ(run.status, 1) << k.what << ": " << run.err;
    EXPECT_EQ(run.err.rfind("cor_transcode: error: trailer: the lens offset ", 0), 0u)
        << k.what << ": " << run.err;
    EXPECT_NE(run.err.find(k.named), std::string::npos) << k.what << ": " << run.err;
    EXPECT_EQ(run.out.find("stitched"), std::string::npos) << k.what << ": " << run.out;
    EXPECT_EQ(Files(), std::vector<std::string>{"in.corv"}) << k.what;
  }
  const ToolRun good = RunTranscode({Camera("in.corv", tool_test::UsableOffset()), mp4});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_NE(good.out.find("an equirectangular panorama (stitched, 360-degree tags)"),
            std::string::npos)
      << good.out;
}

}  // namespace
