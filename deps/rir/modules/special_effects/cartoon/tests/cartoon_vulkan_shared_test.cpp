// The shared default device from two threads at once: a cartoon stream
// beside an underwater stream, and two cartoon streams, each equal to its
// run alone. Every submission goes
// through the device's one queue lock.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "cartoon_vulkan_fixtures.h"
#include "rir/underwater_correction_vulkan.h"
#include "vulkan_test_util.h"

namespace {

// The underwater stream is shorter: its analysis is slow under the thread
// sanitizer, and three frames keep it running beside the cartoon stream.
constexpr int kCols = 320, kRows = 180, kFrames = 6, kUnderwaterFrames = 3;

std::vector<cv::Mat> Frames(int seed, int code = -1, int count = kFrames) {
  std::vector<cv::Mat> frames;
  for (int k = 0; k < count; ++k) {
    cv::Mat m = cartoonvk::Colourful(kCols, kRows, seed + k);
    if (code >= 0) cv::cvtColor(m, m, code);
    frames.push_back(m);
  }
  return frames;
}

std::vector<cv::Mat> UnderwaterStream(const std::vector<cv::Mat>& frames) {
  std::vector<cv::Mat> got;
  rir::UnderwaterCorrectionVk vk;
  if (!vk.Init(kCols, kRows).ok()) return got;
  cv::Mat out(kRows, kCols, CV_8UC4);
  for (size_t k = 0; k <= frames.size(); ++k) {
    if (vk.ProcessStream(k < frames.size() ? frames[k] : cv::Mat(), out).ok()) got.push_back(out.clone());
  }
  return got;
}

void ExpectSame(const std::vector<cv::Mat>& a, const std::vector<cv::Mat>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(cv::norm(a[k], b[k], cv::NORM_INF), 0.0) << k;
}

TEST(CartoonVulkanShared, CartoonAndUnderwaterStreamsOnTheSharedDevice) {
  ASSERT_TRUE(vktest::Device());
  const std::vector<cv::Mat> cartoon = Frames(10), underwater = Frames(20, cv::COLOR_BGR2BGRA, kUnderwaterFrames);
  const auto alone1 = cartoonvk::Stream(rir::kComputeVulkan, rir::kPixelBGR24, cartoon);
  const auto alone2 = UnderwaterStream(underwater);
  ASSERT_EQ(alone1.size(), static_cast<size_t>(kFrames));
  ASSERT_EQ(alone2.size(), static_cast<size_t>(kUnderwaterFrames));
  std::vector<cv::Mat> got1, got2;
  std::thread t1([&] { got1 = cartoonvk::Stream(rir::kComputeVulkan, rir::kPixelBGR24, cartoon); });
  std::thread t2([&] { got2 = UnderwaterStream(underwater); });
  t1.join();
  t2.join();
  {
    SCOPED_TRACE("cartoon");
    ExpectSame(got1, alone1);
  }
  {
    SCOPED_TRACE("underwater");
    ExpectSame(got2, alone2);
  }
}

// Two cartoon instances at once: their drain counters and stages are their
// own, their submissions share the queue.
TEST(CartoonVulkanShared, TwoCartoonStreamsAtOnce) {
  ASSERT_TRUE(vktest::Device());
  const std::vector<cv::Mat> a = Frames(10), b = Frames(30);
  const auto aloneA = cartoonvk::Stream(rir::kComputeVulkan, rir::kPixelBGR24, a);
  const auto aloneB = cartoonvk::Stream(rir::kComputeVulkan, rir::kPixelBGR24, b);
  ASSERT_EQ(aloneA.size(), static_cast<size_t>(kFrames));
  std::vector<cv::Mat> gotA, gotB;
  std::thread ta([&] { gotA = cartoonvk::Stream(rir::kComputeVulkan, rir::kPixelBGR24, a); });
  std::thread tb([&] { gotB = cartoonvk::Stream(rir::kComputeVulkan, rir::kPixelBGR24, b); });
  ta.join();
  tb.join();
  ExpectSame(gotA, aloneA);
  ExpectSame(gotB, aloneB);
}

}  // namespace
