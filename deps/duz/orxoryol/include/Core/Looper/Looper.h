#pragma once
// Runs on one thread and dispatches messages sent from any thread, at once
// or after a delay (libev event loop underneath).
#include <memory>

#include "Core/Looper/Message.h"

namespace Oryol {

namespace _priv {
class LooperImpl;
}

class Looper {
 public:
  // Throws ev::bad_loop when the event loop cannot be created.
  Looper();
  ~Looper();
  Looper(const Looper&) = delete;
  Looper& operator=(const Looper&) = delete;

  // Runs the event loop on the calling thread until quit().
  void loop();
  // Stops the loop; only on the loop's own thread.
  void quit();
  // Queues a message; any thread. ms must be 0 or more. Returns false when
  // the looper has quit (the message is refused, not queued).
  bool sendMessageWithDelayMs(const std::shared_ptr<Message>& msg, int32 ms);

  bool IsRunning() const;
  bool HasQuit() const;

 private:
  std::shared_ptr<_priv::LooperImpl> impl;
};

}  // namespace Oryol
