// The file calls of the save, copy and delete selectors. Paths are UTF-8.
// One implementation per platform (file_ops_linux.cpp).
#pragma once

#include <string>

namespace corimport {

// Moves source to dest; never replaces an existing dest. Across file systems
// the file is copied (as CopyFileNoReplace) and the source removed; when the
// source cannot be removed the copy is taken back and the move fails.
bool MoveFileNoReplace(const std::string& source, const std::string& dest);

// Copies source to dest when dest does not exist. The copy is written aside
// in dest's folder and put in place only when complete, so a failed copy
// leaves no partial dest behind.
bool CopyFileNoReplace(const std::string& source, const std::string& dest);

// True when the file existed and is gone.
bool DeleteFileAt(const std::string& path);

}  // namespace corimport
