/*
 * Brings up Vulkan for compute work and owns the instance, logical device, queue and command pool.
 * DefaultDevice runs the steps in their needed order under a lock: load the runtime, create the
 * instance, pick a physical device, create the logical device with one compute queue, then the
 * command pool. Each step reads members set by earlier ones, and the first failed status discards
 * the object. The remaining methods query extensions, layers, formats and memory types of the
 * instance or the picked device.
 */
#include "rir/vulkan_device.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "llog/llog.h"
#include "rir/vulkan_utils.h"
#include "vulkan_error.h"

namespace rir {
namespace {

// The mutex is allocated once and never destroyed, so it can still be locked while other static
// objects are being torn down at exit.
std::mutex& DefaultDeviceMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// Holds the shared default device. Access goes through DefaultDevice, which holds the mutex; the
// slot's own reference keeps the device alive after callers drop theirs.
std::shared_ptr<VulkanDevice>& DefaultDeviceSlot() {
  static std::shared_ptr<VulkanDevice> device;
  return device;
}

// Unpacks Vulkan's packed version: major from bit 22 up, minor in bits 12 to 21, patch in the low
// 12 bits. For example 4202627 gives 4202627 >> 22 = 1, 1026 & 0x3ff = 2 and 131, so "1.2.131".
std::string VersionText(uint32_t version) {
  return std::to_string(version >> 22) + "." + std::to_string((version >> 12) & 0x3ff) + "." +
         std::to_string(version & 0xfff);
}

// Compares whole names, so "VK_KHR_external_memory" does not match "VK_KHR_external_memory_fd".
// The length scan is bounded by the size of the fixed name array.
bool SameName(const char* listed, const std::string& name) {
  const size_t length = strnlen(listed, VK_MAX_EXTENSION_NAME_SIZE);
  return length == name.size() && std::memcmp(listed, name.data(), length) == 0;
}

// Uses Vulkan's two-call pattern, first for the count and then for the data. A failure gives an
// empty list, which callers see as no extension being supported.
std::vector<VkExtensionProperties> InstanceExtensions() {
  uint32_t count = 0;
  if (vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr) != VK_SUCCESS) return {};
  std::vector<VkExtensionProperties> list(count);
  // Only negative results are errors. VK_INCOMPLETE is positive and means the list grew between
  // the two calls; the entries that were filled in are still used.
  if (count > 0 && vkEnumerateInstanceExtensionProperties(nullptr, &count, list.data()) < 0) return {};
  // The second call may return fewer entries than the first announced, so the unfilled tail is cut
  // off.
  list.resize(count);
  return list;
}

// Works like InstanceExtensions, but for one physical device. A null handle gives an empty list,
// so asking before PickPhysicalDevice has run reports nothing as supported.
std::vector<VkExtensionProperties> DeviceExtensions(VkPhysicalDevice physical_device) {
  if (physical_device == VK_NULL_HANDLE) return {};
  uint32_t count = 0;
  if (vkEnumerateDeviceExtensionProperties(physical_device, nullptr, &count, nullptr) != VK_SUCCESS) return {};
  std::vector<VkExtensionProperties> list(count);
  if (count > 0 && vkEnumerateDeviceExtensionProperties(physical_device, nullptr, &count, list.data()) < 0) return {};
  list.resize(count);
  return list;
}

void LogLayers(const std::vector<VkLayerProperties>& layers) {
  for (const VkLayerProperties& layer : layers) {
    LLOG(INFO) << "layer name:" << layer.layerName << " specVersion:" << layer.specVersion
               << " implementationVersion:" << layer.implementationVersion << " description:" << layer.description;
  }
}

}  // namespace

// Creates the device on first use and returns the same one afterwards. The lock is held during the
// whole setup, so concurrent first callers wait and then share the result. A failure empties the
// slot and returns null, which lets a later call try again from the start.
std::shared_ptr<VulkanDevice> VulkanDevice::DefaultDevice() {
  std::lock_guard<std::mutex> lock(DefaultDeviceMutex());
  std::shared_ptr<VulkanDevice>& slot = DefaultDeviceSlot();
  if (slot) return slot;
  try {
    slot = std::make_shared<VulkanDevice>();
    rir::Status status = slot->CreateInstance();
    if (status.ok()) {
      slot->ShowPhysicalDevices();
      status = slot->PickPhysicalDevice();
    }
    if (status.ok()) status = slot->CreateLogicalDevice();
    if (status.ok()) status = slot->CreateCommandPool();
    if (!status.ok()) {
      // Dropping the only reference runs the destructor, which frees whatever the finished steps
      // had created.
      slot.reset();
      return nullptr;
    }
    slot->SetName("defaul");
    // Needs the finished logical device. A failure here is only logged, and the device is still
    // returned.
    if (InitVulkanDeviceExtensions(slot->device) != 0) {
      LLOG(ERROR) << "InitVulkanDeviceExtensions failed.";
    }
  } catch (const std::exception&) {
    // The constructor reports a runtime that does not load by throwing; this turns it into a null
    // result for the caller.
    slot.reset();
  }
  return slot;
}

