#include "utilities/thread_end_gate.h"

#include <QObject>
#include <QThread>

#include <atomic>

namespace atelier::util {

struct ThreadEndGate::State {
  std::mutex mutex;
  QObject* marker = nullptr;  // under mutex
};

namespace {

std::atomic<int> armedCount{0};

// Lives on the thread and is deleted there by the thread's end, after
// finished was emitted (or by the owner's pass when finished never reached
// it); its deletion opens the gate.
class EndMarker final : public QObject {
 public:
  explicit EndMarker(std::shared_ptr<ThreadEndGate::State> state) : state_(std::move(state)) { ++armedCount; }
  ~EndMarker() override {
    {
      std::lock_guard<std::mutex> opening(state_->mutex);
      if (state_->marker == this) state_->marker = nullptr;
    }
    --armedCount;
  }

 private:
  std::shared_ptr<ThreadEndGate::State> state_;
};

}  // namespace

ThreadEndGate::ThreadEndGate() : state_(std::make_shared<State>()) {}

int ThreadEndGate::armedGates() { return armedCount.load(); }

void ThreadEndGate::arm() const {
  auto* marker = new EndMarker(state_);
  QObject* earlier = nullptr;
  {
    std::lock_guard<std::mutex> arming(state_->mutex);
    earlier = state_->marker;
    state_->marker = marker;
  }
  // A gate armed again on a later run of the thread keeps one marker.
  delete earlier;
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

void ThreadEndGate::pass() const {
  QObject* left = nullptr;
  {
    std::lock_guard<std::mutex> passing(state_->mutex);
    left = state_->marker;
    state_->marker = nullptr;
  }
  // The thread has ended (the owner waited for it), so a marker still here
  // was never reached by its finished and is the owner's to free.
  delete left;
}

}  // namespace atelier::util
