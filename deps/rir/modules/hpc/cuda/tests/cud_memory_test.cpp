// Textures and buffers: format refusals that need no CUDA call, and the
// allocation error paths on a machine without a CUDA driver.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "rir/cud/cud_buffer_1d.h"
#include "rir/cud/cud_buffer_2d.h"
#include "rir/cud/cud_buffer_3d.h"
#include "rir/cud/cud_device.h"
#include "rir/cud/cud_texture.h"

namespace {

using rir::cud::CudTexture;

// The tests that expect allocations or copies to fail skip when a device answers, because those
// calls could then succeed.
bool HasDevice() { return rir::cud::CudDevice::DeviceCount() > 0; }

TEST(CudTexture, ChannelFormatTable) {
  // Depth codes 0, 1, 5 and 7, each repeated every 8 for one to four channels, make the 16
  // accepted formats.
  const std::set<int32_t> supported = {0, 1, 5, 7, 8, 9, 13, 15, 16, 17, 21, 23, 24, 25, 29, 31};
  // Runs past both ends of 0 to 31 to reach the range check as well as the refused depths inside
  // it.
  for (int32_t format = -3; format < 40; ++format) {
    cudaChannelFormatDesc desc{};
    const rir::Status s = CudTexture::ChannelFormat(format, desc);
    if (!supported.count(format)) {
      EXPECT_EQ(s.code, -70) << format;
      EXPECT_EQ(s.message, "unsupport cuda texture format") << format;
      EXPECT_EQ(s.domain, "rir");
      continue;
    }
    // Stops the test at the first wrong refusal, as desc would hold no result to compare.
    ASSERT_TRUE(s.ok()) << format;
    const int depth = format & 7;
    const int channels = (format >> 3) + 1;
    // Format 13, for example, has depth 5 and two channels, so x and y are 32 while z and w are 0.
    const int bits = depth == 5 ? 32 : depth == 7 ? 16 : 8;
    const cudaChannelFormatKind kind = depth == 0   ? cudaChannelFormatKindUnsigned
                                       : depth == 1 ? cudaChannelFormatKindSigned
                                                    : cudaChannelFormatKindFloat;
    EXPECT_EQ(desc.x, bits) << format;
    EXPECT_EQ(desc.y, channels > 1 ? bits : 0) << format;
    EXPECT_EQ(desc.z, channels > 2 ? bits : 0) << format;
    EXPECT_EQ(desc.w, channels > 3 ? bits : 0) << format;
    EXPECT_EQ(desc.f, kind) << format;
  }
}

TEST(CudTexture, CreateRefusesFormatWithoutLogging) {
  CudTexture t;
  testing::internal::CaptureStderr();
  // Format 2 has depth 2, which ChannelFormat refuses before any allocation. Create returns that
  // Status without passing through the reporting macro, so stderr stays empty.
  const rir::Status s = t.Create(64, 32, 2, 1, 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(s.code, -70);
  EXPECT_EQ(s.message, "unsupport cuda texture format");
  EXPECT_EQ(t.width(), 0);
  EXPECT_EQ(t.height(), 0);
  // A new texture has depth 1; the requested 4 must not be stored.
  EXPECT_EQ(t.depth(), 1);
  EXPECT_EQ(t.array(), nullptr);
}

TEST(CudTexture, SetDescFillsDescriptor) {
  CudTexture t;
  // SetDesc only fills a struct, so this runs on any machine. Clamp is passed so that the fixed
  // wrap on the third axis stands out.
  t.SetDesc(cudaAddressModeClamp, cudaFilterModeLinear, cudaReadModeNormalizedFloat, 1);
  const cudaTextureDesc& d = t.textureDesc();
  EXPECT_EQ(d.addressMode[0], cudaAddressModeClamp);
  EXPECT_EQ(d.addressMode[1], cudaAddressModeClamp);
  EXPECT_EQ(d.addressMode[2], cudaAddressModeWrap);
  EXPECT_EQ(d.filterMode, cudaFilterModeLinear);
  EXPECT_EQ(d.readMode, cudaReadModeNormalizedFloat);
  EXPECT_EQ(d.normalizedCoords, 1);
  EXPECT_EQ(d.sRGB, 0);
  EXPECT_EQ(d.maxAnisotropy, 0u);
}

TEST(CudTexture, AllocationWithoutDriverFails) {
  if (HasDevice()) GTEST_SKIP() << "a CUDA device answers here";
  // Depths 1 and 0 both take the plain array path and 4 the layered one; the label in the message
  // tells which allocator ran.
  const struct {
    int32_t depth;
    const char* label;
  } cases[] = {{1, "cudaMallocArray"}, {0, "cudaMallocArray"}, {4, "cudaMalloc3DArray"}};
  for (const auto& c : cases) {
    CudTexture t;
    testing::internal::CaptureStderr();
    const rir::Status s = t.Create(100, 50, 16, 6, c.depth);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.code, -70);
    // The whole message is compared, so the runtime must answer with cudaErrorInsufficientDriver
    // and not another code.
    EXPECT_EQ(s.message, rir::cud::ErrorString(cudaErrorInsufficientDriver) + " " + c.label)
        << s.message;
    EXPECT_NE(err.find(" E cud_texture.cpp:"), std::string::npos) << err;
    EXPECT_EQ(t.array(), nullptr);
    EXPECT_EQ(t.texture(), 0u);
    EXPECT_EQ(t.surface(), 0u);
    EXPECT_EQ(t.width(), 0);  // members keep their earlier values
  }
}

TEST(CudBuffers, AllocationWithoutDriverFails) {
  if (HasDevice()) GTEST_SKIP() << "a CUDA device answers here";
  // Both streams are captured because the 1-D and 2-D buffers report at V on stdout, and the 3-D
  // buffer at E on stderr.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  rir::cud::CudBuffer1D b1;
  const rir::Status s1 = b1.Create(2048, false);
  const rir::Status s1h = b1.Create(2048, true);
  rir::cud::CudBuffer2D b2;
  const rir::Status s2 = b2.Create(100, 50, 3, false);
  rir::cud::CudBuffer3D b3;
  const rir::Status s3 = b3.Create(64, 64, 8, 4, false);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(s1.code, -70);
  EXPECT_NE(s1.message.find(" cudaMalloc"), std::string::npos);
  EXPECT_EQ(s1h.code, -70);
  EXPECT_NE(s1h.message.find(" cudaMallocHost"), std::string::npos);
  // Neither failed Create may leave its size or host flag behind, unlike the 2-D and 3-D buffers,
  // which keep the requested dimensions.
  EXPECT_EQ(b1.size(), 0u);
  EXPECT_FALSE(b1.host());
  EXPECT_EQ(b1.data(), nullptr);
  EXPECT_NE(out.find(" V cud_buffer_1d.h:"), std::string::npos) << out;

  EXPECT_EQ(s2.code, -70);
  EXPECT_NE(s2.message.find(" cudaMallocPitch"), std::string::npos);
  EXPECT_EQ(b2.width(), 100);  // the failed request stays visible
  EXPECT_EQ(b2.height(), 50);
  // 100 columns of 3 bytes each.
  EXPECT_EQ(b2.rowBytes(), 300);
  EXPECT_EQ(b2.data(), nullptr);
  EXPECT_NE(out.find(" V cud_buffer_2d.h:"), std::string::npos) << out;

  EXPECT_EQ(s3.code, -70);
  EXPECT_NE(s3.message.find(" cudaMalloc3D"), std::string::npos);
  EXPECT_EQ(b3.width(), 64);
  EXPECT_EQ(b3.height(), 64);
  EXPECT_EQ(b3.depth(), 8);
  EXPECT_EQ(b3.data(), nullptr);
  EXPECT_NE(err.find(" E cud_buffer_3d.h:"), std::string::npos) << err;
}

TEST(CudBuffers, CopiesWithoutDriverFail) {
  if (HasDevice()) GTEST_SKIP() << "a CUDA device answers here";
  // Every byte is 1, so the last check can tell whether the failed download changed the first
  // pixel.
  cv::Mat image(50, 100, CV_8UC3, cv::Scalar::all(1));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  rir::cud::CudBuffer2D b2;
  // The failure is expected and its Status dropped; the copies below must report an error on a
  // buffer with no memory.
  b2.Create(100, 50, 3, false);
  const rir::Status up = b2.Upload(image, true, nullptr);
  // With false, the failure has to name the asynchronous copy.
  const rir::Status down = b2.Download(image, false, nullptr);
  // b1 has had no Create call, so its Upload has to fail too.
  rir::cud::CudBuffer1D b1;
  const rir::Status up1 = b1.Upload(image.data, true, nullptr);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(up.code, -70);
  EXPECT_NE(up.message.find(" cudaMemcpy2D"), std::string::npos) << up.message;
  EXPECT_EQ(down.code, -70);
  EXPECT_NE(down.message.find(" cudaMemcpy2DAsync"), std::string::npos) << down.message;
  EXPECT_EQ(up1.code, -70);
  EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 1, 1));
}

}  // namespace
