// atelier::EventSender: turns recorded events into stored records and
// uploads the stored records to the usage-event collector. Recording runs on
// the recording thread (serialize, insert); uploading runs on the sender's
// own thread: at each tick (2000 ms) the 20 oldest records are posted, one
// HTTPS POST to "/sync_json" each, with a verified peer; a record is deleted
// once its upload finished without a network error. A new batch starts only
// when every reply of the last one came back; each request ends after a
// transfer time-out (30 s), so a collector that never answers costs one
// failure and frees the batch. The collector's reply is read up to 1 MiB
// (a longer one is aborted and counts as a failure) and logged in part (its
// first 256 bytes). More than 10 failures in the process stretch
// the ticks to 30 s for the rest of the run.
//
// Nothing is stored or sent while "preference/collect_user_data" is off. The
// collector's host is the build setting ATELIER_COLLECTOR_HOST (host[:port]),
// overridden by the environment variable of that name; without one records
// are stored and nothing is sent.
#pragma once

#include <QObject>
#include <QUrl>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

class QEventLoop;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

namespace atelier {

class AbstractEvent;
class EventStorage;
struct EventRecord;

class EventSender : public QObject {
  Q_OBJECT

 public:
  static constexpr int kTickMs = 2000;
  static constexpr int kSlowTickMs = 30000;
  static constexpr int kTimeoutMs = 30000;
  static constexpr int kBatchSize = 20;
  static constexpr int kFailuresBeforeSlowTicks = 10;
  static constexpr const char* kPath = "/sync_json";

  // The store defaults to the event folder's "cache.db".
  explicit EventSender(std::shared_ptr<EventStorage> storage = nullptr, int tickMs = kTickMs,
                       int timeoutMs = kTimeoutMs);
  ~EventSender() override;

  // "https://<host>/sync_json" of the configured collector, empty when none.
  static QUrl collectorUrl();
  // Serializes the event and stores its record while collection is on.
  static void storeEvent(EventStorage& storage, const std::shared_ptr<AbstractEvent>& event);

  // Any thread: the event's record into the store (see storeEvent).
  void addEvent(const std::shared_ptr<AbstractEvent>& event);
  // Another thread, at shutdown: the sender's loop ends, no batch starts.
  void quit();

  const std::shared_ptr<EventStorage>& storage() const { return storage_; }
  // Read from any thread: the tick interval now, the ticks run and the
  // uploads failed so far.
  int intervalMs() const { return interval_ms_.load(); }
  int ticks() const { return ticks_.load(); }
  int failures() const { return failures_.load(); }

 public slots:
  // The thread's started signal: ticks until quit().
  void run();
  void onRequestFinished(QNetworkReply* reply);
  void onTimeout();

 private:
  // quit()'s work, on the sender's thread.
  Q_INVOKABLE void endLoop();
  // The records of a tick worth sending: empty ones are deleted here, ones in
  // flight skipped.
  std::vector<EventRecord> pendingBatch(std::vector<EventRecord> records);
  QNetworkRequest buildRequest(const QUrl& url) const;

  QEventLoop* loop_;
  QNetworkAccessManager* network_;
  std::set<int64_t> pending_;
  std::shared_ptr<EventStorage> storage_;
  QTimer* timer_;
  int timeout_ms_;
  std::atomic<int> failures_{0};
  std::atomic<int> interval_ms_;
  std::atomic<int> ticks_{0};
  bool told_no_host_ = false;
  std::mutex handover_;
};

}  // namespace atelier
