// Mixes one or more audio inputs into one stream through an FFmpeg filter
// graph made from a generated description: a buffer source per input,
// optional volume and fade per input, amix with weights, an optional fade of
// the result and a sink in the mixer's format. And the reader of one audio
// file from a starting point.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "av_toolbox/audio_resampler.h"
#include "av_toolbox/error.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/media_sample.h"
#include "exporter/ExporterClip.h"
#include "exporter/MediaUnit.h"

struct AVFilterGraph;
struct AVFilterContext;
struct AVFilterInOut;

namespace cor {

class MediaAssetReader;
class MediaAssetReaderFrameOutput;

class AudioSampleMixer {
 public:
  struct AfadeValue {
    int32_t index = 0;
    bool fadeOut = false;
    bool bySamples = false;  // start and duration in samples, else seconds
    double start = 0;
    double duration = 0;
  };
  struct VolumeValue {
    int32_t index = 0;
    double volume = 1.0;
  };

  AudioSampleMixer(int32_t sampleRate, int32_t sampleFormat, uint64_t channelLayout,
                   const AVRational& timeBase);
  ~AudioSampleMixer();
  AudioSampleMixer(const AudioSampleMixer&) = delete;
  AudioSampleMixer& operator=(const AudioSampleMixer&) = delete;

  // The new input's position.
  int32_t AddInput(int32_t sampleRate, int32_t sampleFormat, uint64_t channelLayout,
                   const AVRational& timeBase, double weight);
  void SetVolumes(const std::vector<VolumeValue>& volumes) { volumes_ = volumes; }
  void SetFades(const std::vector<AfadeValue>& fades) { fades_ = fades; }
  void SetOutputFade(const std::shared_ptr<AfadeValue>& fade) { outputFade_ = fade; }
  void SetDropoutTransition(int32_t value) { dropoutTransition_ = value; }
  void SetDuration(const std::string& mode) { duration_ = mode; }
  // The graph's text for the inputs and settings given so far.
  std::string FilterDescription() const;
  // Once, after every input and setting.
  std::shared_ptr<Error> Init();
  // No sample: the end of that input.
  std::shared_ptr<Error> SendSample(int32_t input, const std::shared_ptr<MediaSample>& sample);
  // Ends every input.
  std::shared_ptr<Error> SendEOF();
  void TakeOutput(std::vector<std::shared_ptr<MediaSample>>& out);

  // "afade=t=out:ss=480000:ns=48000:curve=tri"
  static std::string FadeText(const AfadeValue& fade);

 private:
  struct Input {
    double weight = 1.0;
    std::string name;
    int32_t sampleRate = 0;
    int32_t sampleFormat = 0;
    uint64_t channelLayout = 0;
    AVRational timeBase{1, 1};
    std::shared_ptr<AudioResampler> resampler;
    AVFilterContext* source = nullptr;
    AVFilterInOut* openOutput = nullptr;
  };
  std::shared_ptr<Error> Drain();

  std::vector<std::shared_ptr<Input>> inputs_;
  int32_t sampleRate_;
  int32_t sampleFormat_;
  uint64_t channelLayout_;
  AVRational timeBase_;
  std::string sinkName_ = "out";
  AVFilterContext* sink_ = nullptr;
  AVFilterInOut* sinkInput_ = nullptr;
  AVFilterGraph* graph_ = nullptr;
  std::vector<std::shared_ptr<MediaSample>> queue_;
  int32_t dropoutTransition_ = -1;
  std::optional<std::string> duration_ = std::string("shortest");
  std::shared_ptr<AfadeValue> outputFade_;
  std::vector<AfadeValue> fades_;
  std::vector<VolumeValue> volumes_;
};

// Decoded audio of one file from the clip's in-point, one sample at a time.
class AudioReader {
 public:
  explicit AudioReader(std::shared_ptr<ExporterAudioClip> clip);
  ~AudioReader();
  std::shared_ptr<Error> Init();
  // An audio unit of one sample; empty at the end.
  std::shared_ptr<Error> ReadSample(std::shared_ptr<MediaUnit>& unit);
  std::shared_ptr<MediaAssetTrack> GetTrack() const { return track_; }

 private:
  bool firstRead_ = true;
  std::shared_ptr<ExporterAudioClip> clip_;
  std::shared_ptr<MediaAsset> asset_;
  std::shared_ptr<MediaAssetReader> reader_;
  std::shared_ptr<MediaAssetTrack> track_;
  std::shared_ptr<MediaAssetReaderFrameOutput> output_;
};

}  // namespace cor
