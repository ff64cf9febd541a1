// The video texture in both modes over ffmpeg-made frames: push order,
// queue-full policies, stop, failed groups, secondary samples, and the
// loader thread's shared context (its uploads read back on the render
// thread). The loader is gated through the loaded callback.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <QOpenGLContext>

#include "Engine/Offscreen/OffscreenEnv.h"
#include "Gfx/GLFunctions.h"
#include "Media/VideoTexture.h"
#include "Source/tests/log_lines.h"
#include "av_toolbox/media_sample.h"
#include "gl_program_fixture.h"
#include "texture_kit.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace orxrender_test {
namespace {

using namespace orxrender;

constexpr int kW = 32;
constexpr int kH = 16;

std::shared_ptr<cor::MediaSample> patternSample(int index) { return SampleOf(TestsrcFrame("rgba", kW, kH, 64, index)); }

std::shared_ptr<cor::MediaSample> badSample() {
  std::shared_ptr<AVFrame> f(av_frame_alloc(), [](AVFrame* p) { av_frame_free(&p); });
  f->width = kW;
  f->height = kH;
  f->format = -1;  // what a damaged file decodes to
  return cor::NewMediaSampleWithFrame(f);
}

std::shared_ptr<MediaTextureGroup> groupOf(std::vector<std::shared_ptr<cor::MediaSample>> samples,
                                           std::vector<std::shared_ptr<cor::MediaSample>> cs = {}) {
  return std::make_shared<MediaTextureGroup>(std::make_shared<cor::VideoSampleGroup>(samples, cs));
}

// Counts loaded callbacks; while closed, holds the loader inside the callback.
class Gate {
 public:
  void Install(VideoTexture& vt) {
    vt.SetLoadedCallback([this](const std::shared_ptr<MediaTextureGroup>&) {
      std::unique_lock<std::mutex> lock(m_);
      calls_++;
      cv_.notify_all();
      cv_.wait(lock, [this] { return open_; });
    });
  }
  void Close() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = false;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  void WaitCalls(int n) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return calls_ >= n; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int calls_ = 0;
  bool open_ = true;
};

class VideoTextureTest : public GLProgramTest, public testing::WithParamInterface<bool> {
 protected:
  bool async() const { return GetParam(); }
  void SetUp() override {
    GLProgramTest::SetUp();
    vt = std::make_unique<VideoTexture>(async(), 2);
    gate.Install(*vt);
    vt->Init(ctx);
  }
  void TearDown() override {
    gate.Open();
    vt->Stop();
    vt->Deinit();
    vt.reset();
    GLProgramTest::TearDown();
  }
  // Waits until `calls` uploads were attempted, then until a group is ready.
  std::shared_ptr<MediaTextureGroup> next(int calls) {
    if (async()) gate.WaitCalls(calls);
    while (!vt->PrepareAndCheckUpdate()) std::this_thread::yield();  // the loader is past its callback
    return vt->Update();
  }
  // The pixels of a media texture's frame as this (the render) thread sees them.
  std::vector<uint8_t> pixels(const std::shared_ptr<MediaTexture>& mt) {
    auto bytes =
        ReadTexture(mt->GetFrame()->GetTextures()[0]->GetId(), GL_TEXTURE_2D, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, 4);
    gfx->ResetStateCache();
    return bytes;
  }
  std::vector<uint8_t> expected(int index) { return PackedPlane(TestsrcFrame("rgba", kW, kH, 64, index).get(), 0, kW * 4, kH); }

