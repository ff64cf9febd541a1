// Shared images for the tests, as a caller would hand them over: Vulkan
// textures in the GENERAL layout (sources copied from, the destination a
// storage image), linear and host-visible here so that the test can fill
// and read them.
#pragma once

#include <memory>

#include <opencv2/core.hpp>

#include "rir/gpu_mem.h"
#include "rir/vulkan_command_buffer.h"
#include "rir/vulkan_device.h"
#include "rir/vulkan_texture.h"

namespace hdrvktest {

inline std::shared_ptr<rir::VulkanTexture> sharedImage(int cols, int rows) {
  auto device = rir::VulkanDevice::DefaultDevice();
  if (!device) return nullptr;
  auto t = std::make_shared<rir::VulkanTexture>(device);
  const rir::Status s = t->CreateTexture2D(
      VK_FORMAT_R8G8B8A8_UNORM, static_cast<uint32_t>(cols), static_cast<uint32_t>(rows),
      VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
          VK_IMAGE_USAGE_TRANSFER_DST_BIT,
      VK_IMAGE_TILING_LINEAR, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
      VK_IMAGE_LAYOUT_PREINITIALIZED, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
  if (!s.ok()) return nullptr;
  rir::VulkanCommandBuffer once(device);
  if (!once.Begin().ok()) return nullptr;
  const rir::VulkanImageLayoutTransition toGeneral{
      VK_IMAGE_LAYOUT_PREINITIALIZED, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_HOST_WRITE_BIT,
      VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_HOST_BIT,
      VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
  toGeneral.Record(once.command_buffer, t->image);
  once.End();
  if (!once.Submit(true).ok()) return nullptr;
  return t;
}

// A shared source holding a BGRA picture.
inline std::shared_ptr<rir::VulkanTexture> sharedSource(const cv::Mat& bgra) {
  auto t = sharedImage(bgra.cols, bgra.rows);
  if (t && !t->Upload(bgra, false, false).ok()) return nullptr;
  return t;
}

inline cv::Mat readShared(const std::shared_ptr<rir::VulkanTexture>& t) {
  cv::Mat m(static_cast<int>(t->Height()), static_cast<int>(t->Width()), CV_8UC4);
  if (!t->DownloadTexture(m).ok()) return cv::Mat();
  return m;
}

inline cv::Mat uniformBgra(int cols, int rows, int b, int g, int r, int a = 255) {
  return cv::Mat(rows, cols, CV_8UC4, cv::Scalar(b, g, r, a));
}

}  // namespace hdrvktest
