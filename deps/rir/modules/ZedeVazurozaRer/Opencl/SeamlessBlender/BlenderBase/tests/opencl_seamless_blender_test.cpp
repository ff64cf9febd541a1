// The OpenCL seamless blender against the CPU seamless blender on the same
// offset and synthetic camera frames: seam maps and alphas after init, belts,
// the per-frame map update, blended panoramas per pixel format and the raw
// road; then the entry points' rules and refusals.
#include <gtest/gtest.h>

#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>

#include "rir/opencl_kernel_cache.h"
#include "OpenclSeamlessBlender/OpenclSeamlessBlenderFormats.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderImpl.h"
#include "SeamlessBlender/SeamlessBlender.h"
#include "SeamlessBlender/seam_maps.h"
#include "TemplateBlender/TemplateBlenderBGR.h"
#include "TemplateBlender/TemplateBlenderNV12.h"
#include "TemplateBlender/TemplateBlenderRaw.h"
#include "TemplateBlender/TemplateBlenderYUV420P.h"
#include "isp/demosaic.h"
#include "../../../Dewarp/tests/opencl_test_support.h"
#include "../../../../SeamlessBlender/BlenderBase/tests/seamless_test_util.h"
#include "../../../../TemplateBlender/BlenderBGR/tests/format_fixtures.h"

namespace cor {

// Read access to the dynamic stitcher's settings.
class DynamicSticherInspector {
 public:
  explicit DynamicSticherInspector(DynamicSticher& s) : s(s) {}
  int minSegmentRows() const { return s.m_minSegmentRows; }
  float scoreThreshold() const { return s.m_scoreThreshold; }
  const std::vector<int>& excludedRows() const { return s.m_excludedRows; }

