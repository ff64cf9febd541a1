// Per-frame blends of the template blender: kernels, layouts, closed forms, a
// round trip through the synthetic camera, and the stop request.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "Source/LensTables.h"
#include "TemplateBlender/TemplateBlenderImpl.h"
#include "TemplateBlender/template_samplers.h"
#include "synthcam/synth_camera.h"
#include "template_test_util.h"

namespace cor {
namespace {

using testutil::handTemplate;

std::vector<cv::Mat> constantLenses(int type, double a, double b) {
  return {cv::Mat(6, 6, type, cv::Scalar::all(a)), cv::Mat(6, 6, type, cv::Scalar::all(b))};
}

// Truncating (alphaBlend) and rounding (alphaBlendLogo with unit gains) kernels.
TEST(TemplateKernels, ConversionTable) {
  struct Case {
    double a, b;
    float wa, wb;
    int truncated, rounded;
  } cases[] = {
      {100, 200, 0.25f, 0.75f, 175, 176}, {3, 50, 1.0f, 0.0f, 3, 4},  {4, 50, 1.0f, 0.0f, 4, 4},
      {10, 20, 0.5f, 0.5f, 15, 16},       {10, 20, 0.2f, 0.2f, 15, 16}, {90, 90, 0.0f, 0.0f, 0, 0},
  };
  for (const Case& c : cases) {
    TemplateBlenderImpl b;
    handTemplate(b, 8, 4, c.wa, c.wb);
    const auto lenses = constantLenses(CV_8UC3, c.a, c.b);
    cv::Mat t(4, 8, CV_8UC3, cv::Scalar::all(1)), r(4, 8, CV_8UC3, cv::Scalar::all(1));
    ASSERT_EQ(b.alphaBlend(lenses, t, b.lensMaps, b.lensWeights, b.coverageIndex, b.directionMap,
                           cv::Mat(), 8, 4, 2, 8),
              0);
    const cv::Mat gains(8, 8, CV_32FC3, cv::Scalar::all(1.0));
    ASSERT_EQ(b.alphaBlendLogo(lenses, r, b.lensMaps, b.lensWeights, gains, b.coverageIndex,
                               b.directionMap, cv::Mat(), cv::Mat(), cv::Mat(), 8, 4, 2, 8),
              0);
    EXPECT_EQ(t.at<cv::Vec3b>(2, 3)[0], c.truncated) << c.a << " " << c.b;
    EXPECT_EQ(r.at<cv::Vec3b>(2, 3)[1], c.rounded) << c.a << " " << c.b;
    // The 16-bit kernels share the rules.
    const auto wide = constantLenses(CV_16UC1, c.a, c.b);
    cv::Mat t16(4, 8, CV_16UC1, cv::Scalar::all(1));
    b.alphaBlend(wide, t16, b.lensMaps, b.lensWeights, b.coverageIndex, b.directionMap, cv::Mat(),
                 8, 4, 2, 8);
    EXPECT_EQ(t16.at<uint16_t>(1, 1), c.truncated);
  }
}

// Output types: 1 → 4 channels have no kernel, so nothing is written (−1).
TEST(TemplateKernels, UnsupportedOutputsWriteNothing) {
  TemplateBlenderImpl b;
  handTemplate(b, 8, 4, 1.0f, 0.0f);
  const auto lenses = constantLenses(CV_8UC4, 9, 9);
  cv::Mat out(4, 8, CV_8UC4, cv::Scalar::all(3));
  EXPECT_EQ(b.alphaBlend(lenses, out, b.lensMaps, b.lensWeights, b.coverageIndex, b.directionMap,
                         cv::Mat(), 8, 4, 2, 8),
            -1);
  EXPECT_EQ(out.at<cv::Vec4b>(0, 0), cv::Vec4b(3, 3, 3, 3));
  // Lens images of another type than the output are refused too.
  cv::Mat grey(4, 8, CV_8UC1, cv::Scalar(3));
  EXPECT_EQ(b.alphaBlend(constantLenses(CV_8UC3, 9, 9), grey, b.lensMaps, b.lensWeights,
                         b.coverageIndex, b.directionMap, cv::Mat(), 8, 4, 2, 8),
            -1);
  // The base's blends write nothing.
  struct Bare : TemplateBlenderBase {
    void setRotationMatrix(cv::InputArray) override {}
    void init(const std::string&) override {}
  } bare;
  cv::Mat o;
  EXPECT_EQ(bare.blendImage(grey, o), -1);
  EXPECT_EQ(bare.blendImage(grey, grey, o), -1);
}

// Stereo halves: fade, background and the swap of the halves.
TEST(TemplateKernels, StereoLayoutTable) {
  struct Case {
    int mode;
    float fade;
    int background;
    int left, right;
  } cases[] = {{7, 1.0f, 0, 4, 200}, {9, 1.0f, 0, 200, 4}, {7, 0.0f, 128, 128, 128},
               {7, 0.5f, 128, 66, 164}};
  for (const Case& c : cases) {
    TemplateBlenderImpl b;
    handTemplate(b, 8, 4, 1.0f, 1.0f);
    const cv::Mat fade(4, 8, CV_32F, cv::Scalar(c.fade));
    cv::Mat out(4, 8, CV_8UC1, cv::Scalar(1));
    ASSERT_EQ(b.alphaBlend3d_PanoLeftRight(constantLenses(CV_8UC1, 3, 200), out, fade, b.lensMaps,
                                           b.directionMap, cv::Mat(), 8, 4, 2, c.background,
                                           c.mode, 8),
              0);
    EXPECT_EQ(out.at<uint8_t>(2, 1), c.left) << c.mode << " " << c.fade;
    EXPECT_EQ(out.at<uint8_t>(2, 6), c.right) << c.mode << " " << c.fade;
  }
  // Top and bottom: layout 4 puts lens 1 on top; a lens without weight writes nothing.
  TemplateBlenderImpl b;
  handTemplate(b, 8, 4, 0.3f, 0.0f);
  cv::Mat out(8, 8, CV_8UC1, cv::Scalar(1));
  ASSERT_EQ(b.alphaBlend3d(constantLenses(CV_8UC1, 3, 200), out, b.lensMaps, b.lensWeights,
                           cv::Mat(), cv::Mat(), cv::Mat(), 8, 4, 2, 8, 4),
            0);
  EXPECT_EQ(out.at<uint8_t>(1, 1), 1);
  EXPECT_EQ(out.at<uint8_t>(5, 1), 4);
}

// Learned gains: e = max((p + 255)·g − 255, 0); fisheye masks scale the weight.
TEST(TemplateKernels, LearnedGainsAndMasks) {
  struct Case {
    double value;
    float gain;
    int expected;
  } cases[] = {{100, 1.0f, 100}, {255, 0.5f, 0}, {100, 0.6f, 0}, {100, 1.2f, 172}};
  for (const Case& c : cases) {
    TemplateBlenderImpl b;
    handTemplate(b, 8, 4, 1.0f, 0.0f);
    const cv::Mat gains(8, 8, CV_32FC3, cv::Scalar::all(c.gain));
    cv::Mat out(4, 8, CV_8UC3, cv::Scalar::all(9));
    ASSERT_EQ(b.alphaBlend_withMLP(constantLenses(CV_8UC3, c.value, 0), out, b.lensMaps,
                                   b.lensWeights, cv::Mat(), gains, cv::Mat(), cv::Mat(), 8, 4, 2, 8),
              0);
    EXPECT_EQ(out.at<cv::Vec3b>(1, 2)[0], c.expected) << c.value << " " << c.gain;
  }
  TemplateBlenderImpl b;
  handTemplate(b, 8, 4, 1.0f, 1.0f);
  b.fisheyeMasks = {cv::Mat(6, 6, CV_32F, cv::Scalar(0.0)), cv::Mat(6, 6, CV_32F, cv::Scalar(1.0))};
  b.mapsUnfolded = 1;
  cv::Mat out(4, 8, CV_8UC1, cv::Scalar(9));
  ASSERT_EQ(b.alphaBlend_withfsmask(constantLenses(CV_8UC1, 50, 150), out, b.lensMaps, b.lensWeights,
                                    b.coverageIndex, b.directionMap, cv::Mat(), 8, 4, 2, 8),
            0);
  EXPECT_EQ(out.at<uint8_t>(2, 2), 150);
  b.fisheyeMasks[1].setTo(0.0);
  ASSERT_EQ(b.alphaBlend_withfsmask(constantLenses(CV_8UC1, 50, 150), out, b.lensMaps, b.lensWeights,
                                    b.coverageIndex, b.directionMap, cv::Mat(), 8, 4, 2, 8),
            0);
  EXPECT_EQ(out.at<uint8_t>(2, 2), 0);
  EXPECT_NEAR(sCurve(0.25f), 0.5 * std::pow(0.5, 1.2), 1e-6);
  EXPECT_NEAR(sCurve(0.75f), 1.0 - 0.5 * std::pow(0.5, 1.2), 1e-6);
}

// The masks built from the lens circles rise from 0 at the rim to 1 fifteen
// pixels inside.
TEST(TemplateKernels, FisheyeMasksFromTheCircles) {
  TemplateBlenderImpl b;
  b.init(testutil::smallOffset());
  b.buildFisheyeMasks();
  ASSERT_EQ(b.fisheyeMasks.size(), 2u);
  const cv::Mat& m = b.fisheyeMasks[1];
  ASSERT_EQ(m.size(), cv::Size(480, 480));
  EXPECT_FLOAT_EQ(m.at<float>(240, 240), 1.0f);
  EXPECT_FLOAT_EQ(m.at<float>(0, 0), 0.0f);
  // (75, 75) lies about 7.7 pixels inside the circle of radius 241.
  EXPECT_NEAR(m.at<float>(75, 75), 7.7f / 15.0f, 0.1f);
  // Warping both lenses gives template-sized images.
  cv::Mat frame(480, 960, CV_8UC3, cv::Scalar::all(70)), w0, w1;
  b.warpLensImages({frame, frame}, w0, w1);
  EXPECT_EQ(w0.size(), cv::Size(b.templateWidth, b.templateHeight));
  EXPECT_EQ(w1.type(), CV_8UC3);
}

TEST(TemplateKernels, CubeFacePointsAndLayout) {
  float tx, ty;
  const int f = 10, W = 80, H = 41;
  TemplateBlenderImpl::cubeFaceToTemplatePoint(4.5f, 4.5f, f, W, H, cv::Mat(), tx, ty);
  EXPECT_NEAR(tx, 0.75f * W, 1e-3);
  EXPECT_NEAR(ty, (H - 1) / 2.0f, 1e-3);
  TemplateBlenderImpl::cubeFaceToTemplatePoint(24.5f, 4.5f, f, W, H, cv::Mat(), tx, ty);
  EXPECT_NEAR(ty, 0.0f, 1e-3);
  // Border pixels: px = f is face column 1 (direction −Y: tx = W/4 at the centre row).
  TemplateBlenderImpl::cubeFaceToTemplatePoint(14.5f, 4.5f, f, W, H, cv::Mat(), tx, ty);
  EXPECT_NEAR(tx, 0.25f * W, 1e-3);
  // A cube layout of a constant frame is that constant on all six faces.
  TemplateBlenderImpl b;
  b.setOutputLayout(1);
  b.init(testutil::smallOffset());
  cv::Mat frame(480, 960, CV_8UC3, cv::Scalar::all(77)), out(60, 90, CV_8UC3, cv::Scalar::all(0));
  EXPECT_EQ(b.blendImage(frame, out), 0);
  // (Truncating samples may give 76.)
  EXPECT_EQ(cv::countNonZero((out.reshape(1) != 77) & (out.reshape(1) != 76)), 0);
}

// The logo strip covers logo rows / (logo columns / 2) of the template height
// at the bottom; the 16-bit gain kernel blends without the logo.
TEST(TemplateKernels, LogoStrip) {
  TemplateBlenderImpl b;
  handTemplate(b, 16, 9, 1.0f, 0.0f);
  const cv::Mat logo(2, 16, CV_8UC3, cv::Scalar::all(50)), alpha(2, 16, CV_8UC1, cv::Scalar(255));
  const cv::Mat gains(18, 16, CV_32FC3, cv::Scalar::all(1.0));
  cv::Mat out(9, 16, CV_8UC3, cv::Scalar::all(0));
  ASSERT_EQ(b.alphaBlendLogo(constantLenses(CV_8UC3, 200, 0), out, b.lensMaps, b.lensWeights,
                             gains, b.coverageIndex, b.directionMap, cv::Mat(), logo, alpha, 16, 9,
                             2, 8),
            0);
  // Strip from y = (1 − 2/8)·9 = 6.75: rows 7 and 8 carry the logo.
  for (int r = 0; r < 9; ++r) EXPECT_EQ(out.at<cv::Vec3b>(r, 5)[0], r >= 7 ? 50 : 200) << r;
  cv::Mat wide(9, 16, CV_16UC3, cv::Scalar::all(0));
  ASSERT_EQ(b.alphaBlendLogo(constantLenses(CV_16UC3, 1001, 0), wide, b.lensMaps, b.lensWeights,
                             gains, b.coverageIndex, b.directionMap, cv::Mat(), logo, alpha, 16, 9,
                             2, 8),
            0);
  EXPECT_EQ(wide.at<cv::Vec3w>(8, 3)[2], 1002);
  // Cube layout: the same strip.
  cv::Mat cube(20, 30, CV_8UC3, cv::Scalar::all(0));
  ASSERT_EQ(b.alphaCubeBlendLogo(constantLenses(CV_8UC3, 200, 0), cube, b.lensMaps, b.lensWeights,
                                 b.coverageIndex, b.directionMap, cv::Mat(), logo, alpha, 16, 9, 2,
                                 8),
            0);
  EXPECT_EQ(cube.at<cv::Vec3b>(15, 5)[0], 50);   // face (0, 1) looks down
  EXPECT_EQ(cube.at<cv::Vec3b>(5, 5)[0], 200);   // face (0, 0) looks sideways
}

TEST(TemplateBlend, EntryPointsAndMends) {
  TemplateBlenderImpl b;
  b.setBlenderType(0);
  b.init(testutil::smallOffset());
  cv::Mat frame(480, 960, CV_8UC3, cv::Scalar::all(60));
  cv::Mat out(100, 200, CV_8UC3, cv::Scalar::all(0));
  EXPECT_EQ(b.blendImage(frame, out), 0);
  EXPECT_EQ(b.blendImage(frame, frame, out), 0);
  // A list of planes: a float plane has no kernel, so the call answers −1.
  std::vector<cv::Mat> planes{frame, cv::Mat(480, 960, CV_32F, cv::Scalar(1))};
  std::vector<cv::Mat> outs{cv::Mat(100, 200, CV_8UC3), cv::Mat(100, 200, CV_32F)};
  EXPECT_EQ(b.blendImage(planes, outs), -1);
  EXPECT_EQ(b.blend(cv::noArray(), out, 0), -1);
  int notImages = 3;
  EXPECT_EQ(b.blendImage(cv::_InputArray(&notImages, 1), frame, out), -1);
  b.setOutputLayout(2);
  EXPECT_EQ(b.blendImage(frame, out), -1);
  b.setOutputLayout(0);
  b.setBlendMode(3);
  EXPECT_EQ(b.blendImage(frame, out), -1);
  b.setBlendMode(0);
  b.setColorAdjust(true);
  b.setColorAdjustMode(1);
  EXPECT_EQ(b.blendImage(frame, out), -1);
}

// Constant lens images a and b blend to a·w + b·(1 − w), w the 85°–95° ramp.
TEST(TemplateBlend, ConstantLensesFollowTheRamp) {
  TemplateBlenderImpl b;
  b.init(testutil::smallOffset());
  cv::Mat frame(480, 960, CV_8UC1);
  frame.colRange(0, 480).setTo(40);
  frame.colRange(480, 960).setTo(240);
  cv::Mat out(400, 800, CV_8UC1, cv::Scalar(0));
  ASSERT_EQ(b.blendImage(frame, out), 0);
  for (int i = 20; i < 380; i += 9) {
    for (int j = 0; j < 800; ++j) {
      const double theta = std::acos(std::cos(2 * M_PI - j * 2 * M_PI / 800) *
                                     std::sin(i * M_PI / 399)) * 180.0 / M_PI;
      const double w = theta <= 85.0 ? 1.0 : theta >= 95.0 ? 0.0 : 1.0 - (theta - 85.0) / 10.0;
      // The lens samples truncate, so a constant may come back one lower.
      ASSERT_NEAR(out.at<uint8_t>(i, j), 40 * w + 240 * (1 - w) - 0.5, 1.51) << i << ", " << j;
    }
  }
}

// Where lens 0 alone has weight 1, the panorama is cv::remap of the frame
// through the lens model written here.
TEST(TemplateBlend, SingleLensMatchesRemapThroughTheLensModel) {
  TemplateBlenderImpl b;
  b.init(testutil::smallOffset());
  cv::Mat frame(480, 960, CV_8UC1);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 960; ++x) frame.at<uint8_t>(y, x) = static_cast<uint8_t>(20 + x / 6 + y / 5);
  cv::Mat out(400, 800, CV_8UC1, cv::Scalar(0));
  ASSERT_EQ(b.blendImage(frame, out), 0);
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, 16);
  auto P = [&](double t) { return c[0] + c[1] * t + c[2] * t * t + c[3] * t * t * t + c[4] * t * t * t * t; };
  // Lens 0 looks along +X with its image x axis turned half a turn: a direction
  // d has polar angle acos(d.x) and image angle atan2(-d.y, d.z)... written out
  // through the rotation Ry(90)·Rz(180).
  const cv::Matx33d Ry(0, 0, 1, 0, 1, 0, -1, 0, 0), Rz(-1, 0, 0, 0, -1, 0, 0, 0, 1);
  const cv::Matx33d R = Ry * Rz;
  cv::Mat map(400, 800, CV_32FC2);
  for (int i = 0; i < 400; ++i) {
    for (int j = 0; j < 800; ++j) {
      const double th = i * M_PI / 399, ph = 2 * M_PI - j * 2 * M_PI / 800;
      const cv::Vec3d v = R * cv::Vec3d(std::cos(ph) * std::sin(th), std::sin(ph) * std::sin(th), std::cos(th));
      const double polar = std::acos(std::clamp(v[2], -1.0, 1.0)) * 180.0 / M_PI;
      const double r = P(polar) / P(105.0) * 240.0, psi = std::atan2(v[1], v[0]);
      map.at<cv::Vec2f>(i, j) = cv::Vec2f(static_cast<float>(240 + r * std::cos(psi)),
                                          static_cast<float>(240 + r * std::sin(psi)));
    }
  }
  cv::Mat ref;
  cv::remap(frame, ref, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  int checked = 0;
  for (int i = 1; i < 399; ++i) {
    for (int j = 0; j < 800; ++j) {
      if (b.leftWeight.at<float>(i, j) < 1.0f || b.rightWeight.at<float>(i, j) > 0.0f) continue;
      ++checked;
      ASSERT_NEAR(out.at<uint8_t>(i, j), ref.at<uint8_t>(i, j), 2) << i << ", " << j;
    }
  }
  EXPECT_GT(checked, 100000);
}

double psnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  cv::Mat d;
  cv::absdiff(a, b, d);
  d.convertTo(d, CV_64F);
  d = d.mul(d);
  const double mse = cv::mean(d, mask)[0];
  return 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
}

