// cor_transcode on a camera file cut by another tool with a stream copy (an
// edit list hides the samples before the cut): every frame the file shows is
// transcoded, as ffprobe decodes them; the same cut damaged is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "knifebase/Process.h"
#include "sample_writer.h"
#include "tool_run.h"

namespace {

using tool_test::ToolRun;

class TranscodeCutClip : public tool_test::ToolWorkDir {
 protected:
  // A three-second camera file (one key frame) cut by stream copy from
  // `start` seconds, its trailer written again after the cut.
  std::string CutCamera(const std::string& name, const std::string& start) {
    corv_sample::SampleOptions o;
    o.lens_size = 64;
    o.seconds = 3;
    std::string error;
    const std::string whole = Path(name + ".whole.corv");
    EXPECT_EQ(corv_sample::MakeVideo(whole, o, error), 0) << error;
    const std::string cut = Path(name);
    EXPECT_TRUE(knife::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", start, "-i", whole, "-c",
                                   "copy", "-f", "mp4", cut})
                    .Succeeded());
    EXPECT_EQ(corv_sample::AppendTrailer(cut, o, true, error), 0) << error;
    return cut;
  }
  static int64_t ProbeFrames(const std::string& file) {
    const auto r = knife::RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                                      "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file});
    return r.Succeeded() ? std::stoll(r.output) : -1;
  }
};

TEST_F(TranscodeCutClip, EveryShownFrameOfAStreamCopiedCutIsTranscoded) {
  for (const char* start : {"1.0", "1.3"}) {
    SCOPED_TRACE(start);
    const std::string cut = CutCamera(std::string("cut") + start + ".corv", start);
    const int64_t shown = ProbeFrames(cut);
    ASSERT_GT(shown, 0);
    const std::string out = Path(std::string("out") + start + ".mp4");
    const ToolRun run = tool_test::RunTool(COR_TRANSCODE, {"--no-stitch", cut, out});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ProbeFrames(out), shown);
  }
}

TEST_F(TranscodeCutClip, TheSameCutDamagedIsRefused) {
  const std::string cut = CutCamera("cut.corv", "1.0");
  const std::string damaged = Path("damaged.corv");
  ASSERT_TRUE(knife::RunProcess({"/usr/bin/python3", COR_DAMAGE_MEDIA, "far-stco", cut, damaged}).Succeeded());
  const ToolRun run = tool_test::RunTool(COR_TRANSCODE, {"--no-stitch", damaged, Path("out.mp4")});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("the input ended after "), std::string::npos) << run.err;
}

}  // namespace
