// The facade's belt range switch in either order, a dynamic stitcher set-up
// that the back end refused, the shared blender set-up of the tools failing
// on such a refusal, cor_stitch ending on a library's exception, and offsets
// without a usable lens refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>


#include "SeamlessBlender/SeamlessBlender.h"
#include "seamless_chart.h"
#include "stitch_setup.h"
#include "hostile_offsets.h"
#include "template_log_capture.h"
#include "tool_run.h"

namespace {

using cor::testutil::LogCapture;
using seamless_chart::kH;
using seamless_chart::kOffset;
using seamless_chart::kW;

const auto Configure = seamless_chart::ConfigureBeforeInit;

TEST(SeamlessBeltRange, SwitchingOffKeepsTheAnglesSet) {
  const struct {
    std::vector<bool> calls;
    float start, end;
  } cases[] = {
      {{}, -200.0f, 200.0f},
      {{false}, -200.0f, 200.0f},
      {{true}, -290.0f, 110.0f},
      {{true, false}, -290.0f, 110.0f},
      {{false, true}, -290.0f, 110.0f},
      {{true, false, false}, -290.0f, 110.0f},
  };
  for (const auto& k : cases) {
    cor::SeamlessBlender f(4, 0);
    ASSERT_TRUE(f.hasBackEnd());
    std::string order;
    for (bool flag : k.calls) {
      EXPECT_EQ(f.setShiftedBeltRange(flag), 0);
      order += flag ? "true " : "false ";
    }
    const cor::SeamGeometry g = f.backEnd()->seamGeometry();
    EXPECT_EQ(g.startAngle, k.start) << order;
    EXPECT_EQ(g.endAngle, k.end) << order;
  }
}

// Before init, and on a belt too narrow for the stitcher's templates (a
// blend width of −1 degree gives a belt of 9 columns; the stitcher needs 10),
// the back end refuses and the facade says so; the same blender then set up
// on a usable belt is accepted.
TEST(SeamlessDynamicStitcher, RefusalsAreReturned) {
  for (int type : {0, 4, 9}) {
    SCOPED_TRACE(type);
    cor::SeamlessBlender f(type, 0);
    Configure(f);
    {
      LogCapture log;
      EXPECT_EQ(f.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7), -1);
      EXPECT_NE(log.text().find("initDynamicStitcher: init first"), std::string::npos)
          << log.text();
    }
    f.setBlendWidth(-1.0f);
    int w = 0, h = 0;
    f.getBeltSize(w, h);
    ASSERT_EQ(w, 9);
    ASSERT_EQ(f.init(kOffset), 0);
    {
      LogCapture log;
      EXPECT_EQ(f.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7), -1);
      EXPECT_NE(log.text().find("bandWidth >= 10"), std::string::npos) << log.text();
    }
    f.setBlendWidth(16.0f);
    ASSERT_EQ(f.init(kOffset), 0);
    EXPECT_EQ(f.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7), 0);
  }
}

// The tools' set-up (cor_stitch, cor_transcode, the benchmarks) fails with
// a message when the dynamic stitcher is refused, instead of handing out a
// blender without it.
TEST(SeamlessDynamicStitcher, ToolSetUpFailsOnARefusal) {
  cor::SeamlessBlender f(9, 0);
  Configure(f);
  f.setBlendWidth(-1.0f);
  std::string error;
  LogCapture log;
  EXPECT_FALSE(cor_stitch::InitBlender(f, kOffset, error));
  EXPECT_EQ(error, "the seamless blender refused the dynamic seam stitcher for the lens offset");

  cor::SeamlessBlender g(9, 0);
  Configure(g);
  error.clear();
  EXPECT_TRUE(cor_stitch::InitBlender(g, kOffset, error)) << error;
  EXPECT_TRUE(cor_stitch::MakeBlender(9, kOffset, 1920, 960, kW, kH, error) != nullptr) << error;
}

using tool_test::ToolRun;

ToolRun RunCorStitch(const std::vector<std::string>& args, long long limit = 0) {
  return tool_test::RunTool(COR_STITCH, args, limit);
}

