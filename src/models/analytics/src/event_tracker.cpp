/*
 * Turns calls from the application into stored usage events and runs the thread that sends them.
 * The track methods build an event and pass it to record, which writes it to the store on the
 * calling thread; the sender picks it up from there on a later tick, so the two meet only in the
 * store. start and stop create and end the sender with its thread, and a mutex guards both
 * pointers. AnalyticsSession supplies what events report: elapsed times, facts about the machine
 * read on first use, and cached properties of the footage.
 */
#include "models/analytics/event_tracker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>
#include <QThread>

#include "llog/llog.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/analytics/event_sender.h"
#include "models/analytics/event_storage.h"
#include "models/analytics/track_event.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/timeline_settings.h"
#include "Source/AssetInfo.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "utilities/system_tool.h"

namespace atelier {
namespace {

// How long stop() lets the sender thread end on its own before it waits on.
constexpr unsigned long kStopWaitMs = 500;

int64_t nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

std::string printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The video codec names of the media framework and the texts the records
// carry for them.
struct EncodingName {
  const char* codec;
  const char* text;
};
constexpr EncodingName kEncodings[] = {{"h264", "H.264"}, {"hevc", "H.265"}, {"prores", "ProRes"}};

// Compares whole names, so "hevc" gives "H.265", while an unlisted or empty codec name gives
// "Unknown".
std::string encodingText(const std::string& codec) {
  for (const EncodingName& e : kEncodings)
    if (codec == e.codec) return e.text;
  return "Unknown";
}

// The application's teardown ends the sender before the objects its ticks
// use (the settings store, the application) go.
void stopAtTeardown() { EventTracker::instance().stop(); }

}  // namespace

EventTracker& EventTracker::instance() {
  // Never destroyed: recording threads may still call it at exit.
  static EventTracker* tracker = new EventTracker;
  return *tracker;
}

// The first call of instance() thus opens the store and starts the thread. start() must not call
// instance() itself, because the static there is still being initialized.
EventTracker::EventTracker() : storage_(std::make_shared<EventStorage>()) {
  qAddPostRoutine(&stopAtTeardown);
  start();
}

// Does nothing while a sender exists; after stop() it may be called again and makes a new pair.
// Values of 0 or less choose the sender's defaults.
void EventTracker::start(int tickMs, int timeoutMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sender_ != nullptr) return;
  sender_ = new EventSender(storage_, tickMs > 0 ? tickMs : EventSender::kTickMs,
                            timeoutMs > 0 ? timeoutMs : EventSender::kTimeoutMs);
  thread_ = new QThread();
  thread_->setObjectName(QStringLiteral("EventSender"));
  // The sender's loop, network manager and timer are its children and move with it. The move must
  // come before the start, so that run() executes on the new thread rather than on the caller's.
  sender_->moveToThread(thread_);
  EventSender* sender = sender_;
  QObject::connect(thread_, &QThread::started, sender, &EventSender::run);
  // Connected before the thread starts, so neither signal can be missed. The sender is deleted as
  // its own thread finishes, which is why stop() deletes only the thread object.
  QObject::connect(thread_, &QThread::finished, sender, &QObject::deleteLater);
  thread_->start(QThread::InheritPriority);
}

// Must be called from a thread other than the sender's, since it waits for that one to end. A
// second call finds null pointers and returns.
void EventTracker::stop() {
  EventSender* sender = nullptr;
  QThread* thread = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the pointers are taken under the lock. Waiting happens outside it, so sender() and
    // running() do not block for as long as a slow shutdown lasts.
    std::swap(sender, sender_);
    std::swap(thread, thread_);
  }
  if (thread == nullptr) return;
  // Last use of the sender: once its thread is told to quit, it may be deleted at any moment.
  sender->quit();
  // The thread's own loop ends too, then the sender is deleted on it.
  thread->quit();
  if (!thread->wait(kStopWaitMs)) {
    LLOG(WARNING) << "the usage-event sender is still busy after " << kStopWaitMs << " ms; waiting for it";
    // No time limit here, because a QThread object must not be destroyed while its thread still
    // runs.
    thread->wait();
  }
  delete thread;
}

// The tracker keeps ownership; the pointer is good only until stop(), and null after it.
EventSender* EventTracker::sender() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sender_;
}

bool EventTracker::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return thread_ != nullptr && thread_->isRunning();
}

