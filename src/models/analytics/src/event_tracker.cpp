#include "models/analytics/event_tracker.h"

#include <QDateTime>

#include "models/analytics/event_storage.h"
#include "models/analytics/track_event.h"
#include "models/workspace_settings.h"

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

void AnalyticsSession::markStartTime() { start_ = QDateTime::currentSecsSinceEpoch(); }

int AnalyticsSession::elapsedSeconds() const {
  return static_cast<int>(QDateTime::currentSecsSinceEpoch() - start_);
}

}  // namespace atelier
