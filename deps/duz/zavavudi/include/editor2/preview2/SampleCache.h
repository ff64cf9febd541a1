// cor::SampleCache: the last sample a clip reader delivered, from which it
// makes repeats. Hardware "mediacodec" frames are held only weakly (the
// decoder reuses their buffers); a description of the frame stays.
#pragma once

#include <memory>

#include "av_toolbox/media_sample.h"

namespace cor {

// Extras that mark delivered samples.
inline constexpr const char* kIsMuteAudioData = "isMuteAudioData";
inline constexpr const char* kIsLastFrameFromDecoder = "isLastFrameFromDecoder";
inline constexpr const char* kFromEndCacher = "fromEndCacher";

class SampleCache {
 public:
  class WeakMediaSample {
   public:
    explicit WeakMediaSample(const std::shared_ptr<MediaSample>& sample);
    // The sample while it lives, else a sample on the frame's description
    // with the same meta and side record.
    std::shared_ptr<MediaSample> GetMediaSample() const;

   private:
    std::weak_ptr<MediaSample> sample_;
    std::shared_ptr<AVFrame> infoFrame_;
    std::shared_ptr<MediaSampleMeta> meta_;
    std::shared_ptr<void> attachment_;
  };

  void Put(const std::shared_ptr<MediaSample>& sample);
  std::shared_ptr<MediaSample> Get() const;
  void Clear();
  bool IsWeak() const { return weak_ != nullptr; }

 private:
  std::shared_ptr<MediaSample> strong_;
  std::shared_ptr<WeakMediaSample> weak_;
};

}  // namespace cor
