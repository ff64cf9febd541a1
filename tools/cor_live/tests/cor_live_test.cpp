// cor_live on a sample camera file (its flat picture) and on a synthetic
// camera file (stitched, as a sphere with its stabiliser): the Y4M holds the
// asked number of frames of the asked size as ffprobe counts them; failures
// leave no file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "knifebase/Process.h"
#include "sample_writer.h"
#include "synthcam/synth_camera.h"
#include "tool_run.h"

namespace {

using tool_test::RunTool;
using tool_test::ToolRun;

class CorLive : public tool_test::ToolWorkDir {
 protected:
  std::string sample() {
    const std::string path = Path("sample.corv");
    corv_sample::SampleOptions o;
    o.seconds = 1;
    o.lens_size = 160;
    std::string error;
    EXPECT_EQ(corv_sample::MakeVideo(path, o, error), 0) << error;
    return path;
  }
  std::string synthetic() {
    synthcam::Options o;
    o.offset = "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";
    o.frames = 4;
    o.rotateDegPerSecond = 30.0;
    o.sceneWidth = 512;
    std::string error;
    auto camera = synthcam::SynthCamera::Create(o, error);
    EXPECT_TRUE(camera) << error;
    if (!camera) return "";
    EXPECT_EQ(camera->WriteAll(Path("frames"), error), 0) << error;
    EXPECT_EQ(camera->WriteCorv(Path("frames"), Path("synth.corv"), error), 0) << error;
    return Path("synth.corv");
  }
};

// "frames,WxH" of the file's video stream, as ffprobe counts them.
std::string Probed(const std::string& path) {
  const knife::ProcessResult r =
      knife::RunProcess({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                         "stream=nb_read_frames,width,height", "-of", "csv=p=0", path});
  std::string out = r.output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return r.started && r.exitCode == 0 ? out : "ffprobe failed: " + out;
}

TEST_F(CorLive, RecordsTheAskedFramesOfTheAskedSize) {
  const std::string flat = sample(), camera = synthetic();
  const struct {
    std::string in;
    std::vector<std::string> args;
    std::string probed;
  } cases[] = {
      {flat, {"--frames", "5", "--size", "320x160"}, "320,160,5"},
      {flat, {"--frames", "2"}, "320,160,2"},  // the flat picture at its own size
      {camera, {"--frames", "3", "--type", "sphere", "--size", "256x144", "--stab", "1"}, "256,144,3"},
      {camera, {"--frames", "4", "--type", "plane-stitching"}, "640,320,4"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {c.in};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(Path("out.y4m"));
    const ToolRun run = RunTool(COR_LIVE, args);
    SCOPED_TRACE(c.probed);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Probed(Path("out.y4m")), c.probed);
    std::filesystem::remove(Path("out.y4m"));
  }
}

TEST_F(CorLive, FailuresLeaveNoFile) {
  const std::string in = sample();
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{Path("missing.corv"), "--frames", "2"}, 1},
      {{in, "--frames", "500"}, 1},  // more frames than the file has
      {{in}, 2},
      {{in, "--frames", "2", "--size", "321x160"}, 2},
      {{in, "--frames", "2", "--type", "cube"}, 2},
  };
  const std::vector<std::string> before = Files();
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(Path("out.y4m"));
    const ToolRun run = RunTool(COR_LIVE, args);
    EXPECT_EQ(run.status, c.status) << args.front() << ": " << run.err;
    EXPECT_EQ(Files(), before);
  }
}

}  // namespace