 private:
  DynamicSticher& s;
};

namespace {

using ocl_test::down;
using ocl_test::maxDiff;
using ocl_test::up;

constexpr int W = 800, H = 400;

// Access to the OpenCL blender's working state.
template <class Base>
class OclProbe : public Base {
 public:
  using Base::alphaIndex_;
  using Base::dynamicStitcher_;
  using Base::firstFlow_;
  using Base::fish2SphereMap_;
  using Base::leftFish2LineMap_;
  using Base::leftHostBelt_;
  using Base::leftSphere2LineMap_;
  using Base::line2SphereMap_;
  using Base::rightFish2LineMap_;
  using Base::rightHostBelt_;
  using Base::rightSphere2LineMap_;
  using Base::secondFlow_;
  using Base::templateSet_;
};
using Probe = OclProbe<OpenclSeamlessBlenderImpl>;

// The CPU tests' set-up: 800 × 400 panorama, blend width 16 degrees, belt
// 60 × 1080 of a full 180 × 3240.
void configure(SeamlessBlenderBase& b, int seamMode = 9, int blenderType = 2) {
  b.setBlenderType(blenderType);
  b.setPanoramaSize(W, H);
  b.setBlendWidth(16.0f);
  b.setBeltScaleLevel(0);
  b.setLensImageSize(960, 480);
  b.setSeamMode(seamMode);
}

std::string captured(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f();
  std::string text = testing::internal::GetCapturedStdout();
  return text + testing::internal::GetCapturedStderr();
}

// Frames of the synthetic camera on the smooth chart, with a parallax disc on
// the seam so that the flows are not zero.
std::vector<cv::Mat> frames(int count) {
  synthcam::Options o;
  o.offset = seamtest::smallOffset();
  o.scene = seamtest::smoothScene();
  o.frames = count;
  o.rotateDegPerSecond = 20;
  o.parallaxRadius = 6.0;
  o.parallaxAngle = 2.5;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  EXPECT_TRUE(cam) << error;
  std::vector<cv::Mat> out;
  for (int f = 0; cam && f < count; ++f) out.push_back(cam->RenderFrame(f));
  return out;
}

// Maximum difference of two belt-grid maps over the entries whose belt
// position lies inside the panorama's columns (the OpenCL merge clamps at
// column W − 1 where the CPU merge wraps) and that neither side left empty.
double beltMapDiff(const cv::Mat& a, const cv::Mat& b, const cv::Mat& sphere2Line) {
  double worst = 0;
  for (int i = 0; i < a.rows; ++i)
    for (int j = 0; j < a.cols; ++j) {
      const cv::Vec2f p = sphere2Line.at<cv::Vec2f>(i, j);
      if (p[0] < 0 || p[0] > W - 1) continue;
      const cv::Vec2f u = a.at<cv::Vec2f>(i, j), v = b.at<cv::Vec2f>(i, j);
      if ((u[0] == 0 && u[1] == 0) || (v[0] == 0 && v[1] == 0)) continue;
      worst = std::max<double>(worst, cv::norm(u - v, cv::NORM_INF));
    }
  return worst;
}

// Largest distance of two maps of panorama positions, in pixels of the
// equator: x differences count by the circle of latitude of their row (near
// the poles float longitudes of both back ends part by up to 0.01 column for
// a distance on the sphere far below a pixel); x is compared on the circle.
double panoramaPositionDiff(const cv::Mat& a, const cv::Mat& b) {
  double worst = 0;
  for (int i = 0; i < a.rows; ++i)
    for (int j = 0; j < a.cols; ++j) {
      const cv::Vec2f u = a.at<cv::Vec2f>(i, j), v = b.at<cv::Vec2f>(i, j);
      double dx = std::abs(u[0] - v[0]);
      dx = std::min(dx, std::abs(dx - W));
      dx *= std::sin(M_PI * std::clamp(0.5 * (u[1] + v[1]), 0.0, H - 1.0) / (H - 1));
      worst = std::max({worst, dx, std::abs(double(u[1]) - v[1])});
    }
  return worst;
}

class OpenclSeamlessBlender : public ocl_test::OpenclTest {
 protected:
  // Both back ends on the small offset; the CPU blender reduces full-size
  // belts as this back end always does, and takes this back end's template
  // map, so both seams start from the same lens maps.
  void SetUp() override {
    OpenclTest::SetUp();
    configure(ocl);
    ASSERT_EQ(ocl.init(seamtest::smallOffset()), 0);
    configure(cpu);
    cpu.setBeltImgAccuracyLevel(1);
    ASSERT_EQ(cpu.init(seamtest::smallOffset()), 0);
    cpu.setFisheye2SphereMap(down(ocl.fish2SphereMap_));
  }
  Probe ocl;
  seamtest::Probe cpu;
};

TEST_F(OpenclSeamlessBlender, SeamMapsAndAlphasEqualTheCpuBackEnd) {
  EXPECT_LE(maxDiff(down(ocl.fish2SphereMap_), cpu.fish2SphereMap_), 0.0);
  cv::UMat la, ra;
  ocl.getLeftAlpha(la);
  ocl.getRightAlpha(ra);
  EXPECT_LE(maxDiff(down(la), cpu.leftAlpha_), 1e-3);
  EXPECT_LE(maxDiff(down(ra), cpu.rightAlpha_), 1e-3);
  cv::Mat ls, rs, l2s;
  cpu.getSphere2LineMap(ls, rs);
  cpu.getLine2SphereMap(l2s);
  EXPECT_LE(panoramaPositionDiff(down(ocl.leftSphere2LineMap_), ls), 1e-3);
  EXPECT_LE(panoramaPositionDiff(down(ocl.rightSphere2LineMap_), rs), 1e-3);
  // The line-to-sphere map is written in the blend zone only.
  cv::Mat zone = (cpu.leftAlpha_ > 0) & (cpu.leftAlpha_ < 1);
  cv::Mat oclL2s = down(ocl.line2SphereMap_);
  double worst = 0;
  for (int i = 0; i < H; ++i)
    for (int j = 0; j < W; ++j)
      if (zone.at<uint8_t>(i, j))
        worst = std::max<double>(
            worst, cv::norm(oclL2s.at<cv::Vec2f>(i, j) - l2s.at<cv::Vec2f>(i, j), cv::NORM_INF));
  EXPECT_LE(worst, 1e-3);
  EXPECT_GT(cv::countNonZero(zone), 1000);
  // Fisheye-to-line maps: merged and filtered alike (also when rebuilt by
  // setFisheye2SphereMap, which the CPU blender ran in SetUp).
  EXPECT_LE(beltMapDiff(down(ocl.leftFish2LineMap_), cpu.leftFish2LineMap_, ls), 1e-5);
  EXPECT_LE(beltMapDiff(down(ocl.rightFish2LineMap_), cpu.rightFish2LineMap_, rs), 1e-5);
  ocl.setFisheye2SphereMap(ocl.fish2SphereMap_.clone());
  EXPECT_LE(beltMapDiff(down(ocl.leftFish2LineMap_), cpu.leftFish2LineMap_, ls), 1e-5);
  EXPECT_LE(beltMapDiff(down(ocl.rightFish2LineMap_), cpu.rightFish2LineMap_, rs), 1e-5);
  // The filter cleared the far side of the seam in both.
  EXPECT_EQ(cv::countNonZero(down(ocl.leftFish2LineMap_).reshape(1) == 0),
            cv::countNonZero(cpu.leftFish2LineMap_.reshape(1) == 0));
}

// Per frame: belts within one grey level of the CPU blender's (belt pixels
// with a source in both), and the map update equal to the CPU step run with
// this back end's flows and maps.
TEST_F(OpenclSeamlessBlender, BeltsAndMapUpdatesFollowTheCpuBackEnd) {
  const std::vector<cv::Mat> seq = frames(3);
  ASSERT_EQ(seq.size(), 3u);
  ocl.setSeamMode(0);
  cpu.setSeamMode(0);
  ThreadPool pool(4, "test");
  cv::Mat ls, rs;
  cpu.getSphere2LineMap(ls, rs);
  double flowSeen = 0;
  for (const cv::Mat& frame : seq) {
    const cv::Mat before = down(ocl.fish2SphereMap_);
    ASSERT_EQ(ocl.setFrame(up(frame)), 0);
    ASSERT_EQ(cpu.setFrame(cv::InputArray(frame)), 0);
    for (int lens = 0; lens < 2; ++lens) {
      const cv::Mat& got = lens == 0 ? ocl.leftHostBelt_ : ocl.rightHostBelt_;
      const cv::Mat& want = lens == 0 ? cpu.leftBelt_ : cpu.rightBelt_;
      const cv::Mat f2l = lens == 0 ? cpu.leftFish2LineMap_ : cpu.rightFish2LineMap_;
      const cv::Mat s2l = lens == 0 ? ls : rs;
      int compared = 0;
      double worst = 0;
      for (int i = 0; i < got.rows; ++i)
        for (int j = 0; j < got.cols; ++j) {
          // Full-size belt pixels of a reduced one reach one column further.
          const int j0 = std::max(j - 1, 0), j1 = std::min(j + 1, got.cols - 1);
          bool inside = true;
          for (int k = j0; k <= j1; ++k) {
            const cv::Vec2f e = f2l.at<cv::Vec2f>(i, k), p = s2l.at<cv::Vec2f>(i, k);
            inside = inside && !(e[0] == 0 && e[1] == 0) && p[0] >= 0 && p[0] <= W - 1;
          }
          if (!inside || i == 0 || i == got.rows - 1) continue;
          ++compared;
          worst = std::max(worst, std::abs(got.at<uint8_t>(i, j) - double(want.at<uint8_t>(i, j))));
        }
      EXPECT_GT(compared, got.total() / 3) << lens;
      EXPECT_LE(worst, 1.0) << lens;
    }
    // The CPU update of both lens rectangles from this back end's flows.
    cv::Mat expected = before.clone();
    cv::Mat la, ra;
    ocl.getLeftAlpha(la);
    ocl.getRightAlpha(ra);
    const cv::Mat l2s = down(ocl.line2SphereMap_);
    cv::Mat lens0 = expected(cv::Rect(0, 0, W, H)), lens1 = expected(cv::Rect(0, H, W, H));
    updateFisheye2SphereMapByFlow(down(ocl.leftFish2LineMap_), ocl.secondFlow_, la, l2s, lens0,
                                  pool, 6);
    updateFisheye2SphereMapByFlow(down(ocl.rightFish2LineMap_), ocl.firstFlow_, ra, l2s, lens1,
                                  pool, 6);
    EXPECT_LE(maxDiff(down(ocl.fish2SphereMap_), expected), 1e-5);
    flowSeen = std::max(flowSeen, cv::norm(ocl.firstFlow_, cv::NORM_INF));
  }
  EXPECT_GT(flowSeen, 0.1);
}

// The blended panorama of each format equals the CPU template blender's on
// the same (updated) map within 2 levels on smooth content.
TEST(OpenclSeamlessFormats, PanoramasEqualTheCpuTemplateBlenders) {
  ASSERT_TRUE(ocl_kernels::available());
  const cv::Mat frame = formats_test::smoothDualFisheye();
  cv::Mat yuv;
  cv::cvtColor(frame, yuv, cv::COLOR_BGR2YUV_I420);
  const int fw = frame.cols, fh = frame.rows;
  const cv::Mat Y = yuv.rowRange(0, fh).clone();
  const cv::Mat U = yuv.rowRange(fh, fh + fh / 4).clone().reshape(1, fh / 2);
  const cv::Mat V = yuv.rowRange(fh + fh / 4, fh + fh / 2).clone().reshape(1, fh / 2);
  cv::Mat UV;
  cv::merge(std::vector<cv::Mat>{U, V}, UV);

  struct Case {
    int type;
    std::shared_ptr<OpenclSeamlessBlenderImpl> ocl;
    std::shared_ptr<TemplateBlenderImpl> cpu;
    std::vector<cv::Mat> planes;
  };
  std::vector<Case> cases = {
      {2, std::make_shared<OpenclSeamlessBlenderBGR>(), std::make_shared<TemplateBlenderBGR>(),
       {frame}},
      {7, std::make_shared<OpenclSeamlessBlenderNV12>(), std::make_shared<TemplateBlenderNV12>(),
       {Y, UV}},
      {11, std::make_shared<OpenclSeamlessBlenderYUV420P>(),
       std::make_shared<TemplateBlenderYUV420P>(), {Y, U, V}}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.type);
    configure(*c.ocl, 9, c.type);
    ASSERT_EQ(c.ocl->init(seamtest::smallOffset()), 0);
    std::vector<cv::UMat> in, out;
    for (const cv::Mat& p : c.planes) {
      in.push_back(up(p));
      out.emplace_back(p.rows * H / fh, p.cols * W / fw, p.type(), cv::Scalar::all(0));
    }
    int result = 0;
    if (c.type == 2) {
      cv::UMat pano(H, W, CV_8UC3, cv::Scalar::all(0));
      result = c.ocl->blendFrame(in[0], pano);
      out[0] = pano;
    } else {
      result = c.ocl->blendFrame(in, out);
    }
    ASSERT_EQ(result, 0);
    // The CPU template blender on the updated map.
    TemplateBlenderImpl& t = *c.cpu;
    t.setBlenderType(c.type == 2 ? 0 : c.type == 7 ? 4 : 9);
    t.setBlendWidth(16.0f);
    t.setTemplateSize(W, H);
    t.init(seamtest::smallOffset());
    cv::UMat left, right;
    c.ocl->getLeftMap(left);
    c.ocl->getRightMap(right);
    cv::Mat updated;
    cv::vconcat(down(left), down(right), updated);
    t.setFisheye2SphereMap(updated);
    std::vector<cv::Mat> want;
    for (const cv::UMat& p : out) want.emplace_back(p.size(), p.type(), cv::Scalar::all(0));
    if (c.type == 2)
      ASSERT_EQ(t.blendImage(frame, want[0]), 0);
    else
      ASSERT_EQ(t.blendImage(c.planes, want), 0);
    for (size_t k = 0; k < out.size(); ++k) {
      cv::Mat diff;
      cv::absdiff(down(out[k]), want[k], diff);
      EXPECT_LE(cv::norm(diff, cv::NORM_INF), 2.0) << k;
    }
  }
}

// A mosaiced 16-bit raw with its lenses stacked stitches to the CPU raw
// template blender's panorama on the same map within 1 % of full scale.
TEST(OpenclSeamlessFormats, RawPanoramaEqualsTheCpuRawBlend) {
  ASSERT_TRUE(ocl_kernels::available());
  cv::Mat frame16;
  formats_test::smoothDualFisheye().convertTo(frame16, CV_16UC3, 257.0);
  cv::Mat mosaic(frame16.size(), CV_16UC1);
  auto demosaic = rir::isp::Demosaic::Create(2, 65535.f, 0, 0);
  ASSERT_TRUE(demosaic);
  demosaic->mosaic(frame16, mosaic);
  const int half = mosaic.cols / 2;
  cv::Mat raw;
  cv::vconcat(mosaic.colRange(0, half), mosaic.colRange(half, 2 * half), raw);

  OclProbe<OpenclSeamlessBlenderRaw> b;
  configure(b, 9, 15);
  ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
  cv::UMat out(H, W, CV_16UC1, cv::Scalar(0));
  ASSERT_EQ(b.blendImage(up(raw), out), 0);
  const auto first = b.demosaic();
  ASSERT_TRUE(first);

  TemplateBlenderRaw t;
  t.setBlenderType(13);
  t.setBlendWidth(16.0f);
  t.setTemplateSize(W, H);
  t.init(seamtest::smallOffset());
  t.setFisheye2SphereMap(down(b.fish2SphereMap_));
  cv::Mat want(H, W, CV_16UC1, cv::Scalar(0));
  ASSERT_EQ(t.blendImage(raw, want), 0);
  cv::Mat diff;
  cv::absdiff(down(out), want, diff);
  EXPECT_LE(cv::norm(diff, cv::NORM_INF), 0.01 * 65535);

  // The demosaic object is kept, and made anew for another raw type or white
  // level; a last odd row is left out; refusals answer −1.
  cv::Mat odd;
  cv::vconcat(raw, cv::Mat(1, raw.cols, CV_16UC1, cv::Scalar(65535)), odd);
  cv::UMat again(H, W, CV_16UC1, cv::Scalar(0));
  ASSERT_EQ(b.blendImage(up(odd), again), 0);
  EXPECT_EQ(b.demosaic(), first);
  EXPECT_EQ(maxDiff(down(again), down(out)), 0.0);
  b.setRawType(1);
  ASSERT_EQ(b.blendImage(up(raw), out), 0);
  EXPECT_NE(b.demosaic(), first);
  const auto second = b.demosaic();
  b.setRawLevel(0x14000);  // low 16 bits: 0x4000
  EXPECT_EQ(b.whiteLevel(), 0x4000);
  ASSERT_EQ(b.blendImage(up(raw), out), 0);
  EXPECT_NE(b.demosaic(), second);
  cv::UMat small(H / 2, W, CV_16UC1);
  captured([&] {
    EXPECT_EQ(b.blendImage(up(raw), small), -1);
    EXPECT_EQ(b.blendImage(up(cv::Mat(raw.size(), CV_8UC1, cv::Scalar(1))), out), -1);
  });
}

// --- rules of the entry points ---------------------------------------------

// The facade makes these back ends for codes 2, 7, 11 and 15; its call order
// stitches a frame on the device.
TEST(OpenclSeamlessRules, FacadeCreatesTheOpenclBlenders) {
  ASSERT_TRUE(ocl_kernels::available());
  for (int code : {7, 11, 15})
    EXPECT_NE(dynamic_cast<OpenclSeamlessBlenderImpl*>(SeamlessBlender(code, 0).backEnd().get()),
              nullptr)
        << code;
  SeamlessBlender f(2, 0);
  ASSERT_NE(dynamic_cast<OpenclSeamlessBlenderBGR*>(f.backEnd().get()), nullptr);
  f.setPanoramaSize(W, H);
  f.setBlendWidth(16.0f);
  f.setBeltScaleLevel(0);
  f.setSeamMode(4);
  ASSERT_EQ(f.init(seamtest::smallOffset()), 0);
  ASSERT_EQ(f.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7), 0);
  cv::UMat pano(H, W, CV_8UC3, cv::Scalar::all(0));
  ASSERT_EQ(f.blendFrame(up(formats_test::smoothDualFisheye()), pano), 0);
  EXPECT_GT(cv::norm(down(pano), cv::NORM_L1), 0.0);
}

