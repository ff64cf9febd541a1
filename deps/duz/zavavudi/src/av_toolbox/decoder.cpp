/*
 * Drives an FFmpeg decoder through open, send, receive and flush, and repairs timestamps on the
 * way out. SendPacket queues the times of accepted video packets, and ReceiveFrame takes one off
 * per video frame, to give reordered frames rising times where the stream stores only decode
 * times. Audio frames without a pts get one counted on from the frame before.
 */
#include "av_toolbox/decoder.h"

#include <cstring>

extern "C" {
#include <libavutil/dict.h>
}

#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/h26x_param_sets.h"
#include "llog/llog.h"

namespace cor {

Decoder::Decoder(std::shared_ptr<AVCodecContext> ctx) : dec_ctx_(std::move(ctx)) {
  CHECK(dec_ctx_ != nullptr);
}

Decoder::~Decoder() = default;

int Decoder::Open() {
  const AVPixelFormat remembered = dec_ctx_->pix_fmt;
  AVDictionary* options = nullptr;
  if (gpuCopy_) av_dict_set(&options, "gpu_copy", "on", 0);
  const AVCodec* codec = dec_ctx_->codec;
  if (codec && codec->wrapper_name && std::strcmp(codec->wrapper_name, "cuvid") == 0) {
    // Without B-frames 10 surfaces are enough; when they cannot be ruled out, frames are held
    // longer for reordering and the pool is 25.
    int pool = 10;
    if (!CanReduceSurfacePoolSize(dec_ctx_.get(), dec_ctx_->extradata, dec_ctx_->extradata_size)) {
      pool = 25;
      LLOG(INFO) << "cuvid can't reduce pool size as bframe maybe exist. default surface pool size: "
                 << pool;
    }
    av_dict_set_int(&options, "surfaces", pool, 0);
  }
  int r = avcodec_open2(dec_ctx_.get(), codec, &options);
  av_dict_free(&options);
  // Opening may change pix_fmt, so for the decoder named hevc the format chosen before the open is
  // put back.
  if (r >= 0 && dec_ctx_->codec && std::strcmp(dec_ctx_->codec->name, "hevc") == 0) {
    dec_ctx_->pix_fmt = remembered;
  }
  if (r < 0) LLOG(ERROR) << "avcodec open failed:" << AVErrorToString(r);
  return r;
}

// Looks at the SPS that the first PPS refers to. Extradata that cannot be parsed or lacks that SPS
// gives false, the cautious answer; codecs other than H.264 and HEVC give true.
bool Decoder::CanReduceSurfacePoolSize(const AVCodecContext* ctx, const uint8_t* extradata,
                                       int size) {
  const int id = ctx->codec ? ctx->codec->id : ctx->codec_id;
  if (id != AV_CODEC_ID_H264 && id != AV_CODEC_ID_HEVC) return true;
  H26xParamSets sets;
  bool ok = ParseH26xExtradata(id, extradata, size, &sets);
  const H26xSps* sps = nullptr;
  if (ok && !sets.pps.empty()) {
    auto it = sets.sps.find(sets.pps.begin()->second.sps_id);
    if (it != sets.sps.end()) sps = &it->second;
  }
  if (!sps) {
    LLOG(WARNING) << "h264/h265 extradata parse failed or no sps found. we assume video has bframes";
    return false;
  }
  // H.264 with a single reference frame is taken as free of B-frames, so max_num_ref_frames 1
  // allows the small pool and 4 does not. HEVC states its reordering directly.
  bool may_have_bframes =
      id == AV_CODEC_ID_H264 ? sps->max_num_ref_frames > 1 : sps->max_num_reorder_pics != 0;
  return !may_have_bframes;
}

int Decoder::SendPacket(const std::shared_ptr<AVPacket>& in_pkt) {
  CHECK(in_pkt != nullptr);
  if (!firstPacketSent_) {
    if (!(in_pkt->flags & AV_PKT_FLAG_KEY)) LLOG(ERROR) << "first packet send to decoder is not key frame";
    firstPacketSent_ = true;
  }
  int r = avcodec_send_packet(dec_ctx_.get(), in_pkt.get());
  if (r == 0) {
    // Noted only after the decoder has accepted the packet; one refused with EAGAIN and sent again
    // would otherwise be queued twice.
    if (dec_ctx_->codec_type == AVMEDIA_TYPE_VIDEO) NotePacketTime(*in_pkt);
    return 0;
  }
  if (r == AVERROR(EAGAIN)) {
    LLOG(VERBOSE) << "send_packet error EAGAIN";
  } else {
    LLOG(ERROR) << "send_packet err, code:" << r << ", desc:" << AVErrorToString(r);
  }
  return r;
}

int Decoder::SendEOF() { return avcodec_send_packet(dec_ctx_.get(), nullptr); }

int Decoder::ReceiveFrame(std::shared_ptr<AVFrame>& out) {
  std::shared_ptr<AVFrame> frame = NewAVFrame();
  int r = avcodec_receive_frame(dec_ctx_.get(), frame.get());
  if (r == 0) {
    if (dec_ctx_->codec_type == AVMEDIA_TYPE_AUDIO) {
      if (!audioPtsStarted_) {
        nextAudioPts_ = frame->pts;
        audioPtsStarted_ = true;
      }
      if (frame->pts == AV_NOPTS_VALUE && nextAudioPts_ != AV_NOPTS_VALUE) frame->pts = nextAudioPts_;
      // A frame's own pts restarts the count. In a 1/1000 time base, 1024 samples at 48000 Hz from
      // pts 1000 make the next expected pts 1021.
      if (frame->pts != AV_NOPTS_VALUE && frame->sample_rate > 0) {
        nextAudioPts_ = frame->pts + av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate},
                                                  dec_ctx_->pkt_timebase);
      }
    } else if (dec_ctx_->codec_type == AVMEDIA_TYPE_VIDEO) {
      KeepBestEffortTime(*frame);
    }
    out = frame;
  } else if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) {
    LLOG(ERROR) << "receive frame err, code" << r << " , desc:" << AVErrorToString(r);
  }
  return r;
}

