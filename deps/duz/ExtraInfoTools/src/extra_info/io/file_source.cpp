/*
 * Gives positioned reads, writes, appends and truncation on a path without holding a descriptor
 * between calls. Each operation opens the file, does its whole transfer and closes it again, so
 * successive calls share nothing but path_. Writes and truncations are flushed before they report
 * success, which lets IOTool::CommitTrailer depend on the order of its steps.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "extra_info/io_source.h"

namespace extra_info {
namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Closes and reports whether the close succeeded.
  bool Close() {
    // Forgetting the descriptor before closing keeps the destructor from closing the same number
    // again, which another thread might have been given meanwhile.
    int f = fd;
    fd = -1;
    return f < 0 || ::close(f) == 0;
  }
};

// Loops because one call may take only part of the data. When appending, offset is negative and
// pwrite would reject it, so write is used and O_APPEND picks the position.
bool WriteAll(int fd, const uint8_t* p, int64_t count, int64_t offset, bool append) {
  while (count > 0) {
    ssize_t n = append ? ::write(fd, p, static_cast<size_t>(count))
                       : ::pwrite(fd, p, static_cast<size_t>(count), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    p += n;
    count -= n;
    offset += n;
  }
  return true;
}

}  // namespace

FileSource::FileSource(std::string path) : path_(std::move(path)) {}

int FileSource::Open(int64_t& length) {
  Fd f;
  f.fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) return kStreamError;
  off_t end = ::lseek(f.fd, 0, SEEK_END);
  if (end < 0) return kStreamError;
  if (!f.Close()) return kStreamError;
  length = end;
  return 0;
}

int FileSource::Read(void* buffer, int32_t count, int64_t offset) {
  if (count < 0 || offset < 0 || (count > 0 && buffer == nullptr)) return kStreamError;
  Fd f;
  f.fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) return kStreamError;
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t left = count;
  while (left > 0) {
    ssize_t n = ::pread(f.fd, p, static_cast<size_t>(left), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kStreamError;
    }
    if (n == 0) return kStreamError;  // past the end
    p += n;
    left -= n;
    offset += n;
  }
  return f.Close() ? 0 : kStreamError;
}

int FileSource::Write(const void* data, int32_t count, int64_t offset) {
  if (count < 0 || (count > 0 && data == nullptr)) return kStreamError;
  Fd f;
  // A negative offset means append, and only that mode creates a missing file; writing at a
  // position needs an existing one.
  const bool append = offset < 0;
  f.fd = append ? ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)
                : ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (f.fd < 0) return kStreamError;
  if (!WriteAll(f.fd, static_cast<const uint8_t*>(data), count, offset, append)) return kStreamError;
  // Saved trailer bytes must reach the disk before the next step relies on them.
  if (::fdatasync(f.fd) != 0) return kStreamError;
  return f.Close() ? 0 : kStreamError;
}

int FileSource::Truncate(int64_t length) {
  if (length < 0) return -1;
  Fd f;
  f.fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  if (f.fd < 0) return -1;
  // A length beyond the current end would extend the file with zeros.
  if (::ftruncate(f.fd, length) != 0) return -1;
  if (::fdatasync(f.fd) != 0) return -1;
  return f.Close() ? 0 : -1;
}

}  // namespace extra_info
