/*
 * Turns raw frames into compressed packets through two encoders used the same way: open, send
 * frames, receive packets, signal the end, then receive until AVERROR_EOF. One hands the work to
 * libavcodec and passes its return codes on. The other calls a ProRes library directly, so it
 * keeps its own packet queue, frame counter, end flag and sticky error. The mapping functions
 * between them turn FFmpeg rate and colour values into the codes written as ProRes properties when
 * that encoder opens.
 */
#include "av_toolbox/encoder.h"

#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/packet_util.h"
#include "llog/llog.h"

namespace cor {

Encoder::Encoder(const std::shared_ptr<AVCodecContext>& ctx) : ctx_(ctx) {}

Encoder::~Encoder() {
  if (bufferPkt_) av_packet_free(&bufferPkt_);
}

int Encoder::Open() {
  int ret = avcodec_open2(ctx_.get(), ctx_->codec, nullptr);
  if (ret < 0) {
    LLOG(ERROR) << "avcodec open encoder:" << avcodec_get_name(ctx_->codec_id)
                << " failed:" << AVErrorToString(ret);
  }
  // Allocated once and reused by each ReceivePacket; a repeated Open keeps the packet it has.
  if (!bufferPkt_) bufferPkt_ = av_packet_alloc();
  CHECK(bufferPkt_ != nullptr);
  return ret;
}

int Encoder::SendFrame(const std::shared_ptr<AVFrame>& in_frame) {
  CHECK(in_frame != nullptr);
  auto frame = CloneAVFrame(in_frame);
  // A picture type left by a decoder would be taken by libavcodec encoders as a request for that
  // frame type, so it is cleared and the encoder chooses. The write goes to the clone, not through
  // the caller's pointer.
  frame->pict_type = AV_PICTURE_TYPE_NONE;
  int ret = avcodec_send_frame(ctx_.get(), frame.get());
  // The frame was not taken: the caller has to drain packets and send the same frame again.
  if (ret == AVERROR(EAGAIN)) {
    LLOG(WARNING) << "send frame err EAGAIN, you should receive pkt first";
  } else if (ret < 0) {
    LLOG(WARNING) << "send frame err:" << AVErrorToString(ret);
  }
  return ret;
}

// A null frame puts libavcodec into draining: ReceivePacket then yields the delayed packets and
// finally AVERROR_EOF.
int Encoder::SendEndOfStream() { return avcodec_send_frame(ctx_.get(), nullptr); }

int Encoder::ReceivePacket(std::shared_ptr<AVPacket>& packet) {
  int ret = avcodec_receive_packet(ctx_.get(), bufferPkt_);
  if (ret >= 0) {
    auto out = NewPacket();
    // Moves the reference into the new packet and leaves bufferPkt_ blank, ready for the next
    // call.
    av_packet_move_ref(out.get(), bufferPkt_);
    packet = out;
    return ret;
  }
  packet.reset();
  // "Try again" and the end of stream after a flush are the normal answers.
  if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
    LLOG(WARNING) << "receive pkt warning:" << AVErrorToString(ret);
  return ret;
}

// Matches numerator and denominator exactly, without reducing: 30000/1001 gives 4 and 30/1 gives
// 5, but 60/2 gives 0. On 0, Open leaves the frame rate property unset.
int GetProresFrameRate(AVRational r) {
  static constexpr struct {
    int num, den, code;
  } kRates[] = {{24000, 1001, 1}, {24, 1, 2},          {25, 1, 3},   {30000, 1001, 4},
                {30, 1, 5},       {50, 1, 6},          {60000, 1001, 7}, {60, 1, 8},
                {100, 1, 9},      {120000, 1001, 10}, {120, 1, 11}};
  for (const auto& e : kRates)
    if (e.num == r.num && e.den == r.den) return e.code;
  return 0;
}

// A result of 2 means unspecified, also for values with no mapping; Open does not write the
// property then.
int GetProresColorPrimaries(int v) {
  switch (v) {
    case AVCOL_PRI_BT709: return 1;
    case AVCOL_PRI_UNSPECIFIED: return 2;
    case AVCOL_PRI_BT470BG: return 5;
    case AVCOL_PRI_SMPTE170M: return 6;
    case AVCOL_PRI_BT2020: return 9;
    default: {
      const char* name = av_color_primaries_name(static_cast<AVColorPrimaries>(v));
      LLOG(INFO) << "unsupported color primaries " << (name ? name : "unknown");
      return 2;
    }
  }
}

int GetProresTransferFunction(int v) {
  switch (v) {
    // These curves share one code, so the result is not always FFmpeg's own number:
    // AVCOL_TRC_BT2020_10 is 14 there and becomes 1 here. Curves such as PQ and HLG fall to the
    // default and give 2.
    case AVCOL_TRC_BT709:
    case AVCOL_TRC_GAMMA28:
    case AVCOL_TRC_SMPTE170M:
    case AVCOL_TRC_SMPTE240M:
    case AVCOL_TRC_BT2020_10:
    case AVCOL_TRC_BT2020_12:
      return 1;
    case AVCOL_TRC_UNSPECIFIED: return 2;
    default: {
      const char* name = av_color_transfer_name(static_cast<AVColorTransferCharacteristic>(v));
      LLOG(INFO) << "unsupported transfer characteristic " << (name ? name : "unknown");
      return 2;
    }
  }
}

int GetProresYCBCRMatrix(int v) {
  switch (v) {
    case AVCOL_SPC_BT709: return 1;
    case AVCOL_SPC_UNSPECIFIED: return 2;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return 6;
    case AVCOL_SPC_BT2020_NCL: return 9;
    default: {
      const char* name = av_color_space_name(static_cast<AVColorSpace>(v));
      LLOG(INFO) << "unsupported matrix coefficients " << (name ? name : "unknown");
      return 2;
    }
  }
}

namespace {
// FFmpeg's name functions return null for values they don't know, and a null string must not be
// streamed into the log.
const char* NameOr(const char* name) { return name ? name : "unknown"; }
}  // namespace

// Fixes the format fields of the shared context. Width, height, frame rate and time base are not
// set here and must come from the caller, since Open and SendFrame depend on them.
ProresEncoder::ProresEncoder(const std::shared_ptr<AVCodecContext>& ctx) : enc_ctx_(ctx) {
  enc_ctx_->codec_id = AV_CODEC_ID_PRORES;
  enc_ctx_->codec_type = AVMEDIA_TYPE_VIDEO;
  enc_ctx_->codec_tag = MKTAG('a', 'p', 'c', 'n');
  enc_ctx_->profile = 2;
  // A packed format with a single plane, which is why SendFrame passes only data[0] and
  // linesize[0].
  enc_ctx_->pix_fmt = AV_PIX_FMT_UYVY422;
  enc_ctx_->bits_per_raw_sample = 8;
  enc_ctx_->color_range = AVCOL_RANGE_MPEG;
  enc_ctx_->sample_aspect_ratio = AVRational{1, 1};
  enc_ctx_->field_order = AV_FIELD_PROGRESSIVE;
  LLOG(INFO) << "Use official Apple Prores Encoder. profile " << enc_ctx_->profile << " pix_fmt: "
             << static_cast<int>(enc_ctx_->pix_fmt) << " width " << enc_ctx_->width << " height "
             << enc_ctx_->height;
}

ProresEncoder::~ProresEncoder() {
  if (encoder_) PRCloseEncoder(encoder_);
  packets_.clear();
}

int ProresEncoder::Open() {
  if (encoder_) {
    LLOG(INFO) << "encoder already opened ";
    return 0;
  }
  PREncoderRef encoder = PROpenEncoder(0, 0);
  AVCodecContext* c = enc_ctx_.get();
  frameRate_ = GetProresFrameRate(c->framerate);
  if (frameRate_ != 0) {
    int32_t v = frameRate_;
    PRSetEncoderProperty(encoder, kProresPropertyFrameRate, 4, &v);
  }
  // Guesses from the picture size only when all three values are unspecified; one known value
  // leaves the others alone. 1920x1080 and 1280x720 become BT.709, 720x576 becomes SMPTE 170M. The
  // guess is written to the context, so other holders of it see it too.
  if (c->color_primaries == AVCOL_PRI_UNSPECIFIED && c->color_trc == AVCOL_TRC_UNSPECIFIED &&
      c->colorspace == AVCOL_SPC_UNSPECIFIED) {
    const bool hd = (c->width >= 1920 && c->height >= 1080) || (c->width == 1280 && c->height == 720);
    c->color_primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    LLOG(WARNING) << "color primaries unspecified, assuming "
                  << NameOr(av_color_primaries_name(c->color_primaries));
    if (c->color_primaries == AVCOL_PRI_BT709) {
      c->colorspace = AVCOL_SPC_BT709;
      c->color_trc = AVCOL_TRC_BT709;
    } else {
      c->colorspace = AVCOL_SPC_SMPTE170M;
      c->color_trc = AVCOL_TRC_BT709;
    }
  }
  LLOG(WARNING) << "prores encode with colr: " << NameOr(av_color_primaries_name(c->color_primaries))
                << ", " << NameOr(av_color_transfer_name(c->color_trc)) << ", "
                << NameOr(av_color_space_name(c->colorspace));
  const int32_t primaries = GetProresColorPrimaries(c->color_primaries);
  const int32_t transfer = GetProresTransferFunction(c->color_trc);
  const int32_t matrix = GetProresYCBCRMatrix(c->colorspace);
  LLOG(INFO) << "Prores configure property FrameRate " << frameRate_ << " color_primaries "
             << primaries << " TransferCharacteristic " << transfer << " MatrixCoefficients "
             << matrix;
  if (primaries != 2) PRSetEncoderProperty(encoder, kProresPropertyColorPrimaries, 4, &primaries);
  if (transfer != 2) PRSetEncoderProperty(encoder, kProresPropertyTransfer, 4, &transfer);
  if (matrix != 2) PRSetEncoderProperty(encoder, kProresPropertyMatrix, 4, &matrix);
  // SendFrame allocates each packet with this size, so Open has to come first.
  maxFrameSize_ = PRGetCompressedFrameSize(codecType_, c->width, c->height);
  LLOG(INFO) << "prores PRGetCompressedFrameSize " << maxFrameSize_;
  // Set last, as a non-null handle is what marks the encoder as opened.
  encoder_ = encoder;
  return 0;
}

int ProresEncoder::SendFrame(const std::shared_ptr<AVFrame>& frame) {
  if (frame) {
    CHECK(frame->format == enc_ctx_->pix_fmt);
    CHECK_EQ(frame->width, enc_ctx_->width);
    CHECK_EQ(frame->height, enc_ctx_->height);
  }
  // At most four packets wait: a send with three queued is accepted, one with four gets EAGAIN
  // until ReceivePacket takes one.
  if (packets_.size() > 3) return AVERROR(EAGAIN);
  if (!frame) {
    LLOG(ERROR) << "SendFrame nullptr, input_end";
    return 0;
  }
  if (libraryError_ != 0) return AVERROR_EXTERNAL;
  PRSourceDesc src;
  src.baseAddr = frame->data[0];
  src.rowBytes = frame->linesize[0];
  src.pixelFormat = kProresPixelFormat2vuy;
  src.width = frame->width;
  src.height = frame->height;
  auto packet = NewPacket();
  int ret = av_new_packet(packet.get(), maxFrameSize_);
  CHECK(ret == 0) << "av_new_packet failed " << ret;
  int32_t encoded = 0;
  ret = PREncodeFrame(encoder_, codecType_, 0, src, packet->data, maxFrameSize_, &encoded);
  if (ret != 0) {
    LLOG(ERROR) << "PREncodeFrame failed " << ret;
    // Kept for good: from here on ReceivePacket and SendEndOfStream report the failure too, and
    // packets still queued are no longer handed out.
    libraryError_ = ret;
    return AVERROR_EXTERNAL;
  }
  if (encoded > 0) {
    // Time comes from the count of packets made, not from the frame's own pts. At 30000/1001 with
    // a time base of 1/30000, the packet with count 2 gets 2002.
    packet->pts = packet->dts =
        av_rescale_q(frameCount_, av_inv_q(enc_ctx_->framerate), enc_ctx_->time_base);
    ++frameCount_;
    packet->flags |= AV_PKT_FLAG_KEY;
    packet->size = encoded;
    // The buffer was sized for the largest frame plus padding, so the zeroed padding libavcodec
    // expects after the data fits even when encoded equals maxFrameSize_.
    memset(packet->data + encoded, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    packets_.push_back(packet);
  }
  return 0;
}

// Encoding finishes inside SendFrame, so there is nothing to flush. AVERROR_EOF is the normal
// answer here, whereas Encoder passes on libavcodec's result.
int ProresEncoder::SendEndOfStream() {
  input_end = true;
  return libraryError_ != 0 ? AVERROR_EXTERNAL : AVERROR_EOF;
}

int ProresEncoder::ReceivePacket(std::shared_ptr<AVPacket>& packet) {
  if (libraryError_ != 0) {
    packet.reset();
    return AVERROR_EXTERNAL;
  }
  if (packets_.empty()) {
    packet.reset();
    // The end is reported only once the queue is empty, so packets queued before it still come
    // out, oldest first.
    return input_end ? AVERROR_EOF : AVERROR(EAGAIN);
  }
  packet = packets_.front();
  packets_.pop_front();
  return 0;
}

}  // namespace cor
