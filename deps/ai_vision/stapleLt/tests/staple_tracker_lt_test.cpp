// The long-term tracker: the field of view in closed form, the "unknown"
// mode's lost limit without the detector, re-detection every six frames,
// and the smoothed field of view on a figure that walks closer.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/core/utils/logger.hpp>

#include "bva/geometry/box_geometry.h"
#include "bva/stapleLt/staple_tracker_lt.h"
#include "figure_scene.h"
#include "llog_testing/log_capture.h"
#include "scripted_detectors.h"

namespace {

using bva::testing::FigureDetector;
using bva::testing::FigureScene;
using bva::testing::Walk;

class Verbose {
 public:
  Verbose() : saved_(cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_INFO)) {}
  ~Verbose() { cv::utils::logging::setLogLevel(saved_); }

 private:
  cv::utils::logging::LogLevel saved_;
};

// The application's controller: 35 to 150 degrees, 400 x 400.
std::shared_ptr<bva::FOVController> Controller(float fov = 60.f) {
  auto c = std::make_shared<bva::FOVController>();
  c->maxFovDeg = 150.f;
  c->minFovDeg = 35.f;
  c->fovDeg = fov;
  c->frameWidth = 400;
  c->frameHeight = 400;
  return c;
}

double ClosedFov(double fov, double ratio) { return std::atan(std::tan(fov * CV_PI / 360) * ratio / 0.5) * 360 / CV_PI; }

TEST(TrackedLabels, TheTableAndItsTwoSpecialLabels) {
  EXPECT_EQ(bva::TrackedLabels(),
            (std::map<int, std::string>{{-1, "unknown"}, {0, "person"}, {1, "car"}, {2, "dog"}}));
  EXPECT_STREQ(bva::kLabelUnknown, "unknown");
  EXPECT_STREQ(bva::kLabelPerson, "person");
}

TEST(FieldOfView, TheControllerSizesTheViewByTheBox) {
  const double nan = std::nan("");
  const struct {
    int mode;
    cv::Rect2d box;
    double ratio;
  } kCases[] = {{2, {0, 0, 40, 100}, 0.25},  {2, {0, 0, 120, 100}, 0.3}, {2, {0, 0, 110, 100}, 0.25},
                {0, {0, 0, 40, 100}, 0.1},   {1, {0, 0, 120, 100}, 0.25}, {2, {0, 0, nan, 100}, 0.5}};
  for (const auto& c : kCases) {
    auto fc = Controller();
    fc->mode = c.mode;
    const float got = fc->ComputeFov(c.box);
    EXPECT_NEAR(got, ClosedFov(60, c.ratio), 2e-4) << c.mode << " " << c.box;
    EXPECT_EQ(fc->GetFov(), got);
  }
  auto fc = Controller();
  EXPECT_NEAR(fc->ComputeFov({0, 0, 40, 100}), 32.204, 1e-3);
}

TEST(FieldOfView, TheSmootherClampsItsOutputAndWeighsJumps) {
  bva::FovSmoother s;
  float v = 150.f, lo = 35.f, n = 1000.f;
  s.SetMax(v);
  s.SetMin(lo);
  s.SetNoiseScale(n);
  float z = 32.204f;
  EXPECT_EQ(s.Filter(z), 35.f);
  EXPECT_FLOAT_EQ(s.Value(), 32.204f);  // the stored value is not clamped
  bva::FovSmoother t;
  z = 53.130f;
  EXPECT_FLOAT_EQ(t.Filter(z), 53.130f);
  z = 60.f;
  EXPECT_NEAR(t.Filter(z), 53.265, 1e-3);
}

