#include "editor2/utils/Exiv2Setup.h"

#include <exiv2/exiv2.hpp>

#include <mutex>

namespace cor {
namespace {

std::mutex& XmpToolkitMutex() {
  static std::mutex mutex;
  return mutex;
}

// Exiv2's lock callback around the toolkit's namespace registrations.
void LockXmpToolkit(void* data, bool lock) {
  auto* mutex = static_cast<std::mutex*>(data);
  if (lock)
    mutex->lock();
  else
    mutex->unlock();
}

}  // namespace

void InitExiv2() {
  static std::once_flag once;
  std::call_once(once, [] { Exiv2::XmpParser::initialize(LockXmpToolkit, &XmpToolkitMutex()); });
}

}  // namespace cor
