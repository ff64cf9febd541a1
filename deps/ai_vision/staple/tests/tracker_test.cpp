// The tracker on a block-textured square over noise: followed as it moves
// and grows, frozen while covered, lost when it leaves, and its refusals.
#include <gtest/gtest.h>

#include <cstdio>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>

#include "bva/staple/staple_tracker.h"
#include "bva/staple/translation_filter.h"
#include "staple_scene.h"

namespace {

using staple_test::CentreError;
using staple_test::Scene;

// OpenCV's log level for one test, restored after.
class LogLevel {
 public:
  explicit LogLevel(cv::utils::logging::LogLevel level) : saved_(cv::utils::logging::setLogLevel(level)) {}
  ~LogLevel() { cv::utils::logging::setLogLevel(saved_); }

 private:
  cv::utils::logging::LogLevel saved_;
};

TEST(StapleTracker, AreasOfATargetFollowTheGivenExample) {
  bva::StapleTracker tracker;
  const cv::Mat frame(960, 1920, CV_8UC3, cv::Scalar::all(100));
  ASSERT_EQ(tracker.Init(frame, {500, 400, 100, 60}), 0);
  const bva::StapleGeometry g = tracker.Geometry();
  EXPECT_EQ(g.background, cv::Size(180, 140));
  EXPECT_EQ(g.foreground, cv::Size(84, 44));
  EXPECT_NEAR(g.areaFactor, 0.9449, 1e-4);
  EXPECT_EQ(g.normalisedBackground, cv::Size(170, 132));
  EXPECT_EQ(g.filter, cv::Size(42, 33));
  EXPECT_EQ(g.normalisedTarget, cv::Size(95, 57));
  EXPECT_EQ(g.span, cv::Size(75, 75));
  EXPECT_EQ(g.colourSearch, cv::Size(169, 131));
  EXPECT_EQ(tracker.TranslationFilter().FilterSize(), cv::Size(42, 33));
  EXPECT_EQ(tracker.TrainingCount(), 1);
}

TEST(StapleTracker, FollowsAMovingGrowingSquare) {
  const Scene scene;
  const cv::Mat bg = scene.background(), tex = scene.texture();
  bva::StapleTracker tracker;
  cv::Rect2d box = scene.box(0);
  ASSERT_EQ(tracker.Init(scene.render(0, bg, tex), box), 0);
  double worst = 0;
  for (int i = 1; i < scene.frames; i++) {
    const int status = tracker.Update(scene.render(i, bg, tex), box);
    EXPECT_EQ(status, 0) << "frame " << i;
    worst = std::max(worst, CentreError(box, scene.box(i)));
  }
  EXPECT_LT(worst, 4.0);
  // It grew by about 10 %, and the box followed within a few scale steps.
  EXPECT_NEAR(box.width / scene.box(scene.frames - 1).width, 1.0, 0.08);
}

TEST(StapleTracker, ACoveredTargetFreezesTheModelsAndIsFoundAgain) {
  const Scene scene;
  const cv::Mat bg = scene.background(), tex = scene.texture();
  bva::StapleTracker tracker;
  cv::Rect2d box = scene.box(0);
  ASSERT_EQ(tracker.Init(scene.render(0, bg, tex), box), 0);
  const cv::Mat still = scene.render(0, bg, tex);
  for (int i = 0; i < 8; i++) ASSERT_EQ(tracker.Update(still, box), 0);
  // A saturated blue card larger than the square covers it.
  cv::Mat covered = still.clone();
  const cv::Rect2d t = scene.box(0);
  covered(cv::Rect(int(t.x) - 12, int(t.y) - 12, int(t.width) + 24, int(t.height) + 24)).setTo(cv::Scalar(220, 60, 20));
  const cv::Rect2d before = box;
  const cv::Mat numerator = tracker.TranslationFilter().Numerators()[5].clone();
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(tracker.Update(covered, box), 32) << i;
    EXPECT_EQ(box, before);
    EXPECT_EQ(cv::norm(tracker.TranslationFilter().Numerators()[5], numerator, cv::NORM_INF), 0.0);
  }
  // Uncovered, it tracks the square again.
  int status = -1;
  for (int i = 0; i < 3; i++) status = tracker.Update(still, box);
  EXPECT_EQ(status, 0);
  EXPECT_LT(CentreError(box, t), 3.0);
}

TEST(StapleTracker, ATargetThatLeavesIsLost) {
  const Scene scene;
  const cv::Mat bg = scene.background(), tex = scene.texture();
  bva::StapleTracker tracker;
  cv::Rect2d box = scene.box(0);
  ASSERT_EQ(tracker.Init(scene.render(0, bg, tex), box), 0);
  const cv::Mat still = scene.render(0, bg, tex);
  for (int i = 0; i < 8; i++) ASSERT_EQ(tracker.Update(still, box), 0);
  // The square is gone; the surroundings keep their colours.
  EXPECT_EQ(tracker.Update(bg, box), 31);
}

