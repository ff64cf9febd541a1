// Bounds on what image and empty clips take from outside: an empty-clip
// audio reader refuses a sample rate it would divide by.
#include <gtest/gtest.h>

#include <memory>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "av_toolbox/frame_util.h"
#include "editor2/utils/AudioEmptyClipReader.h"
#include "player/Clip.h"

namespace {

std::string Desc(const std::shared_ptr<cor::Error>& e) { return e ? e->desc : "(none)"; }

// ---------------------------------------------------------------- empty clip

TEST(AudioEmptyClipReader, RefusesASampleRateOfZeroOrLess) {
  for (int32_t rate : {0, -1, -48000}) {
    auto clip = std::make_shared<cor::EmptyClip>(100, 0);
    clip->Build("audio", 0, 0, 0, 0);
    cor::AudioEmptyClipReader reader(clip, rate, AV_CH_LAYOUT_STEREO);
    for (int i = 0; i < 2; ++i) {
      auto s = cor::NewMediaSampleWithFrame(cor::NewAVFrame());
      const std::string desc = Desc(reader.NextSample(&s));
      EXPECT_EQ(desc, "invalid sample rate " + std::to_string(rate) + " for an empty clip")
          << rate;
      EXPECT_EQ(s, nullptr) << rate;
      reader.Reset();
    }
  }
}

}  // namespace
