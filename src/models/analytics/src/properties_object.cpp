/*
 * Stores typed values under string keys in a JSON object. The overloads all pass through one
 * template that absorbs standard exceptions, so a failed add shows up as a log line and not as an
 * error to the caller.
 */
#include "models/analytics/properties_object.h"

#include "llog/llog.h"

namespace atelier {

template <typename T>
void EventProperties::set(const std::string& key, const T& value) {
  try {
    // Changing a copy keeps the stored JSON intact if the key access or assignment throws.
    nlohmann::json updated = *json_;
    updated[key] = value;
    *json_ = std::move(updated);
  } catch (const std::exception&) {
    LLOG(ERROR) << "failed to add property: " << key;
  }
}

void EventProperties::addProperty(const std::string& key, int value) { set(key, value); }
void EventProperties::addProperty(const std::string& key, float value) { set(key, static_cast<double>(value)); }
void EventProperties::addProperty(const std::string& key, bool value) { set(key, value); }
void EventProperties::addProperty(const std::string& key, const std::string& value) { set(key, value); }
void EventProperties::addProperty(const std::string& key, const std::vector<std::string>& value) { set(key, value); }

EventPropertiesPtr makeEventProperties() { return std::make_shared<EventProperties>(); }

}  // namespace atelier