TEST(OpenclSeamlessRules, ColourAdjustmentIsKeptForTypes2And15Only) {
  for (auto [type, kept] : {std::pair{2, true}, {15, true}, {7, false}, {11, false}}) {
    OpenclSeamlessBlenderImpl b;
    b.setBlenderType(type);
    b.setColorAdjust(true);
    EXPECT_EQ(b.colorAdjust(), kept) << type;
  }
}

TEST_F(OpenclSeamlessBlender, LensMapAndTemplateAlphaGettersFollowTheCpuBackEnd) {
  for (int mode : {0, 1, 2}) {
    for (int lens = 0; lens < 2; ++lens) {
      cv::UMat got;
      cv::Mat want;
      if (lens == 0) {
        ocl.getLeftMap(got, mode);
        cpu.getLeftMap(want, mode);
      } else {
        ocl.getRightMap(got, mode);
        cpu.getRightMap(want, mode);
      }
      const cv::Mat g = down(got);
      ASSERT_EQ(g.size(), cv::Size(mode == 0 ? W : W + 1, H));
      EXPECT_LE(maxDiff(g, want), 1e-6) << mode << " " << lens;
      if (mode != 0) { EXPECT_EQ(maxDiff(g.col(0), g.col(W)), 0.0); }
    }
  }
  cv::UMat one;
  ocl.getLeftMap(one);
  EXPECT_EQ(maxDiff(down(one), down(ocl.fish2SphereMap_(cv::Rect(0, 0, W, H)))), 0.0);

  // Template alphas: a UMat output, a list output (one entry per template),
  // and a host matrix, which is left alone.
  cv::Mat wantLeft;
  cpu.getLeftTemplateAlpha(wantLeft, 0);
  cv::UMat left, wide, right;
  ocl.getLeftTemplateAlpha(left, 0);
  ocl.getLeftTemplateAlpha(wide, 2);
  ocl.getRightTemplateAlpha(right, 1);
  // The CPU template blender's weight differs in its first and last rows.
  EXPECT_LE(maxDiff(down(left).rowRange(1, H - 1), wantLeft.rowRange(1, H - 1)), 1e-4);
  ASSERT_EQ(wide.size(), cv::Size(W + 1, H));
  EXPECT_EQ(maxDiff(down(wide).colRange(0, W), down(left)), 0.0);
  EXPECT_EQ(maxDiff(down(wide).col(0), down(wide).col(W)), 0.0);
  ASSERT_EQ(right.size(), cv::Size(W + 1, H));
  std::vector<cv::UMat> list;
  ocl.getLeftTemplateAlpha(list, 0);
  ASSERT_EQ(list.size(), ocl.templateSet_.size());
  EXPECT_EQ(maxDiff(down(list[0]), down(left)), 0.0);
  cv::Mat host;
  ocl.getLeftTemplateAlpha(host, 0);
  EXPECT_TRUE(host.empty());
}