// A work folder holding one lens frame of 1920 × 960.
class CorStitchErrors : public tool_test::ToolWorkDir {
 protected:
  void SetUp() override {
    ToolWorkDir::SetUp();
    frame_ = Path("frame.png");
    ASSERT_TRUE(cv::imwrite(frame_, cv::Mat(960, 1920, CV_8UC3, cv::Scalar(90, 120, 150))));
  }
  std::string frame_;
};

// An OpenCV error (no image writer for the output's extension; a panorama
// whose first map alone, 2 GiB, does not fit the memory the program may
// use) ends cor_stitch with the error's message and status 1, leaving
// nothing beside the input.
TEST_F(CorStitchErrors, LibraryExceptionsEndTheProgramWithTheirMessage) {
  const struct {
    const char* what;
    const char* out;
    const char* size;
    long long limit;
  } cases[] = {
      {"no writer for the extension", "pano.unknownformat", "400x200", 0},
      {"out of memory", "pano.png", "16384x8192", 1500000000LL},
  };
  for (const auto& k : cases) {
    if (k.limit > 0 && !tool_test::kCanLimitAddressSpace) continue;
    const ToolRun run =
        RunCorStitch({"--size", k.size, "--offset", kOffset, frame_, Path(k.out)}, k.limit);
    EXPECT_EQ(run.status, 1) << k.what << ": " << run.err;
    EXPECT_EQ(run.err.rfind("cor_stitch: error: OpenCV", 0), 0u) << k.what << ": " << run.err;
    EXPECT_EQ(Files(), std::vector<std::string>{"frame.png"}) << k.what;
  }
}

// Offsets that give no usable lens: cor_stitch refuses each, naming the
// field, and writes nothing; the worked lenses still stitch.
TEST_F(CorStitchErrors, OffsetsWithoutAUsableLensAreRefused) {
  const std::string out = Path("pano.png");
  for (const auto& k : tool_test::HostileOffsets()) {
    const ToolRun run = RunCorStitch({"--size", "400x200", "--offset", k.text, frame_, out});
    EXPECT_EQ(run.status, 1) << k.what << ": " << run.err;
    EXPECT_EQ(run.err.rfind("cor_stitch: error: the lens offset ", 0), 0u) << k.what << ": " << run.err;
    EXPECT_NE(run.err.find(k.named), std::string::npos) << k.what << ": " << run.err;
    EXPECT_EQ(Files(), std::vector<std::string>{"frame.png"}) << k.what;
  }
  const ToolRun good =
      RunCorStitch({"--size", "400x200", "--offset", tool_test::UsableOffset(), frame_, out});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(Files(), (std::vector<std::string>{"frame.png", "pano.png"}));
}

// A picture cut short (its first fifth): the JPEG decoder would fill the
// missing rows with grey and only warn, the PNG decoder fails; cor_stitch
// refuses both with status 1, naming the file, and writes nothing. The
// whole JPEG stitches.
TEST_F(CorStitchErrors, AnInputPictureCutShortIsRefused) {
  cv::Mat picture(960, 1920, CV_8UC3);
  cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
  const std::string out = Path("pano.png");
  for (const char* ext : {".jpg", ".png"}) {
    SCOPED_TRACE(ext);
    const std::string whole = Path(std::string("whole") + ext), cut = Path(std::string("cut") + ext);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(cv::imencode(ext, picture, bytes));
    {
      std::ofstream(whole, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
      std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size() / 5));
    }
    const ToolRun run = RunCorStitch({"--size", "400x200", "--offset", tool_test::UsableOffset(), cut, out});
    EXPECT_EQ(run.status, 1) << run.err;
    // (The PNG decoder's own line may come first.)
    EXPECT_NE(run.err.find("cor_stitch: error: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(cut), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    const ToolRun good = RunCorStitch({"--size", "400x200", "--offset", tool_test::UsableOffset(), whole, out});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_TRUE(std::filesystem::exists(out));
    std::filesystem::remove(out);
  }
}

}  // namespace
