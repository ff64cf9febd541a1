/*
 * Converts between the JSON metadata block and a map of raw byte values. Deserialize parses the
 * text, sorts the members of "info" and "extraData" into a temporary map and merges that into the
 * caller's map only if nothing failed. Serialize goes the other way, building the tree from the
 * keys it knows and leaving out the rest. Numbers grouped in one value have no names there, so
 * both directions must agree on their order and byte offsets.
 */
#include "extra_info/cpp_json_serializer.h"

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "extra_info/metadata_keys.h"
#include "llog/llog.h"

namespace extra_info {

using nlohmann::json;
namespace k = keys;

namespace {

// Both constants serve the gyro conversion in each direction; changing one use alone would break
// the round trip.
constexpr double kGravity = 9.80665;
constexpr double kPi = 3.14159265358979323846;

// A member of the wrong type. Caught inside Deserialize.
struct BadMember : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Text(const json& j, const char* name) {
  if (!j.is_string()) throw BadMember(std::string("\"") + name + "\" must be a string");
  return j.get<std::string>();
}

// Looks the member up itself, so a missing number is refused just like one of the wrong type.
double Number(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_number())
    throw BadMember(std::string("\"") + name + "\" must be a number");
  return it->get<double>();
}

uint8_t Flag(const json& j, const char* name) {
  if (!j.is_boolean()) throw BadMember(std::string("\"") + name + "\" must be a boolean");
  return j.get<bool>() ? 1 : 0;
}

// Packs the values as consecutive 8-byte doubles in the machine's own byte order. A gps value is
// 24 bytes: latitude at 0, longitude at 8, altitude at 16. DoubleAt relies on these positions.
MetadataValue Doubles(std::initializer_list<double> values) {
  std::string bytes;
  for (double v : values) bytes.append(reinterpret_cast<const char*>(&v), sizeof(v));
  return MetadataValue(bytes);
}

// Unknown names are ignored, but known ones differ in tolerance. A null serialNumber throws and so
// rejects the whole block, while a null firmwareVersion is skipped. An empty gps object is skipped
// too, yet one holding only a latitude throws.
void ReadInfo(const json& info, MetadataValueMap& out) {
  for (auto it = info.begin(); it != info.end(); ++it) {
    const std::string& name = it.key();
    const json& v = it.value();
    if (name == "serialNumber") {
      out[k::kSerialNumber] = MetadataValue(Text(v, "serialNumber"));
    } else if (name == "cameraType") {
      out[k::kCameraType] = MetadataValue(Text(v, "cameraType"));
    } else if (name == "firmwareVersion" || name == "offset" || name == "ip") {
      if (v.is_null()) continue;
      const char* key = name == "firmwareVersion" ? k::kFwVersion : name == "offset" ? k::kOffset : k::kIp;
      out[key] = MetadataValue(Text(v, name.c_str()));
    } else if (name == "creationTime" || name == "exportTime") {
      // Only integer literals count: 1700000000000 is stored, whereas 1.7e12 parses as floating
      // point and is skipped without an error.
      if (!v.is_number_integer()) continue;
      int64_t t = v.is_number_unsigned() ? static_cast<int64_t>(v.get<uint64_t>()) : v.get<int64_t>();
      out[name == "creationTime" ? k::kCreationTime : k::kExportTime] = MetadataValue(t);
    } else if (name == "gps") {
      if (!v.is_object() || v.empty()) continue;
      out[k::kGps] = Doubles({Number(v, "latitude"), Number(v, "longitude"), Number(v, "altitude")});
    } else if (name == "gyro") {
      if (!v.is_object() || v.empty()) continue;
      const double ax = Number(v, "ax"), ay = Number(v, "ay"), az = Number(v, "az");
      const double gx = Number(v, "gx"), gy = Number(v, "gy"), gz = Number(v, "gz");
      // The value is 56 bytes: 8 filler bytes, then six doubles, with the g values at 8, 16 and 24
      // and the a values at 32, 40 and 48. A gx of 19.6133 is stored as 2.0 and an ax of 180 as
      // kPi; Serialize reverses both.
      std::string sample(8, '\0');
      MetadataValue values = Doubles({gx / kGravity, gy / kGravity, gz / kGravity, ax / 180 * kPi,
                                      ay / 180 * kPi, az / 180 * kPi});
      sample += values.ToString();
      out[k::kGyro] = MetadataValue(sample);
    } else if (name == "orientation") {
      if (!v.is_object() || v.empty()) continue;
      out[k::kOrientation] = Doubles({Number(v, "x"), Number(v, "y"), Number(v, "z"), Number(v, "w")});
    }
  }
}

// As in ReadInfo, null is mostly skipped, but a null filter throws. A flag must be a real boolean:
// the string "true" or the number 1 rejects the block.
void ReadExtra(const json& extra, MetadataValueMap& out) {
  for (auto it = extra.begin(); it != extra.end(); ++it) {
    const std::string& name = it.key();
    const json& v = it.value();
    if (name == "filter") {
      out[k::kFilter] = MetadataValue(Text(v, "filter"));
    } else if (name == "befilter") {
      if (!v.is_null()) out[k::kBefilter] = MetadataValue(Text(v, "befilter"));
    } else if (name == "rmPurple" || name == "gyroEnabled" || name == "eulerEnabled") {
      if (v.is_null()) continue;
      const char* key = name == "rmPurple" ? k::kRmPurple : name == "gyroEnabled" ? k::kGyroCalibrateMode : k::kEulerEnable;
      out[key] = MetadataValue(Flag(v, name.c_str()));
    } else if (name == "euler") {
      if (!v.is_object()) continue;
      out[k::kEuler] = Doubles({Number(v, "pitch"), Number(v, "yaw"), Number(v, "roll")});
    }
  }
}

// A value too short for the requested double yields 0 instead of reading past its end: 16 bytes at
// offset 16 would need 24. memcpy also avoids any alignment demand on the buffer.
double DoubleAt(const MetadataValue& v, size_t offset) {
  double d = 0;
  if (v.length() >= offset + 8) std::memcpy(&d, v.data() + offset, 8);
  return d;
}

}  // namespace

