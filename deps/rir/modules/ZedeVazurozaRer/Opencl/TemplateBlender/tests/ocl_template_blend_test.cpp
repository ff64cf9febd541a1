// Per-frame blends of the OpenCL template blender against the CPU blender.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "OpenclTemplateBlender/OpenclTemplateBlenderBGR.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderNV12.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderUtils.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderYUV420P.h"
#include "TemplateBlender/TemplateBlenderBGR.h"
#include "TemplateBlender/TemplateBlenderNV12.h"
#include "TemplateBlender/TemplateBlenderYUV420P.h"
#include "maps/rotation.h"
#include "ocl_template_test_util.h"

namespace cor {
namespace {

using namespace ocl_template_test;
namespace ot = opencl_template;

struct Setting {
  int layout, mode;
  bool rotate;
};

cv::Mat someRotation() {
  float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  rotateZ(30.0f, R);
  rotateX(12.0f, R);
  return cv::Mat(3, 3, CV_32F, R).clone();
}

template <class B>
void configure(B& b, const Setting& s, int blenderType) {
  b.setBlenderType(blenderType);
  b.setOutputLayout(s.layout);
  b.setBlendMode(s.mode);
  b.init(smallOffset());
  ASSERT_TRUE(b.isInitialised());
  if (s.rotate) b.setRotationMatrix(someRotation());
}

cv::Size outputSize(const Setting& s) {
  return s.layout == 1 ? cv::Size(600, 400) : cv::Size(640, 320);
}

// A logo strip over the bottom fifth of the panorama: colours and opacity
// change gently from row to row (the device samples the logo half a pixel
// off the CPU's) and not along the row (the strip wraps around the longitude).
cv::Mat smoothLogo() {
  cv::Mat logo(80, 800, CV_8UC4);
  for (int r = 0; r < logo.rows; ++r) {
    const auto a = cv::saturate_cast<uint8_t>(std::lround(255.0 * r / (logo.rows - 1)));
    logo.row(r).setTo(cv::Scalar(60 + r, 200 - r, 120, a));
  }
  return logo;
}

const Setting kSettings[] = {{0, 0, false}, {0, 0, true}, {1, 0, false}, {1, 0, true},
                             {0, 7, false}, {0, 9, true}};

using OclTemplateBlend = OclTest;

// Within 2 levels of the CPU blend. Where a template cell mixes a point a lens
// sees with one it does not (the map's (0, 0) marker, at the edge of its
// field of view) both blenders sample a meaningless lens position; there the
// two may differ a little more, on at most one pixel in a thousand.
void expectCloseToCpu(cv::InputArray got, cv::InputArray want) {
  const cv::Mat a = got.getMat(), b = want.getMat();
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.type(), b.type());
  cv::Mat d;
  cv::absdiff(a, b, d);
  d = d.reshape(1);
  EXPECT_LE(cv::norm(d, cv::NORM_INF), 8.0);
  EXPECT_LE(cv::countNonZero(d > 2), static_cast<int>(d.total() / 1000));
}

TEST_F(OclTemplateBlend, BgrEqualsTheCpuBlend) {
  const cv::Mat frame = smoothDualFisheye();
  const cv::UMat dev = toDevice(frame);
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(s.layout * 100 + s.mode * 10 + s.rotate);
    TemplateBlenderBGR cpu;
    OpenclTemplateBlenderBGR ocl;
    configure(cpu, s, 0);
    configure(ocl, s, 2);
    cv::Mat want(outputSize(s), CV_8UC3, cv::Scalar::all(7));
    cv::UMat got(outputSize(s), CV_8UC3, cv::Scalar::all(7));
    ASSERT_EQ(cpu.blendImage(frame, want), 0);
    ASSERT_EQ(ocl.blendImage(dev, got), 0);
    expectCloseToCpu(got, want);
    // The two-image form with the frame as both lenses gives the same.
    cv::UMat pair(outputSize(s), CV_8UC3, cv::Scalar::all(7));
    ASSERT_EQ(ocl.blendImage(dev, dev, pair), 0);
    EXPECT_EQ(maxDiff(pair, got), 0.0);
  }
}

