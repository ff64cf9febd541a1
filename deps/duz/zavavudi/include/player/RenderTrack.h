// Render tracks: one lane of the preview timeline, an ordered, gap-free row
// of clips of one media kind, built once from its configuration.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "player/Clip.h"
#include "player/ClipConfig.h"

namespace cor {

struct RenderTrackConfig {
  RenderTrackConfig() = default;
  // isBgm false.
  RenderTrackConfig(AVType type, std::string name, std::vector<std::shared_ptr<ClipConfig>> clips,
                    double weight, bool muteAccordingHint);

  AVType type = AVType::VIDEO;
  std::string name;
  std::vector<std::shared_ptr<ClipConfig>> clips;
  double weight = 0.0;  // mixing weight of an audio track
  // Mute the file clips where the hint track's clips are slowed down.
  bool muteAccordingHint = false;
  bool isBgm = false;
};

// "video", weight 0.
std::shared_ptr<RenderTrackConfig> MakeVideoTrackConfig(
    const std::vector<std::shared_ptr<ClipConfig>>& clips);
// "audio".
std::shared_ptr<RenderTrackConfig> MakeAudioTrackConfig(
    const std::vector<std::shared_ptr<ClipConfig>>& clips, double weight);
// "bgm", muted according to the hint, background music.
std::shared_ptr<RenderTrackConfig> MakeBgmTrackConfig(
    const std::vector<std::shared_ptr<ClipConfig>>& clips, double weight);

class RenderTrack {
 public:
  explicit RenderTrack(std::shared_ptr<RenderTrackConfig> config);
  // Own configuration named "vtrack_N" (video) or "atrack_N", no clips, weight 1.
  RenderTrack(AVType type, bool muteAccordingHint);

  // Appends a copy of the clip's configuration; the index it will have.
  int AddClip(const std::shared_ptr<Clip>& clip);
  // 0 <= index < GetClipCount(); anything else stops the program.
  std::shared_ptr<Clip> GetClip(int index) const;
  int GetClipCount() const;
  AVType GetType() const;
  std::string GetName() const;
  bool IsValid() const;
  bool HasBuilt() const;
  bool IsBgm() const { return config_->isBgm; }
  double GetWeight() const { return config_->weight; }
  // Sum of the spans of the built clips.
  double GetDuration() const;
  int64_t GetDurationMs() const;
  // Read only after the build.
  const std::vector<std::pair<double, double>>& GetMuteRanges() const { return muteRanges_; }
  std::string GetErrorMessage() const;

  // Once; audio tracks need the built video track as hint.
  void BuildTrack(const std::shared_ptr<RenderTrack>& hintTrack = nullptr);

  bool AccurateMapMediaTimeToSrcTime(double mediaTime, int* clipIndex, double* srcTime,
                                     double* srcTimeExtend, double* repeatOffset = nullptr) const;
  bool AccurateMapSrcTimeToMediaTime(int clipIndex, double srcTime, double* mediaTime) const;
  void DumpDesc() const;

 private:
  void BuildRenderTrack();
  void DecompressLoopClip(double targetDuration);
  void MuteRangeAccordingHint(const std::shared_ptr<RenderTrack>& hintTrack);
  bool AccurateMapMediaTimeToSrcTimeLocked(double mediaTime, int* clipIndex, double* srcTime,
                                           double* srcTimeExtend, double* repeatOffset) const;
  bool AccurateMapSrcTimeToMediaTimeLocked(int clipIndex, double srcTime, double* mediaTime) const;
  void Fail(const std::string& message);

  mutable std::recursive_mutex mutex_;
  std::shared_ptr<RenderTrackConfig> config_;
  std::vector<std::shared_ptr<Clip>> clips_;
  std::vector<std::pair<double, double>> muteRanges_;
  bool built_ = false;
  bool valid_ = true;
  std::string errorMessage_;
};

}  // namespace cor