TEST_F(OpenclSeamlessBlender, WrongInputsAreRefusedAndNothingIsBlended) {
  const std::vector<cv::Mat> seq = frames(1);
  const cv::Mat frame = seq.at(0);
  const cv::Mat before = down(ocl.fish2SphereMap_);
  cv::UMat pano(H, W, CV_8UC3, cv::Scalar::all(7));
  // A host matrix is not a device image.
  std::string log = captured([&] {
    EXPECT_EQ(ocl.setImage(frame, false), -1);
    EXPECT_EQ(ocl.blendImage(frame, pano), -1);
  });
  EXPECT_NE(log.find("cor::OpenclSeamlessBlenderImpl::setImagewrong input"), std::string::npos)
      << log;
  EXPECT_EQ(maxDiff(down(ocl.fish2SphereMap_), before), 0.0);
  EXPECT_EQ(cv::norm(down(pano) != 7, cv::NORM_INF), 0.0);
  // Two lens images need input layout 1.
  captured([&] { EXPECT_EQ(ocl.setImage(up(frame), up(frame), false), -1); });
  // Four channels: the seam stays, the colour blend still runs.
  cv::Mat bgra;
  cv::cvtColor(frame, bgra, cv::COLOR_BGR2BGRA);
  captured([&] { EXPECT_EQ(ocl.setImage(up(bgra), false), -1); });
  EXPECT_EQ(maxDiff(down(ocl.fish2SphereMap_), before), 0.0);
  // The blend answers the template blender's result: a host output is refused.
  cv::Mat hostPano;
  captured([&] { EXPECT_EQ(ocl.blendImageWithNotSetImage(up(frame), hostPano), -1); });
  EXPECT_EQ(ocl.blendImageWithNotSetImage(up(frame), pano), 0);
  // A colour image is seamed in grey and left in colour for the blend.
  const cv::UMat colour = up(frame);
  EXPECT_EQ(ocl.blendImage(colour, pano), 0);
  EXPECT_EQ(colour.channels(), 3);
  EXPECT_EQ(maxDiff(down(colour), frame), 0.0);
  EXPECT_GT(maxDiff(down(ocl.fish2SphereMap_), before), 0.0);
}

