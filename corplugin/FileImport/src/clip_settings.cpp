/*
 * Packs clip settings into the front of the host's preferences block and reads them back, both
 * directions sharing one set of offsets and flag bits and keeping no state between calls.
 */
#include "clip_settings.h"

#include <cstring>

namespace corimport {
namespace {

constexpr char kTag[4] = {'C', 'V', 's', '1'};
// Stored in projects, so renumbering a bit would change what existing blocks mean; stabilization
// with image fusion is 1 | 8 = 9.
enum Flag : uint8_t { kStabilization = 1, kDirectional = 2, kDynamicStitching = 4, kImageFusion = 8, kDrone = 16 };
constexpr std::size_t kFlagsAt = 4, kLayoutAt = 8, kAccessoryAt = 12, kDewarpAt = 16;

}  // namespace

bool StoreSettings(char* block, int32_t length, const MediaSettings& settings) {
  if (!block || length < kPrefsLength) return false;
  // Zeroed so that equal settings give identical bytes, gaps included: ApplyBlockSettings compares
  // all 24 to skip a repeated update.
  char bytes[kSettingsBytes] = {};
  std::memcpy(bytes, kTag, sizeof kTag);
  uint8_t flags = 0;
  if (settings.enable_stabilization) flags |= kStabilization;
  if (settings.enable_directional) flags |= kDirectional;
  if (settings.enable_dynamic_stitching) flags |= kDynamicStitching;
  if (settings.enable_image_fusion) flags |= kImageFusion;
  if (settings.enable_drone_flag) flags |= kDrone;
  bytes[kFlagsAt] = static_cast<char>(flags);
  std::memcpy(bytes + kLayoutAt, &settings.projection_layout, 4);
  std::memcpy(bytes + kAccessoryAt, &settings.accessory, 4);
  std::memcpy(bytes + kDewarpAt, &settings.dewarp_type, 4);
  // Stops at byte 24, leaving the dialog counter behind it intact.
  std::memcpy(block, bytes, sizeof bytes);
  return true;
}

bool LoadSettings(const void* block, int32_t length, MediaSettings& settings) {
  if (!block || length < kPrefsLength) return false;
  const auto* bytes = static_cast<const char*>(block);
  // Checked before the first assignment, so a false return leaves the caller's settings untouched.
  if (std::memcmp(bytes, kTag, sizeof kTag) != 0) return false;
  const auto flags = static_cast<uint8_t>(bytes[kFlagsAt]);
  settings.enable_stabilization = (flags & kStabilization) != 0;
  settings.enable_directional = (flags & kDirectional) != 0;
  settings.enable_dynamic_stitching = (flags & kDynamicStitching) != 0;
  settings.enable_image_fusion = (flags & kImageFusion) != 0;
  settings.enable_drone_flag = (flags & kDrone) != 0;
  // Copied bytewise because the block's address need not be aligned for int32.
  std::memcpy(&settings.projection_layout, bytes + kLayoutAt, 4);
  std::memcpy(&settings.accessory, bytes + kAccessoryAt, 4);
  std::memcpy(&settings.dewarp_type, bytes + kDewarpAt, 4);
  return true;
}

}  // namespace corimport
