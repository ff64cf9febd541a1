// cor::AudioResampler: decoded audio of any format, rate and layout (which may
// change mid-stream) into frames of one output format, optionally re-cut into
// frames of a fixed sample count; time stamps follow the conversion delay.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

struct SwrContext;

namespace cor {

class AudioResampler {
 public:
  explicit AudioResampler(AVRational time_base);
  ~AudioResampler();
  AudioResampler(const AudioResampler&) = delete;
  AudioResampler& operator=(const AudioResampler&) = delete;

  void SetOutputSampleFormat(int format) { outFormat_ = format; }
  void SetOutputChannelLayout(int channels, uint64_t layout) {
    outChannels_ = channels;
    outLayout_ = layout;
  }
  void SetOutputSampleRate(int rate) { outRate_ = rate; }
  void SetOutputFrameSize(int samples) { outFrameSize_ = samples; }

  // An empty frame ends the input (as Flush). Returns 0.
  int Convert(const std::shared_ptr<AVFrame>& frame, std::vector<std::shared_ptr<AVFrame>>& out);
  int Flush(std::vector<std::shared_ptr<AVFrame>>& out);
  // Delay of the conversion context in milliseconds; 0 before the first input.
  int64_t GetDelayMs() const;

 private:
  struct Block {
    std::shared_ptr<AVFrame> frame;
    int consumed = 0;
  };

  void PushDelayed();
  void Output(bool last, std::vector<std::shared_ptr<AVFrame>>& out);
  std::shared_ptr<AVFrame> NewOutputFrame(const AVFrame* props, int nb_samples) const;
  int64_t SamplesToTime(int64_t samples, int rate) const;
  int64_t WaitingSamples() const;

  int outFormat_ = -1;
  int outChannels_ = 0;
  uint64_t outLayout_ = 0;
  int outRate_ = 0;
  int outFrameSize_ = 0;
  SwrContext* swr_ = nullptr;
  std::list<Block> out_frames_;
  AVRational timeBase_;
  int lastFormat_ = 0;
  int lastRate_ = 0;
  uint64_t lastLayout_ = 0;
  std::shared_ptr<AVFrame> previous_;
};

}  // namespace cor
