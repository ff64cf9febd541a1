#pragma once
// Intrusive reference counting base of engine objects (platform data,
// loggers, resource loaders). Objects are made with EngineMemory::New (or
// Oryol::MakeRef) and freed by release() when the last Ptr lets go.
#include <atomic>

#include "Core/Types.h"

namespace Oryol {

class RefCounted {
 public:
  RefCounted() = default;
  RefCounted(const RefCounted&) : refCount(0) {}
  RefCounted& operator=(const RefCounted&) { return *this; }

  // Runs the destructor and frees the storage with EngineMemory::Release.
  virtual void release();
  virtual ~RefCounted() = default;

  void addRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; true when it was the last.
  bool subRef() { return refCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  int32 GetRefCount() const { return refCount.load(std::memory_order_relaxed); }

 private:
  std::atomic<int32> refCount{0};
};

}  // namespace Oryol