// A smooth scene rendered to dual fisheye by the synthetic camera blends back
// to itself away from the poles and the seam.
TEST(TemplateBlend, SyntheticCameraRoundTrip) {
  cv::Mat scene(1024, 2048, CV_8UC3);
  for (int y = 0; y < scene.rows; ++y) {
    for (int x = 0; x < scene.cols; ++x) {
      const double lon = x * 2 * M_PI / scene.cols, lat = y * M_PI / scene.rows;
      scene.at<cv::Vec3b>(y, x) =
          cv::Vec3b(cv::saturate_cast<uint8_t>(128 + 80 * std::sin(3 * lon) * std::sin(lat)),
                    cv::saturate_cast<uint8_t>(128 + 80 * std::cos(2 * lat + lon)),
                    cv::saturate_cast<uint8_t>(60 + 120 * lat / M_PI));
    }
  }
  synthcam::Options o;
  o.offset = testutil::smallOffset();
  o.scene = scene;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(cam) << error;
  const cv::Mat frame = cam->RenderFrame(0);
  TemplateBlenderImpl b;
  b.init(testutil::smallOffset());
  cv::Mat out(400, 800, CV_8UC3, cv::Scalar::all(0));
  ASSERT_EQ(b.blendImage(frame, out), 0);
  cv::Mat map(400, 800, CV_32FC2), mask(400, 800, CV_8U, cv::Scalar(0));
  for (int i = 0; i < 400; ++i) {
    for (int j = 0; j < 800; ++j) {
      const double th = i * M_PI / 399, ph = 2 * M_PI - j * 2 * M_PI / 800;
      const cv::Vec3d w(std::cos(ph) * std::sin(th), std::sin(ph) * std::sin(th), std::cos(th));
      const cv::Point2d s = synthcam::SceneCoordinates(w, scene.cols, scene.rows);
      map.at<cv::Vec2f>(i, j) = cv::Vec2f(static_cast<float>(s.x), static_cast<float>(s.y));
      const double seam = std::fabs(std::asin(std::clamp(w[0], -1.0, 1.0))) * 180 / M_PI;
      if (std::fabs(w[2]) < std::cos(30 * M_PI / 180) && seam > 8.0) mask.at<uint8_t>(i, j) = 255;
    }
  }
  cv::Mat ref;
  cv::remap(scene, ref, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_WRAP);
  EXPECT_GE(psnr(out, ref, mask), 35.0);
}

