#include "av_toolbox/av_demuxer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include "av_toolbox/av_io_source.h"
#include "av_toolbox/buffered_io_source.h"
#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/packet_util.h"
#include "demux_common.h"
#include "knifebase/StringUtil.h"
#include "llog/llog.h"

namespace cor {
namespace {

// Packets a seek reads ahead to see where FFmpeg's search landed.
constexpr int kMostReadAhead = 256;

}  // namespace

bool IsRawJpegStream(const AVFormatContext* ctx) {
  const char* name = ctx && ctx->iformat ? ctx->iformat->name : nullptr;
  if (!name) return false;
  for (const char* raw : {"mjpeg", "image2", "jpeg_pipe", "mpjpeg"}) {
    if (std::strcmp(name, raw) == 0) return true;
  }
  return false;
}

bool IsRtmpUrl(const std::string& url) {
  if (!knife::StartsWithIgnoreCase(url, "rtmp")) return false;
  for (const char* scheme : {"rtmp://", "rtmps://", "rtmpt://", "rtmpte://", "rtmpts://"}) {
    if (knife::StartsWithIgnoreCase(url, scheme)) return true;
  }
  return false;
}

bool GetFormatMetadata(const AVFormatContext* ctx, const std::string& key, std::string* value) {
  const AVDictionaryEntry* e = ctx ? av_dict_get(ctx->metadata, key.c_str(), nullptr, 0) : nullptr;
  if (value) *value = e ? e->value : "";
  return e != nullptr;
}

std::map<std::string, std::string> GetAllFormatMetadata(const AVFormatContext* ctx) {
  std::map<std::string, std::string> out;
  if (!ctx) return out;
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(ctx->metadata, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    out[e->key] = e->value;
  }
  return out;
}

AVDemuxer::AVDemuxer(const std::string& url, int64_t network_id)
    : url_(url), network_id_(network_id) {}

AVDemuxer::~AVDemuxer() {
  if (!closed_) Close();
}

int AVDemuxer::InterruptCallback(void* opaque) {
  return static_cast<AVDemuxer*>(opaque)->interrupted_.load() ? 1 : 0;
}

void AVDemuxer::SetReadBufferOptions(int buffer_size, int reserve,
                                     const BufferIOListener& listener) {
  buffer_.Set(buffer_size, reserve, listener);
}

void AVDemuxer::ReleaseBuffer(int value) {
  std::shared_ptr<IOSource> source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    source = byte_source_;
  }
  if (source) source->ReleaseBuffer(value);
}

AVStream* AVDemuxer::StreamAt(int index) {
  if (!ctx_ || index < 0 || static_cast<unsigned>(index) >= ctx_->nb_streams) return nullptr;
  return ctx_->streams[index];
}

bool AVDemuxer::GetMetadata(const std::string& key, std::string* value) {
  return GetFormatMetadata(ctx_, key, value);
}

std::map<std::string, std::string> AVDemuxer::GetAllMetadata() { return GetAllFormatMetadata(ctx_); }

AVStream* AVDemuxer::GetStream(unsigned index) {
  if (!ctx_ || index >= ctx_->nb_streams) return nullptr;
  return ctx_->streams[index];
}

AVStream* AVDemuxer::GetBestStream(int media_type) {
  if (!ctx_) return nullptr;
  const int r = av_find_best_stream(ctx_, static_cast<AVMediaType>(media_type), -1, -1, nullptr, 0);
  return r >= 0 ? ctx_->streams[r] : nullptr;
}

static int64_t StreamDurationMs(const AVStream* st) {
  if (!st || st->duration < 0) return -1;  // AV_NOPTS_VALUE is negative too
  return av_rescale_q(st->duration, st->time_base, AVRational{1, 1000});
}

int64_t AVDemuxer::GetVideoDuration() { return StreamDurationMs(GetVideoStream()); }
int64_t AVDemuxer::GetAudioDuration() { return StreamDurationMs(GetAudioStream()); }

int64_t AVDemuxer::GetDuration() {
  if (!ctx_) return -1;
  if (ctx_->duration == AV_NOPTS_VALUE) return -1;
  return av_rescale_q(ctx_->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, 1000});
}

int64_t AVDemuxer::GetBitRate() { return ctx_ ? ctx_->bit_rate : -1; }

