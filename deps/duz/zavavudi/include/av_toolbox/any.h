// cor::any: holder of one value of any copyable type, the value type of the
// media framework's settings maps. any_cast<T> returns a copy of the value
// when it holds exactly a T; otherwise it logs and throws std::bad_cast.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>
#include <utility>

#include <cxxabi.h>

#include <cstdlib>

#include "llog/llog.h"

namespace cor {

// The readable (demangled) name of a type, "void" for typeid(void).
inline std::string ReadableTypeName(const std::type_info& info) {
  int status = 0;
  char* name = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
  std::string out = (status == 0 && name) ? name : info.name();
  std::free(name);
  return out;
}

class any {
 public:
  class placeholder {
   public:
    virtual ~placeholder() = default;
    virtual placeholder* clone() const = 0;
    virtual const std::type_info& type() const = 0;
  };

  template <typename T>
  class holder final : public placeholder {
   public:
    explicit holder(const T& value) : held(value) {}
    placeholder* clone() const override { return new holder(held); }
    const std::type_info& type() const override { return typeid(T); }
    T held;
  };

  any() = default;
  template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, any>>>
  any(const T& value) : content(new holder<std::decay_t<T>>(value)) {}  // NOLINT: implicit by design
  any(const any& other) : content(other.content ? other.content->clone() : nullptr) {}
  any(any&& other) noexcept : content(other.content) { other.content = nullptr; }
  ~any() { delete content; }

  any& swap(any& other) noexcept {
    std::swap(content, other.content);
    return *this;
  }
  template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, any>>>
  any& operator=(const T& value) {
    any(value).swap(*this);
    return *this;
  }
  any& operator=(const any& other) {
    any(other).swap(*this);
    return *this;
  }
  any& operator=(any&& other) noexcept {
    any(std::move(other)).swap(*this);
    return *this;
  }

  bool empty() const { return content == nullptr; }
  const std::type_info& type() const { return content ? content->type() : typeid(void); }

  template <typename T>
  friend T any_cast(const any& operand);

 private:
  placeholder* content = nullptr;
};

template <typename T>
T any_cast(const any& operand) {
  const std::type_info& held = operand.type();
  if (std::strcmp(held.name(), typeid(T).name()) != 0) {
    LogMessage("any.h", "cor::any_cast", __LINE__, LLOG_ERROR).stream()
        << "any_cast badcast. name: " << ReadableTypeName(typeid(T)) << ", "
        << ReadableTypeName(held);
    throw std::bad_cast();
  }
  return static_cast<any::holder<T>*>(operand.content)->held;
}

// Codec extradata for settings maps: an owned byte array and its size.
struct Extradata {
  uint8_t* data = nullptr;
  int32_t size = 0;

  Extradata() = default;
  Extradata(const uint8_t* bytes, int32_t n) { Assign(bytes, n); }
  Extradata(const Extradata& other) { Assign(other.data, other.size); }
  Extradata& operator=(const Extradata& other) {
    if (this != &other) {
      Extradata copy(other);
      std::swap(data, copy.data);
      std::swap(size, copy.size);
    }
    return *this;
  }
  ~Extradata() { delete[] data; }

 private:
  void Assign(const uint8_t* bytes, int32_t n) {
    if (bytes && n > 0) {
      data = new uint8_t[n];
      std::memcpy(data, bytes, n);
      size = n;
    }
  }
};

}  // namespace cor