// The plain blend of every output pixel, written out with the blender's
// samplers: template point (j·W/cols, i·(H − 1)/(rows − 1)), rotated when a
// rotation is set; the lenses whose coverage bit is set in the cell's four
// index bytes; weight and lens map on the template grid, the lens image at the
// map's unit position; the weighted sum over the weights, + 0.5, truncated.
template <class E, int CN>
cv::Mat formulaBlend(const TemplateBlenderImpl& b, const cv::Mat& lens, cv::Size size) {
  const int W = b.templateWidth, H = b.templateHeight;
  using bilinear::AxisCell;
  using bilinear::Border;
  cv::Mat out(size, lens.type());
  const float xStep = static_cast<float>(W) / static_cast<float>(size.width);
  const float yStep = static_cast<float>(H - 1) / static_cast<float>(size.height - 1);
  const bool rotate = !b.rotationMatrix.empty();
  const auto image = bilinear::viewOf<E>(lens, CN);
  for (int i = 0; i < size.height; ++i) {
    for (int j = 0; j < size.width; ++j) {
      float x = static_cast<float>(j) * xStep, y = static_cast<float>(i) * yStep;
      unsigned bits = 0;
      if (rotate) {
        b.rotateTemplatePoint(x, y);
        int x0 = static_cast<int>(x), x1 = static_cast<int>(x + 1.0f);
        if (!(x0 >= 0 && x0 < W)) x0 = 0;
        if (!(x1 >= 0 && x1 < W)) x1 = 0;
        const int y0 = std::clamp(static_cast<int>(y), 0, H - 1);
        const int y1 = std::clamp(static_cast<int>(y + 1.0f), 0, H - 1);
        for (int r : {y0, y1})
          for (int q : {x0, x1}) bits |= b.coverageIndex.at<uint8_t>(r, q);
      } else {
        const AxisCell cx = bilinear::resolveAxis<Border::Wrap>(x, W);
        const AxisCell cy = bilinear::resolveAxis<Border::Clamp>(y, H);
        for (int r : {cy.i0, cy.i1})
          for (int q : {cx.i0, cx.i1}) bits |= b.coverageIndex.at<uint8_t>(r, q);
      }
      float acc[CN] = {}, wsum = 0.0f;
      for (int k = 0; k < b.lensCount; ++k) {
        if (!((bits >> k) & 1u)) continue;
        const cv::Rect block(0, k * H, W, H);
        float w, uv[2];
        tsample::grid<float, 1>(bilinear::viewOf<float>(b.lensWeights(block), 1), x, y, &w, 1);
        if (!(w > 0.0f)) continue;
        tsample::grid<float, 2>(bilinear::viewOf<float>(b.lensMaps(block), 2), x, y, uv, 2);
        E p[CN];
        tsample::unit<E, CN>(image, uv[0], uv[1], p, CN);
        for (int ch = 0; ch < CN; ++ch) acc[ch] += static_cast<float>(p[ch]) * w;
        wsum += w;
      }
      if (!(wsum > 0.0f)) wsum = 1.0f;
      E* o = out.ptr<E>(i) + j * CN;
      for (int ch = 0; ch < CN; ++ch) o[ch] = static_cast<E>(static_cast<int>(acc[ch] / wsum + 0.5f));
    }
  }
  return out;
}

