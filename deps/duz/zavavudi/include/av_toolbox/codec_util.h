// Factories of codec contexts (decoders and encoders, software and hardware
// paths) and codec parameters, and the pixel-format negotiation callbacks of
// the hardware decoding paths.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
}

namespace cor {

// Kept in the `opaque` of an NVDEC ("h264_cuvid"/"hevc_cuvid") context.
struct CuvidDecodeOpaque {
  AVBufferRef* hw_frames = nullptr;
  intptr_t cuda_context = 0;
};

std::shared_ptr<AVCodecParameters> NewAVCodecParameters();
std::shared_ptr<AVCodecContext> NewAVCodecContext(const AVCodec* codec);
std::shared_ptr<AVCodecContext> NewAVDecodeContextFromID(int codec_id);
std::shared_ptr<AVCodecContext> NewAVDecodeContextFromName(const std::string& name,
                                                          void* cuda_context);
// Only H.264 and HEVC get a context; `type` is a HWDeviceType.
std::shared_ptr<AVCodecContext> NewAVHwaccelDecodeContextFromID(int codec_id, bool copy_to_host,
                                                               void* external_context,
                                                               bool prefer_official, int type);
std::shared_ptr<AVCodecContext> NewAVEncodeContextFromID(int codec_id);
std::shared_ptr<AVCodecContext> NewAVEncodeContextFromName(const std::string& name);
// NVENC when CUDA opens, else AMF when it opens, else empty.
std::shared_ptr<AVCodecContext> NewAVHwaccelEncodeContextFromID(int codec_id);
// The name of the hardware encoder of the codec that opens on this machine
// (a small picture), or empty when none does. Asked once per codec in a
// process and kept; thread-safe.
std::string ProbeHardwareEncoder(int codec_id);
// Sets what later probes of the codec answer in this process: empty once
// its hardware encoder failed in an export; a name stands for a machine
// whose hardware encoder opens (tests).
void SetHardwareEncoderAnswer(int codec_id, const std::string& name);
// The software encoder an export of the codec opens ("libx264", "libx265",
// "prores_ks"); empty when FFmpeg has none.
std::string SoftwareEncoderName(int codec_id);

// get_format callbacks.
AVPixelFormat CuvidUseCudaPixelFormat(AVCodecContext* ctx, const AVPixelFormat* formats);
AVPixelFormat UseNV12PixelFormat(AVCodecContext* ctx, const AVPixelFormat* formats);
AVPixelFormat UseDXVA2PixelFormat(AVCodecContext* ctx, const AVPixelFormat* formats);
AVPixelFormat UseD3D11PixelFormat(AVCodecContext* ctx, const AVPixelFormat* formats);

}  // namespace cor
