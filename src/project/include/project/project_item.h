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
  // Frames over the duration at the frame rate, truncated.
  virtual int64_t frameCount() const { return 0; }
  virtual float frameRate() const { return 0; }
  virtual int width() const { return 0; }
  virtual int height() const { return 0; }
  // Two new items either side of `at` ms, where the kind can split.
  virtual void Split(int64_t at, std::shared_ptr<ProjectItem>& first, std::shared_ptr<ProjectItem>& second) const {}
  // Replaces the speed segments where the kind keeps its own.
  virtual void setSegments(const std::vector<cor::TimeScale>& segments) {}

 protected:
  std::vector<cor::TimeScale> segments_;
};

}  // namespace atelier
