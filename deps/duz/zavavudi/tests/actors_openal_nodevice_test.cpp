// OpenAL output when no device opens (ALSOFT_DRIVERS names no back end).
#include <gtest/gtest.h>

#include "av_toolbox/audio_render.h"

namespace cor {
namespace {

TEST(ALAudioRenderNoDevice, ConfigureFailsAndWritesAreDropped) {
  ALAudioRender render;
  render.Configure(2, 48000);
  EXPECT_FALSE(render.IsConfigured());
  std::vector<uint8_t> block(3840, 0);
  render.Write(block.data(), 3840);  // tries again, fails quietly, drops the block
  EXPECT_FALSE(render.IsConfigured());
  EXPECT_EQ(render.GetLantencyUs(), 0);
  render.SetGain(0.25);
  EXPECT_DOUBLE_EQ(render.GetGain(), 0.25);
  render.Release();
}

}  // namespace
}  // namespace cor