// The runtime has to be loaded before any other Vulkan call in this class, so a failure throws and
// no object comes into being.
VulkanDevice::VulkanDevice() {
  if (InitVulkanRuntimeLocked() != 0) {
    LLOG(ERROR) << "vulkan runtime init fail";
    throw std::runtime_error("vulkan runtime init fail");
  }
}

// Destroys children before parents: the pool belongs to the device, and the device to the
// instance. The null checks cover a setup that stopped partway.
VulkanDevice::~VulkanDevice() {
  if (command_pool != VK_NULL_HANDLE) vkDestroyCommandPool(device, command_pool, nullptr);
  if (device != VK_NULL_HANDLE) vkDestroyDevice(device, nullptr);
  if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
}

// Asks only for extensions the loader lists, because vkCreateInstance fails as a whole if a single
// requested name is unknown. Missing ones are logged and left out.
rir::Status VulkanDevice::CreateInstance() {
  std::vector<const char*> extensions;
  for (const char* name : {"VK_KHR_external_memory_capabilities", "VK_KHR_external_semaphore_capabilities",
                           "VK_KHR_get_physical_device_properties2"}) {
    if (IsInstanceExtensionSupported(name)) {
      extensions.push_back(name);
    } else {
      LLOG(INFO) << "instance not support extension:" << name;
    }
  }
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "rir";
  app.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
  app.pEngineName = "no engine";
  app.engineVersion = VK_MAKE_VERSION(1, 0, 0);
  app.apiVersion = VK_API_VERSION_1_0;

  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo = &app;
  info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.empty() ? nullptr : extensions.data();
  VkResult result = vkCreateInstance(&info, nullptr, &instance);
  if (result != VK_SUCCESS) {
    // The output of a failed create call is undefined; null keeps the destructor from destroying
    // it.
    instance = VK_NULL_HANDLE;
    return RIR_VULKAN_FAILURE(result, "vkCreateInstance failed!");
  }
  return rir::Status();
}

// Purely diagnostic: it logs what is present and stores nothing, so a failure here does not stop
// the setup.
void VulkanDevice::ShowPhysicalDevices() {
  uint32_t count = 0;
  vkEnumeratePhysicalDevices(instance, &count, nullptr);
  if (count == 0) {
    LLOG(INFO) << "no vulkan physical device";
    return;
  }
  LLOG(INFO) << "-------vulkan physical device info--------";
  LLOG(INFO) << "device count:" << count;
  std::vector<VkPhysicalDevice> devices(count);
  if (vkEnumeratePhysicalDevices(instance, &count, devices.data()) < 0) {
    LLOG(INFO) << "vkEnumeratePhysicalDevices fail";
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(devices[i], &properties);
    LLOG(INFO) << "device " << i << " : " << properties.deviceName
               << " type: " << vulkan_utils::DeviceTypeName(properties.deviceType);
    LLOG(INFO) << "API version: " << VersionText(properties.apiVersion)
               << " driver version:" << VersionText(properties.driverVersion) << " vendorID:" << properties.vendorID
               << " deviceID:" << properties.deviceID;
  }
}

// Prefers the first discrete GPU, then the first integrated one, and otherwise falls back to index
// 0. Types {CPU, integrated, discrete} give 2, {CPU, integrated} give 1 and {CPU} gives 0. An
// empty list also gives 0, so the caller must rule that out before indexing.
int32_t VulkanDevice::ChoosePhysicalDeviceIndex(const std::vector<VkPhysicalDeviceType>& types) {
  for (VkPhysicalDeviceType wanted : {VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU}) {
    for (size_t i = 0; i < types.size(); ++i) {
      if (types[i] == wanted) return static_cast<int32_t>(i);
    }
  }
  return 0;
}

// Returns the index of the first device of exactly this type, or -1 when there is none, with no
// fallback to other types.
int32_t VulkanDevice::FindPhysicalDeviceByType(const std::vector<VkPhysicalDevice>& devices,
                                               VkPhysicalDeviceType type) {
  for (size_t i = 0; i < devices.size(); ++i) {
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(devices[i], &properties);
    if (properties.deviceType == type) return static_cast<int32_t>(i);
  }
  return -1;
}

