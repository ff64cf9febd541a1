// The OpenCL back end on PoCL: against the CPU back end over sizes and
// formats, the colour kernel's closed cases, the reduction kernel's skin
// cases, the video stream table, set-up and the mends (failed steps come
// back as their codes, a failed set-up refuses frames).
//
// The colour kernel stretches the work-size grey I and E to the frame as
// the CPU does (cv::resize, bilinear on pixel centres: the grey in OpenCV's
// 8-bit fixed point, E in float), then applies the same per-pixel rule, so
// the two agree to within one level in every channel.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "hdr_cl_test_access.h"
#include "hdr_single_image/singleImageHdr.h"
#include "hdr_vulkan_fixtures.h"
#include "llog_testing/log_capture.h"
#include "singleImageHdrCpu.h"

namespace {

using hdrvktest::compare;
using hdrvktest::Difference;

cv::Mat cpuResult(const cv::Mat& src, int format) {
  const int rows = format == rir::kPixelYUV420 ? src.rows * 2 / 3 : src.rows;
  rir::singleImageHdrCpu cpu(1);
  EXPECT_TRUE(cpu.setPixelFormat(format).ok());
  EXPECT_TRUE(cpu.init(src.cols, rows).ok());
  cv::Mat out;
  EXPECT_TRUE(cpu.hdrImage(src, out).ok());
  return out;
}

int channelsOf(int format) { return format == rir::kPixelYUV420 ? 1 : 3; }

TEST(HdrOpenCL, FacadeOpensOpenClAgainstTheCpu) {
  REQUIRE_POCL();
  const cv::Size sizes[] = {{1920, 1080}, {1000, 562}, {64, 48}};
  for (const cv::Size& size : sizes) {
    for (int format : {rir::kPixelBGR24, rir::kPixelBGRA32, rir::kPixelYUV420}) {
      for (bool textured : {false, true}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " format " +
                     std::to_string(format) + (textured ? " textured" : " smooth"));
        const cv::Mat bgr = textured ? hdrvktest::texturedPicture(size.width, size.height)
                                     : hdrvktest::smoothPicture(size.width, size.height);
        const cv::Mat src = hdrvktest::inFormat(bgr, format);
        rir::singleImageHdr hdr;
        ASSERT_TRUE(hdr.open(rir::kComputeOpenCL, rir::singleImageHdr::V1).ok());
        ASSERT_EQ(hdr.computeType(), rir::kComputeOpenCL);
        ASSERT_TRUE(hdr.setPixelFormat(format).ok());
        cv::Mat got;
        const rir::Status s = hdr.hdrImage(src, got);
        ASSERT_TRUE(s.ok()) << s;
        auto* cl = dynamic_cast<const rir::singleImageHdrCl*>(rir::singleImageHdrInspector::backend(hdr));
        ASSERT_NE(cl, nullptr);
        const cv::Mat want = cpuResult(src, format);
        ASSERT_EQ(got.type(), want.type());
        ASSERT_EQ(got.size(), want.size());
        const Difference d = compare(got, want, channelsOf(format));
        EXPECT_LE(d.maxAbs, 1.0) << "mean |d| " << d.meanAbs;
        if (format == rir::kPixelBGRA32) {
          cv::Mat a, b;
          cv::extractChannel(got, a, 3);
          cv::extractChannel(src, b, 3);
          EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
        }
      }
    }
  }
}

TEST(HdrOpenCL, AutomaticListAndVersions) {
  REQUIRE_POCL();
  const auto v1 = rir::singleImageHdr::GetComputeTypes(rir::singleImageHdr::V1);
  const auto at = std::find(v1.begin(), v1.end(), rir::kComputeOpenCL);
  ASSERT_NE(at, v1.end());
  EXPECT_EQ(v1.back(), rir::kComputeCpu);
  EXPECT_EQ(at + 1, v1.end() - 1);  // just before the cpu
  if (rir::IsVulkanAvailable()) { EXPECT_NE(v1.front(), rir::kComputeOpenCL); }
  const auto v2 = rir::singleImageHdr::GetComputeTypes(rir::singleImageHdr::V2);
  EXPECT_EQ(std::find(v2.begin(), v2.end(), rir::kComputeOpenCL), v2.end());
  rir::singleImageHdr hdr;
  EXPECT_EQ(hdr.open(rir::kComputeOpenCL, rir::singleImageHdr::V2).code, rir::kUnsupport);
}

