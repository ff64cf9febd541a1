// Platform-independent half of the stack walker: the line formats and the
// bounded buffer output of assertion reports.
#include "Core/private/StackWalker.h"

#include <cstdio>
#include <cstring>

// Lines are cut at 1023 characters on purpose.
#pragma GCC diagnostic ignored "-Wformat-truncation"

namespace Oryol {

namespace {

// Redirects the walker's lines into a caller-provided buffer.
class OryolStackWalker : public StackWalker {
 public:
  OryolStackWalker(char* buffer, int size)
      : StackWalker(RetrieveSymbol, nullptr), pos_(buffer), end_(buffer + size) {
    if (size > 0) *pos_ = 0;
  }
  ~OryolStackWalker() override = default;

 protected:
  void Output(const char* text) override {
    if (end_ - pos_ <= 0) return;
    char* last = end_ - 1;
    if (pos_ < last) {
      while (*text && pos_ < last) *pos_++ = *text++;
      if (pos_ == last) pos_--;
    }
    *pos_ = 0;
  }

 private:
  char* pos_;
  char* end_;
};

}  // namespace

void StackWalker::OnSymbolSetup(const char* searchPath, int32_t symOptions, const char* userName) {
  char buf[kMaxNameLen];
  std::snprintf(buf, sizeof(buf), "SymInit: Symbol-SearchPath: '%s', symOptions: %d, UserName: '%s'\n",
                searchPath, symOptions, userName);
  Output(buf);
}

void StackWalker::OnModule(const char* img, const char* mod, uint64_t baseAddr, int32_t size,
                           int32_t result, const char* symType, const char* pdbName,
                           uint64_t fileVersion) {
  char buf[kMaxNameLen];
  if (fileVersion == 0 || !(options_ & RetrieveFileVersion)) {
    std::snprintf(buf, sizeof(buf), "%s:%s (%p), size: %d (result: %d), SymType: '%s', PDB: '%s'\n",
                  img, mod, reinterpret_cast<void*>(baseAddr), size, result, symType, pdbName);
  } else {
    std::snprintf(buf, sizeof(buf),
                  "%s:%s (%p), size: %d (result: %d), SymType: '%s', PDB: '%s', fileVersion: "
                  "%d.%d.%d.%d\n",
                  img, mod, reinterpret_cast<void*>(baseAddr), size, result, symType, pdbName,
                  static_cast<int>((fileVersion >> 48) & 0xffff),
                  static_cast<int>((fileVersion >> 32) & 0xffff),
                  static_cast<int>((fileVersion >> 16) & 0xffff),
                  static_cast<int>(fileVersion & 0xffff));
  }
  Output(buf);
}

void StackWalker::OnFrame(CallstackEntryType eType, CallstackEntry& entry) {
  if (eType == lastEntry || entry.offset == nullptr) return;
  const char* func = entry.undFullName[0]  ? entry.undFullName
                     : entry.undName[0]    ? entry.undName
                     : entry.name[0]       ? entry.name
                                           : "(function-name not available)";
  char buf[kMaxNameLen];
  if (entry.lineFileName[0] == 0) {
    const char* mod = entry.moduleName[0] ? entry.moduleName : "(module-name not available)";
    std::snprintf(buf, sizeof(buf), "%p (%s): %s: %s\n", entry.offset, mod,
                  "(filename not available)", func);
  } else {
    std::snprintf(buf, sizeof(buf), "%s (%d): %s\n", entry.lineFileName, entry.lineNumber, func);
  }
  Output(buf);
}

void StackWalker::OnSymbolError(const char* szFuncName, int32_t gle, uint64_t addr) {
  char buf[kMaxNameLen];
  std::snprintf(buf, sizeof(buf), "ERROR: %s, GetLastError: %d (Address: %p)\n", szFuncName, gle,
                reinterpret_cast<void*>(addr));
  Output(buf);
}

void StackWalker::Output(const char* text) { std::fputs(text, stdout); }

void WriteCallStack(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  OryolStackWalker walker(buffer, size);
  walker.ShowCallstack();
}

}  // namespace Oryol
