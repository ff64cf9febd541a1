#pragma once
// A message with typed parameters, addressed to a Handler and delivered by
// its Looper. Always owned by shared pointers.
#include <memory>
#include <string>
#include <unordered_map>

#include "Core/Looper/Any.h"
#include "Core/Types.h"

namespace Oryol {

class Handler;
class Looper;

class Message : public std::enable_shared_from_this<Message> {
 public:
  explicit Message(int32 what, std::weak_ptr<Handler> target)
      : target(std::move(target)), what(what) {}

  int32 What() const { return what; }

  template <class T>
  Message& Put(const std::string& key, T&& value) {
    params[key] = Any(std::forward<T>(value));
    return *this;
  }

  // False when the key is absent (out is left alone); a value of another
  // type fails the Is<U>() assertion.
  template <class T>
  bool Find(const std::string& key, T* out) const {
    auto it = params.find(key);
    if (it == params.end()) return false;
    *out = it->second.AnyCast<T>();
    return true;
  }

  // Hands the message to the target handler's looper. Returns false (with
  // an info line) when the handler or the looper is gone, or the looper has
  // quit: the message will not be delivered.
  bool Send(int32 delayMs = 0);

 private:
  std::unordered_map<std::string, Any> params;
  std::weak_ptr<Handler> target;
  int32 what;

  friend class _LooperDispatch;
};

class Handler : public std::enable_shared_from_this<Handler> {
 public:
  explicit Handler(std::weak_ptr<Looper> looper) : looper(std::move(looper)) {}
  virtual ~Handler() = default;
  virtual void HandleMessage(const std::shared_ptr<Message>& msg) = 0;

  std::shared_ptr<Message> ObtainMessage(int32 what) {
    return std::make_shared<Message>(what, weak_from_this());
  }
  std::weak_ptr<Looper> GetLooper() const { return looper; }

 private:
  std::weak_ptr<Looper> looper;
};

// Internal: lets the looper read a message's target.
class _LooperDispatch {
 public:
  static std::shared_ptr<Handler> Target(const Message& msg) { return msg.target.lock(); }
};

}  // namespace Oryol
