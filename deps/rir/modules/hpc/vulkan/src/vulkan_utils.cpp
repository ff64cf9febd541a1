/*
 * Turns raw Vulkan integer codes into names, pixel sizes and formats by searching constant tables.
 * The name functions share one lookup helper and differ only in their table and in the text they
 * fall back on. FormatBytes searches inclusive ranges instead, and the OpenCV conversion searches
 * pairs; both log an error and return 0 when nothing matches. There is no mutable state, so the
 * functions can be called in any order.
 */
#include "rir/vulkan_utils.h"

#include "llog/llog.h"

namespace rir::vulkan_utils {
namespace {

struct NamedValue {
  int32_t value;
  const char* name;
};

// Holds no entry for 0, so VkResultName(0) yields the fallback text. Callers should ask for a name
// only after seeing a nonzero result.
constexpr NamedValue kResultNames[] = {
    {1, "NOT_READY"},
    {2, "TIMEOUT"},
    {3, "EVENT_SET"},
    {4, "EVENT_RESET"},
    {5, "INCOMPLETE"},
    {-1, "ERROR_OUT_OF_HOST_MEMORY"},
    {-2, "ERROR_OUT_OF_DEVICE_MEMORY"},
    {-3, "ERROR_INITIALIZATION_FAILED"},
    {-4, "ERROR_DEVICE_LOST"},
    {-5, "ERROR_MEMORY_MAP_FAILED"},
    {-6, "ERROR_LAYER_NOT_PRESENT"},
    {-7, "ERROR_EXTENSION_NOT_PRESENT"},
    {-8, "ERROR_FEATURE_NOT_PRESENT"},
    {-9, "ERROR_INCOMPATIBLE_DRIVER"},
    {-10, "ERROR_TOO_MANY_OBJECTS"},
    {-11, "ERROR_FORMAT_NOT_SUPPORTED"},
    {-1000000000, "ERROR_SURFACE_LOST_KHR"},
    {-1000000001, "ERROR_NATIVE_WINDOW_IN_USE_KHR"},
    {1000001003, "SUBOPTIMAL_KHR"},
    {-1000001004, "ERROR_OUT_OF_DATE_KHR"},
    {-1000003001, "ERROR_INCOMPATIBLE_DISPLAY_KHR"},
    {-1000011001, "ERROR_VALIDATION_FAILED_EXT"},
    {-1000012000, "ERROR_INVALID_SHADER_NV"},
};

constexpr NamedValue kDeviceTypeNames[] = {
    {0, "OTHER"}, {1, "INTEGRATED_GPU"}, {2, "DISCRETE_GPU"}, {3, "VIRTUAL_GPU"}};

// The named 8-bit formats; the scaled kinds have no name.
constexpr NamedValue kFormatNames[] = {
    {0, "UNDEFINED"},
    {9, "R8_UNORM"}, {10, "R8_SNORM"}, {13, "R8_UINT"}, {14, "R8_SINT"}, {15, "R8_SRGB"},
    {16, "R8G8_UNORM"}, {17, "R8G8_SNORM"}, {20, "R8G8_UINT"}, {21, "R8G8_SINT"}, {22, "R8G8_SRGB"},
    {23, "R8G8B8_UNORM"}, {24, "R8G8B8_SNORM"}, {27, "R8G8B8_UINT"}, {28, "R8G8B8_SINT"}, {29, "R8G8B8_SRGB"},
    {30, "B8G8R8_UNORM"}, {31, "B8G8R8_SNORM"}, {34, "B8G8R8_UINT"}, {35, "B8G8R8_SINT"}, {36, "B8G8R8_SRGB"},
    {37, "R8G8B8A8_UNORM"}, {38, "R8G8B8A8_SNORM"}, {41, "R8G8B8A8_UINT"}, {42, "R8G8B8A8_SINT"},
    {43, "R8G8B8A8_SRGB"},
    {44, "B8G8R8A8_UNORM"}, {45, "B8G8R8A8_SNORM"}, {48, "B8G8R8A8_UINT"}, {49, "B8G8R8A8_SINT"},
    {50, "B8G8R8A8_SRGB"},
};

constexpr NamedValue kDescriptorTypeNames[] = {
    {1, "COMBINED_IMAGE_SAMPLER"}, {2, "SAMPLED_IMAGE"},          {3, "STORAGE_IMAGE"},
    {4, "UNIFORM_TEXEL_BUFFER"},   {5, "STORAGE_TEXEL_BUFFER"},   {6, "UNIFORM_BUFFER"},
    {7, "STORAGE_BUFFER"},         {8, "UNIFORM_BUFFER_DYNAMIC"}, {9, "STORAGE_BUFFER_DYNAMIC"},
};

// Inclusive format ranges and their bytes per pixel.
struct FormatSize {
  int32_t first;
  int32_t last;
  uint32_t bytes;
};
// The ranges do not overlap, so their order does not matter. Keep it so when adding one, because
// FormatBytes returns the first hit.
constexpr FormatSize kFormatSizes[] = {
    {9, 15, 1},    {16, 22, 2},   {70, 71, 2},   {74, 76, 2},   {23, 36, 3},   {37, 50, 4},
    {98, 100, 4},  {97, 97, 8},   {101, 103, 8}, {110, 112, 8}, {104, 106, 12}, {107, 109, 16},
    {113, 115, 16}, {116, 118, 24}, {119, 121, 32},
};

// OpenCV type code -> Vulkan format.
struct TypeFormat {
  int32_t cv_type;
  int32_t format;
};
// An OpenCV type code is depth + (channels - 1) * 8. Four 8-bit channels give 0 + 3 * 8 = 24,
// which maps to format 37, R8G8B8A8_UNORM.
constexpr TypeFormat kOpencvFormats[] = {
    {0, 9}, {2, 70}, {5, 100}, {8, 16}, {10, 77}, {13, 103}, {16, 23}, {18, 84}, {21, 106}, {24, 37}, {26, 91}, {29, 109},
};

// N is deduced from the array, so a table can grow without a separate count. The result points at
// a string literal and stays valid; nullptr means no entry, and each caller must handle it.
template <size_t N>
const char* Find(const NamedValue (&table)[N], int32_t value) {
  for (const NamedValue& entry : table) {
    if (entry.value == value) return entry.name;
  }
  return nullptr;
}

}  // namespace

std::string VkResultName(int32_t result) {
  const char* name = Find(kResultNames, result);
  return name ? name : "UNKNOWN_ERROR";
}

std::string DeviceTypeName(int32_t type) {
  const char* name = Find(kDeviceTypeNames, type);
  return name ? name : "UNKNOWN_DEVICE_TYPE";
}

std::string FormatName(int32_t format) {
  const char* name = Find(kFormatNames, format);
  // The number is appended only on a miss: 11, a scaled kind, gives "unknow format:11".
  return name ? name : "unknow format:" + std::to_string(format);
}

std::string DescriptorTypeName(int32_t type) {
  const char* name = Find(kDescriptorTypeNames, type);
  return name ? name : "unknow description type:" + std::to_string(type);
}

uint32_t FormatBytes(int32_t format) {
  for (const FormatSize& range : kFormatSizes) {
    if (format >= range.first && format <= range.last) return range.bytes;
  }
  LLOG(ERROR) << "unsupport format:" << format;
  // A size of 0 marks failure, so check it before dividing by it or allocating with it.
  return 0;
}

int32_t ConvertOpencvImageType(int32_t cv_type) {
  for (const TypeFormat& entry : kOpencvFormats) {
    if (entry.cv_type == cv_type) return entry.format;
  }
  LLOG(ERROR) << "unsupport format:" << FormatName(0);
  // 0 is the UNDEFINED format, which doubles as the failure value.
  return 0;
}

}  // namespace rir::vulkan_utils
