// Operating-system facts the logger needs; one implementation file per OS.
#pragma once

#include <cstdint>
#include <ctime>

namespace llog::platform {

uint32_t ProcessId();
uint32_t ThreadId();
// Local time of a time_t, thread-safe.
void LocalTime(time_t seconds, struct tm* out);
// One unbuffered write; returns bytes written or -1.
long WriteFd(int fd, const void* data, unsigned long size);
// Opens a path for appending (created with read/write permission), or -1.
int OpenAppend(const char* path);

}  // namespace llog::platform
