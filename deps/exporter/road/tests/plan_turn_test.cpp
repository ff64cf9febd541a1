// The stabilised export's blend plan with the dynamic seam on a turning
// 1920 x 960 synthcam camera: its turned plans turn their points a row at a
// time, as the same export's without the dynamic seam do, and follow the
// seam step's rewrites in part; the panoramas are those of plans built
// again whole after every rewrite, byte for byte, and stay within the
// bounds of the cheaper turn of the per-pixel turn. The pixels that read
// the seam's zone, worked out in AVX2 lanes, give the scalar build's bytes,
// and the plans' lens-B entries packed to their two-lens pixels give the
// bytes of rows that keep them for every column. Each frame's plans built
// as it blends give the bytes of plans built ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "RenderObject/Fisheye/tests/turning_clip.h"
#include "TemplateBlender/blend_plan.h"
#include "exporter/road/PlanRoad.h"
#include "stage_frames.h"
#include "stitch_stage.h"
#include "synthcam/synth_camera.h"

namespace {

constexpr const char* kOffset =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";
constexpr const char* kOffset3840 =
    "2_960.000_960.000_960.000_0.000_0.000_0.000_960.000_2880.000_960.000_0.000_0.000_180.000_3840_"
    "1920_528";
constexpr int kFrames = 10;

// The turning clip of the fisheye tests on the two-lens 1920 x 960 camera,
// at 32 frames a second (frame times that the frame clock sees repeat to
// the bit, so that the next frame's plans are built ahead).
synthcam::Options Clip(const char* offset = kOffset) {
  synthcam::Options o = orxrender_test::TurningClip(0.0);
  o.offset = offset;
  o.frames = kFrames;
  o.fps = 32;
  // A disc near the camera on a seam: the seam moves through the clip.
  o.parallaxRadius = 12.0;
  o.parallaxAngle = 2.0;
  return o;
}

struct Export {
  std::vector<std::shared_ptr<AVFrame>> panoramas;
  std::vector<std::pair<int, bool>> forms;  // the turned plans at the end
  std::vector<cor_transcode::StitchStage::TurnedPlanTurn> turns;  // the same plans' turns
  int64_t ahead = 0, inLine = 0, blending = 0, together = 0, rewritten = 0;
};

// The turned plans of the next frame built ahead while a frame blends, or
// each frame's built as it blends (the road's default).
enum class Plans { Ahead, Blending };

// The clip's frames through the plan road stabilised (unstabilised without
// a stabiliser), with or without the dynamic seam (image fusion off: the
// turn is the stitch's), on the camera of `offset`.
Export Stabilised(const std::shared_ptr<orxrender::SequenceStabilizer>& stabilizer, bool dynamic,
                  const char* offset = kOffset, int width = 1920, int height = 960, bool fusion = false,
                  Plans plans = Plans::Ahead, const synthcam::Options* clip = nullptr) {
  Export e;
  std::string error;
  auto camera = synthcam::SynthCamera::Create(clip ? *clip : Clip(offset), error);
  EXPECT_TRUE(camera) << error;
  if (!camera) return e;
  cor::PlanStitching s;
  s.dynamicStitch = dynamic;
  s.accuracyLevel = 1;  // the export's
  s.imageFusion = fusion;
  cor::PlanRoad road(offset, width, height, stabilizer, s);
  road.SetPlansBuiltAhead(plans == Plans::Ahead);
  for (int f = 0; f < kFrames; ++f) {
    const auto lenses = stage_frames::Planar(camera->RenderFrame(f));
    std::shared_ptr<AVFrame> out;
    EXPECT_TRUE(road.Stitch(*lenses, f * 1000.0 / 32.0, out, error)) << error;
    if (!out) return e;
    e.panoramas.push_back(out);
  }
  e.forms = road.Stage()->TurnedPlanForms();
  e.turns = road.Stage()->TurnedPlanTurns();
  e.ahead = road.Stage()->PlansBuiltAhead();
  e.inLine = road.Stage()->PlansBuiltInLine();
  e.blending = road.Stage()->PlansBuiltBlending();
  e.together = road.Stage()->PlanPairsBuiltTogether();
  e.rewritten = road.Stage()->SeamRunsRewritten();
  return e;
}

// The closed-form turn and the turned plans' updates in part allowed or not
// while it lives.
struct Switches {
  Switches(bool fast, bool part) {
    cor::BlendPlan::setFastTurnsAllowed(fast);
    cor::BlendPlan::setTurnedUpdatesInPartAllowed(part);
  }
  ~Switches() {
    cor::BlendPlan::setFastTurnsAllowed(true);
    cor::BlendPlan::setTurnedUpdatesInPartAllowed(true);
  }
};

TEST(PlanTurn, TheDynamicSeamKeepsTheRowWiseTurnAndItsBytes) {
  const auto stabilizer = orxrender_test::ClipStabilizer(Clip(), "plan_turn");
  ASSERT_TRUE(stabilizer);
  const Export plain = Stabilised(stabilizer, false);
  const Export seam = Stabilised(stabilizer, true);
  ASSERT_EQ(seam.panoramas.size(), size_t(kFrames));
  ASSERT_EQ(plain.panoramas.size(), size_t(kFrames));
  auto show = [](const Export& e) {
    std::string s;
    for (const auto& [cols, closed] : e.forms) s += std::to_string(cols) + (closed ? " row-wise " : " per pixel ");
    return s + "(" + std::to_string(e.ahead) + " built ahead, " + std::to_string(e.inLine) + " in line, " +
           std::to_string(e.rewritten) + " seam runs rewritten)";
  };
  std::printf("without the dynamic seam: %s\nwith it: %s\n", show(plain).c_str(), show(seam).c_str());
  // Luma (1920) and chroma (960) plans turn as without the dynamic seam,
  // the luma's a row at a time.
  EXPECT_EQ(seam.forms, plain.forms);
  bool lumaRowWise = false;
  for (const auto& [cols, closed] : seam.forms) lumaRowWise |= cols == 1920 && closed;
  EXPECT_TRUE(lumaRowWise);
  EXPECT_GT(seam.rewritten, 0);
  EXPECT_GT(seam.ahead, 0);

  // The same panoramas, byte for byte, with the plans built again whole
  // after every rewrite.
  Export whole;
  {
    const Switches wholeBuilds(true, false);
    whole = Stabilised(stabilizer, true);
  }
  ASSERT_EQ(whole.panoramas.size(), size_t(kFrames));
  // (Built again whole, the luma plans built ahead are built again when
  // their frames come; followed in part, they serve them.)
  EXPECT_LT(seam.inLine, whole.inLine);
  for (int f = 0; f < kFrames; ++f)
    for (int p = 0; p < 3; ++p)
      EXPECT_EQ(cv::norm(stage_frames::Plane(*seam.panoramas[f], p), stage_frames::Plane(*whole.panoramas[f], p),
                         cv::NORM_INF),
                0.0)
          << "frame " << f << " plane " << p;

  // Against the per-pixel turn: the cheaper turn's bounds (a few values
  // off by two or three levels).
  Export perPixel;
  {
    const Switches perPixelTurns(false, true);
    perPixel = Stabilised(stabilizer, true);
  }
  ASSERT_EQ(perPixel.panoramas.size(), size_t(kFrames));
  for (int f = 0; f < kFrames; ++f) {
    for (int p = 0; p < 3; ++p) {
      cv::Mat a, b;
      stage_frames::Plane(*seam.panoramas[f], p).convertTo(a, CV_64F);
      stage_frames::Plane(*perPixel.panoramas[f], p).convertTo(b, CV_64F);
      const cv::Mat d = a - b;
      const double largest = cv::norm(d, cv::NORM_INF);
      const double share = double(cv::countNonZero(d != 0)) / double(d.total());
      const double mean = cv::mean(d)[0];
      if (f == kFrames - 1)
        std::printf("frame %d plane %d against the per-pixel turn: largest %.0f, %.3f %% differ, mean %+.4f\n", f,
                    p, largest, 100.0 * share, mean);
      EXPECT_LE(largest, 3.0) << "frame " << f << " plane " << p;
      EXPECT_LE(share, 0.02) << "frame " << f << " plane " << p;
      EXPECT_LE(std::fabs(mean), 0.01) << "frame " << f << " plane " << p;
    }
  }
}

// Panoramas of two exports of the same frames against each other, plane by
// plane over every frame: within the cheaper turn's bounds (no value more
// than three levels off, at most 2 % off at all, no bias, a PSNR of 65 dB or
// more).
void ExpectWithinTheCheapTurnsBounds(const Export& a, const Export& b, const char* what) {
  for (int p = 0; p < 3; ++p) {
    double largest = 0, share = 0, mean = 0, squares = 0;
    for (int f = 0; f < kFrames; ++f) {
      cv::Mat x, y;
      stage_frames::Plane(*a.panoramas[f], p).convertTo(x, CV_64F);
      stage_frames::Plane(*b.panoramas[f], p).convertTo(y, CV_64F);
      const cv::Mat d = x - y;
      largest = std::max(largest, cv::norm(d, cv::NORM_INF));
      share = std::max(share, double(cv::countNonZero(d != 0)) / double(d.total()));
      const double m = cv::mean(d)[0];
      EXPECT_LE(std::fabs(m), 0.01) << what << " frame " << f << " plane " << p;
      mean = std::max(mean, std::fabs(m));
      squares += cv::mean(d.mul(d))[0] / kFrames;
    }
    const double psnr = squares > 0 ? 10.0 * std::log10(255.0 * 255.0 / squares) : 999.0;
    std::printf("plane %d against %s over %d frames: largest %.0f, at most %.3f %% differ, |mean| at most %.4f, "
                "PSNR %.1f dB\n",
                p, what, kFrames, largest, 100.0 * share, mean, psnr);
    EXPECT_LE(largest, 3.0) << what << " plane " << p;
    EXPECT_LE(share, 0.02) << what << " plane " << p;
    EXPECT_GE(psnr, 65.0) << what << " plane " << p;
  }
}

// The stabilised 1920 x 960 export with the window's defaults (dynamic seam,
// image fusion): every turned plan, the luma's and the chroma's, takes the
// cheap turn (the closed-form turn, and pixels along the line between those)
// on most of its pixels, none through the per-pixel formula, on a grid that
// holds the plan's bound (the luma's the 4 x 4 of fine grids; the chroma
// measures a finer one of its own, and takes the luma's).
// The luma's grid cells around the seam's rewrite zone are decided each on
// its own; with that switched off, around the zone both work out in full
// the pixels two columns apart alone, so that at most a quarter of their
// pixels are worked out in full (three in ten and more with every pixel
// there in full). Its panoramas stay within the cheaper turn's bounds of
// the per-pixel turn's (whose chroma is what that export gave), of those
// with the zone's cells not decided on their own and of those with every
// pixel around the zone worked out in full.
TEST(PlanTurn, TheStabilisedSmallExportTakesTheCheapTurnOnMostPixels) {
  const auto stabilizer = orxrender_test::ClipStabilizer(Clip(), "plan_turn_cheap");
  ASSERT_TRUE(stabilizer);
  const Export cheap = Stabilised(stabilizer, true, kOffset, 1920, 960, true);
  ASSERT_EQ(cheap.panoramas.size(), size_t(kFrames));
  ASSERT_FALSE(cheap.turns.empty());
  bool chroma = false;
  for (const auto& t : cheap.turns) {
    std::printf("%d wide: grid %d x %d (%d columns apart around the zone), %zu pixels: %zu through the formula, "
                "%zu closed form, %zu along the line (%.1f %% cheap)\n",
                t.cols, t.gridCols, t.gridRows, t.zoneCols, t.Pixels(), t.formula, t.closedForm, t.alongTheLine,
                100.0 * double(t.Cheap()) / double(t.Pixels()));
    EXPECT_EQ(t.Pixels(), size_t(t.cols) * size_t(t.cols / 2)) << t.cols;
    EXPECT_GT(t.Cheap() * 2, t.Pixels()) << t.cols;
    EXPECT_EQ(t.formula, 0u) << t.cols;
    EXPECT_LE(t.closedForm * 4, t.Pixels()) << t.cols;
    if (t.cols == 1920) {
      EXPECT_EQ(t.gridCols, 4);
      EXPECT_EQ(t.gridRows, 4);
      EXPECT_TRUE(t.zoneCells);
      EXPECT_EQ(t.zoneCols, 1);
    }
    chroma |= t.cols == 960;
  }
  EXPECT_TRUE(chroma);
  Export perPixel;
  {
    const Switches perPixelTurns(false, true);
    perPixel = Stabilised(stabilizer, true, kOffset, 1920, 960, true);
  }
  ASSERT_EQ(perPixel.panoramas.size(), size_t(kFrames));
  for (const auto& t : perPixel.turns) EXPECT_EQ(t.formula, t.Pixels()) << t.cols;
  ExpectWithinTheCheapTurnsBounds(cheap, perPixel, "the per-pixel turn");
  cor::BlendPlan::setZoneCellsAllowed(false);
  const Export segments = Stabilised(stabilizer, true, kOffset, 1920, 960, true);
  ASSERT_EQ(segments.panoramas.size(), size_t(kFrames));
  for (const auto& t : segments.turns) {
    EXPECT_FALSE(t.zoneCells) << t.cols;
    EXPECT_EQ(t.zoneCols, 2) << t.cols;
    EXPECT_LE(t.closedForm * 4, t.Pixels()) << t.cols;
  }
  ExpectWithinTheCheapTurnsBounds(cheap, segments, "the zone's cells not decided on their own");
  Export zoneInFull;
  cor::BlendPlan::setZoneSegmentsAllowed(false);
  zoneInFull = Stabilised(stabilizer, true, kOffset, 1920, 960, true);
  cor::BlendPlan::setZoneSegmentsAllowed(true);
  cor::BlendPlan::setZoneCellsAllowed(true);
  ASSERT_EQ(zoneInFull.panoramas.size(), size_t(kFrames));
  for (const auto& t : zoneInFull.turns) EXPECT_EQ(t.zoneCols, 1) << t.cols;
  ExpectWithinTheCheapTurnsBounds(cheap, zoneInFull, "every pixel around the zone in full");
}

// The stabilised 1920 x 960 export with the window's defaults: the luma
// plan's pixels that read the seam's rewrite zone (counted from their
// turned points) are mostly taken on the grid, not worked out in full, its
// zone's cells decided each on its own (without that, each frame's luma
// plan works out in full more than twice as many of them, on the clip with
// the disc more than half of them). The chroma, on the
// luma's grid, keeps no zone. On the clip with the disc on a seam the
// layout's measure along the rows fails in the zone (its rows' steps are
// probed too), on the clip without it it holds (they are not). Either way
// the panoramas are those of plans built again whole after every rewrite,
// byte for byte, and within the cheaper turn's bounds of the per-pixel
// turn's.
TEST(PlanTurn, TheStabilisedSmallExportTakesMostOfTheZoneOnTheGrid) {
  synthcam::Options plainClip = Clip();
  plainClip.parallaxRadius = synthcam::Options{}.parallaxRadius;
  plainClip.parallaxAngle = synthcam::Options{}.parallaxAngle;
  struct Case {
    const char* name;
    synthcam::Options clip;
    int segments;  // the zone's columns apart with the cells off
  };
  for (const Case& c : {Case{"the disc on a seam", Clip(), 2}, Case{"no disc", plainClip, 4}}) {
    const auto stabilizer = orxrender_test::ClipStabilizer(c.clip, "plan_turn_zone_cells");
    ASSERT_TRUE(stabilizer) << c.name;
    Export on;
    size_t inFullOn = 0;
    for (const bool cells : {true, false}) {
      cor::BlendPlan::setZoneCellsAllowed(cells);
      const Export e = Stabilised(stabilizer, true, kOffset, 1920, 960, true, Plans::Blending, &c.clip);
      cor::BlendPlan::setZoneCellsAllowed(true);
      ASSERT_EQ(e.panoramas.size(), size_t(kFrames)) << c.name << cells;
      EXPECT_GT(e.rewritten, 0) << c.name;
      bool luma = false;
      for (const auto& t : e.turns) {
        std::printf("%s, zone cells %s, %d wide: %zu pixels read the zone, %zu of them in full, %zu on the grid "
                    "(%.1f %%); %zu in full from the closed form in all\n",
                    c.name, cells ? "on" : "off", t.cols, t.zonePixels, t.zoneInFull, t.zonePixels - t.zoneInFull,
                    t.zonePixels ? 100.0 * double(t.zonePixels - t.zoneInFull) / double(t.zonePixels) : 0.0,
                    t.closedForm);
        if (t.cols != 1920) {
          if (cells) {
            EXPECT_EQ(t.zonePixels, 0u) << c.name;
          }
          continue;
        }
        luma = true;
        EXPECT_EQ(t.zoneCells, cells) << c.name;
        ASSERT_GT(t.zonePixels, t.Pixels() / 20) << c.name;
        ASSERT_LE(t.zoneInFull, t.zonePixels) << c.name;
        if (cells) {
          EXPECT_TRUE(t.byCells) << c.name;
          EXPECT_GT((t.zonePixels - t.zoneInFull) * 2, t.zonePixels) << c.name;
          inFullOn = t.zoneInFull;
        } else {
          // (Around the zone, in full the pixels the layout's columns apart.)
          EXPECT_EQ(t.zoneCols, c.segments) << c.name;
          EXPECT_GT(t.zoneInFull, 2 * inFullOn) << c.name;
        }
      }
      EXPECT_TRUE(luma) << c.name << cells;
      if (cells) on = e;
    }
    Export whole, perPixel;
    {
      const Switches wholeBuilds(true, false);
      whole = Stabilised(stabilizer, true, kOffset, 1920, 960, true, Plans::Blending, &c.clip);
    }
    {
      const Switches perPixelTurns(false, true);
      perPixel = Stabilised(stabilizer, true, kOffset, 1920, 960, true, Plans::Blending, &c.clip);
    }
    ASSERT_EQ(whole.panoramas.size(), size_t(kFrames)) << c.name;
    ASSERT_EQ(perPixel.panoramas.size(), size_t(kFrames)) << c.name;
    for (int f = 0; f < kFrames; ++f)
      for (int p = 0; p < 3; ++p)
        EXPECT_EQ(cv::norm(stage_frames::Plane(*on.panoramas[f], p), stage_frames::Plane(*whole.panoramas[f], p),
                           cv::NORM_INF),
                  0.0)
            << c.name << " frame " << f << " plane " << p;
    ExpectWithinTheCheapTurnsBounds(on, perPixel, (std::string(c.name) + ", the per-pixel turn").c_str());
  }
}

// The stabilised exports with the window's defaults (dynamic seam, image
// fusion), their plans built as they blend (the road's default) and built
// ahead: the chroma plan takes the luma plan's turn grid, every pixel of it
// that the grid serves along the line between the luma's rows built in full
// (so all its pixels along the line; on the 1920 x 960 camera at most one
// in seven worked out in full, against more than one in ten on a grid of
// its own, its zone's cells decided each on its own). The panoramas stay within the cheaper turn's bounds of those
// with the chroma on its own grid, on the 1920, 3840 and 5760 cameras, and
// the luma's are the same bytes without image fusion.
TEST(PlanTurn, TheStabilisedChromaTakesTheLumasTurnGrid) {
  struct Case {
    const char* offset;
    int width, height;
  };
  for (const Case& c : {Case{kOffset, 1920, 960}, Case{kOffset3840, 3840, 1920},
                        Case{synthcam::kDefaultOffset5760, 5760, 2880}}) {
    const auto stabilizer = orxrender_test::ClipStabilizer(Clip(c.offset), "plan_turn_chroma_grid");
    ASSERT_TRUE(stabilizer) << c.width;
    Export own;
    cor::BlendPlan::setLargerGridsAllowed(false);
    own = Stabilised(stabilizer, true, c.offset, c.width, c.height, true, Plans::Blending);
    cor::BlendPlan::setLargerGridsAllowed(true);
    ASSERT_EQ(own.panoramas.size(), size_t(kFrames)) << c.width;
    for (const auto& t : own.turns)
      std::printf("%d on grids of their own, %d wide: %.1f %% in full from the closed form\n", c.width, t.cols,
                  100.0 * double(t.closedForm) / double(t.Pixels()));
    for (const Plans plans : {Plans::Blending, Plans::Ahead}) {
      const std::string what = std::to_string(c.width) + (plans == Plans::Blending ? " built as they blend" : " built ahead");
      const Export onLuma = Stabilised(stabilizer, true, c.offset, c.width, c.height, true, plans);
      ASSERT_EQ(onLuma.panoramas.size(), size_t(kFrames)) << what;
      bool chroma = false;
      for (const auto& t : onLuma.turns) {
        std::printf("%s, %d wide: %zu pixels, %.1f %% in full from the closed form, %.1f %% along the line "
                    "(%.1f %% between the luma's rows)\n",
                    what.c_str(), t.cols, t.Pixels(), 100.0 * double(t.closedForm) / double(t.Pixels()),
                    100.0 * double(t.alongTheLine) / double(t.Pixels()),
                    100.0 * double(t.onLargerGrid) / double(t.Pixels()));
        EXPECT_EQ(t.formula, 0u) << what << " " << t.cols;
        if (t.cols == c.width) {
          EXPECT_EQ(t.onLargerGrid, 0u) << what;
          continue;
        }
        chroma |= t.cols == c.width / 2;
        EXPECT_EQ(t.onLargerGrid, t.alongTheLine) << what;
        EXPECT_GT(t.onLargerGrid * 2, t.Pixels()) << what;
        if (c.width == 1920) {
          EXPECT_LE(t.closedForm * 7, t.Pixels()) << what;
        }
      }
      EXPECT_TRUE(chroma) << what;
      ExpectWithinTheCheapTurnsBounds(onLuma, own, (what + ", against the chroma on its own grid").c_str());
    }
    if (c.width != 1920) continue;
    for (const auto& t : own.turns)
      if (t.cols == 960) {
        EXPECT_GT(t.closedForm * 10, t.Pixels());
      }
    // (Without image fusion, whose ratios read the chroma too, the luma
    // alone.)
    cor::BlendPlan::setLargerGridsAllowed(false);
    const Export ownSeam = Stabilised(stabilizer, true, c.offset, c.width, c.height, false, Plans::Blending);
    cor::BlendPlan::setLargerGridsAllowed(true);
    const Export seam = Stabilised(stabilizer, true, c.offset, c.width, c.height, false, Plans::Blending);
    ASSERT_EQ(ownSeam.panoramas.size(), size_t(kFrames));
    ASSERT_EQ(seam.panoramas.size(), size_t(kFrames));
    for (int f = 0; f < kFrames; ++f)
      EXPECT_EQ(cv::norm(stage_frames::Plane(*seam.panoramas[f], 0), stage_frames::Plane(*ownSeam.panoramas[f], 0),
                         cv::NORM_INF),
                0.0)
          << "the luma, frame " << f;
  }
}

// The stabilised 3840 x 1920 and 5760 x 2880 exports with the window's
// defaults on a clip whose seam keeps moving, where the luma plan's closed
// form holds over its whole grid: the luma plan follows the seam step's
// rewrites after the first frames by the grid cells under the marked tiles,
// the chroma plan on its grid built again whole after it. The panoramas are
// those of plans built again whole after every rewrite (the chroma's on the
// luma's grid as it stands after the rewrite), byte for byte, luma and
// chroma, with the plans built as they blend and built ahead, and both stay
// within the cheaper turn's bounds of the per-pixel turn.
TEST(PlanTurn, TheLargeStabilisedExportsFollowTheSeamsRewritesByGridCells) {
  struct Case {
    const char* offset;
    int width, height;
  };
  for (const Case& c : {Case{kOffset3840, 3840, 1920}, Case{synthcam::kDefaultOffset5760, 5760, 2880}}) {
    const synthcam::Options clip = stage_frames::SeamCrossingClip(c.offset, kFrames);
    const auto stabilizer = orxrender_test::ClipStabilizer(clip, "plan_turn_cells");
    ASSERT_TRUE(stabilizer) << c.width;
    Export perPixel;
    {
      const Switches perPixelTurns(false, true);
      perPixel = Stabilised(stabilizer, true, c.offset, c.width, c.height, true, Plans::Blending, &clip);
    }
    ASSERT_EQ(perPixel.panoramas.size(), size_t(kFrames)) << c.width;
    for (const Plans plans : {Plans::Blending, Plans::Ahead}) {
      const std::string what = std::to_string(c.width) + (plans == Plans::Blending ? " built as they blend" : " built ahead");
      ASSERT_TRUE(cor::BlendPlan::gridCellUpdatesAllowed());
      const Export cells = Stabilised(stabilizer, true, c.offset, c.width, c.height, true, plans, &clip);
      cor::BlendPlan::setGridCellUpdatesAllowed(false);
      const Export whole = Stabilised(stabilizer, true, c.offset, c.width, c.height, true, plans, &clip);
      cor::BlendPlan::setGridCellUpdatesAllowed(true);
      ASSERT_EQ(cells.panoramas.size(), size_t(kFrames)) << what;
      ASSERT_EQ(whole.panoramas.size(), size_t(kFrames)) << what;
      const auto show = [&](const Export& e, const char* how) {
        for (const auto& t : e.turns)
          std::printf("%s, grid-cell updates %s, %d wide: %s%s, %lld rewrites followed in part (%lld by grid cells), "
                      "%lld built again whole (%lld seam runs rewritten)\n",
                      what.c_str(), how, t.cols, t.byCells ? "by cells" : "not by cells",
                      t.zoneCells ? " (the zone's cells each on its own)" : "",
                      static_cast<long long>(t.updatesInPart), static_cast<long long>(t.updatesByCells),
                      static_cast<long long>(t.rebuiltForRewrites), static_cast<long long>(e.rewritten));
      };
      show(cells, "on");
      show(whole, "off");
      bool luma = false, chroma = false;
      for (const auto& t : cells.turns) {
        if (t.cols == c.width) {
          luma = true;
          EXPECT_TRUE(t.byCells) << what;
          // Rewrites of half the frames reach the built plan.
          EXPECT_GE(t.updatesByCells, kFrames / 2) << what;
          EXPECT_EQ(t.rebuiltForRewrites, 0) << what;
        } else if (t.cols == c.width / 2) {
          chroma = true;
          EXPECT_FALSE(t.byCells) << what;
          EXPECT_GE(t.rebuiltForRewrites, kFrames / 2) << what;
        }
      }
      EXPECT_TRUE(luma && chroma) << what;
      for (const auto& t : whole.turns) {
        EXPECT_FALSE(t.byCells) << what;
        EXPECT_EQ(t.updatesByCells, 0) << what;
        EXPECT_GE(t.rebuiltForRewrites, kFrames / 2) << what;
      }
      for (int f = 0; f < kFrames; ++f)
        for (int p = 0; p < 3; ++p)
          EXPECT_EQ(cv::norm(stage_frames::Plane(*cells.panoramas[f], p), stage_frames::Plane(*whole.panoramas[f], p),
                             cv::NORM_INF),
                    0.0)
              << what << " frame " << f << " plane " << p;
      ExpectWithinTheCheapTurnsBounds(cells, perPixel,
                                      (what + ", grid-cell updates on, against the per-pixel turn").c_str());
      ExpectWithinTheCheapTurnsBounds(whole, perPixel,
                                      (what + ", grid-cell updates off, against the per-pixel turn").c_str());
    }
  }
}

// Each frame's turned plans built as it blends (each band of rows blended as
// soon as its rows are built) against the next frame's built ahead, whole,
// and read back (each frame's luma and chroma plans' rows built together,
// band by band, against each plan built on its own): the same panoramas,
// byte for byte, stabilised, with the window's defaults (dynamic seam, image
// fusion), with the seam alone and with neither, in both row loops. With the seam, the plans built as they
// blend (ahead of the seam step, from the maps the last frame left) follow
// the seam step's rewrites in part, and give the panoramas of plans built
// again whole after every rewrite.
TEST(PlanTurn, PlansBlendedAsTheyAreBuiltGiveTheBytesOfPlansBuiltAhead) {
  const auto stabilizer = orxrender_test::ClipStabilizer(Clip(), "plan_turn_blending");
  ASSERT_TRUE(stabilizer);
  struct Case {
    const char* name;
    bool dynamic, fusion;
  };
  const auto same = [](const Export& a, const Export& b, const std::string& what) {
    ASSERT_EQ(a.panoramas.size(), size_t(kFrames)) << what;
    ASSERT_EQ(b.panoramas.size(), size_t(kFrames)) << what;
    for (int f = 0; f < kFrames; ++f)
      for (int p = 0; p < 3; ++p)
        EXPECT_EQ(cv::norm(stage_frames::Plane(*a.panoramas[f], p), stage_frames::Plane(*b.panoramas[f], p),
                           cv::NORM_INF),
                  0.0)
            << what << " frame " << f << " plane " << p;
  };
  for (const bool vector : {true, false}) {
    if (vector && !cor::BlendPlan::vectorRowsAvailable()) continue;
    cor::BlendPlan::setVectorRowsAllowed(vector);
    for (const Case& c : {Case{"defaults", true, true}, Case{"seam alone", true, false}, Case{"plain", false, false}}) {
      const std::string what = std::string(c.name) + (vector ? ", vector rows" : ", scalar rows");
      const Export blending = Stabilised(stabilizer, c.dynamic, kOffset, 1920, 960, c.fusion, Plans::Blending);
      const Export ahead = Stabilised(stabilizer, c.dynamic, kOffset, 1920, 960, c.fusion, Plans::Ahead);
      // Luma and chroma plans each frame, none built ahead, their rows built
      // together.
      EXPECT_EQ(blending.ahead, 0) << what;
      EXPECT_GE(blending.blending, 2 * (kFrames - 1)) << what;
      EXPECT_GE(blending.together, kFrames - 1) << what;
      EXPECT_GT(ahead.ahead, 0) << what;
      same(blending, ahead, what + ", built as they blend against built ahead");
      if (!c.dynamic) continue;
      EXPECT_GT(blending.rewritten, 0) << what;
      Export whole;
      {
        const Switches wholeBuilds(true, false);
        whole = Stabilised(stabilizer, c.dynamic, kOffset, 1920, 960, c.fusion, Plans::Blending);
      }
      same(blending, whole, what + ", followed in part against built again whole");
    }
  }
  cor::BlendPlan::setVectorRowsAllowed(true);
}

// The turned plans' pixels that read the seam's zone, worked out eight at a
// time in AVX2 lanes, against the scalar build: the same panoramas, byte for
// byte, on two lens sizes, stabilised and not, with the dynamic seam.
TEST(PlanTurn, TheVectorZonePixelsGiveTheScalarBytes) {
  if (!cor::BlendPlan::vectorRowsAvailable()) GTEST_SKIP() << "no AVX2 here (or switched off)";
  const auto stabilizer = orxrender_test::ClipStabilizer(Clip(), "plan_turn_vector");
  ASSERT_TRUE(stabilizer);
  struct Case {
    const char* offset;
    int width, height;
  };
  for (const Case& c : {Case{kOffset, 1920, 960}, Case{kOffset3840, 3840, 1920}}) {
    for (const bool stabilised : {false, true}) {
      const auto turn = stabilised ? stabilizer : nullptr;
      const Export vector = Stabilised(turn, true, c.offset, c.width, c.height);
      cor::BlendPlan::setVectorRowsAllowed(false);
      const Export scalar = Stabilised(turn, true, c.offset, c.width, c.height);
      cor::BlendPlan::setVectorRowsAllowed(true);
      ASSERT_EQ(vector.panoramas.size(), size_t(kFrames));
      ASSERT_EQ(scalar.panoramas.size(), size_t(kFrames));
      if (stabilised) {
        EXPECT_GT(vector.rewritten, 0) << c.width;
      }
      for (int f = 0; f < kFrames; ++f)
        for (int p = 0; p < 3; ++p)
          EXPECT_EQ(cv::norm(stage_frames::Plane(*vector.panoramas[f], p),
                             stage_frames::Plane(*scalar.panoramas[f], p), cv::NORM_INF),
                    0.0)
              << c.width << (stabilised ? " stabilised" : " unstabilised") << " frame " << f
              << " plane " << p;
    }
  }
}

// The plans' lens-B entries packed to the two-lens pixels of each row,
// against rows that keep them for every column: the same panoramas, byte
// for byte, stabilised (turned plans built ahead, then following the seam
// step's rewrites of their zone in part) and not (the plain plan moved by
// the rewrites), with the dynamic seam, in both row loops.
TEST(PlanTurn, PackedSecondLensEntriesGiveTheBytesOfWholeRows) {
  const auto stabilizer = orxrender_test::ClipStabilizer(Clip(), "plan_turn_packed");
  ASSERT_TRUE(stabilizer);
  for (const bool vector : {true, false}) {
    if (vector && !cor::BlendPlan::vectorRowsAvailable()) continue;
    cor::BlendPlan::setVectorRowsAllowed(vector);
    for (const bool stabilised : {false, true}) {
      const auto turn = stabilised ? stabilizer : nullptr;
      const Export packed = Stabilised(turn, true);
      cor::BlendPlan::setPackedSecondAllowed(false);
      const Export whole = Stabilised(turn, true);
      cor::BlendPlan::setPackedSecondAllowed(true);
      const std::string what = std::string(vector ? "vector" : "scalar") + (stabilised ? " stabilised" : " unstabilised");
      ASSERT_EQ(packed.panoramas.size(), size_t(kFrames)) << what;
      ASSERT_EQ(whole.panoramas.size(), size_t(kFrames)) << what;
      EXPECT_GT(packed.rewritten, 0) << what;
      if (stabilised) {
        EXPECT_GT(packed.ahead, 0) << what;
        bool rowWise = false;
        for (const auto& [cols, closed] : packed.forms) rowWise |= cols == 1920 && closed;
        EXPECT_TRUE(rowWise) << what;
      }
      for (int f = 0; f < kFrames; ++f)
        for (int p = 0; p < 3; ++p)
          EXPECT_EQ(cv::norm(stage_frames::Plane(*packed.panoramas[f], p),
                             stage_frames::Plane(*whole.panoramas[f], p), cv::NORM_INF),
                    0.0)
              << what << " frame " << f << " plane " << p;
    }
  }
  cor::BlendPlan::setVectorRowsAllowed(true);
}

}  // namespace
