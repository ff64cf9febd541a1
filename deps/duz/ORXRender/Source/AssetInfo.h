// Everything an asset knows about its recording, as one flat record of
// optional members: a member is absent until the asset sets it, and readers
// test presence before they use a value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orxrender {

// "window_crop_info": the four integers in stored order, each optional.
struct WindowCropInfo {
  std::optional<int32_t> srcWidth;
  std::optional<int32_t> srcHeight;
  std::optional<int32_t> dstWidth;
  std::optional<int32_t> dstHeight;
};

struct AssetInfo {
  std::optional<bool> isVideo;
  std::optional<bool> isCameraNativeFile;
  std::optional<bool> isBulletTime;
  std::optional<double> frameRate;        // frames per second
  std::optional<std::string> offset;      // the lens offset ("offset")
  std::optional<std::string> cameraName;  // name of the camera descriptor
  std::optional<std::string> originalOffset;   // "original_offset"
  std::optional<std::string> firmwareVersion;  // "fw_version"
  WindowCropInfo windowCropInfo;               // "window_crop_info"
  std::optional<bool> isSelfie;                // "is_selfie"
};

}  // namespace orxrender
