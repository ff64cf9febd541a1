// The facade with a Vulkan device: vulkan comes first in both automatic
// lists, a first-version YUV420 stream is refused at its first frame,
// shared images go through the facade's own set-up, and one frame gives the
// same bytes on every run.
#include <gtest/gtest.h>

#include "hdr_single_image/singleImageHdr.h"
#include "hdr_vulkan_fixtures.h"
#include "hdr_vulkan_shared_images.h"
#include "rir/gpu_availability.h"

namespace {

using rir::singleImageHdr;

TEST(HdrVulkanFacade, VulkanLeadsTheAutomaticLists) {
  ASSERT_TRUE(rir::IsVulkanAvailable());
  for (singleImageHdr::AlgVer version : {singleImageHdr::V1, singleImageHdr::V2}) {
    const std::vector<rir::ComputeType> types = singleImageHdr::GetComputeTypes(version);
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types.front(), rir::kComputeVulkan);
    EXPECT_EQ(types.back(), rir::kComputeCpu);
    singleImageHdr h;
    ASSERT_TRUE(h.open(rir::kComputeAuto, version).ok());
    EXPECT_EQ(h.computeType(), rir::kComputeVulkan);
  }
}

TEST(HdrVulkanFacade, SameFrameGivesTheSameBytesEveryRun) {
  // The CPU steps the Vulkan back ends share run on several threads; the
  // result must not depend on their timing, on one facade or a fresh one.
  const cv::Mat picture = hdrvktest::texturedPicture(1920, 1080);
  for (singleImageHdr::AlgVer version : {singleImageHdr::V1, singleImageHdr::V2}) {
    SCOPED_TRACE(testing::Message() << "version " << int(version));
    cv::Mat first;
    {
      singleImageHdr fresh;
      ASSERT_TRUE(fresh.open(rir::kComputeVulkan, version).ok());
      ASSERT_TRUE(fresh.hdrImage(picture, first).ok());
    }
    ASSERT_EQ(first.size(), picture.size());
    singleImageHdr h;
    ASSERT_TRUE(h.open(rir::kComputeVulkan, version).ok());
    for (int run = 0; run < 6; run++) {
      cv::Mat out;
      ASSERT_TRUE(h.hdrImage(picture, out).ok());
      ASSERT_EQ(out.size(), first.size());
      ASSERT_EQ(out.type(), first.type());
      EXPECT_EQ(cv::norm(out, first, cv::NORM_INF), 0.0) << "run " << run;
    }
  }
}

TEST(HdrVulkanFacade, FirstVersionRefusesYuv420) {
  singleImageHdr h;
  ASSERT_TRUE(h.open(rir::kComputeAuto, singleImageHdr::V1).ok());
  ASSERT_TRUE(h.setPixelFormat(rir::kPixelYUV420).ok());
  const cv::Mat i420 = hdrvktest::inFormat(hdrvktest::smoothPicture(64, 48), rir::kPixelYUV420);
  cv::Mat out;
  const rir::Status s = h.hdrVideoFrame(i420, out);
  EXPECT_EQ(s.code, -10);
  EXPECT_EQ(s.message, "Not support yuv420");
  // The second version takes it.
  ASSERT_TRUE(h.open(rir::kComputeAuto, singleImageHdr::V2).ok());
  ASSERT_TRUE(h.setPixelFormat(rir::kPixelYUV420).ok());
  EXPECT_EQ(h.hdrVideoFrame(i420, out).code, -20);
  EXPECT_TRUE(h.hdrVideoFrame(cv::Mat(), out).ok());
  EXPECT_EQ(out.size(), i420.size());
}

TEST(HdrVulkanFacade, SharedImagesThroughTheFacade) {
  auto src = hdrvktest::sharedSource(hdrvktest::uniformBgra(64, 48, 30, 60, 90));
  auto other = hdrvktest::sharedSource(hdrvktest::uniformBgra(32, 48, 30, 60, 90));
  auto dst = hdrvktest::sharedImage(64, 48);
  ASSERT_TRUE(src && other && dst);
  for (singleImageHdr::AlgVer version : {singleImageHdr::V1, singleImageHdr::V2}) {
    SCOPED_TRACE(static_cast<int>(version));
    singleImageHdr h;
    ASSERT_TRUE(h.open(rir::kComputeVulkan, version).ok());
    ASSERT_TRUE(h.setPixelFormat(rir::kPixelBGRA32).ok());
    ASSERT_TRUE(h.SetSharedResource({rir::GpuMem(src)}, rir::GpuMem(dst)).ok());
    EXPECT_EQ(h.UpdateSharedResource(false).code, -20);  // sets the back end up first
    EXPECT_TRUE(h.UpdateSharedResource(false).ok());
    const rir::Status s = h.SetSharedResource({rir::GpuMem(other)}, rir::GpuMem(dst));
    EXPECT_EQ(s.code, -10);
    EXPECT_EQ(s.message, "input size change");
    EXPECT_TRUE(h.UpdateSharedResource(true).ok());
    // The enhanced picture, not the source, not the empty image.
    const cv::Mat out = hdrvktest::readShared(dst);
    EXPECT_GT(cv::norm(out, hdrvktest::uniformBgra(64, 48, 30, 60, 90), cv::NORM_INF), 2.0);
    EXPECT_GT(cv::norm(out, cv::NORM_INF), 0.0);
  }
}

}  // namespace