// Plane lists (YUV 4:2:0, where U and V go through the template together,
// pairs of three-channel and 16-bit planes) against the sampler formula, on
// the template's own grid and on grids between its points, with and without
// a rotation: no value more than `worstLevels` off and the mean difference
// within 0.05 of `meanOffset` levels of the plane's own type, both counted in
// 8-bit levels (257 to one on 16-bit planes). The lens pictures are noise,
// smoothed where `smooth` is set: a turned plan may place a pixel a
// hundredth of a lens pixel from the formula's point (its closed-form turn),
// which moves raw noise by more than its bound and smooth content by little.
void expectPlaneListsFollowTheFormula(BlendPlan::Arithmetic arithmetic, double worstLevels, double meanOffset,
                                      bool smooth) {
  TemplateBlenderImpl b;
  b.setPlanArithmetic(arithmetic);
  b.init(testutil::smallOffset());
  ASSERT_TRUE(b.isInitialised());
  cv::RNG rng(7);
  auto noise = [&](int rows, int cols, int type) {
    cv::Mat m(rows, cols, type);
    rng.fill(m, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_16U ? 65536 : 256);
    if (smooth) cv::GaussianBlur(m, m, cv::Size(0, 0), 3.0, 3.0, cv::BORDER_REFLECT);
    return m;
  };
  struct Case {
    int type;
    std::vector<cv::Size> frames, outs;
  } cases[] = {
      {CV_8UC1, {{960, 480}, {480, 240}, {480, 240}}, {{800, 400}, {400, 200}, {400, 200}}},
      {CV_8UC1, {{960, 480}, {480, 240}, {480, 240}}, {{1000, 330}, {500, 165}, {500, 165}}},
      {CV_8UC3, {{960, 480}, {960, 480}}, {{640, 300}, {640, 300}}},
      {CV_16UC1, {{960, 480}, {960, 480}}, {{610, 290}, {610, 290}}},
  };
  const float angle = 0.3f;
  const cv::Mat turn = (cv::Mat_<float>(3, 3) << std::cos(angle), -std::sin(angle), 0,
                        std::sin(angle), std::cos(angle), 0, 0, 0, 1);
  for (const cv::Mat& rotation : {cv::Mat(), turn}) {
    b.setRotationMatrix(rotation);
    for (const Case& c : cases) {
      std::vector<cv::Mat> frame, out;
      for (size_t p = 0; p < c.frames.size(); ++p) {
        frame.push_back(noise(c.frames[p].height, c.frames[p].width, c.type));
        out.emplace_back(c.outs[p], c.type, cv::Scalar::all(3));
      }
      ASSERT_EQ(b.blendImage(frame, out), 0);
      for (size_t p = 0; p < frame.size(); ++p) {
        const cv::Mat ref = c.type == CV_8UC1   ? formulaBlend<uint8_t, 1>(b, frame[p], c.outs[p])
                            : c.type == CV_8UC3 ? formulaBlend<uint8_t, 3>(b, frame[p], c.outs[p])
                                                : formulaBlend<uint16_t, 1>(b, frame[p], c.outs[p]);
        const double level = c.type == CV_16UC1 ? 257.0 : 1.0;
        cv::Mat diff;
        cv::subtract(out[p], ref, diff, cv::noArray(), CV_64F);
        EXPECT_LE(cv::norm(diff, cv::NORM_INF) / level, worstLevels)
            << "type " << c.type << " plane " << p << " rotated " << !rotation.empty();
        EXPECT_NEAR(cv::mean(diff.reshape(1))[0] / level, meanOffset / level, 0.05)
            << "type " << c.type << " plane " << p << " rotated " << !rotation.empty();
      }
    }
  }
}

