/*
 * Builds the share-file path on the home folder, which HomeFolder takes from HOME or, failing
 * that, from the user's password entry.
 */
#include "importer_common/share_file_path.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace importer_common {
namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // found->pw_dir points into buffer, so it must be copied into the returned string before buffer
  // goes away.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return {};
}

}  // namespace

std::string SharedFilePath() {
  const std::string home = HomeFolder();
  if (home.empty()) {
    std::fputs("failed to retrieve the user's home directory!\n", stdout);
    std::fflush(stdout);
    return {};
  }
  return home + "/corvana/plugin.share";
}

}  // namespace importer_common