// Planar frames: plane by plane against the CPU classes; stereo chroma fades
// to 128, luma to 0.
TEST_F(OclTemplateBlend, Nv12AndYuv420pEqualTheCpuBlend) {
  const cv::Mat frame = smoothDualFisheye();
  cv::Mat i420;
  cv::cvtColor(frame, i420, cv::COLOR_BGR2YUV_I420);
  const int w = frame.cols, h = frame.rows;
  const cv::Mat y = i420.rowRange(0, h).clone();
  const cv::Mat u = i420.rowRange(h, h + h / 4).reshape(1, h / 2).clone();
  const cv::Mat v = i420.rowRange(h + h / 4, h + h / 2).reshape(1, h / 2).clone();
  cv::Mat uv;
  cv::merge(std::vector<cv::Mat>{u, v}, uv);
  ASSERT_EQ(u.cols, w / 2);
  const cv::Mat logo = smoothLogo();
  for (const Setting& s : kSettings) {
    for (bool withLogo : {false, true}) {
      SCOPED_TRACE(s.layout * 1000 + s.mode * 100 + s.rotate * 10 + withLogo);
      const cv::Size size = outputSize(s);
      // NV12.
      TemplateBlenderNV12 cpu12;
      OpenclTemplateBlenderNV12 ocl12;
      configure(cpu12, s, 4);
      configure(ocl12, s, 7);
      if (withLogo) {
        cpu12.setLogoImage(logo);
        ocl12.setLogoImage(logo);
      }
      std::vector<cv::Mat> want12{cv::Mat(size, CV_8UC1, cv::Scalar(3)),
                                  cv::Mat(size / 2, CV_8UC2, cv::Scalar::all(3))};
      std::vector<cv::UMat> got12{cv::UMat(size, CV_8UC1, cv::Scalar(3)),
                                  cv::UMat(size / 2, CV_8UC2, cv::Scalar::all(3))};
      ASSERT_EQ(cpu12.blendImage(std::vector<cv::Mat>{y, uv}, want12), 0);
      ASSERT_EQ(ocl12.blendImage(std::vector<cv::UMat>{toDevice(y), toDevice(uv)}, got12), 0);
      // The CPU panorama lays a logo only with gains: the logo strip is
      // compared in the cube layout and against the gain blend below.
      if (!withLogo || s.layout == 1) {
        expectCloseToCpu(got12[0], want12[0]);
        expectCloseToCpu(got12[1], want12[1]);
      }
      // YUV 4:2:0.
      TemplateBlenderYUV420P cpu420;
      OpenclTemplateBlenderYUV420P ocl420;
      configure(cpu420, s, 9);
      configure(ocl420, s, 11);
      if (withLogo) {
        cpu420.setLogoImage(logo);
        ocl420.setLogoImage(logo);
      }
      std::vector<cv::Mat> want420{cv::Mat(size, CV_8UC1, cv::Scalar(3)),
                                   cv::Mat(size / 2, CV_8UC1, cv::Scalar(3)),
                                   cv::Mat(size / 2, CV_8UC1, cv::Scalar(3))};
      std::vector<cv::UMat> got420{cv::UMat(size, CV_8UC1, cv::Scalar(3)),
                                   cv::UMat(size / 2, CV_8UC1, cv::Scalar(3)),
                                   cv::UMat(size / 2, CV_8UC1, cv::Scalar(3))};
      ASSERT_EQ(cpu420.blendImage(std::vector<cv::Mat>{y, u, v}, want420), 0);
      ASSERT_EQ(ocl420.blendImage(
                    std::vector<cv::UMat>{toDevice(y), toDevice(u), toDevice(v)}, got420),
                0);
      if (!withLogo || s.layout == 1) {
        for (int p = 0; p < 3; ++p) expectCloseToCpu(got420[p], want420[p]);
      }
      if (withLogo && s.layout == 0 && s.mode == 0) {
        // The logo really is laid over the bottom band of every plane.
        EXPECT_GT(maxDiff(got420[0], want420[0]), 8.0);
        EXPECT_LE(maxDiffRows(got420[0], want420[0], 0, size.height / 2), 2.0);
      }
    }
  }
}

