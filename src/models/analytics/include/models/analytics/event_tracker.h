// atelier::EventTracker: where the program records its usage events. Each
// call builds the event on the caller's thread and, while the user allows
// collection ("preference/collect_user_data"), stores its record in the
// event store; otherwise the event is dropped. Recording never fails towards
// the caller.
//
// atelier::AnalyticsSession: the per-run facts the events carry (start marks
// and the properties of the file now previewed).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QString>

#include "models/analytics/properties_object.h"

namespace atelier {

class EventStorage;

class EventTracker {
 public:
  static EventTracker& instance();

  void track(int name);
  void trackWithProperties(const EventPropertiesPtr& properties, int name);
  void trackWithPropertiesAndData(const EventPropertiesPtr& properties, const EventPropertiesPtr& data, int name);

  EventStorage& storage() { return *storage_; }

 private:
  EventTracker();
  void record(const EventPropertiesPtr& properties, const EventPropertiesPtr& data, int name);
  std::unique_ptr<EventStorage> storage_;
};

class AnalyticsSession {
 public:
  static AnalyticsSession& instance();

  // The properties of the footage now previewed; an empty object while the
  // program previews nothing.
  EventPropertiesPtr currentFileProperties() const;
  // The properties of a footage file: "file_name", "file_size" (MB),
  // "duration" (ms), "camera_model", "serial_number", "firmware_version" and
  // "frame_rate" from its camera metadata (cached), "bit_rate" and
  // "creation_time" (the file's modification time). A path that names no file
  // gives its name alone.
  EventPropertiesPtr fileProperties(const QString& path) const;
  void markStartTime();
  int elapsedSeconds() const;

 private:
  int64_t start_ = 0;
};

}  // namespace atelier
