// The failure recovery as scripted runs: attempt limits and kinds, the
// re-identification threshold, the search radius, and re-identification
// choosing the subject over a look-alike after another person crossed; and
// a drawn box's picture against what the box holds later.
#include <gtest/gtest.h>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>

#include "bva/reid/roi_reid.h"
#include "bva/stapleLt/appearance.h"
#include "bva/stapleLt/failure_recovery.h"
#include "bva_test_models.h"
#include "figure_scene.h"
#include "llog_testing/log_capture.h"
#include "scripted_detectors.h"

namespace {

using bva::ObjectDetection;
using bva::staplelt::FailureRecovery;
using bva::testing::ProgrammedDetector;

ObjectDetection Detection(const std::string& label, cv::Rect2d box, float score = 0.9f) {
  ObjectDetection d;
  d.label = label;
  d.class_id = label == "person" ? 0 : 1;
  d.score = score;
  d.box = box;
  return d;
}

const cv::Mat kFrame(400, 400, CV_8UC3, cv::Scalar::all(120));
const cv::Rect2d kBox(180, 150, 40, 100);

// All of OpenCV's lines for one test.
class Verbose {
 public:
  Verbose() : saved_(cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_INFO)) {}
  ~Verbose() { cv::utils::logging::setLogLevel(saved_); }

 private:
  cv::utils::logging::LogLevel saved_;
};

struct Scripted {
  std::shared_ptr<ProgrammedDetector> detector = std::make_shared<ProgrammedDetector>();
  std::shared_ptr<bva::testing::ProgrammedReID> reid = std::make_shared<bva::testing::ProgrammedReID>();
  std::shared_ptr<FailureRecovery> recovery;
  std::shared_ptr<bva::StapleTracker> tracker = std::make_shared<bva::StapleTracker>();

  explicit Scripted(const std::string& label) {
    recovery = std::make_shared<FailureRecovery>(detector, reid, label);
    EXPECT_EQ(recovery->Init(kFrame, {Detection(label, kBox)}, 0), 0);
    EXPECT_EQ(tracker->Init(kFrame, kBox), 0);
  }
  int Recover(cv::Rect2d& box) {
    std::vector<ObjectDetection> list;
    int index = -1;
    return recovery->Recover(tracker, kFrame, list, box, index);
  }
};

TEST(FailureRecovery, ALostTargetGetsOneHundredAndFiftyOneDetectorAttempts) {
  Verbose verbose;
  Scripted run("car");
  EXPECT_EQ(run.recovery->DetectFailure(kFrame, kBox, 31), 1);
  for (int k = 0; k < 150; k++) {
    cv::Rect2d box = kBox;
    ASSERT_EQ(run.Recover(box), 35) << k;
    EXPECT_EQ(box, kBox);
  }
  llog_testing::LogCapture log;
  cv::Rect2d box = kBox;
  EXPECT_EQ(run.Recover(box), 34);
  EXPECT_EQ(run.Recover(box), 34);
  const std::string text = log.text();
  EXPECT_NE(text.find("keep failure recovery 151 times, max 150 times, but fail."), std::string::npos) << text;
  EXPECT_NE(text.find("keep failure recovery 1 times, max 0 times, but fail."), std::string::npos) << text;
  EXPECT_EQ(run.detector->Calls(), 151);
  EXPECT_EQ(run.recovery->DetectFailure(kFrame, kBox, 31), 5);
}

TEST(FailureRecovery, AnOcclusionTriesTheTrackerThreeTimesThenTheDetector) {
  Scripted run("car");
  EXPECT_EQ(run.recovery->DetectFailure(kFrame, kBox, 32), 2);
  const int kinds[] = {2, 2, 4};
  for (int k = 0; k < 3; k++) {
    cv::Rect2d box = kBox;
    ASSERT_EQ(run.Recover(box), 35);
    EXPECT_EQ(run.recovery->Kind(), kinds[k]) << k;
  }
  EXPECT_EQ(run.recovery->Attempts(), 3);
  // Kind 4 counts on from 3 and gives up after the attempt checked at 150.
  int calls = 3;
  cv::Rect2d box = kBox;
  while (run.Recover(box) == 35) calls++;
  EXPECT_EQ(calls + 1, 151);
  EXPECT_EQ(run.recovery->Kind(), 5);
}

TEST(FailureRecovery, OtherLabelsNeverReachKindThreeNorKeepAReference) {
  for (const int status : {31, 32}) {
    Scripted run("car");
    EXPECT_EQ(run.recovery->DetectFailure(kFrame, kBox, status), status == 31 ? 1 : 2);
    EXPECT_TRUE(run.recovery->ReferenceFrame().empty());
    EXPECT_EQ(run.recovery->PersonTracks(), nullptr);
    bool near = true;
    cv::Rect2d box = kBox;
    EXPECT_EQ(run.recovery->CheckOcclusion(kFrame, box, near), 0);
    EXPECT_TRUE(near);  // untouched
    EXPECT_EQ(run.detector->Calls(), 0);
  }
  Scripted person("person");
  EXPECT_FALSE(person.recovery->ReferenceFrame().empty());
  EXPECT_EQ(person.recovery->ReferenceBox(), cv::Rect(180, 150, 40, 100));
}

