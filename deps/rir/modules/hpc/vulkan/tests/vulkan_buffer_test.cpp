/*
 * Exercises host transfers into and out of a VulkanBuffer, and the creation of a VulkanSampler, on
 * the shared test device. The buffer tests write known bytes, read them back and compare, both for
 * whole images and for single channels of a four-channel interleaved layout. Others check that bad
 * sizes, channels and memory flags produce status codes instead of transfers. Stderr is captured
 * around the expected failures. The sampler test covers normalised and pixel coordinates and one
 * combination Vulkan does not allow.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <opencv2/core.hpp>
#include <vector>

#include "rir/vulkan_buffer.h"
#include "rir/vulkan_sampler.h"
#include "vulkan_test_util.h"

namespace {

// Uses EXPECT because gtest's ASSERT macros return void and cannot be used in a function that
// returns a value. A failed creation therefore still returns the buffer, with the test marked as
// failed.
std::shared_ptr<rir::VulkanBuffer> MakeBuffer(uint32_t size) {
  auto buffer = std::make_shared<rir::VulkanBuffer>(vktest::Device());
  EXPECT_TRUE(buffer->Create(size, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                             VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
                  .ok());
  return buffer;
}

TEST(VulkanBuffer, CreateFillsDescriptor) {
  ASSERT_NE(vktest::Device(), nullptr);
  auto buffer = MakeBuffer(16);
  EXPECT_EQ(buffer->descriptor_type, 6u);
  EXPECT_EQ(buffer->descriptor_buffer_info.buffer, buffer->buffer());
  EXPECT_EQ(buffer->descriptor_buffer_info.offset, 0u);
  EXPECT_EQ(buffer->descriptor_buffer_info.range, 16u);
  EXPECT_EQ(buffer->size(), 16u);
  testing::internal::CaptureStderr();
  // A buffer can be created only once: the second call returns -4 and leaves the first size in
  // place.
  EXPECT_EQ(buffer->Create(32, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 6).code, -4);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(buffer->size(), 16u);
}

TEST(VulkanBuffer, NoMemoryTypeWithTheFlags) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  // A flag no memory type has: protected memory.
  ASSERT_EQ(device->FindMemoryType(~0u, VK_MEMORY_PROPERTY_PROTECTED_BIT), -1);
  rir::VulkanBuffer buffer(device);
  testing::internal::CaptureStderr();
  // The buffer handle is made before its memory type is looked up, since the requirements come
  // from the handle. On this failure the handle therefore exists, while the memory and the
  // descriptor stay null.
  rir::Status status = buffer.Create(16, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, VK_MEMORY_PROPERTY_PROTECTED_BIT, 6);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status.code, -60);
  EXPECT_EQ(status.message, "memory requirement not match");
  EXPECT_NE(err.find("memory requirement not match"), std::string::npos);
  EXPECT_NE(buffer.buffer(), VK_NULL_HANDLE);
  EXPECT_EQ(buffer.memory(), VK_NULL_HANDLE);
  EXPECT_EQ(buffer.descriptor_buffer_info.buffer, VK_NULL_HANDLE);
}

TEST(VulkanBuffer, RawBytesKeepTheRest) {
  ASSERT_NE(vktest::Device(), nullptr);
  auto buffer = MakeBuffer(16);
  // A filler that differs from the values 1 to 8 shows whether the shorter upload touches bytes 8
  // to 15.
  std::vector<uint8_t> all(16, 0xEE);
  ASSERT_TRUE(buffer->Upload(all.data(), 16).ok());
  const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(buffer->Upload(eight, 8).ok());
  std::vector<uint8_t> back(16, 0);
  ASSERT_TRUE(buffer->Download(back.data(), 16).ok());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(back[i], i + 1);
  for (int i = 8; i < 16; ++i) EXPECT_EQ(back[i], 0xEE);
}

TEST(VulkanBuffer, TransfersBeyondTheBufferAreRefused) {
  ASSERT_NE(vktest::Device(), nullptr);
  auto buffer = MakeBuffer(16);
  // One byte more than the buffer holds, the smallest size that must be refused.
  std::vector<uint8_t> big(17, 7);
  testing::internal::CaptureStderr();
  EXPECT_EQ(buffer->Upload(big.data(), 17).code, rir::kInvalidParam);
  EXPECT_EQ(buffer->Download(big.data(), 17).code, rir::kInvalidParam);
  cv::Mat image(3, 2, CV_8UC3, cv::Scalar::all(1));  // 18 bytes
  EXPECT_EQ(buffer->Upload(image).code, rir::kInvalidParam);
  EXPECT_EQ(buffer->Download(image).code, rir::kInvalidParam);
  // Single-channel transfers address every fourth element, so the room needed is that of the full
  // four-channel image: 1 * 5 * 4 = 20, over the 16 available.
  cv::Mat one(1, 5, CV_8UC1);  // needs 20 bytes in four-channel layout
  EXPECT_EQ(buffer->Upload(one, 0).code, rir::kInvalidParam);
  EXPECT_EQ(buffer->Download(one, 0).code, rir::kInvalidParam);
  // Two pixels need only 2 * 4 = 8 bytes, so the size fits and the channel index alone causes the
  // refusal. Valid channels are 0 to 3.
  cv::Mat small(1, 2, CV_8UC1);
  EXPECT_EQ(buffer->Download(small, 4).code, rir::kInvalidParam);  // no channel 4
  // Two channels starting at 3 would occupy channels 3 and 4, and the latter belongs to the next
  // pixel.
  cv::Mat pair(1, 2, CV_8UC2);
  EXPECT_EQ(buffer->Upload(pair, 3).code, rir::kInvalidParam);  // two bytes past channel 3
  cv::Mat empty;
  EXPECT_EQ(buffer->Download(empty).code, rir::kInvalidParam);
  cv::Mat wide(4, 4, CV_8UC1, cv::Scalar::all(3));
  // The view's rows are 2 bytes wide but 4 bytes apart, so one straight copy of its 4 bytes would
  // take pixels from outside the view.
  cv::Mat roi = wide(cv::Rect(0, 0, 2, 2));  // not continuous
  EXPECT_EQ(buffer->Upload(roi).code, rir::kInvalidParam);
  testing::internal::GetCapturedStderr();
  std::vector<uint8_t> back(17, 0);
  ASSERT_TRUE(buffer->Download(back.data(), 16).ok());
  // The extra byte is a guard: it stays 0 only if the download wrote no more than 16 bytes.
  EXPECT_EQ(back[16], 0);
}

TEST(VulkanBuffer, ImageRoundTrip) {
  ASSERT_NE(vktest::Device(), nullptr);
  cv::Mat image(7, 5, CV_16UC3);
  cv::randu(image, 0, 65535);
  // 7 * 5 pixels of 6 bytes each make 210 bytes, an exact fit.
  auto buffer = MakeBuffer(static_cast<uint32_t>(image.total() * image.elemSize()));
  ASSERT_TRUE(buffer->Upload(image).ok());
  cv::Mat back(7, 5, CV_16UC3, cv::Scalar::all(0));
  ASSERT_TRUE(buffer->Download(back).ok());
  EXPECT_EQ(cv::norm(image, back, cv::NORM_INF), 0.0);
}

TEST(VulkanBuffer, ChannelUploadWritesOnlyItsBytes) {
  ASSERT_NE(vktest::Device(), nullptr);
  auto buffer = MakeBuffer(8);
  std::vector<uint8_t> fill(8, 0x11);
  ASSERT_TRUE(buffer->Upload(fill.data(), 8).ok());
  // With channel 2 of one-byte elements, pixel p lands at byte p * 4 + 2, so 0xAA goes to byte 2
  // and 0xBB to byte 6. The other bytes must keep 0x11.
  cv::Mat one = (cv::Mat_<uint8_t>(1, 2) << 0xAA, 0xBB);
  ASSERT_TRUE(buffer->Upload(one, 2).ok());
  uint8_t back[8] = {};
  ASSERT_TRUE(buffer->Download(back, 8).ok());
  const uint8_t expected[8] = {0x11, 0x11, 0xAA, 0x11, 0x11, 0x11, 0xBB, 0x11};
  EXPECT_EQ(std::memcmp(back, expected, 8), 0);
}

TEST(VulkanBuffer, ChannelDownloadOfFloats) {
  ASSERT_NE(vktest::Device(), nullptr);
  const int rows = 3;
  const int cols = 4;
  cv::Mat four(rows, cols, CV_32FC4);
  cv::randu(four, -10.0, 10.0);
  auto buffer = MakeBuffer(static_cast<uint32_t>(four.total() * four.elemSize()));
  ASSERT_TRUE(buffer->Upload(four).ok());
  // Splitting on the host gives an independent reference for what each channel download should
  // return.
  std::vector<cv::Mat> planes;
  cv::split(four, planes);
  for (int channel = 0; channel < 4; ++channel) {
    cv::Mat one(rows, cols, CV_32FC1, cv::Scalar::all(0));
    ASSERT_TRUE(buffer->Download(one, channel).ok());
    // The exact comparison is valid because the floats are only copied, never computed on.
    EXPECT_EQ(cv::norm(one, planes[channel], cv::NORM_INF), 0.0) << channel;
  }
  // A three-channel host image into channels 1..3.
  cv::Mat three(rows, cols, CV_32FC3, cv::Scalar(1, 2, 3));
  ASSERT_TRUE(buffer->Upload(three, 1).ok());
  cv::Mat back(rows, cols, CV_32FC4);
  ASSERT_TRUE(buffer->Download(back).ok());
  std::vector<cv::Mat> after;
  cv::split(back, after);
  // Channel 0 lies before the start channel, so it must still hold the random values uploaded
  // first.
  EXPECT_EQ(cv::norm(after[0], planes[0], cv::NORM_INF), 0.0);
  // Channel 3 receives the host image's last channel, which is 3 throughout; the count is of
  // pixels that differ.
  EXPECT_EQ(cv::countNonZero(after[3] != 3.0f), 0);
}

TEST(VulkanSampler, ValidForBothCoordinateKinds) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  rir::VulkanSampler normalised(device);
  // The fourth argument selects unnormalised coordinates; false means the shader samples in the 0
  // to 1 range.
  ASSERT_TRUE(normalised.Create(VK_FILTER_LINEAR, VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_REPEAT, false, 0).ok());
  EXPECT_NE(normalised.sampler(), VK_NULL_HANDLE);
  EXPECT_EQ(normalised.descriptor_image_info.sampler, normalised.sampler());
  EXPECT_EQ(normalised.descriptor_image_info.imageView, VK_NULL_HANDLE);
  EXPECT_EQ(normalised.descriptor_type, 0u);
  EXPECT_EQ(normalised.create_info().mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
  // The device enables no anisotropy, so the sampler asks for none.
  EXPECT_EQ(device->EnabledFeatures().samplerAnisotropy, VK_FALSE);
  EXPECT_EQ(normalised.create_info().anisotropyEnable, VK_FALSE);
  EXPECT_EQ(normalised.create_info().borderColor, VK_BORDER_COLOR_INT_OPAQUE_BLACK);

  // Vulkan ties unnormalised coordinates to equal minifying and magnifying filters, nearest
  // mipmapping, a clamping address mode and no anisotropy. The checks below confirm that the
  // derived settings follow.
  rir::VulkanSampler pixels(device);
  ASSERT_TRUE(
      pixels.Create(VK_FILTER_NEAREST, VK_FILTER_NEAREST, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, true, 0).ok());
  EXPECT_EQ(pixels.create_info().unnormalizedCoordinates, VK_TRUE);
  EXPECT_EQ(pixels.create_info().anisotropyEnable, VK_FALSE);
  EXPECT_EQ(pixels.create_info().mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);

  // Unnormalised coordinates with a repeating address mode cannot make a valid sampler.
  rir::VulkanSampler invalid(device);
  testing::internal::CaptureStderr();
  rir::Status status = invalid.Create(VK_FILTER_NEAREST, VK_FILTER_NEAREST, VK_SAMPLER_ADDRESS_MODE_REPEAT, true, 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(status.code, -60);
  // A failed creation leaves both the sampler and its descriptor entry null, so no stale handle
  // can be bound.
  EXPECT_EQ(invalid.sampler(), VK_NULL_HANDLE);
  EXPECT_EQ(invalid.descriptor_image_info.sampler, VK_NULL_HANDLE);
}

}  // namespace
