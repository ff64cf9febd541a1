// cor_render on inputs made here: a synthetic camera frame and camera file
// rendered into PNGs of the asked size as ffprobe reads them, an
// ffmpeg-made panorama that the equirectangular plane gives back, and the
// failures that leave no file behind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "knifebase/Process.h"
#include "synthcam/synth_camera.h"
#include "tool_run.h"

namespace {

using tool_test::RunTool;
using tool_test::ToolRun;

constexpr char kOffset[] =
    "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";

// "W,H" of the picture's first stream, as ffprobe reads it.
std::string ProbedSize(const std::string& path) {
  const knife::ProcessResult r = knife::RunProcess(
      {"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", path});
  std::string out = r.output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return r.started && r.exitCode == 0 ? out : "ffprobe failed";
}

class CorRender : public tool_test::ToolWorkDir {
 protected:
  // The frames of a turning synthetic camera (frame_0000.png ...) and its
  // camera file.
  void makeCamera(int frames) {
    synthcam::Options o;
    o.offset = kOffset;
    o.frames = frames;
    o.rotateDegPerSecond = 20.0;
    o.sceneWidth = 1024;
    std::string error;
    auto camera = synthcam::SynthCamera::Create(o, error);
    ASSERT_TRUE(camera) << error;
    ASSERT_EQ(camera->WriteAll(Path("frames"), error), 0) << error;
    ASSERT_EQ(camera->WriteCorv(Path("frames"), Path("in.corv"), error), 0) << error;
  }
  ToolRun render(const std::vector<std::string>& args) { return RunTool(COR_RENDER, args); }
};

// Each input kind and model into a PNG of the asked (or the default) size.
TEST_F(CorRender, WritesAPngOfTheAskedSize) {
  makeCamera(3);
  const std::string frame = Path("frames/frame_0000.png");
  const struct {
    std::vector<std::string> args;
    std::string size;
  } cases[] = {
      {{"--type", "plane-stitching", "--size", "512x256", "--offset", kOffset, frame}, "512,256"},
      {{"--type", "plane-mercator", "--size", "480x200", "--offset", kOffset, frame}, "480,200"},
      {{"--type", "sphere", "--size", "320x240", "--yaw", "30", "--pitch", "-10", "--fov", "80", "--offset", kOffset,
        frame},
       "320,240"},
      {{"--type", "plane", frame}, "640,320"},
      // The camera file's own offset; the panorama as wide as the frame.
      {{"--frame", "2", Path("in.corv")}, "640,320"},
      {{"--type", "sphere", Path("in.corv")}, "1280,720"},
  };
  for (const auto& c : cases) {
    const std::string out = Path("out.png");
    std::vector<std::string> args = c.args;
    args.push_back(out);
    const ToolRun run = render(args);
    SCOPED_TRACE(args.front() + " " + args[args.size() - 2]);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ProbedSize(out), c.size);
    const cv::Mat png = cv::imread(out, cv::IMREAD_COLOR);
    ASSERT_FALSE(png.empty());
    EXPECT_GT(cv::mean(png)[1], 20.0);  // a picture, not the black clear colour
    std::filesystem::remove(out);
  }
}

// An equirectangular panorama through the equirectangular plane at its own
// size comes back as it was.
TEST_F(CorRender, EquirectangularPlaneGivesThePanoramaBack) {
  const std::string in = Path("pano.png"), out = Path("out.png");
  const knife::ProcessResult made = knife::RunProcess(
      {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=512x256", "-frames:v", "1", "-y", in});
  ASSERT_TRUE(made.started && made.exitCode == 0) << made.output;
  const ToolRun run = render({"--type", "plane-equirect", in, out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ProbedSize(out), "512,256");
  const cv::Mat a = cv::imread(in, cv::IMREAD_COLOR), b = cv::imread(out, cv::IMREAD_COLOR);
  ASSERT_EQ(a.size(), b.size());
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  // Inside the seam's columns, where the sphere's two ends meet.
  const cv::Mat inner = diff.colRange(1, diff.cols - 1);
  EXPECT_LE(cv::norm(inner, cv::NORM_INF), 3.0);
  EXPECT_LT(cv::mean(inner)[0], 0.5);
}

// Failures end with status 1 (2 for arguments) and leave no OUT (nor a
// part of it) behind.
TEST_F(CorRender, FailuresLeaveNoFile) {
  makeCamera(2);
  const std::string frame = Path("frames/frame_0000.png");
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{Path("missing.png")}, 1},
      {{"--frame", "5", Path("in.corv")}, 1},
      {{"--type", "plane-stitching", frame}, 1},  // a plain image needs an offset
      {{"--frame", "1", frame}, 1},
      {{"--size", "513x256", frame}, 2},
      {{"--type", "cube", frame}, 2},
      {{"--offset", kOffset, "--offset-file", Path("x"), frame}, 2},
  };
  const std::vector<std::string> before = Files();
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(Path("out.png"));
    const ToolRun run = render(args);
    EXPECT_EQ(run.status, c.status) << args.front() << ": " << run.err;
    EXPECT_NE(run.err.find("cor_render"), std::string::npos);
    EXPECT_EQ(Files(), before) << args.front();
  }
}

}  // namespace
