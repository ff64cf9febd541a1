#include "editor2/preview2/SampleCache.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "av_toolbox/frame_util.h"
#include "llog/llog.h"

namespace cor {

SampleCache::WeakMediaSample::WeakMediaSample(const std::shared_ptr<MediaSample>& sample)
    : sample_(sample), meta_(sample->GetMeta()), attachment_(sample->GetAttachment()) {
  infoFrame_ = NewAVFrame();
  if (const auto& frame = sample->GetFrame()) {
    infoFrame_->width = frame->width;
    infoFrame_->height = frame->height;
    infoFrame_->format = frame->format;
    // Copies metadata such as pts but neither size nor format, hence the assignments above. The
    // info frame has no picture data.
    av_frame_copy_props(infoFrame_.get(), frame.get());
  }
}

std::shared_ptr<MediaSample> SampleCache::WeakMediaSample::GetMediaSample() const {
  if (auto alive = sample_.lock()) return alive;
  LLOG(INFO) << "sample has released, info sample will be used instead";
  auto sample = NewMediaSampleWithFrame(infoFrame_);
  sample->SetAttachment(attachment_);
  sample->SetMeta(meta_);
  return sample;
}

void SampleCache::Put(const std::shared_ptr<MediaSample>& sample) {
  // Emptying both slots first leaves at most one set, and putting null just clears the cache.
  Clear();
  const bool lastFromDecoder =
      sample && sample->GetMeta() && sample->GetMeta()->GetBool(kIsLastFrameFromDecoder, false);
  if (sample && sample->GetFrame() && sample->GetFrame()->format == AV_PIX_FMT_MEDIACODEC &&
      !lastFromDecoder) {
    weak_ = std::make_shared<WeakMediaSample>(sample);
  } else {
    strong_ = sample;
  }
}

std::shared_ptr<MediaSample> SampleCache::Get() const {
  if (strong_) return strong_;
  if (weak_) return weak_->GetMediaSample();
  return nullptr;
}

void SampleCache::Clear() {
  strong_.reset();
  weak_.reset();
}

}  // namespace cor