// The float plans replay the formula to the byte.
TEST(TemplateBlend, FloatPlansEqualTheSamplerFormula) {
  expectPlaneListsFollowTheFormula(BlendPlan::Arithmetic::Float, 0.0, 0.0, false);
}

// The blender's own plans are fixed point: positions and weights rounded to
// nearest, the blend rounded once at its end. On smooth pictures they stay
// within two levels of the formula and lie half a level (of the plane's
// type) above it on average, because the formula truncates each lens sample
// to a whole level before it blends (its integer samplers cut toward zero)
// while the plans keep the fraction to the end.
TEST(TemplateBlend, FixedPointPlansStayWithinTwoLevelsOfTheSamplerFormula) {
  expectPlaneListsFollowTheFormula(BlendPlan::Arithmetic::Fixed, 2.0, 0.5, true);
}

// A stop request from another thread: every band ends before its next row, so
// each output row is either fully written or untouched, and once the flag is
// set later blends write nothing.
TEST(TemplateBlend, StopRequestEndsBandsAtTheirNextRow) {
  TemplateBlenderImpl b;
  b.init(testutil::smallOffset());
  cv::Mat frame(480, 960, CV_8UC3, cv::Scalar::all(90));
  std::vector<cv::Mat> outs;
  for (int k = 0; k < 6; ++k) outs.emplace_back(1200, 2400, CV_8UC3, cv::Scalar::all(7));
  std::atomic<bool> firstDone{false};
  std::thread stopper([&] {
    while (!firstDone.load()) std::this_thread::yield();
    b.requestStop();
  });
  std::vector<int> results;
  for (size_t k = 0; k < outs.size(); ++k) {
    results.push_back(b.blendImage(frame, outs[k]));
    if (k == 0) firstDone = true;
  }
  stopper.join();
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results.back(), -1);
  EXPECT_EQ(cv::countNonZero(outs.back().reshape(1) != 7), 0);
  for (const cv::Mat& o : outs) {
    for (int r = 0; r < o.rows; ++r) {
      const int changed = cv::countNonZero(o.row(r).reshape(1) != 7);
      ASSERT_TRUE(changed == 0 || changed == o.cols * 3) << r;
    }
  }
}

}  // namespace
}  // namespace cor
