#include "knifebase/FileUtil.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

namespace knife {

namespace {

constexpr size_t kPiece = 65536;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using ScopedFile = std::unique_ptr<std::FILE, FileCloser>;

ScopedFile OpenFile(const std::string& path, const char* mode) {
  return ScopedFile(std::fopen(path.c_str(), mode));
}

// Reads in 64 KiB pieces into any byte container, at most maxCount bytes.
template <typename Container>
bool ReadInto(const std::string& path, size_t maxCount, Container* output) {
  output->clear();
  ScopedFile file = OpenFile(path, "rb");
  if (!file) return false;
  size_t total = 0;
  for (;;) {
    const size_t want = std::min(kPiece, maxCount - total);
    output->resize(total + want);
    const size_t got = want ? std::fread(&(*output)[total], 1, want, file.get()) : 0;
    total += got;
    if (got == want && want != 0) continue;
    if (std::ferror(file.get())) {
      output->clear();
      return false;
    }
    output->resize(total);
    return true;
  }
}

bool WriteWithMode(const std::string& path, const void* data, size_t count, const char* mode) {
  ScopedFile file = OpenFile(path, mode);
  if (!file) return false;
  // No bytes: nothing to hand to fwrite (which needs a real pointer even then).
  const bool written = count == 0 || (data != nullptr && std::fwrite(data, 1, count, file.get()) == count);
  // Buffered bytes reach the file only when it is closed: a failed close is a failed write.
  return std::fclose(file.release()) == 0 && written;
}

bool Stat(const std::string& path, struct stat* st) { return ::stat(path.c_str(), st) == 0; }

}  // namespace

bool ReadFileToString(const std::string& path, std::string* output) {
  return ReadInto(path, std::numeric_limits<size_t>::max(), output);
}

bool ReadFileToString(const std::string& path, size_t maxCount, std::string* output) {
  return ReadInto(path, maxCount, output);
}

bool ReadFileToBytes(const std::string& path, std::vector<uint8_t>* output) {
  return ReadInto(path, std::numeric_limits<size_t>::max(), output);
}

bool ReadFileToBytes(const std::string& path, size_t maxCount, std::vector<uint8_t>* output) {
  return ReadInto(path, maxCount, output);
}

bool WriteFile(const std::string& path, const void* data, size_t count) {
  return WriteWithMode(path, data, count, "wb");
}

bool AppendFile(const std::string& path, const void* data, size_t count) {
  return WriteWithMode(path, data, count, "ab");
}

bool IsFile(const std::string& path) {
  struct stat st;
  return Stat(path, &st) && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return Stat(path, &st) && S_ISDIR(st.st_mode);
}

bool GetFileSize(const std::string& path, uint64_t* size) {
  struct stat st;
  if (!Stat(path, &st)) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

}  // namespace knife
