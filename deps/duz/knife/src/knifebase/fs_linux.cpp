// File-system side of the path utilities on POSIX: native paths, "/" only.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "knifebase/Path.h"

namespace knife {

namespace {

bool IsDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The parent in native terms: "/a/b" -> "/a", "/a" -> "/", "/" -> "/",
// "a" -> "".
std::string NativeParent(const std::string& path) {
  const size_t s = path.rfind('/');
  if (s == std::string::npos) return std::string();
  if (s == 0) return "/";
  return path.substr(0, s);
}

// Removes everything inside the directory `name` (relative to dirFd),
// never following a symbolic link.
bool RemoveContents(int dirFd, const char* name) {
  const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  bool ok = true;
  while (struct dirent* entry = ::readdir(dir)) {
    const std::string child = entry->d_name;
    if (child == "." || child == "..") continue;
    struct stat st;
    if (::fstatat(fd, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      ok = RemoveContents(fd, child.c_str()) && ok;
      if (::unlinkat(fd, child.c_str(), AT_REMOVEDIR) != 0) ok = false;
    } else if (::unlinkat(fd, child.c_str(), 0) != 0) {
      ok = false;
    }
  }
  ::closedir(dir);
  return ok;
}

}  // namespace

std::string GetCurrentDir() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof(buffer)) == nullptr) return std::string();
  return buffer;
}

std::string AbsolutePath(const std::string& path) {
  std::string full;
  if (!path.empty() && path[0] == '/') {
    full = path;
  } else {
    full = GetCurrentDir();
    if (full.empty()) return std::string();
    if (!path.empty()) {
      full.push_back('/');
      full += path;
    }
  }
  // Lexical clean-up, as the system's full-path call does: ".", ".." and
  // doubled separators go; nothing is resolved on disk.
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= full.size()) {
    size_t next = full.find('/', pos);
    if (next == std::string::npos) next = full.size();
    const std::string part = full.substr(pos, next - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = next + 1;
  }
  std::string out;
  for (const auto& part : parts) {
    out.push_back('/');
    out += part;
  }
  if (out.empty()) out.push_back('/');
  if (out.size() >= PATH_MAX) return std::string();
  return out;
}

bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  std::vector<std::string> chain{path};
  for (;;) {
    std::string parent = NativeParent(chain.back());
    if (parent == chain.back()) break;
    chain.push_back(std::move(parent));
    if (chain.back().empty()) break;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it->empty()) continue;  // the current folder of a relative path
    if (IsDir(*it)) continue;
    if (::mkdir(it->c_str(), 0777) != 0 && !IsDir(*it)) return false;
  }
  return true;
}

bool RemovePath(const std::string& given, bool recursive) {
  // A trailing "/" would make lstat look through a symbolic link; the link
  // itself is what gets removed.
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return false;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
  if (!recursive) return ::rmdir(path.c_str()) == 0;
  const bool contentsGone = RemoveContents(AT_FDCWD, path.c_str());
  return ::rmdir(path.c_str()) == 0 && contentsGone;
}

}  // namespace knife
