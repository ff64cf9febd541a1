/*
 * Turns the share file's JSON into settings in layers: ReadShareResponse opens and parses the
 * file, ReadSettingsFields pairs each key with its target, ReadShareFields checks and stores the
 * values one by one, and ShareNumber converts each number. The lower layers report errors by
 * throwing, and ReadShareResponse turns those exceptions into false.
 */
#include "importer_common/share_fields.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace importer_common {

using nlohmann::json;

int32_t ShareNumber(const json& value) {
  // The unsigned test comes first because is_number_integer is true for unsigned values as well.
  // 4294967295 wraps to -1 here.
  if (value.is_number_unsigned()) return static_cast<int32_t>(value.get<uint64_t>());
  if (value.is_number_integer()) return static_cast<int32_t>(value.get<int64_t>());
  const double d = std::trunc(value.get<double>());
  if (std::isnan(d)) return 0;
  // The limits are tested before the cast because converting an out-of-range double to int32_t is
  // undefined; 3e12 becomes 2147483647.
  if (d <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (d >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(d);
}

void ReadShareFields(const json& document, const char* member, std::initializer_list<ShareField> fields) {
  const json& object = document.at(member);
  for (const ShareField& field : fields) {
    const json& value = object.at(field.key);
    if (!value.is_number())
      throw std::runtime_error(std::string("type must be number, but is ") + value.type_name() + " (" + member +
                               "." + field.key + ")");
    const int32_t v = ShareNumber(value);
    // The flag looks at the number after the cut, so 0.5 reads as false.
    if (field.flag) *field.flag = v != 0;
    if (field.number) *field.number = v;
  }
}

void ReadSettingsFields(const json& document, const char* member, MediaSettings& s) {
  ReadShareFields(document, member,
                  {{"enable_stabilization", &s.enable_stabilization, nullptr},
                   {"enable_directional", &s.enable_directional, nullptr},
                   {"enable_dynamic_stitching", &s.enable_dynamic_stitching, nullptr},
                   {"enable_image_fusion", &s.enable_image_fusion, nullptr},
                   {"enable_drone_flag", &s.enable_drone_flag, nullptr},
                   {"projection_layout", nullptr, &s.projection_layout},
                   {"accessory", nullptr, &s.accessory},
                   {"dewarp_type", nullptr, &s.dewarp_type}});
}

bool ReadShareResponse(const std::string& path, MediaSettings* settings) {
  if (!settings || path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  try {
    const json document = json::parse(in);
    if (!document.is_object()) return false;
    ReadSettingsFields(document, "Response", *settings);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace importer_common
