#include "models/analytics/event_tracker.h"

#include <QDateTime>
#include <QFileInfo>

#include "models/analytics/event_storage.h"
#include "models/analytics/track_event.h"
#include "meta_data/metadata_cache.h"
#include "models/workspace_settings.h"
#include "utilities/helpers.h"

namespace atelier {

EventTracker& EventTracker::instance() {
  static EventTracker tracker;
  return tracker;
}

EventTracker::EventTracker() : storage_(std::make_unique<EventStorage>()) {}

void EventTracker::track(int name) { record(nullptr, nullptr, name); }

void EventTracker::trackWithProperties(const EventPropertiesPtr& properties, int name) {
  record(properties, nullptr, name);
}

void EventTracker::trackWithPropertiesAndData(const EventPropertiesPtr& properties, const EventPropertiesPtr& data,
                                              int name) {
  record(properties, data, name);
}

void EventTracker::record(const EventPropertiesPtr& properties, const EventPropertiesPtr& data, int name) {
  auto event = makeTrackEvent(name);
  event->setProperties(properties);
  event->setData(data);
  if (!WorkspaceSettings::instance().collectUserData()) return;
  storage_->insert(event->serializeToJson());
}

AnalyticsSession& AnalyticsSession::instance() {
  static AnalyticsSession session;
  return session;
}

EventPropertiesPtr AnalyticsSession::currentFileProperties() const { return makeEventProperties(); }

EventPropertiesPtr AnalyticsSession::fileProperties(const QString& path) const {
  auto properties = makeEventProperties();
  const QFileInfo info(path);
  properties->addProperty("file_name", info.fileName().toStdString());
  if (!info.isFile()) return properties;
  properties->addProperty("file_size", util::Helpers::fileSizeInMB(path));
  properties->addProperty("bit_rate", static_cast<int>(util::Helpers::getFileBitrate(path)));
  properties->addProperty("creation_time",
                          info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
  if (const auto metadata = MetadataCache::instance().getMetadata(path, true)) {
    properties->addProperty("duration", static_cast<int>(metadata->GetDurationMs()));
    properties->addProperty("camera_model", metadata->GetCameraType());
    properties->addProperty("serial_number", metadata->GetSerialNumber());
    properties->addProperty("firmware_version", metadata->GetFirmwareVersion());
    properties->addProperty("frame_rate", metadata->GetFrameRate());
  }
  return properties;
}

void AnalyticsSession::markStartTime() { start_ = QDateTime::currentSecsSinceEpoch(); }

int AnalyticsSession::elapsedSeconds() const {
  return static_cast<int>(QDateTime::currentSecsSinceEpoch() - start_);
}

}  // namespace atelier