// Uniform work images: I = 100, E = 150; source channels 200 and 50.
TEST(HdrOpenCL, ColourKernelCases) {
  REQUIRE_POCL();
  rir::HdrClProbe cl;
  ASSERT_TRUE(cl.init(64, 48).ok());
  const cv::Mat gray(cl.smallHeight_, cl.smallWidth_, CV_8UC1, cv::Scalar(100));
  const cv::Mat e(cl.smallHeight_, cl.smallWidth_, CV_32FC1, cv::Scalar(150));
  const cv::Mat src(48, 64, CV_8UC4, cv::Scalar(200, 50, 200, 77));
  struct Case {
    float weight;
    int hi, lo;
  };
  for (const Case& c : {Case{1.0f, 255, 74}, Case{0.5f, 227, 62}}) {
    SCOPED_TRACE(c.weight);
    cl.effectWeight_ = c.weight;
    cv::Mat out;
    ASSERT_EQ(cl.calcReflectAndEnhanceWithCl(src, gray, e, false, out), 0);
    ASSERT_EQ(out.type(), CV_8UC4);
    EXPECT_EQ(cv::norm(out, cv::Mat(48, 64, CV_8UC4, cv::Scalar(c.hi, c.lo, c.hi, 77)), cv::NORM_INF), 0.0);
  }
  // Weight 0: the input whatever I and E are; alpha passes.
  cv::Mat noise(48, 64, CV_8UC4), ig(gray.size(), CV_8UC1), ie(e.size(), CV_32FC1);
  cv::RNG rng(3);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  rng.fill(ig, cv::RNG::UNIFORM, 0, 256);
  rng.fill(ie, cv::RNG::UNIFORM, 0.0, 255.0);
  cl.effectWeight_ = 0.0f;
  cv::Mat out;
  ASSERT_EQ(cl.calcReflectAndEnhanceWithCl(noise, ig, ie, false, out), 0);
  EXPECT_EQ(cv::norm(out, noise, cv::NORM_INF), 0.0);
}

