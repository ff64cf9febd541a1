#include "file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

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

// source into aside block by block, progress told as it goes.
bool CopyBlocks(const std::string& source, const std::string& aside, const CopyProgress& progress) {
  std::error_code ec;
  const std::uintmax_t total = fs::file_size(source, ec);
  if (ec) return false;
  std::ifstream in(source, std::ios::binary);
  std::ofstream out(aside, std::ios::binary | std::ios::trunc);
  if (!in || !out) return false;
  constexpr std::size_t kBlock = 4u << 20;
  std::vector<char> block(kBlock);
  uint64_t done = 0;
  if (!progress(done, total)) return false;
  while (done < total) {
    in.read(block.data(), static_cast<std::streamsize>(std::min<uint64_t>(kBlock, total - done)));
    const std::streamsize n = in.gcount();
    if (n <= 0) return false;
    out.write(block.data(), n);
    if (!out) return false;
    done += static_cast<uint64_t>(n);
    if (!progress(done, total)) return false;
  }
  out.close();
  if (!out) return false;
  fs::permissions(aside, fs::status(source, ec).permissions(), ec);
  return true;
}

}  // namespace

bool CopyFileNoReplace(const std::string& source, const std::string& dest, const CopyProgress& progress) {
  std::error_code ec;
  if (source.empty() || dest.empty() || !fs::is_regular_file(source, ec) || fs::exists(dest, ec)) return false;
  const std::string aside = AsideName(dest);
  if (!CopyBlocks(source, aside, progress)) {
    fs::remove(aside, ec);
    return false;
  }
  if (!RenameNoReplace(aside, dest)) {
    fs::remove(aside, ec);
    return false;
  }
  return true;
}

bool MoveFileNoReplace(const std::string& source, const std::string& dest, const CopyProgress& progress) {
  if (source.empty() || dest.empty()) return false;
  if (RenameNoReplace(source, dest)) return true;
  if (errno != EXDEV || !CopyFileNoReplace(source, dest, progress)) return false;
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
