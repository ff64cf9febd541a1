/*
 * Works out which hardware video devices are usable on this machine and picks one for decoding a
 * given stream. The inventory is built once, on first use: EnsureInit asks its source for the CPU
 * platform and the adapters, derives a list of candidate devices from them and keeps those whose
 * check returns 0. The getters run EnsureInit first and then read the cached results, so they can
 * be called in any order. The choice function combines that cache with codec, size, feature level
 * and memory rules, and answers kHWDeviceNone when no rule is met.
 */
#include "av_toolbox/hwaccel_util.h"

#include <cpuid.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
}

#include "av_toolbox/ffmpeg_util.h"
#include "gpu_adapters.h"
#include "llog/llog.h"

namespace cor {

// ---- names -----------------------------------------------------------------

std::string HWDeviceTypeName(int type) {
  switch (type) {
    case kHWDeviceCuda: return "CUDA";
    case kHWDeviceD3D11VA: return "D3D11VA";
    case kHWDeviceDXVA2: return "DXVA2";
    case kHWDeviceQSV: return "QSV";
    case kHWDeviceAMF: return "AMF";
    default: return "UNKNOWN";
  }
}

// AMF has no case here and maps to AV_HWDEVICE_TYPE_NONE, which is why CheckHWDevice deals with it
// before it calls this function.
AVHWDeviceType ToAVHWDeviceType(int type) {
  switch (type) {
    case kHWDeviceCuda: return AV_HWDEVICE_TYPE_CUDA;
    case kHWDeviceD3D11VA: return AV_HWDEVICE_TYPE_D3D11VA;
    case kHWDeviceDXVA2: return AV_HWDEVICE_TYPE_DXVA2;
    case kHWDeviceQSV: return AV_HWDEVICE_TYPE_QSV;
    default: return AV_HWDEVICE_TYPE_NONE;
  }
}

const char* GPUVendorName(uint32_t vendor_id) {
  switch (vendor_id) {
    case kVendorAMD: return "AMD";
    case kVendorNVIDIA: return "NVIDIA";
    case kVendorIntel: return "INTEL";
    default: return "unknown";
  }
}

const char* D3DFeatureLevelName(int level) {
  switch (level) {
    case kD3DFeatureLevel11_0: return "11.0";
    case kD3DFeatureLevel11_1: return "11.1";
    case kD3DFeatureLevel12_0: return "12.0";
    case kD3DFeatureLevel12_1: return "12.1";
    default: return "older than 11.0";
  }
}

const char* AMFAccelTypeName(int accel_type) {
  switch (accel_type) {
    case kAMFAccelHardware: return "Hardware-accel";
    case kAMFAccelGPU: return "GPU-accel";
    case kAMFAccelSoftware: return "Not accelerated (software)";
    case kAMFAccelNotSupported: return "Not supported";
    default: return "unknown";
  }
}

std::string IntelCpuPlatformName(int platform) {
  // The platform value is used as the index, so the order of the names must follow the numbering
  // of the platform constants. A constant added without its name here would shift the names or
  // read past the end.
  static const char* const kNames[] = {"UNKNOWN", "BNL", "SNB", "IVB", "SLM", "CHT",
                                       "HSW",     "BDW", "SKL", "KBL", "ICL", "Intel"};
  if (platform < 0 || platform > kIntelPlatformOther) return "UNKNOWN";
  return kNames[platform];
}

// ---- probes -----------------------------------------------------------------

int CheckHWDevice(int type) {
  // Returns 0 when the device works and a negative FFmpeg error otherwise. AMF is not probed
  // through a device context: it counts as present when its H.264 encoder can really be opened.
  if (type == kHWDeviceAMF) {
    const AVCodec* codec = avcodec_find_encoder_by_name("h264_amf");
    if (!codec) return AVERROR(ENOSYS);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return AVERROR(ENOMEM);
    // An encoder refuses to open without a size, a pixel format and a time base, so the trial
    // fills in plausible ones. 1001/30000 of a second per tick is about 29.97 frames per second.
    ctx->width = 1920;
    ctx->height = 1080;
    ctx->pix_fmt = AV_PIX_FMT_NV12;
    ctx->bit_rate = 5242880;
    ctx->time_base = AVRational{1001, 30000};
    int r = avcodec_open2(ctx, codec, nullptr);
    // Frees the context whether or not the open worked; r already holds the answer.
    avcodec_free_context(&ctx);
    return r;
  }
  AVBufferRef* device = nullptr;
  int r = av_hwdevice_ctx_create(&device, ToAVHWDeviceType(type), nullptr, nullptr, 0);
  // Only the outcome of the creation matters, so the device is dropped at once. After a failure
  // the pointer is null, which av_buffer_unref accepts.
  av_buffer_unref(&device);
  return r;
}

namespace {

struct ModelEntry {
  int model;
  int platform;
};

// Keyed by the full model number, with the extended model as the high hex digit: 0x9E is extended
// model 9 and model 0xE. The search is linear and the first match wins, so a model should be
// listed once.
constexpr ModelEntry kIntelModels[] = {
    {0x1C, kIntelPlatformBNL}, {0x26, kIntelPlatformBNL}, {0x27, kIntelPlatformBNL},
    {0x35, kIntelPlatformBNL}, {0x36, kIntelPlatformBNL}, {0x2A, kIntelPlatformSNB},
    {0x2D, kIntelPlatformSNB}, {0x3A, kIntelPlatformIVB}, {0x3E, kIntelPlatformIVB},
    {0x37, kIntelPlatformSLM}, {0x4A, kIntelPlatformSLM}, {0x4D, kIntelPlatformSLM},
    {0x5A, kIntelPlatformSLM}, {0x5D, kIntelPlatformSLM}, {0x4C, kIntelPlatformCHT},
    {0x3C, kIntelPlatformHSW}, {0x3F, kIntelPlatformHSW}, {0x45, kIntelPlatformHSW},
    {0x46, kIntelPlatformHSW}, {0x3D, kIntelPlatformBDW}, {0x47, kIntelPlatformBDW},
    {0x4F, kIntelPlatformBDW}, {0x56, kIntelPlatformBDW}, {0x4E, kIntelPlatformSKL},
    {0x5E, kIntelPlatformSKL}, {0x8E, kIntelPlatformKBL}, {0x9E, kIntelPlatformKBL},
    {0x7D, kIntelPlatformICL}, {0x7E, kIntelPlatformICL},
};

}  // namespace

// Decodes the signature that CPUID leaf 1 returns in EAX. For 0x000906E9 the family is 6 + 0 = 6
// and the model is 9 * 16 + 14 = 0x9E, which the table maps to kIntelPlatformKBL.
int IntelCpuPlatformFromCpuid(const std::string& vendor, uint32_t eax) {
  if (vendor != "GenuineIntel") return kIntelPlatformUnknown;
  int family = static_cast<int>((((eax >> 8) & 0xF) + ((eax >> 20) & 0xFF)) & 0xFF);
  if (family != 6) return kIntelPlatformUnknown;
  int model = static_cast<int>((((eax >> 16) & 0xF) * 16 + ((eax >> 4) & 0xF)) & 0xFF);
  for (const auto& e : kIntelModels) {
    if (e.model == model) return e.platform;
  }
  // A family 6 model that the table lacks is still an Intel CPU, so it gets kIntelPlatformOther
  // and not Unknown. EnsureInit can then still consider QSV for it.
  LLOG(INFO) << "unknown Intel CPU model number " << model;
  return kIntelPlatformOther;
}

int QueryQsvCpuPlatform() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(0, &a, &b, &c, &d)) return kIntelPlatformUnknown;
  char vendor[13];
  // CPUID leaf 0 spreads the vendor text over EBX, EDX and ECX, in that order: "Genu", "ineI",
  // "ntel". Copying in the order EBX, ECX, EDX would scramble it and no Intel CPU would be
  // recognised.
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  vendor[12] = 0;
  unsigned eax = 0;
  if (!__get_cpuid(1, &eax, &b, &c, &d)) return kIntelPlatformUnknown;
  return IntelCpuPlatformFromCpuid(std::string(vendor, 12), eax);
}

