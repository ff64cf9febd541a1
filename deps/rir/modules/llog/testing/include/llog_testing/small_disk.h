// A small file system for a test that needs a full disk: a tmpfs of the
// given size mounted on a folder of the test's (root only; `mounted` false
// elsewhere, and the test skips), unmounted and removed at the end.
#pragma once

#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

extern char** environ;

namespace llog_testing {

struct SmallDisk {
  std::string path;
  bool mounted = false;

  // `size` as tmpfs takes it ("16k", "1m").
  SmallDisk(const std::string& where, const std::string& size) : path(where) {
    ::mkdir(path.c_str(), 0755);
    mounted = Run({"/bin/mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", path});
  }
  ~SmallDisk() {
    if (mounted) Run({"/bin/umount", path});
    ::rmdir(path.c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // The bytes free on it now.
  uint64_t FreeBytes() const {
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0) return 0;
    return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  }

  // Fills it with a file (`name` on it) until at most `bytes` are free; false
  // when it was not mounted or has less free already.
  bool LeaveFree(uint64_t bytes, const std::string& name = "filler") {
    const uint64_t free = FreeBytes();
    if (!mounted || free < bytes) return false;
    std::FILE* f = std::fopen((path + "/" + name).c_str(), "wb");
    if (f == nullptr) return false;
    const std::vector<char> block(4096, 'f');
    for (uint64_t left = free - bytes; left > 0;) {
      const size_t n = left < block.size() ? static_cast<size_t>(left) : block.size();
      if (std::fwrite(block.data(), 1, n, f) != n) break;
      left -= n;
    }
    return std::fclose(f) == 0 && FreeBytes() <= bytes;
  }

 private:
  static bool Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

}  // namespace llog_testing