bool CppJsonSerializer::Deserialize(const std::string& block, MetadataValueMap& values) {
  const std::string text(block.c_str());  // the text ends at the first zero byte
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {
    LLOG(ERROR) << "v2 parse json error : " << e.what();
    return false;
  }
  // A bare null counts as an empty block: it succeeds and leaves values as they were.
  if (root.is_null()) return true;
  if (!root.is_object()) {
    LLOG(ERROR) << "v2 parse json error : the root is not an object";
    return false;
  }
  // Collecting here first means that a bad member found late cannot leave values half updated.
  MetadataValueMap read;
  try {
    for (auto it = root.begin(); it != root.end(); ++it) {
      const std::string& name = it.key();
      const json& v = it.value();
      if (name == "fileType") {
        read[k::kFileType] = MetadataValue(Text(v, "fileType"));
      } else if (name == "info") {
        if (v.is_object() && !v.empty()) ReadInfo(v, read);
      } else if (name == "extraData") {
        if (v.is_object() && !v.empty()) ReadExtra(v, read);
      }
    }
  } catch (const std::exception& e) {
    LLOG(ERROR) << "v2 parse json error : " << e.what();
    return false;
  }
  // Keys present in the block replace those in values; keys it does not mention survive, so this
  // merges rather than resets.
  for (auto& [key, value] : read) values[key] = std::move(value);
  return true;
}

bool CppJsonSerializer::Serialize(std::string& out, const MetadataValueMap& values) {
  json root = json::object();
  root["version"] = 1;
  auto text = [](const MetadataValue& v) { return v.ToString(); };
  // Indexing root creates "info" or "extraData" on first use, so a section without values does not
  // appear in the output.
  for (const auto& [key, v] : values) {
    if (key == k::kFileType) {
      root["fileType"] = text(v);
    } else if (key == k::kSerialNumber) {
      root["info"]["serialNumber"] = text(v);
    } else if (key == k::kCameraType) {
      root["info"]["cameraType"] = text(v);
    } else if (key == k::kFwVersion) {
      root["info"]["firmwareVersion"] = text(v);
    } else if (key == k::kOffset) {
      root["info"]["offset"] = text(v);
    } else if (key == k::kIp) {
      root["info"]["ip"] = text(v);
    } else if (key == k::kCreationTime) {
      root["info"]["creationTime"] = v.As<int64_t>();
    } else if (key == k::kExportTime) {
      root["info"]["exportTime"] = v.As<int64_t>();
    } else if (key == k::kGps) {
      // Must mirror the order in which ReadInfo packs the same value; a swap on one side would
      // silently exchange coordinates.
      root["info"]["gps"] = {{"latitude", DoubleAt(v, 0)}, {"longitude", DoubleAt(v, 8)}, {"altitude", DoubleAt(v, 16)}};
    } else if (key == k::kOrientation) {
      root["info"]["orientation"] = {
          {"x", DoubleAt(v, 0)}, {"y", DoubleAt(v, 8)}, {"z", DoubleAt(v, 16)}, {"w", DoubleAt(v, 24)}};
    } else if (key == k::kGyro) {
      // Back to the units of the JSON form, so a round trip keeps the values.
      root["info"]["gyro"] = {{"gx", DoubleAt(v, 8) * kGravity},   {"gy", DoubleAt(v, 16) * kGravity},
                              {"gz", DoubleAt(v, 24) * kGravity},  {"ax", DoubleAt(v, 32) * 180 / kPi},
                              {"ay", DoubleAt(v, 40) * 180 / kPi}, {"az", DoubleAt(v, 48) * 180 / kPi}};
    } else if (key == k::kFilter) {
      root["extraData"]["filter"] = text(v);
    } else if (key == k::kBefilter) {
      root["extraData"]["befilter"] = text(v);
    } else if (key == k::kRmPurple) {
      root["extraData"]["rmPurple"] = v.As<bool>();
    } else if (key == k::kGyroCalibrateMode) {
      root["extraData"]["gyroEnabled"] = v.As<bool>();
    } else if (key == k::kEulerEnable) {
      root["extraData"]["eulerEnabled"] = v.As<bool>();
    } else if (key == k::kEuler) {
      // Pitch, yaw and roll sit at 0, 8 and 16, as ReadExtra packs them.
      root["extraData"]["euler"] = {{"pitch", DoubleAt(v, 0)}, {"yaw", DoubleAt(v, 8)}, {"roll", DoubleAt(v, 16)}};
    }
  }
  // Writes compact text. Stored bytes need not be valid UTF-8, and by default dump would throw on
  // them; with replace, each bad sequence becomes the replacement character, so such text does not
  // survive a round trip unchanged.
  out = root.dump(-1, ' ', false, json::error_handler_t::replace);
  return true;
}

// The block is already readable text, so it is handed back as it is, including anything after a
// zero byte, where Deserialize would stop.
bool CppJsonSerializer::DebugStringOfBuffer(const std::string& block, std::string& out) {
  out = block;
  return true;
}

}  // namespace extra_info
