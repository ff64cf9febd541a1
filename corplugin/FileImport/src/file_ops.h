// The file calls of the save, copy and delete selectors. Paths are UTF-8.
// One implementation per platform (file_ops_linux.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace corimport {

// Copies source to dest when dest does not exist, telling progress (bytes
// done, bytes in all) before the first block, after each and at the end.
// The copy is written aside in dest's folder and put in place only when
// complete, so a failed copy leaves no partial dest behind; progress
// answering false stops the copy, which then fails and leaves nothing
// behind. A copy that failed because dest's file system ran out of room
// sets *diskFull (when given).
using CopyProgress = std::function<bool(uint64_t done, uint64_t total)>;
bool CopyFileNoReplace(const std::string& source, const std::string& dest, const CopyProgress& progress,
                       bool* diskFull = nullptr);

// Moves source to dest; never replaces an existing dest. Across file systems
// the file is copied (as CopyFileNoReplace, telling progress) and the source
// removed; when the source cannot be removed the copy is taken back and the
// move fails.
bool MoveFileNoReplace(const std::string& source, const std::string& dest, const CopyProgress& progress);

// True when the file existed and is gone.
bool DeleteFileAt(const std::string& path);

}  // namespace corimport
