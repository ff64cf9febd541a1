// Wrapping of gyro samples into a PBExtraData message and back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace extra_info {

class GyroDataSerializer {
 public:
  virtual ~GyroDataSerializer() = default;
  virtual bool DeserializeGyroData(const std::vector<uint8_t>& block, std::vector<uint8_t>& records,
                                   int64_t& timeoffset, int32_t& type) = 0;
  virtual bool SerializeGyroData(const std::vector<uint8_t>& records, int64_t timeoffset, int32_t type,
                                 std::string& out) = 0;
};

}  // namespace extra_info
