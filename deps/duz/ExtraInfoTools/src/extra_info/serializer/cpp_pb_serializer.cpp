/*
 * Converts between a serialized ExtraMetadata message and a MetadataValueMap by running the shared
 * converter table, which holds a reader and a writer per key. Loading stores the message content
 * that no key took under kPbUnmappedFieldsKey, and saving starts from that leftover before the
 * writers add their fields. The gyro pair works on a separate PBExtraData message and uses neither
 * the map nor the table.
 */
#include "extra_info/cpp_pb_serializer.h"

#include <google/protobuf/util/json_util.h>

#include <mutex>

#include "PBExtraData.pb.h"
#include "cor_camera_proto/src/extra_info.pb.h"
#include "extra_info/pb_converters.h"
#include "llog/llog.h"

namespace extra_info {

using corvana::messages::ExtraMetadata;

namespace {
std::once_flag g_converters_once;
}

CppPbSerializer::CppPbSerializer() {
  // The tables must be filled before the first lookup; the flag is shared by all instances, so
  // later constructors skip the work.
  std::call_once(g_converters_once, RegisterPbConverters);
}

bool CppPbSerializer::Deserialize(const std::string& block, MetadataValueMap& values) {
  ExtraMetadata message;
  if (!message.ParseFromString(block)) {
    LLOG(ERROR) << "failed to parse pb metadata";
    return false;
  }
  // Gathered apart from values, so that the clearing below touches just the keys this message
  // produced.
  MetadataValueMap read;
  for (const auto& [key, converters] : GetPbConverterTable()) converters.first(message, read);

  // What no key carries stays with the map, so a save keeps it.
  ExtraMetadata unmapped = message;
  for (const auto& entry : read) ClearPbFieldsOfKey(entry.first, unmapped);
  std::string rest = unmapped.SerializeAsString();

  for (auto& [key, value] : read) values[key] = std::move(value);
  // A leftover from an earlier load would otherwise end up in the next save.
  if (rest.empty())
    values.erase(kPbUnmappedFieldsKey);
  else
    values[kPbUnmappedFieldsKey] = MetadataValue(rest);
  return true;
}

bool CppPbSerializer::Serialize(std::string& out, const MetadataValueMap& values) {
  ExtraMetadata message;
  auto rest = values.find(kPbUnmappedFieldsKey);
  // A failed parse can leave some fields filled, so start again from an empty message.
  if (rest != values.end() && !message.ParseFromString(rest->second.ToString())) message.Clear();
  const auto& table = GetPbConverterTable();
  for (const auto& [key, value] : values) {
    auto it = table.find(key);
    // Keys without a converter are skipped without an error.
    if (it != table.end()) it->second.second(value, message);
  }
  out = message.SerializeAsString();
  return true;
}

bool CppPbSerializer::DebugStringOfBuffer(const std::string& block, std::string& out) {
  ExtraMetadata message;
  if (!message.ParseFromString(block)) {
    LLOG(ERROR) << "failed to parse pb metadata";
    return false;
  }
  google::protobuf::util::JsonPrintOptions options;
  options.add_whitespace = true;
  options.always_print_primitive_fields = true;
  options.always_print_enums_as_ints = false;
  options.preserve_proto_field_names = true;
  std::string text;
  (void)google::protobuf::util::MessageToJsonString(message, &text, options);
  // Appends, so text already in out stays in front.
  out += text;
  return true;
}

bool CppPbSerializer::DeserializeGyroData(const std::vector<uint8_t>& block, std::vector<uint8_t>& records,
                                          int64_t& timeoffset, int32_t& type) {
  PBExtraData message;
  if (!message.ParseFromArray(block.data(), static_cast<int>(block.size()))) return false;
  // Without a gyrodata part this is protobuf's default instance: records ends up empty and the
  // call still succeeds.
  const PBGyroData& gyro = message.gyrodata();
  records.assign(gyro.gyrodata().begin(), gyro.gyrodata().end());
  timeoffset = gyro.timeoffset();
  type = gyro.type();
  return true;
}

bool CppPbSerializer::SerializeGyroData(const std::vector<uint8_t>& records, int64_t timeoffset, int32_t type,
                                        std::string& out) {
  PBExtraData message;
  PBGyroData* gyro = message.mutable_gyrodata();
  // Rounds down: 120 bytes give a count of 2, while all 120 are stored below.
  gyro->set_count(static_cast<int32_t>(records.size() / 56));
  gyro->set_timeoffset(timeoffset);
  gyro->set_type(static_cast<PBGyroDataType>(type));
  gyro->set_gyrodata(records.data(), records.size());
  out = message.SerializeAsString();
  return true;
}

}  // namespace extra_info