// The logo strip of the BGR panorama against the CPU logo blend (with unit
// gains), with and without rotation.
TEST_F(OclTemplateBlend, BgrLogoEqualsTheCpuLogoBlend) {
  const cv::Mat frame = smoothDualFisheye();
  for (bool rotate : {false, true}) {
    SCOPED_TRACE(rotate);
    const Setting s{0, 0, rotate};
    TemplateBlenderBGR cpu;
    OpenclTemplateBlenderBGR ocl;
    configure(cpu, s, 0);
    configure(ocl, s, 2);
    cpu.setLogoImage(smoothLogo());
    ocl.setLogoImage(smoothLogo());
    const cv::Mat unit(2 * cpu.templateHeight, cpu.templateWidth, CV_32FC3, cv::Scalar::all(1));
    cv::Mat want(320, 640, CV_8UC3);
    ASSERT_EQ(cpu.alphaBlendLogo({frame, frame}, want, cpu.lensMaps, cpu.lensWeights, unit,
                                 cpu.coverageIndex, cpu.directionMap, cpu.rotationMatrix,
                                 cpu.logoImages[0], cpu.logoAlphas[0], cpu.templateWidth,
                                 cpu.templateHeight, 2, 8),
              0);
    cv::UMat got(320, 640, CV_8UC3);
    ASSERT_EQ(ocl.blendImage(toDevice(frame), got), 0);
    expectCloseToCpu(got, want);
    // And the gain form with unit gains draws the same picture.
    cv::UMat gains = toDevice(unit), viaGains(320, 640, CV_8UC3);
    ASSERT_EQ(ot::alphaBlendLogo({toDevice(frame), toDevice(frame)}, viaGains, ocl.lensMaps,
                                 ocl.lensWeights, gains, ocl.coverageIndex, ocl.directionMap,
                                 ocl.rotationMatrix, ocl.logoImages[0], ocl.logoAlphas[0],
                                 ocl.rotationSet, ocl.templateWidth, ocl.templateHeight, 2, 0),
              0);
    EXPECT_LE(maxDiff(viaGains, got), 1.0);
  }
}

// The stacked stereo pair (lens 0 above lens 1), which the blender itself does
// not use: equal to the CPU's; pixels no lens covers keep their content.
TEST_F(OclTemplateBlend, StackedStereoEqualsTheCpu) {
  const cv::Mat frame = smoothDualFisheye();
  for (bool rotate : {false, true}) {
    SCOPED_TRACE(rotate);
    TemplateBlenderBGR cpu;
    OpenclTemplateBlenderBGR ocl;
    configure(cpu, {0, 7, rotate}, 0);
    configure(ocl, {0, 7, rotate}, 2);
    cv::Mat want(640, 640, CV_8UC3, cv::Scalar::all(9));
    ASSERT_EQ(cpu.alphaBlend3d({frame, frame}, want, cpu.lensMaps, cpu.lensWeights, cv::Mat(),
                               cv::Mat(), cpu.rotationMatrix, cpu.templateWidth,
                               cpu.templateHeight, 2, 8, 0),
              0);
    cv::UMat got(640, 640, CV_8UC3, cv::Scalar::all(9));
    ASSERT_EQ(ot::alphaBlend3d({toDevice(frame), toDevice(frame)}, got, ocl.lensMaps,
                               ocl.lensWeights, ocl.coverageIndex, ocl.directionMap,
                               ocl.rotationMatrix, ocl.rotationSet, ocl.templateWidth,
                               ocl.templateHeight, 2, 0),
              0);
    expectCloseToCpu(got, want);
  }
}

// Lens type 27 blends through the gain map of its fall-off compensation, as
// the CPU blender does.
TEST_F(OclTemplateBlend, FallOffGainsOfTypeTwentySevenEqualTheCpu) {
  const cv::Mat frame = smoothDualFisheye();
  TemplateBlenderBGR cpu;
  OpenclTemplateBlenderBGR ocl;
  for (TemplateBlenderBase* b : {static_cast<TemplateBlenderBase*>(&cpu),
                                 static_cast<TemplateBlenderBase*>(&ocl)}) {
    b->setBlenderType(b == &cpu ? 0 : 2);
    b->init(smallOffset(27));
  }
  ASSERT_FALSE(ocl.gainMap.empty());
  EXPECT_LT(maxDiff(ocl.gainMap, cpu.gainMap), 0.02);
  cv::Mat want(320, 640, CV_8UC3);
  cv::UMat got(320, 640, CV_8UC3);
  ASSERT_EQ(cpu.blendImage(frame, want), 0);
  ASSERT_EQ(ocl.blendImage(toDevice(frame), got), 0);
  expectCloseToCpu(got, want);
}

