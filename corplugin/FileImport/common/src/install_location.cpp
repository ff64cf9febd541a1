/*
 * Finds the install folder in two steps: ReadLocation fetches the raw text from the environment or
 * the config file, then GetInstallLocation checks its length and strips the last element. Both
 * work on a local string, so the caller's folder is assigned only after the checks have passed.
 */
#include "importer_common/install_location.h"

#include <cstdlib>
#include <fstream>
#include <regex>

namespace importer_common {
namespace {

bool ReadLocation(std::string& value) {
  if (const char* env = std::getenv("CORVANA_INSTALL_LOCATION"); env && *env) {
    value = env;
    return true;
  }
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    config = std::string(home) + "/.config";
  } else {
    return false;
  }
  std::ifstream in(config + "/corvana/atelier/install_location", std::ios::binary);
  if (!in) return false;
  // Read at most one byte more than accepted, so a long line is refused
  // without reading all of it.
  value.clear();
  for (char c; value.size() <= kMaxInstallLocationBytes && in.get(c) && c != '\n';) value.push_back(c);
  // A line of 1024 bytes plus '\r' fills the 1025 bytes read and is accepted once the '\r' is
  // gone.
  if (!value.empty() && value.back() == '\r') value.pop_back();
  return true;
}

}  // namespace

bool GetInstallLocation(std::string& folder) {
  std::string value;
  if (!ReadLocation(value) || value.empty() || value.size() > kMaxInstallLocationBytes) return false;
  try {
    static const std::regex kLastElement(R"([\\/]+[^\\/]+$)", std::regex::ECMAScript);
    folder = std::regex_replace(value, kLastElement, "");
  } catch (const std::regex_error&) {
    return false;
  }
  return true;
}

}  // namespace importer_common