std::vector<GPUDeviceInfo> QueryDxgiAdapters(bool only_with_output) {
  PerformanceTrackingObj timer("QueryDxgiAdapters");
  return platform::EnumerateGpuAdapters(only_with_output);
}

std::vector<AMFCodecCap> QueryAMDPlatform() { return platform::QueryAmfCodecCaps(); }

int HWInventorySource::QueryCpuPlatform() { return QueryQsvCpuPlatform(); }
std::vector<GPUDeviceInfo> HWInventorySource::QueryAdapters() { return QueryDxgiAdapters(false); }
int HWInventorySource::CheckDevice(int type) { return CheckHWDevice(type); }

// ---- inventory ----------------------------------------------------------------

HWVideoAccelUtil& HWVideoAccelUtil::Instance() {
  // The language guarantees that a function-local static is constructed once, even when several
  // threads make the first call. The probing itself waits until EnsureInit.
  static HWVideoAccelUtil instance;
  return instance;
}

HWVideoAccelUtil::HWVideoAccelUtil(std::shared_ptr<HWInventorySource> source)
    : source_(source ? std::move(source) : std::make_shared<HWInventorySource>()) {}

// The mutex is held for the whole probe, so threads that arrive during the first run wait for it
// and then return early with a complete inventory.
void HWVideoAccelUtil::EnsureInit() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (initialized_) return;
  cpuPlatform_ = source_->QueryCpuPlatform();
  if (cpuPlatform_ != kIntelPlatformUnknown) {
    LLOG(INFO) << "Intel CPU: " << IntelCpuPlatformName(cpuPlatform_);
  }
  gpus_ = source_->QueryAdapters();
  if (gpus_.empty()) LLOG(WARNING) << "Query GPU devices info failed";
  // Runs with mutex_ held, so the dump must read gpus_ directly. Calling a getter from it would
  // enter EnsureInit again and lock the same std::mutex twice.
  DumpGPUDeviceInfo();

  // CUDA and AMF are tried whatever the adapters are. QSV and DXVA2 depend on the vendor of the
  // first adapter alone, so an Intel adapter in second place does not make QSV a candidate.
  std::vector<int> candidates = {kHWDeviceCuda, kHWDeviceAMF};
  uint32_t first_vendor = gpus_.empty() ? 0 : gpus_[0].vendor_id;
  if (first_vendor == kVendorIntel && cpuPlatform_ != kIntelPlatformUnknown) {
    candidates.push_back(kHWDeviceQSV);
  } else if (first_vendor == kVendorAMD) {
    candidates.push_back(kHWDeviceDXVA2);
  }
  for (int type : candidates) {
    int r = source_->CheckDevice(type);
    if (r != 0) {
      LLOG(VERBOSE) << "Check hwdevice: " << HWDeviceTypeName(type)
                    << " failed: " << AVErrorToString(r);
    } else {
      LLOG(INFO) << "Check hwdevice: " << HWDeviceTypeName(type) << " supported";
      // Types are stored in candidate order. One that fails its check is only logged, and the loop
      // goes on to the next.
      supportedTypes_.push_back(type);
    }
  }
  initialized_ = true;
}

