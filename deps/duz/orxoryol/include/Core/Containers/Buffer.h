#pragma once
// Plain growable byte buffer for raw vertex, index and pixel data.
#include "Core/Types.h"

namespace Oryol {

class Buffer {
 public:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Buffer(Buffer&& rhs) noexcept;
  Buffer& operator=(Buffer&& rhs) noexcept;
  ~Buffer();

  int32 Size() const { return size; }
  int32 Capacity() const { return capacity; }
  int32 Spare() const { return capacity - size; }
  bool Empty() const { return size == 0; }
  // Makes room for n more bytes (exactly size + n when reallocating).
  void Reserve(int32 n);
  // Appends n uninitialised bytes and returns them.
  uint8* Add(int32 n);
  // Appends a copy of n bytes.
  void Add(const void* bytes, int32 n);
  // Size 0; the block is kept.
  void Clear() { size = 0; }
  // The bytes; a buffer that never held anything has none (assertion).
  uint8* Data();
  const uint8* Data() const;

 private:
  int32 size = 0;
  int32 capacity = 0;
  uint8* data = nullptr;
};

}  // namespace Oryol
