// The blend plan's image fusion on a synthcam camera whose lens 1 is darker
// and bluer than lens 0: the colour step across the seams (beyond the
// scene's own, measured on the same camera with equal lenses) shrinks to
// less than half, and a camera with equal lenses keeps its panorama within
// the roads' bound; the colour change's vector path gives its scalar twin's
// bytes; the lenses' samples dewarped beside the seam step and finished
// after it give the ratios of a whole dewarp after it while the seam moves;
// the ratios are made every third frame, the frames between taking the last.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "TemplateBlender/blend_plan.h"
#include "exporter/road/PlanFusion.h"
#include "exporter/road/PlanRoad.h"
#include "stage_frames.h"
#include "stitch_stage.h"
#include "synthcam/synth_camera.h"

namespace {

constexpr const char* kOffset =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";

// Frame 0 of the camera whose lenses have these gains.
std::shared_ptr<AVFrame> LensFrame(const std::vector<cv::Vec3d>& gains) {
  synthcam::Options o;
  o.offset = kOffset;
  o.gains = gains;
  std::string error;
  auto camera = synthcam::SynthCamera::Create(o, error);
  EXPECT_TRUE(camera) << error;
  if (!camera) return nullptr;
  return stage_frames::Planar(camera->RenderFrame(0));
}

// Frame 0 of the camera through the plan, as BGR.
cv::Mat Panorama(const std::vector<cv::Vec3d>& gains, bool fusion) {
  const auto lenses = LensFrame(gains);
  if (!lenses) return {};
  std::string error;
  cor::PlanStitching stitching;
  stitching.dynamicStitch = true;
  stitching.imageFusion = fusion;
  cor::PlanRoad road(kOffset, 1920, 960, nullptr, stitching);
  std::shared_ptr<AVFrame> out;
  EXPECT_TRUE(road.Stitch(*lenses, 0.0, out, error)) << error;
  if (!out) return {};
  cv::Mat i420(out->height * 3 / 2, out->width, CV_8UC1);
  for (int p = 0; p < 3; ++p) {
    const cv::Mat plane = stage_frames::Plane(*out, p);
    const int offset = p == 0 ? 0 : out->width * out->height + (p - 1) * (out->width / 2) * (out->height / 2);
    plane.copyTo(cv::Mat(plane.rows, plane.cols, CV_8UC1, i420.data + offset));
  }
  cv::Mat bgr;
  cv::cvtColor(i420, bgr, cv::COLOR_YUV2BGR_I420);
  return bgr;
}

// The mean colour step across both seams (longitudes -90 and 90): bands of
// 20 columns 10 columns either side, the equator's 60 degrees.
double SeamStep(const cv::Mat& pano) {
  const int w = pano.cols, h = pano.rows;
  const cv::Range rows(h / 2 - h / 6, h / 2 + h / 6);
  double step = 0.0;
  for (int seam : {w / 4, 3 * w / 4}) {
    const cv::Scalar left = cv::mean(pano(rows, cv::Range(seam - 30, seam - 10)));
    const cv::Scalar right = cv::mean(pano(rows, cv::Range(seam + 10, seam + 30)));
    for (int c = 0; c < 3; ++c) step += std::abs(left[c] - right[c]);
  }
  return step / 6.0;
}

TEST(PlanFusion, EvensTheLensColoursAcrossTheSeams) {
  const std::vector<cv::Vec3d> apart{cv::Vec3d(1, 1, 1), cv::Vec3d(0.8, 0.85, 1.0)};
  const cv::Mat equal = Panorama({}, false), equalFused = Panorama({}, true);
  const cv::Mat plain = Panorama(apart, false), fused = Panorama(apart, true);
  ASSERT_FALSE(equal.empty());
  ASSERT_FALSE(fused.empty());
  const double scene = SeamStep(equal);
  const double before = SeamStep(plain) - scene, after = SeamStep(fused) - scene;
  std::printf("seam step beyond the scene's (%.2f levels): %.2f levels unfused, %.2f fused\n", scene, before, after);
  EXPECT_GT(before, 5.0);
  EXPECT_LT(after, 0.5 * before);
  cv::Mat diff;
  cv::absdiff(equal, equalFused, diff);
  diff.convertTo(diff, CV_64FC3);
  const cv::Scalar mse = cv::mean(diff.mul(diff));
  const double psnr = 10.0 * std::log10(255.0 * 255.0 / std::max((mse[0] + mse[1] + mse[2]) / 3.0, 1e-9));
  std::printf("equal lenses, fused against unfused: %.2f dB\n", psnr);
  EXPECT_GT(psnr, 35.0);
}

// A copy of a yuv420p frame.
std::shared_ptr<AVFrame> Copy(const AVFrame& f) {
  auto out = cor::NewVideoFrame(f.width, f.height, AV_PIX_FMT_YUV420P, 32);
  for (int p = 0; p < 3; ++p) stage_frames::Plane(f, p).copyTo(stage_frames::Plane(*out, p));
  out->color_range = f.color_range;
  return out;
}

TEST(PlanFusion, TheVectorColourChangeGivesTheScalarTwinsBytes) {
  const auto lenses = LensFrame({cv::Vec3d(1, 1, 1), cv::Vec3d(0.8, 0.85, 1.0)});
  ASSERT_TRUE(lenses);
  std::string error;
  struct Case {
    int width, height;
    bool turned;
  };
  // Whole cells only, unturned, in pairs (the eight-lane path) and in pairs
  // and one; a cell row of eights, a four and one (the cells' changes eight,
  // four and one at a time); and a narrower last cell column and row under
  // an oblique turn.
  for (const Case c : {Case{960, 480, false}, Case{968, 480, false}, Case{1000, 480, false}, Case{642, 322, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // Each lens over its half of the frame, lens 0's weight across the
    // panorama.
    cv::Mat lens0(c.height, c.width, CV_32FC2), lens1(c.height, c.width, CV_32FC2), weight(c.height, c.width, CV_32FC1);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const float u = 0.05f + 0.4f * float(x) / float(c.width), v = 0.05f + 0.9f * float(y) / float(c.height);
        lens0.at<cv::Vec2f>(y, x) = cv::Vec2f(u, v);
        lens1.at<cv::Vec2f>(y, x) = cv::Vec2f(u + 0.5f, v);
        weight.at<float>(y, x) = float(x) / float(c.width - 1);
      }
    cv::Mat picture(c.height, c.width, CV_8UC3);
    cv::randu(picture, 0, 256);
    const auto panorama = stage_frames::Planar(picture);
    cor::PlanFusion fusion(200, 100);
    ASSERT_TRUE(fusion.Prepare(*lenses, lens0, lens1, weight, error)) << error;
    const std::array<float, 9> turn = stage_frames::Turn(35.0);
    const float* r = c.turned ? turn.data() : nullptr;
    std::shared_ptr<AVFrame> fused[2] = {Copy(*panorama), Copy(*panorama)};
    for (int vector = 0; vector < 2; ++vector) {
      cor::BlendPlan::setVectorRowsAllowed(vector == 1);
      EXPECT_TRUE(fusion.Apply(r, *fused[vector], error)) << error;
    }
    cor::BlendPlan::setVectorRowsAllowed(true);
    ASSERT_FALSE(fusion.MixedRatios().empty());
    for (int p = 0; p < 3; ++p) {
      SCOPED_TRACE("plane " + std::to_string(p));
      EXPECT_GT(cv::norm(stage_frames::Plane(*fused[0], p), stage_frames::Plane(*panorama, p), cv::NORM_INF), 0.0);
      EXPECT_EQ(cv::norm(stage_frames::Plane(*fused[0], p), stage_frames::Plane(*fused[1], p), cv::NORM_INF), 0.0);
    }
  }
}

// A frame whose ratios, turn, panorama size and range are those of the
// frame before takes the cells' changes that frame made, and gets the bytes
// of changes made anew; any of them changed (or the vector path switched)
// makes them anew.
TEST(PlanFusion, TheCellChangesOfTheLastFrameServeTheSameRatiosAndTurn) {
  const auto lenses = LensFrame({cv::Vec3d(1, 1, 1), cv::Vec3d(0.8, 0.85, 1.0)});
  ASSERT_TRUE(lenses);
  std::string error;
  constexpr int kW = 968, kH = 484;
  cv::Mat lens0(kH, kW, CV_32FC2), lens1(kH, kW, CV_32FC2), weight(kH, kW, CV_32FC1);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float u = 0.05f + 0.4f * float(x) / float(kW), v = 0.05f + 0.9f * float(y) / float(kH);
      lens0.at<cv::Vec2f>(y, x) = cv::Vec2f(u, v);
      lens1.at<cv::Vec2f>(y, x) = cv::Vec2f(u + 0.5f, v);
      weight.at<float>(y, x) = float(x) / float(kW - 1);
    }
  cv::Mat picture(kH, kW, CV_8UC3);
  cv::randu(picture, 0, 256);
  const auto limited = stage_frames::Planar(picture);
  const auto full = Copy(*limited);
  full->color_range = AVCOL_RANGE_JPEG;
  const std::array<float, 9> turn = stage_frames::Turn(35.0), other = stage_frames::Turn(36.0);
  // The fusion under test, and one that makes every change anew from the
  // same ratios (a fusion of its own for each step).
  cor::PlanFusion kept(200, 100);
  struct Step {
    const char* what;
    int prepare;  // Prepare calls first (the first makes the ratios, those after take them)
    const float* turn;
    const AVFrame* panorama;
    bool vector;
    bool keeps;
  };
  const Step steps[] = {
      {"made", 1, nullptr, limited.get(), true, false},
      {"unturned again, the ratios taken", 1, nullptr, limited.get(), true, true},
      {"turned", 0, turn.data(), limited.get(), true, false},
      {"the same turn", 0, turn.data(), limited.get(), true, true},
      {"another turn", 0, other.data(), limited.get(), true, false},
      {"full range", 0, other.data(), full.get(), true, false},
      {"the scalar path", 0, other.data(), full.get(), false, false},
      {"the scalar path again", 0, other.data(), full.get(), false, true},
      {"new ratios", int(cor::PlanFusion::kRatiosEvery) - 1, other.data(), full.get(), false, false},
  };
  int prepared = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    cor::BlendPlan::setVectorRowsAllowed(step.vector);
    for (int i = 0; i < step.prepare; ++i) {
      ASSERT_TRUE(kept.Prepare(*lenses, lens0, lens1, weight, error)) << error;
      ++prepared;
    }
    const auto ours = Copy(*step.panorama);
    EXPECT_TRUE(kept.Apply(step.turn, *ours, error)) << error;
    EXPECT_EQ(kept.KeptCellChanges(), step.keeps);
    // The same ratios in a fresh fusion (its Prepare calls as many).
    cor::PlanFusion fresh(200, 100);
    for (int i = 0; i < prepared; ++i) ASSERT_TRUE(fresh.Prepare(*lenses, lens0, lens1, weight, error)) << error;
    const auto theirs = Copy(*step.panorama);
    EXPECT_TRUE(fresh.Apply(step.turn, *theirs, error)) << error;
    EXPECT_FALSE(fresh.KeptCellChanges());
    for (int p = 0; p < 3; ++p) {
      SCOPED_TRACE("plane " + std::to_string(p));
      EXPECT_GT(cv::norm(stage_frames::Plane(*ours, p), stage_frames::Plane(*step.panorama, p), cv::NORM_INF), 0.0);
      EXPECT_EQ(cv::norm(stage_frames::Plane(*ours, p), stage_frames::Plane(*theirs, p), cv::NORM_INF), 0.0);
    }
  }
  cor::BlendPlan::setVectorRowsAllowed(true);
}

