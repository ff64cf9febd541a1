/*
 * Builds FFmpeg codec contexts, looked up by codec ID, name or hardware device type, and returns
 * them unopened in shared_ptrs whose deleters free them. A failed lookup gives null, while a
 * failed allocation trips a CHECK. Cuvid decoders carry a record in ctx->opaque: it holds the CUDA
 * context to use and, once the get_format callback has run, a reference to the hardware frames,
 * and the decoder deleter releases it. A map behind a mutex remembers for a codec ID which
 * hardware encoder was found to open.
 */
#include "av_toolbox/codec_util.h"

#include <map>
#include <mutex>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/hwcontext.h>
}

#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/hwaccel_util.h"
#include "av_toolbox/no_throw.h"
#include "llog/llog.h"

namespace cor {
namespace {

// Has to run before avcodec_free_context, since FFmpeg does not own what opaque points to and the
// record would leak. Clearing the pointer makes a repeated call harmless.
void FreeCuvidOpaque(AVCodecContext* ctx) {
  if (!ctx->opaque) return;
  auto* op = static_cast<CuvidDecodeOpaque*>(ctx->opaque);
  av_buffer_unref(&op->hw_frames);
  delete op;
  ctx->opaque = nullptr;
  LLOG(VERBOSE) << "unref cuvid decode opaque.";
}

// Decoder contexts: closed, their NVDEC record released (on every output
// path, and whatever a failed open left of the context), freed.
std::shared_ptr<AVCodecContext> WrapDecoder(AVCodecContext* ctx, bool cuvid) {
  return std::shared_ptr<AVCodecContext>(ctx, [cuvid](AVCodecContext* c) {
    // The get_format test catches contexts that were not created as cuvid ones but were given this
    // callback later, as the callback allocates the record itself when opaque is null.
    if (cuvid || c->get_format == CuvidUseCudaPixelFormat) FreeCuvidOpaque(c);
    avcodec_free_context(&c);
  });
}

std::shared_ptr<AVCodecContext> AllocOrDie(const AVCodec* codec, bool cuvid = false) {
  CHECK(codec != nullptr);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  CHECK(ctx != nullptr) << "alloc context3 retrun nullptr";
  return WrapDecoder(ctx, cuvid);
}

std::shared_ptr<AVCodecContext> MakeD3DContext(int codec_id, AVHWDeviceType type,
                                               const char* failure, AVPixelFormat format,
                                               AVPixelFormat (*get_format)(AVCodecContext*,
                                                                           const AVPixelFormat*)) {
  AVBufferRef* device = nullptr;
  int r = av_hwdevice_ctx_create(&device, type, nullptr, nullptr, 0);
  if (r < 0) {
    LLOG(ERROR) << failure << AVErrorToString(r);
    return nullptr;
  }
  std::shared_ptr<AVCodecContext> ctx = NewAVDecodeContextFromID(codec_id);
  if (ctx) {
    // The context gets a reference of its own, which avcodec_free_context drops. The local one is
    // released below in either case, also when no decoder was found.
    ctx->hw_device_ctx = av_buffer_ref(device);
    ctx->pix_fmt = format;
    ctx->get_format = get_format;
  }
  av_buffer_unref(&device);
  return ctx;
}

}  // namespace

std::shared_ptr<AVCodecParameters> NewAVCodecParameters() {
  AVCodecParameters* par = avcodec_parameters_alloc();
  CHECK(par != nullptr);
  return std::shared_ptr<AVCodecParameters>(
      par, [](AVCodecParameters* p) { avcodec_parameters_free(&p); });
}

std::shared_ptr<AVCodecContext> NewAVCodecContext(const AVCodec* codec) {
  CHECK(codec != nullptr);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  CHECK(ctx != nullptr) << "alloc context3 retrun nullptr";
  return std::shared_ptr<AVCodecContext>(ctx, [](AVCodecContext* c) {
    avcodec_close(c);
    avcodec_free_context(&c);
  });
}

std::shared_ptr<AVCodecContext> NewAVDecodeContextFromID(int codec_id) {
  const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(codec_id));
  if (!codec) {
    LLOG(WARNING) << "unable to find decoder ID:" << codec_id;
    return nullptr;
  }
  return AllocOrDie(codec);
}

std::shared_ptr<AVCodecContext> NewAVDecodeContextFromName(const std::string& name,
                                                          void* cuda_context) {
  const AVCodec* codec = avcodec_find_decoder_by_name(name.c_str());
  if (!codec) {
    LLOG(WARNING) << "unable to find decoder:" << name;
    return nullptr;
  }
  const bool cuvid = name == "h264_cuvid" || name == "hevc_cuvid";
  std::shared_ptr<AVCodecContext> ctx = AllocOrDie(codec, cuvid);
  if (cuvid) {
    auto* op = new CuvidDecodeOpaque;
    // Stored as an integer because the format callback passes it on as an integer option; a null
    // context becomes 0, and the option is then left out.
    op->cuda_context = reinterpret_cast<intptr_t>(cuda_context);
    ctx->opaque = op;
  }
  return ctx;
}

