// The frame pipeline of the image-algorithm handles: a fixed set of GPU
// buffers that take a copy of the filter's input pass, wait until the copy
// was issued, are processed by the handle and come back for the next frame.
// Its depth is the handle's copy mode: 1 processes a frame in the frame it
// was rendered, 2 keeps one frame in flight (results one frame late).
//
// Items move free -> busy (Submit) -> handed out (Acquire) -> free
// (Release); free + busy + handed out = depth after Allocate. Render thread
// only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "Algo/AccelerationBuffer.h"
#include "Core/AppContext.h"
#include "Engine/Render/RenderPassPool.h"
#include "Util/GPUSyncEvent.h"

namespace orxrender {

struct BufferItem {
  std::shared_ptr<BufferWrapperInterface> buffer;
  std::shared_ptr<GPUSyncEvent> event;
};

class BufferItemQueue {
 public:
  explicit BufferItemQueue(int32_t depth) : depth_(depth) {}
  ~BufferItemQueue() = default;
  BufferItemQueue(const BufferItemQueue&) = delete;
  BufferItemQueue& operator=(const BufferItemQueue&) = delete;

  // Depth items of width x height, each buffer bound to the context; usage
  // is the buffers' usage code, backing 0 an OpenGL texture (any other value
  // is the buffer type). Always true.
  bool Allocate(int width, int height, int32_t usage, int32_t backing, Oryol::AppContext* context);
  // Copies the colour of the first pass (an empty list or a null entry: the
  // default framebuffer) into the front free item and queues it as the
  // newest busy item. False, copying nothing, when no item is free.
  bool Submit(const Oryol::Id& inputTexture, const std::vector<Oryol::PooledPass*>& passes);
  int FreeCount() const { return int(free_.size()); }
  int BusyCount() const { return int(busy_.size()); }
  int32_t Depth() const { return depth_; }
  // The oldest busy item once depth items are busy (its event waited on);
  // null before.
  std::shared_ptr<BufferItem> Acquire();
  // Returns a handed-out item to the free queue. Always true.
  bool Release(const std::shared_ptr<BufferItem>& item);

 private:
  int32_t depth_;
  std::deque<std::shared_ptr<BufferItem>> free_;
  std::deque<std::shared_ptr<BufferItem>> busy_;
};

}  // namespace orxrender
