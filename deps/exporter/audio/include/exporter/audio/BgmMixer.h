// The one object all export audio passes before it is written: each clip's
// volume, the cross-fade of a transition, silence where no clip sounds, and
// the chain of audio outputs that adds background music.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "exporter/audio/AudioOutput.h"

namespace cor {

class BgmMixer {
 public:
  BgmMixer(int32_t sampleFormat, int32_t sampleRate, uint64_t channelLayout, const AVRational& outputTimeBase);

  // The volume of the next audio mixer.
  void SetVolume(double volume) { volume_ = volume; }
  void SetMusicFade(const std::shared_ptr<AudioSampleMixer::AfadeValue>& fade) { musicFade_ = fade; }
  void SetTransitionMix(const std::vector<AudioSampleMixer::AfadeValue>& fades,
                        const std::vector<AudioSampleMixer::VolumeValue>& volumes) {
    transitionFades_ = fades;
    transitionVolumes_ = volumes;
  }
  void SetClipTimeBase(const AVRational& tb) { clipTimeBase_ = tb; }
  void SetTransitionTimeBase(const AVRational& tb) { transitionTimeBase_ = tb; }

  // music: the background music or none; clips: further audio clips, put
  // ahead of the music in reverse order.
  std::shared_ptr<Error> Init(const std::shared_ptr<ExporterAudioClip>& music,
                              const std::vector<std::shared_ptr<ExporterAudioClip>>& clips);
  // A clip's own audio (none: the end of it).
  std::shared_ptr<Error> SendSample(const std::shared_ptr<MediaSample>& sample);
  // Input 0: the outgoing clip's held audio; 1: the incoming clip's.
  std::shared_ptr<Error> SendTransitionSample(int32_t input, const std::shared_ptr<MediaSample>& sample);
  // A silent 1024-sample frame at time (in timeBase), straight to the outputs.
  std::shared_ptr<Error> SendSilence(int64_t time, const AVRational& timeBase);
  // Appends to the vector (callers pass it empty); pts in the output time base.
  void TakeSamples(std::vector<std::shared_ptr<MediaSample>>& out);
  std::shared_ptr<Error> AudioMixerSendEOF();
  std::shared_ptr<Error> TranformMixerSendEOF();
  std::shared_ptr<Error> Flush();
  std::shared_ptr<Error> SendOutputsEOF();

  const std::shared_ptr<AudioOutputManager>& Outputs() const { return outputs_; }
  // The descriptions of the mixers that exist now (empty when none).
  std::string AudioMixerDescription() const { return audioMixer_ ? audioMixer_->FilterDescription() : ""; }
  std::string TransitionMixerDescription() const {
    return transitionMixer_ ? transitionMixer_->FilterDescription() : "";
  }

 private:
  std::shared_ptr<Error> PassOn(AudioSampleMixer& mixer);
  std::shared_ptr<Error> EndMixer(std::shared_ptr<AudioSampleMixer>& mixer, const char* what);

  int32_t sampleRate_;
  int32_t sampleFormat_;
  uint64_t channelLayout_;
  AVRational outputTimeBase_;
  AVRational msTimeBase_{1, 1000};
  AVRational mixTimeBase_{1, 1000000};
  AVRational clipTimeBase_{1, 48000};
  AVRational transitionTimeBase_{1, 48000};
  std::shared_ptr<AudioSampleMixer> audioMixer_;
  std::shared_ptr<AudioSampleMixer> transitionMixer_;
  std::shared_ptr<AudioOutputManager> outputs_;
  double volume_ = 1.0;
  std::shared_ptr<AudioSampleMixer::AfadeValue> musicFade_;
  std::vector<AudioSampleMixer::AfadeValue> transitionFades_;
  std::vector<AudioSampleMixer::VolumeValue> transitionVolumes_;
};

}  // namespace cor
