/*
 * Builds the JSON text of usage events. Construction fixes the host id, UUID and time in a header;
 * the factories then set the event's name or operation. Serializing nests the event's properties
 * under the header's "properties" and the header under the envelope's "data". Exceptions thrown
 * while serializing are logged and come out as an empty string.
 */
#include "models/analytics/track_event.h"

#include <QDateTime>
#include <QLocale>
#include <QSysInfo>
#include <QUuid>
#include <fstream>
#include <unistd.h>

#ifndef ATELIER_COLLECTOR_APP_ID
#define ATELIER_COLLECTOR_APP_ID ""
#endif

#include "llog/llog.h"
#include "models/network_manager.h"
#include "models/workspace_settings.h"
#include "utilities/helpers.h"

namespace atelier {

namespace {

constexpr const char* kAppVersion = "Corvana Atelier 2020 3.5.1";

// Entries are looked up by position, so the macro list's order must match the integer operation
// values.
const char* const kOperations[] = {
#define ATELIER_USER_OPERATION_TEXT(value, text) text,
    ATELIER_USER_OPERATIONS(ATELIER_USER_OPERATION_TEXT)
#undef ATELIER_USER_OPERATION_TEXT
};

const char* const kNames[] = {
#define ATELIER_TRACK_EVENT_NAME_TEXT(text) text,
    ATELIER_TRACK_EVENT_NAMES(ATELIER_TRACK_EVENT_NAME_TEXT)
#undef ATELIER_TRACK_EVENT_NAME_TEXT
};

std::string nowText() {
  return QLocale(QLocale::English).toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
      .toLocal8Bit()
      .toStdString();
}

// Whole MiB, since the division is integral: 4194304 pages of 4096 bytes give 16384. sysconf
// reports failure as -1, which becomes 0 here.
float totalMemoryMiB() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return 0.0f;
  return static_cast<float>(static_cast<long long>(pages) * size / (1024LL * 1024LL));
}

std::string cpuName() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      // The value starts two characters past the colon, skipping the space: "model name : X"
      // yields "X". A colon that ends the line fails the length check, and the search goes on.
      const size_t colon = line.find(':');
      if (colon != std::string::npos && colon + 2 <= line.size()) return line.substr(colon + 2);
    }
  }
  return "Unknown";
}

// Shallow merge: a key already in target is overwritten, nested objects included. A null source
// changes nothing.
void merge(nlohmann::json& target, const nlohmann::json& source) {
  if (!source.is_object()) return;
  if (target.is_null()) target = nlohmann::json::object();
  for (auto it = source.begin(); it != source.end(); ++it) target[it.key()] = it.value();
}

// N is deduced from the array, so the bounds check follows the table's size; a value outside it
// gives an empty string.
template <size_t N>
std::string tableText(const char* const (&table)[N], int value) {
  return value >= 0 && value < static_cast<int>(N) ? table[value] : std::string();
}

}  // namespace

std::string TrackEventName::text(int value) { return tableText(kNames, value); }

std::string UserEvent::operationText(int operation) { return tableText(kOperations, operation); }

std::string AbstractEvent::applicationId() {
  return NetworkManager::configuredHost("ATELIER_COLLECTOR_APP_ID", ATELIER_COLLECTOR_APP_ID).toStdString();
}

AbstractEvent::AbstractEvent() : header_(makeEventProperties()), envelope_(makeEventProperties()) {
  header_->addProperty("#distinct_id", util::Helpers::getHostId().toLocal8Bit().toStdString());
  header_->addProperty("#uuid", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
  header_->addProperty("#time", nowText());
  envelope_->addProperty("appid", applicationId());
}

// Strict handling makes dump throw on text that isn't valid UTF-8, so callers need their
// surrounding try. Calling again overwrites both nested keys, while UUID and time stay as
// constructed.
std::string AbstractEvent::record(const nlohmann::json& properties) {
  header_->json()["properties"] = properties;
  envelope_->json()["data"] = header_->json();
  return envelope_->json().dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

TrackEvent::TrackEvent() { header_->addProperty("#type", std::string("track")); }

void TrackEvent::setName(std::shared_ptr<TrackEventName> name) {
  if (!name) return;
  name_ = std::move(name);
  header_->addProperty("#event_name", TrackEventName::text(name_->value));
}

EventPropertiesPtr TrackEvent::commonProperties() {
  // Memory and CPU are read once, at the first call, and reused for later events.
  static const float ram = totalMemoryMiB();
  static const std::string cpu = cpuName();
  auto common = makeEventProperties();
  common->addProperty("#app_version", std::string(kAppVersion));
  common->addProperty("ram", ram);
  common->addProperty("gpu", std::vector<std::string>());
  common->addProperty("cpu", cpu);
  common->addProperty("#os_version", QSysInfo::prettyProductName().toStdString());
  common->addProperty("#os", QSysInfo::kernelType().toStdString());
  common->addProperty("app_locale", WorkspaceSettings::instance().language().toLocal8Bit().toStdString());
  const QLocale system = QLocale::system();
  common->addProperty("sys_locale", QLocale::languageToString(system.language()).toStdString());
  common->addProperty("country", QLocale::countryToString(system.country()).toStdString());
  common->addProperty("fcpx_plugin_installed", false);
  return common;
}

std::string TrackEvent::serializeToJson() {
  try {
    nlohmann::json merged;
    // Order decides precedence: data replaces equal keys from properties, and the common facts
    // replace both. A "ram" set by a caller is therefore lost.
    if (properties_) merge(merged, properties_->json());
    if (data_) merge(merged, data_->json());
    merge(merged, commonProperties()->json());
    return record(merged);
  } catch (const std::exception& e) {
    LLOG(ERROR) << "failed to merge json objects: " << e.what();
    return std::string();
  }
}

UserEvent::UserEvent() : properties_(makeEventProperties()) {}

void UserEvent::setType(int operation) { header_->addProperty("#type", operationText(operation)); }

std::string UserEvent::serializeToJson() {
  if (!envelope_) return std::string();
  try {
    if (!properties_) {
      // Replace mode substitutes invalid UTF-8, so logging the header doesn't throw where strict
      // mode would.
      LLOG(ERROR) << "user properties is empty: " << header_->json().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return std::string();
    }
    return record(properties_->json());
  } catch (const std::exception& e) {
    LLOG(ERROR) << "failed to merge json objects: " << e.what();
    return std::string();
  }
}

std::shared_ptr<UserEvent> makeUserEvent(int operation) {
  auto event = std::make_shared<UserEvent>();
  event->setType(operation);
  return event;
}

// An index outside the name table still makes an event, with an empty "#event_name".
std::shared_ptr<TrackEvent> makeTrackEvent(int name) {
  auto event = std::make_shared<TrackEvent>();
  event->setName(std::make_shared<TrackEventName>(name));
  return event;
}

}  // namespace atelier
