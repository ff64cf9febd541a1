// The handles' frame pipeline on real GL: at depth 1 a frame is acquired in
// the frame it was submitted, at depth 2 one frame late (pixels of the
// right frame checked), and an item not released blocks the next submit.
#include <gtest/gtest.h>

#include "Algo/BufferItemQueue.h"
#include "filter_test_kit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

constexpr int kW = 40;
constexpr int kH = 24;

using BufferItemQueueTest = FilterTest;

// EXPECT and not ASSERT, since ASSERT returns void and this function returns a Mat.
cv::Mat downloaded(BufferItem& item) {
  cv::Mat down(kH, kW, CV_8UC4);
  EXPECT_TRUE(item.buffer->DownloadData(down.data, kW * kH * 4));
  return down;
}

// At depth 2, frame 0 leaves one item free and nothing to acquire. Frame 1 takes the last free
// item and Acquire hands out frame 0; its release makes room for frame 2.
TEST_F(BufferItemQueueTest, EachAcquireGivesTheFrameSubmittedDepthMinusOneFramesBefore) {
  for (int depth : {1, 2}) {
    SCOPED_TRACE(depth);
    BufferItemQueue queue(depth);
    ASSERT_TRUE(queue.Allocate(kW, kH, 2, 0, ctx));
    EXPECT_EQ(queue.FreeCount(), depth);
    std::vector<cv::Mat> frames;
    for (int frame = 0; frame < 4; frame++) {
      SCOPED_TRACE(frame);
      // Seeds 10 to 13 and 20 to 23 give each frame its own noise, so a frame delivered too early
      // or too late shows in the pixels.
      frames.push_back(RampAndNoise(kW, kH, unsigned(10 * depth + frame)));
      Target target = PictureTarget(frames.back());
      Oryol::PooledPass pass = PassOf(target);
      ASSERT_TRUE(queue.Submit(target.texture, {&pass}));
      const int lag = depth - 1;
      if (frame < lag) {
        EXPECT_EQ(queue.FreeCount(), 1);
        EXPECT_EQ(queue.Acquire(), nullptr) << "nothing while the pipeline fills";
        continue;
      }
      EXPECT_EQ(queue.FreeCount(), 0);
      const std::shared_ptr<BufferItem> item = queue.Acquire();
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(MaxLevelDifference(downloaded(*item), frames[size_t(frame - lag)], true), 0.0);
      EXPECT_TRUE(queue.Release(item));
      // The released item must be free again, neither lost nor counted twice.
      EXPECT_EQ(queue.FreeCount() + queue.BusyCount(), depth);
    }
  }
}

// At depth 2, two submits use up both items. Acquiring one leaves one busy, one held and none
// free, so the next submit must fail until the held item is released.
TEST_F(BufferItemQueueTest, AnItemNotReleasedMakesTheNextSubmitFail) {
  for (int depth : {1, 2}) {
    SCOPED_TRACE(depth);
    BufferItemQueue queue(depth);
    queue.Allocate(kW, kH, 2, 0, ctx);
    const Target target = PictureTarget(Constant(kW, kH, {10, 20, 30, 255}));
    Oryol::PooledPass pass = PassOf(target);
    std::shared_ptr<BufferItem> held;
    for (int frame = 0; frame < depth; frame++) ASSERT_TRUE(queue.Submit(target.texture, {&pass}));
    held = queue.Acquire();
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(queue.Submit(target.texture, {&pass})) << "the acquired item was never released";
    // The held item counts as neither free nor busy, hence depth - 1.
    EXPECT_EQ(queue.BusyCount(), depth - 1) << "a refused submit queues nothing";
    queue.Release(held);
    EXPECT_TRUE(queue.Submit(target.texture, {&pass}));
  }
}

}  // namespace
}  // namespace orxrender_test
