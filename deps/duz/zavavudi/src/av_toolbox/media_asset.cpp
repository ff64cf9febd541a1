/*
 * Opens a media file through a Demuxer, describes its streams as tracks and then passes packet
 * reads, seeks and queries on to that same demuxer. Load must run first: before it there is no
 * demuxer, so reads and seeks return an error and the queries return empty or default values.
 * Demuxer options are only stored by their setters and take effect at the next Load. CancelLoading
 * may come from another thread while Load is blocked, which is why mutex_ guards the creation of
 * the demuxer but not its opening.
 */
#include "av_toolbox/media_asset.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
}

#include "av_toolbox/stream_index.h"
#include "llog/llog.h"

namespace cor {
namespace {

// Degrees clockwise in [0, 360), the sense of the old "rotate" tag.
double NormalizeDegrees(double deg) {
  double r = std::fmod(deg, 360.0);
  // std::fmod keeps the sign of its input, so -90 stays -90 and needs a full turn added to become
  // 270.
  if (r < 0) r += 360.0;
  // A tiny negative angle such as -1e-12 lands just under 360 after the addition; it is folded
  // back to 0 so the result stays inside the half-open range.
  if (std::fabs(r - 360.0) < 1e-9) r = 0.0;
  return r;
}

// A turn that is not a multiple of 90 degrees is taken as the nearest
// quarter turn: the frame's shown size and its picture are turned alike by
// every reader of the track.
double NearestQuarterTurn(double deg) { return NormalizeDegrees(90.0 * std::round(deg / 90.0)); }

// Prefers the display matrix and falls back to the "rotate" tag when the matrix is missing, too
// short or has no defined angle. FFmpeg reports the matrix angle counterclockwise, so its sign is
// flipped: -90 becomes 90 clockwise.
double StreamRotation(const AVStream* st) {
  size_t size = 0;
  const uint8_t* matrix =
      av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (matrix && size >= 9 * sizeof(int32_t)) {
    int32_t m[9];
    // Copied out because side data is a plain byte buffer, while av_display_rotation_get expects
    // an array of int32_t.
    std::memcpy(m, matrix, sizeof(m));
    const double ccw = av_display_rotation_get(m);
    if (!std::isnan(ccw)) return NearestQuarterTurn(-ccw);
  }
  const AVDictionaryEntry* e = av_dict_get(st->metadata, "rotate", nullptr, 0);
  if (e && e->value) {
    // strtod sets errno on overflow but does not clear it on success, so a stale value would make
    // a good tag look bad.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(e->value, &end);
    // An unmoved end pointer means no number was read. Text after the number is ignored, so "90
    // deg" counts as 90, while "inf" and "nan" are refused.
    if (end != e->value && errno == 0 && std::isfinite(v)) return NearestQuarterTurn(v);
  }
  return 0.0;  // no entry, or one that is not a decimal number
}

// Both side data types read through this helper begin with an enum, the projection or the stereo
// type, so the leading int is enough. When it returns false, *out is left as it was.
bool FirstInt(const AVStream* st, AVPacketSideDataType type, int* out) {
  size_t size = 0;
  const uint8_t* data = av_stream_get_side_data(st, type, &size);
  if (!data || size < sizeof(int)) return false;
  std::memcpy(out, data, sizeof(int));
  return true;
}

}  // namespace

MediaAssetTrack::~MediaAssetTrack() { avcodec_parameters_free(&codecpar); }

// Copies what it needs, including extradata and codec parameters, so the track stays usable after
// the demuxer that owns the stream is gone.
std::shared_ptr<MediaAssetTrack> MediaAssetTrack::FromStream(const AVStream* st) {
  auto t = std::make_shared<MediaAssetTrack>();
  const AVCodecParameters* par = st->codecpar;
  t->media_type = par->codec_type;
  t->stream_index = st->index;
  t->width = par->width;
  t->height = par->height;
  t->time_base = st->time_base;
  t->duration = st->duration;
  // An unset or negative start time is stored as 0.
  t->start_time = st->start_time != AV_NOPTS_VALUE && st->start_time > 0 ? st->start_time : 0;
  t->codec_id = par->codec_id;
  t->frame_rate = st->avg_frame_rate;
  t->base_rate = st->r_frame_rate;
  if (par->extradata && par->extradata_size > 0)
    t->extradata.assign(par->extradata, par->extradata + par->extradata_size);
  t->format = par->format;
  t->sample_rate = par->sample_rate;
  // The mask member of the layout union is only meaningful for the native channel order. Other
  // orders give 0, and channels still holds the count.
  t->channel_layout = par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? par->ch_layout.u.mask : 0;
  t->bits_per_coded_sample = par->bits_per_coded_sample;
  t->channels = par->ch_layout.nb_channels;
  t->codecpar = avcodec_parameters_alloc();
  CHECK(t->codecpar != nullptr) << "alloc codec parameters";
  avcodec_parameters_copy(t->codecpar, par);
  t->rotation = StreamRotation(st);
  t->nb_frames = st->nb_frames;
  t->has_spherical = FirstInt(st, AV_PKT_DATA_SPHERICAL, &t->spherical_projection);
  t->has_stereo3d = FirstInt(st, AV_PKT_DATA_STEREO3D, &t->stereo3d_type);
  return t;
}

// The sum is in units of the track's time_base, not in seconds.
int64_t TrackEnd(const MediaAssetTrack& track) { return track.start_time + track.duration; }

MediaAsset::MediaAsset(const std::string& url, int64_t scan_limit)
    : url_(url), scan_limit_(scan_limit) {}

MediaAsset::~MediaAsset() = default;

void MediaAsset::SetReadBufferOptions(int buffer_size, int reserve,
                                      const BufferIOListener& listener) {
  read_buffer_options_set_ = true;
  buffer_size_ = buffer_size;
  reserve_ = reserve;
  // The listener has a mutex of its own because OnBufferEvent may need it while CancelLoading
  // holds mutex_.
  std::lock_guard<std::mutex> lock(listener_mutex_);
  listener_ = listener;
}

void MediaAsset::SetBufferEventListener(const BufferIOListener& listener) {
  std::lock_guard<std::mutex> lock(listener_mutex_);
  listener_ = listener;
}

void MediaAsset::SetFastParse(bool fast) {
  fast_parse_ = fast;
  fast_parse_set_ = true;
}

void MediaAsset::SetEnableMjpegDemuxer(bool enable) {
  mjpeg_ = enable;
  mjpeg_set_ = true;
}

std::shared_ptr<Error> MediaAsset::Load(int64_t network_id) {
  tracks_.clear();
  std::shared_ptr<Demuxer> demuxer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under mutex_, so a cancel either comes earlier and is seen here, or comes later and
    // finds demuxer_ set and interrupts it. Nothing here clears the flag, so a cancelled asset
    // cannot be loaded again.
    if (cancelled_) return MakeError(-1, kMediaAssetErrorDomain, "load interrupted");
    demuxer_ = std::make_shared<Demuxer>(url_, scan_limit_, network_id);
    if (read_buffer_options_set_) {
      // The demuxer gets a callback into this object, not the listener itself, so a listener
      // replaced later takes effect at once. The asset must outlive any event the demuxer can
      // still send.
      demuxer_->SetReadBufferOptions(
          buffer_size_, reserve_,
          [this](BufferIOCBType type, int value, cor::any data) { OnBufferEvent(type, value, data); });
    }
    if (fast_parse_set_) demuxer_->SetFastParse(fast_parse_);
    if (mjpeg_set_) demuxer_->set_enable_mjpeg_demuxer(mjpeg_);
    demuxer = demuxer_;
  }
  // Works on the local copy with mutex_ released. If the lock were held during this blocking call,
  // CancelLoading could not get in to interrupt it.
  if (int r = demuxer->Open(nullptr, nullptr); r != 0) {
    const std::string refusal = demuxer->GetRefusal();
    if (!refusal.empty()) return MakeError(r, kAVMediaErrorDomain, refusal);
    return MakeAVError(r, "open demuxer");
  }
  const int count = demuxer->GetStreamCount();
  for (int i = 0; i < count; ++i) {
    AVStream* st = demuxer->GetStream(static_cast<unsigned>(i));
    // A skipped stream leaves no gap in tracks_, so a position in that list is not a stream index;
    // use the track's stream_index.
    if (!st) continue;
    auto track = MediaAssetTrack::FromStream(st);
    // Only a stream of a demuxer has an index (a stand-alone stream
    // description has no room for one).
    if (track->media_type == AVMEDIA_TYPE_VIDEO) {
      for (const StreamIndexEntry& e : ReadStreamIndex(st))
        if (e.flags & AVINDEX_KEYFRAME) track->key_frame_timestamps.push_back(e.timestamp);
      // Frames that step evenly take the rate they step by, whatever the
      // last one's stored duration makes of the average.
      const AVRational even = EvenFrameRate(st);
      // A zero numerator means that no even rate was found, and the stream's average rate stays.
      if (even.num > 0) track->frame_rate = even;
    }
    tracks_.push_back(track);
  }
  return nullptr;
}

