/*
 * Runs AudioDenoise on audio of any rate, sample format or channel count its resamplers can
 * convert. The first sample fixes the format: toDenoiser_ turns input into planar S16 blocks, each
 * channel goes to its own denoiser, and RecvSample merges one block per channel and converts it
 * back through fromDenoiser_. Metadata waits in metaInfos_ and is matched to output by timestamp,
 * while samplesIn_ and samplesOut_ keep the output from exceeding the input length. SendEof must
 * be called to get the tail.
 */
#include "editor2/utils/AudioSampleDenoise.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "editor2/utils/audio_graph.h"
#include "av_toolbox/frame_util.h"
#include "editor2/utils/AudioDenoise.h"
#include "llog/llog.h"

namespace cor {

namespace {

constexpr const char* kDomain = "AudioSampleDenoise";
// AudioDenoise drops blocks of another size, so the resampler and the padding in SendEof both use
// this value.
constexpr int kBlock = AudioDenoise::kFrameSamples;

}  // namespace

AudioSampleDenoise::AudioSampleDenoise(AVRational time_base, float background_weight,
                                       float voice_weight)
    : AudioSampleDenoise(time_base, background_weight, voice_weight, nullptr) {}

AudioSampleDenoise::AudioSampleDenoise(AVRational time_base, float background_weight,
                                       float voice_weight, RNNModel* model)
    : timeBase_(time_base),
      backgroundWeight_(background_weight),
      voiceWeight_(voice_weight),
      model_(model) {}

AudioSampleDenoise::~AudioSampleDenoise() = default;

// Expects planar S16, where extended_data[i] holds channel i. A mono frame is returned itself, not
// copied, because planar and packed mono have the same data layout. Timestamps are carried over
// with the frame properties.
std::vector<std::shared_ptr<AVFrame>> AudioSampleDenoise::SeparateChannels(
    const std::shared_ptr<AVFrame>& frame) {
  const int channels = frame->ch_layout.nb_channels;
  if (channels < 2) return {frame};
  std::vector<std::shared_ptr<AVFrame>> result;
  for (int i = 0; i < channels; ++i) {
    auto mono = NewAudioFrame(AV_CH_LAYOUT_MONO, frame->sample_rate, frame->nb_samples,
                              AV_SAMPLE_FMT_S16);
    av_frame_copy_props(mono.get(), frame.get());
    std::memcpy(mono->data[0], frame->extended_data[i],
                static_cast<size_t>(frame->nb_samples) * sizeof(int16_t));
    result.push_back(mono);
  }
  return result;
}

// Reverses SeparateChannels. The list must not be empty, and the frames must have equal lengths,
// as the first one sets the size and timestamp for all.
std::shared_ptr<AVFrame> AudioSampleDenoise::MergeChannels(
    const std::vector<std::shared_ptr<AVFrame>>& frames) {
  if (frames.size() < 2) return frames.front();
  const auto& first = frames.front();
  auto merged = NewAudioFrame(channelLayout_, first->sample_rate, first->nb_samples,
                              AV_SAMPLE_FMT_S16P);
  av_frame_copy_props(merged.get(), first.get());
  for (size_t i = 0; i < frames.size(); ++i) {
    std::memcpy(merged->extended_data[i], frames[i]->data[0],
                static_cast<size_t>(first->nb_samples) * sizeof(int16_t));
  }
  return merged;
}

std::shared_ptr<Error> AudioSampleDenoise::SendConverted(
    const std::vector<std::shared_ptr<AVFrame>>& frames) {
  for (const auto& frame : frames) {
    std::vector<std::shared_ptr<AVFrame>> monos = SeparateChannels(frame);
    // Each denoiser must get exactly one block per frame; otherwise the channels would drift apart
    // and RecvSample could not pair them.
    if (monos.size() != denoisers_.size()) {
      LLOG(ERROR) << "audio denoise error! seperate channel:" << monos.size()
                  << "  denoise chanel:" << denoisers_.size();
      return MakeError(300, kDomain, "audio denoise seperate channel error");
    }
    for (size_t i = 0; i < monos.size(); ++i) denoisers_[i]->SendFrame(monos[i]);
  }
  return nullptr;
}

std::shared_ptr<Error> AudioSampleDenoise::SendSample(const std::shared_ptr<MediaSample>& sample) {
  std::shared_ptr<AVFrame> frame = sample ? sample->GetFrame() : nullptr;
  if (!frame) return MakeError(300, kDomain, "audio denoise empty sample");
  auto info = std::make_shared<MetaInfo>();
  info->pts = frame->pts;
  info->meta = sample->GetMeta();
  metaInfos_.push_back(info);
  // Runs once. Testing toDenoiser_ as well keeps a stream with layout 0, which creates no
  // denoisers, from repeating the setup on each sample.
  if (denoisers_.empty() && !toDenoiser_) {
    const uint64_t layout = FrameLayout(frame.get());
    AVChannelLayout ch{};
    av_channel_layout_from_mask(&ch, layout);
    channels_ = layout ? ch.nb_channels : 0;
    av_channel_layout_uninit(&ch);
    channelLayout_ = layout;
    toDenoiser_ = std::make_shared<AudioResampler>(timeBase_);
    toDenoiser_->SetOutputSampleFormat(AV_SAMPLE_FMT_S16P);
    toDenoiser_->SetOutputSampleRate(AudioDenoise::kSampleRate);
    toDenoiser_->SetOutputChannelLayout(channels_, layout);
    toDenoiser_->SetOutputFrameSize(kBlock);
    fromDenoiser_ = std::make_shared<AudioResampler>(timeBase_);
    fromDenoiser_->SetOutputSampleFormat(frame->format);
    fromDenoiser_->SetOutputSampleRate(frame->sample_rate);
    fromDenoiser_->SetOutputChannelLayout(channels_, layout);
    fromDenoiser_->SetOutputFrameSize(kBlock);
    // Each denoiser keeps running state from block to block, so channels cannot share one.
    for (int i = 0; i < channels_; ++i) {
      denoisers_.push_back(
          std::make_shared<AudioDenoise>(timeBase_, backgroundWeight_, voiceWeight_, model_));
    }
  }
  // Counted at the input rate. Output is converted back to the rate of the first frame, so
  // samplesOut_ can be compared with it.
  samplesIn_ += frame->nb_samples;
  std::vector<std::shared_ptr<AVFrame>> converted;
  toDenoiser_->Convert(frame, converted);
  return SendConverted(converted);
}

void AudioSampleDenoise::SendEof() {
  if (eof_) return;
  eof_ = true;
  if (toDenoiser_ && !denoisers_.empty()) {
    // The remainder of the last block, padded with silence: the cut at the
    // output keeps the sample count of the input.
    std::vector<std::shared_ptr<AVFrame>> rest;
    toDenoiser_->Flush(rest);
    std::vector<std::shared_ptr<AVFrame>> blocks;
    for (const auto& f : rest) {
      if (f->nb_samples == kBlock) {
        blocks.push_back(f);
        continue;
      }
      auto padded = NewAudioFrame(channelLayout_, f->sample_rate, kBlock, AV_SAMPLE_FMT_S16P);
      av_frame_copy_props(padded.get(), f.get());
      // Silence fills the whole block before the real samples overwrite its start: a remainder of
      // 100 samples leaves kBlock - 100 silent ones behind it.
      av_samples_set_silence(padded->extended_data, 0, kBlock, channels_, AV_SAMPLE_FMT_S16P);
      av_samples_copy(padded->extended_data, f->extended_data, 0, 0, f->nb_samples, channels_,
                      AV_SAMPLE_FMT_S16P);
      blocks.push_back(padded);
    }
    if (std::shared_ptr<Error> err = SendConverted(blocks)) {
      LLOG(ERROR) << "audio denoise flush: " << *err;
    }
  }
  // Comes after the last blocks, since a denoiser ignores frames once it has been ended.
  for (const auto& d : denoisers_) d->SendEof();
}

// Cuts the output to the input length, which removes the padding added by SendEof. With 1000
// samples in and 960 out, a frame of 480 is shortened to 40, and frames after it are dropped.
void AudioSampleDenoise::QueueOutput(const std::vector<std::shared_ptr<AVFrame>>& frames) {
  for (const auto& f : frames) {
    const int64_t left = samplesIn_ - samplesOut_;
    if (left <= 0) break;
    if (f->nb_samples > left) f->nb_samples = static_cast<int>(left);
    samplesOut_ += f->nb_samples;
    outSamples_.push_back(NewMediaSampleWithFrame(f));
  }
}

// Returns the next finished sample. A null sample without an error means that nothing is ready,
// either for now or because the stream is done.
std::shared_ptr<Error> AudioSampleDenoise::RecvSample(std::shared_ptr<MediaSample>* sample) {
  sample->reset();
  while (outSamples_.empty()) {
    std::vector<std::shared_ptr<AVFrame>> frames;
    for (const auto& d : denoisers_) {
      if (d->status()) return d->status();
      if (std::shared_ptr<AVFrame> f = d->RecvFrame()) frames.push_back(f);
    }
    if (frames.empty()) {
      // After the denoisers run dry at the end, the resampler may still hold samples.
      // outputFlushed_ limits this to one pass, so the loop ends if the flush yields nothing.
      if (eof_ && fromDenoiser_ && !outputFlushed_) {
        outputFlushed_ = true;
        std::vector<std::shared_ptr<AVFrame>> converted;
        fromDenoiser_->Flush(converted);
        QueueOutput(converted);
        continue;
      }
      return nullptr;
    }
    if (frames.size() != static_cast<size_t>(channels_)) {
      LLOG(ERROR) << "audio denoise error! recv frame:" << frames.size()
                  << "  denoise chanel:" << denoisers_.size();
      return MakeError(300, kDomain, "audio denoise recv frame error");
    }
    std::vector<std::shared_ptr<AVFrame>> converted;
    fromDenoiser_->Convert(MergeChannels(frames), converted);
    // Below 48 kHz a block may complete no output frame yet: ask again.
    QueueOutput(converted);
  }
  std::shared_ptr<MediaSample> result = outSamples_.front();
  outSamples_.pop_front();
  const int64_t pts = result->GetFrame()->pts;
  auto chosen = metaInfos_.end();
  // Searches from the newest entry for the last input that starts at or before this output. With
  // inputs at 0, 1024 and 2048, an output at 1500 takes the metadata of 1024.
  for (auto it = metaInfos_.end(); it != metaInfos_.begin();) {
    --it;
    if ((*it)->pts <= pts) {
      chosen = it;
      break;
    }
  }
  std::shared_ptr<MetaInfo> info;
  // The output lies before every queued input, so the oldest entry is used, or the last one used
  // if the queue is empty.
  if (chosen == metaInfos_.end()) {
    LLOG(WARNING) << "meta not found, pts: " << pts;
    if (!metaInfos_.empty()) {
      chosen = metaInfos_.begin();
      info = *chosen;
    } else {
      info = lastMetaInfo_;
    }
  } else {
    info = *chosen;
  }
  // Drops entries older than the chosen one but keeps that one, because the next output may fall
  // within the same input.
  if (chosen != metaInfos_.end()) metaInfos_.erase(metaInfos_.begin(), chosen);
  if (info) {
    lastMetaInfo_ = info;
    // Copied, so that outputs cut from the same input do not share one metadata object.
    if (info->meta) result->SetMeta(std::make_shared<MediaSampleMeta>(*info->meta));
  }
  *sample = result;
  return nullptr;
}

}  // namespace cor
