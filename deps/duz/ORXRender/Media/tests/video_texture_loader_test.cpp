// The video texture's asynchronous mode when its loader thread cannot make
// an offscreen context (every pooled surface in use): pushes fail at once,
// under either queue-full policy, instead of waiting for a loader that does
// not exist.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "Core/private/qt/qtPlatform.h"
#include "Media/VideoTexture.h"
#include "Source/tests/log_lines.h"
#include "av_toolbox/media_sample.h"
#include "gl_program_fixture.h"
#include "texture_kit.h"
#include "llog_testing/wait_limit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

std::shared_ptr<MediaTextureGroup> patternGroup(int index) {
  return std::make_shared<MediaTextureGroup>(std::make_shared<cor::VideoSampleGroup>(
      std::vector<std::shared_ptr<cor::MediaSample>>{SampleOf(TestsrcFrame("rgba", 32, 16, 64, index))},
      std::vector<std::shared_ptr<cor::MediaSample>>{}));
}

class VideoTextureLoaderTest : public GLProgramTest {};

TEST_F(VideoTextureLoaderTest, PushesFailAtOnceWhenTheLoaderContextCannotBeMade) {
  std::vector<QOffscreenSurface*> held;
  for (const bool multisample : {false, true})
    while (QOffscreenSurface* s = Oryol::OffscreenSurfacePoolAcquire(multisample)) held.push_back(s);
  VideoTexture vt(true, 2);
  {
    LogLines log;
    vt.Init(ctx);
    const auto errors = Only(log.Take(), 'E');
    EXPECT_NE(std::find(errors.begin(), errors.end(), "E failed to create the loader's offscreen context"), errors.end());
  }
  for (QOffscreenSurface* s : held) Oryol::OffscreenSurfacePoolRelease(s);
  ASSERT_EQ(vt.GetLoaderEnv(), nullptr);

  // More groups than the queue holds: the blocking policy would wait for a
  // free place that no loader ever makes.
  vt.SetQueueFullPolicy(1);
  auto pushes = std::async(std::launch::async, [&] {
    int queued = 0;
    for (int i = 0; i < 4; i++) queued += vt.PushMediaGroup(patternGroup(i)) ? 1 : 0;
    return queued;
  });
  const bool ended = pushes.wait_for(std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * 30))) == std::future_status::ready;
  if (!ended) vt.Stop();  // frees a waiting pusher
  EXPECT_TRUE(ended) << "a push waited for the missing loader";
  EXPECT_EQ(pushes.get(), 0);
  vt.SetQueueFullPolicy(0);
  EXPECT_FALSE(vt.PushMediaGroup(patternGroup(5)));
  EXPECT_EQ(vt.LoadingCount(), 0u);
  EXPECT_FALSE(vt.PrepareAndCheckUpdate());
  vt.Stop();
  vt.Deinit();
}

}  // namespace
}  // namespace orxrender_test
