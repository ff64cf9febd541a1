// Metadata blocks stored as a protobuf ExtraMetadata message, and version 2
// gyro blocks stored as PBExtraData.
#pragma once

#include "extra_info/gyro_data_serializer.h"
#include "extra_info/metadata.h"

namespace extra_info {

// Map key under which Deserialize keeps the message fields that no metadata
// key carries (calibration and the like, plus fields of newer schemas), so
// that Serialize writes them back. Its value is a protobuf encoding.
inline constexpr char kPbUnmappedFieldsKey[] = "__pb_unmapped";

class CppPbSerializer : public MetadataSerializer, public GyroDataSerializer {
 public:
  CppPbSerializer();
  bool Deserialize(const std::string& block, MetadataValueMap& values) override;
  bool Serialize(std::string& out, const MetadataValueMap& values) override;
  bool DebugStringOfBuffer(const std::string& block, std::string& out) override;

  bool DeserializeGyroData(const std::vector<uint8_t>& block, std::vector<uint8_t>& records,
                           int64_t& timeoffset, int32_t& type) override;
  bool SerializeGyroData(const std::vector<uint8_t>& records, int64_t timeoffset, int32_t type,
                         std::string& out) override;
};

}  // namespace extra_info
