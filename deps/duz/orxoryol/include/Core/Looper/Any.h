/*
 * Owns a heap copy of one value behind the Base interface and keeps its type_index beside it.
 * AnyCast checks that index before it casts down to Derived, and copying an Any clones the value,
 * so the stored type must be copyable. An empty Any has null content and the type void.
 */
#pragma once
// Type-erased value of message parameters.
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "Core/Assertion.h"

namespace Oryol {

class Any {
 public:
  Any() = default;
  // The constraint keeps this template from taking an Any, which would wrap it in a second one.
  // Decay means a string literal is stored as const char*.
  template <class T, class D = std::decay_t<T>,
            class = std::enable_if_t<!std::is_same_v<D, Any>>>
  Any(T&& value) : content(new Derived<D>(std::forward<T>(value))), type(typeid(D)) {}
  Any(const Any& rhs) : content(rhs.content ? rhs.content->Clone() : nullptr), type(rhs.type) {}
  Any(Any&& rhs) noexcept : content(std::move(rhs.content)), type(rhs.type) {
    // Moving empties content but leaves type as it was, so it is reset to match.
    rhs.type = typeid(void);
  }
  Any& operator=(const Any& rhs) {
    if (&rhs != this && rhs.content.get() != content.get()) {
      content.reset(rhs.content ? rhs.content->Clone() : nullptr);
      type = rhs.type;
    }
    return *this;
  }
  Any& operator=(Any&& rhs) noexcept {
    if (&rhs != this) {
      content = std::move(rhs.content);
      type = rhs.type;
      rhs.type = typeid(void);
    }
    return *this;
  }

  bool IsNull() const { return !content; }
  std::type_index Type() const { return type; }

  template <class U>
  bool Is() const {
    // The match is exact: a stored int is not found as long.
    return type == std::type_index(typeid(U));
  }

  template <class U>
  U& AnyCast() {
    o_assert(Is<U>());
    return static_cast<Derived<U>*>(content.get())->value;
  }
  template <class U>
  const U& AnyCast() const {
    o_assert(Is<U>());
    return static_cast<const Derived<U>*>(content.get())->value;
  }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual Base* Clone() const = 0;
  };
  template <class T>
  struct Derived : Base {
    template <class V>
    explicit Derived(V&& v) : value(std::forward<V>(v)) {}
    Base* Clone() const override { return new Derived<T>(value); }
    T value;
  };

  std::unique_ptr<Base> content;
  std::type_index type = typeid(void);
};

}  // namespace Oryol