// Sets physical_device and caches its memory properties, which FindMemoryType reads later. The
// return on a zero count comes first because the chosen index would otherwise point into an empty
// list.
rir::Status VulkanDevice::PickPhysicalDevice() {
  uint32_t count = 0;
  vkEnumeratePhysicalDevices(instance, &count, nullptr);
  if (count == 0) {
    std::fputs("no vulkan physical device\n", stdout);
    std::fflush(stdout);
    return rir::Status(rir::kVulkanError, "no vulkan physical device");
  }
  std::vector<VkPhysicalDevice> devices(count);
  VkResult result = vkEnumeratePhysicalDevices(instance, &count, devices.data());
  if (result < 0) return RIR_VULKAN_FAILURE(result, "vkEnumeratePhysicalDevices failed!");
  devices.resize(count);
  std::vector<VkPhysicalDeviceType> types;
  for (VkPhysicalDevice candidate : devices) {
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(candidate, &properties);
    types.push_back(properties.deviceType);
  }
  const int32_t index = ChoosePhysicalDeviceIndex(types);
  LLOG(INFO) << "pick physical device index:" << index;
  physical_device = devices[index];
  vkGetPhysicalDeviceMemoryProperties(physical_device, &memory_properties);
  return rir::Status();
}

// Returns the first queue family that has at least one of the given flags, or -1. With two flags
// in queue_flags, a family offering just one of them is enough.
int32_t VulkanDevice::FindQueue(uint32_t queue_flags) {
  uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(physical_device, &count, nullptr);
  if (count == 0) {
    LLOG(ERROR) << "no queue famaliy";
    return -1;
  }
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(physical_device, &count, families.data());
  for (uint32_t i = 0; i < count; ++i) {
    if ((families[i].queueFlags & queue_flags) != 0) {
      LLOG(INFO) << "queue family count:" << count << " found index:" << i;
      return static_cast<int32_t>(i);
    }
  }
  LLOG(INFO) << "queue family count:" << count << " cann't find queue family meet requirement";
  return -1;
}

// Opens the picked device with a single queue from the first compute-capable family and keeps the
// family index for CreateCommandPool.
rir::Status VulkanDevice::CreateLogicalDevice() {
  const int32_t family = FindQueue(VK_QUEUE_COMPUTE_BIT);
  if (family < 0) {
    LLOG(ERROR) << "cann't find suitable queue";
    return rir::Status(rir::kVulkanError, "cann't find suitable queue");
  }
  queue_family_index = family;

  std::vector<const char*> extensions;
  bool global_priority = false;
  // The list mixes names for different systems, such as the fd and win32 variants. The support
  // check keeps those this driver offers, since one unsupported name would make vkCreateDevice
  // fail.
  for (const char* name : {"VK_KHR_get_memory_requirements2", "VK_KHR_bind_memory2", "VK_KHR_external_memory",
                           "VK_KHR_external_semaphore", "VK_KHR_external_semaphore_fd", "VK_KHR_external_memory_fd",
                           "VK_KHR_sampler_ycbcr_conversion", "VK_EXT_global_priority",
                           "VK_KHR_external_memory_win32", "VK_NV_external_memory_win32"}) {
    if (IsDeviceExtensionSupported(name)) {
      extensions.push_back(name);
      if (std::strcmp(name, "VK_EXT_global_priority") == 0) global_priority = true;
    } else {
      LLOG(INFO) << "not support extension:" << name;
    }
  }

  const float priority = 1.0f;
  VkDeviceQueueGlobalPriorityCreateInfoEXT priority_info{};
  priority_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_GLOBAL_PRIORITY_CREATE_INFO_EXT;
  priority_info.globalPriority = VK_QUEUE_GLOBAL_PRIORITY_HIGH_EXT;
  VkDeviceQueueCreateInfo queue_info{};
  queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  // The priority structure may be chained only when its extension is enabled. It and the float
  // priority are locals that must stay alive until vkCreateDevice returns.
  queue_info.pNext = global_priority ? &priority_info : nullptr;
  queue_info.queueFamilyIndex = static_cast<uint32_t>(family);
  queue_info.queueCount = 1;
  queue_info.pQueuePriorities = &priority;

  // All features are false, so shaders may not rely on optional core features such as 64-bit
  // floats.
  enabled_features_ = VkPhysicalDeviceFeatures{};
  VkDeviceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queue_info;
  info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.empty() ? nullptr : extensions.data();
  info.pEnabledFeatures = &enabled_features_;
  VkResult result = vkCreateDevice(physical_device, &info, nullptr, &device);
  if (result != VK_SUCCESS) {
    device = VK_NULL_HANDLE;
    return RIR_VULKAN_FAILURE(result, "vkCreateDevice failed!");
  }
  // Index 0 is the only valid one because queueCount is 1. The queue belongs to the device and is
  // not destroyed separately.
  vkGetDeviceQueue(device, static_cast<uint32_t>(family), 0, &compute_queue);
  return rir::Status();
}

