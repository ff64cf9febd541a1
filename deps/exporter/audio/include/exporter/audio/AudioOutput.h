// The chain that export audio passes after the clips' own audio is mixed:
// outputs that may change the stream (a background-music file mixed in), and
// the manager that passes every sample through them in order.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "exporter/audio/AudioSampleMixer.h"

namespace cor {

struct AudioStreamFormat {
  int32_t sampleRate = 48000;
  int32_t sampleFormat = 0;
  uint64_t channelLayout = 0;
  AVRational timeBase{1, 1000000};
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual bool IsFinished() = 0;
  virtual std::shared_ptr<Error> SendEOF() = 0;
  virtual std::shared_ptr<Error> Init(const AudioStreamFormat& format) = 0;
  // timeMs: the sample's time on the export timeline; its pts is in the
  // format's time base.
  virtual std::shared_ptr<Error> SendMediaSample(int64_t timeMs, const std::shared_ptr<MediaSample>& sample) = 0;
  virtual void TakeSamples(std::vector<std::shared_ptr<MediaSample>>& out) = 0;
};

// Mixes one music file into the stream from the clip's timeline start, from
// its in-point, for its duration (0: to the end) or in a loop.
class AudioFileOutput : public AudioOutput {
 public:
  explicit AudioFileOutput(std::shared_ptr<ExporterAudioClip> clip);
  void SetOutputFade(const std::shared_ptr<AudioSampleMixer::AfadeValue>& fade) { outputFade_ = fade; }
  void SetVolumes(const std::vector<AudioSampleMixer::VolumeValue>& v) { volumes_ = v; }
  void SetFades(const std::vector<AudioSampleMixer::AfadeValue>& f) { fades_ = f; }

  bool IsFinished() override { return finished_ && queue_.empty(); }
  std::shared_ptr<Error> SendEOF() override;
  std::shared_ptr<Error> Init(const AudioStreamFormat& format) override;
  std::shared_ptr<Error> SendMediaSample(int64_t timeMs, const std::shared_ptr<MediaSample>& sample) override;
  void TakeSamples(std::vector<std::shared_ptr<MediaSample>>& out) override;

  const std::shared_ptr<ExporterAudioClip>& Clip() const { return clip_; }
  // The music mixer's description once it is made (empty before).
  std::string MixDescription() const { return mixer_ ? mixer_->FilterDescription() : std::string(); }

 private:
  std::shared_ptr<Error> Finish(const std::shared_ptr<MediaSample>& sample);

  bool finished_ = false;
  bool readerOpened_ = false;
  int64_t ptsOffset_ = 0;
  int64_t lastEndPts_ = 0;
  int64_t readPositionMs_ = 0;
  int32_t fileSampleRate_ = 0;
  AVRational fileTimeBase_{1, 1};
  AudioStreamFormat format_;
  std::shared_ptr<AudioReader> reader_;
  std::shared_ptr<ExporterAudioClip> clip_;
  std::shared_ptr<AudioSampleMixer> mixer_;
  std::vector<std::shared_ptr<MediaSample>> queue_;
  std::shared_ptr<AudioSampleMixer::AfadeValue> outputFade_;
  std::vector<AudioSampleMixer::AfadeValue> fades_;
  std::vector<AudioSampleMixer::VolumeValue> volumes_;
};

class AudioOutputManager : public AudioOutput {
 public:
  // Both call the output's Init with the manager's format (Init comes first).
  std::shared_ptr<Error> AddOutput(const std::shared_ptr<AudioOutput>& output);
  std::shared_ptr<Error> AddOutputFront(const std::shared_ptr<AudioOutput>& output);

  bool IsFinished() override { return outputs_.empty() && queue_.empty(); }
  std::shared_ptr<Error> SendEOF() override;
  std::shared_ptr<Error> Init(const AudioStreamFormat& format) override;
  // The time argument is not used: each output gets the sample's own time.
  std::shared_ptr<Error> SendMediaSample(int64_t timeMs, const std::shared_ptr<MediaSample>& sample) override;
  void TakeSamples(std::vector<std::shared_ptr<MediaSample>>& out) override;
  size_t OutputCount() const { return outputs_.size(); }
  const std::list<std::shared_ptr<AudioOutput>>& Outputs() const { return outputs_; }

 private:
  AudioStreamFormat format_;
  std::vector<std::shared_ptr<MediaSample>> queue_;
  std::list<std::shared_ptr<AudioOutput>> outputs_;
};

}  // namespace cor
