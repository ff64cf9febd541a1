// The stitching stage turned frame by frame (a turning rig, as the
// stabilised export turns it): told the next frame's turn, it builds that
// frame's blend plans while the current one blends, and the panoramas are
// the bytes of the stage that builds each plan when its frame comes, also
// when a told turn does not come.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "av_toolbox/frame_util.h"
#include "stage_frames.h"
#include "stitch_stage.h"
#include "synthcam/synth_camera.h"

namespace {

using stage_frames::Planar;
using stage_frames::Turn;

constexpr char kOffset[] =
    "2_240.000_240.000_240.000_0.000_0.000_0.000_240.000_720.000_240.000_0.000_0.000_180.000_960_480_528";

bool SamePlanes(const AVFrame& a, const AVFrame& b) {
  for (int p = 0; p < 3; ++p) {
    const int w = p ? a.width / 2 : a.width, h = p ? a.height / 2 : a.height;
    for (int r = 0; r < h; ++r)
      if (std::memcmp(a.data[p] + r * a.linesize[p], b.data[p] + r * b.linesize[p], w) != 0) return false;
  }
  return true;
}

TEST(StitchStage, PlansBuiltAheadGiveTheSamePanoramas) {
  synthcam::Options o;
  o.offset = kOffset;
  o.frames = 6;
  o.rotateDegPerSecond = 30.0;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(cam) << error;
  cor_transcode::StitchStage inLine, ahead;
  ASSERT_TRUE(inLine.Init(kOffset, 960, 480, 1920, 960, error)) << error;
  ASSERT_TRUE(ahead.Init(kOffset, 960, 480, 1920, 960, error)) << error;
  constexpr int kFrames = 6;
  // The turn told for frame 3 does not come (it comes at another time).
  constexpr int kMissed = 3;
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    const std::shared_ptr<AVFrame> lenses = Planar(cam->RenderFrame(f));
    const std::array<float, 9> turn = Turn(3.0 * f);
    const std::array<float, 9> next = Turn(3.0 * (f + 1) + (f + 1 == kMissed ? 0.5 : 0.0));
    inLine.SetRotation(turn.data());
    ahead.SetRotation(turn.data());
    ahead.SetNextRotation(next.data());
    std::shared_ptr<AVFrame> a, b;
    ASSERT_TRUE(inLine.Stitch(*lenses, a, error)) << error;
    ASSERT_TRUE(ahead.Stitch(*lenses, b, error)) << error;
    EXPECT_TRUE(SamePlanes(*a, *b));
  }
  // Two planes of one size each (luma, the chroma pair): every frame but
  // the first and the missed one took both built ahead.
  EXPECT_EQ(ahead.PlansBuiltAhead(), 2 * (kFrames - 2));
  EXPECT_EQ(ahead.PlansBuiltInLine(), 2 * 2);
  EXPECT_EQ(inLine.PlansBuiltAhead(), 0);
  EXPECT_EQ(inLine.PlansBuiltInLine(), 2 * kFrames);
}

}  // namespace
