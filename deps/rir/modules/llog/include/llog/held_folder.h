// Folders a process holds while it runs: a folder whose owner file
// (.owner) no process holds any more was left by a program that was killed,
// and the next program to make such a folder removes it.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

namespace llog {

// The file in such a folder that its program holds locked while it runs.
inline constexpr char kOwnerFile[] = ".owner";

// Makes `folder`/.owner and holds it locked until the process ends. The file
// is locked under a name of its own first and then given its name, so an
// owner file that exists is always held by a live program or by none.
inline void HoldFolder(const std::string& folder) {
  const std::string owner = folder + "/" + kOwnerFile;
  const std::string locking = owner + "." + std::to_string(::getpid());
  const int fd = ::open(locking.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX) != 0 || std::rename(locking.c_str(), owner.c_str()) != 0) {
    ::unlink(locking.c_str());
    ::close(fd);
  }
  // Otherwise kept open: released when the process ends.
}

// Removes the folders in `parent` named `prefix`... that their program ended
// without removing: their owner file is held by no process and is at least
// `minAgeSeconds` old.
inline void RemoveUnheldFolders(const std::filesystem::path& parent, const std::string& prefix,
                                int minAgeSeconds = 60) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string owner = (it->path() / kOwnerFile).string();
    struct stat st;
    if (::lstat(owner.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || std::time(nullptr) - st.st_mtime < minAgeSeconds)
      continue;
    const int fd = ::open(owner.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code ignored;
      std::filesystem::remove_all(it->path(), ignored);
    }
    ::close(fd);
  }
}

}  // namespace llog
