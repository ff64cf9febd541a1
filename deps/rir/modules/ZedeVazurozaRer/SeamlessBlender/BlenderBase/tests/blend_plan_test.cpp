// The template blender's blend plan on the stitching road: planned panoramas
// against the per-pixel formula for every pixel format, the AVX2 and scalar
// row loops against each other, and the plan kept up to date by the seam step
// against one built from scratch. The program also runs with AVX2 switched
// off (OPENCV_CPU_DISABLE=AVX2), so that the scalar loops meet the formula.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "../../../TemplateBlender/tests/template_test_util.h"
#include "SeamlessBlender/SeamlessBlenderImpl.h"
#include "TemplateBlender/TemplateBlenderImpl.h"
#include "seamless_test_util.h"
#include "stitch_setup.h"
#include "synthcam/synth_camera.h"

namespace cor {
namespace {

// One pixel-format case: the planes of a lens frame and of its panorama.
struct Format {
  const char* name;
  int type;  // the seamless blender's type code
};
constexpr Format kFormats[] = {{"BGR", 0}, {"NV12", 4}, {"YUV420P", 9}, {"16-bit", 13}};

std::vector<cv::Mat> lensPlanes(const cv::Mat& bgr, int type) {
  if (type != 13) return cor_stitch::ToPlanes(bgr, type);
  // 16-bit: the grey plane of the raw class's previews, and 16-bit BGR.
  cv::Mat grey, grey16, colour16;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  grey.convertTo(grey16, CV_16UC1, 257.0);
  bgr.convertTo(colour16, CV_16UC3, 257.0);
  // A touch of noise so that the low bits of the samples matter.
  cv::Mat noise(colour16.size(), CV_16UC3);
  cv::randu(noise, 0, 200);
  colour16 += noise;
  return {grey16, colour16};
}

std::vector<cv::Mat> panoramaPlanes(const std::vector<cv::Mat>& lens, int type, int W, int H) {
  if (type != 13) return cor_stitch::PanoramaPlanes(type, W, H);
  return {cv::Mat(H, W, lens[0].type(), cv::Scalar::all(1)),
          cv::Mat(H, W, lens[1].type(), cv::Scalar::all(1))};
}

// The per-pixel formula on every plane (U and V of one size as a pair, as
// blendImage pairs them).
std::vector<cv::Mat> referencePlanes(TemplateBlenderImpl& t, const std::vector<cv::Mat>& lens,
                                     const std::vector<cv::Mat>& like) {
  std::vector<cv::Mat> out;
  for (const cv::Mat& m : like) out.push_back(cv::Mat(m.size(), m.type(), cv::Scalar::all(7)));
  const int W = t.templateWidth, H = t.templateHeight, n = t.lensCount;
  for (size_t i = 0; i < lens.size(); ++i) {
    const std::vector<cv::Mat> a{lens[i], lens[i]};
    if (i + 1 < lens.size() && lens[i].size() == lens[i + 1].size() &&
        lens[i].type() == lens[i + 1].type()) {
      const std::vector<cv::Mat> b{lens[i + 1], lens[i + 1]};
      EXPECT_EQ(t.alphaBlendPair(a, b, out[i], out[i + 1], t.lensMaps, t.lensWeights, cv::Mat(),
                                 W, H, n, t.blendBandCount()),
                0);
      ++i;
      continue;
    }
    EXPECT_EQ(t.alphaBlend(a, out[i], t.lensMaps, t.lensWeights, t.coverageIndex, t.directionMap,
                           cv::Mat(), W, H, n, t.blendBandCount()),
              0);
  }
  return out;
}

// The bound the plan is held to: at most one level on at most one pixel in a
// thousand, none beyond two. The plan replays the formula's float
// arithmetic, so it is met with nothing differing at all.
void expectWithinRounding(const cv::Mat& planned, const cv::Mat& reference, const std::string& what) {
  cv::Mat d;
  cv::absdiff(planned.reshape(1), reference.reshape(1), d);
  double maxDiff = 0;
  cv::minMaxLoc(d, nullptr, &maxDiff);
  const double off = cv::countNonZero(d);
  EXPECT_LE(maxDiff, 2.0) << what;
  EXPECT_LE(off, 1e-3 * static_cast<double>(d.total())) << what;
  EXPECT_EQ(maxDiff, 0.0) << what << ": " << off << " values differ";
}

struct Rig {
  std::string offset;
  int W;
};

void checkFormats(const Rig& rig, std::initializer_list<int> types, int frames) {
  TemplateBlenderImpl t;
  t.setBlendMode(0);
  t.setTemplateSize(rig.W, rig.W / 2);
  t.setBlendWidth(16.0f);
  t.init(rig.offset);
  ASSERT_TRUE(t.isInitialised());
  synthcam::Options o;
  o.offset = rig.offset;
  o.frames = frames;
  o.rotateDegPerSecond = 30.0;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(cam) << error;
  for (int f = 0; f < frames; ++f) {
    const cv::Mat frame = cam->RenderFrame(f);
    for (int type : types) {
      const std::vector<cv::Mat> lens = lensPlanes(frame, type);
      std::vector<cv::Mat> pano = panoramaPlanes(lens, type, rig.W, rig.W / 2);
      ASSERT_EQ(t.blendImage(lens, pano), 0);
      const std::vector<cv::Mat> ref = referencePlanes(t, lens, pano);
      for (size_t p = 0; p < pano.size(); ++p)
        expectWithinRounding(pano[p], ref[p],
                             "type " + std::to_string(type) + " plane " + std::to_string(p) +
                                 " frame " + std::to_string(f) + " at " + std::to_string(rig.W));
    }
  }
}

constexpr char kOffset1920[] =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_"
    "1920_960_528";

TEST(BlendPlanFormats, PanoramasOf1920MatchTheFormula) {
  checkFormats({kOffset1920, 1920}, {0, 4, 9, 13}, 2);
}

TEST(BlendPlanFormats, PanoramasOf5760MatchTheFormula) {
  checkFormats({synthcam::kDefaultOffset5760, 5760}, {0, 9}, 1);
}

// The same planes through the AVX2 and the scalar row loops.
TEST(BlendPlanRows, VectorAndScalarRowsGiveTheSameBytes) {
  if (!BlendPlan::vectorRowsAvailable()) GTEST_SKIP() << "no AVX2 here (or switched off)";
  TemplateBlenderImpl t;
  t.setBlendMode(0);
  t.setTemplateSize(1920, 960);
  t.init(kOffset1920);
  ASSERT_TRUE(t.isInitialised());
  synthcam::Options o;
  o.offset = kOffset1920;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(cam) << error;
  const cv::Mat frame = cam->RenderFrame(0);
  for (const Format& f : kFormats) {
    const std::vector<cv::Mat> lens = lensPlanes(frame, f.type);
    std::vector<cv::Mat> vec = panoramaPlanes(lens, f.type, 1920, 960);
    std::vector<cv::Mat> sca = panoramaPlanes(lens, f.type, 1920, 960);
    ASSERT_EQ(t.blendImage(lens, vec), 0);
    BlendPlan::setVectorRowsAllowed(false);
    ASSERT_EQ(t.blendImage(lens, sca), 0);
    BlendPlan::setVectorRowsAllowed(true);
    for (size_t p = 0; p < vec.size(); ++p)
      EXPECT_EQ(cv::norm(vec[p], sca[p], cv::NORM_INF), 0.0) << f.name << " plane " << p;
  }
}

// A hand-made template of W × H points per lens (two lenses, stacked):
// point(i, j, map, weight) sets the entries of stacked row i, column j.
template <class Fn>
void fillHandTemplate(TemplateBlenderImpl& b, int W, int H, Fn&& point) {
  testutil::handTemplate(b, W, H, 1.0f, 1.0f);
  for (int i = 0; i < 2 * H; ++i)
    for (int j = 0; j < W; ++j)
      point(i, j, b.lensMaps.at<cv::Vec2f>(i, j), b.lensWeights.at<float>(i, j));
  b.buildCoverageIndex({b.lensWeights(b.lensRects[0]), b.lensWeights(b.lensRects[1])},
                       b.coverageIndex, 1);
}

// Uniform noise over the whole range of the type's depth.
cv::Mat noiseImage(int rows, int cols, int type) {
  cv::Mat m(rows, cols, type);
  cv::randu(m, 0, CV_MAT_DEPTH(type) == CV_16U ? 65535 : 255);
  return m;
}

// Hand-made templates with the positions and weights where the plan takes
// its other branches: cells on the lens images' last column or row (clamped
// second corner), cells at the images' end (no vector read), positions
// outside the images or not numbers, weights of extreme size and of zero, a
// template coarser than the output (fractional cells). Every output type,
// the row loops with and without AVX2, against the per-pixel formula.
TEST(BlendPlanEdges, PositionsAndWeightsAtTheLimits) {
  const float specials[] = {0.0f,  1.0f,  0.999f, 0.5f, -0.25f, 1.5f,
                            0.97f, 0.03f, 0.75f,  NAN,  0.86f,  0.999999f};
  const float weights[] = {0.0f, 1.0f, 0.25f, 1.23456e-41f, 0.5f, 0.0f, 0.7f};
  cv::RNG rng(7);
  // Values drawn per template point, and held over runs of columns (so that
  // the vector loops get whole groups of eight).
  for (const bool runs : {false, true})
  for (int type : {CV_8UC1, CV_8UC2, CV_8UC3, CV_16UC1, CV_16UC3}) {
    TemplateBlenderImpl b;
    constexpr int W = 24, H = 12;
    fillHandTemplate(b, W, H, [&](int i, int j, cv::Vec2f& m, float& w) {
      if (runs && j % 12 != 0) {
        // The run's positions creep along the image's last row and column.
        m = b.lensMaps.at<cv::Vec2f>(i, j - 1) + cv::Vec2f(0.004f, 0.001f);
        w = b.lensWeights.at<float>(i, j - 1);
        return;
      }
      m = cv::Vec2f(specials[rng.uniform(0, 12)], specials[rng.uniform(0, 12)]);
      w = weights[rng.uniform(0, 7)];
    });
    // Lens images of odd sizes, the second a region of a wider image.
    const cv::Mat wide = noiseImage(9, 15, type);
    const std::vector<cv::Mat> lenses{noiseImage(7, 11, type), wide(cv::Rect(2, 1, 11, 7))};
    for (const cv::Size out : {cv::Size(W, H), cv::Size(53, 29)}) {
      cv::Mat ref(out, type, cv::Scalar::all(3));
      ASSERT_EQ(b.alphaBlend(lenses, ref, b.lensMaps, b.lensWeights, b.coverageIndex,
                             b.directionMap, cv::Mat(), W, H, 2, 4),
                0);
      for (bool vector : {true, false}) {
        BlendPlan::setVectorRowsAllowed(vector);
        b.dropBlendPlans();
        cv::Mat planned(out, type, cv::Scalar::all(5));
        ASSERT_EQ(b.plannedBlend(lenses, nullptr, planned, nullptr, 4), 0);
        ASSERT_FALSE(b.blendPlans.empty()) << "the plan took the call";
        EXPECT_EQ(cv::norm(planned, ref, cv::NORM_INF), 0.0)
            << "type " << type << " output " << out << (vector ? " AVX2" : " scalar");
      }
      BlendPlan::setVectorRowsAllowed(true);
    }
  }
}

// Over 30 frames of a turning rig with the parallax disc on the seam, seam
// mode 4: after every frame the plan the seam step kept up to date is the
// plan built from scratch on the same maps, and the panorama is the formula's.
TEST(BlendPlanSeam, UpdatedPlanEqualsAFreshOne) {
  seamtest::Probe b;
  seamtest::configure(b, 4);
  ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
  b.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
  // The disc seen at three parallax angles in turn, on a turning rig.
  std::vector<std::optional<synthcam::SynthCamera>> cams;
  for (double angle : {1.5, 2.5, 3.5}) {
    synthcam::Options o;
    o.offset = seamtest::smallOffset();
    o.scene = seamtest::smoothScene();
    o.parallaxRadius = 6.0;
    o.parallaxAngle = angle;
    o.frames = 30;
    o.rotateDegPerSecond = 60.0;
    std::string error;
    cams.push_back(synthcam::SynthCamera::Create(o, error));
    ASSERT_TRUE(cams.back()) << error;
  }
  TemplateBlenderImpl& t = *b.templateBlender();
  int partialUpdates = 0, mapChanges = 0;
  cv::Mat previousMap;
  for (int f = 0; f < 30; ++f) {
    const cv::Mat frame = cams[static_cast<size_t>(f % 3)]->RenderFrame(f);
    const std::vector<cv::Mat> images{frame, frame};
    cv::Mat pano(400, 800, CV_8UC3, cv::Scalar::all(0));
    const int64_t updatesBefore = t.planUpdates;
    ASSERT_EQ(b.blendFrame(frame, pano), 0);
    if (f > 0 && t.planUpdates == updatesBefore + 1) ++partialUpdates;
    ASSERT_FALSE(t.blendPlans.empty());
    BlendPlan fresh;
    ASSERT_TRUE(fresh.build(t.blendPlanInputs(images, pano), *t.threadPool, 4));
    EXPECT_TRUE(t.blendPlans.front()->samePlanAs(fresh)) << "frame " << f;
    cv::Mat ref(pano.size(), pano.type(), cv::Scalar::all(0));
    ASSERT_EQ(t.alphaBlend(images, ref, t.lensMaps, t.lensWeights, t.coverageIndex,
                           t.directionMap, cv::Mat(), t.templateWidth, t.templateHeight,
                           t.lensCount, 8),
              0);
    EXPECT_EQ(cv::norm(pano, ref, cv::NORM_INF), 0.0) << "frame " << f;
    if (f > 0 && cv::norm(b.fish2SphereMap_, previousMap, cv::NORM_INF) > 0.0) ++mapChanges;
    previousMap = b.fish2SphereMap_.clone();
  }
  // The seam moved the maps (the stitcher moves them on some frames only)
  // and the plan followed in part on every frame, not by being built again.
  EXPECT_GE(mapChanges, 2);
  EXPECT_GE(partialUpdates, 20);
  EXPECT_EQ(t.blendPlans.size(), 1u);
}

// A frame blended ahead of a rewrite of the maps, then again where the
// rewrite moved it. On a hand-made template, for every output type and both
// row loops: the blend ahead is the formula on the maps as they were; after
// a rewrite of part of one template row the second call writes only output
// rows whose cells read that row, and the output is the formula on the new
// maps; with no rewrite the second call writes nothing; a rewrite of every
// tile gives a whole blend.
TEST(BlendPlanParts, ABlendAheadAndTheRewrittenPixelsMakeTheWholeBlend) {
  cv::RNG rng(11);
  for (int type : {CV_8UC1, CV_8UC2, CV_8UC3, CV_16UC1, CV_16UC3}) {
    TemplateBlenderImpl b;
    constexpr int W = 40, H = 16;
    fillHandTemplate(b, W, H, [&](int i, int, cv::Vec2f& m, float& w) {
      m = cv::Vec2f(rng.uniform(0.05f, 0.95f), rng.uniform(0.05f, 0.95f));
      // Lens 0 alone on the upper rows, lens 1 alone on the lower ones,
      // both in between.
      const int r = i % H;
      const bool first = i < H;
      w = r < 6 ? (first ? 1.0f : 0.0f) : r > 9 ? (first ? 0.0f : 1.0f) : rng.uniform(0.1f, 0.9f);
    });
    const std::vector<cv::Mat> lenses{noiseImage(30, 50, type), noiseImage(30, 50, type)};
    const cv::Size out(77, 31);
    auto formula = [&] {
      cv::Mat m(out, type, cv::Scalar::all(3));
      EXPECT_EQ(b.alphaBlend(lenses, m, b.lensMaps, b.lensWeights, b.coverageIndex,
                             b.directionMap, cv::Mat(), W, H, 2, 4),
                0);
      return m;
    };
    // Output rows (of `out`) whose cells read template row r: row i reads
    // rows ⌊i·15/30⌋ and the one below.
    auto reads = [&](int i, int r) {
      const int i0 = i * (H - 1) / (out.height - 1);
      return i0 == r || std::min(i0 + 1, H - 1) == r;
    };
    auto rowsWritten = [&](const cv::Mat& m) {
      cv::Mat untouched = m == cv::Scalar::all(5), row;
      cv::reduce(untouched.reshape(1, out.height), row, 1, cv::REDUCE_MIN);
      std::vector<bool> written;
      for (int i = 0; i < out.height; ++i) written.push_back(row.at<uint8_t>(i) == 0);
      return written;
    };
    for (bool vector : {true, false}) {
      if (vector && !BlendPlan::vectorRowsAvailable()) continue;
      BlendPlan::setVectorRowsAllowed(vector);
      const std::string what = std::to_string(type) + (vector ? " AVX2" : " scalar");
      const cv::Mat ref = formula();
      cv::Mat whole(out, type, cv::Scalar::all(5));
      ASSERT_EQ(b.plannedBlend(lenses, nullptr, whole, nullptr, 4), 0);  // builds the plan
      ASSERT_EQ(b.blendPlans.size(), 1u);
      EXPECT_EQ(cv::norm(whole, ref, cv::NORM_INF), 0.0) << what;

      // No rewrite: the second call leaves the blend ahead as it is.
      cv::Mat still(out, type, cv::Scalar::all(5));
      b.setPlanPart(BlendPlan::Part::Ahead);
      ASSERT_EQ(b.plannedBlend(lenses, nullptr, still, nullptr, 4), 0);
      EXPECT_EQ(cv::norm(still, ref, cv::NORM_INF), 0.0) << what;
      still.setTo(cv::Scalar::all(5));
      b.setPlanPart(BlendPlan::Part::Rewritten);
      ASSERT_EQ(b.plannedBlend(lenses, nullptr, still, nullptr, 4), 0);
      b.setPlanPart(BlendPlan::Part::Whole);
      EXPECT_EQ(cv::countNonZero(rowsWritten(still)), 0) << what;

      // Part of template row 7 rewritten after the blend ahead (on both
      // lenses' blocks), in two outputs: one as the blend ahead left it, and
      // one painted over in between, to see what the second call writes.
      const cv::Mat before = b.lensMaps.clone();
      cv::Mat parts(out, type, cv::Scalar::all(5)), probe(out, type, cv::Scalar::all(5));
      b.setPlanPart(BlendPlan::Part::Ahead);
      ASSERT_EQ(b.plannedBlend(lenses, nullptr, parts, nullptr, 4), 0);
      ASSERT_EQ(b.plannedBlend(lenses, nullptr, probe, nullptr, 4), 0);
      for (int lens : {0, 1})
        b.lensMaps.row(lens * H + 7).colRange(10, 21).setTo(cv::Scalar(0.2, 0.7));
      b.lensMapChanges().mark(7, 10, 21);
      probe.setTo(cv::Scalar::all(5));
      b.setPlanPart(BlendPlan::Part::Rewritten);
      ASSERT_EQ(b.plannedBlend(lenses, nullptr, parts, nullptr, 4), 0);
      ASSERT_EQ(b.plannedBlend(lenses, nullptr, probe, nullptr, 4), 0);
      b.setPlanPart(BlendPlan::Part::Whole);
      const cv::Mat moved = formula();
      EXPECT_GT(cv::norm(moved, ref, cv::NORM_INF), 0.0);
      EXPECT_EQ(cv::norm(parts, moved, cv::NORM_INF), 0.0) << what;
      const std::vector<bool> written = rowsWritten(probe);
      int rows = 0;
      for (int i = 0; i < out.height; ++i) {
        if (written[static_cast<size_t>(i)]) ++rows;
        if (!reads(i, 7)) EXPECT_FALSE(written[static_cast<size_t>(i)]) << what << " row " << i;
      }
      EXPECT_GT(rows, 0) << what;

      // Every tile rewritten (maps set back): the second call blends whole.
      cv::Mat all(out, type, cv::Scalar::all(5));
      b.setPlanPart(BlendPlan::Part::Ahead);
      ASSERT_EQ(b.plannedBlend(lenses, nullptr, all, nullptr, 4), 0);
      before.copyTo(b.lensMaps);
      b.lensMapChanges().markAll();
      b.setPlanPart(BlendPlan::Part::Rewritten);
      ASSERT_EQ(b.plannedBlend(lenses, nullptr, all, nullptr, 4), 0);
      b.setPlanPart(BlendPlan::Part::Whole);
      EXPECT_EQ(cv::norm(all, ref, cv::NORM_INF), 0.0) << what;
    }
    BlendPlan::setVectorRowsAllowed(true);
  }
}

// The seamless blender's planar frames: blended whole while the seam step
// runs, then again where it rewrote the maps. Over frames of a turning rig
// with the parallax disc on the seam, every frame goes that way, its planes
// are the formula's on the maps the seam step left, and the kept plans are
// the ones built from scratch.
TEST(BlendPlanSeam, PlanarFramesAreBlendedAheadOfTheSeamStep) {
  std::string error;
  auto blender = cor_stitch::MakeBlender(9, kOffset1920, 1920, 960, 1920, 960, error);
  ASSERT_TRUE(blender) << error;
  auto impl = std::dynamic_pointer_cast<SeamlessBlenderImpl>(blender->backEnd());
  ASSERT_TRUE(impl && impl->templateBlender());
  TemplateBlenderImpl& t = *impl->templateBlender();
  std::vector<std::optional<synthcam::SynthCamera>> cams;
  for (double angle : {1.5, 3.0}) {
    synthcam::Options o;
    o.offset = kOffset1920;
    o.parallaxRadius = 6.0;
    o.parallaxAngle = angle;
    o.frames = 8;
    o.rotateDegPerSecond = 60.0;
    cams.push_back(synthcam::SynthCamera::Create(o, error));
    ASSERT_TRUE(cams.back()) << error;
  }
  const int64_t aheadBefore = t.aheadBlends, rewrittenBefore = t.rewrittenBlends;
  int updates = 0;
  for (int f = 0; f < 8; ++f) {
    const std::vector<cv::Mat> planes =
        cor_stitch::ToPlanes(cams[static_cast<size_t>(f % 2)]->RenderFrame(f), 9);
    std::vector<cv::Mat> pano = cor_stitch::PanoramaPlanes(9, 1920, 960);
    EXPECT_TRUE(impl->blendsBesideSeamStep(planes, pano)) << "frame " << f;
    const int64_t updatesBefore = t.planUpdates;
    ASSERT_EQ(blender->blendFrame(planes, pano), 0);
    if (t.planUpdates > updatesBefore) ++updates;
    const std::vector<cv::Mat> ref = referencePlanes(t, planes, pano);
    for (size_t p = 0; p < pano.size(); ++p)
      EXPECT_EQ(cv::norm(pano[p], ref[p], cv::NORM_INF), 0.0) << "frame " << f << " plane " << p;
    ASSERT_EQ(t.blendPlans.size(), 2u);
    for (const auto& plan : t.blendPlans) {
      for (size_t p : {size_t{0}, size_t{1}}) {
        const BlendPlanInputs in = t.blendPlanInputs({planes[p], planes[p]}, pano[p]);
        if (!plan->fits(in)) continue;
        BlendPlan fresh;
        ASSERT_TRUE(fresh.build(in, *t.threadPool, 4));
        EXPECT_TRUE(plan->samePlanAs(fresh)) << "frame " << f << " plane " << p;
      }
    }
  }
  // Y and the U/V pair of every frame after the first (which builds the
  // plans, so nothing is blended ahead) ahead and then where the seam step
  // rewrote the maps; it moved them on some of the frames.
  EXPECT_EQ(t.aheadBlends - aheadBefore, 14);
  EXPECT_EQ(t.rewrittenBlends - rewrittenBefore, 14);
  EXPECT_GE(updates, 2);
}

}  // namespace
}  // namespace cor
