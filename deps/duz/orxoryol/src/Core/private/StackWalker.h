#pragma once
// Call-stack walker for assertion reports. The platform file produces the
// frames; the line formats are shared:
//   "%s (%d): %s\n"                       source file, line, function
//   "%p (%s): %s: %s\n"                   address, module, "(filename not available)", function
//   "ERROR: %s, GetLastError: %d (Address: %p)\n"
#include <cstdint>

namespace Oryol {

class StackWalker {
 public:
  enum Options : int32_t {
    RetrieveNone = 0,
    RetrieveSymbol = 1,
    RetrieveLine = 2,
    RetrieveModuleInfo = 4,
    RetrieveFileVersion = 8,
    SymBuildPath = 0x10,
    SymUseSymSrv = 0x20,
    SymAll = 0x30,
    OptionsAll = 0x3F,
  };

  enum CallstackEntryType { firstEntry, nextEntry, lastEntry };

  struct CallstackEntry {
    const void* offset = nullptr;  // the frame's address; null prints nothing
    char name[1024] = {};          // raw symbol name
    char undName[1024] = {};       // plain undecorated name
    char undFullName[1024] = {};   // full undecorated name
    int32_t lineNumber = 0;
    char lineFileName[1024] = {};
    char moduleName[1024] = {};
    char loadedImageName[1024] = {};
  };

  explicit StackWalker(int32_t options = OptionsAll, const char* symPath = nullptr);
  virtual ~StackWalker();

  // Walks the calling thread's stack; false when nothing could be walked.
  bool ShowCallstack();

 protected:
  static constexpr int kMaxNameLen = 1024;
  static constexpr int kMaxRecursionCount = 1000;

  virtual void OnSymbolSetup(const char* searchPath, int32_t symOptions, const char* userName);
  virtual void OnModule(const char* img, const char* mod, uint64_t baseAddr, int32_t size,
                        int32_t result, const char* symType, const char* pdbName,
                        uint64_t fileVersion);
  virtual void OnFrame(CallstackEntryType eType, CallstackEntry& entry);
  virtual void OnSymbolError(const char* szFuncName, int32_t gle, uint64_t addr);
  virtual void Output(const char* text);

  int32_t options_;
  int32_t processId_;
  const char* symPath_;
  bool modulesLoaded_ = false;
  int32_t maxRecursionCount_ = kMaxRecursionCount;
};

// Writes the caller's call stack as text into buffer (at most size - 2
// characters, always zero-terminated). Never fails.
void WriteCallStack(char* buffer, int size);

}  // namespace Oryol
