// Seam maps, alphas, belts and the flow update of the CPU seamless blender,
// checked against cv::remap and closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "SeamlessBlender/SeamlessBlenderFormats.h"
#include "seamless_test_util.h"

namespace cor {
namespace {

using seamtest::Probe;

// Lens type 18 (191 degrees): the belt (about ±10.9 degrees around the seam)
// reaches past the lenses' edges, so the filter has rows to cut.
constexpr int kLensType = 18;

struct Initialised : ::testing::Test {
  void SetUp() override {
    seamtest::configure(b);
    ASSERT_EQ(b.init(seamtest::smallOffset(kLensType)), 0);
  }
  cv::Mat frame() const {
    synthcam::Options o;
    o.scene = seamtest::smoothScene();
    return seamtest::renderFrame(o, kLensType);
  }
  Probe b;
};

TEST_F(Initialised, AlphasAddUpToOneAndFollowTheTemplateLenses) {
  cv::Mat left, right, templLeft;
  b.getLeftAlpha(left);
  b.getRightAlpha(right);
  b.getLeftTemplateAlpha(templLeft, 0);
  ASSERT_EQ(left.size(), cv::Size(800, 400));
  cv::Mat sum = left + right;
  double lo, hi;
  cv::minMaxLoc(sum, &lo, &hi);
  EXPECT_NEAR(lo, 1.0, 1e-6);
  EXPECT_NEAR(hi, 1.0, 1e-6);
  // Lens 0 of the seam alpha is lens 0 of the template blender.
  cv::Mat directions = b.templateBlender()->copyDirectionMap().toMat();
  for (int i = 0; i < 400; ++i)
    for (int j = 0; j < 800; ++j) {
      const float t = templLeft.at<float>(i, j), a = left.at<float>(i, j);
      if (t > 0.99f) {
        ASSERT_GT(a, 0.5f) << i << "," << j;
      }
      if (t < 0.01f) {
        ASSERT_LT(a, 0.5f) << i << "," << j;
      }
      // The blend zone is the band of ±8 degrees around the seam plane x = 0
      // (narrowing below the horizon only for lens types 13 and 17).
      const double off =
          std::asin(std::clamp<double>(directions.at<cv::Vec3f>(i, j)[0], -1, 1)) * 180 / M_PI;
      if (std::fabs(off) < 7.9) {
        ASSERT_TRUE(a > 0.0f && a < 1.0f) << i << "," << j;
      } else if (std::fabs(off) > 8.1) {
        ASSERT_TRUE(a == 0.0f || a == 1.0f) << i << "," << j;
      }
    }
}

// The fisheye-to-line map of each lens is its part of the fisheye-to-sphere
// map sampled at the sphere-to-line positions; the filter then clears each
// row from its first jump outward.
TEST_F(Initialised, FisheyeToLineMapsAreTheLensMapsAtTheBeltPositions) {
  cv::Mat s2l[2];
  b.getSphere2LineMap(s2l[0], s2l[1]);
  const cv::Mat f2l[2] = {b.leftFish2LineMap_, b.rightFish2LineMap_};
  int cutRows = 0;
  for (int lens = 0; lens < 2; ++lens) {
    ASSERT_EQ(s2l[lens].size(), cv::Size(60, 1080));
    cv::Mat lensMap = b.fish2SphereMap_(cv::Rect(0, lens * 400, 800, 400)), padded, ref;
    // x lies in 0..W and wraps: two columns of wrap-around on the right.
    cv::hconcat(lensMap, lensMap.colRange(0, 2), padded);
    cv::remap(padded, ref, s2l[lens], cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    const int c = 30;
    // cv::remap quantises its weights to 1/32: next to a lens map entry
    // without source (0, 0) that is far more than 1e-4.
    auto nextToEmpty = [&](const cv::Vec2f& p) {
      const int x0 = static_cast<int>(p[0]), y0 = static_cast<int>(p[1]);
      for (int y : {y0, std::min(y0 + 1, 399)})
        for (int x : {x0 % 800, (x0 + 1) % 800})
          if (lensMap.at<cv::Vec2f>(y, x) == cv::Vec2f(0, 0)) return true;
      return false;
    };
    for (int i = 0; i < ref.rows; ++i) {
      const cv::Vec2f* r = ref.ptr<cv::Vec2f>(i);
      const cv::Vec2f* o = f2l[lens].ptr<cv::Vec2f>(i);
      const cv::Vec2f* p = s2l[lens].ptr<cv::Vec2f>(i);
      // Walk outward from the centre column on the far side of the seam
      // (right for lens 0, left for lens 1); k counts the steps.
      auto col = [&](int k) { return lens == 0 ? c + k : c - k; };
      const int steps = lens == 0 ? 60 - c : c + 1;
      // The cut: where the trailing run of (0, 0) entries starts.
      int cut = steps;
      while (cut > 1 && o[col(cut - 1)] == cv::Vec2f(0, 0)) --cut;
      for (int k = 1; k < cut; ++k)
        ASSERT_LE(std::fabs(o[col(k)][0] - o[col(k - 1)][0]), 0.005f) << lens << ": " << i;
      if (cut < steps) {
        ++cutRows;
        if (!nextToEmpty(p[col(cut)])) {
          EXPECT_GT(std::fabs(r[col(cut)][0] - o[col(cut - 1)][0]), 0.005f) << lens << ": " << i;
        }
      }
      // Every entry the filter kept is the lens map at the belt position.
      for (int j = 0; j < 60; ++j) {
        const bool kept = lens == 0 ? j < col(cut) : j > col(cut);
        if (!kept || nextToEmpty(p[j])) continue;
        ASSERT_NEAR(o[j][0], r[j][0], 1e-4) << lens << ": " << i << "," << j;
        ASSERT_NEAR(o[j][1], r[j][1], 1e-4) << lens << ": " << i << "," << j;
      }
    }
  }
  EXPECT_GT(cutRows, 100);
}

// With zero flows every blend-zone entry becomes the fisheye-to-line map's
// valid sample at its own belt position; entries of alpha 0 or 1 keep their
// bits.
TEST_F(Initialised, ZeroFlowRewritesTheBlendZoneFromItsOwnBeltPosition) {
  const cv::Mat before = b.fish2SphereMap_.clone();
  ASSERT_EQ(b.setImage(frame()), 0);
  cv::Mat first, second, l2s;
  b.getFlow(first, second);
  EXPECT_EQ(cv::countNonZero(first.reshape(1)), 0);
  b.getLine2SphereMap(l2s);
  const cv::Mat alpha[2] = {b.leftAlpha_, b.rightAlpha_};
  const cv::Mat f2l[2] = {b.leftFish2LineMap_, b.rightFish2LineMap_};
  int rewritten = 0;
  for (int lens = 0; lens < 2; ++lens)
    for (int i = 0; i < 400; ++i)
      for (int j = 0; j < 800; ++j) {
        const cv::Vec2f was = before.at<cv::Vec2f>(lens * 400 + i, j);
        const cv::Vec2f now = b.fish2SphereMap_.at<cv::Vec2f>(lens * 400 + i, j);
        const float a = alpha[lens].at<float>(i, j);
        if (!(a > 0.0f && a < 1.0f)) {
          ASSERT_EQ(std::memcmp(&was, &now, sizeof was), 0) << lens << ": " << i << "," << j;
          continue;
        }
        const cv::Vec2f at = l2s.at<cv::Vec2f>(i, j);
        cv::Vec2d v;
        if (seamtest::validSample(f2l[lens], at[0], at[1], v) && v[0] > 1e-8 && v[1] > 1e-8) {
          ASSERT_NEAR(now[0], v[0], 1e-5) << lens << ": " << i << "," << j;
          ASSERT_NEAR(now[1], v[1], 1e-5) << lens << ": " << i << "," << j;
          ++rewritten;
        } else {
          ASSERT_EQ(now, was) << lens << ": " << i << "," << j;
        }
      }
  EXPECT_GT(rewritten, 2 * 10000);
  // Near the middle of the seam (well inside both lenses) the rewritten map
  // still looks where the template map looked: panorama -> belt -> lens
  // agrees with panorama -> lens within a fraction of a lens pixel.
  double worst = 0;
  for (int lens = 0; lens < 2; ++lens)
    for (int i = 0; i < 400; ++i)
      for (int j = 0; j < 800; ++j) {
        const float a = b.leftAlpha_.at<float>(i, j);
        if (a < 0.25f || a > 0.75f) continue;
        const cv::Vec2f d = before.at<cv::Vec2f>(lens * 400 + i, j) -
                            b.fish2SphereMap_.at<cv::Vec2f>(lens * 400 + i, j);
        worst = std::max({worst, std::fabs(d[0] * 960.0), std::fabs(d[1] * 480.0)});
      }
  EXPECT_LT(worst, 0.5);
}

// Belts are the grey lens images resampled through the fisheye-to-line maps
// (normalised by the image size), 0 where an entry has no source; at
// accuracy level 1 they are made at the full belt size and area-reduced.
TEST_F(Initialised, BeltsAreTheGreyLensImagesThroughTheFisheyeToLineMaps) {
  const cv::Mat colour = frame();
  const cv::Mat g = seamtest::grey(colour);
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    b.setBeltImgAccuracyLevel(level);
    ASSERT_EQ(b.setImage(colour), 0);
    const cv::Mat maps[2] = {b.leftFish2LineMap_, b.rightFish2LineMap_};
    const cv::Mat belts[2] = {b.leftBelt_, b.rightBelt_};
    for (int lens = 0; lens < 2; ++lens) {
      cv::Mat positions;
      if (level == 0) {
        positions = maps[lens].clone();
      } else {
        // The full belt reads the working map at (j·60/180, i·1080/3240),
        // columns wrapping, rows clamped.
        positions.create(3240, 180, CV_32FC2);
        const cv::Mat& m = maps[lens];
        for (int i = 0; i < 3240; ++i)
          for (int j = 0; j < 180; ++j) {
            const double x = j / 3.0, y = std::min(i / 3.0, 1079.0);
            const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
            const int x1 = (x0 + 1) % 60, y1 = std::min(y0 + 1, 1079);
            const double fx = x - x0, fy = y - y0;
            cv::Vec2f v;
            for (int k = 0; k < 2; ++k)
              v[k] = static_cast<float>((1 - fx) * (1 - fy) * m.at<cv::Vec2f>(y0, x0)[k] +
                                        fx * (1 - fy) * m.at<cv::Vec2f>(y0, x1)[k] +
                                        (1 - fx) * fy * m.at<cv::Vec2f>(y1, x0)[k] +
                                        fx * fy * m.at<cv::Vec2f>(y1, x1)[k]);
            positions.at<cv::Vec2f>(i, j) = v;
          }
      }
      cv::Mat pixels = positions.clone();
      for (auto it = pixels.begin<cv::Vec2f>(); it != pixels.end<cv::Vec2f>(); ++it)
        *it = cv::Vec2f((*it)[0] * g.cols, (*it)[1] * g.rows);
      cv::Mat ref;
      cv::remap(g, ref, pixels, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      for (int i = 0; i < ref.rows; ++i)
        for (int j = 0; j < ref.cols; ++j)
          if (positions.at<cv::Vec2f>(i, j) == cv::Vec2f(0, 0)) ref.at<uint8_t>(i, j) = 0;
      if (level == 1) cv::resize(ref, ref, cv::Size(60, 1080), 0, 0, cv::INTER_AREA);
      int sourced = 0;
      for (int i = 0; i < 1080; ++i)
        for (int j = 0; j < 60; ++j) {
          const int ours = belts[lens].at<uint8_t>(i, j);
          if (maps[lens].at<cv::Vec2f>(i, j) == cv::Vec2f(0, 0)) {
            ASSERT_EQ(ours, 0) << lens << ": " << i << "," << j;
            continue;
          }
          ++sourced;
          // One level (we truncate, cv::remap rounds), plus what cv::remap's
          // 1/32-pixel positions can add on a steep part of the image (the
          // lens circle's edge).
          const cv::Vec2f p = maps[lens].at<cv::Vec2f>(i, j);
          const int x0 = std::min(static_cast<int>(p[0] * g.cols), g.cols - 1);
          const int y0 = std::min(static_cast<int>(p[1] * g.rows), g.rows - 1);
          const cv::Mat block =
              g(cv::Rect(std::min(x0, g.cols - 2), std::min(y0, g.rows - 2), 2, 2));
          double lo, hi;
          cv::minMaxLoc(block, &lo, &hi);
          const int slack = level == 0 ? static_cast<int>((hi - lo) / 32.0) : 1;
          ASSERT_LE(std::abs(ours - ref.at<uint8_t>(i, j)), 1 + slack)
              << lens << ": " << i << "," << j;
        }
      EXPECT_GT(sourced, 30000);
    }
  }
}

// The belts of accuracy level 1 as the remap makes them: the full belt
// remapped through the working map, area-reduced, 0 where the working map
// has no source.
cv::Mat reducedCpuBelt(const cv::Mat& grey, const cv::Mat& fish2Line) {
  cv::Mat full(3240, 3 * fish2Line.cols, CV_8UC1, cv::Scalar(0)), belt;
  cor::parallelRemap(grey, full, fish2Line, 0, 1, 8);
  cv::resize(full, belt, fish2Line.size(), 0, 0, cv::INTER_AREA);
  belt.setTo(0, ~seamtest::withSource(fish2Line));
  return belt;
}

// The belts, sampled through plans made from the fisheye-to-line maps, are
// the bytes of the remap through those maps, at both accuracy levels: on the
// first frame, after the maps were replaced (a map moved by a quarter lens
// pixel), and for a grey frame that is a view of a wider image (another row
// step).
TEST_F(Initialised, BeltsAreTheRemapThroughTheCurrentMaps) {
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    b.setBeltImgAccuracyLevel(level);
    const auto reference = [level](const cv::Mat& grey, const cv::Mat& map) {
      return level == 0 ? seamtest::cpuBelt(grey, map) : reducedCpuBelt(grey, map);
    };
    const cv::Mat colour = frame();
    const cv::Mat g = seamtest::grey(colour);
    cv::Mat wide(g.rows, g.cols + 40, CV_8UC1, cv::Scalar(0));
    g.copyTo(wide(cv::Rect(0, 0, g.cols, g.rows)));
    cv::Mat moved = b.fish2SphereMap_.clone();
    for (auto it = moved.begin<cv::Vec2f>(); it != moved.end<cv::Vec2f>(); ++it)
      if ((*it)[0] > 0) (*it)[1] += 0.25f / 480;
    std::vector<cv::Mat> seen;
    b.beltsDone_ = [&] {
      seen.push_back(b.leftBelt_.clone());
      seen.push_back(b.rightBelt_.clone());
    };
    struct Step {
      const char* what;
      bool replaceMaps;
      cv::Mat image;
    } steps[] = {{"first frame", false, g},
                 {"replaced maps", true, g},
                 {"a view of a wider image", false, wide(cv::Rect(0, 0, g.cols, g.rows))}};
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      if (step.replaceMaps) b.setFisheye2SphereMap(moved);
      seen.clear();
      ASSERT_EQ(b.setImage(step.image), 0);
      ASSERT_EQ(seen.size(), 2u);
      EXPECT_EQ(cv::norm(seen[0], reference(step.image, b.leftFish2LineMap_), cv::NORM_INF), 0.0);
      EXPECT_EQ(cv::norm(seen[1], reference(step.image, b.rightFish2LineMap_), cv::NORM_INF), 0.0);
    }
  }
}

// The two lenses' belts show the same sphere points: after the per-frame
// step they agree closely on a smooth scene.
TEST_F(Initialised, LeftAndRightBeltsSeeTheSameSeam) {
  ASSERT_EQ(b.setImage(frame()), 0);
  // The middle third of the belt: both lenses see it about 90 degrees off
  // their axes.
  const cv::Rect middle(20, 0, 20, 1080);
  cv::Mat l = b.leftBelt_(middle), r = b.rightBelt_(middle);
  cv::Mat both = (l > 0) & (r > 0), diff;
  ASSERT_GT(cv::countNonZero(both), 15000);
  cv::absdiff(l, r, diff);
  EXPECT_LT(cv::mean(diff, both)[0], 2.0);
}

// Radial colour gain: 1 beyond the circle, within [1, 1.5], table entry 100
// on the circle.
TEST_F(Initialised, ColourGainFollowsTheRadialTables) {
  cv::Mat gain;
  b.calcFisheyeColorAdjustMap(gain, 960, 480);
  ASSERT_EQ(gain.size(), cv::Size(960, 480));
  double lo, hi;
  cv::minMaxLoc(gain, &lo, &hi);
  EXPECT_GE(lo, 1.0);
  EXPECT_LE(hi, 1.5);
  EXPECT_FLOAT_EQ(gain.at<float>(240, 0), 1.08617043f);  // lens 0: (0, 240) is 240 from (240, 240)
  EXPECT_FLOAT_EQ(gain.at<float>(0, 720), 1.07951987f);  // lens 1: (720, 0) from (720, 240)
  EXPECT_FLOAT_EQ(gain.at<float>(0, 0), 1.0f);           // corners lie beyond the circles
  EXPECT_FLOAT_EQ(gain.at<float>(479, 959), 1.0f);
  EXPECT_FLOAT_EQ(gain.at<float>(240, 240), 1.0f);  // centre: table below 1
  std::vector<cv::Mat> list;
  b.calcFisheyeColorAdjustMap(list, 960, 480);
  EXPECT_TRUE(list.empty());
}

// Panorama -> belt -> panorama: the left sphere-to-line map read at a
// blend-zone pixel's belt position gives the pixel back, at the default belt
// range and at the shifted one (-290 to 110 degrees); both lenses' belts view
// the same sphere points.
TEST(SeamlessBeltRange, LineToSphereInvertsSphereToLineAtBothRanges) {
  for (bool shifted : {false, true}) {
    SCOPED_TRACE(shifted);
    Probe b;
    seamtest::configure(b);
    b.setShiftedBeltRange(shifted);
    ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
    cv::Mat left, right, l2s, alpha;
    b.getSphere2LineMap(left, right);
    b.getLine2SphereMap(l2s);
    b.getLeftAlpha(alpha);
    cv::Mat d = cv::abs(left - right);
    for (auto it = d.begin<cv::Vec2f>(); it != d.end<cv::Vec2f>(); ++it)
      (*it)[0] = std::min((*it)[0], std::fabs((*it)[0] - 800.0f));  // x = 0 and x = W meet
    EXPECT_LT(cv::norm(d, cv::NORM_INF), 2e-3);
    const cv::Mat directions = b.templateBlender()->copyDirectionMap().toMat();
    int checked = 0;
    for (int i = 0; i < 400; ++i)
      for (int j = 0; j < 800; ++j) {
        const float a = alpha.at<float>(i, j);
        if (!(a > 0.0f && a < 1.0f) || std::fabs(directions.at<cv::Vec3f>(i, j)[2]) > 0.9f)
          continue;
        const cv::Vec2f at = l2s.at<cv::Vec2f>(i, j);
        ASSERT_GE(at[1], 0.0f);
        ASSERT_LE(at[1], 1079.0f);
        cv::Vec2d p;
        seamtest::bilinearSample(left, at[0], at[1], p, false);
        double dx = std::fabs(p[0] - j);
        dx = std::min(dx, std::fabs(dx - 800));
        ASSERT_LT(dx, 0.05) << i << "," << j;
        ASSERT_NEAR(p[1], i, 0.05) << i << "," << j;
        ++checked;
      }
    EXPECT_GT(checked, 20000);
  }
}

// Layout codes 1 and 2 turn the belt by +90 and -90 degrees of longitude
// for two lenses (a quarter of the panorama width).
TEST(SeamMaps, LayoutCodesTurnTheBelt) {
  ThreadPool pool(4);
  SeamGeometry g;
  cv::Mat base(1080, 60, CV_32FC2);
  calcLeftSphere2LineMap(base, g, 0, pool, 6);
  for (int layout : {1, 2}) {
    SeamGeometry t = g;
    t.layoutCode = layout;
    cv::Mat turned(1080, 60, CV_32FC2);
    calcLeftSphere2LineMap(turned, t, 0, pool, 6);
    const float shift = layout == 1 ? 200.0f : -200.0f;
    for (int i = 0; i < 1080; i += 3)
      for (int j = 0; j < 60; ++j) {
        const cv::Vec2f a = base.at<cv::Vec2f>(i, j), c = turned.at<cv::Vec2f>(i, j);
        double dx = std::fmod(c[0] - a[0] - shift + 1600.0, 800.0);
        dx = std::min(dx, 800.0 - dx);
        ASSERT_LT(dx, 2e-2) << layout << ": " << i << "," << j;
        ASSERT_NEAR(c[1], a[1], 1e-3) << layout << ": " << i << "," << j;
      }
  }
}

// Side by side: lens 0 (the upper half of the rows, the middle row of an odd
// count going to lens 1) gets x/2, lens 1 x/2 + 1/2; entries (0, 0) stay.
TEST(SeamMaps, SideBySideConversion) {
  ThreadPool pool(2);
  cv::Mat m(3, 2, CV_32FC2);
  m.at<cv::Vec2f>(0, 0) = {0.4f, 0.3f};
  m.at<cv::Vec2f>(0, 1) = {0.0f, 0.0f};
  m.at<cv::Vec2f>(1, 0) = {0.4f, 0.3f};
  m.at<cv::Vec2f>(1, 1) = {0.0f, 0.5f};
  m.at<cv::Vec2f>(2, 0) = {1.0f, 0.1f};
  m.at<cv::Vec2f>(2, 1) = {0.0f, 0.0f};
  convertFisheye2SphereMapToSideBySide(m, pool, 4);
  EXPECT_EQ(m.at<cv::Vec2f>(0, 0), cv::Vec2f(0.2f, 0.3f));
  EXPECT_EQ(m.at<cv::Vec2f>(0, 1), cv::Vec2f(0.0f, 0.0f));
  EXPECT_EQ(m.at<cv::Vec2f>(1, 0), cv::Vec2f(0.7f, 0.3f));
  EXPECT_EQ(m.at<cv::Vec2f>(1, 1), cv::Vec2f(0.5f, 0.5f));
  EXPECT_EQ(m.at<cv::Vec2f>(2, 0), cv::Vec2f(1.0f, 0.1f));
  EXPECT_EQ(m.at<cv::Vec2f>(2, 1), cv::Vec2f(0.0f, 0.0f));
}

// A replacement map is shared with the template blender and rebuilds the
// fisheye-to-line maps; the stabiliser's per-lens map is made side by side
// for one input image; a map of another size is refused.
TEST_F(Initialised, ReplacementMaps) {
  const cv::Mat original = b.fish2SphereMap_.clone();
  cv::Mat perLens = original.clone();
  for (int i = 0; i < perLens.rows; ++i)
    for (int j = 0; j < perLens.cols; ++j) {
      cv::Vec2f& v = perLens.at<cv::Vec2f>(i, j);
      if (v[0] > 0 || v[1] > 0) v[0] = i < 400 ? 2 * v[0] : 2 * (v[0] - 0.5f);
    }
  b.setFisheye2SphereMapForSteadix(perLens);
  EXPECT_EQ(b.fish2SphereMap_.data, perLens.data);
  EXPECT_EQ(b.templateBlender()->copyLensMaps().data, perLens.data);
  EXPECT_LT(cv::norm(perLens, original, cv::NORM_INF), 1e-6);
  // A map moved by a quarter lens pixel gives fisheye-to-line maps moved with it.
  const cv::Mat beltBefore = b.leftFish2LineMap_.clone();
  cv::Mat moved = original.clone();
  for (auto it = moved.begin<cv::Vec2f>(); it != moved.end<cv::Vec2f>(); ++it)
    if ((*it)[0] > 0) (*it)[1] += 0.25f / 480;
  b.setFisheye2SphereMap(moved);
  EXPECT_EQ(b.fish2SphereMap_.data, moved.data);
  int movedEntries = 0;
  for (int i = 0; i < 1080; ++i)
    for (int j = 20; j < 40; ++j) {
      const cv::Vec2f a = beltBefore.at<cv::Vec2f>(i, j),
                      c = b.leftFish2LineMap_.at<cv::Vec2f>(i, j);
      if (a[0] <= 0.05f || c[0] <= 0.05f) continue;
      ASSERT_NEAR(c[1] - a[1], 0.25f / 480, 1e-6) << i << "," << j;
      ++movedEntries;
    }
  EXPECT_GT(movedEntries, 10000);
  b.setFisheye2SphereMap(cv::Mat(10, 10, CV_32FC2, cv::Scalar::all(0.5)));
  EXPECT_EQ(b.fish2SphereMap_.data, moved.data);
}

// When the working belt is the full belt, accuracy level 1 makes no
// full-size belts and remaps directly.
TEST(SeamlessBeltLevels, FullSizeWorkingBeltRemapsDirectly) {
  synthcam::Options o;
  o.scene = seamtest::smoothScene();
  const cv::Mat frame = seamtest::renderFrame(o);
  Probe direct, full;
  for (Probe* b : {&direct, &full}) {
    seamtest::configure(*b);
    b->setBeltScaleLevel(2);
    ASSERT_EQ(b->init(seamtest::smallOffset()), 0);
  }
  full.setBeltImgAccuracyLevel(1);
  ASSERT_EQ(direct.setImage(frame), 0);
  ASSERT_EQ(full.setImage(frame), 0);
  EXPECT_EQ(full.leftBelt_.size(), cv::Size(180, 3240));
  EXPECT_TRUE(full.leftFullBelt_.empty());
  EXPECT_EQ(cv::norm(full.leftBelt_, direct.leftBelt_, cv::NORM_INF), 0.0);
}

// The right lens's zone (its alpha 1 - the left one's) holds no entries of
// its own: it reads the left zone's line-to-sphere entries and 1 - its
// alphas, the values a zone found alone from the right alpha holds, and its
// update gives the full update's bits. An alpha that is not the complement
// everywhere (one zone pixel nudged) gets entries of its own, and the same
// bits too.
TEST_F(Initialised, TheRightZoneSharesTheLeftZonesEntries) {
  cv::Mat l2s;
  b.getLine2SphereMap(l2s);
  EXPECT_TRUE(b.rightZone_.alphaIsComplement);
  EXPECT_EQ(b.rightZone_.line.get(), b.leftZone_.line.get());
  EXPECT_EQ(b.rightZone_.alpha.get(), b.leftZone_.alpha.get());
  ThreadPool pool(4);
  cv::Mat flow(1080, 60, CV_32FC2);
  cv::RNG(7).fill(flow, cv::RNG::UNIFORM, -2.0, 2.0);
  for (const bool nudged : {false, true}) {
    SCOPED_TRACE(nudged ? "nudged alpha" : "the complement");
    cv::Mat alpha = b.rightAlpha_.clone();
    const BlendZoneRun& first = b.leftZone_.runs.at(b.leftZone_.runs.size() / 2);
    const int row = b.leftZone_.runRow.at(b.leftZone_.runs.size() / 2);
    if (nudged) alpha.at<float>(row, first.first) = std::nextafter(alpha.at<float>(row, first.first), 0.0f);
    BlendZoneRuns shared, alone;
    findComplementBlendZoneRuns(alpha, l2s, 60, 1080, b.leftZone_, shared);
    findBlendZoneRuns(alpha, l2s, 60, 1080, alone);
    EXPECT_EQ(shared.alphaIsComplement, !nudged);
    EXPECT_EQ(shared.line.get() == b.leftZone_.line.get(), !nudged);
    ASSERT_TRUE(shared.holdsPixels());
    ASSERT_EQ(shared.pixelStart, alone.pixelStart);
    ASSERT_EQ(shared.runs.size(), alone.runs.size());
    EXPECT_EQ(std::memcmp(shared.line->data(), alone.line->data(), alone.line->size() * sizeof(float)), 0);
    for (size_t q = 0; q < alone.pixelStart.back(); ++q) {
      const float a = shared.alphaAt(q), c = alone.alphaAt(q);
      ASSERT_EQ(std::memcmp(&a, &c, sizeof a), 0) << q;
    }
    const cv::Mat start = b.fish2SphereMap_(cv::Rect(0, 400, 800, 400)).clone();
    cv::Mat walked = start.clone(), full = start.clone();
    updateFisheye2SphereMapByFlow(b.rightFish2LineMap_, flow, alpha, l2s, walked, shared, nullptr, pool, 6);
    updateFisheye2SphereMapByFlow(b.rightFish2LineMap_, flow, alpha, l2s, full, pool, 6);
    EXPECT_GT(cv::norm(full, start, cv::NORM_INF), 1e-3);
    EXPECT_EQ(std::memcmp(walked.data, full.data, full.total() * full.elemSize()), 0);
  }
}

// The run walk with flow activity gives, frame after frame, the very bits of
// the full update: runs it skips read only flow that is the flow of the last
// update (-0 as 0). Every entry that changed lies in a run the walk reports
// as rewritten (the blend plans rebuild only those); after two frames of
// zero flow none is reported, nor after two frames of the same moving flow.
// The runs are found from the cells whose flow changed (the zone keeps the
// way back from the belt), on the calling thread for a few and in bands for
// many (a frame of noise over the whole belt); the list of rewritten runs is
// the runs marked moved.
TEST_F(Initialised, SkippedRunsMatchTheFullUpdate) {
  cv::Mat l2s;
  b.getLine2SphereMap(l2s);
  BlendZoneRuns zone;
  findBlendZoneRuns(b.leftAlpha_, l2s, 60, 1080, zone);
  EXPECT_TRUE(zone.indexed());
  ASSERT_EQ(zone.runRow.size(), zone.runs.size());
  FlowActivity activity;
  ThreadPool pool(4);
  const cv::Mat start = b.fish2SphereMap_(cv::Rect(0, 0, 800, 400)).clone();
  cv::Mat fast = start.clone(), full = start.clone();
  cv::Mat flow(1080, 60, CV_32FC2);
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    flow.setTo(cv::Scalar::all(0));
    if (k == 1) flow(cv::Rect(15, 200, 30, 100)).setTo(cv::Scalar(2.5, -1.0));
    if (k >= 6) flow(cv::Rect(5, 300, 40, 300)).setTo(cv::Scalar(1.5, 0.75));
    if (k == 3) {
      flow(cv::Rect(10, 600, 40, 50)).setTo(cv::Scalar(-3.0, 0.5));
      flow(cv::Rect(0, 0, 60, 10)).setTo(cv::Scalar(-0.0, -0.0));
    }
    if (k >= 8) cv::RNG(5).fill(flow, cv::RNG::UNIFORM, -2.0, 2.0);  // frame 9 repeats 8
    const cv::Mat before = fast.clone();
    activity.update(flow);
    std::vector<uint8_t> moved;
    std::vector<int> rewritten;
    updateFisheye2SphereMapByFlow(b.leftFish2LineMap_, flow, b.leftAlpha_, l2s, fast, zone,
                                  &activity, pool, 6, &moved, &rewritten);
    updateFisheye2SphereMapByFlow(b.leftFish2LineMap_, flow, b.leftAlpha_, l2s, full, pool, 6);
    ASSERT_EQ(std::memcmp(fast.data, full.data, fast.total() * fast.elemSize()), 0);
    ASSERT_EQ(moved.size(), zone.runs.size());
    std::vector<uint8_t> listed(zone.runs.size(), 0);
    for (const int r : rewritten) {
      ASSERT_GE(r, 0);
      ASSERT_LT(static_cast<size_t>(r), listed.size());
      EXPECT_EQ(listed[static_cast<size_t>(r)], 0) << "run " << r << " listed twice";
      listed[static_cast<size_t>(r)] = 1;
    }
    EXPECT_TRUE(listed == moved);
    cv::Mat covered(fast.size(), CV_8UC1, cv::Scalar(0));
    size_t movedRuns = 0;
    for (int i = 0; i < zone.rows && i < covered.rows; ++i)
      for (int r = zone.rowStart[static_cast<size_t>(i)]; r < zone.rowStart[static_cast<size_t>(i) + 1]; ++r)
        if (moved[static_cast<size_t>(r)]) {
          const BlendZoneRun& run = zone.runs[static_cast<size_t>(r)];
          if (run.first < covered.cols)
            covered.row(i).colRange(run.first, std::min(run.end, covered.cols)).setTo(1);
          ++movedRuns;
        }
    cv::Mat changed;
    cv::compare(fast.reshape(1, fast.rows), before.reshape(1, before.rows), changed, cv::CMP_NE);
    changed = changed.reshape(2, fast.rows);
    std::vector<cv::Mat> xy;
    cv::split(changed, xy);
    cv::Mat anyChanged = xy[0] | xy[1];
    EXPECT_EQ(cv::countNonZero(anyChanged & (covered == 0)), 0);
    const bool repeats = k == 5 || k == 7 || k == 9;
    const bool moves = (k >= 1 && k <= 4) || k == 6 || k == 8;
    if (repeats) {
      EXPECT_EQ(movedRuns, 0u);
    }
    if (moves) {
      EXPECT_GT(movedRuns, 0u);
    }
    if (k == 8) {
      EXPECT_GT(movedRuns, zone.runs.size() / 2);
    }
    // Frames 1 to 4, 6 and 8 move the seam or take it back; frame 5 repeats
    // frame 4, frame 7 frame 6, frame 9 frame 8.
    const double change = cv::norm(fast, before, cv::NORM_INF);
    if (moves) {
      EXPECT_GT(change, 1e-3);
    } else if (repeats) {
      EXPECT_EQ(change, 0.0);
    }
  }
}

