/*
 * Runs a libev loop on one thread and delivers messages to their handlers there. Message::Send
 * finds the handler and its looper, then the message goes into a mutex-guarded queue and an async
 * watcher wakes the loop. On the loop thread the queue is drained: undelayed messages are
 * dispatched at once, delayed ones become one-shot timers that dispatch when they expire. quit()
 * sets a flag that refuses later sends and stops further delivery.
 */
#include "Core/Looper/Looper.h"

#include <ev++.h>
#include <ev.h>

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "Core/Assertion.h"
#include "Core/Log.h"

namespace Oryol {
namespace _priv {

namespace {

int64 steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void fatalEvSyserr(const char* msg) noexcept { Log::Info("fatal_ev_syserr: %s\n", msg); }

std::once_flag gSyserrOnce;

}  // namespace

class LooperImpl {
 public:
  struct MsgInfo {
    bool delayed = false;
    int64 executeTimeNs = 0;
    std::shared_ptr<Message> msg;
  };
  struct TimerEntry {
    std::unique_ptr<ev_timer> timer;
    std::shared_ptr<Message> msg;
  };

  LooperImpl() {
    mLoop = ev_loop_new(EVBACKEND_SELECT);
    if (mLoop == nullptr) throw ev::bad_loop();
    // The libev error callback is process-wide, so one registration serves all loopers.
    std::call_once(gSyserrOnce, [] { ev_set_syserr_cb(fatalEvSyserr); });
    ev_async_init(&mAsync, &LooperImpl::processMessagesCb);
    mAsync.data = this;
    ev_async_start(mLoop, &mAsync);
  }

  ~LooperImpl() {
    o_assert(!mRunning);
    for (auto& kv : mTimers) ev_timer_stop(mLoop, kv.second.timer.get());
    ev_async_stop(mLoop, &mAsync);
    ev_loop_destroy(mLoop);
    if (!mQueue.empty()) {
      Log::Warn("Looper: destroyed with %d undelivered message(s)\n", static_cast<int>(mQueue.size()));
    }
  }

  bool sendMessageWithDelayMs(const std::shared_ptr<Message>& msg, int32 ms) {
    o_assert(ms >= 0);
    {
      std::lock_guard<std::mutex> lock(mMutex);
      // Once quit, nothing would ever deliver it: refuse instead of queueing.
      if (mQuit.load()) return false;
      auto info = std::make_shared<MsgInfo>();
      info->delayed = ms > 0;
      // The due time is fixed at send time, so waiting in the queue does not lengthen the delay.
      // The cast comes before the multiplication because 3000 ms is already 3000000000 ns, too
      // large for int32.
      info->executeTimeNs = steadyNowNs() + static_cast<int64>(ms) * 1000000;
      info->msg = msg;
      mQueue.push_back(std::move(info));
    }
    // ev_async_send may be called from other threads. Several sends can collapse into one
    // callback, which is why processMessages empties the queue instead of taking one message.
    ev_async_send(mLoop, &mAsync);
    return true;
  }

  void loop() {
    mThreadID = std::this_thread::get_id();
    mRunning.exchange(true);
    ev_run(mLoop, 0);
    for (auto& kv : mTimers) ev_timer_stop(mLoop, kv.second.timer.get());
    ev_async_stop(mLoop, &mAsync);
    mRunning.exchange(false);
  }

  void quit() {
    o_assert(mThreadID == std::this_thread::get_id());
    {
      // Taking the lock orders the flag against senders: a message is either queued before the
      // flag is set or refused after it.
      std::lock_guard<std::mutex> lock(mMutex);
      mQuit.exchange(true);
    }
    ev_break(mLoop, EVBREAK_ALL);
  }

  bool running() const { return mRunning.load(); }
  bool quitted() const { return mQuit.load(); }

 private:
  static void processMessagesCb(struct ev_loop*, ev_async* w, int) {
    static_cast<LooperImpl*>(w->data)->processMessages();
  }
  static void performTimerCb(struct ev_loop*, ev_timer* w, int) {
    static_cast<LooperImpl*>(w->data)->performTimer(w);
  }