// Serves H.264 and HEVC; other codecs and device types give null, as does a decoder or device that
// is not available. copy_to_host and external_context matter only to the CUDA branch.
std::shared_ptr<AVCodecContext> NewAVHwaccelDecodeContextFromID(int codec_id, bool copy_to_host,
                                                               void* external_context,
                                                               bool /*prefer_official*/,
                                                               int type) {
  if (codec_id != AV_CODEC_ID_H264 && codec_id != AV_CODEC_ID_HEVC) return nullptr;
  const bool h264 = codec_id == AV_CODEC_ID_H264;
  switch (type) {
    case kHWDeviceDXVA2:
      return MakeD3DContext(codec_id, AV_HWDEVICE_TYPE_DXVA2, "av_hwdevice_ctx_create(dxva2) failed:",
                            AV_PIX_FMT_DXVA2_VLD, UseDXVA2PixelFormat);
    case kHWDeviceD3D11VA:
      return MakeD3DContext(codec_id, AV_HWDEVICE_TYPE_D3D11VA,
                            "av_hwdevice_ctx_create(D3D11) failed:", AV_PIX_FMT_D3D11,
                            UseD3D11PixelFormat);
    case kHWDeviceQSV: {
      auto ctx = NewAVDecodeContextFromName(h264 ? "h264_qsv" : "hevc_qsv", nullptr);
      if (ctx) ctx->pix_fmt = AV_PIX_FMT_NV12;
      return ctx;
    }
    case kHWDeviceCuda: {
      auto ctx = NewAVDecodeContextFromName(h264 ? "h264_cuvid" : "hevc_cuvid", external_context);
      if (!ctx) return nullptr;
      // With copy_to_host the decoder is asked for NV12 frames in system memory. Otherwise frames
      // stay on the GPU as AV_PIX_FMT_CUDA, and sw_pix_fmt names the pixel layout inside them.
      if (copy_to_host) {
        ctx->pix_fmt = AV_PIX_FMT_NV12;
        ctx->get_format = UseNV12PixelFormat;
      } else {
        ctx->pix_fmt = AV_PIX_FMT_CUDA;
        ctx->sw_pix_fmt = AV_PIX_FMT_NV12;
        ctx->get_format = CuvidUseCudaPixelFormat;
      }
      return ctx;
    }
    default:
      return nullptr;
  }
}

std::shared_ptr<AVCodecContext> NewAVEncodeContextFromID(int codec_id) {
  const AVCodec* codec = avcodec_find_encoder(static_cast<AVCodecID>(codec_id));
  if (!codec) {
    LLOG(WARNING) << "unable to find encoder, ID:" << codec_id;
    return nullptr;
  }
  std::shared_ptr<AVCodecContext> ctx = AllocOrDie(codec);
  return ctx;
}

std::shared_ptr<AVCodecContext> NewAVEncodeContextFromName(const std::string& name) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
  if (!codec) {
    LLOG(WARNING) << "unable to find encoder name:" << name;
    return nullptr;
  }
  return NewAVCodecContext(codec);
}

std::shared_ptr<AVCodecContext> NewAVHwaccelEncodeContextFromID(int codec_id) {
  HWVideoAccelUtil& util = HWVideoAccelUtil::Instance();
  const char* name = nullptr;
  // CUDA wins over AMF, and there is no falling back between them: where CUDA is supported, a
  // codec without an nvenc name here gives null even if AMF is supported too.
  if (util.IsHWDeviceSupported(kHWDeviceCuda)) {
    if (codec_id == AV_CODEC_ID_H264) name = "h264_nvenc";
    if (codec_id == AV_CODEC_ID_HEVC) name = "hevc_nvenc";
  } else if (util.IsHWDeviceSupported(kHWDeviceAMF)) {
    if (codec_id == AV_CODEC_ID_H264) name = "h264_amf";
    if (codec_id == AV_CODEC_ID_HEVC) name = "hevc_amf";
  }
  if (!name) return nullptr;
  return NewAVEncodeContextFromName(name);
}

namespace {

// A function-local static is built at first use, so a probe made during another file's static
// initialisation still finds a working mutex.
std::mutex& HardwareEncoderMutex() {
  static std::mutex mutex;
  return mutex;
}

// By codec: the hardware encoder's name, empty for none.
std::map<int, std::string>& HardwareEncoders() {
  static std::map<int, std::string> known;
  return known;
}

}  // namespace

