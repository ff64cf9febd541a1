/*
 * Produces the path of the share file and replaces its contents. The dialog passes the result of
 * DialogShareFilePath straight to WriteShareResponse, so an empty path is the signal between them
 * that nothing can be written.
 */
#include "dialog_share_file.h"

#include <unistd.h>

#include <QDir>
#include <QStandardPaths>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "importer_common/share_file_path.h"

namespace importer_menu {

std::string DialogShareFilePath() {
  if (QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).isEmpty()) return {};
  const std::string path = importer_common::SharedFilePath();
  if (path.empty()) return {};
  QDir().mkpath(QString::fromLocal8Bit(std::filesystem::path(path).parent_path().c_str()));
  return path;
}

bool WriteShareResponse(const std::string& path, const std::map<std::string, int>& values) {
  if (path.empty()) return false;
  try {
    nlohmann::json response = nlohmann::json::object();
    for (const auto& [key, value] : values) response[key] = value;
    const std::string text = nlohmann::json{{"Response", response}}.dump(4) + "\n";
    // The process id keeps two dialogs running at once from writing the same temporary file.
    const std::string aside = path + ".writing." + std::to_string(::getpid());
    std::FILE* out = std::fopen(aside.c_str(), "wb");
    if (!out) return false;
    // Synced before the rename, so the new name does not come to stand for text that is still
    // unwritten.
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0 &&
                         ::fsync(::fileno(out)) == 0;
    // fclose comes first in the test so that the file is closed even when writing failed.
    if (std::fclose(out) != 0 || !written) {
      std::remove(aside.c_str());
      return false;
    }
    if (std::rename(aside.c_str(), path.c_str()) != 0) {
      std::remove(aside.c_str());
      return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace importer_menu
