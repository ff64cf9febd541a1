/*
 * Keeps values in ascending order in one contiguous run, so lookups are binary searches and
 * iteration follows the order. Contains, FindIndex and Add share lowerBound, and Erase goes
 * through FindIndex. The iterators and ValueAtIndex give const access, since a value changed in
 * place could break the order that the search needs.
 */
#pragma once
// Sorted set without duplicates; adding a present value is a fatal error.
#include <algorithm>

#include "Core/Containers/ContainerConfig.h"
#include "Core/Containers/elementBuffer.h"

namespace Oryol {

template <class TYPE>
class Set {
 public:
  void SetAllocStrategy(int32 minGrow, int32 maxGrow) {
    this->minGrow = minGrow;
    this->maxGrow = maxGrow;
  }
  int32 Size() const { return buffer.size(); }
  bool Empty() const { return buffer.size() == 0; }
  int32 Capacity() const { return buffer.capacity(); }
  void Reserve(int32 n) {
    const int32 need = buffer.size() + n;
    if (buffer.capacity() < need) buffer.allocCentred(need);
  }
  void Clear() { buffer.clear(); }

  bool Contains(const TYPE& val) const {
    const TYPE* p = lowerBound(val);
    // lowerBound gives the first value not less than val, which need not be val: looking for 3 in
    // {2, 5} stops at 5.
    return (p != buffer._end()) && (*p == val);
  }
  int32 FindIndex(const TYPE& val) const {
    const TYPE* p = lowerBound(val);
    return ((p != buffer._end()) && (*p == val)) ? static_cast<int32>(p - buffer._begin())
                                                 : InvalidIndex;
  }
  void Add(const TYPE& val) {
    if (Contains(val)) {
      o_error("Trying to insert duplicate element!\n");
    }
    // Growth may replace the block, so the insert position is searched afterwards, not taken from
    // the check above.
    buffer.growIfFull(minGrow, maxGrow, true);
    const int32 index = static_cast<int32>(lowerBound(val) - buffer._begin());
    buffer.insert(index, val);
  }
  // Removes the value when present.
  void Erase(const TYPE& val) {
    const int32 index = FindIndex(val);
    // Values are unique, so one erase is enough.
    if (index != InvalidIndex) buffer.erase(index);
  }
  void EraseIndex(int32 index) { buffer.erase(index); }
  const TYPE& ValueAtIndex(int32 index) const { return buffer[index]; }

  const TYPE* begin() const { return buffer._begin(); }
  const TYPE* end() const { return buffer._end(); }

  _priv::elementBuffer<TYPE> buffer;
  int32 minGrow = ORYOL_CONTAINER_DEFAULT_MIN_GROW;
  int32 maxGrow = ORYOL_CONTAINER_DEFAULT_MAX_GROW;

 private:
  const TYPE* lowerBound(const TYPE& val) const {
    return buffer.lowerBound(val, [](const TYPE& a, const TYPE& b) { return a < b; });
  }
};

}  // namespace Oryol
