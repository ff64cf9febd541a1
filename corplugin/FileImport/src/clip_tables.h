// What the importer tells the host about the files it takes, written once as
// data: the file formats with their pixel formats, the presets of the
// information record and the VR overrides by footage kind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "importer_host_api.h"

namespace corimport {

// One file format offered to the host, in index order, with the pixel format
// its frames come in. Each file type is offered once, with all its
// extensions.
struct FileFormat {
  int32_t fileType;
  const char* name;                 // format name and short name
  const char* extensions[2];        // platform extensions (null: none more)
  int32_t pixelFormat;
};

inline constexpr FileFormat kFileFormats[] = {
    // Plain MP4 files reach the importer as videos.
    {importer_api::kFileTypeVideo, "Corvana Video File", {"corv", "mp4"}, importer_api::kPixelFormatYuv420Planar},
    {importer_api::kFileTypePhoto, "Corvana Image File", {"corp", nullptr}, importer_api::kPixelFormatBgra},
};

// The pixel format of a file type: planar YUV 4:2:0 for videos, BGRA for
// everything else.
constexpr int32_t PixelFormatOf(int32_t fileType) {
  for (const FileFormat& format : kFileFormats)
    if (format.fileType == fileType) return format.pixelFormat;
  return importer_api::kPixelFormatBgra;
}
static_assert(PixelFormatOf(importer_api::kFileTypeVideo) == importer_api::kPixelFormatYuv420Planar);
static_assert(PixelFormatOf(importer_api::kFileTypePhoto) == importer_api::kPixelFormatBgra);

// The 360-degree fields of the information record.
struct VrFields {
  int32_t projection;      // 1 equirectangular, 0 none
  int32_t stereoType;      // 0 mono, 2 side by side
  int32_t horizontalView;  // degrees
  int32_t verticalView;
};

// Every clip starts as an equirectangular mono 360 x 180 picture.
inline constexpr VrFields kVrPreset = {1, 0, 360, 180};

// The overrides by footage, first matching row only. kAny matches every
// source media type; a row with bulletTime matches bullet-time clips of any
// type. Negative fields keep the preset.
inline constexpr int32_t kAny = -1;
inline constexpr int32_t kKeep = -1;
struct VrOverride {
  int32_t sourceMediaType;
  bool bulletTime;
  VrFields fields;
};
inline constexpr VrOverride kVrOverrides[] = {
    {1, false, {0, 2, 180, kKeep}},          // 180-degree 3D footage, side by side
    {2, false, {0, 0, kKeep, kKeep}},        // camera type 7 footage, flat
    {kAny, true, {0, 0, kKeep, kKeep}},      // bullet time, flat
};

// The hub's camera type of a file without a camera record (a camera file
// whose trailer is damaged or cut off): its frames are the unstitched lens
// pair, described without a 360-degree projection.
inline constexpr int32_t kNoCameraRecord = 100;

// The information record's other presets.
struct InfoPresets {
  int32_t accessModesFromVersion6;  // access modes at interface version 6 and later (else 0)
  int32_t field50;
  int64_t field54;
  uint8_t hasDataRate;
};
inline constexpr InfoPresets kInfoPresets = {2, 0, 1, 1};

// The information record's alpha type of frames without an alpha channel.
inline constexpr uint8_t kAlphaNone = 5;

// The host's sample type of 32-bit float audio.
inline constexpr int32_t kAudioSampleFloat32 = 6;

}  // namespace corimport
