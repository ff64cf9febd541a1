// atelier::ProjectItem: one piece of footage as the preview and export
// machinery sees it (a video clip, a photo or a photo group). The project
// source holds items as shared objects and reaches them through these
// virtual operations only.
#pragma once

#include <cstdint>
#include <memory>
#include <player/TimeScale.h>
#include <string>
#include <vector>

namespace orxrender {
class Asset;
}

namespace atelier {

class ProjectItem {
 public:
  virtual ~ProjectItem() = default;

  // Length of the item in milliseconds.
  virtual int64_t duration() const = 0;
  // Every file of the footage, in the local 8-bit encoding.
  virtual std::vector<std::string> filePaths() const = 0;
  // Per file: its size in bytes without the camera-metadata trailer.
  virtual std::vector<int64_t> dataSizes() const = 0;
  // The used range in source milliseconds (0 for photos).
  virtual int64_t trimStart() const { return 0; }
  virtual int64_t trimEnd() const { return 0; }
  // The item's speed segments, in source time.
  virtual std::vector<cor::TimeScale> segments() const { return segments_; }
  virtual std::shared_ptr<orxrender::Asset> asset() const = 0;

 protected:
  std::vector<cor::TimeScale> segments_;
};

}  // namespace atelier
