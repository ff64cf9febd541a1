/*
 * Prints setting keys by name, using tables generated from the key lists. Each table is built on
 * first use and only read afterwards.
 */
#include "av_toolbox/setting_keys.h"

#include <map>

namespace cor {
namespace {

// Entries whose printed flag is false are left out, so they print as unknown. If two names share a
// value, emplace keeps the first.
#define COR_SETTING_KEY_NAME(name, value, printed, type) \
  if (printed) table.emplace(value, #name);

const std::map<int32_t, const char*>& OutputNames() {
  static const std::map<int32_t, const char*> names = [] {
    std::map<int32_t, const char*> table;
    COR_OUTPUT_SETTING_KEYS(COR_SETTING_KEY_NAME)
    return table;
  }();
  return names;
}

const std::map<int32_t, const char*>& InputNames() {
  static const std::map<int32_t, const char*> names = [] {
    std::map<int32_t, const char*> table;
    COR_INPUT_SETTING_KEYS(COR_SETTING_KEY_NAME)
    return table;
  }();
  return names;
}

#undef COR_SETTING_KEY_NAME

// The fallback text is returned for a missing key, so streaming an unlisted value still prints
// something.
const char* Find(const std::map<int32_t, const char*>& table, int32_t key, const char* unknown) {
  auto it = table.find(key);
  return it == table.end() ? unknown : it->second;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, OutputSettingKey key) {
  return os << Find(OutputNames(), static_cast<int32_t>(key), "Unknown OutputSettingKey");
}

std::ostream& operator<<(std::ostream& os, InputSettingKey key) {
  return os << Find(InputNames(), static_cast<int32_t>(key), "Unknown InputSettingKey");
}

}  // namespace cor
