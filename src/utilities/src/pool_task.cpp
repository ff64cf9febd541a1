#include "utilities/pool_task.h"

#include <QRunnable>
#include <QThreadPool>

namespace atelier::util {
namespace {

// One lock for every hand-over: the pool thread finds it without reading
// anything the caller wrote.
std::mutex& handOverMutex() {
  static std::mutex mutex;
  return mutex;
}

class PoolRunnable final : public QRunnable {
 public:
  explicit PoolRunnable(std::function<void()> work) : work_(std::move(work)) { setAutoDelete(true); }

  void run() override {
    // Taken after the caller's hand-over: all the caller did before it,
    // this object's construction among it, comes before the work.
    { std::lock_guard<std::mutex> taken(handOverMutex()); }
    work_();
  }

 private:
  std::function<void()> work_;
};

}  // namespace

void RunOnPool(std::function<void()> work) {
  auto* runnable = new PoolRunnable(std::move(work));
  { std::lock_guard<std::mutex> handing(handOverMutex()); }
  QThreadPool::globalInstance()->start(runnable);
}

}  // namespace atelier::util