std::vector<std::shared_ptr<MediaAssetTrack>> MediaAsset::GetTracksWithMediaType(
    int media_type) const {
  std::vector<std::shared_ptr<MediaAssetTrack>> out;
  for (const auto& t : tracks_)
    if (t->media_type == media_type) out.push_back(t);
  return out;
}

std::shared_ptr<Error> MediaAsset::ReadPacket(std::shared_ptr<MediaSample>& sample) {
  if (!demuxer_) return MakeAVError(AVERROR(EINVAL), "read packet");
  std::shared_ptr<AVPacket> packet;
  // Any nonzero result becomes an error, and sample is then left untouched.
  if (int r = demuxer_->NextPacket(packet); r != 0) return MakeAVError(r, "read packet");
  sample = std::make_shared<MediaSample>(packet);
  return nullptr;
}

bool MediaAsset::StreamEnded(int stream_index) { return demuxer_ && demuxer_->StreamEnded(stream_index); }

std::shared_ptr<Error> MediaAsset::Seek(int stream_index, int64_t timestamp, int flags) {
  if (!demuxer_) return MakeAVError(AVERROR(EINVAL), "seek");
  if (int r = demuxer_->Seek(stream_index, timestamp, flags); r < 0) return MakeAVError(r, "seek");
  return nullptr;
}

