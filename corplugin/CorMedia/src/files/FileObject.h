// cormedia::FileObject: what the library knows and holds about one prepared
// clip. The hub keeps one per registered path.
//
// This is its least form: the clip's files and the four records with their
// initial values. Reading the clip (assets, stabiliser, frame extractors, GPU
// context) is not built yet, so initialize() fills only the file list and
// every record keeps its initial values.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CorMedia/MediaSourceHub.h"

namespace cormedia {

class FileObject {
 public:
  FileObject();

  // Reads the clip at path. False when the clip cannot be read; the object
  // stays usable and answers its initial records.
  bool initialize(const std::string& path);
  // Releases the frame extractors and the GPU decoding context; the next
  // request re-creates them.
  void quiet();
  // Releases everything the clip holds before the hub forgets it.
  void finalize();
  // Keeps the caller's record (the pointer itself) as the settings to apply
  // at the next rendered frame.
  void updateSettings(const std::shared_ptr<MediaSettings>& settings);

  const std::vector<std::string>& getPaths() const { return paths; }
  const std::shared_ptr<MediaInfo>& getMediaInfo() const { return info; }
  const std::shared_ptr<MediaAttributes>& getMediaAttributes() const { return attributes; }
  const std::shared_ptr<MediaSettings>& getAppliedSettings() const { return appliedSettings; }
  const std::shared_ptr<MediaSettings>& getRequestedSettings() const { return requestedSettings; }

 private:
  std::vector<std::string> paths;
  std::shared_ptr<MediaSettings> appliedSettings;
  std::shared_ptr<MediaSettings> requestedSettings;
  std::shared_ptr<MediaAttributes> attributes;
  std::shared_ptr<MediaInfo> info;
};

}  // namespace cormedia
