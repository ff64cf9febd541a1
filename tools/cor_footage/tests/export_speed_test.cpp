// The window's export job (cor_footage export, the export queue's road) on
// synthcam camera files under a software OpenGL (Xvfb, Mesa llvmpipe): it
// takes the CPU blend plan, says so in its result, and its picture is
// cor_export's road and the render engine's within the export roads' bounds:
// 25 dB against the render engine, 35 dB against cor_export's road, the
// stabilised view standing still, the sound within a frame of its picture.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "export_road_kit.h"
#include "knifebase/Process.h"

namespace {

namespace fs = std::filesystem;
using namespace export_kit;

class ExportSpeed : public testing::Test {
 protected:
  static void TearDownTestSuite() { fs::remove_all(Dir()); }
};

// The last line of standard output, the result's JSON.
nlohmann::json ResultOf(const knife::ProcessResult& r) {
  const std::string& text = r.output;
  size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return {};
  size_t start = text.rfind('\n', end);
  start = start == std::string::npos ? 0 : start + 1;
  return nlohmann::json::parse(text.substr(start, end + 1 - start), nullptr, false);
}

// Rows near the poles left out, where the stitch's resampling differs most.
cv::Mat PoleMask(const cv::Size& size) {
  cv::Mat mask(size, CV_8UC1, cv::Scalar(255));
  mask(cv::Range(0, size.height * 15 / 180), cv::Range::all()).setTo(0);
  mask(cv::Range(size.height - size.height * 15 / 180, size.height), cv::Range::all()).setTo(0);
  return mask;
}

// Unstabilised and stabilised, on the camera turning about a tilted axis:
// the window's export against cor_export's own road (which takes the plan
// on this renderer too: the same stitch, bar the export's sharpening and
// the encoder's rate) and against its own render engine (--road gl);
// stabilised, the horizon held from the first frame to the last.
TEST_F(ExportSpeed, WindowExportTakesThePlanRoad) {
  const std::string clip = TiltingClip(0);
  struct Case {
    bool stabilize;
    const char* picture;  // in the road's note
  };
  for (const Case& c : {Case{false, "(unstabilised panorama)"}, Case{true, "(stabilised panorama)"}}) {
    SCOPED_TRACE(c.picture);
    const std::string tag = c.stabilize ? "stab" : "nostab";
    // The window's export on the automatic road and on the render engine.
    std::string window[2];
    for (int i = 0; i < 2; ++i) {
      window[i] = Dir() + "/window_" + tag + (i ? "_gl" : "_auto") + ".mp4";
      std::vector<std::string> argv{COR_FOOTAGE, "export", clip, window[i]};
      if (c.stabilize) argv.push_back("--stabilize");
      if (i) argv.insert(argv.end(), {"--road", "gl"});
      const auto w = knife::RunProcess(argv);
      ASSERT_TRUE(w.Succeeded()) << "exit " << w.exitCode << ", signal " << w.signal << ": " << w.output;
      const nlohmann::json result = ResultOf(w);
      ASSERT_TRUE(result.is_object()) << w.output;
      const std::string road = result.value("road", "");
      std::printf("window's export road: %s\n", road.c_str());
      if (i) {
        EXPECT_NE(road.find("the renderer, as asked"), std::string::npos) << road;
        continue;
      }
      ASSERT_NE(road.find("llvmpipe"), std::string::npos) << "not on a software renderer: " << road;
      EXPECT_NE(road.find(std::string("the CPU blend plan ") + c.picture), std::string::npos) << road;
    }
    const std::string cli = Dir() + "/cli_" + tag + ".mp4";
    std::vector<std::string> argv{COR_EXPORT};
    if (!c.stabilize) argv.push_back("--no-stabilize");
    argv.insert(argv.end(), {clip, cli});
    const auto r = knife::RunProcess(argv);
    ASSERT_TRUE(r.Succeeded()) << "exit " << r.exitCode << ", signal " << r.signal << ": " << r.output;

    const cv::Mat first = FrameOf(window[0], 0);
    ASSERT_FALSE(first.empty());
    const cv::Mat mask = PoleMask(first.size());
    for (int k : {0, 22, 44}) {
      SCOPED_TRACE(k);
      const cv::Mat ours = FrameOf(window[0], k), engine = FrameOf(window[1], k), road = FrameOf(cli, k);
      ASSERT_EQ(ours.size(), engine.size());
      ASSERT_EQ(ours.size(), road.size());
      const double toRoad = MaskedPsnr(ours, road, mask), toEngine = MaskedPsnr(ours, engine, mask);
      std::printf("frame %d: against cor_export's road %.2f dB, against the render engine %.2f dB\n", k, toRoad,
                  toEngine);
      EXPECT_GT(toRoad, 35.0);
      EXPECT_GT(toEngine, 25.0);
    }
    const double held = MaskedPsnr(FrameOf(window[0], 44), first, mask);
    std::printf("last frame against the first: %.2f dB\n", held);
    if (c.stabilize) {
      EXPECT_GT(held, 22.0);
    } else {
      EXPECT_LT(held, 18.0);
    }
  }
}

// The camera's clicks (at 1 s and 2 s of the source) lie within a frame of
// their place in an export that starts at 0.5 s.
TEST_F(ExportSpeed, SoundStaysWithThePicture) {
  const std::string out = Dir() + "/window_sync.mp4";
  const auto w = knife::RunProcess({COR_FOOTAGE, "export", Clip(), out, "--start", "0.5", "--end", "2.5", "--stabilize"});
  ASSERT_TRUE(w.Succeeded()) << w.output;
  EXPECT_NE(ResultOf(w).value("road", "").find("the CPU blend plan"), std::string::npos) << w.output;
  const std::vector<double> clicks = ClickTimes(out);
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_NEAR(clicks[0], 500.0, 1000.0 / 30);
  EXPECT_NEAR(clicks[1], 1500.0, 1000.0 / 30);
}

}  // namespace
