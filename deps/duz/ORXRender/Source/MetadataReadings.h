// How the camera metadata values (little-endian byte strings) are read, and
// which keys the extra-info asset reads which way.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Source/RawDataBuffer.h"
#include "extra_info/metadata.h"

namespace orxrender {

enum class MetadataReading {
  kFlag,            // the first byte; 0 for an empty value
  kInt32,           // first min(length, 4) bytes, missing high bytes 0
  kWholeInt32,      // the first 4 bytes; shorter values read 0
  kUInt32AsDouble,  // the first 4 bytes unsigned, as double; shorter: 0
  kInt64,           // first min(length, 8) bytes, missing bytes 0, signed
  kTwoInt32,        // bytes 0-3 and 4-7; shorter than 8 bytes: 0 and 0
  kFourInt32,       // four groups of 4 bytes; a group not held reads 0
  kText,            // all bytes as they are
  kGyroSample,      // one 56-byte RawGyroItem
};

// X(key, reading), in the order the asset's readers are listed. A key read
// two ways has two rows ("sub_media_type": zero-filled in IsBulletTime, whole
// in GetSubMediaType).
#define ORXRENDER_METADATA_KEY_READINGS(X) \
  X("is_selfie", kFlag)                    \
  X("is_steadix_online", kFlag)            \
  X("is_dewarp", kFlag)                    \
  X("zephyr_status_mode", kInt32)          \
  X("frame_rate", kInt32)                  \
  X("total_frames", kInt32)                \
  X("battery_type", kInt32)                \
  X("cam_posture", kInt32)                 \
  X("fov_type", kInt32)                    \
  X("gyro_filter_type", kInt32)            \
  X("gyro_type", kInt32)                   \
  X("sub_media_type", kInt32)              \
  X("sub_media_type", kWholeInt32)         \
  X("total_time", kUInt32AsDouble)         \
  X("first_frame_timestamp", kInt64)       \
  X("dimension", kTwoInt32)                \
  X("resolution_size", kTwoInt32)          \
  X("window_crop_info", kFourInt32)        \
  X("offset", kText)                       \
  X("original_offset", kText)              \
  X("serial_number", kText)                \
  X("fw_version", kText)                   \
  X("camera_type", kText)                  \
  X("gyro", kGyroSample)

struct MetadataKeyReading {
  const char* key;
  MetadataReading reading;
};

#define ORXRENDER_KEY_READING_ROW(key, reading) MetadataKeyReading{key, MetadataReading::reading},
inline constexpr MetadataKeyReading kMetadataKeyReadings[] = {
    ORXRENDER_METADATA_KEY_READINGS(ORXRENDER_KEY_READING_ROW)};
#undef ORXRENDER_KEY_READING_ROW

bool ReadFlag(const extra_info::MetadataValue& v);
int32_t ReadInt32(const extra_info::MetadataValue& v);
int32_t ReadWholeInt32(const extra_info::MetadataValue& v);
double ReadUInt32AsDouble(const extra_info::MetadataValue& v);
int64_t ReadInt64(const extra_info::MetadataValue& v);
std::array<int32_t, 2> ReadTwoInt32(const extra_info::MetadataValue& v);
std::array<int32_t, 4> ReadFourInt32(const extra_info::MetadataValue& v);
std::string ReadText(const extra_info::MetadataValue& v);
RawGyroItem ReadGyroSample(const extra_info::MetadataValue& v);

}  // namespace orxrender