  std::unique_ptr<VideoTexture> vt;
  Gate gate;
};

TEST_P(VideoTextureTest, GroupsComeOutInPushOrderWithTheirPixels) {
  LogLines log;
  int calls = 0;
  for (int round = 0; round < 3; round++) {
    const int a = round * 2 + 1, b = round * 2 + 2;
    vt->PushMediaGroup(groupOf({patternSample(a)}));
    vt->PushMediaGroup(groupOf({patternSample(b)}));
    for (int index : {a, b}) {
      SCOPED_TRACE(index);
      const auto group = next(++calls);
      ASSERT_TRUE(group);
      const auto textures = group->GetMediaTextures();
      ASSERT_EQ(textures.size(), 1u);
      EXPECT_EQ(group->GetFrameTexture(0)->GetTextureData(0)->sample, group->GetSampleGroup()->samples[0]);
      // Loaded on the loader thread's shared context in asynchronous mode.
      EXPECT_EQ(pixels(textures[0]), expected(index));
      EXPECT_EQ(textures[0]->NeedsConsumeNotification(), async());
      textures[0]->NotifyConsumed();
    }
  }
  // Every drawn frame was released before its refill: no overwrite warning.
  EXPECT_EQ(Only(log.Take(), 'E'), std::vector<std::string>{});
}

TEST_P(VideoTextureTest, RefillOfAnUndrawnFrameWaitsBoundedAndGoesOn) {
  LogLines log;
  // Four groups through a ring of three frame sets, none reported drawn:
  // in asynchronous mode the fourth refills the first frame after the
  // bounded wait.
  for (int i = 1; i <= 4; i++) {
    vt->PushMediaGroup(groupOf({patternSample(i)}));
    const auto group = next(i);
    EXPECT_EQ(pixels(group->GetMediaTextures()[0]), expected(i));
  }
  const std::vector<std::string> overwrite{
      "E failed wait texture consumer drawing complete, will overwrite new content"};
  EXPECT_EQ(Only(log.Take(), 'E'), async() ? overwrite : std::vector<std::string>{});
}

TEST_P(VideoTextureTest, DropPolicyRemovesTheOldestWaitingGroup) {
  std::shared_ptr<MediaTextureGroup> first = groupOf({patternSample(1)});
  if (async()) {
    // The loader holds group 1 (state 1) inside its callback.
    gate.Close();
    vt->PushMediaGroup(first);
    gate.WaitCalls(1);
  } else {
    vt->PushMediaGroup(first);
  }
  const auto second = groupOf({patternSample(2)});
  const auto third = groupOf({patternSample(3)});
  vt->PushMediaGroup(second);
  vt->PushMediaGroup(third);
  EXPECT_EQ(vt->LoadingCount(), 2u);
  gate.Open();
  if (async()) {
    // Group 1 was being loaded and stays; group 2 waited and was dropped.
    EXPECT_EQ(next(1), first);
    EXPECT_EQ(next(2), third);
  } else {
    // Group 1 waited and was dropped.
    EXPECT_EQ(next(0), second);
    EXPECT_EQ(next(0), third);
  }
}

TEST_P(VideoTextureTest, DropPolicyAppendsWhenNothingCanBeDropped) {
  if (!async()) GTEST_SKIP() << "a group is in loading only on the loader thread";
  const auto a = groupOf({patternSample(1)}), b = groupOf({patternSample(2)}), c = groupOf({patternSample(3)});
  vt->PushMediaGroup(a);
  gate.WaitCalls(1);
  while (vt->LoadedCount() != 1) std::this_thread::yield();
  gate.Close();
  vt->PushMediaGroup(b);
  gate.WaitCalls(2);  // b is being loaded, a is loaded
  vt->PushMediaGroup(c);
  EXPECT_EQ(vt->LoadingCount() + vt->LoadedCount(), 3u);
  gate.Open();
  EXPECT_EQ(next(2), a);
  EXPECT_EQ(next(2), b);
  EXPECT_EQ(next(3), c);
}

TEST_P(VideoTextureTest, BlockPolicyWaitsForUpdateAndStopFreesIt) {
  vt->SetQueueFullPolicy(1);
  gate.Close();
  const auto a = groupOf({patternSample(1)}), b = groupOf({patternSample(2)}), c = groupOf({patternSample(3)});
  vt->PushMediaGroup(a);
  vt->PushMediaGroup(b);
  std::thread pusher([&] { vt->PushMediaGroup(c); });
  gate.Open();
  EXPECT_EQ(next(1), a);  // makes room: the pusher queues c
  pusher.join();
  EXPECT_EQ(next(2), b);
  EXPECT_EQ(next(3), c);

  // Full again; Stop releases the pusher without queuing its group.
  gate.Close();
  const auto d = groupOf({patternSample(4)}), e = groupOf({patternSample(5)}), f = groupOf({patternSample(6)});
  vt->PushMediaGroup(d);
  vt->PushMediaGroup(e);
  std::thread blocked([&] { vt->PushMediaGroup(f); });
  vt->Stop();
  blocked.join();
  EXPECT_LE(vt->LoadingCount() + vt->LoadedCount(), 2u);
  gate.Open();
}

TEST_P(VideoTextureTest, PushAfterStopIsIgnored) {
  vt->Stop();
  vt->PushMediaGroup(groupOf({patternSample(1)}));
  EXPECT_EQ(vt->LoadingCount(), 0u);
  EXPECT_FALSE(vt->PrepareAndCheckUpdate());
}

TEST_P(VideoTextureTest, FailedGroupsAreDropped) {
  const auto unsupported = SampleOf(TestsrcFrame("gray", kW, kH));
  ASSERT_TRUE(unsupported);
  for (const auto& bad : {badSample(), unsupported}) {
    SCOPED_TRACE(bad->GetFrame()->format);
    static int calls = 0;
    if (!async()) calls = 0;
    const auto failing = groupOf({bad});
    const auto good = groupOf({patternSample(7)});
    LogLines log;
    vt->PushMediaGroup(failing);
    vt->PushMediaGroup(good);
    if (async()) {
      calls += 2;
      gate.WaitCalls(calls);
    }
    // Synchronous: the failed group is dropped and the next one loads in the
    // same call.
    while (!vt->PrepareAndCheckUpdate()) std::this_thread::yield();
    const auto lines = Only(log.Take(), 'I');
    EXPECT_EQ(vt->Update(), good);
    std::string wanted = "I drop one sample group because loading failed";
    if (async()) wanted += ": " + failing->GetSampleGroup()->DebugString();
    EXPECT_NE(std::find(lines.begin(), lines.end(), wanted), lines.end());
  }
}

TEST_P(VideoTextureTest, SecondarySamplesFollowThePrimaryOnes) {
  const auto group = groupOf({patternSample(1), patternSample(2)}, {patternSample(3)});
  vt->PushMediaGroup(group);
  const auto out = next(1);
  ASSERT_EQ(out, group);
  const auto textures = out->GetMediaTextures();
  ASSERT_EQ(textures.size(), 3u);
  for (int i = 0; i < 3; i++) EXPECT_EQ(pixels(textures[static_cast<size_t>(i)]), expected(i + 1));
  ASSERT_EQ(out->GetFrameTextureCount(), 2u);
  EXPECT_EQ(out->GetFrameTexture(1)->GetTextureData(0)->mediaTexture, textures[2]);
}

INSTANTIATE_TEST_SUITE_P(Modes, VideoTextureTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Async" : "Sync"; });

class VideoTextureDeathTest : public GLProgramTest {};

TEST_F(VideoTextureDeathTest, CallerErrorsStop) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(
      {
        VideoTexture vt(false, 2);
        vt.Init(ctx);
        vt.Update();
      },
      "loadedFrameQueue_.empty");
  EXPECT_DEATH(
      {
        VideoTexture vt(false, 2);
        vt.Init(ctx);
        std::thread other([&] { vt.Deinit(); });
        other.join();
      },
      "Deinit not in same thead of init");
}

TEST_F(VideoTextureDeathTest, LoaderContextSharesTheRenderContext) {
  VideoTexture vt(true, 2);
  vt.Init(ctx);
  ASSERT_NE(vt.GetLoaderEnv(), nullptr);
  const Oryol::GfxSetup& setup = vt.GetLoaderEnv()->GetAppContext()->gfx()->GfxSetup();
  EXPECT_EQ(setup.SharedContext, QOpenGLContext::currentContext());
  EXPECT_EQ(setup.SampleCount, gfx->GfxSetup().SampleCount);
  vt.Deinit();
  EXPECT_EQ(vt.GetLoaderEnv(), nullptr);
}

}  // namespace
}  // namespace orxrender_test