// The device reduction of the texture road on a plain device image: cells
// of one colour each, 4 x 4 source pixels a cell.
TEST(HdrOpenCL, ReductionKernelSkinCases) {
  REQUIRE_POCL();
  rir::HdrClProbe cl;
  ASSERT_TRUE(cl.SetEnableSkin(true).ok());
  ASSERT_TRUE(cl.init(1920, 1080).ok());
  ASSERT_EQ(cl.smallWidth_, 480);
  struct Case {
    cv::Vec3b bgr;
    float confidence;
  };
  const Case cases[] = {{{85, 125, 180}, 0.570f}, {{80, 120, 180}, 0.0f}, {{25, 27, 38}, 0.645f},
                        {{20, 20, 25}, 0.0f}};
  cv::Mat src(1080, 1920, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  for (int k = 0; k < 4; k++) {
    src(cv::Rect(k * 400, 0, 400, 1080)).setTo(cv::Scalar(cases[k].bgr[0], cases[k].bgr[1], cases[k].bgr[2], 255));
  }
  rir::oclMem image;
  ASSERT_EQ(image.initImg(rir::oclMem::kDeviceImage, 1920, 1080, 4, CL_MEM_READ_ONLY, CL_UNORM_INT8, cl.oclSess_), 0);
  ASSERT_EQ(image.uploadImg(src), 0);
  cv::Mat gray;
  ASSERT_EQ(cl.convertBgra2Gray(image.image, gray), 0);
  ASSERT_EQ(gray.size(), cv::Size(480, 270));
  for (int k = 0; k < 4; k++) {
    SCOPED_TRACE(k);
    const cv::Point cell(k * 100 + 50, 100);
    const cv::Vec3b c = cases[k].bgr;
    EXPECT_NEAR(gray.at<uint8_t>(cell), 0.114 * c[0] + 0.587 * c[1] + 0.299 * c[2], 0.51);
    EXPECT_NEAR(cl.skinConf_.at<float>(cell), cases[k].confidence, 0.002);
  }
}

// A source smaller than the work image: its cells hold no texels, and each
// takes the nearest one (a uniform source gives its own grey everywhere).
TEST(HdrOpenCL, ReductionOfASmallSource) {
  REQUIRE_POCL();
  rir::HdrClProbe cl;
  ASSERT_TRUE(cl.init(64, 48).ok());
  ASSERT_EQ(cl.smallWidth_, 480);
  const cv::Mat src(48, 64, CV_8UC4, cv::Scalar(40, 120, 200, 255));
  rir::oclMem image;
  ASSERT_EQ(image.initImg(rir::oclMem::kDeviceImage, 64, 48, 4, CL_MEM_READ_ONLY, CL_UNORM_INT8, cl.oclSess_), 0);
  ASSERT_EQ(image.uploadImg(src), 0);
  cv::Mat gray;
  ASSERT_EQ(cl.convertBgra2Gray(image.image, gray), 0);
  ASSERT_EQ(gray.size(), cv::Size(cl.smallWidth_, cl.smallHeight_));
  const double want = std::round(0.114 * 40 + 0.587 * 120 + 0.299 * 200);
  double lo = 0, hi = 0;
  cv::minMaxLoc(gray, &lo, &hi);
  EXPECT_NEAR(lo, want, 1.0);
  EXPECT_NEAR(hi, want, 1.0);
}

// A stream of distinct frames: each output is the CPU's result of the frame
// before, within one level.
TEST(HdrOpenCL, StreamTable) {
  REQUIRE_POCL();
  const int format = rir::kPixelBGR24;
  std::vector<cv::Mat> frames, want;
  for (int k = 0; k < 3; k++) {
    cv::Mat f = hdrvktest::texturedPicture(640, 360);
    f.colRange(k * 100, k * 100 + 80).setTo(cv::Scalar(30 * k, 200, 90));
    frames.push_back(f);
    want.push_back(cpuResult(f, format));
  }
  auto expectFrame = [&](const cv::Mat& got, int k) {
    ASSERT_EQ(got.size(), want[k].size());
    ASSERT_EQ(got.type(), want[k].type());
    EXPECT_LE(compare(got, want[k], 3).maxAbs, 1.0) << "frame " << k;
  };
  rir::HdrClProbe cl;
  ASSERT_TRUE(cl.setPixelFormat(format).ok());
  ASSERT_TRUE(cl.init(640, 360).ok());
  cv::Mat dst(10, 10, CV_8UC3, cv::Scalar(1, 2, 3));
  const cv::Mat before = dst.clone();
  const uint8_t* data = dst.data;
  EXPECT_EQ(cl.hdrVideoFrame(frames[0], dst).code, rir::kEagain);
  EXPECT_EQ(dst.data, data);
  EXPECT_EQ(cv::norm(dst, before, cv::NORM_INF), 0.0);
  for (int k = 1; k < 3; k++) {
    ASSERT_TRUE(cl.hdrVideoFrame(frames[k], dst).ok());
    expectFrame(dst, k - 1);
  }
  ASSERT_TRUE(cl.hdrVideoFrame(cv::Mat(), dst).ok());
  expectFrame(dst, 2);
  EXPECT_EQ(cl.hdrVideoFrame(cv::Mat(), dst).code, rir::kEof);
  EXPECT_TRUE(dst.empty());
  // A new stream of exactly one frame: the flush gives that frame.
  EXPECT_EQ(cl.hdrVideoFrame(frames[1], dst).code, rir::kEagain);
  ASSERT_TRUE(cl.hdrVideoFrame(cv::Mat(), dst).ok());
  expectFrame(dst, 1);
  EXPECT_EQ(cl.hdrVideoFrame(cv::Mat(), dst).code, rir::kEof);
  // An empty input on a fresh object, from both operations.
  rir::HdrClProbe fresh;
  ASSERT_TRUE(fresh.init(640, 360).ok());
  cv::Mat none;
  EXPECT_EQ(fresh.hdrVideoFrame(cv::Mat(), none).code, rir::kEof);
  EXPECT_EQ(fresh.hdrImage(cv::Mat(), none).code, rir::kEof);
}

TEST(HdrOpenCL, InitSizes) {
  REQUIRE_POCL();
  for (const cv::Size bad : {cv::Size(0, 480), cv::Size(640, -1)}) {
    rir::HdrClProbe cl;
    const rir::Status s = cl.init(bad.width, bad.height);
    EXPECT_EQ(s.code, rir::kInvalidParam);
    EXPECT_TRUE(s.message.empty());
    EXPECT_EQ(cl.oclSess_->context, nullptr);  // no session made
    EXPECT_EQ(cl.threadPool_, nullptr);
  }
  rir::HdrClProbe cl;
  ASSERT_TRUE(cl.init(1920, 1080).ok());
  ASSERT_NE(cl.oclSess_->context, nullptr);
  ASSERT_NE(cl.threadPool_, nullptr);
  EXPECT_EQ(cl.threadPool_->ThreadCount(), 3u);
  for (const auto& m : {cl.srcImgMem_, cl.tmpImgMem_, cl.dstImgMem_}) {
    EXPECT_EQ(m->width, 1920);
    EXPECT_EQ(m->height, 1080);
    EXPECT_EQ(m->hostChannels, 4);
  }
  for (const auto& m : {cl.illuminationImgMem_, cl.tmpIlluminationImgMem_, cl.EImgMem_, cl.tmpEImgMem_,
                        cl.grayImg_, cl.skinImg_}) {
    EXPECT_EQ(m->width, 480);
    EXPECT_EQ(m->height, 270);
    EXPECT_EQ(m->hostChannels, 1);
  }
  EXPECT_EQ(cl.EImgMem_->dataType, CL_FLOAT);
  EXPECT_EQ(cl.grayImg_->dataType, CL_UNORM_INT8);
}

// A set-up whose images cannot be made (wider than any image the device
// takes) refuses frames until a set-up succeeds.
TEST(HdrOpenCL, FailedInitRefusesFrames) {
  REQUIRE_POCL();
  rir::HdrClProbe cl;
  rir::Status s;
  {
    llog_testing::LogCapture log;
    s = cl.init(1 << 20, 16);
  }
  EXPECT_EQ(s.code, rir::kOpenCL2Error);
  EXPECT_EQ(s.message, "initOcl err!");
  const cv::Mat frame = hdrvktest::smoothPicture(64, 48);
  cv::Mat out;
  EXPECT_EQ(cl.hdrImage(frame, out).code, rir::kUninited);
  EXPECT_EQ(cl.hdrVideoFrame(frame, out).code, rir::kUninited);
  EXPECT_EQ(cl.hdrVideoFrame(cv::Mat(), out).code, rir::kUninited);
  ASSERT_TRUE(cl.init(64, 48).ok());
  EXPECT_TRUE(cl.hdrImage(frame, out).ok());
}

// A failed upload or kernel comes back as its code, not as a finished frame.
TEST(HdrOpenCL, FailedStepsReturnTheirCodes) {
  REQUIRE_POCL();
  const cv::Mat frame = hdrvktest::smoothPicture(64, 48);
  cv::Mat out;
  {
    rir::HdrClProbe cl;
    ASSERT_TRUE(cl.init(64, 48).ok());
    cl.srcImgMem_ = std::make_shared<rir::oclMem>();  // an image that holds nothing
    llog_testing::LogCapture log;
    const rir::Status s = cl.hdrImage(frame, out);
    EXPECT_NE(s.code, 0);
    EXPECT_EQ(s.message, "calcReflectAndEnhanceWithCl failed");
  }
  {
    rir::HdrClProbe cl;
    ASSERT_TRUE(cl.init(64, 48).ok());
    // The kernel gone: setting its arguments fails.
    cl_kernel kernel = cl.oclSess_->kernels.at("calcReflectAndEnhance");
    cl.oclSess_->kernels.erase("calcReflectAndEnhance");
    llog_testing::LogCapture log;
    EXPECT_EQ(cl.hdrImage(frame, out).code, CL_INVALID_KERNEL);
    // In a stream: the frame that should come out fails, the stream starts anew.
    EXPECT_EQ(cl.hdrVideoFrame(frame, out).code, rir::kEagain);
    EXPECT_EQ(cl.hdrVideoFrame(frame, out).code, CL_INVALID_KERNEL);
    cl.oclSess_->kernels.emplace("calcReflectAndEnhance", kernel);
    EXPECT_EQ(cl.hdrVideoFrame(frame, out).code, rir::kEagain);
    EXPECT_TRUE(cl.hdrVideoFrame(frame, out).ok());
  }
  {
    rir::HdrClProbe cl;
    ASSERT_TRUE(cl.init(64, 48).ok());
    EXPECT_EQ(cl.hdrVideoFrame(frame, out).code, rir::kEagain);
    cl.tmpImgMem_ = std::make_shared<rir::oclMem>();  // the next frame's upload fails
    llog_testing::LogCapture log;
    const rir::Status s = cl.hdrVideoFrame(frame, out);
    EXPECT_NE(s.code, 0);
    EXPECT_NE(s.code, rir::kEagain);
    EXPECT_EQ(s.message, "tmpImgMem_->uploadImg failed");
  }
}

}  // namespace
