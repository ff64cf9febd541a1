#include "request_reader.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace importer_menu {
namespace {

using nlohmann::json;

// One key to read: into a flag (true when not 0) or a number.
struct Field {
  const char* key;
  bool* flag;
  int32_t* number;
};

// A JSON number as a 32-bit integer, the fraction cut off. Integers wrap as
// a conversion to int32 does; a fraction outside the int32 range saturates
// (and NaN, which JSON cannot carry, would give 0).
int32_t ToInt32(const json& value) {
  if (value.is_number_unsigned()) return static_cast<int32_t>(value.get<uint64_t>());
  if (value.is_number_integer()) return static_cast<int32_t>(value.get<int64_t>());
  const double d = std::trunc(value.get<double>());
  if (std::isnan(d)) return 0;
  if (d <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (d >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(d);
}

void ReadFields(const json& document, const char* member, std::initializer_list<Field> fields) {
  const json& object = document.at(member);
  for (const Field& field : fields) {
    const json& value = object.at(field.key);
    if (!value.is_number())
      throw std::runtime_error(std::string("type must be number, but is ") + value.type_name() + " (" +
                               member + "." + field.key + ")");
    const int32_t v = ToInt32(value);
    if (field.flag) *field.flag = v != 0;
    if (field.number) *field.number = v;
  }
}

void ReadAll(const json& document, DialogRequest& r, DialogAttributes& a) {
  ReadFields(document, "Attributes",
             {{"is_video", &a.is_video, nullptr},
              {"camera_type", nullptr, &a.camera_type},
              {"support_stabilization", &a.support_stabilization, nullptr},
              {"source_media_type", nullptr, &a.source_media_type}});
  ReadFields(document, "Request",
             {{"enable_stabilization", &r.enable_stabilization, nullptr},
              {"enable_directional", &r.enable_directional, nullptr},
              {"enable_dynamic_stitching", &r.enable_dynamic_stitching, nullptr},
              {"enable_image_fusion", &r.enable_image_fusion, nullptr},
              {"enable_drone_flag", &r.enable_drone_flag, nullptr},
              {"projection_layout", nullptr, &r.projection_layout},
              {"accessory", nullptr, &r.accessory},
              {"dewarp_type", nullptr, &r.dewarp_type}});
}

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

bool ParseAndRead(const std::string& text, const std::string& path, DialogRequest& request,
                  DialogAttributes& attributes) {
  try {
    ReadAll(json::parse(text), request, attributes);
  } catch (const std::exception& e) {
    Print(std::string("parse exception: ") + e.what());
    return false;
  }
  Print("data path: " + path + ", camera_type: " + std::to_string(attributes.camera_type) +
        ", source media type: " + std::to_string(attributes.source_media_type) + "\n");
  return true;
}

}  // namespace

bool ParseDialogRequest(const std::string& text, const std::string& path, DialogRequest& request,
                        DialogAttributes& attributes) {
  return ParseAndRead(text, path, request, attributes);
}

bool ReadDialogRequest(const std::string& path, DialogRequest& request, DialogAttributes& attributes) {
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Print("parse exception: cannot open " + path);
    return true;
  }
  std::ostringstream text;
  text << in.rdbuf();
  ParseAndRead(text.str(), path, request, attributes);
  return true;
}

}  // namespace importer_menu
