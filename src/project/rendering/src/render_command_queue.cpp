/*
 * Keeps waiting render commands sorted by code, lowest first, with one entry per code and a single
 * one for the whole group 13 to 15. Push sorts and drops repeats under one lock, so Take finds the
 * list in order.
 */
#include "project/rendering/render_command_queue.h"

#include <algorithm>

namespace atelier {
namespace {

// 13 (offset update), 14 (projection change) and 15 (preview mode) all lead
// to one model rebuild.
bool InModelGroup(int32_t code) { return code >= 13 && code <= 15; }

bool Repeats(const RenderCommand& kept, const RenderCommand& next) {
  return kept.code == next.code || (InModelGroup(kept.code) && InModelGroup(next.code));
}

}  // namespace

void RenderCommandQueue::Push(RenderCommand command) {
  std::lock_guard<std::mutex> lock(mutex_);
  commands_.push_back(std::move(command));
  // The sort is stable and unique keeps the first of a run, so the command already waiting wins
  // over a new one of its code. In the model group the lowest code wins: 13 pushed after 15
  // replaces it.
  std::stable_sort(commands_.begin(), commands_.end(),
                   [](const RenderCommand& a, const RenderCommand& b) { return a.code < b.code; });
  commands_.erase(std::unique(commands_.begin(), commands_.end(), Repeats), commands_.end());
}

// Does not wait: an empty queue gives a default command.
RenderCommand RenderCommandQueue::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (commands_.empty()) return RenderCommand{};
  RenderCommand front = std::move(commands_.front());
  commands_.pop_front();
  return front;
}

bool RenderCommandQueue::IsEmpty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_.empty();
}

}  // namespace atelier
