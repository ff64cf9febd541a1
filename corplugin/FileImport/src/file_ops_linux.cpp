#include "file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace corimport {
namespace {

namespace fs = std::filesystem;

// rename without replacing: renameat2's no-replace flag, or a hard link and
// an unlink where the file system lacks the flag.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

std::string AsideName(const std::string& dest) {
  static std::atomic<unsigned> counter{0};
  return dest + ".part-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

bool CopyFileNoReplace(const std::string& source, const std::string& dest) {
  std::error_code ec;
  if (source.empty() || dest.empty() || !fs::is_regular_file(source, ec) || fs::exists(dest, ec)) return false;
  const std::string aside = AsideName(dest);
  if (!fs::copy_file(source, aside, fs::copy_options::none, ec) || ec) {
    fs::remove(aside, ec);
    return false;
  }
  if (!RenameNoReplace(aside, dest)) {
    fs::remove(aside, ec);
    return false;
  }
  return true;
}

bool MoveFileNoReplace(const std::string& source, const std::string& dest) {
  if (source.empty() || dest.empty()) return false;
  if (RenameNoReplace(source, dest)) return true;
  if (errno != EXDEV || !CopyFileNoReplace(source, dest)) return false;
  std::error_code ec;
  if (!fs::remove(source, ec)) {
    fs::remove(dest, ec);
    return false;
  }
  return true;
}

bool DeleteFileAt(const std::string& path) {
  std::error_code ec;
  if (path.empty() || fs::is_directory(path, ec)) return false;
  return fs::remove(path, ec) && !ec;
}

}  // namespace corimport