std::map<std::string, std::string> MediaAsset::GetMetadata() {
  if (!demuxer_ || !demuxer_->GetFormatContext()) return {};
  return demuxer_->GetAllMetadata();
}

void MediaAsset::Flush() {
  if (demuxer_) demuxer_->Flush();
}

int64_t MediaAsset::GetBitRate() { return demuxer_ ? demuxer_->GetBitRate() : -1; }

void MediaAsset::ReleaseBuffer(int value) {
  if (demuxer_) demuxer_->ReleaseBuffer(value);
}

void MediaAsset::CancelLoading() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The flag is set before the interrupt, so buffer events raised from then on are dropped by
  // OnBufferEvent.
  cancelled_ = true;
  if (demuxer_) demuxer_->Interrupt();
}

void MediaAsset::OnBufferEvent(BufferIOCBType type, int value, const cor::any& data) {
  // Runs while the buffered source holds its own lock; CancelLoading holds
  // mutex_ while it interrupts that source, so only the atomic flag is read here.
  if (cancelled_) return;
  BufferIOListener listener;
  {
    std::lock_guard<std::mutex> lock(listener_mutex_);
    listener = listener_;
  }
  // Called on a copy after the lock is released, so the listener may itself call
  // SetBufferEventListener without deadlocking.
  if (listener) listener(type, value, data);
}

}  // namespace cor