// The CPU blenders of the frame formats let go of the whole alphas and
// line-to-sphere map after init (the blend-zone runs hold what the frame step
// reads of them): the getters still give the bytes a blender that keeps them
// holds, and frames of a turning rig with parallax near the seam rewrite the
// maps and blend the panoramas of that blender, byte for byte.
struct KeepingBgr : SeamlessBlenderBGR {
  bool keepsWholeSeamMaps() const override { return true; }
};

TEST(SeamMapsLetGo, AFormatBlenderGivesTheMapsAndFramesOfOneThatKeepsThem) {
  KeepingBgr kept;
  SeamlessBlenderBGR bgr;
  for (SeamlessBlenderImpl* b : {static_cast<SeamlessBlenderImpl*>(&kept), static_cast<SeamlessBlenderImpl*>(&bgr)}) {
    seamtest::configure(*b);
    ASSERT_EQ(b->init(seamtest::smallOffset(kLensType)), 0);
  }
  ASSERT_TRUE(kept.keepsWholeSeamMaps());
  ASSERT_FALSE(bgr.keepsWholeSeamMaps());
  auto sameBytes = [](const cv::Mat& a, const cv::Mat& b) {
    return !a.empty() && a.size() == b.size() && a.type() == b.type() && a.isContinuous() && b.isContinuous() &&
           std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0;
  };
  cv::Mat a, b;
  kept.getLeftAlpha(a);
  bgr.getLeftAlpha(b);
  EXPECT_TRUE(sameBytes(a, b));
  kept.getRightAlpha(a);
  bgr.getRightAlpha(b);
  EXPECT_TRUE(sameBytes(a, b));
  kept.getLine2SphereMap(a);
  bgr.getLine2SphereMap(b);
  EXPECT_TRUE(sameBytes(a, b));
  std::string error;
  synthcam::Options o = seamtest::turningParallaxRig(6, 60.0);
  o.offset = seamtest::smallOffset(kLensType);
  auto cam = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(cam) << error;
  for (int f = 0; f < o.frames; ++f) {
    const cv::Mat frame = cam->RenderFrame(f);
    cv::Mat panoKept(400, 800, CV_8UC3, cv::Scalar::all(0)), panoBgr = panoKept.clone();
    ASSERT_EQ(kept.blendFrame(frame, panoKept), 0);
    ASSERT_EQ(bgr.blendFrame(frame, panoBgr), 0);
    kept.getFish2SphereMap(a);
    bgr.getFish2SphereMap(b);
    EXPECT_TRUE(sameBytes(a, b)) << "frame " << f;
    EXPECT_TRUE(sameBytes(panoKept, panoBgr)) << "frame " << f;
  }
}

}  // namespace
}  // namespace cor
