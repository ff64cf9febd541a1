#include "editor2/utils/AudioEmptyClipReader.h"

#include <cmath>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "av_toolbox/frame_util.h"
#include "llog/llog.h"
#include "player/Clip.h"

namespace cor {

namespace {
constexpr int64_t kMaxSamples = 1024;
}

AudioEmptyClipReader::AudioEmptyClipReader(std::shared_ptr<Clip> clip, int32_t sampleRate,
                                           uint64_t channelLayout)
    : clip_(std::move(clip)), sampleRate_(sampleRate), channelLayout_(channelLayout),
      currentMs_(clip_->mediaStart) {
  // Counts and times divide by the rate.
  if (sampleRate_ <= 0) {
    error_ = MakeError(-1, "com.corvana.duz.preview2",
                       "invalid sample rate " + std::to_string(sampleRate_) + " for an empty clip");
    LLOG(ERROR) << error_->desc;
  }
}

void AudioEmptyClipReader::Reset() { currentMs_ = clip_->mediaStart; }

std::shared_ptr<Error> AudioEmptyClipReader::NextSample(std::shared_ptr<MediaSample>* sample) {
  const double end = clip_->mediaStart + clip_->duration + clip_->startCutscenesDuration * 0.5 -
                     clip_->endCutscenesDuration * 0.5;
  const double remaining = end - currentMs_;
  sample->reset();
  if (error_) return error_;
  if (remaining <= 0) return nullptr;
  // The slack keeps a count that is whole in exact arithmetic (4800 samples
  // in 100 ms at 48 kHz) from losing its last sample to rounding of the
  // times advanced so far.
  // Tested and capped before the conversion, so that a range that is not a
  // finite number never reaches the integer.
  const double exact = sampleRate_ * remaining / 1000.0 + 1e-6;
  if (!(exact >= 1)) return nullptr;
  const int64_t count = exact >= kMaxSamples ? kMaxSamples : static_cast<int64_t>(exact);
  auto frame = NewAudioFrame(channelLayout_, sampleRate_, static_cast<int32_t>(count),
                             AV_SAMPLE_FMT_FLTP);
  if (!frame) {
    return MakeError(-1, "com.corvana.duz.preview2",
                     "no silent frame for layout " + std::to_string(channelLayout_));
  }
  const int64_t pts = std::llround(currentMs_);
  frame->pts = pts;
  auto out = NewMediaSampleWithFrame(frame);
  MediaSampleMeta& meta = *out->GetMeta();
  meta.trackName = clip_->trackName;
  meta.clipIndex = clip_->index;
  meta.sampleTime = static_cast<double>(pts);
  meta.SetBool("isMuteAudioData", true);
  currentMs_ += static_cast<double>(count) * 1000.0 / sampleRate_;
  *sample = out;
  return nullptr;
}

}  // namespace cor