void Decoder::NotePacketTime(const AVPacket& packet) {
  // A discarded packet (before an edit's start) gives no frame.
  if (packet.flags & AV_PKT_FLAG_DISCARD) return;
  // One packet whose pts and dts differ shows that the stream has real presentation times, which
  // ends the use of queued packet times.
  if (packet.pts != packet.dts && packet.pts != AV_NOPTS_VALUE && packet.dts != AV_NOPTS_VALUE)
    timesOnlyDecodeOrder_ = false;
  const int64_t t = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
  if (t == AV_NOPTS_VALUE) return;
  packetTimes_.push_back(t);
  // Frames the decoder drops (damaged ones) leave their times behind.
  constexpr size_t kMostPending = 64;
  while (packetTimes_.size() > kMostPending) packetTimes_.pop_front();
}

void Decoder::KeepBestEffortTime(AVFrame& frame) {
  int64_t t = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
  int64_t packetTime = AV_NOPTS_VALUE;
  // A time is taken off even if it goes unused, to keep the queue in step with the frames.
  if (!packetTimes_.empty()) {
    packetTime = packetTimes_.front();
    packetTimes_.pop_front();
  }
  // Stored times that are the decode order's, with frames reordered: the
  // frames in display order take the packets' times in turn.
  if (timesOnlyDecodeOrder_ && dec_ctx_->has_b_frames > 0 && packetTime != AV_NOPTS_VALUE) t = packetTime;
  // Drained frames carry no packet time, and FFmpeg's guess falls back on
  // their stored pts, which go back in such a stream.
  if (t != AV_NOPTS_VALUE && lastVideoPts_ != AV_NOPTS_VALUE && t <= lastVideoPts_ &&
      frame.pkt_dts == AV_NOPTS_VALUE && frame.pkt_duration > 0) {
    // After a frame at 200, a drained frame of duration 40 that claims 160 is moved to 240.
    t = lastVideoPts_ + frame.pkt_duration;
  }
  frame.pts = t;
  frame.best_effort_timestamp = t;
  if (t != AV_NOPTS_VALUE) lastVideoPts_ = t;
}

void Decoder::Flush() {
  firstPacketSent_ = false;
  lastVideoPts_ = AV_NOPTS_VALUE;
  packetTimes_.clear();
  avcodec_flush_buffers(dec_ctx_.get());
}

}  // namespace cor