// Finds out whether a hardware encoder really opens on this machine by opening one as a trial. A
// failure is stored as an empty name and not tried again. The lock is held during the trial, so
// simultaneous callers wait for its answer and do not start their own.
std::string ProbeHardwareEncoder(int codec_id) {
  std::lock_guard<std::mutex> lock(HardwareEncoderMutex());
  auto& known = HardwareEncoders();
  const auto it = known.find(codec_id);
  if (it != known.end()) return it->second;
  std::string name;
  if (std::shared_ptr<AVCodecContext> ctx = NewAVHwaccelEncodeContextFromID(codec_id)) {
    // A video encoder does not open without a size, pixel format and time base. These values serve
    // the trial alone, as the context is dropped at the end of this block.
    ctx->width = 256;
    ctx->height = 144;
    ctx->pix_fmt = AV_PIX_FMT_NV12;
    ctx->time_base = AVRational{1, 30};
    ctx->framerate = AVRational{30, 1};
    const int ret = avcodec_open2(ctx.get(), ctx->codec, nullptr);
    if (ret == 0) {
      name = ctx->codec->name;
    } else {
      LLOG(INFO) << "the hardware encoder " << ctx->codec->name << " does not open: " << AVErrorToString(ret);
    }
  }
  known[codec_id] = name;
  return name;
}

// Presets or replaces the stored answer: a later ProbeHardwareEncoder returns this name without
// opening anything, and an empty name means that there is no hardware encoder.
void SetHardwareEncoderAnswer(int codec_id, const std::string& name) {
  std::lock_guard<std::mutex> lock(HardwareEncoderMutex());
  HardwareEncoders()[codec_id] = name;
}

// ProRes skips the lookup by ID because FFmpeg has several encoders for it and would pick its own
// default. An ID without an encoder gives an empty string.
std::string SoftwareEncoderName(int codec_id) {
  if (codec_id == AV_CODEC_ID_PRORES) return "prores_ks";
  const AVCodec* codec = avcodec_find_encoder(static_cast<AVCodecID>(codec_id));
  return codec ? codec->name : std::string();
}

namespace {

// The CUDA frames set up at the decoder's first format call.
AVPixelFormat CuvidCudaPixelFormat(AVCodecContext* ctx) {
  auto* op = static_cast<CuvidDecodeOpaque*>(ctx->opaque);
  if (!op) {
    op = new CuvidDecodeOpaque;
    ctx->opaque = op;
  }
  // FFmpeg may ask for the format again in the middle of a stream; the frames from the first
  // successful call are then kept.
  if (op->hw_frames) return AV_PIX_FMT_CUDA;
  AVDictionary* options = nullptr;
  if (op->cuda_context != 0) av_dict_set_int(&options, "cuda_context", op->cuda_context, 0);
  AVBufferRef* device = nullptr;
  int r = av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_CUDA, "cuvid", options, 0);
  if (r < 0) {
    LLOG(ERROR) << "av_hwdevice_ctx_create failed:" << AVErrorToString(r);
    av_dict_free(&options);
    return AV_PIX_FMT_NONE;
  }
  AVBufferRef* hwframe_buffer = av_hwframe_ctx_alloc(device);
  CHECK(hwframe_buffer != nullptr);
  // The frames context holds its own reference to the device, so the local one can go.
  av_buffer_unref(&device);
  auto* frames = reinterpret_cast<AVHWFramesContext*>(hwframe_buffer->data);
  frames->format = AV_PIX_FMT_CUDA;
  frames->sw_format = AV_PIX_FMT_NV12;
  // Two references exist from here on: the context's, dropped by FFmpeg, and the record's, dropped
  // by FreeCuvidOpaque.
  ctx->hw_frames_ctx = av_buffer_ref(hwframe_buffer);
  op->hw_frames = hwframe_buffer;
  av_dict_free(&options);
  LLOG(INFO) << "init cuda pixel format....";
  return AV_PIX_FMT_CUDA;
}

}  // namespace

// FFmpeg calls this through a C function pointer, across which no C++ exception may pass;
// AV_PIX_FMT_NONE is the result that reports failure to the decoder.
AVPixelFormat CuvidUseCudaPixelFormat(AVCodecContext* ctx, const AVPixelFormat* /*formats*/) {
  return NoThrow(AV_PIX_FMT_NONE, [&] { return CuvidCudaPixelFormat(ctx); });
}

// This callback and the two below ignore the list of offered formats, so each fits only a decoder
// set up to deliver that one format.
AVPixelFormat UseNV12PixelFormat(AVCodecContext*, const AVPixelFormat*) { return AV_PIX_FMT_NV12; }
AVPixelFormat UseDXVA2PixelFormat(AVCodecContext*, const AVPixelFormat*) {
  return AV_PIX_FMT_DXVA2_VLD;
}
AVPixelFormat UseD3D11PixelFormat(AVCodecContext*, const AVPixelFormat*) {
  return AV_PIX_FMT_D3D11;
}

}  // namespace cor
