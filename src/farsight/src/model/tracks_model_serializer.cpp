#include "farsight/model/tracks_model_serializer.h"

#include <llog/llog.h>

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "utilities/path_resolver.h"

namespace atelier {
namespace {

// Whole file, or false when it cannot be read.
bool readText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return !in.bad();
}

// Writes `text` to "<path>.writing" and renames it over `path`.
bool writeAside(const std::string& path, const std::string& text) {
  const std::string aside = path + ".writing";
  std::FILE* out = std::fopen(aside.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed || std::rename(aside.c_str(), path.c_str()) != 0) {
    std::remove(aside.c_str());
    return false;
  }
  return true;
}

}  // namespace

TrackList DetectedObjectsSerializer::loadTracksModel(const QString& source) {
  TrackList result;
  if (source.isEmpty()) {
    LLOG(ERROR) << "Failed to load tracks model because of empty saving path.";
    return result;
  }
  for (const QString& path : util::PathResolver::getAnalysisResultPaths(source)) {
    const std::string local = path.toLocal8Bit().toStdString();
    if (!QFileInfo(path).isFile()) continue;
    std::string text;
    if (!readText(local, text)) {
      LLOG(ERROR) << "parse object tracks model failed: cannot read " << local;
      continue;
    }
    std::string error;
    if (!parseSequences(text, result, error)) LLOG(ERROR) << "parse object tracks model failed: " << error;
  }
  sortByDuration(result);
  return result;
}

bool DetectedObjectsSerializer::saveTracksModel(const QString& source, const std::shared_ptr<DetectedObjects>& multi,
                                                const std::shared_ptr<DetectedObjects>& hero,
                                                const std::shared_ptr<DetectedObjects>& lead,
                                                const std::shared_ptr<DetectedObjects>& saliency) {
  if (source.isEmpty()) {
    LLOG(ERROR) << "Failed to save tracks model because of empty saving path or empty model.";
    return false;
  }
  const QStringList paths = util::PathResolver::getAnalysisResultPaths(source);
  const std::shared_ptr<DetectedObjects> results[] = {multi, hero, lead, saliency};
  std::vector<std::pair<QString, std::shared_ptr<DetectedObjects>>> pairs;
  for (int i = 0; i < 4 && i < paths.size(); ++i)
    if (results[i]) pairs.emplace_back(paths[i], results[i]);
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  bool ok = true;
  for (const auto& [path, result] : pairs) {
    std::string text;
    try {
      text = toJsonText(*result);
    } catch (const nlohmann::json::exception& e) {
      LLOG(ERROR) << "failed to convert to json format: " << e.what();
      return false;
    }
    const std::string local = path.toLocal8Bit().toStdString();
    if (!writeAside(local, text)) {
      LLOG(ERROR) << "failed to write tracks model to " << local;
      ok = false;
    }
  }
  return ok;
}

TrackList DetectedObjectsSerializer::sortByDuration(TrackList& tracks) {
  std::reverse(tracks.begin(), tracks.end());
  std::stable_sort(tracks.begin(), tracks.end(), [](const auto& a, const auto& b) {
    return (a->et - a->st) > (b->et - b->st);
  });
  return tracks;
}

}  // namespace atelier
