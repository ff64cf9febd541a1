/*
 * The same calls for Windows, over its API and the C runtime's file descriptors.
 */
#include "llog/platform.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

namespace llog::platform {

uint32_t ProcessId() { return static_cast<uint32_t>(::GetCurrentProcessId()); }

uint32_t ThreadId() { return static_cast<uint32_t>(::GetCurrentThreadId()); }

void LocalTime(time_t seconds, struct tm* out) { ::localtime_s(out, &seconds); }

long WriteFd(int fd, const void* data, unsigned long size) {
  return ::_write(fd, data, static_cast<unsigned>(size));
}

int OpenAppend(const char* path) {
  // A failed open stores -1 here, so the error code need not be checked. Text mode writes '\n' as
  // CR LF.
  int fd = -1;
  ::_sopen_s(&fd, path, _O_WRONLY | _O_APPEND | _O_CREAT | _O_TEXT, _SH_DENYNO,
             _S_IREAD | _S_IWRITE);
  return fd;
}

}  // namespace llog::platform
