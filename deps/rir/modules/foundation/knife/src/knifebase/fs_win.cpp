// File-system side of the path utilities on Windows (ANSI calls).
#include <direct.h>
#include <io.h>
#include <shellapi.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <windows.h>

#include <string>
#include <vector>

#include "knifebase/Path.h"

namespace knife {

namespace {

// Includes the terminating null; a current or full path that does not fit comes back from the
// functions below as an empty string.
constexpr size_t kPathBuffer = 260;

bool IsDir(const std::string& path) {
  struct _stat64 st;
  return _stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFDIR) != 0;
}

}  // namespace

std::string GetCurrentDir() {
  char buffer[kPathBuffer];
  if (_getcwd(buffer, static_cast<int>(sizeof(buffer))) == nullptr) return std::string();
  return buffer;
}

std::string AbsolutePath(const std::string& path) {
  char buffer[kPathBuffer];
  if (_fullpath(buffer, path.c_str(), sizeof(buffer)) == nullptr) return std::string();
  return buffer;
}

bool MakeDirs(const std::string& path) {
  std::vector<std::string> chain{path};
  // Collects the path and its parents until DirName no longer shortens it: "C:\\a\\b", "C:\\a",
  // "C:\\". The loop after it goes backwards, so each parent exists before its child is made.
  for (;;) {
    std::string parent = DirName(chain.back());
    if (parent == chain.back()) break;
    chain.push_back(std::move(parent));
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (IsDir(*it)) continue;
    // The second IsDir accepts a folder that someone else created between the test and _mkdir.
    if (_mkdir(it->c_str()) != 0 && !IsDir(*it)) return false;
  }
  return true;
}

bool RemovePath(const std::string& path, bool recursive) {
  const std::string normalized = NormalizePath(path);
  const DWORD attributes = GetFileAttributesA(normalized.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return _unlink(normalized.c_str()) == 0;
  // Without recursive, only an empty folder can be removed.
  if (!recursive) return _rmdir(normalized.c_str()) == 0;
  std::string from = normalized;
  // pFrom is a list of names that ends with an extra null; without it the shell would read on past
  // the path.
  from.push_back('\0');
  from.push_back('\0');
  SHFILEOPSTRUCTA op = {};
  op.hwnd = nullptr;
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.pTo = "";
  // No FOF_ALLOWUNDO, so the tree does not go to the recycle bin; the other flags suppress
  // dialogs.
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  op.lpszProgressTitle = "";
  return SHFileOperationA(&op) == 0;
}

}  // namespace knife
