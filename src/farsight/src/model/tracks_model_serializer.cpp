/*
 * Loads and saves the analysis side files that belong to one source. Loading goes through the
 * resolver's paths, appends the sequences of each file to one list and orders that list longest
 * first; a file that fails is logged and the others are still read. Saving pairs up to four
 * results with the paths by position, turns each into JSON text and writes it to its own file.
 */
#include "farsight/model/tracks_model_serializer.h"

#include <knifebase/AsideFile.h>
#include <llog/llog.h>

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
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

}  // namespace

TrackList DetectedObjectsSerializer::loadTracksModel(const QString& source) {
  TrackList result;
  if (source.isEmpty()) {
    LLOG(ERROR) << "Failed to load tracks model because of empty saving path.";
    return result;
  }
  for (const QString& path : util::PathResolver::getAnalysisResultPaths(source)) {
    const std::string local = path.toLocal8Bit().toStdString();
    // A side file that does not exist is passed over without a log line, unlike one that exists
    // but cannot be read.
    if (!QFileInfo(path).isFile()) continue;
    std::string text;
    if (!readText(local, text)) {
      LLOG(ERROR) << "parse object tracks model failed: cannot read " << local;
      continue;
    }
    std::string error;
    // Sequences are appended as they are parsed, so those read before an error stay in the result.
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
  // Result i goes to path i, so the order multi, hero, lead, saliency has to match the resolver's.
  // A null result is skipped and its file left as it is.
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
      // A conversion error, such as a name that is not valid UTF-8, ends the save at once, with
      // files earlier in path order already written. A failed write only clears ok and the loop
      // goes on.
      return false;
    }
    const std::string local = path.toLocal8Bit().toStdString();
    // A file of this writer's own beside the side file, renamed over
    // it: two analyses of one clip each put a whole file in place.
    if (!knife::WriteFileAside(local, text.data(), text.size())) {
      LLOG(ERROR) << "failed to write tracks model to " << local;
      ok = false;
    }
  }
  return ok;
}

TrackList DetectedObjectsSerializer::sortByDuration(TrackList& tracks) {
  // The stable sort keeps equal durations in their current order, so reversing first puts the
  // later loaded one ahead: A and B, both 500 long and loaded in that order, come out as B, A.
  // Entries must not be null.
  std::reverse(tracks.begin(), tracks.end());
  std::stable_sort(tracks.begin(), tracks.end(), [](const auto& a, const auto& b) {
    return (a->et - a->st) > (b->et - b->st);
  });
  return tracks;
}

}  // namespace atelier
