/*
 * Gives an instance its message loop and the ways to run closures on it: at once, delayed,
 * repeating or after a named event. Setup must come before Loop and before posting. Closures
 * travel as messages made by the handler, and sending one fails once the looper is gone or has
 * quit. The mutex guards the event tables, which posting threads share with the loop.
 */
#include "Core/Core.h"

#include "Core/Assertion.h"
#include "Core/Log.h"
#include "Core/Looper/Looper.h"
#include "Core/private/CoreHandler.h"

namespace Oryol {

using _priv::CoreHandler;

Core::~Core() {
  delete preRunLoop;
  delete postRunLoop;
}

void Core::Setup() {
  preRunLoop = new RunLoop();
  postRunLoop = new RunLoop();
  looper = std::make_shared<Looper>();
  handler = std::make_shared<CoreHandler>(looper);
}

// The handler stays behind while the looper goes, so a later post is refused with a warning.
void Core::Discard() {
  o_assert(IsValid());
  o_assert(preRunLoop);
  o_assert(postRunLoop);
  delete preRunLoop;
  preRunLoop = nullptr;
  delete postRunLoop;
  postRunLoop = nullptr;
  looper.reset();
}

RunLoop* Core::PreRunLoop() {
  o_assert(preRunLoop);
  return preRunLoop;
}

RunLoop* Core::PostRunLoop() {
  o_assert(postRunLoop);
  return postRunLoop;
}

void Core::Loop() {
  o_assert(looper);
  looper->loop();
}

void Core::Quit() {
  o_assert(looper);
  looper->quit();
}

std::shared_ptr<Message> Core::obtainClosureMessage(int32 what, Closure closure) {
  if (!handler) return nullptr;
  std::shared_ptr<Message> msg = handler->ObtainMessage(what);
  msg->Put("closure", std::move(closure));
  return msg;
}

bool Core::PostClosure(Closure closure, int32 delayMs) {
  std::shared_ptr<Message> msg = obtainClosureMessage(ClosureMessage, std::move(closure));
  if (!msg) {
    Log::Warn("Core::PostClosure: refused, the core was never set up\n");
    return false;
  }
  if (!msg->Send(delayMs)) {
    Log::Warn("Core::PostClosure: refused, the core's looper is gone or has quit\n");
    return false;
  }
  return true;
}

// The first run is due at once. The returned message stays live: putting a new "interval" into it
// changes the pace, as App::SetFps does.
std::shared_ptr<Message> Core::PostRepeatingClosure(Closure closure, double intervalMs) {
  std::shared_ptr<Message> msg = obtainClosureMessage(RepeatingClosureMessage, std::move(closure));
  if (!msg) {
    Log::Warn("Core::PostRepeatingClosure: refused, the core was never set up\n");
    return nullptr;
  }
  msg->Put("interval", intervalMs);
  if (!msg->Send(0)) {
    Log::Warn("Core::PostRepeatingClosure: refused, the core's looper is gone or has quit\n");
    return nullptr;
  }
  return msg;
}

bool Core::PostAfterEvent(const std::string& event, Closure closure) {
  std::shared_ptr<Message> msg = obtainClosureMessage(ClosureMessage, std::move(closure));
  if (!msg) {
    Log::Warn("Core::PostAfterEvent: refused, the core was never set up\n");
    return false;
  }
  // The test and the queueing share one lock; otherwise a signal could slip in between, and the
  // closure would wait for an event already over.
  std::unique_lock<std::mutex> lock(mutex);
  if (signalledEvents.count(event) == 0) {
    // A closure queued on a dead loop would never be sent, since SignalEvent does its work on that
    // loop too.
    std::shared_ptr<Looper> lp = handler->GetLooper().lock();
    if (!lp || lp->HasQuit()) {
      Log::Warn("Core::PostAfterEvent: refused, the core's looper is gone or has quit\n");
      return false;
    }
    pendingByEvent[event].push_back(std::move(msg));
    return true;
  }
  lock.unlock();
  if (!msg->Send(0)) {
    Log::Warn("Core::PostAfterEvent: refused, the core's looper is gone or has quit\n");
    return false;
  }
  return true;
}

// An event stays signalled: repeating it does nothing, and later PostAfterEvent calls send at
// once. Waiting closures are sent in the order they were queued.
bool Core::SignalEvent(const std::string& event) {
  return PostClosure([this, event] {
    std::lock_guard<std::mutex> lock(mutex);
    if (signalledEvents.count(event) != 0) return;
    auto it = pendingByEvent.find(event);
    if (it != pendingByEvent.end()) {
      for (auto& msg : it->second) msg->Send(0);
      pendingByEvent.erase(it);
    }
    signalledEvents.insert(event);
  });
}

}  // namespace Oryol
