// cor::AudioMixer: weighted mix of several audio tracks through libavfilter's
// amix, each track converted to its declared format first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

#include "av_toolbox/audio_resampler.h"
#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"

struct AVFilter;
struct AVFilterContext;
struct AVFilterInOut;
struct AVFilterGraph;

namespace cor {

struct MixedAudioSample {
  std::shared_ptr<MediaSample> sample;
  std::vector<std::shared_ptr<MediaSampleMeta>> inputMetas;
};

class AudioMixer {
 public:
  struct Input {
    int32_t trackId = -1;
    AVRational timeBase{0, 1};
    int32_t sampleRate = 0;
    int32_t sampleFormat = -1;
    uint64_t channelLayout = 0;
    float weight = 1.0f;
    std::string padName;
    const AVFilter* srcFilter = nullptr;
    AVFilterContext* srcContext = nullptr;
    AVFilterInOut* srcInOut = nullptr;
    std::shared_ptr<AudioResampler> resampler;
    std::shared_ptr<MediaSampleMeta> lastMeta;
    bool ended = false;
  };

  AudioMixer(int sample_rate, int sample_format, uint64_t channel_layout);
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  void AddInput(int track_id, AVRational time_base, int sample_rate, int sample_format,
                uint64_t channel_layout, double weight);
  void SetOutputTimebase(AVRational time_base) { outputTimebase_ = time_base; }
  void SetDropoutTransition(int value) { dropoutTransition_ = value; }
  void SetDuration(const char* duration) { duration_ = duration; }
  void UpdateWeights(const std::vector<double>& weights);
  void AddFrame(int track_id, const std::shared_ptr<MediaSample>& sample);
  void SendEOF(int track_id);
  std::shared_ptr<Error> GetMixedSamples(std::vector<std::shared_ptr<MixedAudioSample>>* out);

  std::string GenFilterDesc() const;
  AVRational output_timebase() const { return outputTimebase_; }
  // The output pts of a frame leaving the sink (pts in sink_time_base): a
  // stamped frame is rescaled; one without pts continues from the last
  // stamped frame, or from the start of the output before any.
  int64_t CorrectOutputPts(int64_t frame_pts, int nb_samples, AVRational sink_time_base);

 private:
  void Init();
  std::shared_ptr<Input> GetInputOfTrack(int track_id);
  std::shared_ptr<Error> DoRecvFrames(std::vector<std::shared_ptr<AVFrame>>* frames);

  std::vector<std::shared_ptr<Input>> inputs_;
  int32_t outSampleRate_;
  int32_t outSampleFormat_;
  uint64_t outChannelLayout_;
  std::string sinkPadName_ = "out";
  const AVFilter* sinkFilter_ = nullptr;
  AVFilterContext* sinkContext_ = nullptr;
  AVFilterInOut* sinkInOut_ = nullptr;
  AVFilterGraph* graph_ = nullptr;
  bool initialized_ = false;
  std::shared_ptr<Error> status_;
  int32_t dropoutTransition_ = -1;
  const char* duration_ = "longest";
  AVRational outputTimebase_{0, 1000};
  std::vector<std::shared_ptr<MixedAudioSample>> mixedSamples_;
  int64_t lastValidOutputPts_ = AV_NOPTS_VALUE;
  int64_t samplesSinceValidPts_ = 0;
  // Samples delivered since the start, for frames without pts before any
  // stamped one.
  int64_t samplesSinceStart_ = 0;
};

}  // namespace cor
