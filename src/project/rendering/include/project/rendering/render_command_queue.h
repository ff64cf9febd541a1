// atelier::RenderCommandQueue: the change requests that the preview's user
// interface posts for its render thread. A burst of one request is applied
// once: after every push the queue is in ascending command order, holds each
// command number once (the first pushed, with its value, stays) and holds at
// most one of 13, 14 and 15, which count as one request (the lowest waiting
// one stays). Every operation takes the queue's mutex; pushes and takes may
// come from different threads.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <variant>

namespace atelier {

struct RenderCommand {
  // The value's kind is its index: 0 int, 1 bool, 2 float, 3 an owned text.
  using Value = std::variant<int32_t, bool, float, std::string>;
  static constexpr int32_t kInt = 0;
  static constexpr int32_t kBool = 1;
  static constexpr int32_t kFloat = 2;
  static constexpr int32_t kString = 3;

  int32_t code = 0;  // 0 is no command
  Value value{false};

  int32_t kind() const { return static_cast<int32_t>(value.index()); }
};

class RenderCommandQueue {
 public:
  // Keeps the command (its text moves into the queue) and collapses repeats.
  void Push(RenderCommand command);
  // The front command; code 0 with the bool false when the queue is empty.
  RenderCommand Take();
  bool IsEmpty() const;

 private:
  mutable std::mutex mutex_;
  std::deque<RenderCommand> commands_;
};

}  // namespace atelier