// A hand-made template of constant lenses, for the closed forms.
struct HandTemplate {
  int W = 16, H = 8, n;
  cv::UMat maps, weights, index, directions, rotation;
  HandTemplate(int lenses, std::initializer_list<float> w) : n(lenses) {
    maps = cv::UMat(n * H, W, CV_32FC2, cv::Scalar(0.5, 0.5));
    cv::Mat host(n * H, W, CV_32F);
    int k = 0;
    for (float v : w) host.rowRange(k * H, (k + 1) * H).setTo(v), ++k;
    weights = toDevice(host);
    ot::getAlphaIndex(weights, index, W, H, n);
    directions = cv::UMat(H, W, CV_32FC3);
    ot::getSphereMap(directions);
    rotation = toDevice(cv::Mat(cv::Mat::eye(3, 3, CV_32F)));
  }
  int blend(const std::vector<cv::UMat>& images, cv::UMat& out, const cv::UMat& logo = {},
            const cv::UMat& alpha = {}) const {
    return ot::alphaBlendLogo(images, out, maps, weights, index, directions, rotation, logo,
                              alpha, false, W, H, n, 0);
  }
};

// Lenses without an image in the kernels (index 2 and up) stay out of the sum.
TEST_F(OclTemplateBlend, LensesWithoutImagesStayOutOfTheWeights) {
  const HandTemplate t(3, {0.25f, 0.75f, 1.0f});
  EXPECT_EQ(cv::norm(t.index, cv::NORM_INF), 7.0);
  const std::vector<cv::UMat> images{cv::UMat(6, 6, CV_8UC3, cv::Scalar::all(100)),
                                     cv::UMat(6, 6, CV_8UC3, cv::Scalar::all(200))};
  cv::UMat out(8, 16, CV_8UC3, cv::Scalar::all(0));
  ASSERT_EQ(t.blend(images, out), 0);
  const cv::Mat o = out.getMat(cv::ACCESS_READ);
  EXPECT_EQ(o.at<cv::Vec3b>(3, 5), cv::Vec3b(175, 175, 175));
}

// Rounding of the restore step, and no weight at all gives black.
TEST_F(OclTemplateBlend, ClosedFormsOfTheRestore) {
  struct Case {
    double a, b;
    float wa, wb;
    int want;
  } cases[] = {{100, 200, 0.25f, 0.75f, 175}, {3, 50, 1.0f, 0.0f, 3}, {10, 21, 0.5f, 0.5f, 16},
               {90, 90, 0.0f, 0.0f, 0}};
  for (const Case& c : cases) {
    const HandTemplate t(2, {c.wa, c.wb});
    for (int type : {CV_8UC1, CV_8UC4, CV_16UC1, CV_16UC3}) {
      const std::vector<cv::UMat> images{cv::UMat(6, 6, type, cv::Scalar::all(c.a)),
                                         cv::UMat(6, 6, type, cv::Scalar::all(c.b))};
      cv::UMat out(8, 16, type, cv::Scalar::all(1));
      ASSERT_EQ(t.blend(images, out), 0) << type;
      EXPECT_EQ(cv::norm(out, cv::NORM_INF), c.want) << type << " " << c.a;
      EXPECT_EQ(cv::norm(out, cv::NORM_L1), c.want * 8.0 * 16 * CV_MAT_CN(type)) << type;
    }
  }
}

