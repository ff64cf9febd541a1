// Hardware inventory and the hardware decoder choice over fake inventories,
// the real CPUID check, and this machine's (device-less) inventory.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "av_toolbox/codec_util.h"
#include "av_toolbox/hwaccel_util.h"
#include "decode_test_util.h"

namespace {

using cor::GPUDeviceInfo;

// Runs the hardware decoder choice against scripted machines and checks the chosen device type,
// the probe order and the log text. A table row is loaded into a FakeInventory, HWVideoAccelUtil
// reads it once in EnsureInit, and ChooseBestHWVideoDecoderAccelImpl then decides from what the
// utility holds. One test uses the default inventory instead and expects a machine without usable
// devices. The CPU tests pack family and model into a CPUID leaf 1 value and compare the resulting
// platform numbers, the same numbers the choice table feeds in.
class FakeInventory : public cor::HWInventorySource {
 public:
  int platform = 0;
  std::vector<GPUDeviceInfo> gpus;
  std::set<int> opens;
  int QueryCpuPlatform() override { return platform; }
  std::vector<GPUDeviceInfo> QueryAdapters() override { return gpus; }
  // Follows the convention that 0 means the device opened. A type absent from opens fails, so with
  // the default empty set no device is usable.
  int CheckDevice(int type) override { return opens.count(type) ? 0 : AVERROR(ENOSYS); }
};

// The default memory adds up to 3072 MB, below the 4096 MB that the GPU-accel rows turn on, so
// those rows pass their own sizes.
GPUDeviceInfo Adapter(uint32_t vendor, int level, double dedicated = 2048, double shared = 1024) {
  GPUDeviceInfo g;
  g.vendor_id = vendor;
  g.d3d_feature_level = level;
  g.dedicated_memory_mb = dedicated;
  g.shared_memory_mb = shared;
  g.description = "fake adapter";
  return g;
}

cor::AMFCodecCap Cap(int codec, int accel, int max_w, int max_h, bool encoder = false) {
  cor::AMFCodecCap c;
  c.codec_id = codec;
  c.accel_type = accel;
  c.max_width = max_w;
  c.max_height = max_h;
  c.is_encoder = encoder;
  return c;
}

// expected is a device type, with 0 meaning that no hardware decoder was chosen. opens lists the
// types whose device check succeeds.
struct ChoiceCase {
  const char* name;
  int platform;
  std::vector<GPUDeviceInfo> gpus;
  std::set<int> opens;
  int codec;
  int width;
  int height;
  int expected;
  const char* log;  // a line the choice writes, or nullptr
};

constexpr int kH264 = AV_CODEC_ID_H264;
constexpr int kHevc = AV_CODEC_ID_HEVC;

// The adapters are built once and copied into the rows, so rows that share an adapter differ only
// in codec, size, platform or openable devices.
std::vector<ChoiceCase> Cases() {
  GPUDeviceInfo amd12 = Adapter(cor::kVendorAMD, cor::kD3DFeatureLevel12_0);
  amd12.amf_caps = {Cap(kH264, cor::kAMFAccelHardware, 4096, 2176),
                    Cap(kHevc, cor::kAMFAccelHardware, 8192, 4352)};
  // 3072 + 1025 = 4097 MB is accepted, while amd_gpu_exact below has 3072 + 1024 = 4096 MB and is
  // refused. Neither part exceeds 4096 alone, so the two rows pin a strict limit on the sum.
  GPUDeviceInfo amd_gpu_accel = Adapter(cor::kVendorAMD, cor::kD3DFeatureLevel12_0, 3072, 1025);
  amd_gpu_accel.amf_caps = {Cap(kH264, cor::kAMFAccelGPU, 4096, 2176)};
  GPUDeviceInfo amd_gpu_exact = Adapter(cor::kVendorAMD, cor::kD3DFeatureLevel12_0, 3072, 1024);
  amd_gpu_exact.amf_caps = {Cap(kH264, cor::kAMFAccelGPU, 4096, 2176)};
  // An encoder entry must not satisfy a decode request, even though its codec and size would fit.
  GPUDeviceInfo amd_enc_only = Adapter(cor::kVendorAMD, cor::kD3DFeatureLevel12_0);
  amd_enc_only.amf_caps = {Cap(kH264, cor::kAMFAccelHardware, 4096, 2176, true)};
  GPUDeviceInfo amd11 = Adapter(cor::kVendorAMD, cor::kD3DFeatureLevel11_0);
  GPUDeviceInfo amd111 = Adapter(cor::kVendorAMD, cor::kD3DFeatureLevel11_1);
  // Has the same caps as amd12, HEVC included, so the HEVC refusal at 11.1 can only come from the
  // feature level.
  amd111.amf_caps = amd12.amf_caps;
  GPUDeviceInfo intel = Adapter(cor::kVendorIntel, cor::kD3DFeatureLevel12_1);
  GPUDeviceInfo nvidia = Adapter(cor::kVendorNVIDIA, cor::kD3DFeatureLevel12_1);
  const int kCuda = cor::kHWDeviceCuda, kDxva = cor::kHWDeviceDXVA2, kQsv = cor::kHWDeviceQSV;
  // CUDA wins whenever it opens, even with no adapter or a 0x0 size; otherwise the first adapter's
  // vendor decides. The AMD width limit is exclusive and the height limit inclusive: width 4096
  // against a maximum of 4096 fails, height 2176 against 2176 passes.
  return {
      {"cuda wins for any codec", 0, {nvidia}, {kCuda}, AV_CODEC_ID_VP9, 640, 480, kCuda, nullptr},
      {"cuda wins without adapters", 6, {}, {kCuda}, kH264, 0, 0, kCuda, nullptr},
      {"no adapters", 0, {}, {}, kH264, 1920, 1080, 0, "No GPU device info"},
      {"amd needs a size", 0, {amd12}, {kDxva}, kH264, 0, 1080, 0,
       "AMD codec cap check require width/height"},
      {"amd h264 at 11.0", 0, {amd11}, {kDxva}, kH264, 1920, 1080, 0,
       "amd H264 decode require d3d feature level 11.1"},
      {"amd hevc at 11.1", 0, {amd111}, {kDxva}, kHevc, 1920, 1080, 0,
       "amd H265 decode require d3d feature level 12.0"},
      {"amd 3840 fits", 0, {amd12}, {kDxva}, kH264, 3840, 2160, kDxva, nullptr},
      {"amd without dxva2", 0, {amd12}, {}, kH264, 3840, 2160, 0, nullptr},
      {"amd width equals max", 0, {amd12}, {kDxva}, kH264, 4096, 2160, 0,
       "AMF codecCap check failed. codecID 27 accelType Hardware-accel width 4096 height2160"},
      {"amd height equals max", 0, {amd12}, {kDxva}, kH264, 3840, 2176, kDxva, nullptr},
      {"amd gpu accel above 4096 MB", 0, {amd_gpu_accel}, {kDxva}, kH264, 1920, 1080, kDxva, nullptr},
      {"amd gpu accel exactly 4096 MB", 0, {amd_gpu_exact}, {kDxva}, kH264, 1920, 1080, 0,
       "AMF codecCap check failed. codecID 27 accelType GPU-accel"},
      {"amd only an encoder cap", 0, {amd_enc_only}, {kDxva}, kH264, 1920, 1080, 0,
       "AMF codecCap check failed. codecID 27 not support"},
      {"intel haswell h264", 6, {intel}, {kQsv}, kH264, 1920, 1080, kQsv, nullptr},
      {"intel haswell hevc", 6, {intel}, {kQsv}, kHevc, 1920, 1080, 0,
       "Intel CPU: HSW not support codec 173"},
      {"intel unknown model", 11, {intel}, {kQsv}, kHevc, 1920, 1080, kQsv, nullptr},
      {"intel skylake hevc", 8, {intel}, {kQsv}, kHevc, 1920, 1080, kQsv, nullptr},
      {"intel without qsv device", 8, {intel}, {}, kH264, 1920, 1080, 0, nullptr},
      {"amd first never qsv", 9, {amd11, intel}, {kQsv, kDxva}, kH264, 1920, 1080, 0,
       "amd H264 decode require d3d feature level 11.1"},
      {"intel first never dxva2", 0, {intel, amd12}, {kQsv, kDxva}, kH264, 1920, 1080, 0, nullptr},
      {"nvidia without cuda", 0, {nvidia}, {}, kH264, 1920, 1080, 0, nullptr},
  };
}

TEST(HWDecoderChoice, CaseTableOverFakeInventories) {
  for (const ChoiceCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto source = std::make_shared<FakeInventory>();
    source->platform = c.platform;
    source->gpus = c.gpus;
    source->opens = c.opens;
    cor::HWVideoAccelUtil util(source);
    // Runs outside the capture, so the log searched below holds only what the choice itself writes
    // and not the inventory dump.
    util.EnsureInit();
    int got = -1;
    std::string log = zvtest::CaptureLog(
        [&] { got = cor::ChooseBestHWVideoDecoderAccelImpl(util, c.codec, c.width, c.height, false); });
    EXPECT_EQ(got, c.expected);
    if (c.log) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
  }
}

// Types 1 and 5 are probed in each case. Type 4 (QSV) is added when the first adapter is Intel and
// the CPU platform is not 0, type 3 (DXVA2) when the first adapter is AMD. In the last case the
// AMD adapter comes second and adds nothing.
TEST(HWInventory, CandidatesFollowTheFirstAdapter) {
  struct Case {
    std::vector<GPUDeviceInfo> gpus;
    int platform;
    std::vector<int> probed;
  };
  const std::vector<Case> cases = {
      {{}, 6, {1, 5}},
      {{Adapter(cor::kVendorIntel, 0xc000)}, 6, {1, 5, 4}},
      {{Adapter(cor::kVendorIntel, 0xc000)}, 0, {1, 5}},
      {{Adapter(cor::kVendorAMD, 0xc000)}, 6, {1, 5, 3}},
      {{Adapter(cor::kVendorNVIDIA, 0xc000), Adapter(cor::kVendorAMD, 0xc000)}, 6, {1, 5}},
  };
  for (const Case& c : cases) {
    // Lets each probed type succeed, so the supported list must equal the probe list in content
    // and order. The opens set plays no part here.
    struct Recording : FakeInventory {
      std::vector<int> probed;
      int CheckDevice(int type) override {
        probed.push_back(type);
        return 0;
      }
    };
    auto source = std::make_shared<Recording>();
    source->gpus = c.gpus;
    source->platform = c.platform;
    cor::HWVideoAccelUtil util(source);
    std::string log = zvtest::CaptureLog([&] { util.EnsureInit(); });
    EXPECT_EQ(source->probed, c.probed);
    EXPECT_EQ(util.GetSupportedDeviceTypes(), c.probed);
    EXPECT_EQ(zvtest::CountOf(log, " supported"), c.probed.size());
    util.EnsureInit();  // once per instance
    // A second round of probing would append to the recording and double its size.
    EXPECT_EQ(source->probed.size(), c.probed.size());
  }
}

TEST(HWInventory, DumpWritesEveryAdapter) {
  auto source = std::make_shared<FakeInventory>();
  GPUDeviceInfo amd = Adapter(cor::kVendorAMD, cor::kD3DFeatureLevel12_0, 4096, 8192.5);
  amd.index = 0;
  amd.description = "Radeon";
  // Accel type 0 is printed as Hardware-accel and -1 as Not supported. The encoder flag selects
  // the [enc] or [dec] tag, and the codec appears as its number, 27 or 173.
  amd.amf_caps = {Cap(kH264, 0, 4096, 2176), Cap(kHevc, -1, 0, 0, true)};
  source->gpus = {amd};
  cor::HWVideoAccelUtil util(source);
  std::string log = zvtest::CaptureLog([&] { util.EnsureInit(); });
  EXPECT_NE(log.find("GPU Devices: 1"), std::string::npos);
  EXPECT_NE(log.find("GPU: 0 Type: AMD Desc: Radeon"), std::string::npos);
  EXPECT_NE(log.find("  Shared: 8192.5MB"), std::string::npos);
  EXPECT_NE(log.find("  D3DFeatureLevel: 12.0"), std::string::npos);
  EXPECT_NE(log.find("  Codec[dec]27: Hardware-accel maxWidth 4096 maxHeight 2176"), std::string::npos);
  EXPECT_NE(log.find("  Codec[enc]173: Not supported maxWidth 0 maxHeight 0"), std::string::npos);
  EXPECT_EQ(util.GetPrimaryGPUVendor(), cor::kVendorAMD);
}

// The default constructor queries the real machine, so these expectations hold only where no GPU
// and no CUDA or AMF device is available.
TEST(HWInventory, ThisMachineHasNoDevices) {
  cor::HWVideoAccelUtil util;
  std::string log = zvtest::CaptureLog([&] { util.EnsureInit(); });
  EXPECT_NE(log.find("Query GPU devices info failed"), std::string::npos);
  EXPECT_NE(log.find("[QueryDxgiAdapters] in ["), std::string::npos);
  EXPECT_NE(log.find("Check hwdevice: CUDA failed: "), std::string::npos) << log;
  EXPECT_TRUE(util.GetSupportedDeviceTypes().empty());
  EXPECT_EQ(util.GetPrimaryGPU(), nullptr);
  int got = -1;
  log = zvtest::CaptureLog(
      [&] { got = cor::ChooseBestHWVideoDecoderAccelImpl(util, kH264, 1920, 1080, false); });
  EXPECT_EQ(got, 0);
  EXPECT_NE(log.find("No GPU device info"), std::string::npos);
  EXPECT_NE(cor::CheckHWDevice(cor::kHWDeviceCuda), 0);
  EXPECT_NE(cor::CheckHWDevice(cor::kHWDeviceAMF), 0);
  EXPECT_EQ(cor::NewAVHwaccelEncodeContextFromID(kH264), nullptr);
}

// Covers values at and beyond the table ends. Type 5 is among the probed types, yet it maps to
// AV_HWDEVICE_TYPE_NONE. Platform 11 still has a name because it stands for an Intel model the
// table does not know; 12 is past the end.
TEST(HWInventory, NameTables) {
  EXPECT_EQ(cor::HWDeviceTypeName(0), "UNKNOWN");
  EXPECT_EQ(cor::HWDeviceTypeName(2), "D3D11VA");
  EXPECT_EQ(cor::HWDeviceTypeName(9), "UNKNOWN");
  EXPECT_EQ(cor::ToAVHWDeviceType(1), AV_HWDEVICE_TYPE_CUDA);
  EXPECT_EQ(cor::ToAVHWDeviceType(3), AV_HWDEVICE_TYPE_DXVA2);
  EXPECT_EQ(cor::ToAVHWDeviceType(4), AV_HWDEVICE_TYPE_QSV);
  EXPECT_EQ(cor::ToAVHWDeviceType(5), AV_HWDEVICE_TYPE_NONE);
  EXPECT_STREQ(cor::GPUVendorName(0x10DE), "NVIDIA");
  EXPECT_STREQ(cor::GPUVendorName(0x1234), "unknown");
  EXPECT_STREQ(cor::D3DFeatureLevelName(0x9100), "older than 11.0");
  EXPECT_STREQ(cor::AMFAccelTypeName(2), "Not accelerated (software)");
  EXPECT_EQ(cor::IntelCpuPlatformName(11), "Intel");
  EXPECT_EQ(cor::IntelCpuPlatformName(12), "UNKNOWN");
}

// Builds the EAX value that CPUID leaf 1 would return, with the stepping bits left 0. Family 6,
// model 0x3C gives 0x306C0: 6 at bit 8, the model's high digit 3 at bit 16 and its low digit 0xC
// at bit 4. A family above 15 stores 15 in the base field and the excess at bit 20, so 25 becomes
// 15 plus 10. The model must stay below 256, or its high part spills into the extended family.
uint32_t Leaf1(int family, int model) {
  uint32_t eax = 0;
  if (family > 15) {
    eax |= 15u << 8;
    eax |= static_cast<uint32_t>(family - 15) << 20;
  } else {
    eax |= static_cast<uint32_t>(family) << 8;
  }
  eax |= static_cast<uint32_t>(model >> 4) << 16;
  eax |= static_cast<uint32_t>(model & 0xF) << 4;
  return eax;
}

// The first two rows show that another vendor or family yields 0 even for a listed model. The last
// row, 0x55, is not in the table and falls back to 11, with the model logged in decimal as 85.
TEST(CpuPlatform, TableFromCpuid) {
  struct Case {
    const char* vendor;
    int family;
    int model;
    int expected;
  };
  const Case cases[] = {
      {"AuthenticAMD", 6, 0x3C, 0}, {"GenuineIntel", 15, 0x3C, 0}, {"GenuineIntel", 6, 0x1C, 1},
      {"GenuineIntel", 6, 0x2D, 2}, {"GenuineIntel", 6, 0x3E, 3},  {"GenuineIntel", 6, 0x5D, 4},
      {"GenuineIntel", 6, 0x4C, 5}, {"GenuineIntel", 6, 0x46, 6},  {"GenuineIntel", 6, 0x56, 7},
      {"GenuineIntel", 6, 0x5E, 8}, {"GenuineIntel", 6, 0x8E, 9},  {"GenuineIntel", 6, 0x7E, 10},
      {"GenuineIntel", 6, 0x55, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    std::string log;
    int got = -1;
    log = zvtest::CaptureLog(
        [&] { got = cor::IntelCpuPlatformFromCpuid(c.vendor, Leaf1(c.family, c.model)); });
    EXPECT_EQ(got, c.expected);
    if (c.expected == 11) {
      EXPECT_NE(log.find("unknown Intel CPU model number 85"), std::string::npos);
    }
  }
}

// The expected value goes through the same mapping function, so this checks how the CPUID
// registers are read and split, not whether the table is right.
TEST(CpuPlatform, RealCpuidAgreesWithProcCpuinfo) {
  std::ifstream in("/proc/cpuinfo");
  std::string line, vendor;
  int family = -1, model = -1;
  // Stops as soon as the three values are known, which normally happens within the first
  // processor's block.
  while (std::getline(in, line) && (vendor.empty() || family < 0 || model < 0)) {
    auto value = [&] { return line.substr(line.find(':') + 2); };
    if (line.rfind("vendor_id", 0) == 0) vendor = value();
    if (line.rfind("cpu family", 0) == 0) family = std::stoi(value());
    // The tab keeps the "model name" line from matching; its text would make std::stoi throw.
    if (line.rfind("model\t", 0) == 0) model = std::stoi(value());
  }
  if (vendor.empty()) GTEST_SKIP() << "no /proc/cpuinfo";
  int expected = cor::IntelCpuPlatformFromCpuid(vendor, Leaf1(family, model));
  EXPECT_EQ(cor::QueryQsvCpuPlatform(), expected);
}

}  // namespace
