// Mended faults of the timeline export: a configured frame rate that rounds
// to no frame a second is refused before anything divides by it, and the
// writer's lines name the clip a frame came from, not the clip the
// dispatcher has moved on to.
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exporter/renderExporterTiming.h"
#include "exporter_testing/LogCapture.h"
#include "render_export_support.h"

namespace cor::testing_support {
namespace {

namespace fs = std::filesystem;

struct RateCase {
  AVRational rate;
  bool refused;
  int32_t fps;  // when accepted
};

// Below 0.5 frames a second the rounded rate is 0; 0.5 rounds to 1.
const RateCase kRates[] = {
    {{1, 3}, true, 0},
    {{49, 100}, true, 0},
    {{1, 1000000}, true, 0},
    {{1, 2}, false, 1},
    {{3, 2}, false, 2},
};

TEST(RenderOutputTimingRepairs, FrameRatesThatRoundToZeroAreRefused) {
  for (const RateCase& c : kRates) {
    SCOPED_TRACE(std::to_string(c.rate.num) + "/" + std::to_string(c.rate.den));
    ExporterInfo info;
    info.fps = 0;
    info.frameRate = std::make_shared<AVRational>(c.rate);
    std::vector<std::shared_ptr<ExporterClip>> clips{
        std::make_shared<ExporterFileClip>("clip.mp4", 0, 1000, std::vector<ClipSpeedSegment>{}, nullptr)};
    RenderOutputTiming t{{7, 1}, {1, 7}};
    auto err = ResolveRenderOutputTiming(info, clips, t);
    if (c.refused) {
      ASSERT_NE(err, nullptr);
      EXPECT_STREQ(err->domain, "RenderExporter");
      EXPECT_EQ(err->code, -1);
      EXPECT_NE(err->desc.find("rounds to 0 frames per second"), std::string::npos) << err->desc;
      EXPECT_EQ(info.fps, 0);
      EXPECT_EQ(t.frameRate.num, 7);
    } else {
      ASSERT_EQ(err, nullptr) << err->desc;
      EXPECT_EQ(info.fps, c.fps);
      EXPECT_EQ(av_cmp_q(t.frameRate, c.rate), 0);
    }
  }
}

class RenderExporterRepairs : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ScratchDir>("render_exporter_repairs");
    ASSERT_TRUE(MakeClip(Src("av30.mp4"), 30, 2.0, true));
  }
  static void TearDownTestSuite() { dir_.reset(); }
  static std::string Src(const std::string& name) { return dir_->File(name); }
  void SetUp() override {
    out_ = dir_->File(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".mp4");
    fs::remove(out_);
  }
  std::shared_ptr<ExporterInfo> Info(int fps) { return CodeFrameInfo(out_, dir_->File("cache"), fps); }
  static std::shared_ptr<ExporterFileClip> FileClip(int64_t start, int64_t end) {
    return std::make_shared<ExporterFileClip>(Src("av30.mp4"), start, end, std::vector<ClipSpeedSegment>{}, nullptr);
  }

  static std::unique_ptr<ScratchDir> dir_;
  std::string out_;
};

std::unique_ptr<ScratchDir> RenderExporterRepairs::dir_;

// The job itself: an error at prepare that says why, no file, and no clip
// set up with a rate of 0.
TEST_F(RenderExporterRepairs, FrameRateThatRoundsToZeroFailsPrepare) {
  auto info = Info(0);
  info->frameRate = std::make_shared<AVRational>(AVRational{1, 3});
  ExportOutcome o;
  LogCapture log;
  RunExport({FileClip(0, 1000)}, info, {}, o);
  EXPECT_EQ(o.finals, 1);
  EXPECT_EQ(o.state, Exporter::kStateError);
  ASSERT_NE(o.error, nullptr);
  EXPECT_NE(o.error->desc.find("rounds to 0"), std::string::npos) << o.error->desc;
  EXPECT_EQ(log.text().find("init clip:"), std::string::npos);
  EXPECT_FALSE(fs::exists(out_));
}

// Two clips, the first with a frame quota of half its frames: the frames
// past the quota are dropped by the writer while the dispatcher already
// switches to the second clip; every drop is the first clip's.
TEST_F(RenderExporterRepairs, WriterDropsNameTheClipOfTheirFrame) {
  auto first = FileClip(0, 2000);
  first->frameQuota = 30;
  ExportOutcome o;
  std::string text;
  {
    LogCapture log;
    RunExport({first, FileClip(0, 1000)}, Info(30), {}, o);
    text = log.text();
  }
  ASSERT_EQ(o.state, Exporter::kStateFinished) << (o.error ? o.error->desc : "");
  const std::regex drop("discard frame clip  (-?[0-9]+)  time");
  size_t drops = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), drop); it != std::sregex_iterator(); ++it) {
    ++drops;
    EXPECT_EQ((*it)[1].str(), "0") << (*it)[0].str();
  }
  EXPECT_NEAR(static_cast<double>(drops), 30.0, 1.0);
  EXPECT_NEAR(ProbeStream(out_, "v").frames, 60, 1);
}

}  // namespace
}  // namespace cor::testing_support
