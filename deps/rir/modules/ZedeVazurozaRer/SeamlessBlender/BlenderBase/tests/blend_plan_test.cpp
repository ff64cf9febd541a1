// The template blender's blend plan on the stitching road. The blender's
// plans round to nearest in fixed point; they are held to the blend worked
// out in double precision and rounded to nearest (blend_reference.h) by a
// bound in levels: no value more than two levels off, a PSNR of at least
// 55 dB and no bias, for every pixel format at both panorama sizes, and a
// flat grey comes out as its own level. The float plan, which replays the
// per-pixel float formula, is held to the formula's bytes. Beside: the AVX2
// and scalar row loops against each other, and the plan kept up to date by
// the seam step against one built from scratch; the other callers of the
// plan (rotated blends, the colour-gain and fall-off-gain blends with the
// logo) held to the same bound against their exact blends. The program also
// runs with AVX2 switched off (OPENCV_CPU_DISABLE=AVX2), so that the scalar
// loops meet the same bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "../../../TemplateBlender/tests/template_test_util.h"
#include "ColorAdjustment/ColorAdjustment.h"
#include "SeamlessBlender/SeamlessBlenderImpl.h"
#include "TemplateBlender/TemplateBlenderImpl.h"
#include "TemplateBlender/turned_rows.h"
#include "blend_reference.h"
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
                                     const std::vector<cv::Mat>& like,
                                     const cv::Mat& rotation = cv::Mat()) {
  std::vector<cv::Mat> out;
  for (const cv::Mat& m : like) out.push_back(cv::Mat(m.size(), m.type(), cv::Scalar::all(7)));
  const int W = t.templateWidth, H = t.templateHeight, n = t.lensCount;
  for (size_t i = 0; i < lens.size(); ++i) {
    const std::vector<cv::Mat> a{lens[i], lens[i]};
    if (i + 1 < lens.size() && lens[i].size() == lens[i + 1].size() &&
        lens[i].type() == lens[i + 1].type()) {
      const std::vector<cv::Mat> b{lens[i + 1], lens[i + 1]};
      EXPECT_EQ(t.alphaBlendPair(a, b, out[i], out[i + 1], t.lensMaps, t.lensWeights, rotation,
                                 W, H, n, t.blendBandCount()),
                0);
      ++i;
      continue;
    }
    EXPECT_EQ(t.alphaBlend(a, out[i], t.lensMaps, t.lensWeights, t.coverageIndex, t.directionMap,
                           rotation, W, H, n, t.blendBandCount()),
              0);
  }
  return out;
}

using Arithmetic = BlendPlan::Arithmetic;

// The bound a fixed plan's panorama is held to against the exact blend:
// no value more than two levels off, a PSNR of at least `psnr` dB and a mean
// signed difference within 0.05 level.
void expectWithinLevels(const cv::Mat& planned, const cv::Mat& exact, const std::string& what,
                        double psnr = 55.0) {
  const blendref::Measures m = blendref::measure(planned, exact);
  EXPECT_LE(m.largest, 2.0) << what;
  EXPECT_GE(m.psnr, psnr) << what;
  EXPECT_LE(std::abs(m.meanSigned), 0.05) << what;
}

// The exact blend of every plane (one per lens).
std::vector<cv::Mat> exactPlanes(const TemplateBlenderImpl& t, const std::vector<cv::Mat>& lens,
                                 const std::vector<cv::Mat>& like,
                                 const cv::Mat& rotation = cv::Mat()) {
  std::vector<cv::Mat> out;
  for (size_t p = 0; p < lens.size(); ++p)
    out.push_back(blendref::exactBlend(t, {lens[p], lens[p]}, like[p].size(), rotation));
  return out;
}

// A whole blend of one plane (lens images per lens) on a plan built afresh
// from the template data as they are now, in the given arithmetic.
cv::Mat freshBlend(TemplateBlenderImpl& t, const std::vector<cv::Mat>& images, cv::Size size,
                   int type, Arithmetic arithmetic) {
  cv::Mat m(size, type, cv::Scalar::all(9));
  BlendPlan plan(arithmetic);
  EXPECT_TRUE(plan.build(t.blendPlanInputs(images, m), *t.threadPool, 4));
  const cv::Mat* in[2][BlendPlanInputs::kMaxLenses] = {};
  for (int k = 0; k < t.lensCount; ++k)
    in[0][k] = &images[std::min<size_t>(static_cast<size_t>(k), images.size() - 1)];
  cv::Mat* outs[2] = {&m, nullptr};
  const bool vector = BlendPlan::vectorRowsAllowed();
  switch (type) {
    case CV_8UC1: plan.blendRows<uint8_t, 1>(in, outs, 1, 0, m.rows, vector); break;
    case CV_8UC2: plan.blendRows<uint8_t, 2>(in, outs, 1, 0, m.rows, vector); break;
    case CV_8UC3: plan.blendRows<uint8_t, 3>(in, outs, 1, 0, m.rows, vector); break;
    case CV_16UC1: plan.blendRows<uint16_t, 1>(in, outs, 1, 0, m.rows, vector); break;
    default: plan.blendRows<uint16_t, 3>(in, outs, 1, 0, m.rows, vector); break;
  }
  return m;
}

// The same for every plane (one lens image per plane, seen by both lenses).
std::vector<cv::Mat> freshPlanes(TemplateBlenderImpl& t, const std::vector<cv::Mat>& lens,
                                 const std::vector<cv::Mat>& like, Arithmetic arithmetic) {
  std::vector<cv::Mat> out;
  for (size_t p = 0; p < lens.size(); ++p)
    out.push_back(
        freshBlend(t, {lens[p], lens[p]}, like[p].size(), like[p].type(), arithmetic));
  return out;
}

struct Rig {
  std::string offset;
  int W;
};

// The plain blend of a panorama of the rig's width, blend width 16 degrees.
bool initAt(TemplateBlenderImpl& t, const Rig& rig) {
  t.setBlendMode(0);
  t.setTemplateSize(rig.W, rig.W / 2);
  t.setBlendWidth(16.0f);
  t.init(rig.offset);
  return t.isInitialised();
}

std::string describe(const char* what, const blendref::Measures& m) {
  char text[200];
  std::snprintf(text, sizeof(text), "%s: largest %.2f, PSNR %.1f dB, mean %+.3f, %.2f %% differ",
                what, m.largest, m.psnr, m.meanSigned, 100.0 * m.share);
  return text;
}

// Every type's planes through the blender (its fixed plans) against the
// exact blend; the float plan against the formula's bytes. The formula's own
// distance to the exact blend is printed beside (its truncation).
void checkFormats(const Rig& rig, std::initializer_list<int> types, int frames) {
  TemplateBlenderImpl t;
  ASSERT_TRUE(initAt(t, rig));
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
      t.setPlanArithmetic(Arithmetic::Fixed);
      ASSERT_EQ(t.blendImage(lens, pano), 0);
      const std::vector<cv::Mat> exact = exactPlanes(t, lens, pano);
      const std::vector<cv::Mat> formula = referencePlanes(t, lens, pano);
      std::vector<cv::Mat> replay = panoramaPlanes(lens, type, rig.W, rig.W / 2);
      t.setPlanArithmetic(Arithmetic::Float);
      ASSERT_EQ(t.blendImage(lens, replay), 0);
      t.setPlanArithmetic(Arithmetic::Fixed);
      for (size_t p = 0; p < pano.size(); ++p) {
        const std::string what = "type " + std::to_string(type) + " plane " + std::to_string(p) +
                                 " frame " + std::to_string(f) + " at " + std::to_string(rig.W);
        expectWithinLevels(pano[p], exact[p], what);
        EXPECT_EQ(cv::norm(replay[p], formula[p], cv::NORM_INF), 0.0) << what << " (float plan)";
        std::printf("%s: %s; %s\n", what.c_str(),
                    describe("fixed plan", blendref::measure(pano[p], exact[p])).c_str(),
                    describe("float formula", blendref::measure(formula[p], exact[p])).c_str());
      }
    }
  }
}

constexpr char kOffset1920[] =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_"
    "1920_960_528";

TEST(BlendPlanFormats, PanoramasOf1920AreWithinTwoLevelsOfTheExactBlend) {
  checkFormats({kOffset1920, 1920}, {0, 4, 9, 13}, 2);
}

TEST(BlendPlanFormats, PanoramasOf5760AreWithinTwoLevelsOfTheExactBlend) {
  checkFormats({synthcam::kDefaultOffset5760, 5760}, {0, 4, 9, 13}, 1);
}

