/*
 * Appends at the back of the run and takes from its front, so free slots gather before start as
 * elements leave. Enqueue calls makeRoom first, which reuses those slots before it asks for a
 * larger block.
 */
#pragma once
// First-in first-out queue over the element buffer.
#include "Core/Containers/ContainerConfig.h"
#include "Core/Containers/elementBuffer.h"

namespace Oryol {

template <class TYPE>
class Queue {
 public:
  void SetAllocStrategy(int32 minGrow, int32 maxGrow) {
    this->minGrow = minGrow;
    this->maxGrow = maxGrow;
  }
  void SetFixedCapacity(int32 n) {
    Reserve(n);
    minGrow = maxGrow = 0;
  }
  int32 Size() const { return buffer.size(); }
  bool Empty() const { return buffer.size() == 0; }
  int32 Capacity() const { return buffer.capacity(); }
  int32 FrontSpare() const { return buffer.frontSpare(); }
  // n is counted on top of the elements already queued.
  void Reserve(int32 n) {
    const int32 need = buffer.size() + n;
    if (buffer.capacity() < need) buffer.alloc(need, 0);
  }

  void Enqueue(const TYPE& elm) {
    makeRoom();
    buffer.emplaceBack(elm);
  }
  void Enqueue(TYPE&& elm) {
    makeRoom();
    buffer.emplaceBack(std::move(elm));
  }
  // Takes the front element; the queue must not be empty.
  TYPE Dequeue() { return buffer.popFront(); }
  const TYPE& Front() const { return buffer.front(); }
  TYPE& Front() { return buffer.front(); }
  void Clear() { buffer.clear(); }

  _priv::elementBuffer<TYPE> buffer;
  int32 minGrow = ORYOL_CONTAINER_DEFAULT_MIN_GROW;
  int32 maxGrow = ORYOL_CONTAINER_DEFAULT_MAX_GROW;

 private:
  void makeRoom() {
    if (buffer.size() == 0) {
      // With no live elements the indices can restart at slot 0 without moving anything.
      buffer.start = buffer.end = 0;
    }
    if (buffer.end == buffer.capacity()) {
      if (buffer.start > 0) {
        // With capacity 4, start 1 and end 4, the 3 elements move to slots 0 to 2 and slot 3 takes
        // the append.
        buffer.compactFront();
      } else {
        buffer.alloc(_priv::grownCapacity(buffer.capacity(), minGrow, maxGrow), 0);
      }
    }
  }
};

}  // namespace Oryol
