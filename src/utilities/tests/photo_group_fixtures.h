// The photo-group fixtures: DNGs (tifffile, synthcam mosaics), HDR brackets
// and night bursts (synthcam frames with the sample writer's photo
// trailer), made once per run by Fixtures.DISABLED_Make into the folder
// named by PHOTO_GROUP_FIXTURES.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace atelier::photo_fixtures {

// Two lenses of type 16 side by side, 960 x 480.
constexpr char kOffset[] =
    "2_240.000_240.000_240.000_0.000_0.000_0.000_240.000_720.000_240.000_0.000_0.000_180.000_960_480_528";
constexpr int kWidth = 960;
constexpr int kHeight = 480;

inline std::string Folder() {
  const char* dir = std::getenv("PHOTO_GROUP_FIXTURES");
  return dir ? dir : "";
}
inline std::string File(const std::string& name) { return Folder() + "/" + name; }

// name_0 .. name_{count-1} with the suffix, as QStrings.
inline QStringList Series(const std::string& name, int count, const std::string& suffix) {
  QStringList list;
  for (int i = 0; i < count; ++i) list << QString::fromStdString(File(name + "_" + std::to_string(i) + suffix));
  return list;
}

// The rig turns of the HDR JPEG groups (degrees between brackets).
struct Turn {
  const char* name;
  double degrees;
};
inline const std::vector<Turn>& Turns() {
  static const std::vector<Turn> turns = {{"still", 0.0}, {"small", 2.0}, {"large", 12.0}};
  return turns;
}

}  // namespace atelier::photo_fixtures
