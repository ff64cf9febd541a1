/*
 * Produces the export's soundtrack by mixing clip audio or a two-sided transition, then sending
 * the result through the chain of music and further clips. SendSample and SendTransitionSample
 * each create their mixer on demand and first end the other one, so its tail enters the chain
 * before newer audio. Between the mixers and the chain all pts are in mixTimeBase_; inputs are
 * converted on entry and TakeSamples converts to the output time base. Flush ends whichever mixer
 * is open, and SendOutputsEOF ends the chain itself.
 */
#include "exporter/audio/BgmMixer.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include "av_toolbox/frame_util.h"
#include "llog/llog.h"

namespace cor {

BgmMixer::BgmMixer(int32_t sampleFormat, int32_t sampleRate, uint64_t channelLayout, const AVRational& outputTimeBase)
    : sampleRate_(sampleRate),
      sampleFormat_(sampleFormat),
      channelLayout_(channelLayout),
      outputTimeBase_(outputTimeBase),
      outputs_(std::make_shared<AudioOutputManager>()) {}

std::shared_ptr<Error> BgmMixer::Init(const std::shared_ptr<ExporterAudioClip>& music,
                                      const std::vector<std::shared_ptr<ExporterAudioClip>>& clips) {
  // The format goes in first, because adding an output initialises it with the manager's format.
  outputs_->Init(AudioStreamFormat{sampleRate_, sampleFormat_, channelLayout_, mixTimeBase_});
  if (music) {
    auto out = std::make_shared<AudioFileOutput>(music);
    out->SetOutputFade(musicFade_);
    outputs_->AddOutput(out);
  }
  // Each clip goes to the front, so clips {a, b} with music give the chain b, a, music: the music
  // is mixed last, over everything else. Null clips are skipped.
  for (const auto& clip : clips)
    if (clip) outputs_->AddOutputFront(std::make_shared<AudioFileOutput>(clip));
  return nullptr;
}

std::shared_ptr<Error> BgmMixer::PassOn(AudioSampleMixer& mixer) {
  std::vector<std::shared_ptr<MediaSample>> out;
  mixer.TakeOutput(out);
  for (const auto& s : out) {
    const int64_t t = av_rescale_q(s->GetFrame()->pts, mixTimeBase_, msTimeBase_);
    if (auto err = outputs_->SendMediaSample(t, s)) return err;
  }
  return nullptr;
}

std::shared_ptr<Error> BgmMixer::SendSample(const std::shared_ptr<MediaSample>& sample) {
  if (transitionMixer_)
    if (auto err = TranformMixerSendEOF()) return err;
  if (!audioMixer_) {
    audioMixer_ = std::make_shared<AudioSampleMixer>(sampleRate_, sampleFormat_, channelLayout_, mixTimeBase_);
    audioMixer_->AddInput(sampleRate_, sampleFormat_, channelLayout_, mixTimeBase_, 1.0);
    // The volume is taken when the mixer is created. A new volume takes effect only after the
    // mixer has ended, by Flush or by a transition, and the next sample makes a new one.
    audioMixer_->SetVolumes({AudioSampleMixer::VolumeValue{0, volume_}});
    if (auto err = audioMixer_->Init()) return err;
  }
  // Changes the pts in the caller's sample, so the same sample must not be sent twice.
  if (sample && sample->GetFrame())
    sample->GetFrame()->pts = av_rescale_q(sample->GetFrame()->pts, clipTimeBase_, mixTimeBase_);
  if (auto err = audioMixer_->SendSample(0, sample)) return err;
  return PassOn(*audioMixer_);
}

std::shared_ptr<Error> BgmMixer::SendTransitionSample(int32_t input, const std::shared_ptr<MediaSample>& sample) {
  if (audioMixer_)
    if (auto err = AudioMixerSendEOF()) return err;
  if (!transitionMixer_) {
    transitionMixer_ = std::make_shared<AudioSampleMixer>(sampleRate_, sampleFormat_, channelLayout_, mixTimeBase_);
    // Equal weights for the outgoing and incoming side; the crossfade itself comes from the fades
    // set below.
    transitionMixer_->AddInput(sampleRate_, sampleFormat_, channelLayout_, mixTimeBase_, 0.5);
    transitionMixer_->AddInput(sampleRate_, sampleFormat_, channelLayout_, mixTimeBase_, 0.5);
    transitionMixer_->SetVolumes(transitionVolumes_);
    transitionMixer_->SetFades(transitionFades_);
    if (auto err = transitionMixer_->Init()) return err;
  }
  if (sample && sample->GetFrame())
    sample->GetFrame()->pts = av_rescale_q(sample->GetFrame()->pts, transitionTimeBase_, mixTimeBase_);
  if (auto err = transitionMixer_->SendSample(input, sample)) return err;
  return PassOn(*transitionMixer_);
}

// Feeds 1024 silent samples straight to the chain, past both mixers, so music can go on where the
// clips have no sound. It does not end an open mixer.
std::shared_ptr<Error> BgmMixer::SendSilence(int64_t time, const AVRational& timeBase) {
  auto frame = NewAudioFrame(channelLayout_, sampleRate_, 1024, sampleFormat_);
  frame->pts = av_rescale_q(time, timeBase, mixTimeBase_);
  return outputs_->SendMediaSample(av_rescale_q(time, timeBase, msTimeBase_), NewMediaSampleWithFrame(frame));
}

void BgmMixer::TakeSamples(std::vector<std::shared_ptr<MediaSample>>& out) {
  const size_t first = out.size();  // only what is taken now is rescaled
  outputs_->TakeSamples(out);
  for (size_t i = first; i < out.size(); ++i)
    if (out[i]->GetFrame()) out[i]->GetFrame()->pts = av_rescale_q(out[i]->GetFrame()->pts, mixTimeBase_, outputTimeBase_);
}

// Ends a mixer if there is one, passes its tail to the chain and drops it, so the next sample
// builds a new one with the settings of that time. On an error the mixer is kept.
std::shared_ptr<Error> BgmMixer::EndMixer(std::shared_ptr<AudioSampleMixer>& mixer, const char* what) {
  if (!mixer) return nullptr;
  if (auto err = mixer->SendEOF()) return err;
  if (auto err = PassOn(*mixer)) return err;
  mixer.reset();
  LLOG(INFO) << what;
  return nullptr;
}

std::shared_ptr<Error> BgmMixer::AudioMixerSendEOF() { return EndMixer(audioMixer_, "bgmmixer audio mixer send EOF "); }

std::shared_ptr<Error> BgmMixer::TranformMixerSendEOF() {
  return EndMixer(transitionMixer_, "bgmmixer tranform mixer send EOF ");
}

std::shared_ptr<Error> BgmMixer::Flush() {
  if (auto err = AudioMixerSendEOF()) return err;
  return TranformMixerSendEOF();
}

// Belongs after Flush: outputs that have ended pass later samples through unmixed.
std::shared_ptr<Error> BgmMixer::SendOutputsEOF() { return outputs_->SendEOF(); }

}  // namespace cor
