// The stitching road of cor_transcode: a short synthetic camera video with
// motion becomes an equirectangular H.264 MP4 with the 360-degree description
// and a camera-motion track (read back with ffprobe); a camera file whose
// offset does not parse is refused before anything is written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "knifebase/Process.h"
#include "sample_writer.h"
#include "synthcam/synth_camera.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

// cor_transcode with `args`: exit status and what it wrote (standard output,
// then standard error).
using Transcoded = tool_test::ToolRun;

Transcoded Transcode(const std::vector<std::string>& args) {
  return tool_test::RunTool(COR_TRANSCODE, args);
}

fs::path WorkDir(const std::string& name) {
  fs::path d = fs::temp_directory_path() / ("cor_stitch_road_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

constexpr char kOffset[] =
    "2_240.000_240.000_240.000_0.000_0.000_0.000_240.000_720.000_240.000_0.000_0.000_180.000_960_480_528";

TEST(StitchRoad, SyntheticVideoBecomesATaggedPanorama) {
  const fs::path dir = WorkDir("video");
  synthcam::Options o;
  o.offset = kOffset;
  o.frames = 8;
  o.rotateDegPerSecond = 30.0;
  std::string error;
  auto camera = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(camera) << error;
  const std::string corv = (dir / "in.corv").string();
  ASSERT_EQ(camera->WriteAll((dir / "frames").string(), error), 0) << error;
  ASSERT_EQ(camera->WriteCorv((dir / "frames").string(), corv, error), 0) << error;

  const std::string mp4 = (dir / "out.mp4").string();
  const Transcoded run = Transcode({corv, mp4});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("progress: 8/8 frames"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(", an equirectangular panorama (stitched, 360-degree tags)"), std::string::npos)
      << run.out;
  // The share of the frames' time each stage took, the stitch among them.
  double decode = 0, decodeMs = 0, stitch = 0, stitchMs = 0, encode = 0, encodeMs = 0;
  const size_t stages = run.out.find("stages: ");
  ASSERT_NE(stages, std::string::npos) << run.out;
  ASSERT_EQ(std::sscanf(run.out.c_str() + stages,
                        "stages: decode %lf %% (%lf ms a frame), stitch %lf %% (%lf ms), encode "
                        "%lf %% (%lf ms)",
                        &decode, &decodeMs, &stitch, &stitchMs, &encode, &encodeMs),
            6)
      << run.out;
  EXPECT_GT(stitchMs, 0.0);
  EXPECT_GT(decodeMs, 0.0);
  EXPECT_GT(encodeMs, 0.0);
  // The stages' shares of a frame's work, which add up to 100 % (each is
  // printed to a tenth).
  double decodePart = 0, stitchPart = 0, encodePart = 0;
  const size_t shares = run.out.find("frame shares: ");
  ASSERT_NE(shares, std::string::npos) << run.out;
  ASSERT_EQ(std::sscanf(run.out.c_str() + shares,
                        "frame shares: decode %lf %%, stitch %lf %%, encode %lf %%", &decodePart,
                        &stitchPart, &encodePart),
            3)
      << run.out;
  EXPECT_GT(decodePart, 0.0);
  EXPECT_GT(stitchPart, 0.0);
  EXPECT_GT(encodePart, 0.0);
  EXPECT_NEAR(decodePart + stitchPart + encodePart, 100.0, 0.2) << run.out;
  // Each share follows from the stage's time a frame.
  const double busyMs = decodeMs + stitchMs + encodeMs;
  EXPECT_NEAR(stitchPart, 100.0 * stitchMs / busyMs, 2.0) << run.out;

  const knife::ProcessResult probe =
      knife::RunProcess({"ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of", "json", mp4});
  ASSERT_TRUE(probe.Succeeded());
  const auto streams = nlohmann::json::parse(probe.output)["streams"];
  const nlohmann::json* video = nullptr;
  bool camm = false;
  for (const auto& s : streams) {
    if (s["codec_type"] == "video") video = &s;
    if (s.value("codec_tag_string", "") == "camm") camm = true;
  }
  ASSERT_NE(video, nullptr) << probe.output;
  EXPECT_EQ((*video)["codec_name"], "h264");
  EXPECT_EQ((*video)["width"], 960);
  EXPECT_EQ((*video)["height"], 480);
  EXPECT_EQ((*video)["nb_read_frames"], "8");
  bool spherical = false;
  for (const auto& sd : video->value("side_data_list", nlohmann::json::array()))
    if (sd["side_data_type"] == "Spherical Mapping") spherical = sd["projection"] == "equirectangular";
  EXPECT_TRUE(spherical) << video->dump();
  EXPECT_TRUE(camm);
  fs::remove_all(dir);
}

TEST(StitchRoad, AnOffsetThatDoesNotParseWritesNothing) {
  const fs::path dir = WorkDir("bad");
  corv_sample::SampleOptions o;
  o.lens_size = 64;
  o.offset = "2_480.000_not_an_offset";
  std::string error;
  const std::string corv = (dir / "bad.corv").string();
  ASSERT_EQ(corv_sample::MakeVideo(corv, o, error), 0) << error;
  const std::string mp4 = (dir / "out.mp4").string();
  const Transcoded run = Transcode({corv, mp4});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "cor_transcode: error: trailer: the lens offset does not parse: 2_480.000_not_an_offset "
            "(--no-stitch copies the fisheye images as recorded)\n");
  EXPECT_FALSE(fs::exists(mp4));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".writing"), std::string::npos) << e.path();
  // The side-by-side copy does not need the offset.
  const Transcoded copy = Transcode({"--no-stitch", corv, mp4});
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_TRUE(fs::exists(mp4));
  fs::remove_all(dir);
}

}  // namespace