// A disc nearer to the camera than the scene starts on a seam and leaves it
// as the rig turns, so the seam step rewrites its maps frame after frame.
// One fusion dewarps the samples the seam step cannot change beside it and
// the rest after it, the other dewarps them all after it: the same ratios
// and panoramas every frame.
// A turning camera whose lens 1 is darker and bluer, of `frames` frames
// (with parallax or not).
std::optional<synthcam::SynthCamera> TurningCamera(int frames, bool parallax, std::string& error) {
  synthcam::Options o;
  o.offset = kOffset;
  o.frames = frames;
  o.rotateDegPerSecond = 30.0;
  if (parallax) {
    o.parallaxRadius = 12.0;
    o.parallaxAngle = 2.0;
  }
  o.gains = {cv::Vec3d(1, 1, 1), cv::Vec3d(0.8, 0.85, 1.0)};
  return synthcam::SynthCamera::Create(o, error);
}

// The stage with the export's dynamic seam.
bool InitSeamStage(cor_transcode::StitchStage& stage, std::string& error) {
  cor::PlanStitching stitching;
  stitching.dynamicStitch = true;
  stitching.accuracyLevel = 1;
  return stage.Init(kOffset, 1920, 960, 1920, 960, cor::PlanSeamSettings(stitching), error);
}

