// OpenAL output through OpenAL Soft's null back end (ALSOFT_DRIVERS=null),
// which plays in real time without a sound card.
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "av_toolbox/audio_render.h"

namespace cor {
namespace {

std::vector<uint8_t> Block(int bytes) { return std::vector<uint8_t>(bytes, 0x10); }

struct RenderTest : ::testing::Test {
  void TearDown() override { render.Release(); }
  ALAudioRender render;
};

TEST(ALAudioRenderStatic, DurationAndLatencyArithmetic) {
  EXPECT_EQ(ALAudioRender::BufferDurationUs(3840, 48000, 2), 20000);
  EXPECT_EQ(ALAudioRender::BufferDurationUs(1920, 48000, 1), 20000);
  // 3 queued (1 free), 1 of them processed: 2 waiting.
  EXPECT_EQ(ALAudioRender::LatencyFromCounts(1, 1, 20000), 40000);
  EXPECT_EQ(ALAudioRender::LatencyFromCounts(4, 0, 20000), 0);
}

TEST(ALAudioRenderStatic, NegativeWaitingCountIsFatal) {
  EXPECT_DEATH(ALAudioRender::LatencyFromCounts(4, 1, 20000), "bufferProcessing");
}

TEST(ALAudioRenderStatic, NullBackEndHasADevice) {
  EXPECT_TRUE(ALAudioRender::HasOutputDevice());
}

TEST_F(RenderTest, FirstBlockFixesBufferDuration) {
  render.Configure(2, 48000);
  ASSERT_TRUE(render.IsConfigured());
  auto block = Block(3840);
  render.Write(block.data(), static_cast<int>(block.size()));
  EXPECT_EQ(render.GetBufferSize(), 3840);
  EXPECT_EQ(render.GetBufferDurationUs(), 20000);
  EXPECT_EQ(render.GetFreeBufferCount(), 3);
}

TEST_F(RenderTest, PausedLatencyCountsQueuedBuffers) {
  render.Configure(2, 48000);
  auto second = Block(192000);  // one second per buffer: nothing finishes meanwhile
  for (int i = 0; i < 3; ++i) render.Write(second.data(), static_cast<int>(second.size()));
  render.Pause();
  EXPECT_EQ(render.GetBufferDurationUs(), 1000000);
  EXPECT_EQ(render.GetLantencyUs(), 3000000);
  render.Rewind();
  EXPECT_EQ(render.GetFreeBufferCount(), 4);
  EXPECT_EQ(render.GetLantencyUs(), 0);
  EXPECT_TRUE(render.IsConfigured());
}

TEST_F(RenderTest, FifthWriteReusesAPlayedBuffer) {
  render.Configure(1, 48000);
  auto block = Block(960);  // 10 ms
  for (int i = 0; i < 6; ++i) render.Write(block.data(), static_cast<int>(block.size()));
  EXPECT_TRUE(render.IsConfigured());
  EXPECT_EQ(render.GetFreeBufferCount(), 0);
  EXPECT_LE(render.GetLantencyUs(), 40000);
}

TEST_F(RenderTest, WriteWhilePausedGivesUpAndReopensOnNextWrite) {
  render.Configure(2, 48000);
  auto block = Block(192000);
  for (int i = 0; i < 4; ++i) render.Write(block.data(), static_cast<int>(block.size()));
  render.Pause();
  // All four buffers are queued and none is played while paused: the fifth
  // Write waits for one, gives up after 500 ms and releases the output.
  render.Write(block.data(), static_cast<int>(block.size()));
  EXPECT_FALSE(render.IsConfigured());
  render.Write(block.data(), static_cast<int>(block.size()));
  EXPECT_TRUE(render.IsConfigured());
  EXPECT_EQ(render.GetFreeBufferCount(), 3);
}

TEST_F(RenderTest, ShortLastBlockIsPaddedAndLongBlockIsPlayedInPieces) {
  render.Configure(2, 48000);
  auto block = Block(3840);
  render.Write(block.data(), 3840);
  auto last = Block(1000);
  render.Write(last.data(), 1000);
  EXPECT_EQ(render.GetBufferSize(), 3840);
  EXPECT_EQ(render.GetFreeBufferCount(), 2);
  // 4000 bytes: 3840 + 160 padded, nothing of it lost.
  auto longer = Block(4000);
  render.Write(longer.data(), 4000);
  EXPECT_TRUE(render.IsConfigured());
  EXPECT_EQ(render.GetBufferSize(), 3840);
  EXPECT_EQ(render.GetFreeBufferCount(), 0);
}

TEST_F(RenderTest, GainAndPlayRequestedWhileUnconfiguredAreAppliedByWrite) {
  render.Configure(2, 48000);
  render.Release();  // keeps channels and rate for the next Write
  render.SetGain(0.0);
  render.Play();
  EXPECT_DOUBLE_EQ(render.GetGain(), 0.0);
  auto block = Block(3840);
  render.Write(block.data(), 3840);
  ASSERT_TRUE(render.IsConfigured());
  EXPECT_DOUBLE_EQ(render.GetGain(), 0.0);
  render.SetGain(0.5);
  EXPECT_DOUBLE_EQ(render.GetGain(), 0.5);
}

// The feeding thread writes while a command thread plays, pauses, rewinds and
// releases: each call sees the output whole (a ThreadSanitizer build checks
// the pair), and a write after a release opens the output again.
TEST_F(RenderTest, CommandsFromAnotherThreadWhileWriting) {
  render.Configure(1, 48000);
  std::atomic<bool> done{false};
  std::thread commands([&] {
    for (int i = 0; !done.load(); ++i) {
      switch (i % 5) {
        case 0: render.Play(); break;
        case 1: render.Pause(); break;
        case 2: render.Play(); break;
        case 3: render.Rewind(); break;
        default: render.Release(); break;
      }
      render.GetLantencyUs();
      render.GetGain();
    }
  });
  auto block = Block(960);  // 10 ms
  for (int i = 0; i < 40; ++i) render.Write(block.data(), static_cast<int>(block.size()));
  done.store(true);
  commands.join();
  render.Release();
  render.Write(block.data(), static_cast<int>(block.size()));
  EXPECT_TRUE(render.IsConfigured());
  EXPECT_EQ(render.GetBufferSize(), 960);
}

TEST(ALAudioRenderLifetime, DestroyAfterReleaseIsSilentAndConfiguredIsFatal) {
  {
    ALAudioRender render;
    render.Configure(2, 44100);
    render.Release();
  }
  EXPECT_DEATH(
      {
        ALAudioRender render;
        render.Configure(2, 44100);
      },
      "ALAudioRender not released");
}

}  // namespace
}  // namespace cor
