// Folders of a test program's own in the temporary folder, that nothing
// outlives.
//
// ScratchFolder() is made when the program starts and goes, with all it
// holds, when the program ends. A child of the program (a death test's, forked
// or started again) writes in its parent's (COR_TEST_SCRATCH) and leaves it
// to it. While the program runs it holds the folder (held_folder.h), so one
// a killed program left is removed by the next.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "llog_testing/held_folder.h"

namespace llog_testing {

// The test program's scratch folder (empty when none could be made).
inline const std::filesystem::path& ScratchFolder() {
  struct Folder {
    std::filesystem::path path;
    pid_t owner = ::getpid();
    Folder() {
      std::error_code ec;
      if (const char* given = std::getenv("COR_TEST_SCRATCH");
          given != nullptr && *given != '\0' && std::filesystem::is_directory(given, ec)) {
        path = given;
        owner = 0;
        return;
      }
      const std::filesystem::path parent = std::filesystem::temp_directory_path(ec);
      if (ec) return;
      RemoveUnheldFolders(parent, "cor-scratch-");
      std::string pattern = (parent / "cor-scratch-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) return;
      path = pattern;
      HoldFolder(pattern);
      setenv("COR_TEST_SCRATCH", pattern.c_str(), 1);
    }
    ~Folder() {
      std::error_code ec;
      if (!path.empty() && ::getpid() == owner) std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path;
}

// Made as the program starts, before any test can fork a child.
inline const std::filesystem::path& kScratchFolderAtStart = ScratchFolder();

// The scratch folder's path with a closing '/', as GoogleTest's TempDir()
// gives the temporary folder's.
inline std::string ScratchTempDir() { return ScratchFolder().string() + "/"; }

}  // namespace llog_testing
