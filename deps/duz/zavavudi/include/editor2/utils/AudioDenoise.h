// cor::AudioDenoise: noise suppression of one mono channel (48 kHz, 16 bits,
// frames of 1024 samples) as a weighted mix of a background version (scaled
// and passed through the speexdsp preprocessor) and a voice version (the
// background version through the recurrent suppressor).
#pragma once

#include <deque>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

#include "av_toolbox/error.h"
#include "av_toolbox/rnn_denoise_sync.h"

struct SpeexPreprocessState_;

namespace cor {

class AudioMixer;

class AudioDenoise {
 public:
  static constexpr int kFrameSamples = 1024;
  static constexpr int kSampleRate = 48000;

  AudioDenoise(AVRational time_base, float background_weight, float voice_weight);
  // With a model of the suppressor layer (null: the built-in one).
  AudioDenoise(AVRational time_base, float background_weight, float voice_weight, RNNModel* model);
  ~AudioDenoise();
  AudioDenoise(const AudioDenoise&) = delete;
  AudioDenoise& operator=(const AudioDenoise&) = delete;

  void SendFrame(const std::shared_ptr<AVFrame>& frame);
  void SendEof();
  std::shared_ptr<AVFrame> RecvFrame();
  // The first error of the mixer; once set no more frames come out.
  const std::shared_ptr<Error>& status() const { return status_; }

 private:
  void Collect();

  SpeexPreprocessState_* preprocess_ = nullptr;
  RnnDenoiseSync rnnSync_;
  std::shared_ptr<AudioMixer> mixer_;
  bool eofSent_ = false;
  std::deque<std::shared_ptr<AVFrame>> outFrames_;
  std::shared_ptr<Error> status_;
};

}  // namespace cor