// 16-bit outputs are blended without the 8-bit logo planes.
TEST_F(OclTemplateBlend, WideOutputsBlendWithoutTheLogo) {
  const HandTemplate t(2, {0.5f, 0.5f});
  const std::vector<cv::UMat> images{cv::UMat(6, 6, CV_16UC1, cv::Scalar(1000)),
                                     cv::UMat(6, 6, CV_16UC1, cv::Scalar(3000))};
  const cv::UMat logo(4, 16, CV_8UC1, cv::Scalar(250)), alpha(4, 16, CV_8UC1, cv::Scalar(255));
  cv::UMat plain(8, 16, CV_16UC1), withLogo(8, 16, CV_16UC1);
  ASSERT_EQ(t.blend(images, plain), 0);
  ASSERT_EQ(t.blend(images, withLogo, logo, alpha), 0);
  EXPECT_EQ(maxDiff(plain, withLogo), 0.0);
  EXPECT_EQ(cv::norm(plain, cv::NORM_INF), 2000.0);
  // The same logo on an 8-bit output covers the bottom rows.
  const std::vector<cv::UMat> narrow{cv::UMat(6, 6, CV_8UC1, cv::Scalar(10)),
                                     cv::UMat(6, 6, CV_8UC1, cv::Scalar(30))};
  cv::UMat out(8, 16, CV_8UC1);
  ASSERT_EQ(t.blend(narrow, out, logo, alpha), 0);
  const cv::Mat o = out.getMat(cv::ACCESS_READ);
  EXPECT_EQ(o.at<uint8_t>(0, 3), 20);
  EXPECT_GE(o.at<uint8_t>(7, 3), 250);
}

// A 16-bit three-channel panorama (the raw formats' colour stage) is blended
// like the CPU blends it.
TEST_F(OclTemplateBlend, WideColourPanoramaEqualsTheCpu) {
  cv::Mat frame;
  smoothDualFisheye().convertTo(frame, CV_16UC3, 256.0);
  TemplateBlenderBGR cpu;
  OpenclTemplateBlenderBGR ocl;
  configure(cpu, {0, 0, true}, 0);
  configure(ocl, {0, 0, true}, 2);
  cv::Mat want(320, 640, CV_16UC3);
  cv::UMat got(320, 640, CV_16UC3);
  ASSERT_EQ(cpu.blendImage(frame, want), 0);
  ASSERT_EQ(ocl.blendImage(toDevice(frame), got), 0);
  EXPECT_LE(maxDiff(got, want), 2.0 * 256);
}

// Refusals: "Opencl Kernel Error:" lines with their codes, −1 from the
// blender, and the blender goes on.
TEST_F(OclTemplateBlend, RefusalsAreReportedAndTheBlenderGoesOn) {
  const cv::Mat frame = smoothDualFisheye();
  const cv::UMat dev = toDevice(frame);
  OpenclTemplateBlenderBGR ocl;
  configure(ocl, {0, 0, false}, 2);
  // An output type without a kernel.
  cv::UMat floats(320, 640, CV_32F, cv::Scalar(4));
  testing::internal::CaptureStderr();
  EXPECT_EQ(ot::alphaBlendLogo({dev, dev}, floats, ocl.lensMaps, ocl.lensWeights,
                               ocl.coverageIndex, ocl.directionMap, ocl.rotationMatrix, {}, {},
                               false, ocl.templateWidth, ocl.templateHeight, 2, 0),
            ot::kBadType);
  EXPECT_EQ(ocl.blendImage(dev, floats), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Not Support kernel_alphaBlendLogoTexture type :5"), std::string::npos) << err;
  EXPECT_EQ(cv::norm(floats, cv::NORM_INF), 4.0);
  // A region of a larger output cannot be handed to the kernel.
  cv::UMat big(400, 640, CV_8UC3, cv::Scalar::all(9));
  cv::UMat region = big(cv::Rect(0, 40, 640, 320));
  testing::internal::CaptureStderr();
  EXPECT_EQ(ot::alphaBlendLogo({dev, dev}, region, ocl.lensMaps, ocl.lensWeights,
                               ocl.coverageIndex, ocl.directionMap, ocl.rotationMatrix, {}, {},
                               false, ocl.templateWidth, ocl.templateHeight, 2, 0),
            ot::kArgsNotSet);
  EXPECT_EQ(ocl.blendImage(dev, region), -1);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Opencl Kernel Error:kernel_template_alphaBlend_ucharN  set arg  error!"),
            std::string::npos)
      << err;
  EXPECT_EQ(cv::norm(big, cv::NORM_INF), 9.0);
  // The side-by-side blend has no four-channel kernel; the cube blend words
  // its refusal otherwise.
  cv::UMat four(320, 640, CV_8UC4);
  const cv::UMat four0 = toDevice(cv::Mat(480, 960, CV_8UC4, cv::Scalar::all(1)));
  testing::internal::CaptureStderr();
  EXPECT_EQ(ot::alphaBlend3d_PanoLeftRight({four0, four0}, four, ocl.lensMaps, ocl.lensMaps,
                                           ocl.directionMap, ocl.rotationMatrix, false,
                                           ocl.templateWidth, ocl.templateHeight, 2, 0, 0),
            ot::kBadType);
  EXPECT_EQ(ot::alphaCubeBlendLogo({dev, dev}, floats, ocl.lensMaps, ocl.lensWeights,
                                   ocl.coverageIndex, ocl.directionMap, ocl.rotationMatrix, {},
                                   {}, false, ocl.templateWidth, ocl.templateHeight, 2, 0),
            ot::kBadType);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Not Support kernel_template_alphaBlend_cube_ushort_logo type :5"),
            std::string::npos)
      << err;
  // Host frames, modes without a blend and an uninitialised blender write
  // nothing and say so.
  cv::UMat out(320, 640, CV_8UC3, cv::Scalar::all(5));
  EXPECT_EQ(ocl.blendImage(frame, out), -1);
  ocl.setBlendMode(3);
  EXPECT_EQ(ocl.blendImage(dev, out), -1);
  EXPECT_EQ(cv::norm(out, cv::NORM_INF), 5.0);
  OpenclTemplateBlenderBGR fresh;
  EXPECT_EQ(fresh.blendImage(dev, out), -1);
  // The blender goes on.
  ocl.setBlendMode(0);
  EXPECT_EQ(ocl.blendImage(dev, out), 0);
  EXPECT_GT(cv::norm(out, cv::NORM_INF), 5.0);
}