void HWVideoAccelUtil::DumpGPUDeviceInfo() {
  LLOG(INFO) << "GPU Devices: " << gpus_.size();
  for (const auto& g : gpus_) {
    LLOG(INFO) << "GPU: " << g.index << " Type: " << GPUVendorName(g.vendor_id)
               << " Desc: " << g.description;
    LLOG(INFO) << "  Dedicated: " << g.dedicated_memory_mb << "MB";
    LLOG(INFO) << "  Shared: " << g.shared_memory_mb << "MB";
    LLOG(INFO) << "  D3DFeatureLevel: " << D3DFeatureLevelName(g.d3d_feature_level);
    if (g.vendor_id == kVendorAMD) {
      for (const auto& cap : g.amf_caps) {
        LLOG(INFO) << "  Codec[" << (cap.is_encoder ? "enc]" : "dec]") << cap.codec_id << ": "
                   << AMFAccelTypeName(cap.accel_type) << " maxWidth " << cap.max_width
                   << " maxHeight " << cap.max_height;
      }
    }
  }
}

std::vector<int> HWVideoAccelUtil::GetSupportedDeviceTypes() {
  EnsureInit();
  return supportedTypes_;
}

bool HWVideoAccelUtil::IsHWDeviceSupported(int type) {
  EnsureInit();
  // Reads the list without the lock. That works because EnsureInit fills it during its single run,
  // before it returns to any caller.
  return std::find(supportedTypes_.begin(), supportedTypes_.end(), type) != supportedTypes_.end();
}

const GPUDeviceInfo* HWVideoAccelUtil::GetPrimaryGPU() {
  EnsureInit();
  // The pointer refers to an element of gpus_, so it must not be used after this object is gone.
  // It is null when no adapter was found.
  return gpus_.empty() ? nullptr : &gpus_[0];
}

