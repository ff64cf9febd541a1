#include "models/analytics/track_event.h"

#include <QDateTime>
#include <QLocale>
#include <QSysInfo>
#include <QUuid>
#include <fstream>
#include <unistd.h>

#include "llog/llog.h"
#include "models/workspace_settings.h"
#include "utilities/helpers.h"

namespace atelier {

namespace {

// The collector's application id of this deployment.
constexpr const char* kAppId = "5c1e8a0d7b2f4e6a9c3d1f0b8e7a6d52";
constexpr const char* kAppVersion = "Corvana Atelier 2020 3.5.1";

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
      const size_t colon = line.find(':');
      if (colon != std::string::npos && colon + 2 <= line.size()) return line.substr(colon + 2);
    }
  }
  return "Unknown";
}

void merge(nlohmann::json& target, const nlohmann::json& source) {
  if (!source.is_object()) return;
  if (target.is_null()) target = nlohmann::json::object();
  for (auto it = source.begin(); it != source.end(); ++it) target[it.key()] = it.value();
}

}  // namespace

std::string TrackEventName::text(int value) {
  constexpr int count = static_cast<int>(sizeof(kNames) / sizeof(kNames[0]));
  return value >= 0 && value < count ? kNames[value] : std::string();
}

std::string installationId() { return util::Helpers::getHostId().toStdString(); }

TrackEvent::TrackEvent() : header_(makeEventProperties()), envelope_(makeEventProperties()) {
  header_->addProperty("#distinct_id", installationId());
  header_->addProperty("#uuid", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
  header_->addProperty("#time", nowText());
  envelope_->addProperty("appid", std::string(kAppId));
  header_->addProperty("#type", std::string("track"));
}

void TrackEvent::setName(std::shared_ptr<TrackEventName> name) {
  if (!name) return;
  name_ = std::move(name);
  header_->addProperty("#event_name", TrackEventName::text(name_->value));
}

EventPropertiesPtr TrackEvent::commonProperties() {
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
    if (properties_) merge(merged, properties_->json());
    if (data_) merge(merged, data_->json());
    merge(merged, commonProperties()->json());
    header_->json()["properties"] = merged;
    envelope_->json()["data"] = header_->json();
    return envelope_->json().dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const std::exception& e) {
    LLOG(ERROR) << "failed to merge json objects: " << e.what();
    return std::string();
  }
}

std::shared_ptr<TrackEvent> makeTrackEvent(int name) {
  auto event = std::make_shared<TrackEvent>();
  event->setName(std::make_shared<TrackEventName>(name));
  return event;
}

}  // namespace atelier
