#pragma once
// Thin memory wrappers of the engine. Sizes are 32-bit; copy and move take
// the source first.
#include <new>
#include <utility>

#include "Core/Types.h"

namespace Oryol {

class EngineMemory {
 public:
  static void* Allocate(int32 size);
  static void* Reallocate(void* ptr, int32 size);
  static void Release(void* ptr);
  static void FillBytes(void* buffer, int32 size, uint8 value);
  static void CopyBytes(const void* src, void* dst, int32 size);
  static void MoveBytes(const void* src, void* dst, int32 size);
  static void ZeroBytes(void* buffer, int32 size);

  // An object in memory from Allocate; destroy it with Delete.
  template <class T, class... Args>
  static T* New(Args&&... args) {
    void* p = Allocate(static_cast<int32>(sizeof(T)));
    return new (p) T(std::forward<Args>(args)...);
  }
  template <class T>
  static void Delete(T* obj) {
    if (obj) {
      obj->~T();
      Release(obj);
    }
  }
};

}  // namespace Oryol
