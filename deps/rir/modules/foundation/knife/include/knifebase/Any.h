// knife::Any holds one value of any copyable type and hands it back only as
// the type it was stored with. Job results travel in it.
#pragma once

#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "llog/llog.h"

namespace knife {

class Any {
 public:
  struct Base {
    virtual ~Base() = default;
    virtual Base* clone() const = 0;
  };

  template <typename T>
  struct Derived : Base {
    explicit Derived(const T& v) : value(v) {}
    explicit Derived(T&& v) : value(std::move(v)) {}
    Base* clone() const override { return new Derived<T>(value); }
    T value;
  };

  // Empty: holds nothing, its type is void.
  Any() = default;

  template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Any>>>
  Any(T&& value)  // NOLINT: implicit on purpose, work functions return plain values
      : content_(new Derived<std::decay_t<T>>(std::forward<T>(value))),
        type_(&typeid(std::decay_t<T>)) {}

  Any(const Any& other) : content_(other.content_ ? other.content_->clone() : nullptr),
                          type_(other.type_) {}
  Any(Any&& other) noexcept : content_(other.content_), type_(other.type_) {
    other.content_ = nullptr;
    other.type_ = &typeid(void);
  }
  Any& operator=(const Any& other) {
    if (this != &other) {
      Any copy(other);
      swap(copy);
    }
    return *this;
  }
  Any& operator=(Any&& other) noexcept {
    if (this != &other) {
      Any moved(std::move(other));
      swap(moved);
    }
    return *this;
  }
  ~Any() { delete content_; }

  void swap(Any& other) noexcept {
    std::swap(content_, other.content_);
    std::swap(type_, other.type_);
  }

  // Whether the held type is U (compared by the decorated type name).
  template <typename U>
  bool Is() const {
    return std::strcmp(type_->name(), typeid(U).name()) == 0;
  }

  // The held U; a different type (or an empty value) ends the process.
  template <typename U>
  U& AnyCast() {
    CHECK(Is<U>());
    return static_cast<Derived<U>*>(content_)->value;
  }
  template <typename U>
  const U& AnyCast() const {
    CHECK(Is<U>());
    return static_cast<const Derived<U>*>(content_)->value;
  }

  bool IsEmpty() const { return content_ == nullptr; }
  const std::type_info& Type() const { return *type_; }

 private:
  Base* content_ = nullptr;
  const std::type_info* type_ = &typeid(void);
};

}  // namespace knife
