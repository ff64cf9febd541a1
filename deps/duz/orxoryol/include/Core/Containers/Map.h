/*
 * Keeps key/value pairs in one elementBuffer, where work by key starts from the private
 * lowerBound. Add goes through insertAt, which makes room before it searches, while Erase turns
 * the search result into an index. An insert or erase may move elements, so references, pointers
 * and indices taken earlier may no longer fit. KEY must offer < for the search and == for the
 * match.
 */
#pragma once
// Map sorted ascending by key (binary search over one contiguous run).
// Add does not refuse an equal key: a duplicate lands before the existing
// ones.
#include <algorithm>

#include "Core/Containers/ContainerConfig.h"
#include "Core/Containers/KeyValuePair.h"
#include "Core/Containers/elementBuffer.h"

namespace Oryol {

template <class KEY, class VALUE>
class Map {
 public:
  using Pair = KeyValuePair<KEY, VALUE>;

  void SetAllocStrategy(int32 minGrow, int32 maxGrow) {
    this->minGrow = minGrow;
    this->maxGrow = maxGrow;
  }
  int32 Size() const { return buffer.size(); }
  bool Empty() const { return buffer.size() == 0; }
  int32 Capacity() const { return buffer.capacity(); }
  int32 FrontSpare() const { return buffer.frontSpare(); }
  int32 BackSpare() const { return buffer.backSpare(); }
  // n counts elements beyond the present ones: with 3 stored and n = 5, a capacity below 8 becomes
  // 8 and the run starts at slot (8 - 3) / 2 = 2.
  void Reserve(int32 n) {
    const int32 need = buffer.size() + n;
    if (buffer.capacity() < need) buffer.allocCentred(need);
  }
  void Clear() { buffer.clear(); }

  VALUE& Add(const KEY& key, const VALUE& value) { return insertAt(Pair(key, value)).value; }
  VALUE& Add(const KEY& key, VALUE&& value) { return insertAt(Pair(key, std::move(value))).value; }
  VALUE& Add(Pair&& kvp) { return insertAt(std::move(kvp)).value; }

  int32 FindIndex(const KEY& key) const {
    o_assert(!this->inBulkMode);
    const Pair* kvp = lowerBound(key);
    if ((kvp != buffer._end()) && (key == kvp->key)) {
      return static_cast<int32>(kvp - buffer._begin());
    }
    return InvalidIndex;
  }
  bool Contains(const KEY& key) const { return FindIndex(key) != InvalidIndex; }

  // Unlike std::map, this inserts nothing; the key must be present.
  VALUE& operator[](const KEY& key) {
    Pair* kvp = const_cast<Pair*>(lowerBound(key));
    o_assert((kvp != this->buffer._end()) && (key == kvp->key));
    return kvp->value;
  }
  const VALUE& operator[](const KEY& key) const {
    const Pair* kvp = lowerBound(key);
    o_assert((kvp != this->buffer._end()) && (key == kvp->key));
    return kvp->value;
  }

  // Removes every element with that key.
  void Erase(const KEY& key) {
    const Pair* kvp = lowerBound(key);
    int32 index = static_cast<int32>(kvp - buffer._begin());
    // The index stays put because each erase brings the next element to it: erasing 2 from keys 1,
    // 2, 2, 3 removes index 1 twice and stops at 3.
    while ((index < buffer.size()) && (buffer[index].key == key)) {
      buffer.erase(index);
    }
  }
  void EraseIndex(int32 index) { buffer.erase(index); }

  const KEY& KeyAtIndex(int32 index) const { return buffer[index].key; }
  VALUE& ValueAtIndex(int32 index) { return buffer[index].value; }
  const VALUE& ValueAtIndex(int32 index) const { return buffer[index].value; }

  // Changing a key through these pointers would break the order the search needs.
  Pair* begin() { return buffer._begin(); }
  Pair* end() { return buffer._end(); }
  const Pair* begin() const { return buffer._begin(); }
  const Pair* end() const { return buffer._end(); }

  _priv::elementBuffer<Pair> buffer;
  int32 minGrow = ORYOL_CONTAINER_DEFAULT_MIN_GROW;
  int32 maxGrow = ORYOL_CONTAINER_DEFAULT_MAX_GROW;
  bool inBulkMode = false;

 private:
  const Pair* lowerBound(const KEY& key) const {
    return buffer.lowerBound(key, [](const Pair& p, const KEY& k) { return p.key < k; });
  }
  Pair& insertAt(Pair&& kvp) {
    // Must precede the search, since growth replaces the block and would leave a found position
    // pointing into the old one.
    buffer.growIfFull(minGrow, maxGrow, true);
    const int32 index = static_cast<int32>(lowerBound(kvp.key) - buffer._begin());
    return buffer.insert(index, std::move(kvp));
  }
};

}  // namespace Oryol
