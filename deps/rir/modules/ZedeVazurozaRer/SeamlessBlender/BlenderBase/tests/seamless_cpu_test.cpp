// Entry points of the CPU seamless blender: init, the dynamic stitcher set-up,
// getters, the call orders of its two callers, the per-frame refusals and the
// seam update on a parallax scene.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "dynamic_stitcher/texture_mask.h"
#include "mytemplmatch/my_match_template.h"
#include "llog/llog.h"
#include "seamless_test_util.h"

namespace cor {

// Read access to the dynamic stitcher's settings (this test program's own
// view of the stitcher's friend).
class DynamicSticherInspector {
 public:
  explicit DynamicSticherInspector(DynamicSticher& s) : s(s) {}
  int lensType() const { return s.m_lensType; }
  bool wholeTemplates() const { return s.m_wholeTemplates; }
  float shiftBegin() const { return s.m_shiftColBegin; }
  float shiftEnd() const { return s.m_shiftColEnd; }
  const std::vector<int>& excludedRows() const { return s.m_excludedRows; }
  int minSegmentRows() const { return s.m_minSegmentRows; }
  float scoreThreshold() const { return s.m_scoreThreshold; }
  int alarmColumn2() const { return s.m_alarmColumn2; }
  int alarmColumn1() const { return s.m_alarmColumn1; }
  float alarmScale() const { return s.m_alarmScale; }
  int bandWidth() const { return s.m_bandWidth; }
  int bandHeight() const { return s.m_bandHeight; }

