/*
 * Carries one packet or one frame together with its metadata, and groups samples for display and
 * logging. A sample always starts with a fresh metadata object, whichever constructor made it.
 * Frames go in through SetFrame, which limits how a frame that is already set may be replaced.
 */
#include "av_toolbox/media_sample.h"

#include <sstream>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "llog/llog.h"

namespace cor {

MediaSample::MediaSample(const std::shared_ptr<AVPacket>& packet)
    : packet_(packet), meta_(std::make_shared<MediaSampleMeta>()) {}

MediaSample::MediaSample(const std::shared_ptr<AVFrame>& frame)
    : meta_(std::make_shared<MediaSampleMeta>()) {
  SetFrame(frame);
}

void MediaSample::SetFrame(const std::shared_ptr<AVFrame>& frame) {
  if (frame == frame_) return;
  // When both the old and the new frame have no audio samples, they must carry the same pointer in
  // data[4]; a mismatch is reported with both values. Setting a first frame, clearing the frame or
  // swapping audio frames is not checked.
  if (frame_ && frame && frame_->nb_samples == 0 && frame->nb_samples == 0) {
    const void* current = frame_->data[4];
    const void* next = frame->data[4];
    if (current != next) {
      ::llog::internal::CheckEqFailed("frame_->data[4]", "frame->data[4]",
                                      ::llog::internal::ValueText(current),
                                      ::llog::internal::ValueText(next), LLOG_FILE,
                                      "cor::MediaSample::SetFrame", __LINE__);
    }
  }
  frame_ = frame;
}

bool MediaSampleMeta::GetBool(const std::string& key, bool def) const {
  auto itr = extras.find(key);
  if (itr == extras.end()) return def;
  return cor::any_cast<bool>(itr->second);
}

void MediaSampleMeta::SetBool(const std::string& key, bool value) { extras[key] = cor::any(value); }

std::shared_ptr<MediaSample> NewMediaSampleWithFrame(const std::shared_ptr<AVFrame>& frame) {
  return std::make_shared<MediaSample>(frame);
}

const std::shared_ptr<MediaSample>& DiscontinuityMediaSample() {
  // Built once and shared by all callers, so a change to its metadata would be seen everywhere.
  // Its frame is null.
  static const std::shared_ptr<MediaSample> marker =
      NewMediaSampleWithFrame(std::shared_ptr<AVFrame>());
  return marker;
}

VideoSampleGroup::VideoSampleGroup(const std::vector<std::shared_ptr<MediaSample>>& samples_in,
                                   const std::vector<std::shared_ptr<MediaSample>>& cs_samples)
    : samples(samples_in), csSamples(cs_samples) {}

namespace {

void Describe(std::ostringstream& os, const std::shared_ptr<MediaSample>& sample,
              const char* time_label, size_t part_count) {
  // Tolerates a null sample, metadata or frame: the times and the clip print as -1 and the format
  // as "none".
  auto meta = sample ? sample->GetMeta() : nullptr;
  auto frame = sample ? sample->GetFrame() : nullptr;
  const char* fmt = frame ? av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format)) : nullptr;
  os << time_label << (meta ? meta->sampleTime : -1.0) << ", clip: "
     << (meta ? meta->clipIndex : -1) << ", src: " << (meta ? meta->srcTime : -1.0)
     << ", format: " << (fmt ? fmt : "none") << ", part count: " << part_count;
}

}  // namespace

std::string VideoSampleGroup::DebugString() const {
  std::ostringstream os;
  // Fixed notation with six decimals keeps times comparable between log lines: 1.5 prints as
  // 1.500000.
  os.setf(std::ios::fixed, std::ios::floatfield);
  os.precision(6);
  // Only the first sample is described; the others show up just in the part count. An empty group
  // passes null and prints the placeholders.
  Describe(os, samples.empty() ? nullptr : samples.front(), "sample time: ", samples.size());
  if (!csSamples.empty()) {
    os << ", ";
    Describe(os, csSamples.front(), "cs sample time: ", samples.size());
  }
  return os.str();
}

}  // namespace cor
