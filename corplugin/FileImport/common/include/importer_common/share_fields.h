// The members of the settings file plugin.share as the importer and the
// settings dialog read them alike: every value a JSON number, taken as a
// 32-bit integer with the fraction cut off; a flag is true when not 0.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

#include "CorMedia/MediaSourceHub.h"

namespace importer_common {

// One key of a member: read into a flag or a number.
struct ShareField {
  const char* key;
  bool* flag;
  int32_t* number;
};

// A JSON number as a 32-bit integer, the fraction cut off. Integers wrap as
// a conversion to int32 does; a fraction outside the int32 range saturates.
int32_t ShareNumber(const nlohmann::json& value);

// Reads the fields of document[member] in their order. Throws at the first
// error (no such member or key, a value that is not a number: true, false, a
// string, null); what was read before stays.
void ReadShareFields(const nlohmann::json& document, const char* member, std::initializer_list<ShareField> fields);

// The eight settings keys in the file's order: enable_stabilization,
// enable_directional, enable_dynamic_stitching, enable_image_fusion,
// enable_drone_flag, projection_layout, accessory, dewarp_type.
void ReadSettingsFields(const nlohmann::json& document, const char* member, MediaSettings& settings);

// The importer's side: the "Response" of the share file at path read into
// settings. True only when the file parsed and every key was read; false
// otherwise (settings may then hold what was read before the error).
bool ReadShareResponse(const std::string& path, MediaSettings* settings);

}  // namespace importer_common