// Serializing and inserting happen before this returns. storeEvent drops a null event, and drops
// events while the user's consent setting is off.
void EventTracker::record(const std::shared_ptr<AbstractEvent>& event) {
  // The store is shared with the sender, which only reads and deletes: an
  // event recorded after stop() is stored all the same.
  EventSender::storeEvent(*storage_, event);
}

void EventTracker::track(int name) { trackWithPropertiesAndData(nullptr, nullptr, name); }

void EventTracker::trackWithProperties(const EventPropertiesPtr& properties, int name) {
  trackWithPropertiesAndData(properties, nullptr, name);
}

void EventTracker::trackWithPropertiesAndData(const EventPropertiesPtr& properties, const EventPropertiesPtr& data,
                                              int name) {
  auto event = makeTrackEvent(name);
  event->setProperties(properties);
  event->setData(data);
  record(event);
}

void EventTracker::trackUserAdd(const std::string& key, int value) {
  auto properties = makeEventProperties();
  properties->addProperty(key, value);
  auto event = makeUserEvent(kUserAdd);
  event->setProperties(properties);
  record(event);
}

// `operation` is a UserOperation value, such as kUserSet; one outside that table leaves the
// record's "#type" empty.
void EventTracker::trackUserProperty(const std::string& key, const std::string& value, int operation) {
  auto properties = makeEventProperties();
  properties->addProperty(key, value);
  auto event = makeUserEvent(operation);
  event->setProperties(properties);
  record(event);
}

AnalyticsSession& AnalyticsSession::instance() {
  static AnalyticsSession session;
  return session;
}

// Both functions may be empty. File properties then come out without any keys, as for an unknown
// file.
void AnalyticsSession::setFootageSources(std::function<QString()> currentName,
                                         std::function<std::shared_ptr<SourceGroupManager>()> groups) {
  current_name_ = std::move(currentName);
  groups_ = std::move(groups);
}

void AnalyticsSession::markAppStart() { app_start_ = nowSeconds(); }
int AnalyticsSession::secondsSinceAppStart() const { return static_cast<int>(nowSeconds() - app_start_); }
void AnalyticsSession::markTrackingStart() { tracking_start_ = nowSeconds(); }
int AnalyticsSession::secondsSinceTrackingStart() const { return static_cast<int>(nowSeconds() - tracking_start_); }

// The first mark of a path creates its entry with both times 0, so a path marked only here keeps 0
// as its second time.
void AnalyticsSession::markFileTimeFirst(const QString& path) {
  if (!path.isEmpty()) file_times_[path].first = nowSeconds();
}

void AnalyticsSession::markFileTimeSecond(const QString& path) {
  if (!path.isEmpty()) file_times_[path].second = nowSeconds();
}

// A path that was never marked gives {0, 0}, and asking for it adds no entry.
std::pair<int64_t, int64_t> AnalyticsSession::fileTimes(const QString& path) const {
  return file_times_.value(path, {0, 0});
}

// 0 stands for "not read yet", so the system is asked once, and again only if it answered 0. The
// texts and the card list below use emptiness in the same way.
float AnalyticsSession::ramMiB() {
  if (ram_mib_ == 0.0f) ram_mib_ = SystemTool().getTotalMemoryMB();
  return ram_mib_;
}

std::string AnalyticsSession::osName() {
  if (os_name_.empty()) os_name_ = QSysInfo::prettyProductName().toStdString();
  return os_name_;
}

std::string AnalyticsSession::osVersion() {
  if (os_version_.empty()) os_version_ = SystemTool().getOSVersionString();
  return os_version_;
}

std::string AnalyticsSession::cpuName() {
  if (cpu_name_.empty()) cpu_name_ = SystemTool().getCpuName();
  return cpu_name_;
}

std::vector<std::string> AnalyticsSession::graphicsCards() {
  if (graphics_cards_.empty())
    for (const SystemTool::GraphicsCard& card : SystemTool().getGraphicsCards()) graphics_cards_.push_back(card.second);
  return graphics_cards_;
}

EventPropertiesPtr AnalyticsSession::currentFileProperties() {
  return fileProperties(current_name_ ? current_name_() : QString());
}