// A flat grey comes out as its own level everywhere the lenses see, in
// every format at both sizes (the float formula turns part of it one level
// darker: printed beside).
TEST(BlendPlanFormats, AFlatGreyComesOutAsItsOwnLevel) {
  for (const Rig& rig : {Rig{kOffset1920, 1920}, Rig{synthcam::kDefaultOffset5760, 5760}}) {
    TemplateBlenderImpl t;
    ASSERT_TRUE(initAt(t, rig));
    const cv::Size frameSize(rig.W, rig.W / 2);
    for (int type : {0, 4, 9, 13}) {
      std::vector<cv::Mat> lens;
      if (type == 13) {
        lens = {cv::Mat(frameSize, CV_16UC1, cv::Scalar(51400)),
                cv::Mat(frameSize, CV_16UC3, cv::Scalar(51400, 30000, 777))};
      } else {
        lens = cor_stitch::ToPlanes(cv::Mat(frameSize, CV_8UC3, cv::Scalar::all(200)), type);
      }
      std::vector<cv::Mat> pano = panoramaPlanes(lens, type, rig.W, rig.W / 2);
      ASSERT_EQ(t.blendImage(lens, pano), 0);
      const std::vector<cv::Mat> formula = referencePlanes(t, lens, pano);
      for (size_t p = 0; p < pano.size(); ++p) {
        // The lens plane is one level throughout: its mean is that level.
        cv::Mat expected(pano[p].size(), pano[p].type(), cv::mean(lens[p]));
        const std::string what = "type " + std::to_string(type) + " plane " + std::to_string(p) +
                                 " at " + std::to_string(rig.W);
        EXPECT_EQ(cv::norm(pano[p], expected, cv::NORM_INF), 0.0) << what;
        cv::Mat off;
        cv::compare(formula[p].reshape(1), expected.reshape(1), off, cv::CMP_NE);
        std::printf("%s: the float formula moves %.2f %% of the values\n", what.c_str(),
                    100.0 * cv::countNonZero(off) / static_cast<double>(off.total()));
      }
    }
  }
}

// Frame 0 of the synthetic camera of an offset (empty, with a failure, when
// it cannot be made).
cv::Mat firstFrame(const std::string& offset) {
  synthcam::Options o;
  o.offset = offset;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  if (!cam) {
    ADD_FAILURE() << error;
    return {};
  }
  return cam->RenderFrame(0);
}

// Rotated blends (the output grid turned before the template is read) go
// through the plan: for a table of rotations, every format at 1920 and type
// 9 at 5760, the blender's panorama is within two levels of the exact
// rotated blend (PSNR 55 dB, no bias), the float plan gives the per-pixel
// formula's bytes, and a new rotation builds the one rotated plan again in
// place (the formula's distance to the exact blend printed beside).
struct Turn {
  const char* name;
  cv::Vec3f axis;
  float degrees;
  // The turn about the unit axis (Rodrigues' formula), CV_32F.
  cv::Mat matrix() const {
    const cv::Vec3d a = cv::Vec3d(axis) / cv::norm(axis);
    const double th = degrees * CV_PI / 180.0, co = std::cos(th), si = std::sin(th);
    const cv::Matx33d K(0, -a[2], a[1], a[2], 0, -a[0], -a[1], a[0], 0);
    const cv::Matx33d R = cv::Matx33d::eye() + si * K + (1.0 - co) * (K * K);
    cv::Mat rotation;
    cv::Mat(R).convertTo(rotation, CV_32F);
    return rotation;
  }
};
const Turn kTurns[] = {{"yaw 30", {0, 0, 1}, 30.0f},
                       {"roll 12", {1, 0, 0}, 12.0f},
                       {"oblique 45", {0.3f, 0.8f, 0.5f}, 45.0f},
                       {"tilt 0.5", {0, 1, 0}, 0.5f}};

TEST(BlendPlanCallers, RotatedBlendsGoThroughThePlan) {
  struct Case {
    Rig rig;
    std::vector<int> types;
  };
  const Case cases[] = {{{kOffset1920, 1920}, {0, 4, 9, 13}},
                        {{synthcam::kDefaultOffset5760, 5760}, {9}}};
  for (const Case& c : cases) {
    TemplateBlenderImpl t;
    ASSERT_TRUE(initAt(t, c.rig));
    const cv::Mat frame = firstFrame(c.rig.offset);
    ASSERT_FALSE(frame.empty());
    const int W = c.rig.W;
    for (const Turn& turn : kTurns) {
      if (W == 5760 && turn.degrees != 45.0f) continue;
      const cv::Mat rotation = turn.matrix();
      t.setRotationMatrix(rotation);
      for (int type : c.types) {
        const std::vector<cv::Mat> lens = lensPlanes(frame, type);
        std::vector<cv::Mat> pano = panoramaPlanes(lens, type, W, W / 2);
        t.setPlanArithmetic(Arithmetic::Fixed);
        ASSERT_EQ(t.blendImage(lens, pano), 0);
        ASSERT_FALSE(t.blendPlans.empty());
        EXPECT_TRUE(t.blendPlans.front()->fits(t.blendPlanInputs({lens.back(), lens.back()}, pano.back())))
            << "the plan took the rotated blend";
        const std::vector<cv::Mat> exact = exactPlanes(t, lens, pano, rotation);
        const std::vector<cv::Mat> formula = referencePlanes(t, lens, pano, rotation);
        std::vector<cv::Mat> replay = panoramaPlanes(lens, type, W, W / 2);
        t.setPlanArithmetic(Arithmetic::Float);
        ASSERT_EQ(t.blendImage(lens, replay), 0);
        t.setPlanArithmetic(Arithmetic::Fixed);
        for (size_t p = 0; p < pano.size(); ++p) {
          const std::string what = std::string(turn.name) + " type " + std::to_string(type) +
                                   " plane " + std::to_string(p) + " at " + std::to_string(W);
          expectWithinLevels(pano[p], exact[p], what);
          EXPECT_EQ(cv::norm(replay[p], formula[p], cv::NORM_INF), 0.0) << what << " (float plan)";
          std::printf("%s: %s; %s\n", what.c_str(),
                      describe("fixed plan", blendref::measure(pano[p], exact[p])).c_str(),
                      describe("float formula", blendref::measure(formula[p], exact[p])).c_str());
        }
      }
      // One plan per plane geometry, rebuilt for each rotation.
      EXPECT_LE(t.blendPlans.size(), 3u) << turn.name;
    }
  }
}

// The blender's rotated plans work their turned points out a row at a time
// in closed form, and between pixels a few columns or rows apart that read
// one lens take the lens positions on the line between theirs. Against the
// same plan turned per pixel as the per-pixel blend turns (built afresh),
// under the table of rotations, BGR and YUV 4:2:0 at 1920 and YUV 4:2:0 at
// 5760: no value more than two levels off (a position rounded to the next
// 1/128 pixel across a hard edge), at most 2 % of them off at all and a
// PSNR of 65 dB (measured: largest 2; at 1920 up to 1.74 % and down to
// 65.7 dB, at 5760 up to 0.14 % and down to 76.8 dB, with strips of 32
// rows, each row four apart and a strip's last worked out in full; 1.46 %,
// 66.5 dB, 0.12 % and 77.2 dB when strips were 8 rows tall and more rows
// were built in full; the closed form alone: largest 2, at most 0.05 %),
// and both within the exact blend's bound.
TEST(BlendPlanTurns, TheRowTurnMeetsThePerPixelTurn) {
  struct Case {
    Rig rig;
    std::vector<int> types;
  };
  const Case cases[] = {{{kOffset1920, 1920}, {0, 9}}, {{synthcam::kDefaultOffset5760, 5760}, {9}}};
  for (const Case& c : cases) {
    TemplateBlenderImpl t;
    ASSERT_TRUE(initAt(t, c.rig));
    const cv::Mat frame = firstFrame(c.rig.offset);
    ASSERT_FALSE(frame.empty());
    for (const Turn& turn : kTurns) {
      if (c.rig.W == 5760 && turn.degrees != 45.0f) continue;
      const cv::Mat rotation = turn.matrix();
      t.setRotationMatrix(rotation);
      for (int type : c.types) {
        const std::vector<cv::Mat> lens = lensPlanes(frame, type);
        const std::vector<cv::Mat> like = panoramaPlanes(lens, type, c.rig.W, c.rig.W / 2);
        ASSERT_TRUE(BlendPlan::fastTurnsAllowed());
        const std::vector<cv::Mat> rows = freshPlanes(t, lens, like, Arithmetic::Fixed);
        BlendPlan::setFastTurnsAllowed(false);
        const std::vector<cv::Mat> pixels = freshPlanes(t, lens, like, Arithmetic::Fixed);
        BlendPlan::setFastTurnsAllowed(true);
        const std::vector<cv::Mat> exact = exactPlanes(t, lens, like, rotation);
        for (size_t p = 0; p < lens.size(); ++p) {
          const std::string what = std::string(turn.name) + " type " + std::to_string(type) +
                                   " plane " + std::to_string(p) + " at " +
                                   std::to_string(c.rig.W);
          const blendref::Measures m = blendref::measure(rows[p], pixels[p]);
          EXPECT_LE(m.largest, 2.0) << what;
          EXPECT_LE(m.share, 0.02) << what;
          EXPECT_GE(m.psnr, 65.0) << what;
          expectWithinLevels(rows[p], exact[p], what + " (row turn)");
          expectWithinLevels(pixels[p], exact[p], what + " (per-pixel turn)");
          std::printf("%s: %s\n", what.c_str(), describe("row turn / per-pixel turn", m).c_str());
        }
      }
    }
  }
}

