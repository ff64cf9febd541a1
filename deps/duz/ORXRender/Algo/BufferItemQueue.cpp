/*
 * Rotates a fixed set of buffers through two deques, taking at the front and adding at the back,
 * so frames come out in the order they were submitted. Allocate has to run first, and each
 * acquired item must be given back with Release, since neither deque holds it meanwhile.
 */
#include "Algo/BufferItemQueue.h"

namespace orxrender {

// The buffers' format code (RGBA, 8 bits per channel).
constexpr int32_t kBufferFormat = 13;

bool BufferItemQueue::Allocate(int width, int height, int32_t usage, int32_t backing, Oryol::AppContext* context) {
  const auto type = backing == 0 ? AccelerationBuffer::Type::OPENGL : AccelerationBuffer::Type(backing);
  for (int32_t i = 0; i < depth_; i++) {
    auto item = std::make_shared<BufferItem>();
    item->event = std::make_shared<GPUSyncEvent>(false);
    item->buffer = std::make_shared<AccelerationBuffer>(width, height, BufferUsage(usage), kBufferFormat, type);
    item->buffer->Init(context);
    free_.push_back(std::move(item));
  }
  return true;
}

bool BufferItemQueue::Submit(const Oryol::Id& inputTexture, const std::vector<Oryol::PooledPass*>& passes) {
  if (free_.empty()) return false;
  std::shared_ptr<BufferItem> item = free_.front();
  free_.pop_front();
  Oryol::Id texture = inputTexture;
  Oryol::Id pass = !passes.empty() && passes.front() ? passes.front()->pass : Oryol::Id::InvalidId();
  item->buffer->CopyFromGPU(texture, pass, false);
  // Signalled after the copy call, so a wait in Acquire refers to a copy already issued.
  item->event->Signal();
  busy_.push_back(std::move(item));
  return true;
}

std::shared_ptr<BufferItem> BufferItemQueue::Acquire() {
  // With depth 2, the first Submit leaves one busy item and this returns null; after the second,
  // the first frame comes out.
  if (int32_t(busy_.size()) != depth_) return nullptr;
  std::shared_ptr<BufferItem> item = busy_.front();
  busy_.pop_front();
  item->event->Wait(-1);
  return item;
}

bool BufferItemQueue::Release(const std::shared_ptr<BufferItem>& item) {
  free_.push_back(item);
  return true;
}

}  // namespace orxrender
