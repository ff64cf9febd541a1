// File-system side of the path utilities on POSIX: native paths, "/" only.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <utility>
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

// Removes everything inside the directory at `path`, never following a
// symbolic link. The walk is a loop over a stack of levels, not a recursion:
// the upper kOpenLevels levels keep their directory stream open, deeper ones
// are closed on the way down and opened again through ".." on the way up
// (checked against the device and inode seen on the way down), so a tree of
// any depth needs a bounded number of descriptors. Entries that could not be
// removed are remembered so that a level read again skips them; any of them
// makes the result false.
bool RemoveContents(const std::string& path) {
  constexpr size_t kOpenLevels = 32;
  struct Level {
    std::string name;  // in its parent
    dev_t dev;
    ino_t ino;
    DIR* dir;  // null while closed
  };
  auto openDir = [](int atFd, const char* name, struct stat* st) -> DIR* {
    const int fd = ::openat(atFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = (::fstat(fd, st) == 0) ? ::fdopendir(fd) : nullptr;
    if (dir == nullptr) ::close(fd);
    return dir;
  };
  std::set<std::pair<dev_t, ino_t>> failed;
  std::vector<Level> levels;
  struct stat st;
  DIR* top = openDir(AT_FDCWD, path.c_str(), &st);
  if (top == nullptr) return false;
  levels.push_back({std::string(), st.st_dev, st.st_ino, top});
  bool ok = true;
  while (!levels.empty()) {
    Level& cur = levels.back();
    errno = 0;
    const struct dirent* entry = ::readdir(cur.dir);
    if (entry == nullptr) {
      if (errno != 0) ok = false;  // what is left makes the removal below fail
      if (levels.size() == 1) {
        ::closedir(cur.dir);
        levels.pop_back();
        break;
      }
      Level& parent = levels[levels.size() - 2];
      if (parent.dir == nullptr) {
        parent.dir = openDir(::dirfd(cur.dir), "..", &st);
        if (parent.dir == nullptr || st.st_dev != parent.dev || st.st_ino != parent.ino) {
          // The tree was moved while it was being removed: stop here.
          if (parent.dir != nullptr) ::closedir(parent.dir);
          parent.dir = nullptr;
          for (Level& level : levels) {
            if (level.dir != nullptr) ::closedir(level.dir);
          }
          return false;
        }
      }
      const std::string name = cur.name;
      const std::pair<dev_t, ino_t> id{cur.dev, cur.ino};
      ::closedir(cur.dir);
      levels.pop_back();
      if (::unlinkat(::dirfd(levels.back().dir), name.c_str(), AT_REMOVEDIR) != 0) {
        failed.insert(id);
      }
      continue;
    }
    const std::string child = entry->d_name;
    if (child == "." || child == "..") continue;
    const int fd = ::dirfd(cur.dir);
    if (::fstatat(fd, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) ok = false;
      continue;
    }
    if (failed.count({st.st_dev, st.st_ino})) continue;
    if (!S_ISDIR(st.st_mode)) {
      if (::unlinkat(fd, child.c_str(), 0) != 0 && errno != ENOENT) {
        failed.insert({st.st_dev, st.st_ino});
      }
      continue;
    }
    DIR* dir = openDir(fd, child.c_str(), &st);
    if (dir == nullptr) {
      failed.insert({st.st_dev, st.st_ino});
      continue;
    }
    if (levels.size() >= kOpenLevels) {
      ::closedir(cur.dir);
      cur.dir = nullptr;
    }
    levels.push_back({child, st.st_dev, st.st_ino, dir});
  }
  return ok && failed.empty();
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
  const bool contentsGone = RemoveContents(path);
  return ::rmdir(path.c_str()) == 0 && contentsGone;
}

}  // namespace knife
