// cor::AudioSampleDenoise: noise suppression of a clip's audio in any format
// and channel count, one channel denoiser per channel at 48 kHz 16 bits; each
// output sample gets the metadata of the input sample its audio came from.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

#include "av_toolbox/audio_resampler.h"
#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"

typedef struct RNNModel RNNModel;

namespace cor {

class AudioDenoise;

class AudioSampleDenoise {
 public:
  struct MetaInfo {
    int64_t pts = 0;
    std::shared_ptr<MediaSampleMeta> meta;
  };

  AudioSampleDenoise(AVRational time_base, float background_weight, float voice_weight);
  // With a model of the suppressor layer for the channel denoisers.
  AudioSampleDenoise(AVRational time_base, float background_weight, float voice_weight,
                     RNNModel* model);
  ~AudioSampleDenoise();

  std::shared_ptr<Error> SendSample(const std::shared_ptr<MediaSample>& sample);
  void SendEof();
  std::shared_ptr<Error> RecvSample(std::shared_ptr<MediaSample>* sample);

  size_t denoiser_count() const { return denoisers_.size(); }

 private:
  std::vector<std::shared_ptr<AVFrame>> SeparateChannels(const std::shared_ptr<AVFrame>& frame);
  std::shared_ptr<AVFrame> MergeChannels(const std::vector<std::shared_ptr<AVFrame>>& frames);
  std::shared_ptr<Error> SendConverted(const std::vector<std::shared_ptr<AVFrame>>& frames);
  void QueueOutput(const std::vector<std::shared_ptr<AVFrame>>& frames);

  AVRational timeBase_;
  float backgroundWeight_;
  float voiceWeight_;
  int32_t channels_ = 1;
  uint64_t channelLayout_ = 4;
  std::shared_ptr<AudioResampler> toDenoiser_;
  std::shared_ptr<AudioResampler> fromDenoiser_;
  std::vector<std::shared_ptr<AudioDenoise>> denoisers_;
  std::list<std::shared_ptr<MetaInfo>> metaInfos_;
  std::shared_ptr<MetaInfo> lastMetaInfo_;
  std::list<std::shared_ptr<MediaSample>> outSamples_;

  RNNModel* model_ = nullptr;
  bool eof_ = false;
  bool outputFlushed_ = false;
  int64_t samplesIn_ = 0;   // at the input rate
  int64_t samplesOut_ = 0;
};

}  // namespace cor
