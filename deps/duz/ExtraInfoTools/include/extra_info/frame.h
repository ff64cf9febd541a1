// Block types, block descriptions and result codes of the camera file trailer.
#pragma once

#include <cstdint>
#include <list>

namespace extra_info {

// Result codes of the trailer layer. Any other non-zero value is the byte
// source's own code, passed through unchanged.
constexpr int kOk = 0;
constexpr int kFailed = -1;          // block missing, out of range, refused write
constexpr int kNoTrailer = -5000;    // neither a version 3 nor a version 2 trailer
constexpr int kDamaged = -50000;     // magic, version or size wrong

enum EExtraInfoVersion : int32_t {
  Version2 = 2,
  Version3 = 3,
};

// Block type codes. 0..11 match ExtraType of the metadata schema.
enum FrameType : uint8_t {
  FrameTypeAll = 0,  // never stored by the camera
  FrameTypeMetadata = 1,
  FrameTypeThumbnail = 2,
  FrameTypeGyro = 3,
  FrameTypeExposure = 4,
  FrameTypeExtThumbnail = 5,
  FrameTypeFramePts = 6,
  FrameTypeGps = 7,
  FrameTypeStarNum = 8,
  FrameType3A = 9,
  FrameTypeHighlight = 10,
  FrameType3ASimulation = 11,
  FrameTypeExposureSecondary = 12,
};

// Format codes of a block payload.
enum FrameFormat : uint8_t {
  FrameFormatRaw = 0,
  FrameFormatProtobuf = 1,
  FrameFormatJson = 2,
};

// Human readable name of a block type ("metadata", "gyro", ...).
const char* FrameTypeName(uint8_t type);

struct FrameEntry {
  uint8_t type = 0;
  uint8_t format = 0;
  int32_t offset = 0;  // payload start, from the trailer start
  int32_t length = 0;  // payload length
};

struct TrailerInfo {
  int32_t version = 0;
  int64_t start = 0;
  int32_t size = 0;
  std::list<FrameEntry> entries;  // file order, first written first
};

// Layout constants.
constexpr int kMagicSize = 32;
constexpr char kEndMagic[] = "8db42d694ccc418790edff439fe026bf";
constexpr char kGyroMagic[] = "9c792b1ac55c40418d36ffb0d1d16b58";
constexpr int kV3HeaderSize = 6;
constexpr int kV3EndSize = 72;
constexpr int kV2EndSize = 40;
constexpr int kV2GyroHeaderSize = 44;

}  // namespace extra_info
