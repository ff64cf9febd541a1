// Path utilities. The lexical functions take Windows and POSIX paths apart
// alike: "/" and "\\" are both separators, and NormalizePath writes "\\".
// The file-system functions (GetCurrentDir, AbsolutePath, MakeDirs,
// RemovePath) work on the native paths of the platform.
#pragma once

#include <cstddef>
#include <string>

namespace knife {

constexpr size_t kNoPos = std::string::npos;

bool IsPathSeparator(char c);
size_t FindLastSeparator(const std::string& path);
size_t FindLastSeparator(const std::string& path, size_t pos);
size_t FindFirstSeparator(const std::string& path, size_t start);
// 0 none, 1 "/" or "\\", 3 "C:\\"; network paths per their share root;
// kNoPos for a network path without a share.
size_t RootLength(const std::string& path);
std::string DirName(const std::string& path);
// The part after the last separator (either kind).
std::string BaseName(const std::string& path);
std::string JoinPath(const std::string& a, const std::string& b);
std::string NormalizePath(std::string path);

// The process's current folder; empty when it cannot be read.
std::string GetCurrentDir();
// The absolute form (lexically, without touching the file system); empty on
// failure.
std::string AbsolutePath(const std::string& path);
// The folder and all its missing parents; true when they exist afterwards.
bool MakeDirs(const std::string& path);
// Removes a file, link or folder (with its contents when recursive).
// Symbolic links are removed, never followed.
bool RemovePath(const std::string& path, bool recursive);

}  // namespace knife
