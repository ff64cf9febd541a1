// The CUDA device layer on a machine without a CUDA driver: every call answers
// through its error path and nothing aborts.
#include <gtest/gtest.h>

#include <string>

#include "rir/cud/cud_device.h"
#include "rir/cud/cud_graphic_resource.h"
#include "rir/cud/cud_kernel_helper.h"
#include "rir/cud/cud_stream.h"
#include "rir/gpu_availability.h"

namespace cud_test {
// InitWithoutDriverKeepsGeometry needs only this address, to query the kernel's attributes; no
// test here launches it.
const void* FillKernelAddress();
}

namespace {

using rir::cud::CudDevice;

// Tests that expect CUDA calls to fail skip when this is true; the others run on any machine.
bool HasDevice() { return CudDevice::DeviceCount() > 0; }

TEST(CudDevice, NoDriverMeansNoDevice) {
  if (HasDevice()) GTEST_SKIP() << "a CUDA device answers here; this test covers machines without one";
  // Both 0 and a negative count mean no device, so either is accepted.
  EXPECT_LE(CudDevice::DeviceCount(), 0);
  EXPECT_FALSE(rir::IsCudaAvailable());
  EXPECT_EQ(CudDevice::CurrentDevice(), -1);
}

TEST(CudDevice, ChooseDeviceWithoutDeviceFails) {
  if (HasDevice()) GTEST_SKIP() << "a CUDA device answers here";
  for (int32_t index : {-1, 0, 5}) {
    testing::internal::CaptureStderr();
    const rir::Status s = CudDevice::ChooseDevice(index);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.code, -70) << index;
    EXPECT_EQ(s.message, "no cuda device") << index;
    EXPECT_EQ(s.domain, "rir");
    EXPECT_NE(err.find("cud_device"), std::string::npos) << err;
    // The count is asked for again instead of fixed, as it may be 0 or negative here.
    EXPECT_NE(err.find("cuda device count:" + std::to_string(CudDevice::DeviceCount())),
              std::string::npos)
        << err;
  }
}

TEST(CudDevice, CapabilityResetAndInfoOnlyLog) {
  if (HasDevice()) GTEST_SKIP() << "a CUDA device answers here";
  // One capture spans the three calls, so the checks below show that the messages appear, not
  // which call wrote them.
  testing::internal::CaptureStderr();
  EXPECT_EQ(CudDevice::ComputeCapability(), 0.0f);
  CudDevice::ResetDevice();
  CudDevice::ShowDeviceInfo();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cudaGetDevice error"), std::string::npos) << err;
  EXPECT_NE(err.find("cuda error "), std::string::npos) << err;
}

// Runs with or without a device, because turning a code into text and logging it needs no driver.
TEST(CudDevice, ErrorReportFormat) {
  testing::internal::CaptureStderr();
  const rir::Status s = rir::cud::ReportCudaError(cudaErrorInvalidValue, "someLabel", "cud_x", 7,
                                                  LLOG_ERROR);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string text = rir::cud::ErrorString(cudaErrorInvalidValue);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(s.code, rir::kCudaError);
  EXPECT_EQ(s.message, text + " someLabel");
  // The line number 7 is padded to four digits, and E marks LLOG_ERROR.
  EXPECT_NE(err.find(" E cud_x:0007:"), std::string::npos) << err;
  // cudaErrorInvalidValue is 1, and the newline in the expected text makes the label the end of
  // the line.
  EXPECT_NE(err.find("cuda error 1 :" + text + " someLabel\n"), std::string::npos) << err;
}

TEST(CudDevice, CachePreferNames) {
  // 4 and -1 lie just outside the named range 0 to 3, one on either side.
  const struct {
    int32_t value;
    const char* name;
  } cases[] = {{0, "cache prefer none"},  {1, "cache prefer shared"}, {2, "cache prefer L1"},
               {3, "cache prefer equal"}, {4, "invalid value"},       {-1, "invalid value"}};
  for (const auto& c : cases) EXPECT_EQ(rir::CachePreferName(c.value), c.name) << c.value;
}

