// What cor_transcode takes from a camera file's metadata trailer.
#pragma once

#include <cstdint>
#include <string>

namespace cor_transcode {

struct TrailerInfo {
  int version = 0;
  std::string camera_type;
  std::string serial_number;
  std::string offset;
  uint64_t gyro_samples = 0;
  bool has_gyro = false;
};

// Reads the trailer of the file at path. False with a message in error when
// the file cannot be opened, has no trailer or its metadata is unreadable.
bool ReadTrailerInfo(const std::string& path, TrailerInfo& info, std::string& error);

}  // namespace cor_transcode
