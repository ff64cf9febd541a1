/*
 * Thin wrappers over POSIX calls that pass results and errno straight back to the caller.
 */
#include "llog/platform.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace llog::platform {

uint32_t ProcessId() { return static_cast<uint32_t>(::getpid()); }

uint32_t ThreadId() {
  // Cached per thread, so the system call is made once per thread and not on each use.
  thread_local const uint32_t tid = static_cast<uint32_t>(::syscall(SYS_gettid));
  return tid;
}

void LocalTime(time_t seconds, struct tm* out) { ::localtime_r(&seconds, out); }

long WriteFd(int fd, const void* data, unsigned long size) { return ::write(fd, data, size); }

int OpenAppend(const char* path) {
  return ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

}  // namespace llog::platform
