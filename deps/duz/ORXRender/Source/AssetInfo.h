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

// "resolution_size": two integers, each optional.
struct ResolutionSize {
  std::optional<int32_t> width;
  std::optional<int32_t> height;
};

struct AssetInfo {
  std::optional<bool> isVideo;
  std::optional<bool> isCameraNativeFile;
  std::optional<bool> isZephyr180Mode;
  std::optional<bool> isEquirectangular;
  std::optional<bool> isBulletTime;
  std::optional<bool> isStaticTimelapse;
  std::optional<bool> isPlaneContent;
  std::optional<bool> hasVideoTrack;
  std::optional<bool> hasAudioTrack;
  std::optional<int32_t> width;
  std::optional<int32_t> height;
  std::optional<double> frameRate;  // frames per second
  std::optional<double> duration;   // seconds
  std::optional<std::string> videoCodecName;
  std::optional<std::string> path;
  std::optional<std::string> offset;      // the lens offset ("offset")
  std::optional<std::string> cameraName;  // name of the camera descriptor
  std::optional<int32_t> gyroDataSize;
  std::optional<int32_t> exposureDataSize;
  std::optional<std::string> projectionType;  // "equirectangular", "cubemap", ...
  std::optional<std::string> stereoMode;      // "mono", "left-right", "top-bottom"
  std::optional<std::string> originalOffset;  // "original_offset"
  std::optional<std::string> serialNumber;    // "serial_number"
  std::optional<std::string> firmwareVersion;  // "fw_version"
  std::optional<int32_t> subMediaType;         // "sub_media_type"
  std::optional<int32_t> totalFrames;          // "total_frames"
  WindowCropInfo windowCropInfo;               // "window_crop_info"
  std::optional<bool> isSelfie;                // "is_selfie"
  std::optional<bool> isSteadixOnline;         // "is_steadix_online"
  std::optional<int32_t> planeRotationDegree;
  std::optional<bool> isDewarp;           // "is_dewarp"
  std::optional<int32_t> batteryType;     // "battery_type"
  std::optional<int32_t> cameraPosture;   // "cam_posture"
  ResolutionSize resolutionSize;          // "resolution_size"
  std::optional<int32_t> fovType;         // "fov_type"
  std::optional<double> bitRate;          // whole container, bits per second
  std::optional<double> videoBitRate;
  std::optional<double> audioBitRate;
  std::optional<double> audioDuration;    // seconds
  std::optional<int32_t> audioChannels;
  std::optional<uint64_t> audioChannelLayout;  // FFmpeg's layout bits
  std::optional<int32_t> audioSampleRate;
  std::optional<std::string> audioCodecName;
  std::optional<int32_t> lensType;
  std::optional<int32_t> lensVariant;
  std::optional<int32_t> lensCount;
  std::optional<int32_t> gyroFilterType;  // "gyro_filter_type"
  std::optional<int32_t> gyroType;        // "gyro_type"
};

}  // namespace orxrender
