// Built-in ProRes library back end: ProRes 422 (apcn) frames from FFmpeg's
// prores_ks encoder. One handle = one encoder context, made on the first frame.
#include "av_toolbox/prores_library.h"

#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "av_toolbox/ffmpeg_util.h"
#include "llog/llog.h"

namespace cor {
namespace {

// Failures are negative and success is 0, so callers can test the sign or tell a rejected argument
// from an FFmpeg failure or a short output buffer.
constexpr int32_t kErrBadArgument = -50;
constexpr int32_t kErrEncoder = -108;
constexpr int32_t kErrBufferTooSmall = -109;

// State behind one PREncoderRef. The property fields are filled before the first frame, and Setup
// turns them into the FFmpeg objects. Width and height stay 0 until Setup has fully succeeded.
struct KsEncoder {
  AVCodecContext* ctx = nullptr;
  SwsContext* sws = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int32_t frameRate = 0;
  // 2 means "unspecified" in each of the three FFmpeg colour enums these are later cast to.
  int32_t primaries = 2, transfer = 2, matrix = 2;
  int width = 0, height = 0;

  // The FFmpeg free functions accept null, so a handle closed before its first frame, or after a
  // Setup that stopped halfway, is released the same way.
  ~KsEncoder() {
    avcodec_free_context(&ctx);
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
};

// Maps a frame rate code to a fraction. Code 4 gives 30000/1001; code 0, negative codes and codes
// above 11 fall back to 25/1.
AVRational RateOfCode(int32_t code) {
  static constexpr AVRational kRates[] = {{25, 1},         {24000, 1001}, {24, 1},  {25, 1},
                                          {30000, 1001},   {30, 1},       {50, 1},  {60000, 1001},
                                          {60, 1},         {100, 1},      {120000, 1001}, {120, 1}};
  return (code > 0 && code <= 11) ? kRates[code] : kRates[0];
}

class KsProresLibrary final : public ProresLibrary {
 public:
  PREncoderRef OpenEncoder(int32_t, int32_t) override { return new KsEncoder; }

  // Values are just stored here. Setup reads them once, on the first frame, so they must be set
  // before that to reach the encoder.
  int32_t SetEncoderProperty(PREncoderRef ref, uint32_t property, uint32_t size,
                             const void* value) override {
    auto* e = static_cast<KsEncoder*>(ref);
    if (!e || size != 4 || !value) return kErrBadArgument;
    int32_t v = 0;
    std::memcpy(&v, value, 4);
    switch (property) {
      case kProresPropertyFrameRate: e->frameRate = v; return 0;
      case kProresPropertyColorPrimaries: e->primaries = v; return 0;
      case kProresPropertyTransfer: e->transfer = v; return 0;
      case kProresPropertyMatrix: e->matrix = v; return 0;
      default: return kErrBadArgument;
    }
  }

  // For 1920x1080 this is 1920 * 1080 * 3 + 65536 = 6286336 bytes. Packed 10-bit 4:2:2 takes 2.5
  // bytes a pixel, hence the factor of 3.
  int32_t GetCompressedFrameSize(uint32_t, int32_t width, int32_t height) override {
    // Above 10-bit 4:2:2 raw size, plus frame and slice headers.
    return width * height * 3 + 65536;
  }

  int32_t EncodeFrame(PREncoderRef ref, uint32_t codec, uint32_t, const PRSourceDesc& src,
                      uint8_t* dest, int32_t dest_size, int32_t* encoded_size) override {
    auto* e = static_cast<KsEncoder*>(ref);
    if (!e || !dest || !encoded_size || codec != kProresCodecApcn ||
        src.pixelFormat != kProresPixelFormat2vuy || !src.baseAddr || src.width <= 0 ||
        src.height <= 0)
      return kErrBadArgument;
    *encoded_size = 0;
    if (!e->ctx) {
      int r = Setup(e, src.width, src.height);
      if (r != 0) return r;
    }
    // The first frame fixes the size for the life of the handle. If Setup failed after allocating
    // the context, the stored size is still 0, so later frames are turned away here as well.
    if (src.width != e->width || src.height != e->height) return kErrBadArgument;
    const uint8_t* in_planes[4] = {src.baseAddr, nullptr, nullptr, nullptr};
    const int in_strides[4] = {src.rowBytes, 0, 0, 0};
    // The encoder may still hold a reference to the previous picture's buffers; this gives the
    // frame its own before they are overwritten.
    if (av_frame_make_writable(e->frame) < 0) return kErrEncoder;
    sws_scale(e->sws, in_planes, in_strides, 0, src.height, e->frame->data, e->frame->linesize);
    int ret = avcodec_send_frame(e->ctx, e->frame);
    // ProRes is intra-only, so the packet for a frame is expected straight after it is sent. A
    // "needs more input" answer counts as a failure.
    if (ret >= 0) ret = avcodec_receive_packet(e->ctx, e->packet);
    if (ret < 0) {
      LLOG(ERROR) << "prores_ks encode failed:" << AVErrorToString(ret);
      return kErrEncoder;
    }
    // The time base is one frame, so timestamps advance by 1. This happens before the size check
    // because the encoder has already consumed the frame.
    e->frame->pts++;
    if (e->packet->size > dest_size) {
      // The packet is dropped, not kept for a retry, and encoded_size stays 0. A buffer of
      // GetCompressedFrameSize bytes is meant to avoid this.
      av_packet_unref(e->packet);
      return kErrBufferTooSmall;
    }
    std::memcpy(dest, e->packet->data, e->packet->size);
    *encoded_size = e->packet->size;
    av_packet_unref(e->packet);
    return 0;
  }

