#include "av_toolbox/av_demuxer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include "av_toolbox/av_io_source.h"
#include "av_toolbox/buffered_io_source.h"
#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/mp4_movie.h"
#include "av_toolbox/packet_util.h"
#include "demux_common.h"
#include "knifebase/StringUtil.h"
#include "llog/llog.h"

namespace cor {
namespace {

// Packets a seek reads ahead to see where FFmpeg's search landed.
constexpr int kMostReadAhead = 256;

// A movie or media time scale (ticks a second) as a time base.
int64_t Rescale(int64_t ticks, uint32_t scale, AVRational to) {
  const __int128 v = static_cast<__int128>(ticks) * to.den;
  const __int128 d = static_cast<__int128>(scale) * to.num;
  if (d == 0) return 0;
  const __int128 q = (v >= 0 ? v + d / 2 : v - d / 2) / d;
  return static_cast<int64_t>(std::clamp<__int128>(q, INT64_MIN + 1, INT64_MAX));
}

// A local file (a path, or a file: URL) that is an MP4/MOV whose video
// track holds an edit list this reader follows itself (EditListPlan::Wanted).
// refusal: why the file cannot be read at all (mp4::MovieBoxCause); left
// empty otherwise.
bool WantsOwnEditList(const std::string& url, mp4::Movie* movie, std::string* refusal) {
  std::string path = url;
  if (knife::StartsWithIgnoreCase(path, "file:")) path = path.substr(5);
  else if (path.find("://") != std::string::npos) return false;
  // Only a regular file is read here: a pipe or a device is left to FFmpeg's
  // one open (reading its head first would take what FFmpeg then reads, and
  // an open waiting for a writer would wait twice).
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t head[8];
  const bool iso = std::fread(head, 1, sizeof head, f) == sizeof head && mp4::StartsLikeIsoMedia(head, sizeof head);
  std::fclose(f);
  if (!iso) return false;
  std::string why;
  if (!mp4::ReadMovie(path, movie, &why)) {
    LLOG(VERBOSE) << url << ": " << why;
    return false;
  }
  *refusal = mp4::MovieBoxCause(*movie);
  if (!refusal->empty()) return false;
  if (movie->fragmented || movie->movieScale == 0) return false;
  for (const mp4::MovieTrack& t : movie->tracks)
    if (t.handler == mp4::FourCC("vide") && t.mediaScale > 0 && EditListPlan::Wanted(t.edits)) return true;
  return false;
}

const mp4::MovieTrack* TrackOf(const mp4::Movie& movie, const AVStream* st) {
  for (const mp4::MovieTrack& t : movie.tracks)
    if (st && static_cast<int64_t>(t.id) == st->id) return &t;
  return nullptr;
}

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

  // A local MP4/MOV whose video track's edit list this reader follows
  // itself: FFmpeg hands the packets over with the media's own times.
  mp4::Movie movie;
  const bool ownEdits = !chosen && WantsOwnEditList(url_, &movie, &refusal_);
  if (!refusal_.empty()) {
    LLOG(ERROR) << url_ << ": " << refusal_;
    av_dict_free(&dict);
    demux::CloseInput(&ctx_, false);
    return AVERROR_INVALIDDATA;
  }
  if (ownEdits) av_dict_set(&dict, "ignore_editlist", "1", 0);
  AVDictionary* kept = nullptr;
  if (ownEdits) av_dict_copy(&kept, dict, 0);
  int r = demux::OpenInput(&ctx_, url_, &dict);
  if (r < 0) {
    av_dict_free(&kept);
    return r;
  }
  demux::ProbeStreams(ctx_, fast_parse_);
  if (ownEdits && !FollowEditList(movie)) {
    if (!refusal_.empty()) {
      LLOG(ERROR) << url_ << ": " << refusal_;
      av_dict_free(&kept);
      demux::CloseInput(&ctx_, false);
      return AVERROR_INVALIDDATA;
    }
    // Not laid out after all: FFmpeg reads the list as before.
    LLOG(INFO) << url_ << ": the edit list is read by FFmpeg";
    demux::CloseInput(&ctx_, false);
    av_dict_set(&kept, "ignore_editlist", nullptr, 0);
    ctx_ = demux::NewFormatContext(&AVDemuxer::InterruptCallback, this);
    r = demux::OpenInput(&ctx_, url_, &kept);
    if (r < 0) return r;
    demux::ProbeStreams(ctx_, fast_parse_);
  }
  av_dict_free(&kept);

