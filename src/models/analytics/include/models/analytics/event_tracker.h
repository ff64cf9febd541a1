// atelier::EventTracker: where the program records its usage events. Each
// call builds the event on the caller's thread and, while the user allows
// collection ("preference/collect_user_data"), stores its record in the
// event store; the tracker's sender (atelier::EventSender, on a thread of
// its own) uploads the stored records. Recording never fails towards the
// caller; the store outlives the sender, so events recorded after stop()
// are kept for the next run.
//
// atelier::AnalyticsSession: the per-run facts the events carry: start marks
// for "#duration" values, per-footage time marks, and the property object of
// a footage file, built once per path and run. GUI thread only.
#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "models/analytics/properties_object.h"

class QThread;

namespace atelier {

class EventSender;
class EventStorage;
class SourceGroupManager;

class EventTracker {
 public:
  // The tracker; the first call opens the store and starts the sender.
  static EventTracker& instance();

  void track(int name);
  void trackWithProperties(const EventPropertiesPtr& properties, int name);
  void trackWithPropertiesAndData(const EventPropertiesPtr& properties, const EventPropertiesPtr& data, int name);
  // User events: "user_add" with one integer property, or the operation
  // given with one text property.
  void trackUserAdd(const std::string& key, int value);
  void trackUserProperty(const std::string& key, const std::string& value, int operation);

  // Starts a sender on its own thread unless one runs (the first instance()
  // call does); tickMs and timeoutMs as the sender takes them.
  void start(int tickMs = 0, int timeoutMs = 0);
  // Shutdown: the sender's loop ends, then the sender thread is waited for
  // (500 ms, and on past that until it has ended: a thread destroyed while
  // it runs would end the program). Records not yet sent stay stored.
  void stop();
  // The running sender, or null (any thread; only the tracker deletes it).
  EventSender* sender() const;
  bool running() const;

  EventStorage& storage() { return *storage_; }

 private:
  EventTracker();
  void record(const std::shared_ptr<class AbstractEvent>& event);

  std::shared_ptr<EventStorage> storage_;
  mutable std::mutex mutex_;
  EventSender* sender_ = nullptr;
  QThread* thread_ = nullptr;
};

class AnalyticsSession {
 public:
  static AnalyticsSession& instance();

  // Where the session finds the application's footage: the name of the
  // footage now previewed and the registry of source groups (set by the
  // application object; both empty by default).
  void setFootageSources(std::function<QString()> currentName,
                         std::function<std::shared_ptr<SourceGroupManager>()> groups);

  void markAppStart();
  int secondsSinceAppStart() const;
  void markTrackingStart();
  int secondsSinceTrackingStart() const;
  // Per-footage marks in seconds since the epoch; an empty path does nothing,
  // an unknown one reads as zeros.
  void markFileTimeFirst(const QString& path);
  void markFileTimeSecond(const QString& path);
  std::pair<int64_t, int64_t> fileTimes(const QString& path) const;

  // Facts about the computer, asked of the system inventory on first use
  // and kept (asked again while the answer is still zero or empty): the
  // physical memory in MiB, the system's product name, its version text,
  // the processor's name and the graphics adapters' full descriptions.
  float ramMiB();
  std::string osName();
  std::string osVersion();
  std::string cpuName();
  std::vector<std::string> graphicsCards();

  // fileProperties of the footage now previewed.
  EventPropertiesPtr currentFileProperties();
  // The footage's file properties ("file_name", "file_size", "file_duration",
  // "camera_serial_num", "firmware_version", "camera_model", "frame_rate",
  // "file_bitrate", "file_creation_time", "file_source_type",
  // "file_resolution", "media_type", "file_encoding_format", and for a video
  // with a project "keyframes_count", "transitions_count", "trim_duration"),
  // built once per path and run; an empty object (not kept) for an empty
  // path or one that names no footage.
  EventPropertiesPtr fileProperties(const QString& path);

 private:
  QHash<QString, std::pair<int64_t, int64_t>> file_times_;
  QHash<QString, EventPropertiesPtr> properties_cache_;
  int64_t app_start_ = 0;
  int64_t tracking_start_ = 0;
  std::string os_name_, os_version_, cpu_name_;
  std::vector<std::string> graphics_cards_;
  float ram_mib_ = 0.0f;
  std::function<QString()> current_name_;
  std::function<std::shared_ptr<SourceGroupManager>()> groups_;
};

}  // namespace atelier
