// A clip's settings kept in the host's preferences block, so that the
// editor stores them with its project and hands them back when the project
// is opened again (in this process or another).
//
// The block is 32 bytes; its last eight hold the dialog counter (byte
// offset 24). The settings take the 24 bytes before it:
//   0..3    the tag "CVs1" (a block without it carries no settings)
//   4       flags: 1 stabilisation, 2 directional, 4 dynamic stitching,
//           8 image fusion, 16 drone mount
//   5..7    0
//   8..11   projection layout, 12..15 accessory, 16..19 dewarp type
//           (int32, this machine's byte order)
//   20..23  0
#pragma once

#include <cstddef>
#include <cstdint>

#include "CorMedia/MediaSourceHub.h"

namespace corimport {

inline constexpr int32_t kPrefsLength = 32;
inline constexpr std::size_t kCounterOffset = 24;
inline constexpr std::size_t kSettingsBytes = 24;

// Writes settings into the first 24 bytes of a block of at least 32 bytes;
// false (nothing written) for a shorter block.
bool StoreSettings(char* block, int32_t length, const MediaSettings& settings);
// The settings a block carries; false when it carries none.
bool LoadSettings(const void* block, int32_t length, MediaSettings& settings);

}  // namespace corimport