// Whether a layout takes the closed-form turn is measured once per layout
// (the closed-form lens positions against the formula's at sample pixels,
// in levels: two at most, and 1 % of them of another kind), on the coarsest
// grid of pixels worked out in full that holds. Fine grids take it on the
// grid of 4 x 4 (the 5760 rig's luma and chroma grids, the 1920 rig's luma
// grid); a small panorama, whose steps span more of the sphere, on a finer
// one (every pixel in full from the closed form at 160 x 80); a coarse
// template's sampled directions are refused, and a refused grid is the
// per-pixel turn to the byte.
TEST(BlendPlanTurns, TheClosedFormTurnIsTakenWhereItHolds) {
  struct Case {
    const char* name;
    Rig rig;
    int outCols;
    bool taken;
    int gridCols, gridRows;  // the grid taken
  };
  const Case cases[] = {{"5760 template, 5760 x 2880", {synthcam::kDefaultOffset5760, 5760}, 5760, true, 4, 4},
                        {"5760 template, 2880 x 1440", {synthcam::kDefaultOffset5760, 5760}, 2880, true, 4, 4},
                        {"1920 template, 1920 x 960", {kOffset1920, 1920}, 1920, true, 4, 4},
                        {"64 x 32 template, 1920 x 960", {kOffset1920, 64}, 1920, false, 0, 0},
                        {"1920 template, 160 x 80", {kOffset1920, 1920}, 160, true, 1, 1}};
  const Turn turn{"oblique 45", {0.3f, 0.8f, 0.5f}, 45.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemplateBlenderImpl t;
    ASSERT_TRUE(initAt(t, c.rig));
    cv::Mat grey;
    cv::cvtColor(firstFrame(c.rig.offset), grey, cv::COLOR_BGR2GRAY);
    ASSERT_FALSE(grey.empty());
    t.setRotationMatrix(turn.matrix());
    const cv::Size size(c.outCols, c.outCols / 2);
    BlendPlan plan;
    ASSERT_TRUE(plan.build(t.blendPlanInputs({grey, grey}, cv::Mat(size, CV_8UC1)), *t.threadPool, 4));
    const BlendPlan::TurnMeasure m = plan.fastTurnMeasure();
    const BlendPlan::TurnGrid grid = plan.turnGrid();
    const BlendPlan::TurnCounts counts = plan.turnCounts();
    std::printf("%s: closed form %.2f levels off the formula, %.2f %% other kinds, %s (grid %d x %d; pixels: "
                "%zu formula, %zu closed form, %zu along the line)\n",
                c.name, m.levels, 100.0 * m.otherKinds, plan.turnsInClosedForm() ? "taken" : "refused", grid.cols,
                grid.rows, counts.formula, counts.closedForm, counts.alongTheLine);
    EXPECT_EQ(plan.turnsInClosedForm(), c.taken);
    EXPECT_EQ(m.levels <= 2.0f && m.otherKinds <= 0.01f, c.taken) << m.levels << ", " << m.otherKinds;
    const size_t pixels = size.area();
    EXPECT_EQ(counts.formula + counts.closedForm + counts.alongTheLine, pixels);
    if (c.taken) {
      EXPECT_EQ(grid.cols, c.gridCols);
      EXPECT_EQ(grid.rows, c.gridRows);
      EXPECT_EQ(counts.cheap(), pixels);
    } else {
      EXPECT_EQ(counts.formula, pixels);
    }
    const cv::Mat planned = freshBlend(t, {grey, grey}, size, CV_8UC1, Arithmetic::Fixed);
    BlendPlan::setFastTurnsAllowed(false);
    const cv::Mat perPixel = freshBlend(t, {grey, grey}, size, CV_8UC1, Arithmetic::Fixed);
    BlendPlan::setFastTurnsAllowed(true);
    if (c.taken)
      EXPECT_LE(blendref::measure(planned, perPixel).largest, 2.0);
    else
      EXPECT_EQ(cv::norm(planned, perPixel, cv::NORM_INF), 0.0);
  }
}

// The row turn's arc tangent against the double one, over the circle and at
// the axes (within 3e-7 rad; measured 2.6e-7), and its AVX2 and scalar rows
// give the same bits (whole rows and listed columns), as do the rotated plans
// built with either.
TEST(BlendPlanTurns, TheArcTangentAndTheRowLoops) {
  double largest = 0.0;
  for (int k = 0; k <= 100000; ++k) {
    const double a = -M_PI + 2.0 * M_PI * k / 100000.0;
    for (double r : {1e-3, 1.0, 7.0}) {
      const float y = static_cast<float>(r * std::sin(a)), x = static_cast<float>(r * std::cos(a));
      largest = std::max(largest, std::abs(turnedAtan2(y, x) - std::atan2(double(y), double(x))));
    }
  }
  EXPECT_LE(largest, 3e-7);
  const struct {
    float y, x, angle;
  } axes[] = {{0, 1, 0}, {1, 0, float(M_PI / 2)}, {0, -1, float(M_PI)}, {-1, 0, float(-M_PI / 2)},
              {0, 0, 0}, {1, 1, float(M_PI / 4)}};
  for (const auto& c : axes) EXPECT_NEAR(turnedAtan2(c.y, c.x), c.angle, 3e-7) << c.y << ", " << c.x;
  if (!BlendPlan::vectorRowsAvailable()) return;
  const Turn turn{"oblique 45", {0.3f, 0.8f, 0.5f}, 45.0f};
  const cv::Mat R = turn.matrix();
  TurnedRows rows;
  rows.prepare(R.ptr<float>(0), 1203, 1920.0f / 1203, 959.0f / 600, 1920, 960);
  std::vector<float> xv(1203), yv(1203), xs(1203), ys(1203);
  for (int i = 0; i < 601; i += 25) {
    rows.row(i, xv.data(), yv.data(), true);
    rows.row(i, xs.data(), ys.data(), false);
    EXPECT_EQ(std::memcmp(xv.data(), xs.data(), xv.size() * 4), 0) << "row " << i;
    EXPECT_EQ(std::memcmp(yv.data(), ys.data(), yv.size() * 4), 0) << "row " << i;
    // Scattered columns (a gathered group of eight, a tail), out of order.
    const std::vector<int> cols{1202, 0, 7, 8, 640, 641, 13, 999, 1, 500, 77};
    for (bool vector : {true, false}) {
      std::vector<float> px(cols.size()), py(cols.size());
      rows.points(i, cols.data(), static_cast<int>(cols.size()), px.data(), py.data(), vector);
      for (size_t k = 0; k < cols.size(); ++k) {
        float x, y;
        rows.point(i, cols[k], x, y);
        EXPECT_EQ(std::memcmp(&px[k], &xs[static_cast<size_t>(cols[k])], 4), 0) << i << ", " << cols[k];
        EXPECT_EQ(std::memcmp(&py[k], &ys[static_cast<size_t>(cols[k])], 4), 0) << i << ", " << cols[k];
        EXPECT_EQ(std::memcmp(&px[k], &x, 4), 0) << i << ", " << cols[k];
      }
    }
  }
  TemplateBlenderImpl t;
  ASSERT_TRUE(initAt(t, {kOffset1920, 1920}));
  const cv::Mat frame = firstFrame(kOffset1920);
  ASSERT_FALSE(frame.empty());
  t.setRotationMatrix(R);
  const std::vector<cv::Mat> lens = lensPlanes(frame, 9);
  const std::vector<cv::Mat> like = panoramaPlanes(lens, 9, 1920, 960);
  for (size_t p = 0; p < 2; ++p) {
    const BlendPlanInputs in = t.blendPlanInputs({lens[p], lens[p]}, like[p]);
    BlendPlan vector, scalar;
    ASSERT_TRUE(vector.build(in, *t.threadPool, 4));
    BlendPlan::setVectorRowsAllowed(false);
    ASSERT_TRUE(scalar.build(in, *t.threadPool, 4));
    BlendPlan::setVectorRowsAllowed(true);
    EXPECT_TRUE(vector.samePlanAs(scalar)) << "plane " << p;
  }
}