// A kernel that refuses its arguments makes the step answer −1 instead of 0
// on stale maps: here the map-update kernel, after a panorama size that no
// longer fits the maps of init.
TEST_F(OpenclSeamlessBlender, AFailedKernelAnswersMinusOne) {
  const cv::UMat frame = up(frames(1).at(0));
  const cv::Mat before = down(ocl.fish2SphereMap_);
  ocl.setPanoramaSize(W / 2, H / 2);
  const std::string log = captured([&] { EXPECT_EQ(ocl.setImage(frame), -1); });
  EXPECT_NE(log.find("getLeftLineSphereMap failed (-3)"), std::string::npos) << log;
  EXPECT_EQ(maxDiff(down(ocl.fish2SphereMap_), before), 0.0);
  ocl.setPanoramaSize(W, H);
  EXPECT_EQ(ocl.setImage(frame), 0);
}

// The dynamic stitcher: the CPU back end's lens-type rule, and the template
// index this back end keeps.
TEST(OpenclSeamlessRules, DynamicStitcherFollowsTheCpuLensTypeRule) {
  ASSERT_TRUE(ocl_kernels::available());
  for (auto [lensType, level, decay] : {std::tuple{16, false, false}, {17, true, true},
                                        {38, true, false}, {24, true, false}}) {
    SCOPED_TRACE(lensType);
    Probe b;
    configure(b, 4);
    ASSERT_EQ(b.init(seamtest::smallOffset(lensType)), 0);
    DynamicSticherInspector fresh(b.dynamicStitcher_);
    const int defaultLevel = fresh.minSegmentRows();
    const float defaultDecay = fresh.scoreThreshold();
    b.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
    DynamicSticherInspector s(b.dynamicStitcher_);
    EXPECT_EQ(s.minSegmentRows(), level ? 4 : defaultLevel);
    if (decay)
      EXPECT_FLOAT_EQ(s.scoreThreshold(), 0.997f);
    else
      EXPECT_EQ(s.scoreThreshold(), defaultDecay);
    EXPECT_EQ(s.excludedRows(), (std::vector<int>{0, 1, 2, 3, 58, 59}));
    if (lensType != 16) continue;
    synthcam::Options o;
    o.scene = seamtest::smoothScene();
    o.parallaxRadius = 6.0;
    ASSERT_EQ(b.setFrame(up(seamtest::renderFrame(o))), 0);
    EXPECT_EQ(b.getAlphaIndex(), b.dynamicStitcher_.getSeamAlarm());
    EXPECT_EQ(cv::norm(b.firstFlow_ + b.secondFlow_, cv::NORM_INF), 0.0);
  }
}

// The BGR class converts any image OpenCV presents as a UMat itself, times
// the still-image step on standard output and refuses other channel counts.
TEST(OpenclSeamlessRules, BgrStillImageStep) {
  ASSERT_TRUE(ocl_kernels::available());
  OclProbe<OpenclSeamlessBlenderBGR> b;
  configure(b);
  ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
  synthcam::Options o;
  o.scene = seamtest::smoothScene();
  const cv::Mat frame = seamtest::renderFrame(o);
  testing::internal::CaptureStdout();
  EXPECT_EQ(b.setImage(frame), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("cor::OpenclSeamlessBlenderBGR::setImage time:", 0), 0u) << out;
  const cv::Mat before = down(b.fish2SphereMap_);
  captured([&] { EXPECT_EQ(b.setFrame(cv::InputArray(seamtest::grey(frame))), -1); });
  EXPECT_EQ(maxDiff(down(b.fish2SphereMap_), before), 0.0);
  // The two-image forms stay the base's: a host left image is refused.
  captured([&] { EXPECT_EQ(b.setImage(frame, frame, false), -1); });
}

}  // namespace
}  // namespace cor