 private:
  DynamicSticher& s;
};

namespace {

using seamtest::LogCapture;
using seamtest::Probe;

double psnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  cv::Mat d;
  cv::absdiff(a, b, d);
  d.convertTo(d, CV_64F);
  d = d.mul(d);
  cv::Scalar m = cv::mean(d, mask);
  const double mse = (m[0] + m[1] + m[2]) / 3.0;
  return 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
}

// The chart seen through an 800 × 400 panorama, and a mask away from the
// poles and the lens edges.
void chartOf(const cv::Mat& scene, cv::Mat& ref, cv::Mat& mask) {
  cv::Mat map(400, 800, CV_32FC2);
  mask = cv::Mat::zeros(400, 800, CV_8U);
  for (int i = 0; i < 400; ++i)
    for (int j = 0; j < 800; ++j) {
      const double th = i * M_PI / 399, ph = 2 * M_PI - j * 2 * M_PI / 800;
      const cv::Vec3d w(std::cos(ph) * std::sin(th), std::sin(ph) * std::sin(th), std::cos(th));
      const cv::Point2d s = synthcam::SceneCoordinates(w, scene.cols, scene.rows);
      map.at<cv::Vec2f>(i, j) = cv::Vec2f(static_cast<float>(s.x), static_cast<float>(s.y));
      if (std::fabs(w[2]) < std::cos(30 * M_PI / 180)) mask.at<uint8_t>(i, j) = 255;
    }
  cv::remap(scene, ref, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_WRAP);
}

TEST(SeamlessInit, RefusesWhatItCannotStitch) {
  struct Case {
    const char* what;
    std::string offset;
  } cases[] = {
      {"unparsable", "not an offset"},
      {"one lens", "1_240.000_240.000_240.000_0.000_0.000_0.000_480_480_528"},
  };
  for (const Case& c : cases) {
    Probe b;
    seamtest::configure(b);
    EXPECT_EQ(b.init(c.offset), -1) << c.what;
    EXPECT_EQ(b.setImage(cv::Mat(480, 960, CV_8UC1, cv::Scalar(9))), -1) << c.what;
  }
  Probe b;
  seamtest::configure(b);
  ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
  // A failed second init leaves a blender that refuses frames.
  EXPECT_EQ(b.init("still not an offset"), -1);
  EXPECT_EQ(b.setImage(cv::Mat(480, 960, CV_8UC1, cv::Scalar(9))), -1);
}

TEST(SeamlessInit, OpenCl2LineForOtherSeamModes) {
  LogCapture log;
  Probe b;
  seamtest::configure(b, 0);
  b.setBlenderType(17);
  EXPECT_EQ(b.init(seamtest::smallOffset()), 0);
  EXPECT_NE(log.text().find("opencl2 svm just support fast dynamic stich"), std::string::npos);
}

// initDynamicStitcher: the rules by lens type of lens 0, the fixed bands and
// the band fractions of narrow panoramas.
TEST(SeamlessDynamicStitcher, LensTypeRules) {
  struct Case {
    int lensType;
    int width;
    bool c;
    bool noFixedBands;
    bool whole;
    float begin, end;
    bool bands;
    int minRows;
    float threshold;
  } cases[] = {
      {16, 800, true, false, false, 0.25f, 0.75f, true, 3, 0.87f},
      {16, 800, false, false, false, 0.25f, 0.75f, false, 3, 0.87f},
      {16, 800, true, true, false, 0.25f, 0.75f, false, 3, 0.87f},
      {33, 128, true, false, true, 0.33333334f, 0.6666667f, true, 3, 0.87f},
      {33, 150, true, false, true, 0.25f, 0.75f, true, 3, 0.87f},
      {38, 800, true, false, true, 0.25f, 0.75f, true, 4, 0.87f},
      {40, 800, true, false, true, 0.25f, 0.75f, true, 4, 0.87f},
      {24, 800, true, false, false, 0.25f, 0.75f, true, 4, 0.87f},
      {17, 800, true, false, false, 0.25f, 0.75f, true, 4, 0.997f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << k.lensType << " width " << k.width);
    Probe b;
    seamtest::configure(b, 4);
    b.setPanoramaSize(k.width, k.width / 2);
    b.setNoFixedBands(k.noFixedBands);
    ASSERT_EQ(b.init(seamtest::smallOffset(k.lensType)), 0);
    b.initDynamicStitcher(0, 20, "", k.c, true, true, true, 60, 7);
    DynamicSticherInspector s(b.dynamicStitcher_);
    EXPECT_EQ(s.lensType(), k.lensType);
    EXPECT_EQ(s.wholeTemplates(), k.whole);
    EXPECT_EQ(s.bandWidth(), 60);
    EXPECT_EQ(s.bandHeight(), 1080);
    EXPECT_EQ(s.shiftBegin(), k.begin);
    EXPECT_EQ(s.shiftEnd(), k.end);
    EXPECT_EQ(s.excludedRows(),
              k.bands ? std::vector<int>({0, 1, 2, 3, 58, 59}) : std::vector<int>());
    EXPECT_EQ(s.minSegmentRows(), k.minRows);
    EXPECT_EQ(s.scoreThreshold(), k.threshold);
    if (k.lensType != 33) {
      EXPECT_EQ(s.alarmColumn2(), -1);
    }
  }
}

// Lens type 33: the template band is the highest belt column of row 800
// whose left template alpha exceeds 0.01, weighted by the left alpha there.
TEST(SeamlessDynamicStitcher, TemplateBandOfLensType33) {
  Probe b;
  seamtest::configure(b, 4);
  ASSERT_EQ(b.init(seamtest::smallOffset(33)), 0);
  b.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
  cv::Mat s2l, unused, templ, alpha;
  b.getSphere2LineMap(s2l, unused);
  b.getLeftTemplateAlpha(templ, 0);
  b.getLeftAlpha(alpha);
  int best = -1;
  for (int j = 0; j < 60; ++j) {
    const cv::Vec2f p = s2l.at<cv::Vec2f>(800, j);
    cv::Mat v;
    cv::getRectSubPix(templ, cv::Size(1, 1), cv::Point2f(p[0], p[1]), v);
    if (v.at<float>(0, 0) > 0.01f) best = j;
  }
  DynamicSticherInspector s(b.dynamicStitcher_);
  ASSERT_GE(best, 0);
  EXPECT_EQ(s.alarmColumn2(), best);
  EXPECT_EQ(s.alarmColumn1(), 60 - best);
  const cv::Vec2f p = s2l.at<cv::Vec2f>(800, best);
  cv::Mat w;
  cv::getRectSubPix(alpha, cv::Size(1, 1), cv::Point2f(p[0], p[1]), w);
  EXPECT_NEAR(s.alarmScale(), 1.0f - w.at<float>(0, 0), 1e-3);
}

// The smooth chart with the synthetic camera's parallax disc on the seam:
// lens 1 sees it turned by 2.5 degrees about the vertical.
cv::Mat parallaxFrame() {
  synthcam::Options o;
  o.scene = seamtest::smoothScene();
  o.parallaxRadius = 6.0;
  o.parallaxAngle = 2.5;
  return seamtest::renderFrame(o);
}

// initTemplateSeam hands nothing to the stitcher when no column of belt row
// 800 has a left template alpha above 0.01.
TEST(SeamlessDynamicStitcher, NoTemplateBandWithoutTemplateAlpha) {
  Probe b;
  seamtest::configure(b, 4);
  ASSERT_EQ(b.init(seamtest::smallOffset(33)), 0);
  b.leftTemplateAlpha_ = cv::Mat::zeros(400, 800, CV_32FC1);
  b.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
  DynamicSticherInspector s(b.dynamicStitcher_);
  EXPECT_EQ(s.alarmColumn2(), -1);
  EXPECT_EQ(s.alarmColumn1(), -1);
}

// Seam modes 0 to 3 go to the flow estimator: a parallax disc gives flows
// along the seam's columns, for still images and for frames.
TEST(SeamlessFlowEstimator, SeamModesGiveFlows) {
  const cv::Mat frame = parallaxFrame();
  for (int mode : {0, 1}) {
    for (bool flag : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " frame " << flag);
      Probe b;
      seamtest::configure(b, mode);
      ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
      ASSERT_EQ(b.setImage(frame, flag), 0);
      cv::Mat first, second;
      b.getFlow(first, second);
      EXPECT_GT(cv::norm(first, cv::NORM_INF), 1.0);
      EXPECT_GT(cv::norm(second, cv::NORM_INF), 1.0);
    }
  }
}

TEST(SeamlessPendingIndex, TemplateBlenderAnswersAfterInit) {
  Probe b;
  seamtest::configure(b);
  EXPECT_EQ(b.takePendingIndex(), 0);  // the interface's own before init
  EXPECT_EQ(b.takePendingIndex(), -1);
  ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
  EXPECT_EQ(b.takePendingIndex(), 0);
  EXPECT_EQ(b.takePendingIndex(), -1);
}