// One frame through the stage and two fusions: `started` has Start beside
// the seam step, both Prepare after it and Apply to copies of the panorama
// (marked in the frame's range).
void FuseTwice(cor_transcode::StitchStage& stage, const AVFrame& lenses, cor::PlanFusion& started,
               cor::PlanFusion& other, std::shared_ptr<AVFrame> (&fused)[2]) {
  std::string error;
  cv::Mat lens0, lens1, weight;
  ASSERT_TRUE(stage.BlendMaps(lens0, lens1, weight));
  started.Start(lenses, lens0, lens1, stage.SeamZone(0), stage.SeamZone(1));
  bool prepared = false;
  std::shared_ptr<AVFrame> out;
  ASSERT_TRUE(stage.Stitch(lenses, out, error, [&] {
    cv::Mat l0, l1, w;
    prepared = stage.BlendMaps(l0, l1, w) && started.Prepare(lenses, l0, l1, w, error) &&
               other.Prepare(lenses, l0, l1, w, error);
  })) << error;
  ASSERT_TRUE(prepared) << error;
  out->color_range = lenses.color_range;
  fused[0] = Copy(*out);
  fused[1] = Copy(*out);
  ASSERT_TRUE(started.Apply(nullptr, *fused[0], error)) << error;
  ASSERT_TRUE(other.Apply(nullptr, *fused[1], error)) << error;
}