// Getters hand out views; setAlpha changes only the weights; the colour
// switch is kept for blender types 2 and 15 only.
TEST_F(OclTemplateBlend, SettersAndGetters) {
  OpenclTemplateBlenderBGR ocl;
  configure(ocl, {0, 0, false}, 2);
  cv::UMat left;
  ocl.getLeftMap(left);
  left.setTo(cv::Scalar(0.25, 0.5));
  const cv::Mat maps = ocl.lensMaps.getMat(cv::ACCESS_READ);
  EXPECT_EQ(maps.at<cv::Vec2f>(7, 9), cv::Vec2f(0.25f, 0.5f));
  const cv::Mat indexBefore = ocl.coverageIndex.getMat(cv::ACCESS_READ).clone();
  const std::vector<cv::UMat> w{cv::UMat(20, 40, CV_32F, cv::Scalar(0.5f)),
                                cv::UMat(20, 40, CV_32F, cv::Scalar(0.25f))};
  ocl.setAlpha(w);
  const cv::Mat weights = ocl.lensWeights.getMat(cv::ACCESS_READ);
  EXPECT_EQ(weights.at<float>(3, 3), 0.5f);
  EXPECT_EQ(weights.at<float>(ocl.templateHeight + 3, 3), 0.25f);
  EXPECT_EQ(maxDiff(ocl.coverageIndex, indexBefore), 0.0);
  // A logo handed over as a UMat gives the planes of the same host logo.
  OpenclTemplateBlenderNV12 host, device;
  const cv::Mat logo = smoothLogo();
  host.setLogoImage(logo);
  device.setLogoImage(toDevice(logo));
  ASSERT_EQ(device.logoImages.size(), 2u);
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(maxDiff(device.logoImages[p], host.logoImages[p]), 0.0);
    EXPECT_EQ(maxDiff(device.logoAlphas[p], host.logoAlphas[p]), 0.0);
  }
  EXPECT_EQ(device.logoImages[1].type(), CV_8UC2);
  for (int type : {2, 15, 7, 11}) {
    OpenclTemplateBlenderBGR b;
    b.setBlenderType(type);
    b.setColorAdjust(true);
    EXPECT_EQ(b.colorAdjustEnabled, type == 2 || type == 15) << type;
  }
}

}  // namespace
}  // namespace cor