// A smooth gain stack for every lens: a fall-off towards the lens's rim and
// a colour cast of its own, 0.8 to 1.5.
cv::Mat gainStack(const TemplateBlenderImpl& t) {
  const int W = t.templateWidth, H = t.templateHeight;
  cv::Mat g(t.lensCount * H, W, CV_32FC3);
  for (int i = 0; i < g.rows; ++i) {
    const int k = i / H;
    const double v = static_cast<double>(i % H) / (H - 1);
    for (int j = 0; j < W; ++j) {
      const double u = static_cast<double>(j) / W;
      const double rim = 1.0 + 0.3 * std::pow(std::sin(CV_PI * (u + 0.5 * k)), 2) * v;
      for (int c = 0; c < 3; ++c)
        g.at<cv::Vec3f>(i, j)[c] = static_cast<float>(rim * (0.85 + 0.1 * c + 0.05 * k));
    }
  }
  return g;
}

// A logo strip for a template W wide, 0.4 of its height (from row 0.6·H
// down): a ramp across the strip in the first channel, down it in the
// second, 90 in the third; its opacity rising from clear to full across it
// and, with `fadeIn`, also from clear over the strip's first eighth (a
// turned point, worked out in single precision by the blender and in double
// by the exact blend, may lie a hair either side of the strip's edge: there
// the logo then has no step).
void rampLogo(int W, int channels, cv::Mat& logo, cv::Mat& alpha, bool fadeIn = false) {
  logo.create(W / 20, W / 4, CV_8UC(channels));
  alpha.create(logo.size(), CV_8UC1);
  const int fade = std::max(1, logo.rows / 8);
  for (int i = 0; i < logo.rows; ++i)
    for (int j = 0; j < logo.cols; ++j) {
      const uint8_t v[3] = {static_cast<uint8_t>(j * 255 / logo.cols),
                            static_cast<uint8_t>(i * 255 / logo.rows), 90};
      for (int c = 0; c < channels; ++c) logo.ptr<uint8_t>(i)[j * channels + c] = v[c];
      const int a = j * 255 / (logo.cols - 1);
      alpha.at<uint8_t>(i, j) = static_cast<uint8_t>(fadeIn && i < fade ? a * i / fade : a);
    }
}

// The colour-gain and fall-off-gain blends (with and without the logo strip)
// go through the plan, unturned and rotated: on synthcam frames, 8-bit BGR
// (type 0, with and without the logo strip) and 16-bit BGR (type 13) at
// 1920 under the table of rotations and unturned, 8-bit with the logo at
// 5760 unturned and under the oblique turn, the blender's gain blend is
// within two levels of the exact gain blend (gains and logo read at the
// turned point; PSNR 55 dB, no bias) and its AVX2 and scalar rows give the
// same bytes; the per-pixel formula's distance is printed beside. (The
// planar types 4 and 9 have no gain blend.) Through blend() with the
// colour adjustment on, unturned and turned, the panorama is the plan's and
// within the same bound of the exact blend on the adjustment's gains.
TEST(BlendPlanCallers, GainBlendsGoThroughThePlan) {
  struct Case {
    Rig rig;
    bool wide, logo;
  };
  const Case cases[] = {{{kOffset1920, 1920}, false, false},
                        {{kOffset1920, 1920}, false, true},
                        {{kOffset1920, 1920}, true, false},
                        {{synthcam::kDefaultOffset5760, 5760}, false, true}};
  for (const Case& c : cases) {
    TemplateBlenderImpl t;
    ASSERT_TRUE(initAt(t, c.rig));
    const cv::Mat frame = firstFrame(c.rig.offset);
    ASSERT_FALSE(frame.empty());
    const cv::Mat image = c.wide ? lensPlanes(frame, 13)[1] : frame;
    const std::vector<cv::Mat> lens{image, image};
    const cv::Mat gains = gainStack(t);
    // The turned blends' logo fades in at the strip's edge.
    cv::Mat hardLogo, hardAlpha, softLogo, softAlpha;
    if (c.logo) {
      rampLogo(c.rig.W, 3, hardLogo, hardAlpha);
      rampLogo(c.rig.W, 3, softLogo, softAlpha, true);
    }
    const cv::Size size(c.rig.W, c.rig.W / 2);
    std::vector<const Turn*> turns{nullptr};
    for (const Turn& turn : kTurns)
      if (c.rig.W == 1920 || turn.degrees == 45.0f) turns.push_back(&turn);
    for (const Turn* turn : turns) {
      const cv::Mat rotation = turn ? turn->matrix() : cv::Mat();
      t.setRotationMatrix(rotation);
      const cv::Mat& logo = turn ? softLogo : hardLogo;
      const cv::Mat& alpha = turn ? softAlpha : hardAlpha;
      const std::string what = std::string(turn ? turn->name : "unturned") +
                               (c.wide ? " 16-bit" : " 8-bit") + (c.logo ? " with the logo" : "") +
                               " at " + std::to_string(c.rig.W);
      cv::Mat planned(size, image.type(), cv::Scalar::all(3));
      ASSERT_EQ(t.plannedGainBlend(lens, planned, gains, logo, alpha, t.blendBandCount()), 0)
          << what << ": the plan took the gain blend";
      ASSERT_FALSE(t.blendPlans.empty());
      EXPECT_TRUE(t.blendPlans.front()->fits(t.blendPlanInputs(lens, planned))) << what;
      // The scalar row loop gives the same bytes.
      BlendPlan::setVectorRowsAllowed(false);
      cv::Mat scalar(size, image.type(), cv::Scalar::all(5));
      ASSERT_EQ(t.plannedGainBlend(lens, scalar, gains, logo, alpha, t.blendBandCount()), 0);
      BlendPlan::setVectorRowsAllowed(true);
      EXPECT_EQ(cv::norm(planned, scalar, cv::NORM_INF), 0.0) << what << ": AVX2 and scalar";
      cv::Mat formula(size, image.type(), cv::Scalar::all(3));
      ASSERT_EQ(t.alphaBlendLogo(lens, formula, t.lensMaps, t.lensWeights, gains,
                                 t.coverageIndex, t.directionMap, rotation, logo, alpha,
                                 t.templateWidth, t.templateHeight, t.lensCount, 8),
                0);
      const cv::Mat exact = blendref::exactBlend(t, lens, size, rotation, {gains, logo, alpha});
      expectWithinLevels(planned, exact, what);
      std::printf("%s: %s; %s\n", what.c_str(),
                  describe("fixed plan", blendref::measure(planned, exact)).c_str(),
                  describe("float formula", blendref::measure(formula, exact)).c_str());
    }
    // The unturned plan, and one rotated plan built again in place for each
    // rotation.
    EXPECT_EQ(t.blendPlans.size(), 2u);
  }
  // Through blend(): the colour adjustment's gains, unturned and turned.
  for (const Turn* turn : {static_cast<const Turn*>(nullptr), &kTurns[2]}) {
    TemplateBlenderImpl t;
    t.setBlenderType(0);
    t.setColorAdjust(true);
    ASSERT_TRUE(initAt(t, {kOffset1920, 1920}));
    ASSERT_TRUE(t.colorAdjustment);
    const cv::Mat rotation = turn ? turn->matrix() : cv::Mat();
    t.setRotationMatrix(rotation);
    synthcam::Options o;
    o.offset = kOffset1920;
    o.gains = {cv::Vec3d(1.0, 1.0, 1.0), cv::Vec3d(0.8, 0.9, 1.0)};
    std::string error;
    auto cam = synthcam::SynthCamera::Create(o, error);
    ASSERT_TRUE(cam) << error;
    const cv::Mat frame = cam->RenderFrame(0);
    cv::Mat pano(960, 1920, CV_8UC3, cv::Scalar::all(3));
    ASSERT_EQ(t.blendImage(frame, pano), 0);
    ASSERT_FALSE(t.blendPlans.empty()) << "the colour-adjusted blend went through the plan";
    EXPECT_TRUE(t.blendPlans.front()->fits(t.blendPlanInputs({frame, frame}, pano)));
    cv::Mat gains;
    t.colorAdjustment->getStackedGains(gains);
    ASSERT_FALSE(gains.empty());
    expectWithinLevels(pano,
                       blendref::exactBlend(t, {frame, frame}, pano.size(), rotation,
                                            {gains, cv::Mat(), cv::Mat()}),
                       std::string("colour adjustment, ") + (turn ? turn->name : "unturned"));
  }
}