  void processMessages() {
    while (!mQuit.load()) {
      std::shared_ptr<MsgInfo> info;
      {
        // Held only for the pop, so a handler can send messages from HandleMessage without locking
        // mMutex twice.
        std::lock_guard<std::mutex> lock(mMutex);
        if (mQueue.empty()) break;
        info = std::move(mQueue.front());
        mQueue.pop_front();
      }
      if (info->delayed) {
        auto timer = std::make_unique<ev_timer>();
        // libev counts a timer from its cached loop time, which is stale after slow handlers;
        // refreshing it keeps the timer from firing early. A 50 ms message picked up after 20 ms
        // gets about 0.03 s, and an overdue one has a negative delay and fires at once.
        ev_now_update(mLoop);
        const double after = static_cast<double>(info->executeTimeNs - steadyNowNs()) / 1e9;
        ev_timer_init(timer.get(), &LooperImpl::performTimerCb, after, 0.0);
        timer->data = this;
        ev_timer* key = timer.get();
        mTimers[key] = TimerEntry{std::move(timer), info->msg};
        ev_timer_start(mLoop, key);
      } else {
        dispatch(info->msg);
      }
    }
  }

  void performTimer(ev_timer* w) {
    if (mQuit.load()) return;
    auto itr = mTimers.find(w);
    o_assert(itr != mTimers.end());
    std::shared_ptr<Message> msg = itr->second.msg;
    dispatch(msg);
    // A change to mTimers during dispatch could invalidate the iterator, so the entry is looked up
    // again.
    itr = mTimers.find(w);
    if (itr != mTimers.end()) {
      ev_timer_stop(mLoop, w);
      mTimers.erase(itr);
    }
  }

  void dispatch(const std::shared_ptr<Message>& msg) {
    std::shared_ptr<Handler> handler = _LooperDispatch::Target(*msg);
    if (handler) {
      handler->HandleMessage(msg);
    } else {
      Log::Info("dispatching message %u, found handler doesn't exit now\n",
                static_cast<uint32>(msg->What()));
    }
  }

  std::list<std::shared_ptr<MsgInfo>> mQueue;
  std::unordered_map<ev_timer*, TimerEntry> mTimers;
  std::thread::id mThreadID{};
  std::mutex mMutex;
  struct ev_loop* mLoop = nullptr;
  ev_async mAsync;
  std::atomic<bool> mRunning{false};
  std::atomic<bool> mQuit{false};
};

}  // namespace _priv

Looper::Looper() : impl(std::make_shared<_priv::LooperImpl>()) {}
Looper::~Looper() = default;
void Looper::loop() { impl->loop(); }
void Looper::quit() { impl->quit(); }
bool Looper::sendMessageWithDelayMs(const std::shared_ptr<Message>& msg, int32 ms) {
  return impl->sendMessageWithDelayMs(msg, ms);
}
bool Looper::IsRunning() const { return impl->running(); }
bool Looper::HasQuit() const { return impl->quitted(); }

// True means the message was queued, not delivered: a later quit can still leave it in the queue.
// The locked handler and looper pointers keep both objects alive during the call.
bool Message::Send(int32 delayMs) {
  std::shared_ptr<Handler> handler = target.lock();
  if (!handler) {
    Log::Info("post message %u, handler not exits now\n", static_cast<uint32>(what));
    return false;
  }
  std::shared_ptr<Looper> looper = handler->GetLooper().lock();
  if (!looper) {
    Log::Info("post message %u, looper not exits now\n", static_cast<uint32>(what));
    return false;
  }
  // Throws std::bad_weak_ptr for a message not owned by a shared pointer.
  std::shared_ptr<Message> self = shared_from_this();
  if (!looper->sendMessageWithDelayMs(self, delayMs)) {
    Log::Info("post message %u, looper has quit\n", static_cast<uint32>(what));
    return false;
  }
  return true;
}

}  // namespace Oryol
