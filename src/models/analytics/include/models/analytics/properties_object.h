// atelier::EventProperties: the properties of a usage event, one JSON object
// under a shared pointer (null until the first property is set).
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace atelier {

class EventProperties {
 public:
  EventProperties() : json_(std::make_shared<nlohmann::json>()) {}

  // Sets or replaces the key. A float is widened to double before it is
  // stored. When the JSON library throws, "failed to add property: " and the
  // key are logged and the object keeps what it had.
  void addProperty(const std::string& key, int value);
  void addProperty(const std::string& key, float value);
  void addProperty(const std::string& key, bool value);
  void addProperty(const std::string& key, const std::string& value);
  void addProperty(const std::string& key, const char* value) { addProperty(key, std::string(value)); }
  void addProperty(const std::string& key, const std::vector<std::string>& value);

  const nlohmann::json& json() const { return *json_; }
  nlohmann::json& json() { return *json_; }

 private:
  template <typename T>
  void set(const std::string& key, const T& value);
  std::shared_ptr<nlohmann::json> json_;
};

using EventPropertiesPtr = std::shared_ptr<EventProperties>;
EventPropertiesPtr makeEventProperties();

}  // namespace atelier
