// Aside files on Linux: each writer holds flock(2) on its own aside file for
// as long as it writes, so a file of that name that can be locked was left
// by a writer that ended without finishing (a kill, a crash).
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "aside_file.h"
#include "knifebase/AsideFile.h"

namespace knife {

namespace {

void SplitPath(const std::string& path, std::string* dir, std::string* name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *name = path;
  } else {
    *dir = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

bool SameFile(int fd, const std::string& path) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A new file at `path`, locked before any other process can see it under
// that name: made unnamed in the folder, locked, then linked to the name.
// Where the file system has no unnamed files, made under the name and then
// locked. -1 when the name is taken or the file cannot be made.
int CreateLocked(const std::string& dir, const std::string& path) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return fd;
    const int err = errno;
    ::close(fd);
    errno = err;
    if (err != ENOENT && err != EPERM && err != EXDEV) return -1;  // ENOENT: no /proc
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return -1;
  }
  fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// The aside files this process is writing, in a table a signal handler
// reads without taking a lock or allocating: a slot is free (0), being
// filled or emptied (1), or holds a living writer's path (2).
struct LiveAside {
  std::atomic<int> state{0};
  char path[PATH_MAX];
};
constexpr int kLiveAsides = 64;
LiveAside gLive[kLiveAsides];

void NoteLive(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (LiveAside& slot : gLive) {
    int free = 0;
    if (!slot.state.compare_exchange_strong(free, 1)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(2);
    return;
  }
}

void NoteEnded(const std::string& path) {
  for (LiveAside& slot : gLive) {
    int live = 2;
    if (slot.state.load() != 2 || std::strcmp(slot.path, path.c_str()) != 0) continue;
    if (slot.state.compare_exchange_strong(live, 1)) slot.state.store(0);
    return;
  }
}

void RemoveLiveAsidesAndEnd(int sig) {
  for (LiveAside& slot : gLive)
    if (slot.state.load() == 2) ::unlink(slot.path);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void RemoveAsidesOnSignals(const std::vector<int>& numbers) {
  for (int sig : numbers) {
    struct sigaction action {};
    action.sa_handler = RemoveLiveAsidesAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &action, nullptr);
  }
}

std::vector<std::string> AsidesOf(const std::string& destination) {
  std::string dir, name;
  SplitPath(destination, &dir, &name);
  std::vector<std::string> found;
  if (name.empty()) return found;
  const int saved = errno;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (internal::IsAsideName(e->d_name, name)) found.push_back((dir == "/" ? std::string() : dir) + "/" + e->d_name);
    ::closedir(d);
  }
  errno = saved;
  return found;
}

void RemoveStaleAsides(const std::string& destination) {
  const int saved = errno;
  for (const std::string& path : AsidesOf(destination)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // Locked: its writer is alive. Unlocked: left behind; removed if the
    // name still means the file that was looked at.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path))
      ::unlink(path.c_str());
    ::close(fd);
  }
  errno = saved;
}

bool AsideFile::Create(const std::string& destination, const std::string& extension) {
  Discard();
  if (!internal::IsAsideExtension(extension)) {
    errno = EINVAL;
    return false;
  }
  std::string dir, name;
  SplitPath(destination, &dir, &name);
  if (name.empty()) {
    errno = EISDIR;
    return false;
  }
  RemoveStaleAsides(destination);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string tag = internal::NewAsideTag();
    if (tag.empty()) {
      errno = EAGAIN;
      return false;
    }
    const std::string path = (dir == "/" ? std::string() : dir) + "/" + AsideName(name, tag, extension);
    const int fd = CreateLocked(dir, path);
    if (fd >= 0) {
      destination_ = destination;
      path_ = path;
      fd_ = fd;
      NoteLive(path_);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool AsideFile::Commit() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  errno = 0;
  // Out of the table before the rename: a signal after it must not remove
  // another file of that name.
  NoteEnded(path_);
  const bool ours = SameFile(fd_, path_);
  if (!ours || std::rename(path_.c_str(), destination_.c_str()) != 0) {
    const int err = !ours || errno == 0 ? ENOENT : errno;
    Discard();
    errno = err;
    return false;
  }
  Release();
  return true;
}

void AsideFile::Discard() {
  if (fd_ < 0) return;
  const int saved = errno;
  if (SameFile(fd_, path_)) ::unlink(path_.c_str());
  Release();
  errno = saved;
}

void AsideFile::Release() {
  if (fd_ >= 0) NoteEnded(path_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
  destination_.clear();
}

}  // namespace knife