// The cube-face layout goes through the plan of the cube: BGR, NV12 and
// YUV 4:2:0 planes (types 0, 4, 9) at faces of 480 (chroma 240), unturned
// and under two rotations, each plane with a logo plane of its channels:
// every plane is within two levels of the exact cube blend with the logo at
// each pixel's template point (PSNR 55 dB, no bias), the AVX2 and scalar
// rows give the same bytes, and without a logo the float plan of the cube
// gives the per-pixel cube formula's bytes (its distance to the exact
// blend printed beside).
TEST(BlendPlanCallers, CubeBlendsWithTheLogoGoThroughThePlan) {
  TemplateBlenderImpl t;
  t.setOutputLayout(1);
  ASSERT_TRUE(initAt(t, {kOffset1920, 1920}));
  const cv::Mat frame = firstFrame(kOffset1920);
  ASSERT_FALSE(frame.empty());
  const Turn* turns[] = {nullptr, &kTurns[0], &kTurns[2]};
  for (const Turn* turn : turns) {
    const cv::Mat rotation = turn ? turn->matrix() : cv::Mat();
    t.setRotationMatrix(rotation);
    for (int type : {0, 4, 9}) {
      const std::vector<cv::Mat> lens = lensPlanes(frame, type);
      std::vector<cv::Mat> logos, alphas;
      for (const cv::Mat& plane : lens) {
        cv::Mat logo, alpha;
        rampLogo(t.templateWidth, plane.channels(), logo, alpha, true);
        logos.push_back(logo);
        alphas.push_back(alpha);
      }
      // Cube planes: 3 × 2 faces, the chroma planes at half the side.
      std::vector<cv::Mat> cube, scalar, formula, replay;
      for (const cv::Mat& plane : lens) {
        const int face = plane.cols == lens[0].cols ? 480 : 240;
        for (auto* set : {&cube, &scalar, &formula, &replay})
          set->push_back(cv::Mat(2 * face, 3 * face, plane.type(), cv::Scalar::all(3)));
      }
      t.setPlanArithmetic(Arithmetic::Fixed);
      t.setLogos(logos, alphas);
      ASSERT_EQ(t.blendImage(lens, cube), 0);
      ASSERT_FALSE(t.blendPlans.empty());
      BlendPlanInputs in = t.blendPlanInputs({lens.back(), lens.back()}, cube.back());
      in.layout = 1;
      EXPECT_TRUE(t.blendPlans.front()->fits(in)) << "the plan took the cube blend";
      BlendPlan::setVectorRowsAllowed(false);
      ASSERT_EQ(t.blendImage(lens, scalar), 0);
      BlendPlan::setVectorRowsAllowed(true);
      // Without the logo: the float plan and the formula.
      t.setLogos({}, {});
      t.setPlanArithmetic(Arithmetic::Float);
      ASSERT_EQ(t.blendImage(lens, replay), 0);
      t.setPlanArithmetic(Arithmetic::Fixed);
      for (size_t p = 0; p < lens.size(); ++p) {
        const std::string what = std::string(turn ? turn->name : "unturned") + " type " +
                                 std::to_string(type) + " plane " + std::to_string(p);
        const std::vector<cv::Mat> pair{lens[p], lens[p]};
        ASSERT_EQ(t.alphaCubeBlendLogo(pair, formula[p], t.lensMaps, t.lensWeights,
                                       t.coverageIndex, t.directionMap, rotation, cv::Mat(),
                                       cv::Mat(), t.templateWidth, t.templateHeight,
                                       t.lensCount, 8),
                  0);
        EXPECT_EQ(cv::norm(replay[p], formula[p], cv::NORM_INF), 0.0) << what << " (float plan)";
        EXPECT_EQ(cv::norm(cube[p], scalar[p], cv::NORM_INF), 0.0) << what << ": AVX2 and scalar";
        const cv::Mat exact =
            blendref::exactBlend(t, pair, cube[p].size(), rotation,
                                 {cv::Mat(), logos[p], alphas[p]}, blendref::Layout::Cube);
        expectWithinLevels(cube[p], exact, what);
        const cv::Mat plain = blendref::exactBlend(t, pair, cube[p].size(), rotation, {},
                                                   blendref::Layout::Cube);
        std::printf("%s: %s; %s\n", what.c_str(),
                    describe("fixed plan with the logo", blendref::measure(cube[p], exact)).c_str(),
                    describe("float formula without", blendref::measure(formula[p], plain)).c_str());
      }
    }
  }
}

// A synthetic rig of three lenses (or `lenses`, up to six): the offset
// texts know rigs of 1, 2, 6 and 8 lenses, so the blender is set up from a
// six-lens offset (yaws 60 degrees apart) and then given a hand-made
// template of its lenses: smooth maps into each lens image, weights rising
// and falling around the circle, every coverage bit set. Without `mixed`
// every template point mixes all lenses; with it a lens's weight is cut to
// zero beyond an angle that widens down the template, so that the top rows
// take one or two lenses a point and the bottom rows three or four. Lens
// k's image is a crop of a synthcam frame of its own.
struct ThreeLensRig {
  TemplateBlenderImpl t;
  std::vector<cv::Mat> images;
  bool make(int W, int lenses = 3, bool mixed = false) {
    std::string offset = "6";
    for (int k = 0; k < 6; ++k)
      offset += "_300.000_320.000_320.000_" + std::to_string(60 * k) + ".000_0.000_0.000_640_640_16";
    offset += "_512";
    t.setBlendMode(0);
    t.setTemplateSize(W, W / 2);
    t.init(offset);
    if (!t.isInitialised() || t.lensCount != 6) return false;
    const int H = W / 2, n = lenses;
    t.lensCount = n;
    t.lensRects.resize(static_cast<size_t>(n));
    t.lensMaps = t.lensMaps.rowRange(0, n * H).clone();
    t.lensWeights = t.lensWeights.rowRange(0, n * H).clone();
    for (int i = 0; i < n * H; ++i) {
      const int k = i / H;
      const double v = static_cast<double>(i % H) / (H - 1);
      for (int j = 0; j < W; ++j) {
        const double u = static_cast<double>(j) / W;
        const double a = 2.0 * CV_PI * (u - static_cast<double>(k) / n);
        t.lensMaps.at<cv::Vec2f>(i, j) =
            cv::Vec2f(static_cast<float>(0.5 + 0.4 * std::sin(a) * (0.3 + 0.7 * v)),
                      static_cast<float>(0.1 + 0.8 * v + 0.05 * std::cos(3.0 * a)));
        t.lensWeights.at<float>(i, j) =
            mixed ? static_cast<float>(std::max(0.0, std::cos(a) - 0.45 + 1.3 * v))
                  : static_cast<float>(0.15 + std::pow(std::cos(0.5 * a), 2));
      }
    }
    t.coverageIndex.setTo((1 << n) - 1);
    t.dropBlendPlans();
    const cv::Mat frame = firstFrame(kOffset1920);
    if (frame.empty()) return false;
    for (int k = 0; k < n; ++k)
      images.push_back(frame(cv::Rect(400 * (k % 4), 100, 640, 640)).clone());
    return true;
  }
};

// The callers of blend() on a rig of more than two lenses: the plain blend
// (8-bit BGR and grey, 16-bit BGR), the gain blends (8-bit with the logo,
// 16-bit) and the cube layout with the logo.
struct RigCase {
  const char* name;
  int depth, channels;
  bool gain, logo, cube;
};
constexpr RigCase kRigCases[] = {{"plain BGR", CV_8U, 3, false, false, false},
                                 {"plain grey", CV_8U, 1, false, false, false},
                                 {"plain 16-bit BGR", CV_16U, 3, false, false, false},
                                 {"gain BGR with the logo", CV_8U, 3, true, true, false},
                                 {"gain 16-bit BGR", CV_16U, 3, true, false, false},
                                 {"cube BGR with the logo", CV_8U, 3, false, true, true}};