TEST(CudStream, CreateWithoutDriverReports) {
  if (HasDevice()) GTEST_SKIP() << "a CUDA device answers here";
  // -1 and 0 take the two branches of Create, which report under the same label.
  for (int32_t priority : {-1, 0}) {
    testing::internal::CaptureStderr();
    rir::cud::CudStream stream;
    const rir::Status s = stream.Create(priority, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.code, -70);
    EXPECT_NE(s.message.find(" cudaStreamCreate"), std::string::npos) << s.message;
    EXPECT_NE(err.find("cud_stream"), std::string::npos) << err;
    EXPECT_EQ(stream.stream(), nullptr);
  }
  // 7 and 9 are markers: PriorityRange must not touch its outputs on failure.
  int32_t greatest = 7, least = 9;
  testing::internal::CaptureStderr();
  EXPECT_EQ(rir::cud::CudStream::PriorityRange(greatest, least).code, -70);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(greatest, 7);
  EXPECT_EQ(least, 9);
}

TEST(CudKernelHelper, LayoutCoversTheImage) {
  // Layout is pure arithmetic, so no device is needed. In the last row blockY is 256 / 64 = 4,
  // gridX is (65 + 63) / 64 = 2 and gridY is (5 + 3) / 4 = 2.
  const struct {
    int32_t threads, warp, width, height;
    int32_t bx, by, gx, gy;
  } cases[] = {
      {1024, 32, 1920, 1080, 32, 32, 60, 34},
      {512, 32, 1920, 1080, 32, 16, 60, 68},
      {1024, 32, 1, 1, 32, 32, 1, 1},
      {256, 64, 65, 5, 64, 4, 2, 2},
  };
  for (const auto& c : cases) {
    rir::cud::CudKernelHelper h;
    h.Layout(c.threads, c.warp, c.width, c.height);
    EXPECT_EQ(h.blockX, c.bx);
    EXPECT_EQ(h.blockY, c.by);
    EXPECT_EQ(h.blockZ, 1);
    EXPECT_EQ(h.gridX, c.gx);
    EXPECT_EQ(h.gridY, c.gy);
    EXPECT_EQ(h.gridZ, 1);
    // The grid may overshoot but not fall short: 34 blocks of 32 rows give 1088 for a height of
    // 1080.
    EXPECT_GE(h.gridX * h.blockX, c.width);
    EXPECT_GE(h.gridY * h.blockY, c.height);
  }
}

TEST(CudKernelHelper, InitWithoutDriverKeepsGeometry) {
  if (HasDevice()) GTEST_SKIP() << "a CUDA device answers here";
  rir::cud::CudKernelHelper h;
  // Init reports at VERBOSE, which is written to stdout, while the ERROR reports in the other
  // tests go to stderr.
  testing::internal::CaptureStdout();
  const rir::Status s = h.Init(cud_test::FillKernelAddress(), 1920, 1080);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.code, -70);
  EXPECT_NE(s.message.find("cudaFuncGetAttributes"), std::string::npos) << s.message;
  EXPECT_NE(out.find(" V cud_kernel_helper.cpp:"), std::string::npos) << out;
  // Init stores the size before its first CUDA call and returns before Layout, so only width and
  // height change.
  EXPECT_EQ(h.width, 1920);
  EXPECT_EQ(h.height, 1080);
  EXPECT_EQ(h.blockX, 0);
  EXPECT_EQ(h.gridX, 0);
}

TEST(CudGraphicResource, UnmapNeedsAMappedResource) {
  rir::cud::CudGraphicResource r;
  // With no resource, Unmap returns before any CUDA call, so no device check is needed.
  const rir::Status s = r.Unmap();
  EXPECT_EQ(s.code, -11);
  EXPECT_EQ(s.message, "");
  EXPECT_FALSE(r.mapped());
}

TEST(CudGraphicResource, RegisterWithoutDriverFails) {
  if (HasDevice()) GTEST_SKIP() << "a CUDA device answers here";
  rir::cud::CudGraphicResource r;
  testing::internal::CaptureStderr();
  const rir::Status tex = r.RegisterGlTexture(1, 0x0DE1, 0);
  const rir::Status buf = r.RegisterGlBuffer(1, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(tex.code, -70);
  EXPECT_NE(tex.message.find("cudaGraphicsGLRegisterImage"), std::string::npos);
  EXPECT_EQ(buf.code, -70);
  EXPECT_NE(buf.message.find("cudaGraphicsGLRegisterBuffer"), std::string::npos);
  EXPECT_NE(err.find("cud_graphic_resource"), std::string::npos) << err;
  // A failed registration must leave the handle null, so that Unmap and the destructor have
  // nothing to release.
  EXPECT_EQ(r.resource(), nullptr);
  EXPECT_EQ(r.Unmap().code, -11);
}

}  // namespace