static bool FirstIntOfSideData(AVStream* st, AVPacketSideDataType type, int* out) {
  if (!st) return false;
  size_t size = 0;
  const uint8_t* data = av_stream_get_side_data(st, type, &size);
  if (!data || size < sizeof(int)) return false;
  if (out) std::memcpy(out, data, sizeof(int));
  return true;
}

bool AVDemuxer::GetSphericalProjection(int* projection) {
  return FirstIntOfSideData(GetVideoStream(), AV_PKT_DATA_SPHERICAL, projection);
}

bool AVDemuxer::GetStereo3DType(int* type) {
  return FirstIntOfSideData(GetVideoStream(), AV_PKT_DATA_STEREO3D, type);
}

int AVDemuxer::GetStreamCount() { return ctx_ ? static_cast<int>(ctx_->nb_streams) : 0; }

int AVDemuxer::Open(const std::map<std::string, std::string>* options,
                    const std::shared_ptr<IOSource>& source) {
  char rate[64];
  std::snprintf(rate, sizeof(rate), "%f", frame_rate_);
  AVDictionary* dict = demux::NewOptions(options, rate, network_id_, "AVDemuxer");
  av_dict_set(&dict, IsRtmpUrl(url_) ? "rtmp_tcp_timeout" : "timeout", "8000000", 0);
  ctx_ = demux::NewFormatContext(&AVDemuxer::InterruptCallback, this);

  std::shared_ptr<IOSource> chosen;
  if (buffer_.set) {
    chosen = demux::NewBufferedSource(source, buffer_.buffer_size, buffer_.reserve, buffer_.listener, url_,
                                      network_id_);
  } else if (source) {
    LLOG(INFO) << "use custom iosource demux.";
    chosen = source;
  }

  if (chosen) {
    if (demux::StoreSourceOrCancel(mutex_, byte_source_, chosen, interrupted_, &ctx_, &dict))
      return AVERROR_EXIT;
    // Asked outside the mutex: a buffered source answers only once its
    // read-ahead thread has reached the input, and Interrupt must be able to
    // stop that thread meanwhile.
    ctx_->pb = demux::NewSourceIOContext(chosen.get(), chosen->IsSeekable());
  }

  int r = demux::OpenInput(&ctx_, url_, &dict);
  if (r < 0) return r;
  demux::ProbeStreams(ctx_, fast_parse_);

  video_index_ = av_find_best_stream(ctx_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  audio_index_ = av_find_best_stream(ctx_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  subtitle_index_ = av_find_best_stream(ctx_, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
  data_index_ = av_find_best_stream(ctx_, AVMEDIA_TYPE_DATA, -1, -1, nullptr, 0);

  if (AVStream* video = GetVideoStream()) {
    // An MP4 edit list hides samples: those no shown frame needs are not
    // handed out, and seeks find their edit (StartInEdit).
    std::vector<StreamIndexEntry> entries = ReadStreamIndex(video);
    if (std::any_of(entries.begin(), entries.end(),
                    [](const StreamIndexEntry& e) { return (e.flags & AVINDEX_DISCARD_FRAME) != 0; })) {
      // The track lasts as long as its edits show, which may be longer than
      // the media's stored duration (every reader of the stream's duration,
      // the timeline's clip and the export's end among them).
      const int64_t movieEnd = ctx_->duration != AV_NOPTS_VALUE
                                   ? av_rescale_q(ctx_->duration, AVRational{1, AV_TIME_BASE}, video->time_base)
                                   : AV_NOPTS_VALUE;
      video->duration = EditedDuration(video, entries, movieEnd);
      // B-frames are decoded well under a second before they are shown.
      auto edited = std::make_unique<EditedIndex>(std::move(entries),
                                                  av_rescale_q(1, AVRational{1, 1}, video->time_base));
      if (edited->SeveralEdits() || edited->HidesUnneeded()) edited_ = std::move(edited);
    }
    const AVCodecParameters* par = video->codecpar;
    if ((par->codec_id == AV_CODEC_ID_H264 || par->codec_id == AV_CODEC_ID_HEVC) &&
        par->extradata_size > 0 && par->extradata && par->extradata[0] == 1) {
      LLOG(VERBOSE) << "check is mp4 format, need filter to annexb";
      auto bsf = std::make_shared<BSFFilter>();
      r = bsf->Open(par->codec_id == AV_CODEC_ID_H264 ? "h264_mp4toannexb" : "hevc_mp4toannexb",
                    video);
      if (r != 0) return r;
      bsf_ = bsf;
      avcodec_parameters_copy(video->codecpar, bsf_->context()->par_out);
      video->time_base = bsf_->context()->time_base_out;
    } else if (par->codec_id == AV_CODEC_ID_MJPEG && IsRawJpegStream(ctx_)) {
      // A bare JPEG stream (the camera's time-lapse) has no times of its own
      // and is read at the fixed rate; motion JPEG in a container (MOV, MP4,
      // AVI) keeps the container's rate and times.
      const AVRational q = av_d2q(frame_rate_, 100000);
      video->avg_frame_rate = q;
      video->r_frame_rate = q;
    }
  }
  if (ctx_->iformat && ctx_->iformat->name && std::string(ctx_->iformat->name) == "h264") {
    raw_h264_ = true;
  }
  return 0;
}

int AVDemuxer::ReadPacket(std::shared_ptr<AVPacket>& packet) {
  if (!ctx_) {
    packet.reset();
    return AVERROR(EINVAL);
  }
  AVPacket* local = av_packet_alloc();
  CHECK(local != nullptr);
  int r = 0;
  while ((r = ReadFormatPacket(local)) >= 0 && SkipVideoPacket(*local)) av_packet_unref(local);
  if (r < 0) {
    av_packet_free(&local);
    packet.reset();
    return r;
  }
  packet = NewPacket();
  av_packet_move_ref(packet.get(), local);
  av_packet_free(&local);
  if (raw_h264_ && packet->stream_index == video_index_) {
    const int64_t ts = av_rescale_q(frame_counter_, AVRational{1001, 30000},
                                    ctx_->streams[video_index_]->time_base);
    packet->pts = packet->dts = ts;
    ++frame_counter_;
  }
  return 0;
}

int AVDemuxer::ReadFormatPacket(AVPacket* packet) {
  if (read_ahead_.empty()) return av_read_frame(ctx_, packet);
  AVPacket* front = read_ahead_.front();
  read_ahead_.pop_front();
  av_packet_move_ref(packet, front);
  av_packet_free(&front);
  return 0;
}

void AVDemuxer::DropReadAhead() {
  for (AVPacket* p : read_ahead_) av_packet_free(&p);
  read_ahead_.clear();
}

bool AVDemuxer::SkipVideoPacket(const AVPacket& packet) {
  if (!edited_ || packet.stream_index != video_index_) return false;
  const int entry = edited_->Find(packet.dts, packet.pos, (packet.flags & AV_PKT_FLAG_DISCARD) != 0);
  if (entry < 0) {
    // The index read at the start does not hold the packet (a fragmented
    // file indexes as it reads): every packet is handed out from here on.
    LLOG(INFO) << url_ << ": a video packet the index does not hold; its edits are no longer followed";
    edited_.reset();
    skip_before_ = -1;
    return false;
  }
  if (skip_before_ >= 0) {
    if (entry >= 0 && entry < skip_before_) return true;
    skip_before_ = -1;
  }
  return edited_->Unneeded(entry);
}

int AVDemuxer::NextPacket(std::shared_ptr<AVPacket>& packet) {
  const int r = ReadPacket(packet);
  if (!bsf_) return r;
  if (r < 0) {
    if (r != AVERROR_EOF || end_signalled_) return r;
    end_signalled_ = true;
    LLOG(VERBOSE) << "ReadPacket eof.";
  } else {
    if (packet->stream_index != video_index_) return 0;
    const int s = bsf_->SendPacket(packet);
    if (s < 0) LLOG(WARNING) << "bsf_filter, send pkt err:" << AVErrorToString(s);
  }
  packet = NewPacket();
  const int got = bsf_->ReceivePacket(packet);
  if (got == 0) return 0;
  if (got == AVERROR_EOF) {
    LLOG(VERBOSE) << "filter receive pkt eof";
    return got;
  }
  if (end_signalled_) return AVERROR_EOF;
  LLOG(ERROR) << "filter receive pkt err, code:" << got << ", " << AVErrorToString(got);
  return got;
}

int AVDemuxer::Seek(int stream_index, int64_t timestamp, int flags) {
  end_signalled_ = false;
  if (raw_h264_) return 0;
  if (!ctx_) return AVERROR(EINVAL);
  DropReadAhead();
  skip_before_ = -1;
  const int r =
      av_seek_frame(ctx_, stream_index, StartSeekTime(StreamAt(stream_index), timestamp, flags), flags);
  if (!edited_) return r;
  edited_->SetPlace(0);
  if (r < 0 || !edited_->SeveralEdits() || (flags & (AVSEEK_FLAG_BYTE | AVSEEK_FLAG_ANY | AVSEEK_FLAG_FRAME)))
    return r;
  return StartInEdit(stream_index, timestamp);
}

int AVDemuxer::StartInEdit(int stream_index, int64_t timestamp) {
  AVStream* video = StreamAt(video_index_);
  const AVStream* given = StreamAt(stream_index);
  const AVRational base = stream_index < 0 ? AV_TIME_BASE_Q : given ? given->time_base : video->time_base;
  const int start = edited_->StartFor(av_rescale_q(timestamp, base, video->time_base));
  if (start < 0) return 0;
  // Where FFmpeg's search landed: the packets up to the first video one
  // are kept for the read.
  int landed = -1;
  for (int k = 0; k < kMostReadAhead; ++k) {
    AVPacket* p = av_packet_alloc();
    CHECK(p != nullptr);
    if (av_read_frame(ctx_, p) < 0) {
      av_packet_free(&p);
      break;
    }
    read_ahead_.push_back(p);
    if (p->stream_index == video_index_) {
      // An edit that starts where the one before ends holds the same
      // samples at the same times: such a packet does not tell its entry.
      landed = edited_->Find(p->dts, p->pos, (p->flags & AV_PKT_FLAG_DISCARD) != 0);
      if (landed >= 0 && edited_->Find(p->dts, p->pos, (p->flags & AV_PKT_FLAG_DISCARD) != 0) != landed)
        landed = -1;
      break;
    }
  }
  skip_before_ = start;
  if (landed >= 0 && landed <= start) {
    edited_->SetPlace(landed);
    return 0;
  }
  // In a later edit (or not known): the read starts over at the first
  // sample and skips to the start.
  LLOG(VERBOSE) << "seek landed at entry " << landed << ", the read starts at entry " << start;
  DropReadAhead();
  edited_->SetPlace(0);
  const AVIndexEntry* first = avformat_index_get_entry(video, 0);
  return av_seek_frame(ctx_, video_index_, first->timestamp - 1, AVSEEK_FLAG_BACKWARD);
}

int64_t AVDemuxer::StartSeekTime(AVStream* stream, int64_t timestamp, int flags) {
  if (!stream || (flags & AVSEEK_FLAG_BYTE)) return timestamp;
  const AVIndexEntry* first = avformat_index_get_entry(stream, 0);
  if (!first || timestamp > first->timestamp || first->timestamp == INT64_MIN) return timestamp;
  // A seek to the stream's start or before it asks for its first sample. An
  // MP4 index of several edits holds each edit's samples in turn, its times
  // going back at each edit, and FFmpeg's search (which takes the times to
  // rise) can land on a later edit's; there, a time before every sample's
  // gives the first one. Other indexes are searched as they are.
  const int n = avformat_index_get_entries_count(stream);
  int64_t previous = first->timestamp;
  for (int i = 1; i < n; ++i) {
    const AVIndexEntry* e = avformat_index_get_entry(stream, i);
    if (!e) continue;
    if (e->timestamp < previous) return first->timestamp - 1;
    previous = e->timestamp;
  }
  return timestamp;
}

void AVDemuxer::Interrupt() {
  LLOG(VERBOSE) << "Interrupt";
  std::lock_guard<std::mutex> lock(mutex_);
  interrupted_ = true;
  if (byte_source_) byte_source_->Interrupt();
}

void AVDemuxer::Flush() {
  DropReadAhead();
  if (!ctx_) return;
  if (ctx_->pb) avio_flush(ctx_->pb);
  avformat_flush(ctx_);
}

void AVDemuxer::Close() {
  if (!closed_) {
    std::shared_ptr<IOSource> source;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      source = byte_source_;
    }
    DropReadAhead();
    demux::CloseInput(&ctx_, source != nullptr);
    bsf_.reset();
    {
      // Interrupt takes the same mutex, so it never sees a source being released.
      std::lock_guard<std::mutex> lock(mutex_);
      byte_source_.reset();
    }
  }
  closed_ = true;
}

}  // namespace cor