// The rule takes the shipped network's own threshold (it scores people
// 0.45-0.74 on real photographs).
TEST(FailureRecovery, TheSingleDetectionRuleNeedsAScoreAboveTheNetworksThreshold) {
  for (const float score : {0.35f, 0.36f}) {
    Scripted run("car");
    run.recovery->DetectFailure(kFrame, kBox, 31);
    // Far from the box: only the single-detection rule can take it.
    run.detector->Push({Detection("car", {20, 20, 40, 100}, score)});
    cv::Rect2d box = kBox;
    EXPECT_EQ(run.Recover(box), score > bva::kRecoveryMinScore ? 0 : 35) << score;
  }
}

// Re-identification distances of 0.19999999 are accepted, the float nearest
// 0.2 (0.200000003) is not.
TEST(FailureRecovery, TheReidentificationThresholdIsComparedAsAFloatAgainstADouble) {
  const cv::Rect2d candidate(190, 150, 40, 100);
  for (const float distance : {0.2f, 0.19999999f}) {
    Scripted run("person");
    run.detector->Push({});  // the failure check's detection
    EXPECT_EQ(run.recovery->DetectFailure(kFrame, kBox, 36), 3);
    run.detector->Push({Detection("person", candidate), Detection("person", {10, 10, 40, 100}, 0.35f)});
    run.reid->Push((cv::Mat_<float>(1, 1) << distance));
    cv::Rect2d box = kBox;
    const int r = run.Recover(box);
    EXPECT_EQ(run.reid->lastB, std::vector<cv::Rect>{cv::Rect(190, 150, 40, 100)});  // score 0.35 left out
    if (distance == 0.2f) {
      EXPECT_EQ(r, 35);
      EXPECT_EQ(box, kBox);
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(box, candidate);
      EXPECT_EQ(run.recovery->Attempts(), 1);
      EXPECT_EQ(run.recovery->ReferenceBox(), cv::Rect(190, 150, 40, 100));
    }
  }
}

// Without the network the recovery compares looks: on the flat test frame
// every box looks alike, and the one candidate is taken.
TEST(FailureRecovery, AModelThatDidNotLoadIsNeverRun) {
  Scripted run("person");
  run.reid = std::make_shared<bva::testing::ProgrammedReID>(20);
  run.recovery = std::make_shared<FailureRecovery>(run.detector, run.reid, "person");
  ASSERT_EQ(run.recovery->Init(kFrame, {Detection("person", kBox)}, 0), 0);
  run.detector->Push({});
  ASSERT_EQ(run.recovery->DetectFailure(kFrame, kBox, 36), 3);
  run.detector->Push({Detection("person", {190, 150, 40, 100})});
  run.reid->Push((cv::Mat_<float>(1, 1) << 0.f));
  cv::Rect2d box = kBox;
  EXPECT_EQ(run.Recover(box), 0);
  EXPECT_EQ(box, cv::Rect2d(190, 150, 40, 100));
  EXPECT_EQ(run.reid->Calls(), 0);
}

// After the tracker attempts: more than five detections shrink the search
// radius from 1.5 to 0.5 diagonals (the diagonal here is about 108 pixels).
TEST(FailureRecovery, ManyDetectionsShrinkTheSearchRadius) {
  const cv::Rect2d near(280, 150, 40, 100);  // 100 pixels from the box
  for (const int count : {5, 6}) {
    Scripted run("car");
    run.recovery->DetectFailure(kFrame, kBox, 32);
    cv::Rect2d box = kBox;
    for (int k = 0; k < 3; k++) ASSERT_EQ(run.Recover(box), 35);
    ASSERT_EQ(run.recovery->Kind(), 4);
    std::vector<ObjectDetection> list{Detection("car", near)};
    for (int k = 1; k < count; k++) list.push_back(Detection("car", {0, 300.0 - 20 * k, 40, 100}));
    run.detector->Push(list);
    std::vector<ObjectDetection> out;
    int index = -1;
    const int r = run.recovery->Recover(run.tracker, kFrame, out, box, index);
    if (count == 5) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(box, near);
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(index, 0);
    } else {
      EXPECT_EQ(r, 35);
      EXPECT_EQ(box, kBox);
    }
  }
}

