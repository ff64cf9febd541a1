// The key strings of the metadata map. Each is defined once here.
#pragma once

namespace extra_info {

// X(constant, key text), in declaration order.
#define EXTRA_INFO_METADATA_KEYS(X)                    \
  X(kSerialNumber, "serial_number")                    \
  X(kCameraType, "camera_type")                        \
  X(kFwVersion, "fw_version")                          \
  X(kFileType, "file_type")                            \
  X(kOffset, "offset")                                 \
  X(kOriginalOffset, "original_offset")                \
  X(kIp, "ip")                                         \
  X(kCreationTime, "creation_time")                    \
  X(kExportTime, "export_time")                        \
  X(kFileSize, "file_size")                            \
  X(kTotalTime, "total_time")                          \
  X(kGyro, "gyro")                                     \
  X(kGps, "gps")                                       \
  X(kOrientation, "orientation")                       \
  X(kHdrState, "hdr_state")                            \
  X(kHdrIdentifier, "hdr_identifier")                  \
  X(kTriggerSource, "trigger_source")                  \
  X(kDimension, "dimension")                           \
  X(kImageTranslate, "image_translate")                \
  X(kFrameRate, "frame_rate")                          \
  X(kGammaMode, "gamma_mode")                          \
  X(kThumbnailGyroInfo, "thumbnail_gyro_info")         \
  X(kFirstFrameTimestamp, "first_frame_timestamp")     \
  X(kFilter, "filter")                                 \
  X(kBefilter, "befilter")                             \
  X(kEuler, "euler")                                   \
  X(kEulerEnable, "euler_enable")                      \
  X(kRmPurple, "rm_purple")                            \
  X(kGyroCalibrateMode, "gyro_calibrate_mode")         \
  X(kLogoType, "logo_type")                            \
  X(kAdjustFilters, "adjust_filters")                  \
  X(kLutFilter, "lut_filter")                          \
  X(kOffsetConvertStates, "offset_convert_states")     \
  X(kSubMediaType, "sub_media_type")                   \
  X(kFileGroupInfoIndex, "file_group_info_index")      \
  X(kFileGroupInfoIdentify, "file_group_info_identify") \
  X(kWindowCropInfo, "window_crop_info")               \
  X(kGyroDelayTime, "gyro_delay_time")                 \
  X(kSweepTime, "sweep_time")                          \
  X(kTimelapseInterval, "timelapse_interval")          \
  X(kZephyrStatusMode, "zephyr_status_mode")           \
  X(kZephyrStatusId, "zephyr_status_id")               \
  X(kOriginalOffset3d, "original_offset_3d")           \
  X(kGpsSources, "gps_sources")                        \
  X(kFirstGpsTimestamp, "first_gps_timestamp")         \
  X(kTotalFrames, "total_frames")                      \
  X(kIsSelfie, "is_selfie")                            \
  X(kIsSteadixOnline, "is_steadix_online")             \
  X(kIsDewarp, "is_dewarp")                            \
  X(kResolutionSize, "resolution_size")                \
  X(kBatteryType, "battery_type")                      \
  X(kCamPosture, "cam_posture")                        \
  X(kFovType, "fov_type")                              \
  X(kGyroFilterType, "gyro_filter_type")               \
  X(kGyroType, "gyro_type")

namespace keys {
// Turns each row into a character array, for example kIp holding "ip". Being inline, the array is
// one object across all translation units that include this header. Its sizeof counts the
// terminator, so sizeof(kIp) is 3 while the key has 2 characters.
#define EXTRA_INFO_DECLARE_KEY(name, text) inline constexpr char name[] = text;
// The same list is expanded again for kAll, so a new key needs just one new row and the constants
// and the array cannot drift apart. Each row except the last ends in a backslash; a row appended
// at the end needs one added to the row before it. Repeating a constant name fails to compile, but
// repeating a key text does not: both constants would then address the same entry of a
// MetadataValueMap.
EXTRA_INFO_METADATA_KEYS(EXTRA_INFO_DECLARE_KEY)
#undef EXTRA_INFO_DECLARE_KEY

#define EXTRA_INFO_KEY_TEXT(name, text) text,
inline constexpr const char* kAll[] = {EXTRA_INFO_METADATA_KEYS(EXTRA_INFO_KEY_TEXT)};
#undef EXTRA_INFO_KEY_TEXT
// Follows the list by itself: the array's size divided by the size of one pointer gives the number
// of rows, now 55, so valid indexes run from 0 (serial_number) to 54 (gyro_type). A map may also
// hold keys that are not listed here, such as kPbUnmappedFieldsKey, so walking kAll is not the
// same as walking the whole map.
inline constexpr int kCount = sizeof(kAll) / sizeof(kAll[0]);
}  // namespace keys

}  // namespace extra_info