// Case c set up on the rig's blender (logo, fall-off gains, layout): its
// lens images, output size and exact-blend extras.
struct RigCaseSetUp {
  std::vector<cv::Mat> lens;
  cv::Size size;
  blendref::Extras extras;
  blendref::Layout layout = blendref::Layout::Panorama;
  int type() const { return lens[0].type(); }
};

RigCaseSetUp setUpRigCase(ThreeLensRig& rig, const RigCase& c, const cv::Mat& gains) {
  TemplateBlenderImpl& t = rig.t;
  const int W = t.templateWidth;
  RigCaseSetUp u;
  for (const cv::Mat& m : rig.images) {
    cv::Mat p = m;
    if (c.channels == 1) cv::cvtColor(m, p, cv::COLOR_BGR2GRAY);
    if (c.depth == CV_16U) p.convertTo(p, CV_16U, 257.0);
    u.lens.push_back(p);
  }
  cv::Mat logo, alpha;
  if (c.logo) rampLogo(W, c.channels, logo, alpha, c.cube);
  t.setLogos(c.logo ? std::vector<cv::Mat>{logo} : std::vector<cv::Mat>{},
             c.logo ? std::vector<cv::Mat>{alpha} : std::vector<cv::Mat>{});
  // The fall-off gains of blend(): lens type 27 on blender type 0.
  t.setBlenderType(0);
  t.lensTypes[0] = c.gain ? 27 : 16;
  t.gainMap = c.gain ? gains : cv::Mat();
  t.setOutputLayout(c.cube ? 1 : 0);
  u.size = c.cube ? cv::Size(1440, 960) : cv::Size(W, W / 2);
  u.extras = {c.gain ? gains : cv::Mat(), logo, alpha};
  u.layout = c.cube ? blendref::Layout::Cube : blendref::Layout::Panorama;
  return u;
}

// A rig of more than two lenses in which every point mixes all three goes
// through the fixed plan in every caller of blend() (each pixel a list of
// taps, rounded to nearest): within two levels of the exact blend (PSNR
// 55 dB, no bias). With the float arithmetic asked for (whose plans hold two
// lenses a pixel) it takes the truncating formula, whose distance is
// printed beside.
TEST(BlendPlanCallers, RigsOfThreeLensesRoundToNearest) {
  ThreeLensRig rig;
  ASSERT_TRUE(rig.make(1920));
  TemplateBlenderImpl& t = rig.t;
  const cv::Mat gains = gainStack(t);
  for (const RigCase& c : kRigCases) {
    const RigCaseSetUp u = setUpRigCase(rig, c, gains);
    cv::Mat out(u.size, u.type(), cv::Scalar::all(3)), formula(u.size, u.type(), cv::Scalar::all(3));
    ASSERT_EQ(t.blend(u.lens, out, 0), 0) << c.name;
    ASSERT_FALSE(t.blendPlans.empty()) << c.name << ": the plan took the blend";
    const BlendPlan::Coverage cov = t.blendPlans.front()->coverage();
    EXPECT_EQ(cov.many, static_cast<size_t>(out.total())) << c.name << ": three lenses everywhere";
    t.setPlanArithmetic(Arithmetic::Float);
    ASSERT_EQ(t.blend(u.lens, formula, 0), 0) << c.name;
    EXPECT_TRUE(t.blendPlans.empty()) << c.name << ": no float plan holds three lenses";
    t.setPlanArithmetic(Arithmetic::Fixed);
    const cv::Mat exact = blendref::exactBlend(t, u.lens, u.size, cv::Mat(), u.extras, u.layout);
    expectWithinLevels(out, exact, c.name);
    std::printf("three lenses, %s: %s; %s\n", c.name,
                describe("plan", blendref::measure(out, exact)).c_str(),
                describe("float formula", blendref::measure(formula, exact)).c_str());
  }
}

// Rigs of three and four lenses whose points mix one, two, three or four
// lenses (down the template) go through one plan in every caller of blend()
// and in the blend of a pair of planes: within two levels of the exact blend
// (PSNR 55 dB, no bias), and the AVX2 and scalar rows give the same bytes.
TEST(BlendPlanCallers, RigsOfThreeAndFourLensesGoThroughThePlan) {
  for (int lenses : {3, 4}) {
    ThreeLensRig rig;
    ASSERT_TRUE(rig.make(1920, lenses, true));
    TemplateBlenderImpl& t = rig.t;
    const cv::Mat gains = gainStack(t);
    for (const RigCase& c : kRigCases) {
      const std::string what = std::to_string(lenses) + " lenses, " + c.name;
      const RigCaseSetUp u = setUpRigCase(rig, c, gains);
      cv::Mat out(u.size, u.type(), cv::Scalar::all(3)), scalar(u.size, u.type(), cv::Scalar::all(3));
      ASSERT_EQ(t.blend(u.lens, out, 0), 0) << what;
      ASSERT_FALSE(t.blendPlans.empty()) << what << ": the plan took the blend";
      const BlendPlan::Coverage cov = t.blendPlans.front()->coverage();
      EXPECT_GT(cov.one, 0u) << what;
      EXPECT_GT(cov.two, 0u) << what;
      EXPECT_GT(cov.many, 0u) << what;
      EXPECT_EQ(cov.one + cov.two + cov.many, static_cast<size_t>(out.total())) << what;
      BlendPlan::setVectorRowsAllowed(false);
      ASSERT_EQ(t.blend(u.lens, scalar, 0), 0) << what;
      BlendPlan::setVectorRowsAllowed(true);
      EXPECT_EQ(cv::norm(out, scalar, cv::NORM_INF), 0.0) << what << ": AVX2 and scalar";
      const cv::Mat exact = blendref::exactBlend(t, u.lens, u.size, cv::Mat(), u.extras, u.layout);
      expectWithinLevels(out, exact, what);
      std::printf("%s: %s (of the pixels %.1f %% one lens, %.1f %% two, %.1f %% more)\n",
                  what.c_str(), describe("plan", blendref::measure(out, exact)).c_str(),
                  100.0 * cov.one / out.total(), 100.0 * cov.two / out.total(),
                  100.0 * cov.many / out.total());
    }
    // A pair of planes of one size blended together (as U and V are).
    t.setLogos({}, {});
    t.setBlenderType(0);
    t.lensTypes[0] = 16;
    t.gainMap = cv::Mat();
    t.setOutputLayout(0);
    std::vector<cv::Mat> first, second;
    for (const cv::Mat& m : rig.images) {
      cv::Mat g;
      cv::cvtColor(m, g, cv::COLOR_BGR2GRAY);
      first.push_back(g);
      second.push_back(cv::Scalar::all(255) - g);
    }
    const cv::Size size(t.templateWidth, t.templateHeight);
    cv::Mat rows[2][2];
    for (bool vector : {true, false}) {
      BlendPlan::setVectorRowsAllowed(vector);
      cv::Mat& a = rows[vector ? 0 : 1][0];
      cv::Mat& b = rows[vector ? 0 : 1][1];
      a.create(size, CV_8UC1);
      b.create(size, CV_8UC1);
      ASSERT_EQ(t.plannedBlend(first, &second, a, &b, t.blendBandCount()), 0);
    }
    BlendPlan::setVectorRowsAllowed(true);
    ASSERT_FALSE(t.blendPlans.empty());
    for (int p = 0; p < 2; ++p) {
      const std::string what = std::to_string(lenses) + " lenses, pair plane " + std::to_string(p);
      EXPECT_EQ(cv::norm(rows[0][p], rows[1][p], cv::NORM_INF), 0.0) << what << ": AVX2 and scalar";
      expectWithinLevels(rows[0][p], blendref::exactBlend(t, p == 0 ? first : second, size), what);
    }
  }
}

