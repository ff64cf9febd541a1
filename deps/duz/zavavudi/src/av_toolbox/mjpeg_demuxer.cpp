/*
 * Demuxes a bare sequence of JPEG images, which has no container index or timing of its own. A
 * scan reads the file once, lets a parser find the frame borders and records the offset and size
 * of each frame in index_; NextPacket and Seek then work from that index through a separate read
 * source. Timestamps are made up from the frame number and the configured rate. The scan runs in
 * Open, or in the first NextPacket or Seek when fast parsing is on. Most failures are kept in
 * sticky_error_ and returned again by later calls. Interrupt may come from another thread, so each
 * source slot has its own mutex.
 */
#include "av_toolbox/mjpeg_demuxer.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include "av_toolbox/av_demuxer.h"
#include "av_toolbox/av_io_source.h"
#include "av_toolbox/buffered_io_source.h"
#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/packet_util.h"
#include "demux_common.h"
#include "llog/llog.h"

namespace cor {
namespace {

constexpr int kScanChunk = 10240;

}  // namespace

// ---- CodecParser -----------------------------------------------------------

CodecParser::CodecParser(int codec_id) {
  const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(codec_id));
  // A constructor cannot return an error, so a codec without a decoder just ends setup early.
  // Callers have to ask IsValid, and Feed refuses to run without it.
  if (!codec) return;
  codec_ctx_ = avcodec_alloc_context3(codec);
  if (codec_ctx_) parser_ = av_parser_init(codec_id);
}

CodecParser::~CodecParser() {
  avcodec_free_context(&codec_ctx_);
  if (parser_) av_parser_close(parser_);
}

int CodecParser::Feed(const uint8_t* data, int size,
                      std::vector<std::shared_ptr<AVPacket>>* packets, int* frames) {
  if (!IsValid()) return AVERROR(EINVAL);
  int remaining = size;
  const uint8_t* p = data;
  // The test is >= 0 so that a call with size 0 enters the loop. Such a call flushes the parser,
  // which holds back the last frame because it normally sees the end of a frame only when more
  // data follows.
  while (remaining >= 0) {
    uint8_t* out = nullptr;
    int out_size = 0;
    // The last argument is the position of p in the whole stream. With 10240 bytes fed earlier and
    // 4000 of this chunk used, it is 14240. The parser derives frame offsets from it.
    const int used = av_parser_parse2(parser_, codec_ctx_, &out, &out_size, p, remaining,
                                      AV_NOPTS_VALUE, AV_NOPTS_VALUE, fed_ + size - remaining);
    if (used < 0) return used;
    if (out_size > 0) {
      if (frames) ++*frames;
      if (packets) {
        auto pkt = NewPacketFromBuf(out, out_size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, true, 0);
        // This offset ends up in index_ and is what the read source later seeks to, so it must
        // count from the start of the file.
        pkt->pos = parser_->frame_offset;
        packets->push_back(pkt);
      }
    }
    remaining -= used;
    // Normal input stops once it is used up. A flush goes on while frames still come out and stops
    // at the first empty result.
    if (remaining <= 0 && (size != 0 || out_size <= 0)) break;
    if (used == 0 && out_size <= 0) break;  // no progress: never spin on odd input
    if (p) p += used;
  }
  fed_ += size;
  return 0;
}

int CodecParser::Parse(const uint8_t* data, int size,
                       std::vector<std::shared_ptr<AVPacket>>& packets) {
  return Feed(data, size, &packets, nullptr);
}

// Counts from offset 0 and puts fed_ back afterwards. The second, empty Feed brings out the last
// frame, which would otherwise be missing from the count.
int CodecParser::CountFrames(const uint8_t* data, int size) {
  int frames = 0;
  const int64_t saved = fed_;
  fed_ = 0;
  int r = Feed(data, size, nullptr, &frames);
  if (r == 0) r = Feed(nullptr, 0, nullptr, &frames);
  fed_ = saved;
  return r < 0 ? r : frames;
}

// ---- MjpegDemuxer ----------------------------------------------------------

MjpegDemuxer::MjpegDemuxer(const std::string& url, int64_t scan_limit, int64_t network_id)
    : url_(url), scan_limit_(scan_limit), network_id_(network_id) {}

MjpegDemuxer::~MjpegDemuxer() { Close(); }

