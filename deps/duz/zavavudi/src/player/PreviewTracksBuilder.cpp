/*
 * Collects clips into parallel video and audio lists and turns them into track configs. Each added
 * clip puts one entry in both lists, with silence where it has no sound, so equal indexes cover
 * the same stretch of time. Adders and setters only store values; Build applies muting, clears the
 * end cutscenes of the last clips and adds the looping music track.
 */
#include "player/PreviewTracksBuilder.h"

namespace cor {

namespace {

// Music takes a fixed id instead of one from nextClipId_, so the two stay distinct as long as that
// counter remains below this value.
constexpr int32_t kBgmClipId = 10000;

}  // namespace

// Gives the length a source range has once its timescales are applied: gaps count as they are, and
// scaled stretches are multiplied by their factor. The scales must be sorted and must not overlap,
// because t only moves forward. For 0 to 10000 with 2000 to 4000 at factor 0.5, the sum is 2000 +
// 1000 + 6000 = 9000.
double MediaLengthOfSourceRange(double startTimeMsInSrc, double endTimeMsInSrc,
                                const std::vector<TimeScale>& timescales) {
  // Written as a negation so that a NaN bound gives 0, just like an empty or reversed range.
  if (!(startTimeMsInSrc < endTimeMsInSrc)) return 0.0;
  double t = startTimeMsInSrc;
  double sum = 0.0;
  for (const TimeScale& scale : timescales) {
    sum += scale.scaleStartTimeMs - t;
    sum += (scale.scaleEndTimeMs - scale.scaleStartTimeMs) * scale.factor;
    if (!(endTimeMsInSrc > scale.scaleEndTimeMs)) return sum;
    t = scale.scaleEndTimeMs;
  }
  return sum + (endTimeMsInSrc - t);
}

PreviewTracksBuilder& PreviewTracksBuilder::AddFileClip(
    const std::vector<std::string>& urls, bool hasAudio, double startTimeMsInSrc,
    double endTimeMsInSrc, double totalSrcDuration, double endCutscenesDuration,
    const std::vector<TimeScale>& timescales, double muteScaleThreshold, double volume,
    double afadeIn, double afadeOut, bool denoise, const std::vector<int64_t>& mediaSizes,
    float denoiseBgmWeight, float denoiseVoiceWeight, double fps, int32_t width, int32_t height) {
  auto video = std::make_shared<FileClipConfig>(AVType::VIDEO);
  video->urls = urls;
  video->hasAudio = hasAudio;
  video->startTimeMsInSrc = startTimeMsInSrc;
  video->endTimeMsInSrc = endTimeMsInSrc;
  video->totalSrcDuration = totalSrcDuration;
  video->endCutscenesDuration = endCutscenesDuration;
  video->timescales = timescales;
  video->muteScaleThreshold = muteScaleThreshold;
  video->volume = volume;
  video->afadeIn = afadeIn;
  video->afadeOut = afadeOut;
  video->denoise = denoise;
  video->mediaSizes = mediaSizes;
  video->denoiseBgmWeight = denoiseBgmWeight;
  video->denoiseVoiceWeight = denoiseVoiceWeight;
  video->fps = fps;
  video->width = width;
  video->height = height;
  video->clipId = nextClipId_++;
  video_.push_back(video);
  if (hasAudio) {
    // A separate copy, so that changing avType leaves the video entry alone. Both keep the same
    // clipId, which ties the sound to its picture.
    auto audio = std::make_shared<FileClipConfig>(*video);
    audio->avType = AVType::AUDIO;
    audio_.push_back(audio);
  } else {
    // Silence that keeps the audio track in step with the video track.
    audio_.push_back(
        MakeEmptyClipConfig(MediaLengthOfSourceRange(startTimeMsInSrc, endTimeMsInSrc, timescales),
                            endCutscenesDuration));
  }
  return *this;
}

// Shared end of both AddImageClip overloads. An image has no sound, so silence of the same
// duration and end cutscenes goes into the audio list. Unlike a file clip, it takes no number from
// nextClipId_.
void PreviewTracksBuilder::AddImage(const std::shared_ptr<ImageClipConfig>& image,
                                    double durationMs, double endCutscenesDuration, double fps) {
  image->durationMs = durationMs;
  image->endCutscenesDuration = endCutscenesDuration;
  image->fps = fps;
  video_.push_back(image);
  audio_.push_back(MakeEmptyClipConfig(durationMs, endCutscenesDuration));
}

PreviewTracksBuilder& PreviewTracksBuilder::AddImageClip(const std::string& path, double durationMs,
                                                         double endCutscenesDuration, double fps,
                                                         int64_t mediaSize) {
  auto image = std::make_shared<ImageClipConfig>();
  image->path = path;
  image->mediaSize = mediaSize;
  AddImage(image, durationMs, endCutscenesDuration, fps);
  return *this;
}

PreviewTracksBuilder& PreviewTracksBuilder::AddImageClip(const std::shared_ptr<AVFrame>& frame,
                                                         double durationMs,
                                                         double endCutscenesDuration, double fps) {
  auto image = std::make_shared<ImageClipConfig>();
  image->frame = frame;
  image->fromMemory = true;
  AddImage(image, durationMs, endCutscenesDuration, fps);
  return *this;
}

PreviewTracksBuilder& PreviewTracksBuilder::SetMuteClipAudio(bool mute) {
  muteClipAudio = mute;
  return *this;
}

PreviewTracksBuilder& PreviewTracksBuilder::SetBackgroundMusic(const std::string& path,
                                                               double duration, double loopOffset,
                                                               double weight, double volume,
                                                               double fadeIn, double fadeOut) {
  bgmPath_ = path;
  bgmDuration_ = duration;
  bgmLoopOffset_ = loopOffset;
  bgmWeight = weight;
  bgmVolume_ = volume;
  bgmFadeIn_ = fadeIn;
  bgmFadeOut_ = fadeOut;
  return *this;
}

PreviewTracksBuilder& PreviewTracksBuilder::SetBackgroundMusicDisabled(bool disabled) {
  bgmDisabled = disabled;
  return *this;
}

std::vector<std::shared_ptr<RenderTrackConfig>> PreviewTracksBuilder::Build() {
  std::vector<std::shared_ptr<RenderTrackConfig>> tracks;
  // These copies hold the same config objects as the builder. Clearing the audio list below
  // affects this call alone, while writes through the pointers reach the stored clips.
  std::vector<std::shared_ptr<ClipConfig>> video = video_;
  std::vector<std::shared_ptr<ClipConfig>> audio = audio_;
  if (muteClipAudio) {
    audio.clear();
    for (const auto& config : video) {
      if (config->GetClipType() == ClipType::FILE)
        std::static_pointer_cast<FileClipConfig>(config)->hasAudio = false;
    }
  }
  if (!video.empty()) {
    // The last clip has no successor to overlap with, so its end cutscenes are set to zero before
    // the track is made.
    const auto& last = video.back();
    if (last->GetClipType() == ClipType::FILE)
      std::static_pointer_cast<FileClipConfig>(last)->endCutscenesDuration = 0;
    else if (last->GetClipType() == ClipType::IMAGE)
      std::static_pointer_cast<ImageClipConfig>(last)->endCutscenesDuration = 0;
    tracks.push_back(MakeVideoTrackConfig(video));
  }
  if (!audio.empty()) {
    const auto& last = audio.back();
    if (last->GetClipType() == ClipType::FILE)
      std::static_pointer_cast<FileClipConfig>(last)->endCutscenesDuration = 0;
    else if (last->GetClipType() == ClipType::EMPTY)
      std::static_pointer_cast<EmptyClipConfig>(last)->endCutscenesDuration = 0;
    // Clip sound and music share a total weight of 1: with bgmWeight 0.25 the clips get 0.75.
    tracks.push_back(MakeAudioTrackConfig(audio, 1 - bgmWeight));
  }
  if (!bgmPath_.empty() && !bgmDisabled) {
    auto music = std::make_shared<FileClipConfig>(AVType::AUDIO);
    music->urls = {bgmPath_};
    music->startTimeMsInSrc = 0;
    music->endTimeMsInSrc = bgmDuration_;
    music->totalSrcDuration = bgmDuration_;
    // The music is described once, from 0 to its full duration, and marked as a loop. RenderTrack
    // later repeats or cuts it to fit the hint track's duration.
    music->loop = true;
    music->loopOffset = bgmLoopOffset_;
    music->volume = bgmVolume_;
    music->afadeIn = bgmFadeIn_;
    music->afadeOut = bgmFadeOut_;
    music->clipId = kBgmClipId;
    music->hasAudio = true;
    music->hasVideo = false;
    tracks.push_back(MakeBgmTrackConfig({music}, bgmWeight));
  }
  return tracks;
}

}  // namespace cor