TEST(StapleTracker, RefusalsAndTheirLogLines) {
  const LogLevel level(cv::utils::logging::LOG_LEVEL_WARNING);
  const cv::Mat frame(320, 640, CV_8UC3, cv::Scalar::all(90));
  struct Case {
    const char* name;
    cv::Mat frame;
    cv::Rect2d box;
    const char* line;
  };
  const Case cases[] = {
      {"empty frame", cv::Mat(), {10, 10, 40, 40}, "staple tracking init is failed."},
      {"one-channel frame", cv::Mat(320, 640, CV_8UC1, cv::Scalar(90)), {10, 10, 40, 40},
       "staple tracking init is failed."},
      {"6 x 4", frame, {10, 10, 6, 4}, "object bbox is too small."},
  };
  for (const Case& c : cases) {
    bva::StapleTracker tracker;
    testing::internal::CaptureStderr();
    EXPECT_EQ(tracker.Init(c.frame, c.box), 34) << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.line), std::string::npos) << c.name << ": " << err;
    EXPECT_TRUE(tracker.TranslationFilter().Numerators().empty()) << c.name;
  }
  bva::StapleTracker tracker;
  EXPECT_EQ(tracker.Init(frame, {10, 10, 6, 4.5}), 0);
  // An update before any initialisation trains nothing.
  bva::StapleTracker fresh;
  cv::Rect2d box(10, 10, 40, 40);
  testing::internal::CaptureStderr();
  EXPECT_EQ(fresh.Update(frame, box), 34);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid fg_area size or bg_area size."), std::string::npos);
  EXPECT_EQ(fresh.TrainingCount(), 0);
  // A one-channel frame after initialisation: 34, no exception, no training.
  bva::StapleTracker started;
  ASSERT_EQ(started.Init(frame, box), 0);
  const cv::Mat grey(320, 640, CV_8UC1, cv::Scalar(90));
  EXPECT_EQ(started.Update(grey, box), 34);
  EXPECT_EQ(started.TrainingCount(), 1);
  // A box left of the frame is refused; x at the frame's width is accepted.
  cv::Rect2d left(-0.5, 10, 40, 40);
  testing::internal::CaptureStderr();
  EXPECT_EQ(started.Update(frame, left), 34);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("invalid out box."), std::string::npos);
  EXPECT_EQ(started.TrainingCount(), 2);  // still trained at the last position
  cv::Rect2d edge(640, 10, 40, 40);
  EXPECT_NE(started.Update(frame, edge), 34);
}

TEST(StapleTracker, NoLinesWhenOpenCVsLogIsSilent) {
  const LogLevel level(cv::utils::logging::LOG_LEVEL_SILENT);
  bva::StapleTracker tracker;
  testing::internal::CaptureStderr();
  EXPECT_EQ(tracker.Init(cv::Mat(), {10, 10, 40, 40}), 34);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(StapleTracker, CandidateVerificationAndReseat) {
  const Scene scene;
  const cv::Mat bg = scene.background(), tex = scene.texture();
  const cv::Mat still = scene.render(0, bg, tex);
  bva::StapleTracker tracker;
  cv::Rect2d box = scene.box(0);
  ASSERT_EQ(tracker.Init(still, box), 0);
  for (int i = 0; i < 4; i++) tracker.Update(still, box);
  float apce = 0, peak = 0;
  EXPECT_EQ(tracker.VerifyCandidate(still, scene.box(0), apce, peak), 0);
  EXPECT_GT(apce, 6.0f);
  const float targetApce = apce;
  // Elsewhere on the noise the response is much weaker; on a blank frame it
  // fails the minima.
  tracker.VerifyCandidate(bg, cv::Rect2d(400, 200, 48, 48), apce, peak);
  EXPECT_LT(apce, targetApce / 2);
  const cv::Mat blank(bg.size(), CV_8UC3, cv::Scalar::all(100));
  EXPECT_EQ(tracker.VerifyCandidate(blank, scene.box(0), apce, peak), 31);
  // Re-seated on the square where it now stands.
  const cv::Mat moved = scene.render(30, bg, tex);
  bool fromScratch = true;
  EXPECT_EQ(tracker.Reinit(moved, scene.box(30), fromScratch), 0);
  cv::Rect2d next = scene.box(30);
  EXPECT_EQ(tracker.Update(scene.render(31, bg, tex), next), 0);
  EXPECT_LT(CentreError(next, scene.box(31)), 4.0);
  // The basic step follows too, and shrinks its box at the left edge.
  cv::Rect2d basic = scene.box(31);
  EXPECT_EQ(tracker.UpdateBasic(scene.render(32, bg, tex), basic), 0);
  EXPECT_LT(CentreError(basic, scene.box(32)), 6.0);
}

}  // namespace
