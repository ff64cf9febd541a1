// Linux frames of the stack walker: backtrace() for the addresses, dladdr()
// for module and symbol, the C++ ABI for demangling. No source lines are
// available this way, so frames use the address form.
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Core/private/StackWalker.h"

namespace Oryol {

namespace {
constexpr int kMaxFrames = 128;

void copyText(char* dst, const char* src, size_t cap) {
  if (!src) {
    dst[0] = 0;
    return;
  }
  std::strncpy(dst, src, cap - 1);
  dst[cap - 1] = 0;
}
}  // namespace

StackWalker::StackWalker(int32_t options, const char* symPath)
    : options_(options), processId_(static_cast<int32_t>(getpid())), symPath_(symPath) {}

StackWalker::~StackWalker() = default;

bool StackWalker::ShowCallstack() {
  void* frames[kMaxFrames];
  const int num = backtrace(frames, kMaxFrames);
  if (num <= 0) {
    OnSymbolError("backtrace", errno, 0);
    return false;
  }
  const void* lastAddr = nullptr;
  int repeats = 0;
  // Frame 0 is this function; the report starts at its caller.
  for (int i = 1; i < num; i++) {
    if (frames[i] == lastAddr) {
      if (++repeats > maxRecursionCount_) {
        OnSymbolError("StackWalk64-Endless-Callstack!", 0, reinterpret_cast<uint64_t>(frames[i]));
        break;
      }
    } else {
      repeats = 0;
      lastAddr = frames[i];
    }
    CallstackEntry entry;
    entry.offset = frames[i];
    Dl_info info;
    std::memset(&info, 0, sizeof(info));
    if (dladdr(frames[i], &info) != 0) {
      if (info.dli_fname) {
        copyText(entry.loadedImageName, info.dli_fname, sizeof(entry.loadedImageName));
        const char* slash = std::strrchr(info.dli_fname, '/');
        copyText(entry.moduleName, slash ? slash + 1 : info.dli_fname, sizeof(entry.moduleName));
      }
      if (info.dli_sname) {
        copyText(entry.name, info.dli_sname, sizeof(entry.name));
        int status = 0;
        char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        if (status == 0 && demangled) {
          copyText(entry.undFullName, demangled, sizeof(entry.undFullName));
          copyText(entry.undName, demangled, sizeof(entry.undName));
        }
        std::free(demangled);
      }
    } else {
      OnSymbolError("dladdr", 0, reinterpret_cast<uint64_t>(frames[i]));
    }
    OnFrame(i == 1 ? firstEntry : nextEntry, entry);
  }
  CallstackEntry end;
  OnFrame(lastEntry, end);
  return true;
}

}  // namespace Oryol
