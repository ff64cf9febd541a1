/*
 * Textures are created, filled from OpenCV images, copied on the device and read back, with exact
 * equality as the test of success. Pixels travel by two paths: directly, by mapping the memory of
 * a linear image, or through stage buffers, where the host touches only the buffer and a recorded
 * command moves the data to or from the image. LinearTexture and OptimalTexture build the textures
 * for these two paths. On the staged path the order is upload, record, submit, then download. The
 * remaining tests pin down which requests are refused, with which code, and what state the texture
 * is left in.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "rir/vulkan_command_buffer.h"
#include "rir/vulkan_texture.h"
#include "rir/vulkan_utils.h"
#include "vulkan_test_util.h"

namespace {

using rir::VulkanTexture;

constexpr uint32_t kLinearUsage =
    VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
constexpr uint32_t kHostVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;

// The memory is host visible and the tiling linear, so the host can map the image and find its
// rows. The preinitialized layout lets pixels written by the host survive the first layout
// transition. A failure is recorded but the texture is still returned, so callers go on with their
// own checks.
std::shared_ptr<VulkanTexture> LinearTexture(uint32_t format, uint32_t width, uint32_t height) {
  auto texture = std::make_shared<VulkanTexture>(vktest::Device());
  rir::Status status = texture->CreateTexture2D(format, width, height, kLinearUsage, VK_IMAGE_TILING_LINEAR,
                                                kHostVisible, VK_IMAGE_LAYOUT_PREINITIALIZED,
                                                VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
  EXPECT_TRUE(status.ok()) << status;
  return texture;
}

// Optimal tiling has no row layout the host could rely on, so these textures exchange pixels
// through stage buffers. Storage usage is added to match the storage image descriptor. The initial
// layout is undefined, as there is no content to keep.
std::shared_ptr<VulkanTexture> OptimalTexture(uint32_t format, uint32_t width, uint32_t height) {
  auto texture = std::make_shared<VulkanTexture>(vktest::Device());
  rir::Status status = texture->CreateTexture2D(
      format, width, height, kLinearUsage | VK_IMAGE_USAGE_STORAGE_BIT, VK_IMAGE_TILING_OPTIMAL,
      VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_IMAGE_LAYOUT_UNDEFINED, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
  EXPECT_TRUE(status.ok()) << status;
  return texture;
}

cv::Mat Random(int rows, int cols, int type) {
  cv::Mat image(rows, cols, type);
  // The upper bound is exclusive, so bytes run from 0 to 254, 16-bit values from 0 to 65534, and
  // floats stay below 1. CV_MAT_DEPTH drops the channel count, so CV_32FC4 is treated like
  // CV_32FC1.
  cv::randu(image, 0, CV_MAT_DEPTH(type) == CV_32F ? 1.0 : (CV_MAT_DEPTH(type) == CV_16U ? 65535 : 255));
  return image;
}

TEST(VulkanTexture, CreationRules) {
  ASSERT_NE(vktest::Device(), nullptr);
  auto texture = LinearTexture(VK_FORMAT_R8G8B8A8_UNORM, 8, 4);
  EXPECT_TRUE(texture->IsAllocated());
  EXPECT_TRUE(texture->OwnsMemory());
  EXPECT_EQ(texture->descriptor_image_info.imageView, texture->image_view);
  EXPECT_EQ(texture->descriptor_image_info.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  EXPECT_EQ(texture->descriptor_image_info.sampler, VK_NULL_HANDLE);
  const VkImage first = texture->image;
  // The bare numbers are Vulkan enum values: 1 is linear tiling, 8 the preinitialized layout and 2
  // a sampled image descriptor. The second creation is refused before it changes anything, so the
  // image stays the same and the width remains 8 instead of becoming 2.
  rir::Status again = texture->CreateTexture2D(VK_FORMAT_R8_UNORM, 2, 2, kLinearUsage, 1, kHostVisible, 8, 2);
  EXPECT_EQ(again.code, -4);
  EXPECT_EQ(again.message, "resources is allocated");
  EXPECT_EQ(texture->image, first);
  EXPECT_EQ(texture->width, 8u);

  VulkanTexture none(vktest::Device());
  testing::internal::CaptureStderr();
  // Format 0 is VK_FORMAT_UNDEFINED, which has no pixel size. It is refused before an image is
  // made.
  rir::Status status = none.CreateTexture2D(0, 4, 4, kLinearUsage, 1, kHostVisible, 8, 2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status.code, -60);
  EXPECT_EQ(status.message, "unsupported format");
  EXPECT_NE(err.find("unsupported pixel format:0"), std::string::npos) << err;
  EXPECT_NE(err.find("vulkan_texture.cpp:"), std::string::npos) << err;
  EXPECT_EQ(none.image, VK_NULL_HANDLE);
  EXPECT_FALSE(none.IsAllocated());

  // Storage images are described in the general layout they are used in.
  auto storage = OptimalTexture(VK_FORMAT_R8G8B8A8_UNORM, 4, 4);
  EXPECT_EQ(storage->descriptor_image_info.imageLayout, VK_IMAGE_LAYOUT_GENERAL);
  // A view of another format over the same image, with the extra flag some callers pass.
  VulkanTexture viewed(vktest::Device());
  // Required memory flags of 0 accept whichever memory type the image allows. The view format
  // differs from the image format but has the same 32 bits per pixel, which is what makes the two
  // compatible.
  ASSERT_TRUE(viewed
                  .CreateTexture2D(VK_FORMAT_R8G8B8A8_UNORM, 4, 4, kLinearUsage, VK_IMAGE_TILING_OPTIMAL, 0,
                                   VK_IMAGE_LAYOUT_UNDEFINED, 2, true, VK_FORMAT_R8G8B8A8_UINT)
                  .ok());
  EXPECT_NE(viewed.image_view, VK_NULL_HANDLE);
  // A creation that failed after making its image leaves it for the next attempt to release.
  VulkanTexture retried(vktest::Device());
  testing::internal::CaptureStderr();
  // No memory type here offers the protected property for this image, so creation stops between
  // making the image and allocating its memory. The texture then holds an image without memory and
  // counts as not allocated.
  rir::Status no_memory = retried.CreateTexture2D(VK_FORMAT_R8G8B8A8_UNORM, 4, 4, kLinearUsage, 0,
                                                  VK_MEMORY_PROPERTY_PROTECTED_BIT, VK_IMAGE_LAYOUT_UNDEFINED, 2);
  const std::string no_memory_err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(no_memory.message, "memory requirement not match");
  EXPECT_NE(no_memory_err.find("memory requirement not match"), std::string::npos);
  EXPECT_NE(retried.image, VK_NULL_HANDLE);
  EXPECT_EQ(retried.memory, VK_NULL_HANDLE);
  EXPECT_FALSE(retried.IsAllocated());
  // Because the texture does not count as allocated, this call is not refused with -4 and can
  // complete with any suitable memory.
  ASSERT_TRUE(retried.CreateTexture2D(VK_FORMAT_R8G8B8A8_UNORM, 4, 4, kLinearUsage, 0, 0, 0, 2).ok());
  EXPECT_NE(retried.memory, VK_NULL_HANDLE);
  // A view format of another size cannot view the image.
  VulkanTexture misfit(vktest::Device());
  testing::internal::CaptureStderr();
  rir::Status status_misfit = misfit.CreateTexture2D(VK_FORMAT_R8G8B8A8_UNORM, 4, 4, kLinearUsage,
                                                     VK_IMAGE_TILING_OPTIMAL, 0, VK_IMAGE_LAYOUT_UNDEFINED, 2,
                                                     VK_FORMAT_R8_UNORM);
  testing::internal::GetCapturedStderr();
  // The view has 8 bits per pixel against 32 in the image. Unlike the failed memory match above,
  // this failure leaves no image behind.
  EXPECT_EQ(status_misfit.code, -60);
  EXPECT_EQ(misfit.image, VK_NULL_HANDLE);
}

// lavapipe has no 3-channel 8-bit or 16-bit images: such textures fail.
TEST(VulkanTexture, ThreeChannelFormatsFailHere) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  testing::internal::CaptureStderr();
  // The two types fail at different places. The 8-bit one converts to a real Vulkan format and is
  // turned down by vkCreateImage, while the 16-bit one is already refused as an unsupported
  // format, before Vulkan is asked.
  const int32_t rgb8 = rir::vulkan_utils::ConvertOpencvImageType(CV_8UC3);
  const int32_t rgb16 = rir::vulkan_utils::ConvertOpencvImageType(CV_16UC3);
  VulkanTexture eight(device);
  rir::Status status8 = eight.CreateTexture2D(rgb8, 16, 16, kLinearUsage, VK_IMAGE_TILING_LINEAR, kHostVisible,
                                              VK_IMAGE_LAYOUT_PREINITIALIZED, 2);
  VulkanTexture sixteen(device);
  rir::Status status16 = sixteen.CreateTexture2D(rgb16, 16, 16, kLinearUsage, VK_IMAGE_TILING_LINEAR,
                                                 kHostVisible, VK_IMAGE_LAYOUT_PREINITIALIZED, 2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rgb8, VK_FORMAT_R8G8B8_UNORM);
  EXPECT_EQ(status8.code, -60);
  EXPECT_EQ(status8.message, "ERROR_FORMAT_NOT_SUPPORTED vkCreateImage failed!");
  EXPECT_NE(err.find("vulkan error -11 :ERROR_FORMAT_NOT_SUPPORTED vkCreateImage failed!"), std::string::npos) << err;
  EXPECT_EQ(eight.image, VK_NULL_HANDLE);
  EXPECT_EQ(status16.code, -60);
  EXPECT_EQ(status16.message, "unsupported format");
  EXPECT_EQ(sixteen.image, VK_NULL_HANDLE);
}

struct DirectCase {
  int cv_type;
  uint32_t width;
  uint32_t height;
};

TEST(VulkanTexture, DirectRoundTrips) {
  ASSERT_NE(vktest::Device(), nullptr);
  // Widths and formats are mixed so that rows have uneven lengths, such as 37 bytes for 37
  // single-byte pixels or 42 for 21 pixels of 16 bits. A linear image may pad its rows, so a copy
  // that ignored the row pitch would shift every row after the first.
  const DirectCase cases[] = {{CV_8UC4, 1000, 3}, {CV_8UC4, 37, 5}, {CV_8UC1, 37, 5},  {CV_8UC2, 10, 3},
                              {CV_16UC1, 21, 3},  {CV_32FC1, 13, 7}, {CV_32FC4, 9, 4}, {CV_32FC2, 3, 3}};
  for (const DirectCase& c : cases) {
    const int32_t format = rir::vulkan_utils::ConvertOpencvImageType(c.cv_type);
    auto texture = LinearTexture(format, c.width, c.height);
    const cv::Mat image = Random(static_cast<int>(c.height), static_cast<int>(c.width), c.cv_type);
    // The first flag asks for the stage buffer and the second for an automatic choice. With both
    // false the image memory is mapped directly.
    ASSERT_TRUE(texture->Upload(image, false, false).ok());
    // The target starts at zero, so a download that wrote nothing could not pass for a correct
    // one. A maximum difference of 0 then means that every element is equal.
    cv::Mat back(image.size(), image.type(), cv::Scalar::all(0));
    ASSERT_TRUE(texture->Download(back).ok());
    EXPECT_EQ(cv::norm(image, back, cv::NORM_INF), 0.0) << c.cv_type << " " << c.width;
  }
}

TEST(VulkanTexture, DirectTransfersCheckTheHostImage) {
  ASSERT_NE(vktest::Device(), nullptr);
  auto texture = LinearTexture(VK_FORMAT_R8G8B8A8_UNORM, 8, 4);
  testing::internal::CaptureStderr();
  // One row short of the texture. Neither direction may accept it, since copying four rows would
  // run past the end of the host image.
  cv::Mat small(3, 8, CV_8UC4);
  EXPECT_EQ(texture->Upload(small, false, false).code, rir::kInvalidParam);
  EXPECT_EQ(texture->DownloadTexture(small).code, rir::kInvalidParam);
  cv::Mat wrong_type(4, 8, CV_8UC3);
  EXPECT_EQ(texture->DownloadTexture(wrong_type).code, rir::kInvalidParam);
  cv::Mat floats(4, 8, CV_32FC1);
  EXPECT_EQ(texture->DownloadTexture(floats, 0).code, rir::kInvalidParam);  // channel size differs
  // Channels of this texture are numbered 0 to 3, so 4 is just out of range even though the size
  // and depth of the image fit.
  cv::Mat one(4, 8, CV_8UC1);
  EXPECT_EQ(texture->DownloadTexture(one, 4).code, rir::kInvalidParam);
  testing::internal::GetCapturedStderr();
}

TEST(VulkanTexture, ChannelTransfers) {
  ASSERT_NE(vktest::Device(), nullptr);
  const int rows = 5;
  const int cols = 7;
  auto texture = LinearTexture(VK_FORMAT_R8G8B8A8_UNORM, cols, rows);
  const cv::Mat base = Random(rows, cols, CV_8UC4);
  ASSERT_TRUE(texture->Upload(base, false, false).ok());
  const cv::Mat alpha = Random(rows, cols, CV_8UC1);
  // Only the byte at offset 3 of each pixel is written. The comparison below shows that the other
  // three channels still hold the base image.
  ASSERT_TRUE(texture->Upload(alpha, 3, false, false).ok());
  cv::Mat back(rows, cols, CV_8UC4);
  ASSERT_TRUE(texture->DownloadTexture(back).ok());
  std::vector<cv::Mat> before;
  std::vector<cv::Mat> after;
  cv::split(base, before);
  cv::split(back, after);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(cv::norm(before[k], after[k], cv::NORM_INF), 0.0) << k;
  EXPECT_EQ(cv::norm(alpha, after[3], cv::NORM_INF), 0.0);
  // A three-channel image at channel 0 writes bytes 0..2 of every pixel.
  const cv::Mat rgb = Random(rows, cols, CV_8UC3);
  ASSERT_TRUE(texture->Upload(rgb, 0, false, false).ok());
  cv::Mat rgb_back(rows, cols, CV_8UC3);
  ASSERT_TRUE(texture->Download(rgb_back, 0).ok());
  EXPECT_EQ(cv::norm(rgb, rgb_back, cv::NORM_INF), 0.0);
  // Alpha must have survived the three-channel upload, which stops one byte short of it in each
  // pixel.
  cv::Mat alpha_back(rows, cols, CV_8UC1);
  ASSERT_TRUE(texture->Download(alpha_back, 3).ok());
  EXPECT_EQ(cv::norm(alpha, alpha_back, cv::NORM_INF), 0.0);

  // Channel 1 of a four-channel float texture.
  auto floats = LinearTexture(VK_FORMAT_R32G32B32A32_SFLOAT, cols, rows);
  const cv::Mat four = Random(rows, cols, CV_32FC4);
  ASSERT_TRUE(floats->Upload(four, false, false).ok());
  const cv::Mat one = Random(rows, cols, CV_32FC1);
  // With 4-byte channels, channel 1 begins at byte 4 of a 16-byte pixel. Planes 0 and 2 on either
  // side are compared with the original to show that the write did not spill over.
  ASSERT_TRUE(floats->Upload(one, 1, false, false).ok());
  cv::Mat four_back(rows, cols, CV_32FC4);
  ASSERT_TRUE(floats->Download(four_back).ok());
  std::vector<cv::Mat> planes;
  cv::split(four_back, planes);
  std::vector<cv::Mat> original;
  cv::split(four, original);
  EXPECT_EQ(cv::norm(planes[1], one, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(planes[0], original[0], cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(planes[2], original[2], cv::NORM_INF), 0.0);
}

TEST(VulkanTexture, DirectTransferNeedsAMappableLinearImage) {
  ASSERT_NE(vktest::Device(), nullptr);
  auto texture = OptimalTexture(VK_FORMAT_R8G8B8A8_UNORM, 4, 4);
  const cv::Mat image = Random(4, 4, CV_8UC4);
  testing::internal::CaptureStderr();
  rir::Status status = texture->Upload(image, false, true);  // automatic, no stage buffer: direct
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status.code, -60);
  EXPECT_EQ(status.message, "ERROR_MEMORY_MAP_FAILED vkMapMemory failed!");
  EXPECT_NE(err.find("vulkan error -5 :ERROR_MEMORY_MAP_FAILED vkMapMemory failed!"), std::string::npos) << err;
  // The staging path asked for without a stage buffer.
  testing::internal::CaptureStderr();
  // When staging is demanded outright, a missing buffer is an error for whole images and for
  // single channels alike. There is no silent fall back to the direct path.
  EXPECT_EQ(texture->Upload(image, true, false).code, -60);
  EXPECT_EQ(texture->Upload(image, 0, true, false).code, -60);
  testing::internal::GetCapturedStderr();
}

// Upload through the in stage buffer, copy into the image and out to the out
// stage buffer on the device, read back.
TEST(VulkanTexture, StagingRoundTrip) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  const int rows = 19;
  const int cols = 23;
  auto texture = OptimalTexture(VK_FORMAT_R8G8B8A8_UNORM, cols, rows);
  // Creates the in buffer with a transition that starts from the undefined layout, which is right
  // because the image has no content before the copy.
  texture->CreateUploadStageBuffer(VK_IMAGE_LAYOUT_UNDEFINED);
  // The out transition starts from the layout given here, so the image must be in it when the copy
  // to the out buffer runs, that is, after the copy from the in buffer.
  texture->CreateStageBuffer(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  ASSERT_NE(texture->in_stage_buffer, nullptr);
  ASSERT_NE(texture->out_stage_buffer, nullptr);
  // 19 rows of 23 pixels at 4 bytes each make 1748 bytes.
  EXPECT_EQ(texture->in_stage_buffer->size(), 4u * rows * cols);
  EXPECT_EQ(texture->in_transition_before->old_layout, VK_IMAGE_LAYOUT_UNDEFINED);
  EXPECT_EQ(texture->out_transition->old_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  const cv::Mat image = Random(rows, cols, CV_8UC4);
  ASSERT_TRUE(texture->Upload(image, false, true).ok());  // automatic: the stage buffer
  const cv::Mat alpha = Random(rows, cols, CV_8UC1);
  // The return code is not success, yet the channel has been written into the stage buffer, and
  // the expected image below counts on that. What is left to the caller is recording the copy from
  // the buffer into the image.
  EXPECT_EQ(texture->Upload(alpha, 3, true, false).code, rir::kNotImplement);  // staged channel: buffer only

  rir::VulkanCommandBuffer command(device);
  ASSERT_TRUE(command.Begin().ok());
  // The order matters: the image has to be filled from the in buffer before it is copied to the
  // out buffer.
  texture->CopyFromStageBuffer(command.command_buffer);
  texture->CopyToStageBuffer(command.command_buffer);
  ASSERT_EQ(command.End(), VK_SUCCESS);
  // The download below reads the out buffer on the host, so the recorded copies have to be
  // complete by then.
  ASSERT_TRUE(command.Submit(true).ok());

  cv::Mat back(rows, cols, CV_8UC4);
  ASSERT_TRUE(texture->Download(back).ok());
  std::vector<cv::Mat> sent;
  cv::split(image, sent);
  // The expected image is the first upload with its fourth channel replaced by the later alpha
  // plane, so both writes to the stage buffer are checked at once.
  sent[3] = alpha;
  cv::Mat expected;
  cv::merge(sent, expected);
  EXPECT_EQ(cv::norm(expected, back, cv::NORM_INF), 0.0);
  cv::Mat channel(rows, cols, CV_8UC1);
  ASSERT_TRUE(texture->Download(channel, 3).ok());
  EXPECT_EQ(cv::norm(alpha, channel, cv::NORM_INF), 0.0);
}

TEST(VulkanTexture, StageCopiesNeedTheirBuffers) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  auto texture = OptimalTexture(VK_FORMAT_R8G8B8A8_UNORM, 4, 4);
  rir::VulkanCommandBuffer command(device);
  ASSERT_TRUE(command.Begin().ok());
  testing::internal::CaptureStderr();
  // Without their buffers both calls log a message and leave the command buffer usable, as ending
  // and submitting it still succeed.
  texture->CopyToStageBuffer(command.command_buffer);
  texture->CopyFromStageBuffer(command.command_buffer);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(command.End(), VK_SUCCESS);
  ASSERT_TRUE(command.Submit(true).ok());
  EXPECT_NE(err.find("no out stage buffer, cann't copy to stage buffer"), std::string::npos);
  EXPECT_NE(err.find("no in stage buffer, cann't copy from stage buffer"), std::string::npos);
}

TEST(VulkanTexture, CopyToAnotherTexture) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  const int rows = 6;
  const int cols = 9;
  auto source = LinearTexture(VK_FORMAT_R8G8B8A8_UNORM, cols, rows);
  auto destination = OptimalTexture(VK_FORMAT_R8G8B8A8_UNORM, cols, rows);
  // The out transition begins in the transfer destination layout because that is where the copy
  // from the other texture leaves this image.
  destination->CreateStageBuffer(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  const cv::Mat image = Random(rows, cols, CV_8UC4);
  ASSERT_TRUE(source->Upload(image, false, true).ok());
  rir::VulkanCommandBuffer command(device);
  ASSERT_TRUE(command.Begin().ok());
  // Starting from the preinitialized layout keeps the pixels the host has just written. Starting
  // from undefined would allow the driver to drop them. The host write access and host stage make
  // the upload visible to the commands that follow.
  const rir::VulkanImageLayoutTransition source_general{
      VK_IMAGE_LAYOUT_PREINITIALIZED, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_HOST_WRITE_BIT, VK_ACCESS_MEMORY_READ_BIT,
      VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
  // The destination is about to be overwritten, so its old content may be discarded.
  const rir::VulkanImageLayoutTransition destination_general{
      VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL, 0, VK_ACCESS_MEMORY_READ_BIT,
      VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
  // Both images are brought to the general layout before the copy is recorded, so CopyTo finds
  // source and destination in the same layout.
  source_general.Record(command.command_buffer, source->image);
  destination_general.Record(command.command_buffer, destination->image);
  source->CopyTo(command.command_buffer, destination);
  destination->CopyToStageBuffer(command.command_buffer);
  ASSERT_EQ(command.End(), VK_SUCCESS);
  ASSERT_TRUE(command.Submit(true).ok());
  cv::Mat back(rows, cols, CV_8UC4);
  ASSERT_TRUE(destination->Download(back).ok());
  EXPECT_EQ(cv::norm(image, back, cv::NORM_INF), 0.0);

  // A smaller destination is refused and nothing is recorded.
  auto small = OptimalTexture(VK_FORMAT_R8G8B8A8_UNORM, cols - 1, rows);
  rir::VulkanCommandBuffer second(device);
  ASSERT_TRUE(second.Begin().ok());
  testing::internal::CaptureStderr();
  source->CopyTo(second.command_buffer, small);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("copy destination is smaller"), std::string::npos);
  ASSERT_EQ(second.End(), VK_SUCCESS);
}

TEST(VulkanTexture, Win32ExternalMemoryIsNotSupportedHere) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  VulkanTexture texture(device);
  rir::win32::Handle handle = nullptr;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  rir::Status status = texture.CreateWin32ExternalTexture2D(
      VK_FORMAT_R8G8B8A8_UNORM, 8, 8, kLinearUsage, VK_IMAGE_TILING_OPTIMAL, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
      VK_IMAGE_LAYOUT_UNDEFINED, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, &handle);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status.code, -60);
  EXPECT_EQ(status.message, "VK_external_memory_win32 is not supported.");
  // This refusal reaches the caller through the status alone, and neither stream gets a line.
  EXPECT_EQ(out + err, "");
  EXPECT_EQ(texture.image, VK_NULL_HANDLE);
  EXPECT_EQ(handle, nullptr);
  EXPECT_FALSE(texture.IsAllocated());
  // A format without a size is refused first.
  testing::internal::CaptureStderr();
  // The message shows the order of the checks: a format without a pixel size is noticed before the
  // lack of Win32 support.
  EXPECT_EQ(texture.CreateWin32ExternalTexture2D(0, 8, 8, 0, 0, 0, 0, 2, &handle).message, "unsupported format");
  testing::internal::GetCapturedStderr();
  // An allocated texture refuses.
  auto allocated = LinearTexture(VK_FORMAT_R8G8B8A8_UNORM, 4, 4);
  // The code is -4 and not the -60 of missing support, so the check for an existing allocation
  // comes before the support check too.
  EXPECT_EQ(allocated->CreateWin32ExternalTexture2D(VK_FORMAT_R8G8B8A8_UNORM, 4, 4, 0, 0, 0, 0, 2, &handle).code, -4);
}

}  // namespace
