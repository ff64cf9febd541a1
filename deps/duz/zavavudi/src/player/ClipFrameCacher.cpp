#include "player/ClipFrameCacher.h"

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

#include "av_toolbox/media_asset.h"
#include "editor2/preview2/SourceManager.h"
#include "editor2/reader/MediaAssetReader.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "llog/llog.h"

namespace cor {

namespace {
constexpr AVRational kMicros{1, 1000000};
constexpr double kEdgeToleranceMs = 1e-3;
}  // namespace

ClipFrameCacher::ClipFrameCacher(std::string url, double srcStartMs, double srcEndMs, bool front,
                                 std::string text, std::shared_ptr<Interrupter> interrupter,
                                 std::string name, std::map<int, cor::any> settings)
    : url_(std::move(url)), srcStartMs_(srcStartMs), srcEndMs_(srcEndMs), front_(front),
      text_(std::move(text)), interrupter_(std::move(interrupter)), name_(std::move(name)),
      settings_(std::move(settings)) {}

ClipFrameCacher::~ClipFrameCacher() = default;

std::shared_ptr<Error> ClipFrameCacher::PrepareCache(const ProgressCallback& progress) {
  frames_.clear();
  next_ = 0;
  auto interrupted = [this] { return interrupter_ && interrupter_->IsInterrupted(); };
  if (interrupted()) return MakeError(-1, kClipFrameCacherErrorDomain, "interrupted");
  auto asset = std::make_shared<MediaAsset>(url_);
  if (auto err = asset->Load(kNoNetworkId)) return err;
  auto tracks = asset->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
  if (tracks.empty()) return MakeError(-1, kClipFrameCacherErrorDomain, "no video track in file");
  auto track = tracks.front();
  ownTimeBase_ = track->time_base;
  timeBase_ = ownTimeBase_;
  frameRate_ = track->frame_rate;
  rotation_ = track->rotation;
  auto reader = std::make_shared<MediaAssetReader>(asset);
  auto output = std::make_shared<MediaAssetReaderFrameOutput>(
      track, std::map<OutputSettingKey, any>{}, nullptr);
  reader->AddOutput(output);
  if (auto err = reader->StartReading()) return err;
  const int64_t startPts =
      av_rescale_q(std::llround(srcStartMs_ * 1000), kMicros, ownTimeBase_);
  if (auto err = reader->SeekTo(track->stream_index, startPts, AVSEEK_FLAG_BACKWARD)) return err;
  const double length = std::max(srcEndMs_ - srcStartMs_, 1e-3);
  for (;;) {
    if (interrupted()) {
      frames_.clear();
      return MakeError(-1, kClipFrameCacherErrorDomain, "interrupted");
    }
    std::shared_ptr<MediaSample> sample;
    if (auto err = output->NextSample(sample)) {
      frames_.clear();
      return err;
    }
    if (!sample || !sample->GetFrame()) break;
    const auto& frame = sample->GetFrame();
    const double ms = av_rescale_q(frame->pts, ownTimeBase_, kMicros) / 1000.0;
    // A head cache runs on to the next key frame, where the clip's decoder
    // takes over.
    if (ms > srcEndMs_ + kEdgeToleranceMs && (!front_ || frame->key_frame)) break;
    if (ms < srcStartMs_ - kEdgeToleranceMs) continue;
    frames_.push_back(frame);
    if (progress) progress(std::min(1.0, (ms - srcStartMs_) / length));
  }
  reader->RemoveOutput(output);
  if (frames_.empty()) {
    return MakeError(-1, kClipFrameCacherErrorDomain,
                     "no frame in " + std::to_string(srcStartMs_) + "~" +
                         std::to_string(srcEndMs_) + " ms of " + url_);
  }
  if (progress) progress(1.0);
  LLOG(INFO) << name_ << ": cached " << frames_.size() << " frames of " << url_;
  return nullptr;
}

int64_t ClipFrameCacher::ToSetTimeBase(int64_t ownPts) const {
  return av_rescale_q(ownPts, ownTimeBase_, timeBase_);
}

int64_t ClipFrameCacher::GetStartFramePts() const {
  return frames_.empty() ? AV_NOPTS_VALUE : ToSetTimeBase(frames_.front()->pts);
}

int64_t ClipFrameCacher::GetEndFramePts() const {
  return frames_.empty() ? AV_NOPTS_VALUE : ToSetTimeBase(frames_.back()->pts);
}

void ClipFrameCacher::SeekToPts(int64_t pts) {
  next_ = 0;
  while (next_ < frames_.size() && ToSetTimeBase(frames_[next_]->pts) < pts) ++next_;
}

void ClipFrameCacher::Reset() { next_ = 0; }

void ClipFrameCacher::ReleaseDecoder() {}

std::shared_ptr<Error> ClipFrameCacher::NextSample(std::shared_ptr<MediaSample>& sample) {
  sample.reset();
  if (next_ >= frames_.size()) return nullptr;
  // A new frame reference: the cached frame keeps its own pts.
  std::shared_ptr<AVFrame> frame(av_frame_clone(frames_[next_].get()),
                                 [](AVFrame* f) { av_frame_free(&f); });
  if (!frame) return MakeError(AVERROR(ENOMEM), kClipFrameCacherErrorDomain, "clone frame");
  frame->pts = ToSetTimeBase(frames_[next_]->pts);
  ++next_;
  sample = NewMediaSampleWithFrame(frame);
  return nullptr;
}

}  // namespace cor