  void CloseEncoder(PREncoderRef ref) override { delete static_cast<KsEncoder*>(ref); }

 private:
  static int32_t Setup(KsEncoder* e, int width, int height) {
    const AVCodec* codec = avcodec_find_encoder_by_name("prores_ks");
    if (!codec) return kErrEncoder;
    e->ctx = avcodec_alloc_context3(codec);
    CHECK(e->ctx != nullptr);
    AVRational rate = RateOfCode(e->frameRate);
    e->ctx->width = width;
    e->ctx->height = height;
    e->ctx->pix_fmt = AV_PIX_FMT_YUV422P10LE;
    // The time base is the inverse of the rate: 30000/1001 frames a second gives ticks of
    // 1001/30000 s. These fields must be set before avcodec_open2, which reads them.
    e->ctx->time_base = av_inv_q(rate);
    e->ctx->framerate = rate;
    e->ctx->profile = 2;  // 422 standard (apcn)
    e->ctx->color_primaries = static_cast<AVColorPrimaries>(e->primaries);
    e->ctx->color_trc = static_cast<AVColorTransferCharacteristic>(e->transfer);
    e->ctx->colorspace = static_cast<AVColorSpace>(e->matrix);
    e->ctx->color_range = AVCOL_RANGE_MPEG;
    if (avcodec_open2(e->ctx, codec, nullptr) < 0) return kErrEncoder;
    // Source and target have the same size and both are 4:2:2, so the conversion just unpacks the
    // samples into planes and widens them to 10 bits.
    e->sws = sws_getContext(width, height, AV_PIX_FMT_UYVY422, width, height,
                            AV_PIX_FMT_YUV422P10LE, SWS_POINT, nullptr, nullptr, nullptr);
    e->frame = av_frame_alloc();
    e->packet = av_packet_alloc();
    CHECK(e->frame != nullptr && e->packet != nullptr);
    e->frame->format = AV_PIX_FMT_YUV422P10LE;
    e->frame->width = width;
    e->frame->height = height;
    e->frame->pts = 0;
    if (!e->sws || av_frame_get_buffer(e->frame, 32) < 0) return kErrEncoder;
    // Recorded last, so that a nonzero size marks a completed Setup.
    e->width = width;
    e->height = height;
    return 0;
  }
};

std::mutex g_mutex;
std::shared_ptr<ProresLibrary> g_library;

}  // namespace

void SetProresLibrary(std::shared_ptr<ProresLibrary> library) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_library = std::move(library);
}

// The built-in back end is made on first need, also after SetProresLibrary was given null. The
// returned copy keeps the library alive during a call even if another thread replaces it, and the
// lock is not held while encoding.
std::shared_ptr<ProresLibrary> GetProresLibrary() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_library) g_library = std::make_shared<KsProresLibrary>();
  return g_library;
}

// Each of these wrappers looks up the current library anew. A handle belongs to the library that
// opened it, so the library must not be replaced while handles are open.
PREncoderRef PROpenEncoder(int32_t a, int32_t b) { return GetProresLibrary()->OpenEncoder(a, b); }
int32_t PRSetEncoderProperty(PREncoderRef e, uint32_t p, uint32_t size, const void* v) {
  return GetProresLibrary()->SetEncoderProperty(e, p, size, v);
}
int32_t PRGetCompressedFrameSize(uint32_t codec, int32_t w, int32_t h) {
  return GetProresLibrary()->GetCompressedFrameSize(codec, w, h);
}
int32_t PREncodeFrame(PREncoderRef e, uint32_t codec, uint32_t word2, const PRSourceDesc& src,
                      uint8_t* dest, int32_t dest_size, int32_t* encoded_size) {
  return GetProresLibrary()->EncodeFrame(e, codec, word2, src, dest, dest_size, encoded_size);
}
void PRCloseEncoder(PREncoderRef e) { GetProresLibrary()->CloseEncoder(e); }

}  // namespace cor
