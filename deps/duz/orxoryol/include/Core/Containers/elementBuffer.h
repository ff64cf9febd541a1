#pragma once
// Heap block of element slots whose live elements [start, end) form one
// contiguous run with free room possibly before and after it. The base of
// the engine's arrays, queues, maps and sets.
#include <algorithm>
#include <new>
#include <utility>

#include "Core/Assertion.h"
#include "Core/Containers/ContainerConfig.h"
#include "Core/Memory/Memory.h"
#include "Core/Types.h"

namespace Oryol {
namespace _priv {

template <class TYPE>
class elementBuffer {
 public:
  elementBuffer() = default;
  elementBuffer(const elementBuffer& rhs) { copyFrom(rhs); }
  elementBuffer(elementBuffer&& rhs) noexcept { takeFrom(rhs); }
  ~elementBuffer() { destroy(); }
  elementBuffer& operator=(const elementBuffer& rhs) {
    if (&rhs != this) {
      destroy();
      copyFrom(rhs);
    }
    return *this;
  }
  elementBuffer& operator=(elementBuffer&& rhs) noexcept {
    if (&rhs != this) {
      destroy();
      takeFrom(rhs);
    }
    return *this;
  }

  int32 size() const { return end - start; }
  int32 capacity() const { return cap; }
  int32 frontSpare() const { return start; }
  int32 backSpare() const { return cap - end; }

  TYPE& operator[](int32 index) {
    o_assert((index >= 0) && (index < this->size()));
    return buf[start + index];
  }
  const TYPE& operator[](int32 index) const {
    o_assert((index >= 0) && (index < this->size()));
    return buf[start + index];
  }
  TYPE& back() {
    o_assert((this->start != this->end) && this->buf);
    return buf[end - 1];
  }
  const TYPE& back() const {
    o_assert((this->start != this->end) && this->buf);
    return buf[end - 1];
  }
  TYPE& front() {
    o_assert((this->start != this->end) && this->buf);
    return buf[start];
  }
  const TYPE& front() const {
    o_assert((this->start != this->end) && this->buf);
    return buf[start];
  }

  // Reallocates to exactly newCapacity slots (a no-op when unchanged); the
  // live elements move to index newStart of the new block.
  void alloc(int32 newCapacity, int32 newStart) {
    if (newCapacity == cap) return;
    const int32 num = size();
    o_assert((newCapacity >= num) && (newStart >= 0) && (newStart + num <= newCapacity));
    TYPE* newBuf = nullptr;
    if (newCapacity > 0) {
      newBuf = static_cast<TYPE*>(
          EngineMemory::Allocate(newCapacity * static_cast<int32>(sizeof(TYPE))));
    }
    for (int32 i = 0; i < num; i++) {
      new (&newBuf[newStart + i]) TYPE(std::move(buf[start + i]));
      buf[start + i].~TYPE();
    }
    if (buf) EngineMemory::Release(buf);
    buf = newBuf;
    cap = newCapacity;
    start = newStart;
    end = newStart + num;
  }

  // Reallocation of the sorted containers: the run is centred in the new
  // block so that inserts at either end find room.
  void allocCentred(int32 newCapacity) { alloc(newCapacity, (newCapacity - size()) / 2); }
  // Grows by the container's growth rule when no slot is free.
  void growIfFull(int32 minGrow, int32 maxGrow, bool centred) {
    if (cap - size() != 0) return;
    const int32 newCapacity = grownCapacity(cap, minGrow, maxGrow);
    if (centred) {
      allocCentred(newCapacity);
    } else {
      alloc(newCapacity, 0);
    }
  }
  // First element not less than key under less(element, key), or the end.
  template <class KEY, class LESS>
  const TYPE* lowerBound(const KEY& key, LESS less) const {
    const TYPE* b = _begin();
    const TYPE* e = _end();
    if (!b) return e;
    return std::lower_bound(b, e, key, less);
  }

  // Appends at the end; there must be room behind the run.
  template <class... ARGS>
  TYPE& emplaceBack(ARGS&&... args) {
    o_assert(this->end < this->cap);
    new (&buf[end]) TYPE(std::forward<ARGS>(args)...);
    return buf[end++];
  }
  void popBack() {
    o_assert((this->start != this->end) && this->buf);
    buf[--end].~TYPE();
  }
  TYPE popFront() {
    o_assert((this->start != this->end) && this->buf);
    TYPE val(std::move(buf[start]));
    buf[start].~TYPE();
    start++;
    return val;
  }