struct Ready : ::testing::Test {
  void SetUp() override {
    seamtest::configure(b);
    ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
    synthcam::Options o;
    o.scene = seamtest::smoothScene();
    frame = seamtest::renderFrame(o);
  }
  Probe b;
  cv::Mat frame;
};

TEST_F(Ready, LensMapGettersByMode) {
  cv::Mat shared;
  b.getLeftMap(shared, 0);
  ASSERT_EQ(shared.size(), cv::Size(800, 400));
  EXPECT_EQ(shared.data, b.fish2SphereMap_.data);
  cv::Mat right;
  b.getRightMap(right);
  EXPECT_EQ(right.data, b.fish2SphereMap_.ptr(400));
  const float ox = 0.5f / 960, oy = 0.5f / 480;
  for (int mode : {1, 2}) {
    for (int lens : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " lens " << lens);
      cv::Mat wide;
      if (lens == 0)
        b.getLeftMap(wide, mode);
      else
        b.getRightMap(wide, mode);
      ASSERT_EQ(wide.size(), cv::Size(801, 400));
      const cv::Mat part = b.fish2SphereMap_(cv::Rect(0, 400 * lens, 800, 400));
      for (int i = 0; i < 400; i += 7)
        for (int j = 0; j < 800; j += 3) {
          const cv::Vec2f v = part.at<cv::Vec2f>(i, j), w = wide.at<cv::Vec2f>(i, j);
          if (v[0] <= 0) {
            ASSERT_EQ(w, v);
            continue;
          }
          const float x = mode == 1 ? v[0] : lens == 0 ? 2 * v[0] : 2 * (v[0] - 0.5f);
          ASSERT_NEAR(w[0], x + ox, 1e-6);
          ASSERT_NEAR(w[1], v[1] + oy, 1e-6);
        }
      for (int i = 0; i < 400; ++i) ASSERT_EQ(wide.at<cv::Vec2f>(i, 800), wide.at<cv::Vec2f>(i, 0));
    }
  }
  // Writing into the shared header changes the blender's map.
  shared.at<cv::Vec2f>(5, 5) = cv::Vec2f(0.25f, 0.75f);
  EXPECT_EQ(b.fish2SphereMap_.at<cv::Vec2f>(5, 5), cv::Vec2f(0.25f, 0.75f));
}

