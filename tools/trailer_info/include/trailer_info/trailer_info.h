// What the tools take from a camera file's metadata trailer (its camera,
// lens offset and gyro samples), shared by cor_transcode and cor_export.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extra_info/gyro_data_parser.h"

namespace cor_tools {

struct TrailerInfo {
  int version = 0;
  std::string camera_type;
  std::string serial_number;
  std::string offset;
  uint64_t gyro_samples = 0;
  bool has_gyro = false;
  // The samples themselves (timestamps in ms, the trailer's clock).
  std::vector<extra_info::GyroSample> gyro;
  // The trailer's time of the first video frame, when it says.
  bool has_first_frame_time = false;
  int64_t first_frame_time_ms = 0;
};

// Reads the trailer of the file at path. False with a message in error when
// the file cannot be opened, has no trailer or its metadata is unreadable.
bool ReadTrailerInfo(const std::string& path, TrailerInfo& info, std::string& error);

}  // namespace cor_tools
