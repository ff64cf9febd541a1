// The OpenCL raw template blender against the CPU raw blender, and the UMat
// paths of the demosaic handle against its host paths.
#include <gtest/gtest.h>

#include "OpenclTemplateBlender/OpenclTemplateBlenderRaw.h"
#include "TemplateBlender/TemplateBlenderRaw.h"
#include "isp/demosaic.h"
#include "ocl_template_test_util.h"

namespace cor {
namespace {

using namespace ocl_template_test;

// The smooth dual-fisheye frame in 16 bits, sampled in the Bayer pattern of
// rawType and stacked: lens 0 above lens 1 (480 × 960).
cv::Mat stackedRaw(int rawType) {
  cv::Mat frame16, mosaic, out;
  smoothDualFisheye().convertTo(frame16, CV_16UC3, 257.0);
  EXPECT_EQ(rir::isp::MosaicOnce(frame16, mosaic, rawType).code, 0);
  cv::vconcat(mosaic.colRange(0, 480), mosaic.colRange(480, 960), out);
  return out;
}

using OclTemplateRaw = OclTest;

// The raw type and white level set on the blender reach the demosaic handle,
// and the device panorama equals the CPU raw panorama within 1 %.
TEST_F(OclTemplateRaw, RawPanoramaEqualsTheCpuRaw) {
  struct Case {
    int rawType;
    uint16_t white;
  } cases[] = {{2, 0}, {1, 65535}, {3, 60000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rawType);
    const cv::Mat raw = stackedRaw(c.rawType);
    TemplateBlenderRaw cpu;
    OpenclTemplateBlenderRaw ocl;
    cpu.init(smallOffset());
    ocl.init(smallOffset());
    ASSERT_TRUE(ocl.isInitialised());
    for (TemplateBlenderBase* b : {static_cast<TemplateBlenderBase*>(&cpu),
                                   static_cast<TemplateBlenderBase*>(&ocl)}) {
      b->setRawType(c.rawType);
      b->setDemosaicParam(c.white);
    }
    cv::Mat want(480, 960, CV_16UC1, cv::Scalar(0));
    cv::UMat got(480, 960, CV_16UC1, cv::Scalar(0));
    const void* buffer = got.handle(cv::ACCESS_READ);
    testing::internal::CaptureStdout();
    ASSERT_EQ(cpu.blendImage(raw, want), 0);
    ASSERT_EQ(ocl.blendImage(toDevice(raw), got), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(got.handle(cv::ACCESS_READ), buffer);
    ASSERT_TRUE(ocl.demosaic);
    EXPECT_EQ(ocl.demosaic->impl->rawType, c.rawType);
    EXPECT_EQ(ocl.demosaic->impl->maxValue, c.white == 0 ? 65535.0f : float(c.white));
    EXPECT_LE(maxDiff(got, want), 0.01 * 65535);
    EXPECT_GT(cv::mean(got)[0], 20000.0);
    // A second blend reuses the demosaic handle.
    const auto first = ocl.demosaic;
    cv::UMat again(480, 960, CV_16UC1);
    ASSERT_EQ(ocl.blendImage(toDevice(raw), again), 0);
    EXPECT_EQ(ocl.demosaic, first);
    EXPECT_EQ(maxDiff(again, got), 0.0);
  }
  // Host frames and outputs of other types are refused.
  OpenclTemplateBlenderRaw ocl;
  ocl.init(smallOffset());
  cv::UMat out(480, 960, CV_16UC1, cv::Scalar(5));
  EXPECT_EQ(ocl.blendImage(stackedRaw(2), out), -1);
  cv::UMat wrong(480, 960, CV_8UC1);
  EXPECT_EQ(ocl.blendImage(toDevice(stackedRaw(2)), wrong), -1);
  EXPECT_EQ(cv::norm(out, cv::NORM_INF), 5.0);
}

TEST_F(OclTemplateRaw, DeviceDemosaicAndMosaicEqualTheHostPaths) {
  cv::Mat frame16, raw;
  smoothDualFisheye().convertTo(frame16, CV_16UC3, 257.0);
  ASSERT_EQ(rir::isp::MosaicOnce(frame16, raw, 2).code, 0);
  auto host = rir::isp::Demosaic::Create(2, 65535.0f, 0, 0);
  auto device = rir::isp::Demosaic::Create(2, 65535.0f, 0, 0);
  cv::Mat colour;
  host->exec(raw, colour);
  cv::UMat dColour(raw.size(), CV_16UC3);
  device->exec(toDevice(raw), dColour);
  EXPECT_EQ(maxDiff(dColour, colour), 0.0);
  // Sizes whose last host tile is narrow, a region of a larger mosaic, and
  // red-first output: the device gives the host's image every time.
  struct Size {
    int w, h, rgb;
    bool region;
  } sizes[] = {{71, 40, 0, false}, {133, 77, 1, false}, {200, 130, 0, true}};
  for (const Size& z : sizes) {
    SCOPED_TRACE(z.w);
    cv::Mat part = raw(cv::Rect(100, 100, z.w, z.h)).clone();
    auto h = rir::isp::Demosaic::Create(2, 65535.0f, 0, z.rgb);
    auto d = rir::isp::Demosaic::Create(2, 65535.0f, 0, z.rgb);
    cv::Mat hc;
    h->exec(part, hc);
    cv::UMat big = toDevice(raw), in = z.region ? big(cv::Rect(100, 100, z.w, z.h)) : toDevice(part);
    cv::UMat dc(part.size(), CV_16UC3);
    d->exec(in, dc);
    EXPECT_EQ(maxDiff(dc, hc), 0.0);
  }
  cv::Mat mosaic;
  host->mosaic(colour, mosaic);
  cv::UMat dMosaic(raw.size(), CV_16UC1, cv::Scalar(0));
  device->mosaic(dColour, dMosaic);
  EXPECT_EQ(maxDiff(dMosaic, mosaic), 0.0);
  EXPECT_EQ(maxDiff(mosaic, raw), 0.0);
  // On the device the output must already hold the input's size.
  cv::UMat empty, small(4, 4, CV_16UC1, cv::Scalar(3));
  testing::internal::CaptureStdout();
  device->mosaic(dColour, empty);
  device->mosaic(dColour, small);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(cv::norm(small, cv::NORM_INF), 3.0);
}

}  // namespace
}  // namespace cor