int MjpegDemuxer::InterruptCallback(void* opaque) {
  // FFmpeg polls this during blocking I/O and gives up when it returns nonzero.
  return static_cast<MjpegDemuxer*>(opaque)->interrupted_.load() ? 1 : 0;
}

void MjpegDemuxer::SetReadBufferOptions(int buffer_size, int reserve,
                                        const BufferIOListener& listener) {
  buffer_.Set(buffer_size, reserve, listener);
}

void MjpegDemuxer::ReleaseBuffer(int value) {
  std::shared_ptr<IOSource> source;
  {
    std::lock_guard<std::mutex> lock(open_mutex_);
    source = open_source_;
  }
  // Called on a copy after the lock is released, so a slow source cannot hold up Interrupt, which
  // needs the same mutex.
  if (source) source->ReleaseBuffer(value);
}

AVStream* MjpegDemuxer::GetVideoStream() {
  return (ctx_ && ctx_->nb_streams >= 1) ? ctx_->streams[0] : nullptr;
}

bool MjpegDemuxer::GetMetadata(const std::string& key, std::string* value) {
  return GetFormatMetadata(ctx_, key, value);
}

std::map<std::string, std::string> MjpegDemuxer::GetAllMetadata() {
  return GetAllFormatMetadata(ctx_);
}

int64_t MjpegDemuxer::GetVideoDuration() {
  AVStream* st = GetVideoStream();
  if (!st) return -1;
  // A raw JPEG sequence carries no duration; never rescale the "unset" value.
  if (st->duration == AV_NOPTS_VALUE) return -1;
  // Converts to milliseconds: 50 ticks of 1/25 second give 2000.
  return av_rescale_q(st->duration, st->time_base, AVRational{1, 1000});
}

int MjpegDemuxer::Open(const std::map<std::string, std::string>* options,
                       const std::shared_ptr<IOSource>& source) {
  // Kept for OpenReadIO, which reads the packets from this source later on.
  caller_source_ = source;
  AVDictionary* dict =
      demux::NewOptions(options, std::to_string(frame_rate_), network_id_, "MjpegDemuxer");
  ctx_ = demux::NewFormatContext(&MjpegDemuxer::InterruptCallback, this);

  if (source) {
    LLOG(INFO) << "use custom iosource demux.";
    if (demux::StoreSourceOrCancel(open_mutex_, open_source_, source, interrupted_, &ctx_, &dict))
      return AVERROR_EXIT;
    // IsSeekable may block on a buffered source; Interrupt needs the mutex meanwhile.
    ctx_->pb = demux::NewSourceIOContext(source.get(), source->IsSeekable());
  }

  int r = demux::OpenInput(&ctx_, url_, &dict);
  if (r < 0) {
    std::lock_guard<std::mutex> lock(open_mutex_);
    open_source_.reset();
    sticky_error_ = r;
    return r;
  }
  demux::ProbeStreams(ctx_, fast_parse_);

  if (ctx_->nb_streams >= 1) {
    // The images carry no frame rate, so whatever the probe guessed is replaced by the configured
    // one.
    const AVRational q = av_d2q(frame_rate_, 100000);
    ctx_->streams[0]->avg_frame_rate = q;
    ctx_->streams[0]->r_frame_rate = q;
  } else {
    LLOG(ERROR) << "no video stream";
    r = AVERROR_INVALIDDATA;
  }
  if (ctx_->pb) avio_flush(ctx_->pb);
  // Drops packets that were buffered while probing. Packets are later read from read_source_ and
  // not through ctx_.
  avformat_flush(ctx_);
  if (r == 0 && !fast_parse_) r = ScanAllFrames();
  sticky_error_ = r;
  return r;
}

