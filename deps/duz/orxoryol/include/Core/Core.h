#pragma once
// The per-instance core module: two run loops, a message looper and the
// closure messages through which any thread gets work done on the thread
// that runs the looper.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Core/RunLoop.h"
#include "Core/Types.h"

namespace Oryol {

class Looper;
class Message;
class AppContext;
namespace _priv {
class CoreHandler;
}

class Core {
 public:
  // Message ids handled by the Core's handler.
  enum MessageId : int32 {
    ClosureMessage = 0,
    RepeatingClosureMessage = 1,
  };

  explicit Core(AppContext* ctx) : appContext(ctx) {}
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // On the thread that will run the looper.
  void Setup();
  void Discard();
  bool IsValid() const { return preRunLoop != nullptr && postRunLoop != nullptr; }
  RunLoop* PreRunLoop();
  RunLoop* PostRunLoop();

  // Runs the looper on the calling thread until Quit.
  void Loop();
  // Only on the looper's thread.
  void Quit();

  // Any thread. Each returns false, with a warning line, when the closure is
  // refused: the Core was never set up, was discarded, or its looper has
  // quit. A refused closure never runs, so callers must not wait for it.
  bool PostClosure(Closure closure, int32 delayMs = 0);
  // Runs closure every intervalMs on a drift-free rhythm. Returns the
  // message (to change "interval" later); null when refused.
  std::shared_ptr<Message> PostRepeatingClosure(Closure closure, double intervalMs);
  bool PostAfterEvent(const std::string& event, Closure closure);
  bool SignalEvent(const std::string& event);

  AppContext* Context() const { return appContext; }

 private:
  std::shared_ptr<Message> obtainClosureMessage(int32 what, Closure closure);

  AppContext* appContext;
  RunLoop* preRunLoop = nullptr;
  RunLoop* postRunLoop = nullptr;
  std::shared_ptr<Looper> looper;
  std::shared_ptr<_priv::CoreHandler> handler;
  std::map<std::string, std::vector<std::shared_ptr<Message>>> pendingByEvent;
  std::set<std::string> signalledEvents;
  std::mutex mutex;
};

}  // namespace Oryol
