// The automatic back ends of the photo facades where the only device of a
// GPU kind is a software one (PoCL's CPU device, lavapipe) and where it is
// a real one: the device kind is told to hpc, the facades' automatic lists
// and choices read back.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hdr_single_image/singleImageHdr.h"
#include "rir/cartoon_style.h"
#include "rir/gpu_availability.h"
#include "rir/image_fusion2.h"
#include "rir/sequenceDenoise.h"
#include "rir/status.h"
#include "rir/superNightVideo.h"
#include "rir/underwater_correction.h"

namespace {

// The host back ends are the CPU one and its vector twin.
bool Host(int32_t type) { return type == rir::kComputeCpu || type == rir::kComputeSimd; }

class DeviceKind : public testing::Test {
 protected:
  void TearDown() override {
    rir::SetSoftwareDeviceForTests(rir::kComputeOpenCL, -1);
    rir::SetSoftwareDeviceForTests(rir::kComputeVulkan, -1);
  }
  static void Tell(bool software) {
    rir::SetSoftwareDeviceForTests(rir::kComputeOpenCL, software ? 1 : 0);
    rir::SetSoftwareDeviceForTests(rir::kComputeVulkan, software ? 1 : 0);
  }
};

// Kinds of one list: the host back ends move ahead of the software kinds
// only; CUDA (never a software device) and real kinds keep their places.
TEST_F(DeviceKind, HostBackEndsMoveAheadOfSoftwareKindsOnly) {
  struct Case {
    int vulkan, opencl;  // 1 software, 0 real
    std::vector<int32_t> in, out;
  };
  const Case cases[] = {
      {1, 1, {7, 5, 4, 2, 1}, {5, 2, 1, 7, 4}},
      {0, 0, {7, 5, 4, 2, 1}, {7, 5, 4, 2, 1}},
      {1, 0, {7, 4, 1}, {4, 1, 7}},
      {0, 1, {7, 4, 1}, {7, 1, 4}},
      {1, 1, {7, 4}, {7, 4}},  // no host back end to put first
      {1, 1, {1}, {1}},
  };
  for (const Case& c : cases) {
    rir::SetSoftwareDeviceForTests(rir::kComputeVulkan, c.vulkan);
    rir::SetSoftwareDeviceForTests(rir::kComputeOpenCL, c.opencl);
    EXPECT_EQ(rir::HostFirstOnSoftwareDevices(c.in, "test"), c.out) << c.vulkan << c.opencl;
  }
}

// Every facade's automatic choice: the host back end where its GPU kinds'
// devices are software ones; the GPU kind, in the facade's own order, where
// they are real and answer on this machine.
TEST_F(DeviceKind, FacadesPutTheHostFirstOnSoftwareDevices) {
  struct Facade {
    const char* name;
    std::function<bool()> hasGpu;  // a GPU back end of the facade answers here
    std::function<int32_t()> automatic;
  };
  const Facade facades[] = {
      {"image fusion (MLP)", [] { return rir::IsOpencl2Available() || rir::IsCudaAvailable(); },
       [] { return rir::ImageFusion2::GetComputeTypes(false).front(); }},
      {"single image hdr V1", [] { return rir::singleImageHdr::GetComputeTypes(rir::singleImageHdr::V1).size() > 1; },
       [] { return int32_t(rir::singleImageHdr::GetComputeTypes(rir::singleImageHdr::V1).front()); }},
      {"single image hdr V2", [] { return rir::singleImageHdr::GetComputeTypes(rir::singleImageHdr::V2).size() > 1; },
       [] { return int32_t(rir::singleImageHdr::GetComputeTypes(rir::singleImageHdr::V2).front()); }},
      {"cartoon", [] { return rir::CartoonStyle::GetComputeTypes().size() > 1; },
       [] { return rir::CartoonStyle::GetComputeTypes().front(); }},
      {"underwater", [] { return rir::UnderwaterCorrection2::GetComputeTypes().size() > 1; },
       [] { return rir::UnderwaterCorrection2::GetComputeTypes().front(); }},
      {"sequence denoise", [] { return rir::IsVulkanAvailable() || rir::IsOpencl2Available(); },
       [] {
         rir::sequenceDenoise d;
         return d.open(rir::kComputeAuto).ok() ? d.computeType() : -1;
       }},
      {"night video", [] { return rir::IsVulkanAvailable() || rir::IsOpencl2Available(); },
       [] {
         rir::superNightVideo n;
         return n.open(rir::kComputeAuto).ok() ? n.computeType() : -1;
       }},
  };
  for (const Facade& f : facades) {
    SCOPED_TRACE(f.name);
    for (bool software : {true, false}) {
      Tell(software);
      const int32_t chosen = f.automatic();
      std::printf("%s, device %s: %s\n", f.name, software ? "software" : "real", rir::ComputeTypeName(chosen));
      ASSERT_GE(chosen, 0);
      if (software) {
        EXPECT_TRUE(Host(chosen)) << rir::ComputeTypeName(chosen);
      } else if (f.hasGpu()) {
        EXPECT_FALSE(Host(chosen)) << rir::ComputeTypeName(chosen);
      }
    }
  }
}

}  // namespace
