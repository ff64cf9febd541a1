#include "utilities/thread_end_gate.h"

#include <QObject>
#include <QThread>

namespace atelier::util {
namespace {

// Lives on the thread and is deleted there by the thread's end, after
// finished was emitted; its deletion opens the gate.
class EndMarker final : public QObject {
 public:
  explicit EndMarker(std::shared_ptr<std::mutex> mutex) : mutex_(std::move(mutex)) {}
  ~EndMarker() override { std::lock_guard<std::mutex> opening(*mutex_); }

 private:
  std::shared_ptr<std::mutex> mutex_;
};

}  // namespace

void ThreadEndGate::arm() const {
  auto* marker = new EndMarker(mutex_);
  // The connection goes in its own call: a receiver deleted while still
  // connected would have Qt read the sender (the thread, maybe an object of
  // ours) in the receiver's destructor, after the gate is open.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(
      QThread::currentThread(), &QThread::finished, marker,
      [marker, connection] {
        QObject::disconnect(*connection);
        marker->deleteLater();
      },
      Qt::DirectConnection);
}

void ThreadEndGate::pass() const { std::lock_guard<std::mutex> passing(*mutex_); }

}  // namespace atelier::util
