// Aside files on Windows: each writer keeps its aside file open without
// FILE_SHARE_DELETE while it writes, so an aside file that can be deleted
// was left by a writer that ended without finishing.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "aside_file.h"
#include "knifebase/AsideFile.h"

namespace knife {

namespace {

void SplitPath(const std::string& path, std::string* dir, std::string* name) {
  const size_t slash = path.find_last_of("/\\");
  *dir = slash == std::string::npos ? "." : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> AsidesOf(const std::string& destination) {
  std::string dir, name;
  SplitPath(destination, &dir, &name);
  std::vector<std::string> paths;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((dir + "\\*.writing").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return paths;
  do {
    if (internal::IsAsideName(found.cFileName, name)) paths.push_back(dir + "\\" + found.cFileName);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return paths;
}

void RemoveStaleAsides(const std::string& destination) {
  for (const std::string& path : AsidesOf(destination)) DeleteFileA(path.c_str());
}

bool AsideFile::Create(const std::string& destination, const std::string& extension) {
  Discard();
  if (!internal::IsAsideExtension(extension)) {
    errno = EINVAL;
    return false;
  }
  std::string dir, name;
  SplitPath(destination, &dir, &name);
  RemoveStaleAsides(destination);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string tag = internal::NewAsideTag();
    if (tag.empty()) break;
    const std::string path = dir + "\\" + AsideName(name, tag, extension);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      destination_ = destination;
      path_ = path;
      fd_ = 1;
      handle_ = h;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  errno = EACCES;
  return false;
}

bool AsideFile::Commit() {
  if (fd_ < 0) return false;
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  if (!MoveFileExA(path_.c_str(), destination_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(path_.c_str());
    Release();
    errno = EACCES;
    return false;
  }
  Release();
  return true;
}

void AsideFile::Discard() {
  if (fd_ < 0) return;
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  DeleteFileA(path_.c_str());
  Release();
}

void AsideFile::Release() {
  fd_ = -1;
  path_.clear();
  destination_.clear();
}

// A console's interrupt ends a Windows process without running a handler
// that could remove files; what it leaves is held by nobody and removed by
// the next writer of that destination.
void RemoveAsidesOnSignals(const std::vector<int>&) {}

}  // namespace knife
