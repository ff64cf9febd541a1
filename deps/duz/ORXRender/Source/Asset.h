// orxrender::Asset: the render engine's view of one recording (a camera
// video or photo, a plain media file, or the metadata trailer of such a
// file). Frame sources, lens and gyro functions, the stabiliser and the
// application reach a file only through it.
//
// Assets are created with their address and a network id, parsed by their
// owner on one thread, and only then shared (std::shared_ptr). They have no
// locks: the operations that change an asset (Parse, Close, CreateExtraInfo,
// Save, SetExtraMetadata, RemoveExtraMetadata, WriteFrame) must not overlap
// any other call on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Source/AssetInfo.h"
#include "Source/AssetOperations.h"
#include "extra_info/frame.h"
#include "extra_info/metadata.h"

namespace orxrender {

class CorvanaCamera;
class ExtraInfoAsset;
class GyroRawData;
class ExposureRawData;
class TimelapseRawData;
class ThreeARawData;

// The network id that means "none was given" (the smallest 32-bit integer,
// held in 64 bits).
inline constexpr int64_t kNoNetworkId = -2147483648LL;

// Bits of the Parse argument and of the metadata lookups.
enum MetadataOption : int32_t {
  ExtraMetadata = 0x1,   // the camera metadata trailer
  Exif = 0x100,          // a photo's Exif block
  Xmp = 0x200,           // a photo's XMP packet
  MediaInfo = 0x10000,   // the container and its streams
};

// The bits a read trailer adds to an asset's word of read options.
inline constexpr int32_t kTrailerReadOptions = 0x1D;

// Seconds from the first frame; a duration of exactly 0 means the whole block.
struct RawDataRange {
  double start = 0;
  double duration = 0;
};

class Asset {
 public:
  virtual ~Asset() = default;

#define ORXRENDER_ASSET_DECLARE(result, name, params, args, qual, kind, fallback) \
  virtual result name params qual = 0;
  ORXRENDER_ASSET_OPERATIONS(ORXRENDER_ASSET_DECLARE)
#undef ORXRENDER_ASSET_DECLARE
};

// Number of operations after the destructor.
#define ORXRENDER_ASSET_COUNT_ONE(...) +1
inline constexpr int kAssetOperationCount = 0 ORXRENDER_ASSET_OPERATIONS(ORXRENDER_ASSET_COUNT_ONE);
#undef ORXRENDER_ASSET_COUNT_ONE

}  // namespace orxrender