  video_index_ = av_find_best_stream(ctx_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  audio_index_ = av_find_best_stream(ctx_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  subtitle_index_ = av_find_best_stream(ctx_, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
  data_index_ = av_find_best_stream(ctx_, AVMEDIA_TYPE_DATA, -1, -1, nullptr, 0);

  if (AVStream* video = GetVideoStream()) {
    // An MP4 edit list hides samples: those no shown frame needs are not
    // handed out, and seeks find their edit (StartInEdit).
    std::vector<StreamIndexEntry> entries = plan_ ? std::vector<StreamIndexEntry>() : ReadStreamIndex(video);
    if (plan_) FitStreamsToPlan();
    // Edits that go back in the file: the other streams keep their own
    // order through a read of their own.
    if (plan_ && plan_->Jumps() && ctx_->nb_streams > 1) OpenOtherStreams();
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
  const int r = aux_ ? ReadMerged(local) : ReadShown(local);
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

int AVDemuxer::ReadShown(AVPacket* local) {
  int r = 0;
  if (plan_ && !plan_started_) {
    r = StartSegment(0, plan_->segments().front());
    if (r < 0) LLOG(ERROR) << url_ << ": the seek to the first edit failed: " << AVErrorToString(r);
  }
  while (true) {
    r = ReadFormatPacket(local);
    if (r >= 0 && (plan_ ? DropByPlan(*local) : SkipVideoPacket(*local))) {
      av_packet_unref(local);
      continue;
    }
    // The file's end with segments still to show: the read goes to the next.
    if (r == AVERROR_EOF && plan_ && !video_ended_ &&
        segment_index_ + 1 < static_cast<int>(plan_->segments().size()) &&
        plan_->segments()[static_cast<size_t>(segment_index_) + 1].seek) {
      const int s = StartSegment(segment_index_ + 1, plan_->segments()[static_cast<size_t>(segment_index_) + 1]);
      if (s >= 0) continue;
      LLOG(ERROR) << url_ << ": the seek to an edit failed: " << AVErrorToString(s);
    }
    break;
  }
  return r;
}

int AVDemuxer::ReadMerged(AVPacket* out) {
  while (!video_next_ && !video_eof_) {
    AVPacket* p = av_packet_alloc();
    CHECK(p != nullptr);
    const int r = ReadShown(p);
    if (r < 0) {
      av_packet_free(&p);
      if (r != AVERROR_EOF) return r;
      video_eof_ = true;
    } else if (p->stream_index != video_index_) {
      av_packet_free(&p);
    } else {
      video_next_ = p;
    }
  }
  while (!aux_next_ && !aux_eof_) {
    AVPacket* p = av_packet_alloc();
    CHECK(p != nullptr);
    const int r = av_read_frame(aux_, p);
    if (r < 0) {
      av_packet_free(&p);
      if (r != AVERROR_EOF) return r;
      aux_eof_ = true;
    } else if (p->stream_index == video_index_ || DropByPlan(*p)) {
      av_packet_free(&p);
    } else {
      aux_next_ = p;
    }
  }
  if (!video_next_ && !aux_next_) return AVERROR_EOF;
  // The earlier of the two reads' next packets, by the time it is decoded.
  const auto when = [&](const AVPacket* p) { return p->dts != AV_NOPTS_VALUE ? p->dts : p->pts; };
  bool video = video_next_ != nullptr;
  if (video_next_ && aux_next_ && when(video_next_) != AV_NOPTS_VALUE && when(aux_next_) != AV_NOPTS_VALUE)
    video = av_compare_ts(when(video_next_), ctx_->streams[video_next_->stream_index]->time_base, when(aux_next_),
                          ctx_->streams[aux_next_->stream_index]->time_base) <= 0;
  AVPacket*& chosen = video ? video_next_ : aux_next_;
  av_packet_move_ref(out, chosen);
  av_packet_free(&chosen);
  return 0;
}

void AVDemuxer::OpenOtherStreams() {
  AVDictionary* dict = nullptr;
  av_dict_set(&dict, "ignore_editlist", "1", 0);
  aux_ = demux::NewFormatContext(&AVDemuxer::InterruptCallback, this);
  const int r = avformat_open_input(&aux_, url_.c_str(), nullptr, &dict);
  av_dict_free(&dict);
  if (r < 0 || aux_->nb_streams != ctx_->nb_streams) {
    LLOG(WARNING) << url_ << ": the other streams are read beside the edited video by one read: "
                  << (r < 0 ? AVErrorToString(r) : std::string("another stream count"));
    if (r >= 0) avformat_close_input(&aux_);
    aux_ = nullptr;
    return;
  }
  // The video by the first read, in the edits' order; the rest in their own.
  for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
    const bool video = static_cast<int>(i) == video_index_;
    aux_->streams[i]->discard = video ? AVDISCARD_ALL : ctx_->streams[i]->discard;
    if (!video) ctx_->streams[i]->discard = AVDISCARD_ALL;
  }
}

void AVDemuxer::DropPending() {
  if (video_next_) av_packet_free(&video_next_);
  if (aux_next_) av_packet_free(&aux_next_);
  video_eof_ = aux_eof_ = false;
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
  if (plan_) {
    AVStream* video = StreamAt(video_index_);
    const AVStream* given = StreamAt(stream_index);
    const AVRational base = stream_index < 0 ? AV_TIME_BASE_Q : given ? given->time_base : video->time_base;
    const int64_t t = (flags & AVSEEK_FLAG_BYTE) ? 0 : av_rescale_q(timestamp, base, video->time_base);
    last_handed_dts_.assign(ctx_->nb_streams, AV_NOPTS_VALUE);
    if (aux_) {
      DropPending();
      const int a = av_seek_frame(aux_, -1, av_rescale_q(t, video->time_base, AV_TIME_BASE_Q), AVSEEK_FLAG_BACKWARD);
      if (a < 0) LLOG(WARNING) << url_ << ": the seek of the other streams failed: " << AVErrorToString(a);
    }
    int index = 0;
    EditListPlan::Segment from;
    if (plan_->SegmentFor(t, &index, &from)) return StartSegment(index, from);
    // Past what the edits show: no more video.
    const int r = StartSegment(static_cast<int>(plan_->segments().size()) - 1, plan_->segments().back());
    video_ended_ = true;
    return r;
  }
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

bool AVDemuxer::FollowEditList(const mp4::Movie& movie) {
  const int v = av_find_best_stream(ctx_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVStream* video = StreamAt(v);
  const mp4::MovieTrack* track = TrackOf(movie, video);
  if (!track || !EditListPlan::Wanted(track->edits) || track->mediaScale == 0) return false;
  // The stream counts in the media's time scale.
  if (video->time_base.num != 1 || static_cast<int64_t>(video->time_base.den) != track->mediaScale) return false;
  std::vector<StoredSample> samples;
  const std::vector<StreamIndexEntry> index = ReadStreamIndex(video);
  samples.reserve(index.size());
  // Presentation times from the composition offsets, as FFmpeg's reader
  // gives them (a negative offset moves the decode times back).
  const int64_t least = track->compositionShift;
  auto run = track->compositionOffsets.begin();
  uint32_t inRun = 0;
  for (const StreamIndexEntry& e : index) {
    while (run != track->compositionOffsets.end() && inRun >= run->first) {
      ++run;
      inRun = 0;
    }
    const int64_t offset = run != track->compositionOffsets.end() ? run->second : 0;
    ++inRun;
    samples.push_back(StoredSample{e.timestamp, e.timestamp - least + offset, e.pos, (e.flags & AVINDEX_KEYFRAME) != 0});
  }
  plan_ = EditListPlan::Make(track->edits, movie.movieScale, track->mediaScale, std::move(samples), &refusal_);
  if (!plan_) return false;
  stream_shift_.assign(ctx_->nb_streams, 0);
  for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
    AVStream* st = ctx_->streams[i];
    const mp4::MovieTrack* t = TrackOf(movie, st);
    if (!t || static_cast<int>(i) == v || t->mediaScale == 0) continue;
    // Another track by its own first media edit, after the empty ones.
    int64_t before = 0;
    for (const mp4::Edit& e : t->edits) {
      if (e.mediaTime == -1) {
        before += e.duration;
        continue;
      }
      stream_shift_[i] = Rescale(before, movie.movieScale, st->time_base) - Rescale(e.mediaTime, t->mediaScale, st->time_base);
      if (e.duration > 0) st->duration = Rescale(e.duration, movie.movieScale, st->time_base);
      break;
    }
  }
  LLOG(INFO) << url_ << ": the video track's edit list of " << track->edits.size() << " entries read as "
             << plan_->segments().size() << " runs";
  return true;
}

void AVDemuxer::FitStreamsToPlan() {
  AVStream* video = StreamAt(video_index_);
  video->start_time = plan_->FirstShown();
  video->duration = std::max<int64_t>(0, plan_->End() - plan_->FirstShown());
  video->nb_frames = plan_->ShownFrames();
  int64_t end = 0;
  for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
    AVStream* st = ctx_->streams[i];
    if (static_cast<int>(i) != video_index_ && st->start_time != AV_NOPTS_VALUE)
      st->start_time = std::max<int64_t>(0, st->start_time + stream_shift_[i]);
    if (st->duration > 0 && st->start_time != AV_NOPTS_VALUE)
      end = std::max(end, av_rescale_q(st->start_time + st->duration, st->time_base, AV_TIME_BASE_Q));
  }
  ctx_->start_time = 0;
  ctx_->duration = end;
  last_handed_dts_.assign(ctx_->nb_streams, AV_NOPTS_VALUE);
}

int AVDemuxer::StartSegment(int index, const EditListPlan::Segment& segment) {
  segment_index_ = index;
  segment_ = segment;
  video_ended_ = false;
  plan_started_ = true;
  DropReadAhead();
  const StoredSample& first = plan_->samples()[static_cast<size_t>(segment.first)];
  return av_seek_frame(ctx_, video_index_, first.dts, AVSEEK_FLAG_BACKWARD);
}

bool AVDemuxer::DropByPlan(AVPacket& packet) {
  const int s = packet.stream_index;
  if (s < 0 || static_cast<size_t>(s) >= stream_shift_.size()) return false;
  if (s != video_index_) {
    const int64_t shift = stream_shift_[s];
    if (packet.pts != AV_NOPTS_VALUE) packet.pts += shift;
    if (packet.dts != AV_NOPTS_VALUE) packet.dts += shift;
    // Media before the edit's start (an encoder's priming samples): decoded,
    // not shown, as FFmpeg's own reading of the edit gives them.
    const AVStream* st = ctx_->streams[s];
    if (packet.pts != AV_NOPTS_VALUE && packet.pts < 0 && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      const int64_t before = std::min<int64_t>(-packet.pts, packet.duration > 0 ? packet.duration : -packet.pts);
      if (packet.duration > 0 && packet.pts + packet.duration <= 0) packet.flags |= AV_PKT_FLAG_DISCARD;
      const int rate = st->codecpar->sample_rate;
      if (rate > 0) {
        const int64_t samples = av_rescale_q(before, st->time_base, AVRational{1, rate});
        if (uint8_t* side = av_packet_new_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, 10)) {
          AV_WL32(side, static_cast<uint32_t>(samples));
          AV_WL32(side + 4, 0);
          side[8] = side[9] = 0;
        }
      }
    }
    // After the video's read went back in the file: what was handed out.
    if (plan_->Jumps() && packet.dts != AV_NOPTS_VALUE) {
      if (last_handed_dts_[s] != AV_NOPTS_VALUE && packet.dts <= last_handed_dts_[s]) return true;
      last_handed_dts_[s] = packet.dts;
    }
    return false;
  }
  if (video_ended_) return true;
  const int i = plan_->SampleAt(packet.pos);
  if (i < 0) {
    if (!unknown_packet_logged_) LLOG(WARNING) << url_ << ": a video packet the index does not hold, left out";
    unknown_packet_logged_ = true;
    return true;
  }
  while (i > segment_.last) {
    const auto& all = plan_->segments();
    if (segment_index_ + 1 >= static_cast<int>(all.size())) {
      video_ended_ = true;
      return true;
    }
    const EditListPlan::Segment& next = all[static_cast<size_t>(segment_index_) + 1];
    if (next.seek) {
      const int r = StartSegment(segment_index_ + 1, next);
      if (r < 0) {
        LLOG(ERROR) << url_ << ": the seek to an edit failed: " << AVErrorToString(r);
        video_ended_ = true;
      }
      return true;
    }
    ++segment_index_;
    segment_ = next;
  }
  if (i < segment_.first) return true;
  int64_t pts = 0;
  const StoredSample& sample = plan_->samples()[static_cast<size_t>(i)];
  if (packet.pts != AV_NOPTS_VALUE && packet.pts != sample.pts && !unknown_packet_logged_) {
    LLOG(WARNING) << url_ << ": sample " << i << " is stored at " << packet.pts << ", its composition offset gives "
                  << sample.pts;
    unknown_packet_logged_ = true;
  }
  if (plan_->ShownTime(segment_, i, &pts)) {
    packet.pts = pts;
    packet.flags &= ~AV_PKT_FLAG_DISCARD;
  } else {
    packet.pts = plan_->Moved(segment_, sample.pts);
    packet.flags |= AV_PKT_FLAG_DISCARD;
  }
  packet.dts = std::min(packet.pts, plan_->Moved(segment_, sample.dts));
  return false;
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
  if (aux_) {
    DropPending();
    if (aux_->pb) avio_flush(aux_->pb);
    avformat_flush(aux_);
  }
}

void AVDemuxer::Close() {
  if (!closed_) {
    std::shared_ptr<IOSource> source;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      source = byte_source_;
    }
    DropReadAhead();
    DropPending();
    if (aux_) avformat_close_input(&aux_);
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
