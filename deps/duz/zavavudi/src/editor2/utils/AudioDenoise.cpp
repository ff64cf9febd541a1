/*
 * Splits mono S16 audio into two tracks and blends them. A scaled copy of each block goes through
 * Speex noise suppression and becomes mixer input 0; a copy of that result passes through rnnSync_
 * and comes back as input 1, the voice. SendFrame drives this path, Collect moves finished mixes
 * into outFrames_, and RecvFrame hands them out one at a time. SendEof closes both mixer inputs,
 * and frames sent after it are ignored.
 */
#include "editor2/utils/AudioDenoise.h"

#include <speex/speex_preprocess.h>

#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"
#include "editor2/utils/AudioMixer.h"
#include "llog/llog.h"

namespace cor {

AudioDenoise::AudioDenoise(AVRational time_base, float background_weight, float voice_weight)
    : AudioDenoise(time_base, background_weight, voice_weight, nullptr) {}

AudioDenoise::AudioDenoise(AVRational time_base, float background_weight, float voice_weight,
                           RNNModel* model)
    : rnnSync_(model) {
  // speex_preprocess_run works on exactly the frame size given here, so SendFrame must turn away
  // blocks of another length.
  preprocess_ = speex_preprocess_state_init(kFrameSamples, kSampleRate);
  spx_int32_t on = 1;
  spx_int32_t off = 0;
  float zero = 0.0f;
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_DENOISE, &on);
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_AGC, &off);
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_DEREVERB, &off);
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_DEREVERB_DECAY, &zero);
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_DEREVERB_LEVEL, &zero);
  LLOG(INFO) << "audio denoise bgm weight:" << background_weight
             << " voice weight:" << voice_weight;
  mixer_ = std::make_shared<AudioMixer>(kSampleRate, AV_SAMPLE_FMT_S16, AV_CH_LAYOUT_MONO);
  mixer_->SetOutputTimebase(time_base);
  mixer_->AddInput(0, time_base, kSampleRate, AV_SAMPLE_FMT_S16, AV_CH_LAYOUT_MONO,
                   background_weight);
  mixer_->AddInput(1, time_base, kSampleRate, AV_SAMPLE_FMT_S16, AV_CH_LAYOUT_MONO, voice_weight);
}

AudioDenoise::~AudioDenoise() {
  if (preprocess_) speex_preprocess_state_destroy(preprocess_);
}

namespace {

// Gives the caller a buffer it may edit: av_frame_make_writable copies the data if other
// references share it, so in-place work leaves the source frame as it was. Null means that step
// failed.
std::shared_ptr<AVFrame> WritableCopy(const std::shared_ptr<AVFrame>& frame) {
  std::shared_ptr<AVFrame> copy = CloneAVFrame(frame);
  if (av_frame_make_writable(copy.get()) < 0) return nullptr;
  return copy;
}

}  // namespace

void AudioDenoise::Collect() {
  std::vector<std::shared_ptr<MixedAudioSample>> mixed;
  std::shared_ptr<Error> err = mixer_->GetMixedSamples(&mixed);
  if (err) {
    if (!status_) LLOG(ERROR) << "audio denoise mixer error: " << *err;
    status_ = err;
    return;
  }
  for (const auto& m : mixed) outFrames_.push_back(m->sample->GetFrame());
}

void AudioDenoise::SendFrame(const std::shared_ptr<AVFrame>& frame) {
  if (eofSent_) return;
  if (!frame || frame->data[0] == nullptr) {
    LLOG(ERROR) << "empty audio frame";
    return;
  }
  if (frame->nb_samples != kFrameSamples) {
    LLOG(ERROR) << "audio samples:" << frame->nb_samples << " != " << kFrameSamples;
    return;
  }
  std::shared_ptr<AVFrame> background = WritableCopy(frame);
  if (!background) {
    LLOG(ERROR) << "audio denoise cannot copy frame";
    return;
  }
  auto* samples = reinterpret_cast<int16_t*>(background->data[0]);
  // The cast cuts toward zero: 101 scales to 85.85 and is stored as 85, -101 as -85. A factor
  // below 1 cannot overflow int16_t.
  for (int i = 0; i < kFrameSamples; ++i) {
    samples[i] = static_cast<int16_t>(static_cast<float>(samples[i]) * 0.85f);
  }
  speex_preprocess_run(preprocess_, samples);
  mixer_->AddFrame(0, NewMediaSampleWithFrame(background));
  // The mixer has just been given this buffer, so the voice stage gets its own copy and cannot
  // alter the background samples.
  std::shared_ptr<AVFrame> voice_in = WritableCopy(background);
  if (voice_in) rnnSync_.SendFrame(voice_in);
  if (std::shared_ptr<AVFrame> voice = rnnSync_.RecvFrame()) {
    mixer_->AddFrame(1, NewMediaSampleWithFrame(voice));
    Collect();
  }
}

void AudioDenoise::SendEof() {
  if (eofSent_) return;
  eofSent_ = true;
  rnnSync_.SendEof();
  // Pending voice has to reach input 1 before SendEOF(1) closes it.
  if (std::shared_ptr<AVFrame> voice = rnnSync_.RecvFrame()) {
    mixer_->AddFrame(1, NewMediaSampleWithFrame(voice));
  }
  mixer_->SendEOF(0);
  mixer_->SendEOF(1);
  Collect();
}

// Null means nothing is queued at the moment, not that the stream has ended.
std::shared_ptr<AVFrame> AudioDenoise::RecvFrame() {
  if (outFrames_.empty()) return nullptr;
  std::shared_ptr<AVFrame> frame = outFrames_.front();
  outFrames_.pop_front();
  return frame;
}

}  // namespace cor
