/*
 * Takes a reference on the object it points at and, when subRef reports the last one gone, calls
 * the object's release(). Copying adds a reference, while move construction from a Ptr of the same
 * type hands it over with the count unchanged.
 */
#pragma once
// Smart pointer over RefCounted objects: holds one reference.
#include <cstddef>
#include <utility>

#include "Core/Memory/Memory.h"

namespace Oryol {

template <class T>
class Ptr {
 public:
  Ptr() = default;
  Ptr(std::nullptr_t) {}
  Ptr(T* obj) : p(obj) {
    if (p) p->addRef();
  }
  Ptr(const Ptr& rhs) : p(rhs.p) {
    if (p) p->addRef();
  }
  Ptr(Ptr&& rhs) noexcept : p(rhs.p) { rhs.p = nullptr; }
  template <class U>
  Ptr(const Ptr<U>& rhs) : p(rhs.get()) {
    if (p) p->addRef();
  }
  ~Ptr() { drop(); }

  Ptr& operator=(const Ptr& rhs) {
    if (rhs.p != p) {
      // The new reference is in place before the old one goes, because releasing the old object
      // may destroy rhs itself, as in node = node->next.
      T* old = p;
      p = rhs.p;
      if (p) p->addRef();
      dropObj(old);
    }
    return *this;
  }
  Ptr& operator=(Ptr&& rhs) noexcept {
    if (&rhs != this) {
      if (rhs.p == p) {
        // Both hold a reference to the same object, so rhs gives up its own: a count of 2 becomes
        // 1.
        rhs.drop();
      } else {
        T* old = p;
        p = rhs.p;
        rhs.p = nullptr;
        dropObj(old);
      }
    }
    return *this;
  }
  Ptr& operator=(T* obj) {
    if (obj != p) {
      T* old = p;
      p = obj;
      if (p) p->addRef();
      dropObj(old);
    }
    return *this;
  }

  T* get() const { return p; }
  T* operator->() const { return p; }
  T& operator*() const { return *p; }
  explicit operator bool() const { return p != nullptr; }
  bool isValid() const { return p != nullptr; }
  void invalidate() { drop(); }
  bool operator==(const Ptr& rhs) const { return p == rhs.p; }
  bool operator!=(const Ptr& rhs) const { return p != rhs.p; }
  bool operator==(std::nullptr_t) const { return p == nullptr; }
  bool operator!=(std::nullptr_t) const { return p != nullptr; }

 private:
  static void dropObj(T* obj) {
    if (obj && obj->subRef()) obj->release();
  }
  void drop() {
    T* old = p;
    // Cleared first so that a destructor reaching back to this Ptr finds null.
    p = nullptr;
    dropObj(old);
  }
  T* p = nullptr;
};

// A new reference-counted object in engine memory.
template <class T, class... Args>
Ptr<T> MakeRef(Args&&... args) {
  // A new object starts with count 0 and the Ptr raises it to 1.
  return Ptr<T>(EngineMemory::New<T>(std::forward<Args>(args)...));
}

}  // namespace Oryol
