#include "thumbnail/single_frame_reader.h"

#include <algorithm>
#include <map>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include "av_toolbox/error.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/media_sample.h"
#include "av_toolbox/setting_keys.h"
#include "editor2/reader/MediaAssetReader.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "llog/llog.h"
#include "player/Clip.h"
#include "player/ClipConfig.h"

namespace atelier {

namespace {
constexpr int kDecodeThreads = 2;
}  // namespace

SingleFrameReader::SingleFrameReader(std::shared_ptr<cor::FileClip> clip, int trackIndex)
    : clip_(std::move(clip)), trackIndex_(trackIndex) {
  LLOG(INFO) << "Construct video frame reader for: " << (clip_ ? clip_->GetUrl() : std::string());
}

SingleFrameReader::~SingleFrameReader() {
  track_.reset();
  reader_.reset();
  if (output_) output_->Release();
  output_.reset();
}

bool SingleFrameReader::Prepare() {
  if (!clip_) return false;
  const std::string url = clip_->GetUrl();
  auto asset = std::make_shared<cor::MediaAsset>(url, clip_->GetMediaSize(clip_->fileIndex));
  asset->SetEnableMjpegDemuxer(true);
  if (asset->Load(cor::kNoNetworkId)) return false;
  const auto tracks = asset->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
  if (trackIndex_ < 0 || trackIndex_ >= static_cast<int>(tracks.size())) return false;
  reader_ = std::make_shared<cor::MediaAssetReader>(asset);
  track_ = tracks[trackIndex_];
  std::map<cor::OutputSettingKey, cor::any> settings;
  cor::SetSetting<cor::OutputSettingKey::kEnableVideoHwaccel>(settings, false);
  cor::SetSetting<cor::OutputSettingKey::kCopyVideoHwaccel>(settings, false);
  // A few threads: a thumbnail is one frame, and a 5.7K decoder on every
  // core would take them all (and a frame's memory per thread) from the
  // window while the strip fills.
  cor::SetSetting<cor::OutputSettingKey::kDecodeThreads>(settings, kDecodeThreads);
  output_ = std::make_shared<cor::MediaAssetReaderFrameOutput>(track_, settings, nullptr);
  reader_->AddOutput(output_);
  return true;
}

void SingleFrameReader::Interrupt() {
  if (reader_) reader_->Cancel();
}

bool SingleFrameReader::Extract(std::shared_ptr<cor::MediaSample>& sample, int64_t clipTimeMs) {
  sample.reset();
  if (!reader_ || !output_) return false;
  if (!started_) {
    reader_->StartReading();
    started_ = true;
  }
  // The start of the clip's source range, as configured (the clip is never
  // built onto a timeline here).
  const auto config = std::dynamic_pointer_cast<cor::FileClipConfig>(clip_->GetConfig());
  const double start = config ? config->startTimeMsInSrc : 0.0;
  const int64_t ms = static_cast<int64_t>(static_cast<double>(clipTimeMs) + start);
  const int64_t ts = av_rescale_q(ms, AVRational{1, 1000}, track_->time_base);
  LLOG(INFO) << "extract frame with clip time: " << clipTimeMs << ", clip start source time: " << start
             << ", converted timestamp: " << ts;
  std::shared_ptr<cor::Error> error;
  if (readsOnTo(ts)) {
    error = output_->NextSampleToTime(ts, cor::kNextSampleBeforeElseAtOrAfter, sample);
    // The stream ended on the way (or the output failed): a seek tries again.
    if (!sample || !sample->GetFrame()) sample.reset();
  }
  if (!sample) {
    ++seeks_;
    if (const auto seekError = reader_->SeekTo(track_->stream_index, ts, AVSEEK_FLAG_BACKWARD)) {
      LLOG(ERROR) << "Asset reader seek failure: " << seekError->desc << ", domain: " << seekError->domain;
      haveLast_ = false;
      return false;
    }
    error = output_->NextSampleToTime(ts, cor::kNextSampleBeforeElseAtOrAfter, sample);
  }
  if (!sample || !sample->GetFrame()) {
    sample.reset();
    haveLast_ = false;
    if (error) {
      LLOG(ERROR) << "NextSampleToTime() on video extraction failed: " << error->desc;
    } else {
      LLOG(ERROR) << "NextSampleToTime() on video extraction failed, sample is empty, no error";
    }
    return false;
  }
  // The track's display rotation travels with the picture, as the player's
  // and the export's readers stamp it.
  if (const auto meta = sample->GetMeta()) meta->rotation = track_->rotation;
  haveLast_ = sample->GetFrame()->pts != AV_NOPTS_VALUE;
  lastPts_ = sample->GetFrame()->pts;
  return true;
}

bool SingleFrameReader::readsOnTo(int64_t ts) const {
  if (!haveLast_ || track_->frame_rate.num <= 0 || track_->frame_rate.den <= 0) return false;
  const int64_t frameTicks = av_rescale_q(1, av_inv_q(track_->frame_rate), track_->time_base);
  if (frameTicks <= 0 || ts < lastPts_ + 2 * frameTicks) return false;
  // Without an index no key frame is known: a seek, as before.
  const auto& keys = track_->key_frame_timestamps;
  if (keys.empty()) return false;
  const auto next = std::upper_bound(keys.begin(), keys.end(), lastPts_);
  return next == keys.end() || *next > ts;
}

}  // namespace atelier
