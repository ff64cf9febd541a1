/*
 * Owns a growable block of raw bytes from EngineMemory. Add makes room, advances size and returns
 * the start of the new bytes for the caller to fill. Moving hands the block over and leaves the
 * source empty.
 */
#include "Core/Containers/Buffer.h"

#include "Core/Assertion.h"
#include "Core/Memory/Memory.h"

namespace Oryol {

Buffer::Buffer(Buffer&& rhs) noexcept : size(rhs.size), capacity(rhs.capacity), data(rhs.data) {
  rhs.size = rhs.capacity = 0;
  rhs.data = nullptr;
}

Buffer& Buffer::operator=(Buffer&& rhs) noexcept {
  if (&rhs != this) {
    if (data) EngineMemory::Release(data);
    size = rhs.size;
    capacity = rhs.capacity;
    data = rhs.data;
    rhs.size = rhs.capacity = 0;
    rhs.data = nullptr;
  }
  return *this;
}

Buffer::~Buffer() {
  if (data) EngineMemory::Release(data);
}

void Buffer::Reserve(int32 n) {
  // Growth is exact, without spare room: size 10, capacity 16 and n = 8 give a new block of 18
  // bytes. Pointers from earlier Add calls are dead after that.
  const int32 need = size + n;
  if (capacity >= need) return;
  auto* newData = static_cast<uint8*>(EngineMemory::Allocate(need));
  if (data) {
    if (size > 0) EngineMemory::CopyBytes(data, newData, size);
    EngineMemory::Release(data);
  }
  data = newData;
  capacity = need;
}

uint8* Buffer::Add(int32 n) {
  o_assert(n >= 0);
  Reserve(n);
  uint8* p = data + size;
  size += n;
  return p;
}

void Buffer::Add(const void* bytes, int32 n) {
  uint8* p = Add(n);
  if (n > 0) EngineMemory::CopyBytes(bytes, p, n);
}

uint8* Buffer::Data() {
  o_assert(this->data);
  return data;
}

const uint8* Buffer::Data() const {
  o_assert(this->data);
  return data;
}

}  // namespace Oryol