TEST(StapleTrackerLt, TheUnknownModeNeverRunsTheDetectorAndGivesUpAfterTenLostFrames) {
  Verbose verbose;
  FigureScene scene({{cv::Scalar(40, 40, 210), Walk({180, 150, 40, 100}, {180, 150, 40, 100}, 0, 1), 3}});
  auto detector = std::make_shared<FigureDetector>(scene);
  bva::StapleTrackerLt tracker(detector, Controller(), nullptr);
  const cv::Mat seen = scene.Render(0);
  cv::Rect2d box = scene.Box(0, 0);
  ASSERT_EQ(tracker.Init(seen, box, "unknown"), 0);
  EXPECT_EQ(tracker.Recovery(), nullptr);
  ASSERT_EQ(tracker.Update(seen, box), 0);
  // A frame the short-term tracker cannot read fails at once.
  cv::Rect2d kept = box;
  EXPECT_EQ(tracker.Update(cv::Mat(400, 400, CV_8UC1, cv::Scalar(9)), kept), 34);
  EXPECT_EQ(tracker.MissCount(), 0);
  const cv::Mat blank(400, 400, CV_8UC3, cv::Scalar::all(0));
  for (int k = 1; k <= 9; k++) {
    cv::Rect2d b = box;
    ASSERT_EQ(tracker.Update(blank, b), 0) << k;
    EXPECT_EQ(tracker.MissCount(), k);
  }
  {
    llog_testing::LogCapture log;
    cv::Rect2d b = box;
    EXPECT_EQ(tracker.Update(blank, b), 34);
    b = box;
    EXPECT_EQ(tracker.Update(blank, b), 34);
    EXPECT_NE(log.text().find("the tracker gives up: the drawn area was lost 10 frames in a row"), std::string::npos);
    EXPECT_NE(log.text().find("the tracker gives up: the drawn area was lost 11 frames in a row"), std::string::npos);
    EXPECT_EQ(tracker.FailureReason(), "the drawn area was lost 11 frames in a row");
  }
  // One tracked frame resets the count.
  box = scene.Box(0, 0);
  ASSERT_EQ(tracker.Update(seen, box), 0);
  EXPECT_EQ(tracker.MissCount(), 0);
  cv::Rect2d b = box;
  EXPECT_EQ(tracker.Update(blank, b), 0);
  EXPECT_EQ(tracker.MissCount(), 1);
  EXPECT_EQ(detector->Calls(), 0);
}

// The score is the short-term tracker's last peak: 0 until the first
// update, high on the target, low on a blank frame.
TEST(StapleTrackerLt, TheScoreIsTheLastPeakOfTheShortTermTracker) {
  FigureScene scene({{cv::Scalar(40, 40, 210), Walk({180, 150, 40, 100}, {200, 150, 40, 100}, 0, 10), 3}});
  bva::StapleTrackerLt tracker(nullptr, Controller(), nullptr);
  bva::Tracker& base = tracker;
  EXPECT_EQ(base.score(), 0.f);
  cv::Rect2d box = scene.Box(0, 0);
  ASSERT_EQ(tracker.Init(scene.Render(0), box, "unknown"), 0);
  EXPECT_EQ(base.score(), 0.f);
  float onTarget = 0;
  for (int f = 1; f <= 5; f++) {
    ASSERT_EQ(tracker.Update(scene.Render(f), box), 0) << f;
    EXPECT_GT(base.score(), 0.f) << f;
    onTarget = base.score();
  }
  cv::Rect2d b = box;
  tracker.Update(cv::Mat(400, 400, CV_8UC3, cv::Scalar::all(0)), b);
  EXPECT_LT(base.score(), onTarget);
}

// A person's box is also checked against the detections on every tracked
// frame (it is never reported on someone else).
TEST(StapleTrackerLt, ReDetectionRunsEverySixTrackedFrames) {
  for (const std::string label : {"car", "person"}) {
    bva::testing::Figure f{cv::Scalar(40, 40, 210), Walk({150, 150, 40, 100}, {180, 150, 40, 100}, 0, 30), 3};
    f.label = label;
    FigureScene scene({f});
    auto detector = std::make_shared<FigureDetector>(scene);
    bva::StapleTrackerLt tracker(detector, Controller(), nullptr);
    cv::Rect2d box = scene.Box(0, 0);
    ASSERT_EQ(tracker.Init(scene.Render(0), box, label), 0) << label;
    EXPECT_EQ(detector->Calls(), 1);
    const int perRedetect = label == "person" ? 2 : 1;
    const int perFrame = label == "person" ? 1 : 0;
    for (int i = 1; i <= 13; i++) {
      detector->SetFrame(i);
      ASSERT_EQ(tracker.Update(scene.Render(i), box), 0) << label << " " << i;
      EXPECT_EQ(detector->Calls(), 1 + perFrame * i + perRedetect * (i / 6)) << label << " " << i;
      EXPECT_GT(bva::BoxIoU(box, scene.Box(0, i)), 0.6) << label << " " << i;
    }
  }
}

