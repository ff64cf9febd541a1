#include "models/analytics/event_sender.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "llog/llog.h"
#include "models/analytics/event_storage.h"
#include "models/analytics/track_event.h"
#include "models/network_manager.h"
#include "models/workspace_settings.h"

#ifndef ATELIER_COLLECTOR_HOST
#define ATELIER_COLLECTOR_HOST ""
#endif

namespace atelier {
namespace {

// Set once when the ticks were stretched; never cleared in the process.
std::atomic<bool> g_slow_ticks{false};

constexpr const char* kIdProperty = "id";

}  // namespace

EventSender::EventSender(std::shared_ptr<EventStorage> storage, int tickMs, int timeoutMs)
    : loop_(new QEventLoop(this)),
      network_(new QNetworkAccessManager(this)),
      storage_(storage ? std::move(storage) : std::make_shared<EventStorage>()),
      timer_(new QTimer(this)),
      timeout_ms_(timeoutMs),
      interval_ms_(tickMs) {
  timer_->setInterval(tickMs);
  timer_->setSingleShot(false);
  connect(network_, &QNetworkAccessManager::finished, this, &EventSender::onRequestFinished);
  connect(timer_, &QTimer::timeout, this, &EventSender::onTimeout);
}

EventSender::~EventSender() {
  // A quit() from another thread may be the last that thread did with the
  // sender, and its endLoop may never come (a loop told to end before it ran
  // returns at once, and the deletion drops the posted call): the hand-over
  // lock orders that quit() before the deletion here.
  std::lock_guard<std::mutex> taken(handover_);
}

QUrl EventSender::collectorUrl() {
  QUrl url = NetworkManager::httpsHostUrl(NetworkManager::configuredHost("ATELIER_COLLECTOR_HOST", ATELIER_COLLECTOR_HOST));
  if (!url.isEmpty()) url.setPath(QString::fromLatin1(kPath));
  return url;
}

void EventSender::storeEvent(EventStorage& storage, const std::shared_ptr<AbstractEvent>& event) {
  if (!event || !WorkspaceSettings::instance().collectUserData()) return;
  auto payload = std::make_shared<EventPayload>();
  payload->data = event->serializeToJson();
  storage.insertRecord(payload);
}

void EventSender::addEvent(const std::shared_ptr<AbstractEvent>& event) {
  if (storage_) storeEvent(*storage_, event);
}

void EventSender::run() {
  timer_->start();
  loop_->exec();
  timer_->stop();
}

void EventSender::quit() {
  // Done on the sender's own thread, which owns the connections and the
  // loop. Replies still in flight are handled: only the sender's own
  // connections go, and the ticks. The hand-over lock orders everything the
  // calling thread did before (with the sender) before what the sender's
  // thread does after, its deletion among it, in a form that race detectors
  // see as well (Qt's own queue is invisible to them).
  std::lock_guard<std::mutex> handing(handover_);
  QMetaObject::invokeMethod(this, "endLoop", Qt::QueuedConnection);
}

void EventSender::endLoop() {
  { std::lock_guard<std::mutex> taken(handover_); }
  disconnect(timer_, &QTimer::timeout, this, &EventSender::onTimeout);
  disconnect(this, nullptr, nullptr, nullptr);
  loop_->quit();
}

std::vector<EventRecord> EventSender::pendingBatch(std::vector<EventRecord> records) {
  std::vector<EventRecord> batch;
  for (EventRecord& record : records) {
    if (record.data.empty()) {
      storage_->deleteRecordWithId(record.id);
      continue;
    }
    if (pending_.count(record.id) != 0) continue;
    batch.push_back(std::move(record));
  }
  return batch;
}

QNetworkRequest EventSender::buildRequest(const QUrl& url) const {
  QNetworkRequest request(url);
  NetworkManager::instance()->prepareJsonRequest(request);
  request.setTransferTimeout(timeout_ms_);
  return request;
}

void EventSender::onTimeout() {
  ++ticks_;
  if (!WorkspaceSettings::instance().collectUserData() || !pending_.empty()) return;
  if (!g_slow_ticks.load() && failures_.load() > kFailuresBeforeSlowTicks && !g_slow_ticks.exchange(true)) {
    LLOG(ERROR) << "set events sender interval as 30 seconds";
    if (timer_->isActive()) {
      timer_->setInterval(kSlowTickMs);
      interval_ms_ = kSlowTickMs;
    }
  }
  const QUrl url = collectorUrl();
  if (url.isEmpty()) {
    if (!told_no_host_)
      LLOG(INFO) << "no usage-event collector configured: records are kept in the store, nothing is sent";
    told_no_host_ = true;
    return;
  }
  EventRecords records;
  storage_->selectRecordsWithLimit(records, kBatchSize);
  for (const EventRecord& record : pendingBatch(std::move(records))) {
    QNetworkRequest request = buildRequest(url);
    const QByteArray body = QByteArray::fromStdString(record.data);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setRawHeader("client", "1");
    QNetworkReply* reply = network_->post(request, body);
    NetworkManager::boundReply(reply);
    reply->setProperty(kIdProperty, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(record.id)));
    pending_.insert(record.id);
  }
}

void EventSender::onRequestFinished(QNetworkReply* reply) {
  const auto id = static_cast<int64_t>(reply->property(kIdProperty).toULongLong());
  if (reply->error() != QNetworkReply::NoError || NetworkManager::refusedAsTooLong(reply)) {
    LLOG(ERROR) << "send event(id=" << id << ") failed: " << static_cast<int>(reply->error())
                << ", desc: " << NetworkManager::replyErrorString(reply).toLocal8Bit().constData();
    ++failures_;
  } else {
    storage_->deleteRecordWithId(id);
    LLOG(INFO) << "peer side replied id: " << id
               << ", response: " << NetworkManager::loggedBody(reply->read(NetworkManager::kMaxReplyBytes)).constData();
  }
  pending_.erase(id);
  reply->deleteLater();
}

}  // namespace atelier