  // Removes the element at index (from start), closing the gap from the
  // shorter side. Never reallocates.
  void erase(int32 index) {
    const int32 num = size();
    o_assert((index >= 0) && (index < num));
    const int32 pos = start + index;
    buf[pos].~TYPE();
    if (index == num - 1) {
      end--;
    } else if (index == 0) {
      start++;
    } else if (index < num / 2) {
      for (int32 i = pos; i > start; i--) {
        new (&buf[i]) TYPE(std::move(buf[i - 1]));
        buf[i - 1].~TYPE();
      }
      start++;
    } else {
      for (int32 i = pos; i < end - 1; i++) {
        new (&buf[i]) TYPE(std::move(buf[i + 1]));
        buf[i + 1].~TYPE();
      }
      end--;
    }
  }
  // Moves the last element into the gap.
  void eraseSwapBack(int32 index) {
    const int32 num = size();
    o_assert((index >= 0) && (index < num));
    const int32 pos = start + index;
    buf[pos].~TYPE();
    if (pos != end - 1) {
      new (&buf[pos]) TYPE(std::move(buf[end - 1]));
      buf[end - 1].~TYPE();
    }
    end--;
  }

  // Opens an uninitialised slot at index (0..size) and returns it; the
  // caller constructs the element there. Needs free room on some side.
  TYPE* prepareInsert(int32 index) {
    const int32 num = size();
    o_assert((index >= 0) && (index <= num));
    if (index == num) {
      if (end < cap) {
        return &buf[end++];
      }
      if (start > 0) {
        shiftFront(start, end);
        return &buf[end - 1];
      }
    } else if (index == 0) {
      if (start > 0) {
        return &buf[--start];
      }
      if (end < cap) {
        shiftBack(start, end);
        return &buf[start];
      }
    } else {
      const int32 pos = start + index;
      if ((cap - end) >= start) {
        if ((cap - end) > 0) {
          shiftBack(pos, end);
          return &buf[pos];
        }
        if (start > 0) {
          shiftFront(start, pos);
          return &buf[pos - 1];
        }
      } else {
        if (start > 0) {
          shiftFront(start, pos);
          return &buf[pos - 1];
        }
        if ((cap - end) > 0) {
          shiftBack(pos, end);
          return &buf[pos];
        }
      }
    }
    o_assert(false);
    return nullptr;
  }
  template <class... ARGS>
  TYPE& insert(int32 index, ARGS&&... args) {
    TYPE* slot = prepareInsert(index);
    new (slot) TYPE(std::forward<ARGS>(args)...);
    return *slot;
  }

  // Moves the run to the front of the block (no reallocation).
  void compactFront() {
    if (start == 0) return;
    const int32 num = size();
    for (int32 i = 0; i < num; i++) {
      new (&buf[i]) TYPE(std::move(buf[start + i]));
      buf[start + i].~TYPE();
    }
    start = 0;
    end = num;
  }

  // Destroys the elements, keeps the block; start and end become 0.
  void clear() {
    for (int32 i = start; i < end; i++) buf[i].~TYPE();
    start = end = 0;
  }
  // Destroys the elements and frees the block.
  void destroy() {
    clear();
    if (buf) EngineMemory::Release(buf);
    buf = nullptr;
    cap = 0;
  }

  TYPE* _begin() { return buf ? buf + start : nullptr; }
  TYPE* _end() { return buf ? buf + end : nullptr; }
  const TYPE* _begin() const { return buf ? buf + start : nullptr; }
  const TYPE* _end() const { return buf ? buf + end : nullptr; }

  TYPE* buf = nullptr;
  int32 cap = 0;
  int32 start = 0;
  int32 end = 0;

 private:
  // Elements [from, to) one slot towards the front; start moves by one.
  void shiftFront(int32 from, int32 to) {
    for (int32 i = from; i < to; i++) {
      new (&buf[i - 1]) TYPE(std::move(buf[i]));
      buf[i].~TYPE();
    }
    start--;
  }
  // Elements [from, to) one slot towards the back; end moves by one.
  void shiftBack(int32 from, int32 to) {
    for (int32 i = to - 1; i >= from; i--) {
      new (&buf[i + 1]) TYPE(std::move(buf[i]));
      buf[i].~TYPE();
    }
    end++;
  }
  void copyFrom(const elementBuffer& rhs) {
    if (rhs.cap > 0) {
      buf = static_cast<TYPE*>(EngineMemory::Allocate(rhs.cap * static_cast<int32>(sizeof(TYPE))));
      for (int32 i = rhs.start; i < rhs.end; i++) new (&buf[i]) TYPE(rhs.buf[i]);
    }
    cap = rhs.cap;
    start = rhs.start;
    end = rhs.end;
  }
  void takeFrom(elementBuffer& rhs) {
    buf = rhs.buf;
    cap = rhs.cap;
    start = rhs.start;
    end = rhs.end;
    rhs.buf = nullptr;
    rhs.cap = rhs.start = rhs.end = 0;
  }
};

}  // namespace _priv
}  // namespace Oryol