// Needs the device and queue_family_index from CreateLogicalDevice. Buffers from this pool can be
// submitted only to queues of that family. With flags 0 a command buffer cannot be reset on its
// own; it is freed, or the whole pool is reset.
rir::Status VulkanDevice::CreateCommandPool() {
  VkCommandPoolCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  info.flags = 0;
  info.queueFamilyIndex = static_cast<uint32_t>(queue_family_index);
  VkResult result = vkCreateCommandPool(device, &info, nullptr, &command_pool);
  if (result != VK_SUCCESS) {
    command_pool = VK_NULL_HANDLE;
    return RIR_VULKAN_FAILURE(result, "vkCreateCommandPool failed!");
  }
  return rir::Status();
}

// Enumerates again on each call, and a failed enumeration counts as not supported.
bool VulkanDevice::IsInstanceExtensionSupported(const std::string& name) {
  for (const VkExtensionProperties& extension : InstanceExtensions()) {
    if (SameName(extension.extensionName, name)) return true;
  }
  return false;
}

bool VulkanDevice::IsDeviceExtensionSupported(const std::string& name) {
  for (const VkExtensionProperties& extension : DeviceExtensions(physical_device)) {
    if (SameName(extension.extensionName, name)) return true;
  }
  return false;
}

// Finds the first memory type that is allowed by type_mask and has all the requested property
// flags, unlike FindQueue, where one flag is enough. With mask 0b1010 and flags 6, types 0 and 2
// are skipped; if type 1 has flags 1, then 1 & 6 = 0 rejects it, and type 3 with flags 7 gives 7 &
// 6 = 6, so 3 is returned. No match gives -1.
int32_t VulkanDevice::FindMemoryType(uint32_t type_mask, uint32_t property_flags) const {
  for (uint32_t i = 0; i < 32; ++i) {
    if ((type_mask & (1u << i)) == 0) continue;
    if ((memory_properties.memoryTypes[i].propertyFlags & property_flags) == property_flags) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// Tests sampling from linearly tiled images only. A format that can be sampled just with optimal
// tiling gives false.
bool VulkanDevice::IsFormatSupported(VkFormat format) {
  VkFormatProperties properties{};
  vkGetPhysicalDeviceFormatProperties(physical_device, format, &properties);
  return (properties.linearTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) != 0;
}

void VulkanDevice::ShowInstanceSupportExtensions() {
  for (const VkExtensionProperties& extension : InstanceExtensions()) {
    LLOG(INFO) << "extension name:" << extension.extensionName << " specVersion:" << extension.specVersion;
  }
}

void VulkanDevice::ShowDeviceSupportExtensions() {
  for (const VkExtensionProperties& extension : DeviceExtensions(physical_device)) {
    LLOG(INFO) << "extension name:" << extension.extensionName << " specVersion:" << extension.specVersion;
  }
}

// Returns without logging when the enumeration fails; a partial list is still shown.
void VulkanDevice::ShowInstanceSupportLayers() {
  uint32_t count = 0;
  if (vkEnumerateInstanceLayerProperties(&count, nullptr) != VK_SUCCESS) return;
  std::vector<VkLayerProperties> layers(count);
  if (count > 0 && vkEnumerateInstanceLayerProperties(&count, layers.data()) < 0) return;
  layers.resize(count);
  LogLayers(layers);
}

void VulkanDevice::ShowDeviceSupportLayers() {
  if (physical_device == VK_NULL_HANDLE) return;
  uint32_t count = 0;
  if (vkEnumerateDeviceLayerProperties(physical_device, &count, nullptr) != VK_SUCCESS) return;
  std::vector<VkLayerProperties> layers(count);
  if (count > 0 && vkEnumerateDeviceLayerProperties(physical_device, &count, layers.data()) < 0) return;
  layers.resize(count);
  LogLayers(layers);
}

}  // namespace rir
