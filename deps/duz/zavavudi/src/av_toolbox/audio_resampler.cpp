/*
 * Converts decoded audio frames to one output format, layout and rate, and can recut the result
 * into frames of a fixed sample count. Each converted frame joins the queue out_frames_, from
 * which Output hands frames to the caller, whole or recut. Samples still held inside swr_ are
 * drained into the same queue by PushDelayed, both when the input's format changes and at the end.
 * A null input, or Flush, ends the stream and releases a last short frame.
 */
#include "av_toolbox/audio_resampler.h"

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "av_toolbox/frame_util.h"
#include "llog/llog.h"

namespace cor {
namespace {

// A frame whose channel order is not native gets the default mask for its channel count, so two
// unspecified channels count as stereo. The result is 0 when that count has no native default.
uint64_t LayoutMask(const AVFrame* f) {
  if (f->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) return f->ch_layout.u.mask;
  AVChannelLayout def;
  av_channel_layout_default(&def, f->ch_layout.nb_channels);
  uint64_t mask = def.order == AV_CHANNEL_ORDER_NATIVE ? def.u.mask : 0;
  av_channel_layout_uninit(&def);
  return mask;
}

}  // namespace

AudioResampler::AudioResampler(AVRational time_base) : timeBase_(time_base), previous_(NewAVFrame()) {}

AudioResampler::~AudioResampler() {
  swr_free(&swr_);
  previous_.reset();
  out_frames_.clear();
}

// Integer division drops the fraction: 1024 samples at 44100 in a 1/1000 time base give 23. The
// guard keeps the divisor from being zero.
int64_t AudioResampler::SamplesToTime(int64_t samples, int rate) const {
  if (rate <= 0 || timeBase_.num <= 0) return 0;
  return samples * timeBase_.den / (static_cast<int64_t>(timeBase_.num) * rate);
}

int64_t AudioResampler::WaitingSamples() const {
  int64_t n = 0;
  for (const auto& b : out_frames_) n += b.frame->nb_samples - b.consumed;
  return n;
}

std::shared_ptr<AVFrame> AudioResampler::NewOutputFrame(const AVFrame* props, int nb_samples) const {
  auto f = NewAVFrame();
  if (props) av_frame_copy_props(f.get(), props);
  f->format = outFormat_;
  f->nb_samples = nb_samples;
  av_channel_layout_uninit(&f->ch_layout);
  if (outLayout_ != 0) {
    av_channel_layout_from_mask(&f->ch_layout, outLayout_);
  } else {
    av_channel_layout_default(&f->ch_layout, outChannels_);
  }
  f->sample_rate = outRate_;
  if (nb_samples > 0) {
    int ret = av_frame_get_buffer(f.get(), 32);
    CHECK(ret >= 0) << "av_frame_get_buffer failed " << ret;
  }
  return f;
}

int AudioResampler::Convert(const std::shared_ptr<AVFrame>& in,
                            std::vector<std::shared_ptr<AVFrame>>& out) {
  if (!in) return Flush(out);
  const uint64_t in_layout = LayoutMask(in.get());
  // Output settings left unset are taken from the input and then stay, so later frames in another
  // format are converted to the first one's.
  if (outFormat_ == -1) outFormat_ = in->format;
  if (outChannels_ == 0 || outLayout_ == 0) {
    outChannels_ = in->ch_layout.nb_channels;
    outLayout_ = in_layout;
  }
  if (outRate_ == 0) outRate_ = in->sample_rate;

  if (!swr_ || in->format != lastFormat_ || in_layout != lastLayout_ ||
      in->sample_rate != lastRate_) {
    // The old context's tail must be drained before it is freed, and while previous_ still
    // describes the last frame given to it.
    PushDelayed();
    swr_free(&swr_);
    AVChannelLayout ol, il;
    av_channel_layout_from_mask(&ol, outLayout_);
    av_channel_layout_from_mask(&il, in_layout);
    int ret = swr_alloc_set_opts2(&swr_, &ol, static_cast<AVSampleFormat>(outFormat_), outRate_, &il,
                                  static_cast<AVSampleFormat>(in->format), in->sample_rate, 0,
                                  nullptr);
    av_channel_layout_uninit(&ol);
    av_channel_layout_uninit(&il);
    if (ret < 0 || !swr_) {
      LLOG(ERROR) << "swr_alloc_set_opts2 failed " << ret;
      // With swr_ null again, the next call tries to build a context afresh.
      swr_free(&swr_);
      return 0;
    }
    if (!swr_is_initialized(swr_)) {
      ret = swr_init(swr_);
      if (ret < 0) {
        LLOG(ERROR) << "swr_init failed " << ret;
        swr_free(&swr_);
        return 0;
      }
    }
    lastFormat_ = in->format;
    lastLayout_ = in_layout;
    lastRate_ = in->sample_rate;
  }

  // Only the properties are kept, without samples: PushDelayed needs them to time the tail.
  av_frame_copy_props(previous_.get(), in.get());
  previous_->format = in->format;
  previous_->sample_rate = in->sample_rate;
  av_channel_layout_uninit(&previous_->ch_layout);
  av_channel_layout_copy(&previous_->ch_layout, &in->ch_layout);
  previous_->nb_samples = in->nb_samples;

  int64_t pts = in->pts;
  // Samples held from earlier input come out first, so the output starts that much before this
  // frame. The delay has to be read before swr_convert changes it.
  const int64_t delay = swr_get_delay(swr_, outRate_);
  if (delay > 0) pts -= SamplesToTime(delay, outRate_);

  const int capacity = swr_get_out_samples(swr_, in->nb_samples);
  auto dst = NewOutputFrame(in.get(), capacity);
  int outSamples = swr_convert(swr_, dst->data, capacity, const_cast<const uint8_t**>(in->extended_data),
                               in->nb_samples);
  if (outSamples < 0) {
    LLOG(ERROR) << "swr_convert failed " << outSamples;
    return 0;
  }
  CHECK_OP(outSamples, dst->nb_samples, <=);
  // The capacity was an upper bound; the frame shrinks to what was really written.
  dst->nb_samples = outSamples;
  dst->pts = pts;
  out_frames_.push_back(Block{dst, 0});
  Output(false, out);
  return 0;
}

void AudioResampler::PushDelayed() {
  if (!swr_ || previous_->sample_rate <= 0 || previous_->nb_samples <= 0) return;
  const int64_t delay = swr_get_delay(swr_, outRate_);
  if (delay <= 0) return;
  auto dst = NewOutputFrame(previous_.get(), static_cast<int>(delay));
  int drained = swr_convert(swr_, dst->data, static_cast<int>(delay), nullptr, 0);
  if (drained < 0) {
    LLOG(ERROR) << "swr_convert drain failed " << drained;
    return;
  }
  CHECK_OP(drained, static_cast<int>(delay), <=);
  // The tail ends where the previous input ended. In a 1/1000 base, a frame at 1000 with 480
  // samples at 48000 ends at 1010, so 48 drained samples start at 1009.
  dst->nb_samples = drained;
  dst->pts = previous_->pts + SamplesToTime(previous_->nb_samples, previous_->sample_rate) -
             SamplesToTime(drained, outRate_);
  if (drained > 0) out_frames_.push_back(Block{dst, 0});
}

void AudioResampler::Output(bool last, std::vector<std::shared_ptr<AVFrame>>& out) {
  if (outFrameSize_ == 0) {
    for (auto& b : out_frames_) out.push_back(b.frame);
    out_frames_.clear();
    return;
  }
  const AVSampleFormat fmt = static_cast<AVSampleFormat>(outFormat_);
  const int frame_bytes = av_samples_get_buffer_size(nullptr, outChannels_, 1, fmt, 1);
  const bool planar = av_sample_fmt_is_planar(fmt) && outChannels_ > 1;
  // With a frame size of 1024 and two blocks of 1000, one frame takes 1000 + 24 samples; the other
  // 976 wait for more input or for the last call.
  for (int64_t waiting = WaitingSamples(); waiting >= outFrameSize_ || (last && waiting > 0);
       waiting = WaitingSamples()) {
    Block& front = out_frames_.front();
    const int n = static_cast<int>(waiting < outFrameSize_ ? waiting : outFrameSize_);
    auto dst = NewOutputFrame(front.frame.get(), n);
    // Taken before the copy loop, which may pop the front block and leave this reference dangling.
    dst->pts = front.frame->pts + SamplesToTime(front.consumed, outRate_);
    int filled = 0;
    while (filled < n) {
      CHECK_EQ(out_frames_.empty(), false);
      Block& b = out_frames_.front();
      const int take = std::min(b.frame->nb_samples - b.consumed, n - filled);
      if (planar) {
        // frame_bytes covers one sample of all channels, while each plane holds a single channel.
        const int sample_bytes = frame_bytes / outChannels_;
        for (int ch = 0; ch < outChannels_; ++ch) {
          std::memcpy(dst->extended_data[ch] + filled * sample_bytes,
                      b.frame->extended_data[ch] + b.consumed * sample_bytes, take * sample_bytes);
        }
      } else {
        std::memcpy(dst->data[0] + filled * frame_bytes, b.frame->data[0] + b.consumed * frame_bytes,
                    take * frame_bytes);
      }
      b.consumed += take;
      filled += take;
      if (b.consumed >= b.frame->nb_samples) out_frames_.pop_front();
    }
    out.push_back(dst);
  }
}

int AudioResampler::Flush(std::vector<std::shared_ptr<AVFrame>>& out) {
  // Draining comes first, so that the tail is part of the last frames.
  PushDelayed();
  Output(true, out);
  return 0;
}

// Counts what swr_ holds, not the samples waiting in out_frames_.
int64_t AudioResampler::GetDelayMs() const { return swr_ ? swr_get_delay(swr_, 1000) : 0; }

}  // namespace cor