TEST_F(Ready, TemplateAlphaGettersByMode) {
  cv::Mat same, wide;
  b.getRightTemplateAlpha(same, 3);
  b.getRightTemplateAlpha(wide, 2);
  ASSERT_EQ(same.size(), cv::Size(800, 400));
  ASSERT_EQ(wide.size(), cv::Size(801, 400));
  EXPECT_EQ(cv::norm(wide.colRange(0, 800), same, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(wide.col(800), same.col(0), cv::NORM_INF), 0.0);
  for (int mode : {0, 1, 2}) {
    std::vector<cv::Mat> list;
    b.getLeftTemplateAlpha(list, mode);
    ASSERT_EQ(list.size(), std::max<size_t>(b.templateSet_.size(), 1));
    cv::Mat left;
    b.getLeftTemplateAlpha(left, 0);
    EXPECT_EQ(list[0].cols, mode == 0 ? 800 : 801);
    EXPECT_EQ(cv::norm(list[0].colRange(0, 800), left, cv::NORM_INF), 0.0);
  }
}

// Mode-0 lens maps and flows are headers of the blender's storage: the next
// frame changes them in place.
TEST_F(Ready, GettersShareTheStorageTheFrameRewrites) {
  cv::Mat map, first, second, l2s, s2lLeft, s2lRight;
  b.getFish2SphereMap(map);
  b.getFlow(first, second);
  const cv::Mat before = map.clone();
  ASSERT_EQ(b.setFrame(cv::InputArray(frame)), 0);
  EXPECT_GT(cv::norm(map, before, cv::NORM_INF), 0.0);
  EXPECT_EQ(first.data, b.firstFlow_.data);
  EXPECT_EQ(second.data, b.secondFlow_.data);
}

// The per-frame step runs on one-channel images; three-channel BGR is made
// grey first (every colour image of a list); anything it cannot use leaves
// the map and returns −1.
TEST_F(Ready, PerFrameInputsAndRefusals) {
  LogCapture log;
  const cv::Mat g = seamtest::grey(frame);
  const cv::Mat before = b.fish2SphereMap_.clone();
  EXPECT_EQ(b.setImage(cv::Scalar(3.0)), -1);
  EXPECT_EQ(b.setImage(cv::Mat()), -1);
  EXPECT_EQ(b.setImage(std::vector<cv::Mat>()), -1);
  cv::Mat bgra;
  cv::cvtColor(frame, bgra, cv::COLOR_BGR2BGRA);
  EXPECT_EQ(b.setImage(bgra), -1);
  std::vector<cv::Mat> list = {frame};
  EXPECT_EQ(b.updateFisheye2SphereMap(list, b.fish2SphereMap_, false), -1);
  EXPECT_EQ(cv::norm(b.fish2SphereMap_, before, cv::NORM_INF), 0.0);
  // Colour and grey give the same map.
  Probe other;
  seamtest::configure(other);
  ASSERT_EQ(other.init(seamtest::smallOffset()), 0);
  ASSERT_EQ(b.setImage(frame), 0);
  ASSERT_EQ(other.setImage(g), 0);
  EXPECT_EQ(cv::norm(b.fish2SphereMap_, other.fish2SphereMap_, cv::NORM_INF), 0.0);
  // Seam mode 4 needs the dynamic stitcher.
  b.setSeamMode(4);
  EXPECT_EQ(b.setImage(g), -1);
  b.setSeamMode(9);
  // A belt setter after init: the belt no longer fits the maps.
  b.setBeltScaleLevel(1);
  EXPECT_EQ(b.setImage(g), -1);
  b.setBeltScaleLevel(0);
  EXPECT_EQ(b.setImage(g), 0);
  const std::string& text = log.text();
  EXPECT_NE(text.find("cor::SeamlessBlenderImpl::setImagewrong input!"), std::string::npos);
  EXPECT_NE(text.find("no longer fits the maps"), std::string::npos);
}

// Input layout 1: lens images one by one, from two images, a list of two
// colour images or a frame list; all give one map.
TEST(SeamlessSplitInput, AllFormsOfTwoLensImagesAgree) {
  synthcam::Options o;
  o.scene = seamtest::smoothScene();
  const cv::Mat frame = seamtest::renderFrame(o);
  const cv::Mat left = frame.colRange(0, 480).clone(), right = frame.colRange(480, 960).clone();
  auto fresh = [](Probe& b) {
    seamtest::configure(b);
    b.setSplitInput(1);
    b.setLensImageSize(480, 480);
    ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
  };
  Probe a, c, d, e;
  fresh(a);
  fresh(c);
  fresh(d);
  fresh(e);
  ASSERT_EQ(a.setImage(seamtest::grey(left), seamtest::grey(right), true), 0);
  ASSERT_EQ(c.setImage(std::vector<cv::Mat>{left, right}, true), 0);
  ASSERT_EQ(d.setFrame(
                std::vector<std::vector<cv::Mat>>{{seamtest::grey(left)}, {seamtest::grey(right)}}),
            0);
  ASSERT_EQ(e.setFrame(std::vector<cv::Mat>{left}, std::vector<cv::Mat>{right}), 0);
  EXPECT_EQ(cv::norm(a.fish2SphereMap_, c.fish2SphereMap_, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(a.fish2SphereMap_, d.fish2SphereMap_, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(a.fish2SphereMap_, e.fish2SphereMap_, cv::NORM_INF), 0.0);
  // One image does not fit input layout 1.
  EXPECT_EQ(a.setImage(seamtest::grey(left)), -1);
  // Layout 0 joins the frame list side by side.
  Probe s, t;
  seamtest::configure(s);
  seamtest::configure(t);
  ASSERT_EQ(s.init(seamtest::smallOffset()), 0);
  ASSERT_EQ(t.init(seamtest::smallOffset()), 0);
  ASSERT_EQ(s.setFrame(
                std::vector<std::vector<cv::Mat>>{{seamtest::grey(left)}, {seamtest::grey(right)}}),
            0);
  ASSERT_EQ(t.setFrame(cv::InputArray(seamtest::grey(frame))), 0);
  EXPECT_EQ(cv::norm(s.fish2SphereMap_, t.fish2SphereMap_, cv::NORM_INF), 0.0);
  EXPECT_EQ(s.setFrame(std::vector<ClImageSource>{}), -1);
}

// After the first frame the per-frame step keeps its buffers.
TEST_F(Ready, NoNewBuffersAfterTheFirstFrame) {
  ASSERT_EQ(b.setFrame(cv::InputArray(frame)), 0);
  const uchar* belts[2] = {b.leftBelt_.data, b.rightBelt_.data};
  const uchar* flows[2] = {b.firstFlow_.data, b.secondFlow_.data};
  const uchar* greyData = b.greyBuffers_[0].data;
  const uchar* map = b.fish2SphereMap_.data;
  for (int k = 0; k < 3; ++k) ASSERT_EQ(b.setFrame(cv::InputArray(frame)), 0);
  EXPECT_EQ(b.leftBelt_.data, belts[0]);
  EXPECT_EQ(b.rightBelt_.data, belts[1]);
  EXPECT_EQ(b.firstFlow_.data, flows[0]);
  EXPECT_EQ(b.secondFlow_.data, flows[1]);
  EXPECT_EQ(b.greyBuffers_[0].data, greyData);
  EXPECT_EQ(b.fish2SphereMap_.data, map);
}

// The dynamic stitcher moves the seam towards a disc that the two lenses
// see at different angles: after the update the lenses' remapped grey
// agrees better around the disc than with the template map; the second flow
// is the negated first. On the smooth chart only the disc's edges carry
// texture (a repeating checker would give the matcher ambiguous shifts).
TEST(SeamlessParallax, DynamicSeamReducesTheLensDisagreement) {
  const cv::Mat frame = parallaxFrame();
  const cv::Mat g = seamtest::grey(frame);
  Probe b;
  seamtest::configure(b, 4);
  ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
  b.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
  const cv::Mat templ = b.fish2SphereMap_.clone();
  ASSERT_EQ(b.setImage(frame, false), 0);
  cv::Mat first, second;
  b.getFlow(first, second);
  EXPECT_GT(cv::norm(first, cv::NORM_INF), 0.5);
  EXPECT_EQ(cv::norm(first + second, cv::NORM_INF), 0.0);
  // Disagreement of the two lenses' views near the disc, inside the blend zone.
  cv::Mat alpha;
  b.getLeftAlpha(alpha);
  const cv::Vec3d disc(0, 1, 0);
  auto disagreement = [&](const cv::Mat& maps) {
    cv::Mat views[2];
    for (int lens = 0; lens < 2; ++lens) {
      cv::Mat m = maps(cv::Rect(0, 400 * lens, 800, 400)).clone();
      for (auto it = m.begin<cv::Vec2f>(); it != m.end<cv::Vec2f>(); ++it)
        *it = cv::Vec2f((*it)[0] * g.cols, (*it)[1] * g.rows);
      cv::remap(g, views[lens], m, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    }
    double sum = 0;
    int n = 0;
    for (int i = 0; i < 400; ++i)
      for (int j = 0; j < 800; ++j) {
        const float a = alpha.at<float>(i, j);
        if (!(a > 0.2f && a < 0.8f)) continue;
        const double th = i * M_PI / 399, ph = 2 * M_PI - j * 2 * M_PI / 800;
        const cv::Vec3d w(std::cos(ph) * std::sin(th), std::sin(ph) * std::sin(th), std::cos(th));
        if (w.dot(disc) < std::cos(12 * M_PI / 180)) continue;
        sum += std::abs(views[0].at<uint8_t>(i, j) - views[1].at<uint8_t>(i, j));
        ++n;
      }
    EXPECT_GT(n, 50);
    return sum / std::max(n, 1);
  };
  // One template: the alpha index follows the stitcher, the template blender
  // keeps its weight set.
  EXPECT_EQ(b.getAlphaIndex(), b.dynamicStitcher_.getSeamAlarm());
  EXPECT_EQ(b.templateBlender()->weightSetIndex, 0);
  const double zeroFlow = disagreement(templ), seam = disagreement(b.fish2SphereMap_);
  EXPECT_LT(seam, 0.8 * zeroFlow) << "zero flow " << zeroFlow << ", after the update " << seam;
}

namespace {

// The left and right belts of four frames of a turning rig with the parallax
// disc and sensor noise, frame by frame, as the dynamic seam receives them.
void turningRigBelts(std::vector<std::pair<cv::Mat, cv::Mat>>& belts) {
  synthcam::Options o = seamtest::turningParallaxRig(4, 30.0);
  o.noise = 2.0;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(cam) << error;
  Probe b;
  seamtest::configure(b, 4);
  ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
  b.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
  b.beltsDone_ = [&] { belts.emplace_back(b.leftBelt_.clone(), b.rightBelt_.clone()); };
  for (int f = 0; f < o.frames; ++f) ASSERT_EQ(b.setImage(cam->RenderFrame(f), f > 0), 0);
  ASSERT_EQ(belts.size(), static_cast<size_t>(o.frames));
}

}  // namespace

// The dynamic stitcher's blur, texture mask and per-cell counts, each made in
// one pass, equal the OpenCV calls and chains of whole-image operations they
// replace, on the belts of a turning rig with the parallax disc (frame by
// frame, both lenses, with and without the stitcher's blur) and on cells that
// hang over the belt.
TEST(SeamlessDynamicStitcher, TextureMaskAndCellCountsEqualTheReferenceOnRigBelts) {
  std::vector<std::pair<cv::Mat, cv::Mat>> pairs;
  ASSERT_NO_FATAL_FAILURE(turningRigBelts(pairs));
  std::vector<cv::Mat> belts;
  for (const auto& [left, right] : pairs) {
    belts.push_back(left);
    belts.push_back(right);
  }

  int setPixels = 0, cellsCounted = 0;
  for (const cv::Mat& belt : belts) {
    for (bool blur : {true, false}) {
      cv::Mat blurred = belt.clone();
      if (blur) {
        cv::GaussianBlur(belt, blurred, cv::Size(5, 5), 1.0, 0, cv::BORDER_DEFAULT);
        cv::Mat ours, scratch;
        blurBand(belt, ours, scratch);
        EXPECT_EQ(cv::norm(ours, blurred, cv::NORM_INF), 0.0) << "the stitcher's blur";
      }
      cv::Mat gx, gy;
      cv::Sobel(blurred, gx, -1, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
      cv::Sobel(blurred, gy, -1, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
      cv::Mat mask, reference;
      textureMask(gx, gy, belt, blurred, mask);
      textureMaskReference(gx, gy, belt, blurred, reference);
      ASSERT_EQ(mask.size(), reference.size());
      EXPECT_EQ(cv::norm(mask, reference, cv::NORM_INF), 0.0);
      // The same from the bands alone, the Sobel sums worked out in the pass.
      cv::Mat pass;
      bandTextureMask(belt, blurred, pass);
      ASSERT_EQ(pass.size(), reference.size());
      EXPECT_EQ(cv::norm(pass, reference, cv::NORM_INF), 0.0);
      setPixels += cv::countNonZero(reference);

      // Rows of cells 20 wide and 24 high at a step of 17 rows, the last
      // cell of a row and the last row reaching over the belt, one cell
      // wholly outside.
      std::vector<std::vector<cv::Rect>> cells;
      for (int y = -5; y < belt.rows; y += 17) {
        cells.emplace_back();
        for (int x = 0; x < belt.cols + 10; x += 20) cells.back().emplace_back(x, y, 20, 24);
      }
      cells.back().emplace_back(belt.cols + 5, 0, 20, 24);
      std::vector<std::vector<float>> counts, referenceCounts;
      countMaskCells(reference, cells, counts);
      countMaskCellsReference(reference, cells, referenceCounts);
      ASSERT_EQ(counts, referenceCounts);
      for (const auto& row : counts) cellsCounted += static_cast<int>(row.size());
    }
  }
  // The belts carry texture: the masks are not empty.
  EXPECT_GT(setPixels, 1000);
  EXPECT_GT(cellsCounted, 100);
}

namespace {

// Normalised correlation coefficient of template T at every placement in I,
// in double precision; windows of (nearly) no variance score 0, and flat[p]
// marks them.
cv::Mat_<double> exactCcoeffNormed(const cv::Mat& I, const cv::Mat& T, cv::Mat_<uchar>& flat) {
  cv::Mat_<double> out(I.rows - T.rows + 1, I.cols - T.cols + 1);
  flat.create(out.size());
  const double n = static_cast<double>(T.total()), tm = cv::mean(T)[0];
  double tv = 0;
  for (int q = 0; q < T.rows; ++q)
    for (int p = 0; p < T.cols; ++p) tv += (T.at<uchar>(q, p) - tm) * (T.at<uchar>(q, p) - tm);
  for (int y = 0; y < out.rows; ++y)
    for (int x = 0; x < out.cols; ++x) {
      double im = 0;
      for (int q = 0; q < T.rows; ++q)
        for (int p = 0; p < T.cols; ++p) im += I.at<uchar>(y + q, x + p);
      im /= n;
      double num = 0, iv = 0;
      for (int q = 0; q < T.rows; ++q)
        for (int p = 0; p < T.cols; ++p) {
          const double d = I.at<uchar>(y + q, x + p) - im;
          num += d * (T.at<uchar>(q, p) - tm);
          iv += d * d;
        }
      flat(y, x) = iv <= 1.0 || tv <= 1.0;
      out(y, x) = flat(y, x) ? 0.0 : num / std::sqrt(iv * tv);
    }
  return out;
}

}  // namespace

// The stitcher's row matching on the belts of a turning rig with the parallax
// disc (four frames, blurred as the stitcher blurs them, its layout of 60 rows
// of 8-pixel cells). The direct sums are exact, so their scores lie within
// 1e-6 of a double-precision reference, and they choose the reference's shift
// on every cell (the best placement, the calibrated seam kept where it scores
// within the stitcher's margin of the best); the vector rows give the scalar
// twin's maps bit for bit. The former transform road rounds its correlation
// in float, which on the belts' smooth stretches moves its normalised scores
// by up to about 0.02: where it chooses otherwise, its choice and ours lie
// closer in the reference's scores than its own error on that map.
TEST(SeamlessDynamicStitcher, DirectMatchingChoosesTheReferenceShiftsOnRigBelts) {
  std::vector<std::pair<cv::Mat, cv::Mat>> belts;
  ASSERT_NO_FATAL_FAILURE(turningRigBelts(belts));

  cor::myMatchTemplate vec, scalar, former;
  scalar.setVectorRows(false);
  former.setDirect(false);
  int cellsSeen = 0, matchedCells = 0, shiftedCells = 0, formerAgrees = 0;
  double worstDirect = 0, worstFormer = 0;
  for (auto& [left, right] : belts) {
    cv::Mat band1, band2, scratch;
    blurBand(left, band1, scratch);
    blurBand(right, band2, scratch);
    const int W = band1.cols, H = band1.rows, N = 60, M = 7;
    const int tw = W / M, th = 2 * H / (N + 1), stripH = th * 3 / 2, d = (stripH - th) / 2;
    for (int r = 0; r < N; ++r) {
      const int y = r * (th / 2);
      const cv::Rect strip = cv::Rect(0, y - d, W, stripH) & cv::Rect(0, 0, W, H);
      std::vector<cv::Rect> cells;
      for (int x = 0; x + tw <= W; x += tw)
        if (y + th <= H) cells.emplace_back(x, y, tw, th);
      if (cells.empty()) continue;
      ASSERT_TRUE(vec.takesDirect(strip.size(), cells[0].size(), CV_8UC1));
      std::vector<cv::Mat> a(cells.size()), s(cells.size()), t(cells.size());
      vec.run(band2(strip), band1, a, cells, cv::TM_CCOEFF_NORMED);
      scalar.run(band2(strip), band1, s, cells, cv::TM_CCOEFF_NORMED);
      former.setNeedPrepare(true);
      former.run(band2(strip), band1, t, cells, cv::TM_CCOEFF_NORMED);
      for (size_t i = 0; i < cells.size(); ++i) {
        const std::string at = "row " + std::to_string(r) + " cell " + std::to_string(i);
        ASSERT_EQ(cv::norm(a[i], s[i], cv::NORM_INF), 0.0) << at;
        cv::Mat_<uchar> flat;
        const cv::Mat_<double> exact = exactCcoeffNormed(band2(strip), band1(cells[i]), flat);
        cv::Mat ours, theirs;
        a[i].convertTo(ours, CV_64F);
        t[i].convertTo(theirs, CV_64F);
        const cv::Mat live = flat == 0;
        worstDirect = std::max(worstDirect, cv::norm(ours, exact, cv::NORM_INF, live));
        const double formerError = cv::norm(theirs, exact, cv::NORM_INF, live);
        worstFormer = std::max(worstFormer, formerError);
        const cv::Point zero(cells[i].x - strip.x, cells[i].y - strip.y);
        auto chosen = [&](const cv::Mat& map) {
          double best = 0;
          cv::Point loc;
          cv::minMaxLoc(map, nullptr, &best, nullptr, &loc);
          return map.at<double>(zero) >= best - 0.03 ? zero : loc;
        };
        if (cv::countNonZero(flat) > 0) continue;  // the flat-window rule decides there
        ++cellsSeen;
        const cv::Point mine = chosen(ours), reference = chosen(exact), theirsChoice = chosen(theirs);
        EXPECT_EQ(mine, reference) << at;
        if (theirsChoice == mine)
          ++formerAgrees;
        else
          EXPECT_LE(std::abs(exact(mine) - exact(theirsChoice)), 0.03 + 2 * formerError) << at;
        double best = 0;
        cv::minMaxLoc(ours, nullptr, &best);
        matchedCells += best > 0.8 ? 1 : 0;
        shiftedCells += mine != zero ? 1 : 0;
      }
    }
  }
  EXPECT_LE(worstDirect, 1e-6);
  // The belts carry texture and the disc moves the seam: many cells match
  // well, some of them away from the calibrated seam.
  EXPECT_GT(matchedCells, 200);
  EXPECT_GT(shiftedCells, 5);
  std::printf("cells %d, matched above 0.8 %d, shifted %d; the former chose the same on %d; largest score "
              "error against the reference: direct %.3g, former %.3g\n",
              cellsSeen, matchedCells, shiftedCells, formerAgrees, worstDirect, worstFormer);
}

// The band filters on bands of every width around their 8- and 16-pixel
// steps and of one to nine rows (noise, so that every rule fires; flat and
// full-scale stretches): the blur gives cv::GaussianBlur's bytes, also in
// place, and the one-pass texture mask the former chain's mask.
TEST(SeamlessDynamicStitcher, BandFiltersEqualOpenCvAndTheChainAtEveryWidth) {
  cv::RNG rng(137);
  for (const cv::Size size : {cv::Size(1, 5), cv::Size(2, 3), cv::Size(3, 1), cv::Size(7, 2),
                              cv::Size(17, 2), cv::Size(18, 3), cv::Size(19, 4), cv::Size(33, 7),
                              cv::Size(60, 9)}) {
    cv::Mat band(size, CV_8UC1), blurred, ours, scratch;
    rng.fill(band, cv::RNG::UNIFORM, 0, 256);
    band.row(0).setTo(cv::Scalar(255));
    cv::GaussianBlur(band, blurred, cv::Size(5, 5), 1.0, 0, cv::BORDER_DEFAULT);
    blurBand(band, ours, scratch);
    EXPECT_EQ(cv::norm(ours, blurred, cv::NORM_INF), 0.0) << size << " blur";
    ours = band.clone();
    blurBand(ours, ours, scratch);
    EXPECT_EQ(cv::norm(ours, blurred, cv::NORM_INF), 0.0) << size << " blur in place";
    // Some flat stretches, where only the blur's moves count.
    blurred.colRange(0, std::min(size.width, 5)).setTo(cv::Scalar(90));
    cv::Mat gx, gy, reference, pass;
    cv::Sobel(blurred, gx, -1, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(blurred, gy, -1, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    textureMaskReference(gx, gy, band, blurred, reference);
    bandTextureMask(band, blurred, pass);
    ASSERT_EQ(pass.size(), size);
    EXPECT_EQ(cv::norm(pass, reference, cv::NORM_INF), 0.0) << size;
  }
}

// The render engine's order: configure, init, initDynamicStitcher, then per
// frame reset / setFrame and the getters; the blend on the current maps
// matches the chart away from the poles.
struct SeamlessCallOrder : ::testing::Test {
  void SetUp() override {
    const cv::Mat scene = seamtest::smoothScene();
    synthcam::Options o;
    o.scene = scene;
    frame = seamtest::renderFrame(o);
    chartOf(scene, ref, mask);
  }
  cv::Mat frame, ref, mask;
  Probe b;
};

TEST_F(SeamlessCallOrder, RenderEngine) {
  b.setBlenderType(0);
  b.setLayoutCode(0);
  b.setSeamMode(4);
  b.setBeltScaleLevel(0);
  b.setBlendWidthScale(16.0f / 16.0f);
  b.setPanoramaSize(800, 400);
  b.setLensImageSize(960, 480);
  b.setSmallestBlendAngle(1.0f);
  b.setBeltImgAccuracyLevel(0);
  b.setNoFixedBands(false);
  ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
  b.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
  EXPECT_EQ(cv::Size(b.beltWidth(), b.beltHeight()), cv::Size(60, 1080));
  for (int f = 0; f < 3; ++f) {
    if (f == 0) b.resetDynamicStitcher();
    ASSERT_EQ(b.setFrame(cv::InputArray(frame)), 0);
    cv::Mat left, right, first, second;
    std::vector<cv::Mat> alphas;
    b.getLeftMap(left, 0);
    b.getRightMap(right, 0);
    b.getLeftTemplateAlpha(alphas, 0);
    EXPECT_GE(b.getAlphaIndex(), 0);
    b.getFlow(first, second);
    EXPECT_EQ(left.size(), cv::Size(800, 400));
    EXPECT_FALSE(alphas.empty());
    cv::Mat pano(400, 800, CV_8UC3, cv::Scalar::all(0));
    ASSERT_EQ(b.blendImageWithNotSetImage(frame, pano), 0);
    EXPECT_GE(psnr(pano, ref, mask), 30.0) << "frame " << f;
  }
  cv::Mat gain;
  b.calcFisheyeColorAdjustMap(gain, 480, 240);
  EXPECT_EQ(gain.size(), cv::Size(480, 240));
}

// The photo exporter's order: init, then seam mode 4 and belt level 0 (a
// belt change after init), initDynamicStitcher, rotation, blend.
TEST_F(SeamlessCallOrder, PhotoExporter) {
  b.setBlenderType(0);
  b.setLayoutCode(0);
  ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
  b.setSeamMode(4);
  b.setBeltScaleLevel(0);
  b.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
  // The seam maps follow the belt level set after init.
  cv::Mat s2l, unused;
  b.getSphere2LineMap(s2l, unused);
  EXPECT_EQ(s2l.size(), cv::Size(60, 1080));
  b.setRotationMatrix(cv::Mat::eye(3, 3, CV_32F));
  cv::Mat pano(400, 800, CV_8UC3, cv::Scalar::all(0));
  const cv::Mat before = b.fish2SphereMap_.clone();
  ASSERT_EQ(b.blendImage(frame, pano), 0);
  EXPECT_GT(cv::norm(b.fish2SphereMap_, before, cv::NORM_INF), 0.0);
  EXPECT_GE(psnr(pano, ref, mask), 30.0);
}

// Two lens images (input layout 1): blendFrame updates the seam from both
// and blends them; init again with another panorama size rebuilds the maps.
TEST_F(SeamlessCallOrder, SplitInputFramesAndASecondInit) {
  const cv::Mat left = frame.colRange(0, 480).clone(), right = frame.colRange(480, 960).clone();
  seamtest::configure(b, 4);
  b.setSplitInput(1);
  b.setLensImageSize(480, 480);
  ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
  b.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
  cv::Mat pano(400, 800, CV_8UC3, cv::Scalar::all(0));
  const cv::Mat before = b.fish2SphereMap_.clone();
  ASSERT_EQ(b.blendFrame(left, right, pano), 0);
  EXPECT_GT(cv::norm(b.fish2SphereMap_, before, cv::NORM_INF), 0.0);
  EXPECT_GE(psnr(pano, ref, mask), 30.0);
  b.setPanoramaSize(400, 200);
  ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
  cv::Mat alpha, l2s;
  b.getLeftAlpha(alpha);
  b.getLine2SphereMap(l2s);
  EXPECT_EQ(alpha.size(), cv::Size(400, 200));
  EXPECT_EQ(l2s.size(), cv::Size(400, 200));
  EXPECT_EQ(b.fish2SphereMap_.size(), cv::Size(400, 400));
  b.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
  cv::Mat small(200, 400, CV_8UC3, cv::Scalar::all(0));
  EXPECT_EQ(b.blendFrame(left, right, small), 0);
}

// Two template weight sets (lens type 33): the list getter hands out both,
// the second being lens 0's part of set 1, widened in modes 1 and 2.
TEST(SeamlessTemplateSet, ListGetterWithTwoSets) {
  Probe b;
  seamtest::configure(b);
  ASSERT_EQ(b.init(seamtest::smallOffset(33)), 0);
  ASSERT_EQ(b.templateSet_.size(), 2u);
  const cv::Mat second = b.templateSet_[1](cv::Rect(0, 0, 800, 400));
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    std::vector<cv::Mat> list;
    b.getLeftTemplateAlpha(list, mode);
    ASSERT_EQ(list.size(), 2u);
    if (mode == 0) {
      EXPECT_EQ(list[1].data, second.data);
      continue;
    }
    ASSERT_EQ(list[1].size(), cv::Size(801, 400));
    EXPECT_EQ(cv::norm(list[1].colRange(0, 800), second, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(list[1].col(800), second.col(0), cv::NORM_INF), 0.0);
    EXPECT_EQ(list[0].size(), cv::Size(801, 400));
  }
}

}  // namespace
}  // namespace cor