// The subject (red) with a look-alike in blue standing close; another person
// crosses in front of the subject. After the crossing the tracker's box sits
// on the look-alike; re-identification against the reference taken before
// finds the subject again.
TEST(FailureRecovery, ReidentificationPicksTheSubjectOverTheLookAlike) {
  const bva::testing::FigureScene scene = bva::testing::LookAlikeClose();
  auto detector = std::make_shared<bva::testing::FigureDetector>(scene);
  auto reid = std::make_shared<bva::MNNRoiReID>(bva::testing::ModelPath("reid.mnn"), bva::RoiReIDConfig(""));
  ASSERT_EQ(reid->GetStatus(), 0);
  FailureRecovery recovery(detector, reid, "person");
  std::vector<ObjectDetection> first;
  detector->SetFrame(0);
  detector->Detect(scene.Render(0), first, true);
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(recovery.Init(scene.Render(0), first, 0), 0);
  const int after = 50;
  detector->SetFrame(after);
  const cv::Mat frame = scene.Render(after);
  const cv::Rect2d lookAlike = scene.Box(1, after);
  EXPECT_EQ(recovery.DetectFailure(frame, lookAlike, 36), 3);
  cv::Rect2d box = lookAlike;
  std::vector<ObjectDetection> out;
  int index = -1;
  EXPECT_EQ(recovery.Recover(nullptr, frame, out, box, index), 0);
  EXPECT_EQ(box, scene.Box(0, after));
  const cv::Rect2d b = scene.Box(0, after);
  EXPECT_EQ(recovery.ReferenceBox(), cv::Rect(int(b.x), int(b.y), int(b.width), int(b.height)));
}

}  // namespace

namespace {

// A drawn picture against what a box holds later: the same picture matches,
// also moved and grown (the box is scaled to the drawn size); the pattern
// gone (a plain patch of the same colours) or another look (other colours)
// does not; a drawn picture without a pattern (a plain patch) is compared by
// its look alone.
TEST(DrawnPicture, ABoxMatchesWhatWasDrawnUntilItsPatternOrLookIsGone) {
  cv::Mat frame(200, 300, CV_8UC3, cv::Scalar(90, 120, 100));
  cv::Mat stripes(60, 30, CV_8UC3);
  for (int r = 0; r < stripes.rows; r++)
    stripes.row(r).setTo((r / 6) % 2 ? cv::Scalar(40, 40, 200) : cv::Scalar(220, 220, 220));
  stripes.copyTo(frame(cv::Rect(40, 50, 30, 60)));
  bva::staplelt::DrawnPicture drawn;
  EXPECT_TRUE(drawn.Empty());
  EXPECT_TRUE(drawn.Matches(frame, {40, 50, 30, 60}));  // nothing drawn yet
  drawn.Take(frame, {40, 50, 30, 60});
  ASSERT_FALSE(drawn.Empty());
  EXPECT_TRUE(drawn.Matches(frame, {40, 50, 30, 60}));
  EXPECT_GT(drawn.Correlation(frame, {40, 50, 30, 60}), 0.99);
  EXPECT_LT(drawn.LookDistance(frame, {40, 50, 30, 60}), 0.01);
  cv::Mat later(frame.size(), frame.type(), cv::Scalar(90, 120, 100));
  cv::Mat grown;
  cv::resize(stripes, grown, {45, 90}, 0, 0, cv::INTER_NEAREST);
  grown.copyTo(later(cv::Rect(150, 60, 45, 90)));
  EXPECT_TRUE(drawn.Matches(later, {150, 60, 45, 90}));
  // The pattern gone: the box on the plain background, or on a patch of
  // the stripes' mean colour.
  EXPECT_FALSE(drawn.Matches(later, {40, 50, 30, 60}));
  cv::Mat plain = frame.clone();
  plain(cv::Rect(40, 50, 30, 60)).setTo(cv::mean(stripes));
  EXPECT_FALSE(drawn.Matches(plain, {40, 50, 30, 60}));
  // The same pattern in other colours.
  cv::Mat other = frame.clone();
  cv::Mat green = stripes.clone();
  for (int r = 0; r < green.rows; r++)
    green.row(r).setTo((r / 6) % 2 ? cv::Scalar(20, 60, 20) : cv::Scalar(60, 230, 60));
  green.copyTo(other(cv::Rect(40, 50, 30, 60)));
  EXPECT_GT(drawn.Correlation(other, {40, 50, 30, 60}), 0.5);
  EXPECT_FALSE(drawn.Matches(other, {40, 50, 30, 60}));
  // A box outside the frame holds nothing of it.
  EXPECT_FALSE(drawn.Matches(frame, {400, 300, 30, 60}));
  // Drawn on the plain background: its look decides.
  bva::staplelt::DrawnPicture wall;
  wall.Take(frame, {200, 20, 40, 60});
  EXPECT_TRUE(wall.Matches(later, {220, 10, 40, 40}));
  EXPECT_FALSE(wall.Matches(other, {40, 50, 30, 60}));
}

}  // namespace
