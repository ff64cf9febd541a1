// The subject tracker: picking the subject, the default box, the point test's
// margin, its log lines, rebuilding, the debug image, and a scripted walk in
// which another person crosses in front of the subject, with the model files
// and without them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <opencv2/imgcodecs.hpp>

#include "bva/geometry/box_geometry.h"
#include "bva_test_models.h"
#include "fcp/base_tracker.h"
#include "figure_scene.h"
#include "llog_testing/log_capture.h"
#include "scripted_detectors.h"
#include "llog_testing/scratch_folder.h"

namespace {

using bva::testing::FigureScene;
using bva::testing::Walk;
using llog_testing::occurrences;

constexpr float kDeg = float(CV_PI / 180);

class SubjectTracker : public fcp::BaseTracker {
 public:
  std::shared_ptr<bva::Detector> detector;  // the scripted one, or null for the model's
  int onInit = 0;
  std::vector<double> traced;
  int OnInit() override { return onInit; }
  void OnTraced(double time) override { traced.push_back(time); }

 protected:
  std::shared_ptr<bva::Detector> MakeDetector() override {
    return detector ? detector : BaseTracker::MakeDetector();
  }
};

// The application's parameters; the model files in the fixture folder, or
// names that do not exist.
fcp::BaseTracker::TrackerParam Param(bool models) {
  fcp::BaseTracker::TrackerParam p;
  p.reidModelPath = bva::testing::ModelPath(models ? "reid.mnn" : "missing_reid.mnn");
  p.detectModelPath = bva::testing::ModelPath(models ? "detector.mnn" : "missing_detector.mnn");
  p.minFov = 35 * kDeg;
  p.maxFov = 150 * kDeg;
  p.initFov = 60 * kDeg;
  return p;
}

bva::ObjectDetection Detection(const std::string& label, cv::Rect2d box) {
  bva::ObjectDetection d;
  d.label = label;
  d.score = 0.9f;
  d.box = box;
  return d;
}

const cv::Mat kView = FigureScene({{cv::Scalar(40, 40, 210), Walk({172, 134, 40, 100}, {172, 134, 40, 100}, 0, 1), 3}})
                          .Render(0);

TEST(SubjectTracker, WithoutModelsTheDrawnAreaIsFollowedAndEachMissingModelIsNamedOncePerInit) {
  SubjectTracker t;
  EXPECT_FALSE(t.IsDebugDump());
  llog_testing::LogCapture log;
  ASSERT_EQ(t.Init(Param(false)), 0);
  EXPECT_TRUE(t.Trace(0.0, kView));
  EXPECT_EQ(t.GetRect(), cv::Rect2d(172, 134, 40, 100));
  EXPECT_EQ(t.GetLabel(), "unknown");
  EXPECT_TRUE(t.Trace(1.0, kView));
  const auto detector = t.GetDetector();
  EXPECT_EQ(detector->GetStatus(), 20);
  ASSERT_EQ(t.Init(Param(false)), 0);
  EXPECT_NE(t.GetDetector(), detector);
  const std::string text = log.text();
  EXPECT_EQ(occurrences(text, "missing_detector.mnn did not load (status 20)"), 2u) << text;
  EXPECT_EQ(occurrences(text, "missing_reid.mnn did not load (status 20)"), 2u) << text;
  EXPECT_EQ(occurrences(text, " W base_tracker.cpp:"), 4u) << text;
  EXPECT_EQ(occurrences(text, "detect object is empty!"), 1u);
  EXPECT_EQ(t.traced, (std::vector<double>{0.0, 1.0}));
  cv::Point2f aim;
  t.Init(Param(false));
  t.SetDefaultRect();
  t.GetTargetPoint(aim);
  EXPECT_FLOAT_EQ(aim.x, 0.48f);
  EXPECT_FLOAT_EQ(aim.y, float((134 + 0.3 * 100) / 400));
}

// The parameters' view range is the tracker's own (35 to 150 degrees, 60 to
// start), which the window and the tool take; the field-of-view controller
// is built from it.
TEST(SubjectTracker, TheParametersDefaultToTheTrackersViewRange) {
  const fcp::BaseTracker::TrackerParam p;
  EXPECT_NEAR(p.minFov / kDeg, 35.0, 1e-4);
  EXPECT_NEAR(p.maxFov / kDeg, 150.0, 1e-4);
  EXPECT_NEAR(p.initFov / kDeg, 60.0, 1e-4);
  SubjectTracker t;
  fcp::BaseTracker::TrackerParam q = p;
  q.reidModelPath = bva::testing::ModelPath("missing_reid.mnn");
  q.detectModelPath = bva::testing::ModelPath("missing_detector.mnn");
  ASSERT_EQ(t.Init(q), 0);
  EXPECT_NEAR(t.GetFovController()->minFovDeg, 35.0f, 1e-3f);
  EXPECT_NEAR(t.GetFovController()->maxFovDeg, 150.0f, 1e-3f);
  EXPECT_NEAR(t.GetFovController()->fovDeg, 60.0f, 1e-3f);
}

// Of the detections that hold the expected centre (within the margin), one
// that holds it itself comes first; then the largest.
TEST(SubjectTracker, TheSubjectIsTheLargestDetectionHoldingTheExpectedCentre) {
  const struct {
    const char* name;
    std::vector<bva::ObjectDetection> detections;
    bool found;
    cv::Rect2d rect;
    std::string label;
  } kCases[] = {
      {"equal areas take the first",
       {Detection("person", {180, 150, 40, 100}), Detection("car", {170, 160, 40, 100})},
       true,
       {180, 150, 40, 100},
       "person"},
      {"a larger one later wins",
       {Detection("person", {180, 150, 40, 100}), Detection("dog", {150, 150, 80, 100})},
       true,
       {150, 150, 80, 100},
       "dog"},
      {"within the margin", {Detection("car", {209.5, 150, 40, 100})}, true, {209.5, 150, 40, 100}, "car"},
      // People standing close: the neighbour that holds the centre only
      // within the margin is larger, the one under the centre is the subject.
      {"one under the centre before a larger one within the margin",
       {Detection("person", {205, 140, 44, 110}), Detection("person", {182, 150, 20, 100})},
       true,
       {182, 150, 20, 100},
       "person"},
      {"the larger of two under the centre",
       {Detection("person", {205, 140, 44, 110}), Detection("person", {182, 150, 20, 100}),
        Detection("person", {185, 145, 30, 105})},
       true,
       {185, 145, 30, 105},
       "person"},
      {"width 0 under the centre is never chosen",
       {Detection("person", {195, 150, 0, 100}), Detection("person", {205, 140, 44, 110})},
       true,
       {205, 140, 44, 110},
       "person"},
      {"width 0 is never chosen", {Detection("person", {190, 150, 0, 100})}, false, {}, ""},
      {"nothing holds the centre", {Detection("person", {20, 20, 40, 100})}, false, {}, ""},
      {"no detections", {}, false, {}, ""},
  };
  for (const auto& c : kCases) {
    SubjectTracker t;
    auto detector = std::make_shared<bva::testing::ProgrammedDetector>();
    detector->Push(c.detections);
    t.detector = detector;
    fcp::BaseTracker::TrackerParam p = Param(false);
    p.centerX = p.centerY = 0.5;
    ASSERT_EQ(t.Init(p), 0);
    llog_testing::LogCapture log;
    EXPECT_EQ(t.DetectObject(kView), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(t.GetRect(), c.rect) << c.name;
      EXPECT_EQ(t.GetLabel(), c.label) << c.name;
    } else {
      EXPECT_EQ(t.GetRect(), cv::Rect2d(0, 0, 0, 0)) << c.name;
      EXPECT_NE(log.text().find(c.detections.empty() ? "detect object is empty!" : "can't find object!"),
                std::string::npos)
          << c.name;
    }
  }
}

TEST(SubjectTracker, ThePointTestHasAStrictMarginOfTenPixels) {
  SubjectTracker t;
  ASSERT_EQ(t.Init(Param(false)), 0);
  const cv::Point2f centre(0.5f, 0.5f);  // (200, 200) in the view
  const struct {
    cv::Rect2d rect;
    bool inside;
  } kCases[] = {{{210, 150, 40, 100}, false}, {{209.9, 150, 40, 100}, true}, {{150, 150, 40, 100}, false},
                {{150.1, 150, 40, 100}, true}, {{180, 210, 40, 100}, false}, {{180, 90, 40, 100}, false},
                {{180, 90.1, 40, 100}, true},  {{180, 209.9, 40, 100}, true}};
  for (const auto& c : kCases) EXPECT_EQ(t.CheckContainPoint(centre, c.rect), c.inside) << c.rect;
  llog_testing::LogCapture log;
  t.CheckContainPoint(centre, {210, 150, 40, 100});
  EXPECT_NE(log.text().find(" I base_tracker.cpp:"), std::string::npos);
  EXPECT_NE(log.text().find("point x = 200,y = 200,rect = [40 x 100 from (210, 150)]"), std::string::npos)
      << log.text();
}

TEST(SubjectTracker, AFailedUpdateLogsItsLineAndInitTwiceRebuilds) {
  SubjectTracker t;
  auto detector = std::make_shared<bva::testing::ProgrammedDetector>();
  detector->Push({Detection("person", {180, 150, 40, 100})});  // the pick
  detector->Push({Detection("person", {180, 150, 40, 100})});  // the tracker's start
  t.detector = detector;
  fcp::BaseTracker::TrackerParam p = Param(true);
  p.centerX = p.centerY = 0.5;
  ASSERT_EQ(t.Init(p), 0);
  ASSERT_TRUE(t.Trace(0.0, kView));
  EXPECT_EQ(t.GetLabel(), "person");
  const cv::Rect2d before = t.GetRect();
  {
    llog_testing::LogCapture log;
    EXPECT_FALSE(t.Trace(1.0, cv::Mat(400, 400, CV_8UC1, cv::Scalar(3))));
    EXPECT_NE(log.text().find("tracker update error1"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find(" E base_tracker.cpp:"), std::string::npos);
  }
  EXPECT_EQ(t.GetLastResult(), 34);
  EXPECT_EQ(t.GetRect(), before);
  EXPECT_EQ(t.traced, std::vector<double>{0.0});
  const auto tracker = t.GetTracker();
  const auto reid = t.GetReid();
  const auto fov = t.GetFovController();
  EXPECT_EQ(reid->GetStatus(), 0);
  EXPECT_FLOAT_EQ(fov->maxFovDeg, 150.f * kDeg * 57.29578f);
  EXPECT_EQ(fov->mode, 2);
  EXPECT_EQ(fov->frameWidth, 400);
  t.onInit = 7;
  EXPECT_EQ(t.Init(p), 7);
  EXPECT_NE(t.GetTracker(), tracker);
  EXPECT_NE(t.GetReid(), reid);
  EXPECT_NE(t.GetFovController(), fov);
  EXPECT_EQ(t.GetRect(), cv::Rect2d(0, 0, 0, 0));
  EXPECT_EQ(t.GetLabel(), "");
  // With no subject the next frame starts again from a pick.
  detector->Push({});
  EXPECT_TRUE(t.Trace(2.0, kView));
  EXPECT_EQ(t.GetLabel(), "unknown");
}

// The give-up line names the frame's time (milliseconds) in seconds, for
// each way the tracking ends: the tracker's own failure, and a drawn area
// the detector did not confirm with nobody under it for more than three
// frames in a row.
TEST(SubjectTracker, TheGiveUpLineNamesTheFramesTimeInSeconds) {
  struct Row {
    const char* name;
    std::vector<bva::ObjectDetection> pick;
    std::string why;
  };
  const Row rows[] = {
      {"the tracker fails", {Detection("person", {180, 150, 40, 100})}, "the frame could not be read"},
      {"nobody under the drawn area", {Detection("person", {20, 20, 30, 60})},
       "nobody was detected under the drawn area for 4 frames in a row"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SubjectTracker t;
    auto detector = std::make_shared<bva::testing::ProgrammedDetector>();
    detector->Push(row.pick);
    detector->Push(row.pick);  // a confirmed subject's tracker starts on it
    t.detector = detector;
    fcp::BaseTracker::TrackerParam p = Param(true);
    p.centerX = p.centerY = 0.5;
    ASSERT_EQ(t.Init(p), 0);
    ASSERT_TRUE(t.Trace(15000.0, kView));
    llog_testing::LogCapture log;
    const bool person = t.GetLabel() == "person";
    double time = 15000.0;
    bool going = true;
    for (int f = 1; f <= 10 && going; f++) {
      time = 15000.0 + 100.0 * f;
      going = t.Trace(time, person ? cv::Mat(400, 400, CV_8UC1, cv::Scalar(3)) : kView);
    }
    ASSERT_FALSE(going);
    EXPECT_EQ(time, person ? 15100.0 : 15400.0);
    const std::string line = std::string("the subject tracking gives up at ") + (person ? "15.1" : "15.4") + " s: ";
    EXPECT_NE(log.text().find(line + row.why), std::string::npos) << log.text();
  }
}

TEST(SubjectTracker, TheDebugImageJoinsFolderAndFileWithASlash) {
  const std::string dir = llog_testing::ScratchTempDir() + "subject_debug_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  SubjectTracker t;
  ASSERT_EQ(t.Init(Param(false)), 0);
  t.SetDebugDump(true, dir);
  EXPECT_TRUE(t.IsDebugDump());
  EXPECT_EQ(t.DebugImagePath(1.5), dir + "/1.500000.jpg");
  cv::Mat view = kView.clone();
  ASSERT_TRUE(t.Trace(1.5, view));
  EXPECT_TRUE(std::filesystem::exists(dir + "/1.500000.jpg"));
  // The box is drawn on the traced image itself.
  EXPECT_EQ(view.at<cv::Vec3b>(134, 172), cv::Vec3b(0, 255, 0));
  std::filesystem::remove_all(dir);
}

TEST(SubjectTracker, SmoothPointKeepsAStillDirection) {
  SubjectTracker t;
  ASSERT_EQ(t.Init(Param(false)), 0);
  for (int k = 0; k < 5; k++) {
    cv::Point3f p(0.6f, 0.8f, 0.f);
    t.SmoothPoint(p);
    EXPECT_NEAR(p.x, 0.6f, 1e-4);
    EXPECT_NEAR(p.y, 0.8f, 1e-4);
  }
}

// A direction that keeps turning (0.8 degrees a frame about the vertical
// axis) is followed with a bounded lag: every step predicts before it
// updates, so the filter's gain does not fade away.
TEST(SubjectTracker, SmoothPointFollowsASteadyTurnWithABoundedLag) {
  SubjectTracker t;
  ASSERT_EQ(t.Init(Param(false)), 0);
  std::vector<double> lag;
  for (int k = 0; k < 120; k++) {
    const double a = k * 0.8 * CV_PI / 180;
    cv::Point3f p(float(-std::sin(a)), 0.f, float(-std::cos(a)));
    const cv::Point3f truth = p;
    t.SmoothPoint(p);
    const double c = (p.x * truth.x + p.y * truth.y + p.z * truth.z) / cv::norm(cv::Vec3f(p.x, p.y, p.z));
    lag.push_back(std::acos(std::min(1.0, c)) * 180 / CV_PI);
  }
  for (int k = 0; k < 120; k++) EXPECT_LT(lag[size_t(k)], 8.0) << "step " << k;
  EXPECT_LE(lag[119], lag[60] + 0.5);
}

// The IoU of the subject's box with its known box, frame by frame.
std::vector<double> Overlaps(SubjectTracker& t, const FigureScene& scene, bva::testing::FigureDetector* detector,
                    fcp::BaseTracker::TrackerParam p) {
  const cv::Rect2d start = scene.Box(0, 0);
  p.centerX = (start.x + start.width / 2) / 400;
  p.centerY = (start.y + start.height / 2) / 400;
  p.widthRatio = start.width / 400;
  p.heightRatio = start.height / 400;
  EXPECT_EQ(t.Init(p), 0);
  std::vector<double> overlaps;
  for (int f = 0; f < 200; f++) {
    if (detector) detector->SetFrame(f);
    t.Trace(f * 1000.0 / 30, scene.Render(f));
    overlaps.push_back(bva::BoxIoU(t.GetRect(), scene.Box(0, f)));
  }
  return overlaps;
}

void ExpectAboveFloor(const std::vector<double>& overlaps, double floor, size_t from = 0, size_t to = 200) {
  ASSERT_EQ(overlaps.size(), 200u);
  for (size_t f = from; f < to; f++) EXPECT_GT(overlaps[f], floor) << "frame " << f;
}

constexpr double kWalkFloor = 0.3;

TEST(SubjectTracker, AScriptedWalkKeepsTheSubjectThroughTheCrossing) {
  const FigureScene scene = bva::testing::CrossingInFront(true);
  auto detector = std::make_shared<bva::testing::FigureDetector>(scene);
  SubjectTracker t;
  t.detector = detector;
  ExpectAboveFloor(Overlaps(t, scene, detector.get(), Param(true)), kWalkFloor);
  EXPECT_EQ(t.GetLabel(), "person");
}

// Without the re-identification model a subject covered by another person
// cannot be told apart again: the tracker keeps recovering and then gives
// up, and no frame reports a box off the subject as traced.
// Without re-identification the covered subject is found again by its look
// (the figures differ in colour), and no traced frame is elsewhere.
TEST(SubjectTracker, WithoutReidentificationACoveredSubjectIsNeverReportedElsewhere) {
  const FigureScene scene = bva::testing::CrossingInFront(true);
  auto detector = std::make_shared<bva::testing::FigureDetector>(scene);
  SubjectTracker t;
  t.detector = detector;
  fcp::BaseTracker::TrackerParam p = Param(true);
  p.reidModelPath = bva::testing::ModelPath("missing_reid.mnn");
  llog_testing::LogCapture log;
  const std::vector<double> overlaps = Overlaps(t, scene, detector.get(), p);
  EXPECT_EQ(occurrences(log.text(), "missing_reid.mnn did not load"), 1u);
  std::vector<bool> traced(200, false);
  for (double time : t.traced) traced[size_t(std::lround(time * 30 / 1000))] = true;
  ExpectAboveFloor(overlaps, kWalkFloor, 0, 100);
  for (size_t f = 100; f < 200; f++) {
    if (traced[f]) { EXPECT_GT(overlaps[f], kWalkFloor) << "frame " << f; }
  }
  EXPECT_TRUE(traced[199]);
  EXPECT_EQ(t.GetLastResult(), 0);
}

// Without the models only the short-term tracker runs: it holds the subject
// while another person covers part of it (a person that hides it wholly
// takes the box along; only the detector and re-identification bring it back).
TEST(SubjectTracker, AScriptedWalkKeepsTheSubjectWithoutModelFiles) {
  const FigureScene scene = bva::testing::CrossingInFront(false);
  SubjectTracker t;
  llog_testing::LogCapture log;
  const std::vector<double> overlaps = Overlaps(t, scene, nullptr, Param(false));
  EXPECT_NE(log.text().find("missing_detector.mnn did not load"), std::string::npos);
  ExpectAboveFloor(overlaps, kWalkFloor);
  EXPECT_EQ(t.GetLabel(), "unknown");
}

// Lost while out of the view, found again by the detector once it is back.
TEST(SubjectTracker, TheSubjectLeavesAndIsFoundAgainWhenItComesBack) {
  const FigureScene scene = bva::testing::LeavingAndComingBack();
  auto detector = std::make_shared<bva::testing::FigureDetector>(scene);
  SubjectTracker t;
  t.detector = detector;
  const std::vector<double> overlaps = Overlaps(t, scene, detector.get(), Param(true));
  ExpectAboveFloor(overlaps, kWalkFloor, 0, 40);
  ExpectAboveFloor(overlaps, kWalkFloor, 110, 200);
  EXPECT_EQ(t.GetLabel(), "person");
}

TEST(SubjectTracker, AWalkAcrossTheViewWithoutModelFiles) {
  const FigureScene scene = bva::testing::WalkAcross();
  SubjectTracker t;
  ExpectAboveFloor(Overlaps(t, scene, nullptr, Param(false)), 0.6);
}

}  // namespace
