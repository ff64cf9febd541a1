// Allocations refused on one thread, as when a process runs out of memory:
// while RefusedAllocations::on is set on a thread, operator new throws
// std::bad_alloc there. One source file of a test program replaces the
// global operator new with LLOG_TESTING_REFUSABLE_OPERATOR_NEW.
#pragma once

#include <cstdlib>
#include <new>

namespace llog_testing {

struct RefusedAllocations {
  static inline thread_local bool on = false;
  RefusedAllocations() { on = true; }
  ~RefusedAllocations() { on = false; }
  RefusedAllocations(const RefusedAllocations&) = delete;
  RefusedAllocations& operator=(const RefusedAllocations&) = delete;
};

}  // namespace llog_testing

// GCC takes the malloc and free of the replacement for a mismatched pair.
#define LLOG_TESTING_REFUSABLE_OPERATOR_NEW                                \
  _Pragma("GCC diagnostic push")                                           \
  _Pragma("GCC diagnostic ignored \"-Wmismatched-new-delete\"")            \
  void* operator new(std::size_t size) {                                   \
    if (llog_testing::RefusedAllocations::on) throw std::bad_alloc();      \
    if (void* p = std::malloc(size ? size : 1)) return p;                  \
    throw std::bad_alloc();                                                \
  }                                                                        \
  void operator delete(void* p) noexcept { std::free(p); }                 \
  void operator delete(void* p, std::size_t) noexcept { std::free(p); }   \
  _Pragma("GCC diagnostic pop")