// On the four-lens rig: a flat grey comes out as its own level wherever
// lenses mix (the shares of a tap list sum to one), and a rewrite of one
// lens's maps in place, marked by tiles, leaves the plan brought up to date
// equal to one built afresh, byte for byte, and the panorama its blend.
TEST(BlendPlanCallers, FourLensPlansKeepGreyAndFollowMapRewrites) {
  ThreeLensRig rig;
  ASSERT_TRUE(rig.make(1920, 4, true));
  TemplateBlenderImpl& t = rig.t;
  const cv::Size size(t.templateWidth, t.templateHeight);
  for (int depth : {CV_8U, CV_16U}) {
    const double level = depth == CV_8U ? 200.0 : 51400.0;
    const std::vector<cv::Mat> grey(4, cv::Mat(640, 640, CV_MAKETYPE(depth, 3), cv::Scalar::all(level)));
    cv::Mat out(size, CV_MAKETYPE(depth, 3), cv::Scalar::all(3));
    ASSERT_EQ(t.blend(grey, out, 0), 0);
    ASSERT_FALSE(t.blendPlans.empty());
    double lo = 0, hi = 0;
    cv::minMaxLoc(out.reshape(1), &lo, &hi);
    EXPECT_EQ(lo, level) << "depth " << depth;
    EXPECT_EQ(hi, level) << "depth " << depth;
  }
  const std::vector<cv::Mat>& images = rig.images;
  cv::Mat pano(size, CV_8UC3, cv::Scalar::all(0));
  ASSERT_EQ(t.blend(images, pano, 0), 0);
  // Lens 2's maps moved a little in a block of rows that mixes three and
  // four lenses (near the bottom), and lens 0's in one that mixes one or two.
  const int H = t.templateHeight;
  struct Block {
    int lens, row0, row1, col0, col1;
  };
  for (const Block& blk : {Block{2, H - 200, H - 150, 500, 700}, Block{0, 20, 60, 100, 260}}) {
    for (int i = blk.row0; i < blk.row1; ++i) {
      for (int j = blk.col0; j < blk.col1; ++j) {
        cv::Vec2f& m = t.lensMaps.at<cv::Vec2f>(blk.lens * H + i, j);
        m[0] += 0.004f * static_cast<float>(std::sin(0.1 * j));
        m[1] += 0.003f;
      }
      t.lensMapChanges().mark(i, blk.col0, blk.col1);
    }
  }
  const int64_t updates = t.planUpdates;
  ASSERT_EQ(t.blend(images, pano, 0), 0);
  EXPECT_EQ(t.planUpdates, updates + 1);
  ASSERT_FALSE(t.blendPlans.empty());
  BlendPlan fresh;
  ASSERT_TRUE(fresh.build(t.blendPlanInputs(images, pano), *t.threadPool, 4));
  EXPECT_TRUE(t.blendPlans.front()->samePlanAs(fresh));
  const cv::Mat ref = freshBlend(t, images, size, CV_8UC3, Arithmetic::Fixed);
  EXPECT_EQ(cv::norm(pano, ref, cv::NORM_INF), 0.0);
  expectWithinLevels(pano, blendref::exactBlend(t, images, size), "after the rewrite");
}

// The same planes through the AVX2 and the scalar row loops, of fixed and of
// float plans.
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
  for (const Arithmetic arithmetic : {Arithmetic::Fixed, Arithmetic::Float})
  for (const Format& f : kFormats) {
    t.setPlanArithmetic(arithmetic);
    const std::vector<cv::Mat> lens = lensPlanes(frame, f.type);
    std::vector<cv::Mat> vec = panoramaPlanes(lens, f.type, 1920, 960);
    std::vector<cv::Mat> sca = panoramaPlanes(lens, f.type, 1920, 960);
    ASSERT_EQ(t.blendImage(lens, vec), 0);
    BlendPlan::setVectorRowsAllowed(false);
    ASSERT_EQ(t.blendImage(lens, sca), 0);
    BlendPlan::setVectorRowsAllowed(true);
    for (size_t p = 0; p < vec.size(); ++p)
      EXPECT_EQ(cv::norm(vec[p], sca[p], cv::NORM_INF), 0.0)
          << f.name << " plane " << p << (arithmetic == Arithmetic::Fixed ? " fixed" : " float");
  }
}

// The blend pool resized (cor_transcode gives it a worker per processor):
// the bands follow the workers and the panorama stays byte for byte.
TEST(BlendPlanRows, AnyNumberOfPoolWorkersGivesTheSameBytes) {
  TemplateBlenderImpl t;
  ASSERT_TRUE(initAt(t, {kOffset1920, 1920}));
  synthcam::Options o;
  o.offset = kOffset1920;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(cam) << error;
  const std::vector<cv::Mat> lens = lensPlanes(cam->RenderFrame(0), 9);
  std::vector<cv::Mat> first = panoramaPlanes(lens, 9, 1920, 960);
  ASSERT_EQ(t.blendImage(lens, first), 0);
  for (int workers : {1, 3, 15}) {
    t.setThreadCount(workers);
    EXPECT_EQ(t.blendBandCount(), workers);
    std::vector<cv::Mat> again = panoramaPlanes(lens, 9, 1920, 960);
    ASSERT_EQ(t.blendImage(lens, again), 0);
    for (size_t p = 0; p < again.size(); ++p)
      EXPECT_EQ(cv::norm(again[p], first[p], cv::NORM_INF), 0.0) << workers << " plane " << p;
  }
  t.setThreadCount(0);
  EXPECT_EQ(t.blendBandCount(), 1);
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
// the row loops with and without AVX2: the float plan gives the per-pixel
// formula's bytes; the fixed plan is within two levels of the exact blend
// (on noise, where a rounded position moves a sample most) and its two row
// loops agree.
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
      const cv::Mat exact = blendref::exactBlend(b, lenses, out);
      for (const Arithmetic arithmetic : {Arithmetic::Float, Arithmetic::Fixed}) {
        b.setPlanArithmetic(arithmetic);
        cv::Mat rows[2];
        for (bool vector : {true, false}) {
          BlendPlan::setVectorRowsAllowed(vector);
          b.dropBlendPlans();
          cv::Mat planned(out, type, cv::Scalar::all(5));
          ASSERT_EQ(b.plannedBlend(lenses, nullptr, planned, nullptr, 4), 0);
          ASSERT_FALSE(b.blendPlans.empty()) << "the plan took the call";
          const std::string what = "type " + std::to_string(type) + " output " +
                                   std::to_string(out.width) + (vector ? " AVX2" : " scalar");
          if (arithmetic == Arithmetic::Float) {
            EXPECT_EQ(cv::norm(planned, ref, cv::NORM_INF), 0.0) << what;
          } else {
            const blendref::Measures m = blendref::measure(planned, exact);
            EXPECT_LE(m.largest, 2.0) << what;
          }
          rows[vector ? 0 : 1] = planned;
        }
        EXPECT_EQ(cv::norm(rows[0], rows[1], cv::NORM_INF), 0.0) << "type " << type;
        BlendPlan::setVectorRowsAllowed(true);
      }
    }
  }
}

// Over 30 frames of a turning rig with the parallax disc on the seam, seam
// mode 4: after every frame the plan the seam step kept up to date is the
// plan built from scratch on the same maps, byte for byte, the panorama is
// that fresh plan's, and it is within two levels of the exact blend.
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
  int partialUpdates = 0, mapChanges = 0, partialRewrites = 0;
  cv::Mat previousMap = b.fish2SphereMap_.clone(), l2s;
  b.getLine2SphereMap(l2s);
  ThreadPool pool(4);
  for (int f = 0; f < 30; ++f) {
    const cv::Mat frame = cams[static_cast<size_t>(f % 3)]->RenderFrame(f);
    const std::vector<cv::Mat> images{frame, frame};
    cv::Mat pano(400, 800, CV_8UC3, cv::Scalar::all(0));
    const int64_t updatesBefore = t.planUpdates;
    const SeamlessBlenderImpl::SeamStepTimes stepBefore = b.seamStepTimes;
    ASSERT_EQ(b.blendFrame(frame, pano), 0);
    // The rewrite of the runs whose flow changed leaves the bytes of a
    // rewrite of the whole blend zone of the maps before it by this frame's
    // flows (lens 0 by the second flow, lens 1 by the first).
    {
      cv::Mat whole = previousMap.clone();
      cv::Mat lens0 = whole(cv::Rect(0, 0, 800, 400)), lens1 = whole(cv::Rect(0, 400, 800, 400));
      updateFisheye2SphereMapByFlow(b.leftFish2LineMap_, b.secondFlow_, b.leftAlpha_, l2s, lens0,
                                    pool, 6);
      updateFisheye2SphereMapByFlow(b.rightFish2LineMap_, b.firstFlow_, b.rightAlpha_, l2s,
                                    lens1, pool, 6);
      ASSERT_TRUE(whole.isContinuous() && b.fish2SphereMap_.isContinuous());
      EXPECT_EQ(std::memcmp(whole.data, b.fish2SphereMap_.data, whole.total() * whole.elemSize()), 0)
          << "frame " << f;
      const int64_t runs = b.seamStepTimes.zoneRuns - stepBefore.zoneRuns;
      const int64_t rewritten = b.seamStepTimes.rewrittenRuns - stepBefore.rewrittenRuns;
      if (f > 0 && rewritten > 0 && rewritten < runs) ++partialRewrites;
    }
    const bool updated = t.planUpdates == updatesBefore + 1;
    ASSERT_FALSE(t.blendPlans.empty());
    BlendPlan fresh;
    ASSERT_TRUE(fresh.build(t.blendPlanInputs(images, pano), *t.threadPool, 4));
    EXPECT_TRUE(t.blendPlans.front()->samePlanAs(fresh)) << "frame " << f;
    EXPECT_EQ(fresh.arithmetic(), Arithmetic::Fixed);
    // (Lens B's entries kept for the two-lens pixels alone.)
    EXPECT_EQ(t.blendPlans.front()->secondEntries(), t.blendPlans.front()->coverage().two) << "frame " << f;
    const cv::Mat ref = freshPlanes(t, {frame}, {pano}, Arithmetic::Fixed)[0];
    EXPECT_EQ(cv::norm(pano, ref, cv::NORM_INF), 0.0) << "frame " << f;
    expectWithinLevels(pano, blendref::exactBlend(t, images, pano.size()),
                       "frame " + std::to_string(f));
    if (f > 0 && cv::norm(b.fish2SphereMap_, previousMap, cv::NORM_INF) > 0.0) {
      ++mapChanges;
      if (updated) ++partialUpdates;
    }
    previousMap = b.fish2SphereMap_.clone();
  }
  // The rewrites moved part of the zone only.
  EXPECT_GE(partialRewrites, 2);
  // The seam moved the maps (the stitcher moves them on some frames only;
  // the rewrite follows only flow that changed) and the plan followed on
  // every frame that moved them, in part (one kept plan, never dropped).
  EXPECT_GE(mapChanges, 2);
  EXPECT_EQ(partialUpdates, mapChanges);
  EXPECT_EQ(t.blendPlans.size(), 1u);
}