TEST(PlanFusion, TheDewarpBesideTheSeamStepGivesTheWholeDewarpsRatios) {
  constexpr int kFrames = 10;
  std::string error;
  auto camera = TurningCamera(kFrames, true, error);
  ASSERT_TRUE(camera) << error;
  cor_transcode::StitchStage stage;
  ASSERT_TRUE(InitSeamStage(stage, error)) << error;
  ASSERT_TRUE(stage.SeamZone(0) && stage.SeamZone(1));
  cor::PlanFusion early(200, 100), whole(200, 100);
  cv::Mat previous[2];
  int moved = 0;
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const auto lenses = stage_frames::Planar(camera->RenderFrame(f));
    std::shared_ptr<AVFrame> fused[2];
    ASSERT_NO_FATAL_FAILURE(FuseTwice(stage, *lenses, early, whole, fused));
    const cv::Mat& a = early.MixedRatios();
    const cv::Mat& b = whole.MixedRatios();
    ASSERT_FALSE(a.empty());
    ASSERT_TRUE(a.isContinuous() && b.isContinuous() && a.size() == b.size() && a.type() == b.type());
    EXPECT_EQ(std::memcmp(a.data, b.data, a.total() * a.elemSize()), 0);
    for (int p = 0; p < 3; ++p)
      EXPECT_EQ(cv::norm(stage_frames::Plane(*fused[0], p), stage_frames::Plane(*fused[1], p), cv::NORM_INF), 0.0);
    // Whether the seam step rewrote the maps since the last frame.
    cv::Mat lens0, lens1, weight;
    ASSERT_TRUE(stage.BlendMaps(lens0, lens1, weight));
    const cv::Mat maps[2] = {lens0, lens1};
    bool changed = false;
    for (int lens = 0; lens < 2; ++lens) {
      if (!previous[lens].empty() && cv::norm(previous[lens], maps[lens], cv::NORM_INF) > 0.0) changed = true;
      maps[lens].copyTo(previous[lens]);
    }
    moved += changed ? 1 : 0;
  }
  EXPECT_GE(moved, 3) << "the seam hardly moved";
}

// The ratio maps are made on the first frame and every third one after;
// the two frames between take the last ones, and their panoramas stay close
// to ones fused with ratios made from them (a fusion whose first frame it
// is); a frame of another range makes them anew.
TEST(PlanFusion, TheRatiosAreMadeEveryThirdFrameAndServeTheFramesBetween) {
  constexpr int kFrames = 7;
  std::string error;
  auto camera = TurningCamera(kFrames, false, error);
  ASSERT_TRUE(camera) << error;
  cor_transcode::StitchStage stage;
  ASSERT_TRUE(InitSeamStage(stage, error)) << error;
  cor::PlanFusion paired(200, 100);
  cv::Mat last;
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const auto lenses = stage_frames::Planar(camera->RenderFrame(f));
    // Frame 5 (one between) comes in full range; frame 6 makes them again.
    const bool otherRange = f == kFrames - 2;
    if (otherRange) lenses->color_range = AVCOL_RANGE_JPEG;
    cor::PlanFusion fresh(200, 100);
    std::shared_ptr<AVFrame> fused[2];
    ASSERT_NO_FATAL_FAILURE(FuseTwice(stage, *lenses, paired, fresh, fused));
    const cv::Mat& mixed = paired.MixedRatios();
    ASSERT_FALSE(mixed.empty());
    const bool between = f % 3 != 0 && !otherRange;
    if (f > 0) {
      ASSERT_TRUE(mixed.isContinuous() && last.size() == mixed.size() && last.type() == mixed.type());
      EXPECT_EQ(std::memcmp(mixed.data, last.data, mixed.total() * mixed.elemSize()) == 0, between);
    }
    double worst = 1e9;
    for (int p = 0; p < 3; ++p) {
      const cv::Mat a = stage_frames::Plane(*fused[0], p), b = stage_frames::Plane(*fused[1], p);
      worst = std::min(worst, cv::norm(a, b, cv::NORM_INF) == 0.0 ? 1e9 : cv::PSNR(a, b));
    }
    std::printf("frame %d: %s ratios, %.1f dB from those made from it\n", f, between ? "the last" : "new", worst);
    if (between) {
      EXPECT_GT(worst, 40.0);
    }
    mixed.copyTo(last);
  }
}

}  // namespace