TEST(StapleTrackerLt, InitOnAPersonOverlappingByExactlyOneTenthFails) {
  Verbose verbose;
  auto detector = std::make_shared<bva::testing::ProgrammedDetector>();
  bva::ObjectDetection d;
  d.label = "person";
  d.score = 0.9f;
  d.box = {80, 0, 120, 100};  // IoU 0.1 with the box below
  detector->Push({d});
  bva::StapleTrackerLt tracker(detector, Controller(), nullptr);
  llog_testing::LogCapture log;
  EXPECT_EQ(tracker.Init(cv::Mat(400, 400, CV_8UC3, cv::Scalar::all(90)), {0, 0, 100, 100}, "person"), 34);
  EXPECT_NE(log.text().find("IOU is too small."), std::string::npos);
  EXPECT_NE(log.text().find("failed to init tracker."), std::string::npos);
  cv::Rect2d box(0, 0, 100, 100);
  EXPECT_EQ(tracker.Update(cv::Mat(400, 400, CV_8UC3, cv::Scalar::all(90)), box), 34);
}

// A car seen at one place, then ten frames of nothing (the view goes black),
// then the car elsewhere: the tracker recovers onto the detection and counts
// towards the next re-detection from 0.
TEST(StapleTrackerLt, ARecoveredTargetRestartsOnItsDetection) {
  bva::testing::Figure f{cv::Scalar(40, 40, 210), [](int i) {
                           if (i < 10) return cv::Rect2d(100, 150, 40, 100);
                           if (i < 20) return cv::Rect2d(0, 0, 0, 0);
                           return cv::Rect2d(230, 150, 40, 100);
                         },
                         3};
  f.label = "car";
  FigureScene scene({f});
  auto detector = std::make_shared<FigureDetector>(scene);
  bva::StapleTrackerLt tracker(detector, Controller(), nullptr);
  cv::Rect2d box = scene.Box(0, 0);
  ASSERT_EQ(tracker.Init(scene.Render(0), box, "car"), 0);
  for (int i = 1; i < 10; i++) {
    detector->SetFrame(i);
    ASSERT_EQ(tracker.Update(scene.Render(i), box), 0) << i;
  }
  const cv::Mat black(400, 400, CV_8UC3, cv::Scalar::all(0));
  for (int i = 10; i < 20; i++) {
    detector->SetFrame(i);
    EXPECT_EQ(tracker.Update(black, box), 35) << i;
    EXPECT_TRUE(tracker.Recovering());
  }
  detector->SetFrame(20);
  ASSERT_EQ(tracker.Update(scene.Render(20), box), 0);
  EXPECT_FALSE(tracker.Recovering());
  EXPECT_EQ(box, scene.Box(0, 20));
  const int calls = detector->Calls();
  for (int i = 21; i <= 26; i++) {
    detector->SetFrame(i);
    ASSERT_EQ(tracker.Update(scene.Render(i), box), 0) << i;
    EXPECT_EQ(detector->Calls(), calls + (i == 26 ? 1 : 0)) << i;
  }
  EXPECT_GT(bva::BoxIoU(box, scene.Box(0, 26)), 0.8);
}

// A figure walking towards the camera: 60 x 150 growing to 120 x 300 (the
// field of view widens once the box is taller than half the view).
TEST(StapleTrackerLt, TheFieldOfViewFollowsTheBoxSmoothlyWithinItsLimits) {
  FigureScene scene({{cv::Scalar(40, 40, 210), Walk({170, 120, 60, 150}, {140, 50, 120, 300}, 0, 80), 3}});
  auto controller = Controller(60.f);
  bva::StapleTrackerLt tracker(nullptr, controller, nullptr);
  cv::Rect2d box = scene.Box(0, 0);
  ASSERT_EQ(tracker.Init(scene.Render(0), box, "unknown"), 0);
  EXPECT_EQ(tracker.GetFov(), 60.f);
  // Each frame the measurement is the view under which the tracked box
  // (sized by its height, being tall) fills half the frame at the current
  // field of view; the output moves towards it by a small gain.
  float previous = tracker.GetFov();
  for (int i = 1; i <= 80; i++) {
    ASSERT_EQ(tracker.Update(scene.Render(i), box), 0) << i;
    const float fov = tracker.GetFov();
    EXPECT_GE(fov, 35.f);
    EXPECT_LE(fov, 150.f);
    EXPECT_EQ(controller->GetFov(), fov);
    const double measured = ClosedFov(previous, box.height / 400);
    if (i == 1) {
      EXPECT_NEAR(fov, measured, 1e-3);  // the smoother's first value
    } else {
      EXPECT_GE((fov - previous) * (measured - previous), 0.0) << i;
      EXPECT_LE(std::abs(fov - previous), 0.2 * std::abs(measured - previous) + 1e-4) << i;
    }
    previous = fov;
  }
}

}  // namespace
