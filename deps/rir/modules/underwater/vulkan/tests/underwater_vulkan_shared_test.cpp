// The shared default device from three threads at once: two underwater
// streams (host frames and textures) and a single-image HDR stream, each
// equal to its run alone. Every submission goes through the device's one
// queue lock.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "hdr_single_image/singleImageHdr.h"
#include "underwater_vulkan_fixtures.h"
#include "vulkan_test_util.h"

namespace {

constexpr int kCols = 320, kRows = 180, kFrames = 6;

std::vector<cv::Mat> Frames(int seed) {
  std::vector<cv::Mat> frames;
  for (int k = 0; k < kFrames; k++) {
    cv::Mat m;
    cv::cvtColor(uwvktest::Scene(kCols, kRows, seed + k), m, cv::COLOR_BGR2BGRA);
    frames.push_back(m);
  }
  return frames;
}

std::vector<cv::Mat> UnderwaterStream(const std::vector<cv::Mat>& frames) {
  std::vector<cv::Mat> got;
  rir::UnderwaterCorrectionVk vk;
  // A failed open gives an empty vector, which the count checks in the test turn into a failure.
  if (!vk.Init(kCols, kRows).ok()) return got;
  cv::Mat out(kRows, kCols, CV_8UC4);
  // One call more than there are frames: the empty Mat at the end flushes the stream. The first
  // call has no result yet and is not ok, so six frames make seven calls and six results.
  for (size_t k = 0; k <= frames.size(); k++) {
    // The same out is passed to every call, so without the clone the entries would share one
    // buffer and later frames would overwrite earlier results.
    if (vk.ProcessStream(k < frames.size() ? frames[k] : cv::Mat(), out).ok()) got.push_back(out.clone());
  }
  return got;
}

std::vector<cv::Mat> TextureStream(const std::shared_ptr<rir::VulkanDevice>& device, const std::vector<cv::Mat>& frames) {
  std::vector<cv::Mat> got;
  auto in = uwvktest::InputTexture(device, kCols, kRows);
  auto out = uwvktest::OutputTexture(device, kCols, kRows);
  rir::UnderwaterCorrectionVk vk;
  if (!in || !out || !vk.Init(kCols, kRows).ok()) return got;
  for (size_t k = 0; k <= frames.size(); k++) {
    const bool flush = k == frames.size();
    // The one input texture is refilled before each call; the flush passes nullptr instead and
    // uploads nothing.
    if (!flush && !in->Upload(frames[k], false, false).ok()) return got;
    if (vk.ProcessVideoTexture(flush ? nullptr : in, out).ok()) got.push_back(uwvktest::ReadTexture(device, out));
  }
  return got;
}

std::vector<cv::Mat> HdrStream(const std::vector<cv::Mat>& frames) {
  std::vector<cv::Mat> got;
  rir::singleImageHdr hdr;
  if (!hdr.open(rir::kComputeVulkan, rir::singleImageHdr::V1).ok()) return got;
  if (!hdr.setPixelFormat(rir::kPixelBGRA32).ok()) return got;
  for (size_t k = 0; k <= frames.size(); k++) {
    cv::Mat out;
    if (hdr.hdrVideoFrame(k < frames.size() ? frames[k] : cv::Mat(), out).ok()) got.push_back(out.clone());
  }
  return got;
}

// Equality is exact in every channel. ASSERT_EQ leaves only this function, which keeps a shorter b
// from being read past its end; the test still goes on to the next stream.
void ExpectSame(const std::vector<cv::Mat>& a, const std::vector<cv::Mat>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); k++) EXPECT_EQ(cv::norm(a[k], b[k], cv::NORM_INF), 0.0) << k;
}

TEST(UnderwaterVulkanShared, ThreeStreamsOnTheSharedDevice) {
  auto device = vktest::Device();
  ASSERT_TRUE(device);
  const std::vector<cv::Mat> f1 = Frames(10), f2 = Frames(20), f3 = Frames(30);
  // The references run one after another, before any thread starts.
  const auto alone1 = UnderwaterStream(f1);
  const auto alone2 = TextureStream(device, f2);
  const auto alone3 = HdrStream(f3);
  // Without these checks two empty results would compare equal and the test would pass on nothing.
  ASSERT_EQ(alone1.size(), static_cast<size_t>(kFrames));
  ASSERT_EQ(alone2.size(), static_cast<size_t>(kFrames));
  ASSERT_FALSE(alone3.empty());

  // Each thread fills one vector of its own, and the vectors are read only after the joins.
  std::vector<cv::Mat> got1, got2, got3;
  std::thread t1([&] { got1 = UnderwaterStream(f1); });
  std::thread t2([&] { got2 = TextureStream(device, f2); });
  std::thread t3([&] { got3 = HdrStream(f3); });
  t1.join();
  t2.join();
  t3.join();
  {
    SCOPED_TRACE("underwater frames");
    ExpectSame(got1, alone1);
  }
  {
    SCOPED_TRACE("underwater textures");
    ExpectSame(got2, alone2);
  }
  {
    SCOPED_TRACE("single-image HDR");
    ExpectSame(got3, alone3);
  }
}

}  // namespace
