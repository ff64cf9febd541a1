// Collects the items of one preview into the configurations of its video
// track, its audio track and an optional background-music track.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/ClipConfig.h"
#include "player/RenderTrack.h"

struct AVFrame;

namespace cor {

// Media length of the source range [start, end) under the ordered scales; the
// gaps between them play at factor 1. 0 unless start is below end.
double MediaLengthOfSourceRange(double startTimeMsInSrc, double endTimeMsInSrc,
                                const std::vector<TimeScale>& timescales);

// Used on one thread for one preparation: adds, optional setters, one Build.
class PreviewTracksBuilder {
 public:
  PreviewTracksBuilder& AddFileClip(
      const std::vector<std::string>& urls, bool hasAudio, double startTimeMsInSrc,
      double endTimeMsInSrc, double totalSrcDuration, double endCutscenesDuration,
      const std::vector<TimeScale>& timescales, double muteScaleThreshold, double volume,
      double afadeIn, double afadeOut, bool denoise, const std::vector<int64_t>& mediaSizes,
      float denoiseBgmWeight, float denoiseVoiceWeight, double fps, int32_t width, int32_t height);
  PreviewTracksBuilder& AddImageClip(const std::string& path, double durationMs,
                                     double endCutscenesDuration, double fps, int64_t mediaSize);
  PreviewTracksBuilder& AddImageClip(const std::shared_ptr<AVFrame>& frame, double durationMs,
                                     double endCutscenesDuration, double fps);
  PreviewTracksBuilder& SetMuteClipAudio(bool mute);
  PreviewTracksBuilder& SetBackgroundMusic(const std::string& path, double duration,
                                           double loopOffset, double weight, double volume,
                                           double fadeIn, double fadeOut);
  PreviewTracksBuilder& SetBackgroundMusicDisabled(bool disabled);

  // Video, then audio, then music, each only when present. Changes the
  // shared configurations (audio switched off, no transition after the
  // last clip of a track).
  std::vector<std::shared_ptr<RenderTrackConfig>> Build();

 private:
  void AddImage(const std::shared_ptr<ImageClipConfig>& image, double durationMs,
                double endCutscenesDuration, double fps);

  std::vector<std::shared_ptr<ClipConfig>> video_;
  std::vector<std::shared_ptr<ClipConfig>> audio_;
  bool muteClipAudio = false;
  std::string bgmPath_;
  bool bgmDisabled = false;
  double bgmLoopOffset_ = 0.0;
  double bgmDuration_ = 0.0;
  double bgmWeight = 0.0;
  double bgmVolume_ = 1.0;
  double bgmFadeIn_ = 1.0;
  double bgmFadeOut_ = 1.0;
  int32_t nextClipId_ = 0;
};

}  // namespace cor
