// The four kinds of raw sensor data in a camera trailer: block type, record,
// lowest trailer version, whether a file-backed buffer may serve it, and the
// raw-data object the stabiliser receives.
#pragma once

#include <cstdint>

#include "Source/RawDataBuffer.h"
#include "Stabilization/RawData.h"

namespace orxrender {

// X(Item, block type, lowest version, lowest version of a file-backed
// buffer, raw-data object, warning before parsing). The exposure kind also
// serves the secondary exposure block (type 12).
#define ORXRENDER_RAW_DATA_KINDS(X)                                                      \
  X(RawGyroItem, 3, 2, 3, FixedGyroRawData, "get gyro raw data, but not parsed yet")     \
  X(RawExposureItem, 4, 3, 3, FixedExposureRawData,                                      \
    "get exposure raw data, but not parsed yet")                                         \
  X(RawThreeAItem, 9, 3, 3, FixedThreeARawData,                                          \
    "get ThreeARawData raw data, but not parsed yet")                                    \
  X(RawTimelapseItem, 6, 3, 3, FixedTimelapseRawData,                                    \
    "get timelapse raw data, but not parsed yet")

template <typename Item>
struct RawDataKind;

#define ORXRENDER_RAW_DATA_KIND(ItemType, block, lowest, fileBackedFrom, ObjectType, notParsed) \
  template <>                                                                                   \
  struct RawDataKind<ItemType> {                                                                \
    using Object = ObjectType;                                                                  \
    static constexpr uint8_t kBlockType = block;                                                \
    static constexpr int kLowestVersion = lowest;                                               \
    static constexpr int kFileBackedFromVersion = fileBackedFrom;                               \
    static constexpr const char* kNotParsed = notParsed;                                        \
  };
ORXRENDER_RAW_DATA_KINDS(ORXRENDER_RAW_DATA_KIND)
#undef ORXRENDER_RAW_DATA_KIND

}  // namespace orxrender
