/*
 * Keeps its elements in an elementBuffer and adds the growth policy on top: minGrow and maxGrow
 * decide how much capacity is added when an element no longer fits. Appending checks for room at
 * the back and reallocates first if there is none, while access, removal and iteration go straight
 * to the buffer. Growing moves the elements to a new block, so references, pointers and iterators
 * taken earlier become stale.
 */
#pragma once
// Growable array in insertion order over the element buffer.
#include <initializer_list>

#include "Core/Containers/ContainerConfig.h"
#include "Core/Containers/elementBuffer.h"

namespace Oryol {

template <class TYPE>
class Array {
 public:
  Array() = default;
  Array(std::initializer_list<TYPE> list) {
    Reserve(static_cast<int32>(list.size()));
    for (const auto& e : list) Add(e);
  }
  Array(const Array&) = default;
  Array(Array&&) noexcept = default;
  Array& operator=(const Array&) = default;
  Array& operator=(Array&&) noexcept = default;

  void SetAllocStrategy(int32 minGrow, int32 maxGrow) {
    this->minGrow = minGrow;
    this->maxGrow = maxGrow;
  }
  // Reserves n and stops further growth.
  void SetFixedCapacity(int32 n) {
    // Reserve counts from the current size: with 3 elements and n = 10 there is room for at least
    // 13. With both limits at 0, grownCapacity returns the capacity unchanged.
    Reserve(n);
    minGrow = maxGrow = 0;
  }
  int32 GetMinGrow() const { return minGrow; }
  int32 GetMaxGrow() const { return maxGrow; }

  int32 Size() const { return buffer.size(); }
  bool Empty() const { return buffer.size() == 0; }
  int32 Capacity() const { return buffer.capacity(); }
  int32 Spare() const { return buffer.backSpare(); }
  int32 FrontSpare() const { return buffer.frontSpare(); }

  TYPE& operator[](int32 index) { return buffer[index]; }
  const TYPE& operator[](int32 index) const { return buffer[index]; }
  TYPE& Front() { return buffer.front(); }
  const TYPE& Front() const { return buffer.front(); }
  TYPE& Back() { return buffer.back(); }
  const TYPE& Back() const { return buffer.back(); }

  // Makes room for n more elements: reallocates to exactly size + n.
  void Reserve(int32 n) {
    // n is the number of additional elements, not the total; a large enough capacity is left
    // alone.
    const int32 need = buffer.size() + n;
    if (buffer.capacity() < need) buffer.alloc(need, 0);
  }
  // Drops unused capacity.
  void Trim() { buffer.alloc(buffer.size(), 0); }

  TYPE& Add(const TYPE& elm) {
    growIfFull();
    return buffer.emplaceBack(elm);
  }
  TYPE& Add(TYPE&& elm) {
    growIfFull();
    return buffer.emplaceBack(std::move(elm));
  }
  template <class... ARGS>
  TYPE& Emplace(ARGS&&... args) {
    growIfFull();
    return buffer.emplaceBack(std::forward<ARGS>(args)...);
  }
  TYPE& Insert(int32 index, const TYPE& elm) {
    // Unlike Add, this leaves the check for room to the buffer and hands it the same growth
    // limits.
    buffer.growIfFull(minGrow, maxGrow, false);
    return buffer.insert(index, elm);
  }
  TYPE& Insert(int32 index, TYPE&& elm) {
    buffer.growIfFull(minGrow, maxGrow, false);
    return buffer.insert(index, std::move(elm));
  }
  TYPE PopBack() {
    // The value is moved out before popBack removes the element, as the reference from back() is
    // of no use afterwards.
    TYPE val(std::move(buffer.back()));
    buffer.popBack();
    return val;
  }
  TYPE PopFront() { return buffer.popFront(); }
  void Erase(int32 index) { buffer.erase(index); }
  void EraseSwapBack(int32 index) { buffer.eraseSwapBack(index); }
  void Clear() { buffer.clear(); }

  // Index of the first element equal to elm in [startIndex, endIndex), or
  // InvalidIndex. endIndex InvalidIndex means the end.
  int32 FindIndexLinear(const TYPE& elm, int32 startIndex = 0, int32 endIndex = InvalidIndex) const {
    // An endIndex other than InvalidIndex is taken as given, so the caller keeps it within Size().
    // An empty range gives InvalidIndex without a comparison.
    const int32 last = (endIndex == InvalidIndex) ? Size() : endIndex;
    for (int32 i = startIndex; i < last; i++) {
      if (buffer[i] == elm) return i;
    }
    return InvalidIndex;
  }

  TYPE* begin() { return buffer._begin(); }
  TYPE* end() { return buffer._end(); }
  const TYPE* begin() const { return buffer._begin(); }
  const TYPE* end() const { return buffer._end(); }

  _priv::elementBuffer<TYPE> buffer;
  // The limits are copied and moved with the array, so a copy of a fixed-capacity array does not
  // grow either.
  int32 minGrow = ORYOL_CONTAINER_DEFAULT_MIN_GROW;
  int32 maxGrow = ORYOL_CONTAINER_DEFAULT_MAX_GROW;

 private:
  // With the default limits the capacity goes 0, 16, 32, 48, 72: steps of 16 at first, then half
  // the capacity, at most 65536 per step.
  void grow() { buffer.alloc(_priv::grownCapacity(buffer.capacity(), minGrow, maxGrow), 0); }
  void growIfFull() {
    // Compares the end position, not Size(), with the capacity: free slots at the front do not
    // help an append.
    if (buffer.end == buffer.capacity()) grow();
  }
};

}  // namespace Oryol
