// Hardware inventory of the machine (Intel platform, graphics adapters, AMD
// decoder caps, the FFmpeg device types that open) and the choice of a
// hardware decoding path for a codec and picture size.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/hwcontext.h>
}

namespace cor {

// Hardware decoding path; a plain int in every interface.
enum HWDeviceType : int {
  kHWDeviceNone = 0,
  kHWDeviceCuda = 1,
  kHWDeviceD3D11VA = 2,
  kHWDeviceDXVA2 = 3,
  kHWDeviceQSV = 4,
  kHWDeviceAMF = 5,
};

// Intel CPU platform generation (for Quick Sync).
enum IntelCpuPlatform : int {
  kIntelPlatformUnknown = 0,
  kIntelPlatformBNL = 1,
  kIntelPlatformSNB = 2,
  kIntelPlatformIVB = 3,
  kIntelPlatformSLM = 4,
  kIntelPlatformCHT = 5,
  kIntelPlatformHSW = 6,
  kIntelPlatformBDW = 7,
  kIntelPlatformSKL = 8,
  kIntelPlatformKBL = 9,
  kIntelPlatformICL = 10,
  kIntelPlatformOther = 11,
};

// Vendor ids of the adapters.
inline constexpr uint32_t kVendorAMD = 0x1002;
inline constexpr uint32_t kVendorNVIDIA = 0x10DE;
inline constexpr uint32_t kVendorIntel = 0x8086;

// Direct3D feature level codes.
inline constexpr int kD3DFeatureLevel9_1 = 0x9100;
inline constexpr int kD3DFeatureLevel11_0 = 0xb000;
inline constexpr int kD3DFeatureLevel11_1 = 0xb100;
inline constexpr int kD3DFeatureLevel12_0 = 0xc000;
inline constexpr int kD3DFeatureLevel12_1 = 0xc100;

// AMF acceleration types.
inline constexpr int kAMFAccelHardware = 0;
inline constexpr int kAMFAccelGPU = 1;
inline constexpr int kAMFAccelSoftware = 2;
inline constexpr int kAMFAccelNotSupported = -1;

struct AMFCodecCap {
  int codec_id = 0;
  const char16_t* component_id = nullptr;
  bool is_encoder = false;
  int accel_type = kAMFAccelNotSupported;
  int max_width = 0;
  int max_height = 0;
};

struct GPUDeviceInfo {
  int index = 0;
  std::string description;
  uint32_t vendor_id = 0;
  uint32_t device_id = 0;
  double dedicated_memory_mb = 0.0;
  double shared_memory_mb = 0.0;
  int d3d_feature_level = kD3DFeatureLevel9_1;
  std::vector<AMFCodecCap> amf_caps;
};

// What the inventory asks of the machine. The default answers with the real
// CPUID, the platform's adapter list (empty where there is no DXGI) and
// FFmpeg's device creation; tests give their own.
class HWInventorySource {
 public:
  virtual ~HWInventorySource() = default;
  virtual int QueryCpuPlatform();
  virtual std::vector<GPUDeviceInfo> QueryAdapters();
  virtual int CheckDevice(int type);
};

class HWVideoAccelUtil {
 public:
  // The process-wide instance, over the machine's own inventory source.
  static HWVideoAccelUtil& Instance();

  explicit HWVideoAccelUtil(std::shared_ptr<HWInventorySource> source = nullptr);

  void EnsureInit();
  void DumpGPUDeviceInfo();
  std::vector<int> GetSupportedDeviceTypes();
  bool IsHWDeviceSupported(int type);
  const GPUDeviceInfo* GetPrimaryGPU();
  uint32_t GetPrimaryGPUVendor();
  int GetIntelCpuPlatform() const { return cpuPlatform_; }

 private:
  std::shared_ptr<HWInventorySource> source_;
  std::mutex mutex_;
  bool initialized_ = false;
  std::vector<int> supportedTypes_;
  std::vector<GPUDeviceInfo> gpus_;
  int cpuPlatform_ = kIntelPlatformUnknown;
};

// The hardware path for this codec and size on the process-wide inventory;
// 0 means software decoding. `copy_to_host` is not used by the choice.
int ChooseBestHWVideoDecoderAccelImpl(int codec_id, int width, int height, bool copy_to_host);
// The same over a given inventory.
int ChooseBestHWVideoDecoderAccelImpl(HWVideoAccelUtil& util, int codec_id, int width,
                                      int height, bool copy_to_host);

uint32_t GetPrimaryGPUVendorId();
std::string HWDeviceTypeName(int type);
AVHWDeviceType ToAVHWDeviceType(int type);
const char* GPUVendorName(uint32_t vendor_id);
const char* D3DFeatureLevelName(int level);
const char* AMFAccelTypeName(int accel_type);
std::string IntelCpuPlatformName(int platform);

// 0 when FFmpeg can open the device type, else an FFmpeg error number.
int CheckHWDevice(int type);
// From the processor's CPUID.
int QueryQsvCpuPlatform();
// The platform decision on a CPUID result (vendor text of leaf 0, EAX of leaf 1).
int IntelCpuPlatformFromCpuid(const std::string& vendor, uint32_t leaf1_eax);
// Graphics adapters of the machine (empty on platforms without DXGI).
std::vector<GPUDeviceInfo> QueryDxgiAdapters(bool only_with_output);
// AMD decoder/encoder caps (empty without the AMF runtime).
std::vector<AMFCodecCap> QueryAMDPlatform();

}  // namespace cor