// Describes the footage that `path` belongs to by the first file of its source group. Without a
// path or a group the object has no keys and is not cached, so a later call can succeed once the
// group exists.
EventPropertiesPtr AnalyticsSession::fileProperties(const QString& path) {
  auto properties = makeEventProperties();
  if (path.isEmpty()) return properties;
  // Callers share the cached object itself; adding a property to it would change what later
  // callers receive.
  if (const auto cached = properties_cache_.find(path); cached != properties_cache_.end()) return cached.value();
  const std::shared_ptr<SourceGroupManager> groups = groups_ ? groups_() : nullptr;
  const std::shared_ptr<SourceGroup> group = groups ? groups->getSourceGroup(path) : nullptr;
  if (!group || group->paths().isEmpty()) return properties;
  const QString first = group->paths().first();
  const QFileInfo info(first);
  properties->addProperty("file_name", util::Helpers::ansiToUtf8(first.toLocal8Bit().toStdString()));
  properties->addProperty("file_size", printed("%.2f", util::Helpers::fileSizeInMB(first)));
  const std::shared_ptr<CorvaMetaData> metadata = MetadataCache::instance().getMetadata(first, true);
  // `video` is true only with metadata present, so the expressions below that test `video` may use
  // the pointer without another check.
  const bool video = metadata && metadata->IsVideo();
  const std::shared_ptr<orxrender::AssetInfo> asset = metadata ? metadata->GetAssetInfo() : nullptr;
  // Sizes and durations are sent as text with two decimals: 12500 ms becomes "12.50", and anything
  // but a video "0.00".
  properties->addProperty("file_duration", printed("%.2f", video ? metadata->GetDurationMs() / 1000.0 : 0.0));
  properties->addProperty("camera_serial_num", metadata ? metadata->GetSerialNumber() : std::string());
  properties->addProperty("firmware_version", metadata ? metadata->GetFirmwareVersion() : std::string());
  properties->addProperty("camera_model", metadata ? metadata->GetCameraType() : std::string());
  properties->addProperty("frame_rate", video ? metadata->GetFrameRate() : 0.0f);
  // The whole footage's rate: the metadata's reading of the first file where
  // it has one (the import has just read every file), else the file opened
  // again for it.
  const double knownRate = asset && asset->bitRate ? *asset->bitRate : 0.0;
  // The reading covers one file, so footage split over several files counts it twice. With
  // 52428800 for the first file the rate is 104857600, and the division by 1048576 below reports
  // 100.
  const double rate = !video ? 0.0
                      : knownRate > 0.0
                          ? knownRate * (util::PathResolver::isMultiFileFootage(first) ? 2 : 1)
                          : static_cast<double>(util::Helpers::getFileBitrate(first));
  properties->addProperty("file_bitrate", static_cast<float>(rate / 1048576.0));
  // Some file systems record no creation time; the last modification stands in for it there. The
  // English locale keeps the digits independent of the user's settings.
  properties->addProperty("file_creation_time",
                          QLocale(QLocale::English)
                              .toString(info.birthTime().isValid() ? info.birthTime() : info.lastModified(),
                                        QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                              .toStdString());
  properties->addProperty("file_source_type", group->footageType());
  const int width = asset ? asset->width.value_or(0) : 0;
  const int height = asset ? asset->height.value_or(0) : 0;
  // Without an asset or its dimensions this reads "0*0".
  properties->addProperty("file_resolution", std::to_string(width) + "*" + std::to_string(height));
  // Whatever is not known to be a video, footage without metadata included, is reported as a
  // photo.
  properties->addProperty("media_type", std::string(video ? "video" : "photo"));
  std::string encoding;
  if (video) {
    const bool videoAsset = asset && asset->isVideo.value_or(false);
    encoding = videoAsset ? encodingText(asset->videoCodecName.value_or(std::string())) : "Unknown";
    // Without project or timeline settings these keys are left out rather than sent as 0.
    if (const std::shared_ptr<ProjectSettings> project = group->projectSettings()) {
      if (const std::shared_ptr<TimelineSettings> timeline = project->timelineSettings()) {
        properties->addProperty("keyframes_count", timeline->keyFrameCount());
        properties->addProperty("transitions_count", timeline->transitionCount());
      }
      // A played range from 2000 to 9500 gives 7.5.
      properties->addProperty("trim_duration",
                              static_cast<float>((project->playedTrimEnd() - project->playedTrimStart()) / 1000.0));
    }
  } else {
    encoding = isDngFile(first.toLocal8Bit().toStdString()) ? "Adobe RAW" : "Jpeg";
  }
  properties->addProperty("file_encoding_format", encoding);
  // Stored under the path the caller asked with, not the first file's, and only once every
  // property has been added.
  properties_cache_.insert(path, properties);
  return properties;
}

}  // namespace atelier
