// Configuration records of the preview timeline's clips: plain values that a
// render track keeps and from which it builds its clip objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "av_toolbox/ffmpeg_util.h"  // cor::AVType, cor::ClipType and their printers
#include "player/TimeScale.h"

struct AVFrame;

namespace cor {

// Always owned through shared pointers to the base; ask GetClipType, then
// down-cast.
struct ClipConfig {
  virtual ~ClipConfig() = default;
  virtual ClipType GetClipType() const = 0;

  // When not empty, replaces the generated label of the clip in its texts.
  std::string name;
};

struct FileClipConfig : ClipConfig {
  explicit FileClipConfig(AVType type) : avType(type) {}
  FileClipConfig(const FileClipConfig&) = default;
  ClipType GetClipType() const override { return ClipType::FILE; }

  AVType avType;
  std::vector<std::string> urls;
  // Per url: the file size minus the camera metadata trailer at its end.
  std::vector<int64_t> mediaSizes;
  double startTimeMsInSrc = 0.0;
  double endTimeMsInSrc = 0.0;
  double totalSrcDuration = 0.0;
  std::vector<TimeScale> timescales;
  double endCutscenesDuration = 0.0;  // the transition after the clip
  double minScale = 0.0;              // video: scales below it get a frame interval; 0 off
  double muteScaleThreshold = 1.0;    // video: scales below it mute the audio; <= 0 off
  bool loop = false;
  double loopOffset = 0.0;
  double volume = 1.0;
  double afadeIn = 0.0;
  double afadeOut = 0.0;
  bool denoise = false;
  float denoiseBgmWeight = 0.8f;
  float denoiseVoiceWeight = 2.0f;
  double fps = 0.0;  // 0: not given
  int32_t width = 0;
  int32_t height = 0;
  bool hasAudio = true;
  bool hasVideo = true;
  int32_t clipId = -1;  // identity of the clip's sources
};

struct EmptyClipConfig : ClipConfig {
  EmptyClipConfig() = default;
  EmptyClipConfig(const EmptyClipConfig&) = default;
  ClipType GetClipType() const override { return ClipType::EMPTY; }

  double durationMs = 0.0;  // must not be negative
  double endCutscenesDuration = 0.0;
};

std::shared_ptr<EmptyClipConfig> MakeEmptyClipConfig(double durationMs,
                                                     double endCutscenesDuration);

struct ImageClipConfig : ClipConfig {
  ImageClipConfig() = default;
  // The frame is shared, not duplicated.
  ImageClipConfig(const ImageClipConfig&) = default;
  ClipType GetClipType() const override { return ClipType::IMAGE; }

  std::string path;
  int64_t mediaSize = 0;  // bytes of the file holding the picture; < 1: the whole file
  std::shared_ptr<AVFrame> frame;
  bool fromMemory = false;  // take the picture from frame
  double durationMs = 0.0;
  double fps = 30.0;
  double endCutscenesDuration = 0.0;
};

}  // namespace cor