int MjpegDemuxer::ScanAllFrames() {
  // Set before the work starts, so a scan is attempted once even if it fails.
  scanned_ = true;
  // The scan opens the URL on its own, so it does not move the position of the source the caller
  // passed in.
  auto scan = std::make_shared<AVIOSource>(url_, 1, AVIO_FLAG_READ, network_id_);
  {
    std::lock_guard<std::mutex> lock(scan_mutex_);
    // Published in its slot so that Interrupt can reach a Read that is blocking the scan.
    scan_source_ = scan;
  }
  auto release = [&] {
    std::lock_guard<std::mutex> lock(scan_mutex_);
    scan_source_.reset();
  };
  CodecParser parser(AV_CODEC_ID_MJPEG);
  if (!parser.IsValid()) {
    LLOG(ERROR) << "failed open mjpeg parser to parse frame count";
    release();
    return 0;
  }
  // FFmpeg parsers may read a little past the end of their input, so the buffer has extra room.
  // That room is zeroed again after each read, since a short read leaves old bytes behind the new
  // ones.
  std::vector<uint8_t> chunk(kScanChunk + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  int64_t bytes_read = 0;
  bool end = false;
  std::vector<std::shared_ptr<AVPacket>> packets;
  int result = 0;
  for (;;) {
    if (interrupted_) {
      result = AVERROR_EXIT;
      break;
    }
    packets.clear();
    int want = kScanChunk;
    const uint8_t* feed = nullptr;
    int feed_size = 0;
    // A limit below 1 means the whole file. With a limit of 25000 and full reads the sizes are
    // 10240, 10240 and 4520; the next one is 0 and ends the scan.
    if (scan_limit_ >= 1) want = static_cast<int>(std::min<int64_t>(kScanChunk, scan_limit_ - bytes_read));
    if (want < 1) {
      end = true;
    } else {
      const int n = scan->Read(chunk.data(), want);
      if (n > 0) {
        bytes_read += n;
        std::memset(chunk.data() + n, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        feed = chunk.data();
        feed_size = n;
      } else {
        end = true;
      }
    }
    // On the final round feed is null and its size is 0, which flushes the last frame out of the
    // parser.
    const int r = parser.Parse(feed, feed_size, packets);
    if (r < 0) {
      LLOG(ERROR) << "failed parse mjpeg file: " << AVErrorToString(r);
      result = r;
      break;
    }
    for (const auto& p : packets) index_.push_back(IndexEntry{p->pos, p->size});
    if (end) break;
  }
  release();
  return result;
}

int MjpegDemuxer::OpenReadIO() {
  if (caller_source_) {
    // Open has already read from the caller's source while probing, so it must be moved back to
    // read_pos_. A source that cannot seek cannot serve packets.
    if (!caller_source_->IsSeekable()) {
      LLOG(ERROR) << "seek not support, can't resume position";
      return AVERROR(EIO);
    }
    caller_source_->Seek(read_pos_, SEEK_SET);
  }
  std::shared_ptr<IOSource> source;
  if (buffer_.set) {
    source = demux::NewBufferedSource(caller_source_, buffer_.buffer_size, buffer_.reserve, buffer_.listener, url_,
                                      network_id_);
  } else if (caller_source_) {
    LLOG(INFO) << "use custom iosource demux.";
    source = caller_source_;
  } else {
    source = std::make_shared<AVIOSource>(url_, 0, AVIO_FLAG_READ, network_id_);
  }
  std::lock_guard<std::mutex> lock(read_mutex_);
  read_source_ = source;
  if (interrupted_) source->Interrupt();  // an Interrupt that came before the slot was filled
  return 0;
}

int MjpegDemuxer::NextPacket(std::shared_ptr<AVPacket>& packet) {
  // The order matters: a kept error comes first, then the index has to exist, and then the read
  // source has to be open.
  if (sticky_error_ != 0) return sticky_error_;
  if (!scanned_) {
    if (int r = ScanAllFrames(); r != 0) return sticky_error_ = r;
  }
  if (!read_source_) {
    if (int r = OpenReadIO(); r != 0) return sticky_error_ = r;
  }
  // The end is not stored in sticky_error_, so a Seek back after the last frame works.
  if (packet_index_ >= index_.size()) return AVERROR_EOF;
  const IndexEntry entry = index_[packet_index_];
  // Frames that follow each other directly need no seek. One is made only when the index has a
  // gap, for example when there are bytes between two images.
  if (entry.offset != read_pos_) {
    LLOG(WARNING) << "mjpeg packet not continious, pkt index: " << packet_index_
                  << ", real pos: " << entry.offset << ", read pos: " << read_pos_;
    if (read_source_->Seek(entry.offset, SEEK_SET) != entry.offset) {
      sticky_error_ = AVERROR(EIO);
      return sticky_error_;
    }
    read_pos_ = entry.offset;
  }
  auto pkt = NewPacket();
  if (av_new_packet(pkt.get(), entry.size) < 0) return sticky_error_ = AVERROR(ENOMEM);
  int got = 0;
  int last = 0;
  // A source may deliver less than was asked for, so reading goes on until the frame is complete
  // or the source stops.
  while (got < entry.size) {
    last = read_source_->Read(pkt->data + got, entry.size - got);
    if (last <= 0) break;
    got += last;
  }
  if (got == entry.size) {
    AVStream* st = GetVideoStream();
    const AVRational tb = st ? st->time_base : AVRational{1, frame_rate_};
    pkt->pos = entry.offset;
    // The frame number is the clock. At 25 frames per second and a time base of 1/1000, frame 50
    // gets 2000 and a duration of 40.
    pkt->pts = pkt->dts = av_rescale_q(static_cast<int64_t>(packet_index_),
                                       AVRational{1, frame_rate_}, tb);
    pkt->duration = av_rescale_q(1, AVRational{1, frame_rate_}, tb);
    // Each JPEG decodes without its neighbours, so every packet is a key frame.
    pkt->flags |= AV_PKT_FLAG_KEY;
    pkt->stream_index = 0;
    packet = pkt;
    read_pos_ += entry.size;
    ++packet_index_;
    return 0;
  }
  // Position and index have not moved and the error is not kept, so the next call tries the same
  // frame again. A frame that breaks off partway is a lasting error instead.
  if (got == 0 && last < 0) return last;  // end of input or an error, nothing consumed
  LLOG(ERROR) << "expect size: " << entry.size << ", got: " << got;
  read_pos_ += got;
  ++packet_index_;
  sticky_error_ = AVERROR_INVALIDDATA;
  return sticky_error_;
}

// The stream index and the flags are ignored: there is one stream, and any frame can be a seek
// target.
int MjpegDemuxer::Seek(int, int64_t timestamp, int) {
  if (sticky_error_ != 0) return sticky_error_;
  if (!scanned_) {
    if (int r = ScanAllFrames(); r != 0) return sticky_error_ = r;
  }
  if (!read_source_) {
    if (int r = OpenReadIO(); r != 0) return sticky_error_ = r;
  }
  if (index_.empty()) return 0;
  AVStream* st = GetVideoStream();
  const AVRational tb = st ? st->time_base : AVRational{1, frame_rate_};
  int64_t frame = av_rescale_q(timestamp, tb, AVRational{1, frame_rate_});
  // A time before the start goes to the first frame and one past the end to the last. The empty
  // index was ruled out above, so the upper bound is at least 0.
  frame = std::clamp<int64_t>(frame, 0, static_cast<int64_t>(index_.size()) - 1);
  const int64_t offset = index_[frame].offset;
  if (read_source_->Seek(offset, SEEK_SET) != offset) {
    sticky_error_ = AVERROR(EIO);
    return sticky_error_;
  }
  // Updated only after the source has really moved, so read_pos_ keeps matching it.
  read_pos_ = offset;
  packet_index_ = static_cast<uint64_t>(frame);
  return 0;
}

void MjpegDemuxer::Interrupt() {
  // Set before the slots are read. OpenReadIO fills its slot first and tests the flag second, so
  // whichever side comes later still interrupts the source.
  interrupted_ = true;
  std::shared_ptr<IOSource> scan, open, read;
  {
    std::lock_guard<std::mutex> lock(scan_mutex_);
    scan = scan_source_;
  }
  {
    std::lock_guard<std::mutex> lock(open_mutex_);
    open = open_source_;
  }
  {
    std::lock_guard<std::mutex> lock(read_mutex_);
    read = read_source_;
  }
  // The sources are interrupted after all the mutexes are released; the local copies keep them
  // alive meanwhile.
  if (scan) scan->Interrupt();
  if (open) open->Interrupt();
  if (read) read->Interrupt();
}

void MjpegDemuxer::Close() {
  if (closed_) return;
  std::shared_ptr<IOSource> open;
  {
    std::lock_guard<std::mutex> lock(open_mutex_);
    open = open_source_;
  }
  // The input is closed first, while the local copy still holds the source that its I/O context
  // reads from.
  demux::CloseInput(&ctx_, open != nullptr);
  // Interrupt copies each slot under its mutex; clearing them under the same
  // mutexes keeps it from touching a source that is going away.
  {
    std::lock_guard<std::mutex> lock(open_mutex_);
    open_source_.reset();
  }
  {
    std::lock_guard<std::mutex> lock(read_mutex_);
    read_source_.reset();
  }
  {
    std::lock_guard<std::mutex> lock(scan_mutex_);
    scan_source_.reset();
  }
  closed_ = true;
}

}  // namespace cor
