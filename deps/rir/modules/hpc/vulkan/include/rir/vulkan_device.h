// The Vulkan device of the process: instance, the physical device chosen for
// compute work, a logical device with one compute queue and its command pool.
// One default device per process, made on first use by DefaultDevice and kept
// alive by every Vulkan object made on it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rir/status.h"
#include "rir/vulkan_runtime.h"

namespace rir {

class VulkanDevice {
 public:
  // The default device, created on the first call (and again after a failed
  // creation); empty when no usable device exists.
  static std::shared_ptr<VulkanDevice> DefaultDevice();

  // Loads the Vulkan runtime; throws std::runtime_error("vulkan runtime init
  // fail") when it cannot.
  VulkanDevice();
  ~VulkanDevice();
  VulkanDevice(const VulkanDevice&) = delete;
  VulkanDevice& operator=(const VulkanDevice&) = delete;

  rir::Status CreateInstance();
  void ShowPhysicalDevices();
  rir::Status PickPhysicalDevice();
  rir::Status CreateLogicalDevice();
  // First queue family sharing a bit with the mask, or -1.
  int32_t FindQueue(uint32_t queue_flags);
  rir::Status CreateCommandPool();
  void SetName(const std::string& name) { name_ = name; }
  const std::string& Name() const { return name_; }

  bool IsInstanceExtensionSupported(const std::string& name);
  bool IsDeviceExtensionSupported(const std::string& name);
  // Lowest memory type allowed by the mask whose flags hold every requested
  // flag; -1 when none does.
  int32_t FindMemoryType(uint32_t type_mask, uint32_t property_flags) const;
  // Linear tiling of the format supports sampled images.
  bool IsFormatSupported(VkFormat format);
  // First device of the list of the given type, or -1.
  int32_t FindPhysicalDeviceByType(const std::vector<VkPhysicalDevice>& devices, VkPhysicalDeviceType type);
  // The choice among devices of these types: first discrete GPU, else first
  // integrated GPU, else 0.
  static int32_t ChoosePhysicalDeviceIndex(const std::vector<VkPhysicalDeviceType>& types);

  void ShowInstanceSupportExtensions();
  void ShowInstanceSupportLayers();
  void ShowDeviceSupportExtensions();
  void ShowDeviceSupportLayers();

  // The features the logical device was created with (all off).
  const VkPhysicalDeviceFeatures& EnabledFeatures() const { return enabled_features_; }
  // The one lock of the shared compute queue and command pool.
  std::mutex& QueueMutex() { return queue_mutex_; }

  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice physical_device = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue compute_queue = VK_NULL_HANDLE;
  int32_t queue_family_index = -1;
  VkCommandPool command_pool = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties memory_properties{};

 private:
  std::string name_;
  VkPhysicalDeviceFeatures enabled_features_{};
  std::mutex queue_mutex_;
};

}  // namespace rir
