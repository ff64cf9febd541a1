// Configuration records of the preview timeline: tracks and their clips.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cor {

struct ClipConfig {
  virtual ~ClipConfig() = default;
  // 1 file clip, 2 empty clip, 3 image clip.
  virtual int GetType() const = 0;
};

struct SpeedSegment {
  double startTimeMs = 0.0;
  double endTimeMs = 0.0;
  double speed = 1.0;
};

struct FileClipConfig : ClipConfig {
  int GetType() const override { return 1; }
  std::string url;
  double trimStartMs = 0.0;  // 0: unset
  double trimEndMs = 0.0;    // 0: unset
  std::vector<SpeedSegment> speeds;
  double transitionMs = 0.0;  // after the clip
};

struct EmptyClipConfig : ClipConfig {
  int GetType() const override { return 2; }
};

struct ImageClipConfig : ClipConfig {
  int GetType() const override { return 3; }
  double transitionMs = 0.0;
};

struct RenderTrackConfig {
  int32_t trackType = 0;  // 0 video
  std::vector<std::shared_ptr<ClipConfig>> clips;
};

}  // namespace cor