// A turned plan whose closed form holds over the whole grid, with a rewrite
// zone (a band of template columns over the seam): it is built as without
// the zone, and a rewrite of the maps inside the zone (a smooth shift of
// part of the band's rows, both lenses) is followed by grid cells: the plan
// after the update is the plan built again on the rewritten maps, entry for
// entry, and a blend on the plan before the update, blended again on the
// updated plan where the update built it again, is the whole blend on the
// updated plan. Switched off, the plan keeps no zone and is built again
// whole by the same update.
TEST(BlendPlanSeam, AWholeGridPlanFollowsRewritesByGridCells) {
  TemplateBlenderImpl t;
  ASSERT_TRUE(initAt(t, {kOffset1920, 1920}));
  cv::Mat grey;
  cv::cvtColor(firstFrame(kOffset1920), grey, cv::COLOR_BGR2GRAY);
  ASSERT_FALSE(grey.empty());
  const Turn turn{"oblique 45", {0.3f, 0.8f, 0.5f}, 45.0f};
  t.setRotationMatrix(turn.matrix());
  const cv::Size size(1920, 960);
  cv::Mat out(size, CV_8UC1, cv::Scalar::all(0));
  BlendPlanInputs in = t.blendPlanInputs({grey, grey}, out);
  const int W = in.W, H = in.H;
  // The zone: template columns a quarter of the way round, 48 wide.
  const int x0 = W / 4 - 24, x1 = W / 4 + 24;
  auto zone = std::make_shared<TemplateRewriteZone>();
  zone->reset(H, W);
  for (int r = 0; r < H; ++r) zone->mark(r, x0, x1);
  in.rewriteZone = zone;
  BlendPlan plan, again, off;
  ASSERT_TRUE(plan.build(in, *t.threadPool, 4));
  ASSERT_TRUE(again.build(in, *t.threadPool, 4));
  BlendPlan::setGridCellUpdatesAllowed(false);
  ASSERT_TRUE(off.build(in, *t.threadPool, 4));
  BlendPlan::setGridCellUpdatesAllowed(true);
  EXPECT_FALSE(off.followsRewritesByCells());
  ASSERT_TRUE(plan.turnsInClosedForm());
  EXPECT_TRUE(plan.followsRewritesByCells());
  // As a plan without the zone.
  {
    BlendPlanInputs plain = in;
    plain.rewriteZone.reset();
    BlendPlan zoneless;
    ASSERT_TRUE(zoneless.build(plain, *t.threadPool, 4));
    EXPECT_TRUE(plan.samePlanAs(zoneless));
  }
  const cv::Mat* images[2][BlendPlanInputs::kMaxLenses] = {{&grey, &grey}};
  cv::Mat* outs[2] = {&out, nullptr};
  plan.blendRows<uint8_t, 1>(images, outs, 1, 0, size.height, BlendPlan::vectorRowsAllowed());
  const cv::Mat ahead = out.clone();
  // The rewrite: rows [H/4, H/2) of the band shifted by up to half a lens
  // pixel, smoothly, in both lenses' maps; the tiles marked.
  TemplateDirtyTiles dirty;
  dirty.reset(H, W);
  for (int k = 0; k < in.count; ++k) {
    const BlendPlanInputs::Lens& L = in.lens[k];
    for (int r = H / 4; r < H / 2; ++r) {
      cv::Vec2f* m = in.maps.ptr<cv::Vec2f>(k * H + r);
      for (int c = x0; c < x1; ++c) {
        m[c][0] += static_cast<float>(0.5 * std::sin(c / 7.0 + r / 11.0) / L.cols);
        m[c][1] += static_cast<float>(0.5 * std::cos(c / 5.0 - r / 13.0) / L.rows);
      }
      dirty.mark(r, x0, x1);
    }
  }
  ASSERT_TRUE(plan.updatesInPart(dirty));
  plan.update(dirty, *t.threadPool, 4);
  ASSERT_TRUE(again.build(in, *t.threadPool, 4));
  EXPECT_TRUE(plan.samePlanAs(again));
  plan.blendRows<uint8_t, 1>(images, outs, 1, 0, size.height, BlendPlan::vectorRowsAllowed(), &dirty);
  cv::Mat whole(size, CV_8UC1, cv::Scalar::all(0));
  cv::Mat* wholeOuts[2] = {&whole, nullptr};
  again.blendRows<uint8_t, 1>(images, wholeOuts, 1, 0, size.height, BlendPlan::vectorRowsAllowed());
  EXPECT_EQ(cv::norm(out, whole, cv::NORM_INF), 0.0);
  // (The rewrite moved the panorama.)
  EXPECT_GT(cv::norm(ahead, whole, cv::NORM_INF), 0.0);
  BlendPlan::setGridCellUpdatesAllowed(false);
  EXPECT_FALSE(off.updatesInPart(dirty));
  off.update(dirty, *t.threadPool, 4);
  BlendPlan::setGridCellUpdatesAllowed(true);
  EXPECT_TRUE(off.samePlanAs(again));
}

// A frame blended ahead of a rewrite of the maps, then again where the
// rewrite moved it. On a hand-made template, for every output type and both
// row loops, fixed and float plans: the blend ahead is the whole blend on
// the maps as they were (the formula's bytes for a float plan, a fresh
// plan's for a fixed one); after a rewrite of part of one template row the
// second call writes only output rows whose cells read that row, and the
// output is the whole blend on the new maps; with no rewrite the second call
// writes nothing; a rewrite of every tile gives a whole blend.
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
    // The whole blend on the maps as they are: the per-pixel formula for a
    // float plan, a plan built afresh for a fixed one.
    Arithmetic arithmetic = Arithmetic::Float;
    auto formula = [&] {
      if (arithmetic == Arithmetic::Fixed) return freshBlend(b, lenses, out, type, arithmetic);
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
    for (const Arithmetic a : {Arithmetic::Float, Arithmetic::Fixed})
    for (bool vector : {true, false}) {
      if (vector && !BlendPlan::vectorRowsAvailable()) continue;
      arithmetic = a;
      b.setPlanArithmetic(a);
      BlendPlan::setVectorRowsAllowed(vector);
      const std::string what = std::to_string(type) + (vector ? " AVX2" : " scalar") +
                               (a == Arithmetic::Fixed ? " fixed" : " float");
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
        if (!reads(i, 7)) { EXPECT_FALSE(written[static_cast<size_t>(i)]) << what << " row " << i; }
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
// are those of plans built afresh on the maps the seam step left, and the
// kept plans are the ones built from scratch.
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
    const std::vector<cv::Mat> ref = freshPlanes(t, planes, pano, Arithmetic::Fixed);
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