uint32_t HWVideoAccelUtil::GetPrimaryGPUVendor() {
  const GPUDeviceInfo* g = GetPrimaryGPU();
  return g ? g->vendor_id : 0;
}

uint32_t GetPrimaryGPUVendorId() { return HWVideoAccelUtil::Instance().GetPrimaryGPUVendor(); }

// ---- choice ---------------------------------------------------------------------

int ChooseBestHWVideoDecoderAccelImpl(HWVideoAccelUtil& util, int codec_id, int width,
                                      int height, bool /*copy_to_host*/) {
  // CUDA wins before codec, size or adapter are looked at, so none of the limits below apply to
  // it.
  if (util.IsHWDeviceSupported(kHWDeviceCuda)) return kHWDeviceCuda;
  util.EnsureInit();
  const GPUDeviceInfo* gpu = util.GetPrimaryGPU();
  if (!gpu) {
    LLOG(WARNING) << "No GPU device info";
    return kHWDeviceNone;
  }
  if (gpu->vendor_id == kVendorAMD) {
    // The size is compared with the adapter's limits further down; an unknown size of 0 would pass
    // that comparison wrongly, so it is refused here.
    if (width == 0 || height == 0) {
      LLOG(WARNING) << "AMD codec cap check require width/height";
      return kHWDeviceNone;
    }
    // H.264 and HEVC each need a minimum Direct3D feature level. Other codecs skip both tests and
    // are judged by the capability list alone.
    if (codec_id == AV_CODEC_ID_H264 && gpu->d3d_feature_level < kD3DFeatureLevel11_1) {
      LLOG(WARNING) << "amd H264 decode require d3d feature level 11.1";
      return kHWDeviceNone;
    }
    if (codec_id == AV_CODEC_ID_HEVC && gpu->d3d_feature_level < kD3DFeatureLevel12_0) {
      LLOG(WARNING) << "amd H265 decode require d3d feature level 12.0";
      return kHWDeviceNone;
    }
    const AMFCodecCap* cap = nullptr;
    for (const auto& c : gpu->amf_caps) {
      if (c.codec_id == codec_id && !c.is_encoder) {
        cap = &c;
        break;
      }
    }
    if (!cap) {
      LLOG(WARNING) << "AMF codecCap check failed. codecID " << codec_id << " not support";
      return kHWDeviceNone;
    }
    // Full hardware decoding is accepted as it is, while GPU-based decoding also needs more than
    // 4096 MB of dedicated and shared memory together. With 2048 + 2048 MB the sum is exactly 4096
    // and the test fails.
    bool accel_ok = cap->accel_type == kAMFAccelHardware ||
                    (cap->accel_type == kAMFAccelGPU &&
                     gpu->dedicated_memory_mb + gpu->shared_memory_mb > 4096.0);
    if (accel_ok && width < cap->max_width && height <= cap->max_height) {
      // Passing the capability rules is not enough: DXVA2 must also have passed its check during
      // EnsureInit.
      return util.IsHWDeviceSupported(kHWDeviceDXVA2) ? kHWDeviceDXVA2 : kHWDeviceNone;
    }
    LLOG(WARNING) << "AMF codecCap check failed. codecID " << codec_id << " accelType "
                  << AMFAccelTypeName(cap->accel_type) << " width " << width << " height"
                  << height;
    return kHWDeviceNone;
  }
  if (util.IsHWDeviceSupported(kHWDeviceQSV)) {
    int platform = util.GetIntelCpuPlatform();
    if (platform == kIntelPlatformUnknown) return kHWDeviceNone;
    // These comparisons rely on the numeric order of the platform constants. Going by the name
    // table, H.264 starts at HSW and HEVC at SKL, and kIntelPlatformOther, as the top value,
    // passes both.
    if (codec_id == AV_CODEC_ID_H264 && platform > kIntelPlatformCHT) return kHWDeviceQSV;
    if (codec_id == AV_CODEC_ID_HEVC && platform > kIntelPlatformBDW) return kHWDeviceQSV;
    LLOG(WARNING) << "Intel CPU: " << IntelCpuPlatformName(platform) << " not support codec "
                  << codec_id;
    return kHWDeviceNone;
  }
  return kHWDeviceNone;
}

int ChooseBestHWVideoDecoderAccelImpl(int codec_id, int width, int height, bool copy_to_host) {
  return ChooseBestHWVideoDecoderAccelImpl(HWVideoAccelUtil::Instance(), codec_id, width, height,
                                           copy_to_host);
}

}  // namespace cor
