/*
 * Copies, moves and deletes files by path, refusing to replace an existing destination. A copy
 * grows under a temporary name beside its destination and is renamed into place once complete, so
 * a stopped or failed copy never shows up under the final name. A move tries the plain rename
 * first and copies only when the two paths lie on different file systems.
 */
#include "file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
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
  // link fails when the target exists, so the fallback keeps the no-replace rule too.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

// The process id and counter keep simultaneous copies apart; extending dest keeps the file in the
// same folder, so the final step can be a rename.
std::string AsideName(const std::string& dest) {
  static std::atomic<unsigned> counter{0};
  return dest + ".part-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// source into aside block by block, progress told as it goes. A write the
// file system has no room for sets *diskFull.
bool CopyBlocks(const std::string& source, const std::string& aside, const CopyProgress& progress, bool* diskFull) {
  std::error_code ec;
  const std::uintmax_t total = fs::file_size(source, ec);
  if (ec) return false;
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const auto noRoom = [&](int error) {
    if (diskFull && (error == ENOSPC || error == EDQUOT)) *diskFull = true;
    return false;
  };
  const int out = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return noRoom(error);
  }
  const auto copy = [&]() -> bool {
    constexpr std::size_t kBlock = 4u << 20;
    std::vector<char> block(kBlock);
    uint64_t done = 0;
    // With full reads a 10 MiB file reports 0, 4, 8 and 10 MiB; an empty one reports once, 0 of 0.
    if (!progress(done, total)) return false;
    while (done < total) {
      const ssize_t n = ::read(in, block.data(), static_cast<std::size_t>(std::min<uint64_t>(kBlock, total - done)));
      if (n < 0 && errno == EINTR) continue;
      // The total was fixed at the start, so a source that shrinks meanwhile reads 0 bytes here
      // and fails the copy.
      if (n <= 0) return false;
      for (ssize_t written = 0; written < n;) {
        const ssize_t w = ::write(out, block.data() + written, static_cast<std::size_t>(n - written));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return noRoom(errno);
        written += w;
      }
      done += static_cast<uint64_t>(n);
      if (!progress(done, total)) return false;
    }
    return true;
  };
  bool ok = copy();
  ::close(in);
  // Some file systems report a lack of room only at close, so its result counts as a write's does.
  if (::close(out) != 0 && ok) ok = noRoom(errno);
  if (!ok) return false;
  fs::permissions(aside, fs::status(source, ec).permissions(), ec);
  return true;
}

}  // namespace

bool CopyFileNoReplace(const std::string& source, const std::string& dest, const CopyProgress& progress,
                       bool* diskFull) {
  std::error_code ec;
  // This check spares a pointless copy; the rename below still decides if dest appears meanwhile.
  if (source.empty() || dest.empty() || !fs::is_regular_file(source, ec) || fs::exists(dest, ec)) return false;
  const std::string aside = AsideName(dest);
  if (!CopyBlocks(source, aside, progress, diskFull)) {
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
  // errno still belongs to the failed rename and must be read before any other call.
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
  // fs::remove would also delete an empty directory, so directories are refused first.
  if (path.empty() || fs::is_directory(path, ec)) return false;
  return fs::remove(path, ec) && !ec;
}

}  // namespace corimport
