// Where the settings file plugin.share lives: "$HOME/corvana/plugin.share".
// The settings dialog writes its answer there, the importer reads it back and
// hands the same path to the media-source library.
#pragma once

#include <string>

namespace importer_common {

// The share-file path; the folder is not made here. Without a home folder
// (HOME unset or empty and no password entry) it writes
// "failed to retrieve the user's home directory!\n" to standard output and
// answers the empty string.
std::string SharedFilePath();

}  // namespace importer_common
