/*
 * Thin wrappers over the C heap and byte functions, taking int32 sizes, plus the RefCounted
 * teardown that destroys an object and returns its block to the same heap.
 */
#include <cstdlib>
#include <cstring>

#include "Core/Assertion.h"
#include "Core/Memory/Memory.h"
#include "Core/RefCounted.h"

namespace Oryol {

void* EngineMemory::Allocate(int32 size) { return std::malloc(static_cast<size_t>(size)); }

void* EngineMemory::Reallocate(void* ptr, int32 size) {
  return std::realloc(ptr, static_cast<size_t>(size));
}

void EngineMemory::Release(void* ptr) { std::free(ptr); }

void EngineMemory::FillBytes(void* buffer, int32 size, uint8 value) {
  std::memset(buffer, value, static_cast<size_t>(size));
}

// The source comes first, the reverse of memcpy's argument order.
void EngineMemory::CopyBytes(const void* src, void* dst, int32 size) {
  std::memcpy(dst, src, static_cast<size_t>(size));
}

void EngineMemory::MoveBytes(const void* src, void* dst, int32 size) {
  std::memmove(dst, src, static_cast<size_t>(size));
}

void EngineMemory::ZeroBytes(void* buffer, int32 size) {
  std::memset(buffer, 0, static_cast<size_t>(size));
}

void RefCounted::release() {
  // The storage starts at the most derived object.
  void* storage = dynamic_cast<void*>(this);
  // dynamic_cast needs a live object, so the address is taken before the destructor runs.
  this->~RefCounted();
  EngineMemory::Release(storage);
}

}  // namespace Oryol
