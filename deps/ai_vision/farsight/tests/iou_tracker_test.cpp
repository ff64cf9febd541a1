// Threshold estimators and the IOU tracker through the cases of their parts.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/core/utils/logger.hpp>

#include "bva/farsight/iou_tracker.h"
#include "bva/farsight/threshold_estimator.h"

namespace {

// Drives the threshold estimators on their own with hand-made costs, then runs whole trackers
// frame by frame on a few hand-placed boxes. A tracker is built, may be given an estimator, and
// then receives Update calls with rising frame indexes; the tests read the outcome from its
// active, lost and finished lists. Where the estimator is shared with the test, its stored costs
// show what the matching fed back. Track ids tell a continued track from a new one. The
// constructor also writes a process-wide lost limit, so the order in which trackers are built
// matters in one test.
constexpr int W = 1920, H = 960;

// Changes OpenCV's process-wide log level for one scope. The destructor puts the old level back
// even when a failed ASSERT leaves the test early, so later tests are not muted.
class QuietLog {
 public:
  explicit QuietLog(cv::utils::logging::LogLevel level = cv::utils::logging::LOG_LEVEL_SILENT)
      : saved_(cv::utils::logging::setLogLevel(level)) {}
  ~QuietLog() { cv::utils::logging::setLogLevel(saved_); }

 private:
  cv::utils::logging::LogLevel saved_;
};

// The default score of 0.9 is well over the 0.5 needed to start a track, so tests pass a score
// only when it matters. Class id and label are independent here; a caller changing one has to
// change the other.
bva::ObjectDetection Detection(bva::Box box, float score = 0.9f, int classId = 0, const char* label = "person") {
  bva::ObjectDetection d;
  d.class_id = classId;
  d.label = label;
  d.score = score;
  d.box = box;
  return d;
}

TEST(ThresholdEstimator, TooFewSamplesAndTheConstant) {
  bva::GaussianThresholdEstimator e(0.9, 1.3, 0.65, 0.5, 30);
  for (int i = 0; i < 9; i++) e.AddMatchedCost(i, 0.2);
  for (int i = 0; i < 50; i++) e.AddUnmatchedCost(i, 1.5);
  // Nine matched costs are too few, however many unmatched ones there are. The start value comes
  // back unclamped, although 0.65 lies below the lower bound of 0.9.
  EXPECT_DOUBLE_EQ(e.GetThreshold(), 0.65);
  // The unmatched indexes reach 49, so a window of 30 would cut off everything before 19. The nine
  // old costs stay because pruning must not empty a side that is already short.
  EXPECT_EQ(e.matched_costs.size(), 9u);
  bva::ConstantThresholdEstimator c(1.5);
  c.AddMatchedCost(0, 0.1);
  EXPECT_DOUBLE_EQ(c.GetThreshold(), 1.5);
  EXPECT_DOUBLE_EQ(c.GetLowerBound(), 1.5);
  EXPECT_DOUBLE_EQ(c.GetUpperBound(), 1.5);
}

TEST(ThresholdEstimator, SmoothingClampAndNaN) {
  cv::RNG rng(4);
  struct Case {
    double start, matchedMean, unmatchedMean;
  };
  // The cases aim at the lower clamp, the upper clamp and the range between. With an estimate
  // midway between the means, the first gives 0.325 + 0.525 = 0.85, raised to 0.9; the second 0.6
  // + 0.7125 = 1.3125, cut to 1.3; the third 0.5 + 0.55 = 1.05, left alone.
  for (const Case c : {Case{0.65, 0.3, 1.8}, Case{1.2, 0.9, 1.95}, Case{1.0, 0.6, 1.6}}) {
    bva::GaussianThresholdEstimator e(0.9, 1.3, c.start, 0.5, 30);
    for (int i = 0; i < 20; i++) {
      e.AddMatchedCost(i, c.matchedMean + rng.gaussian(0.1));
      e.AddUnmatchedCost(i, c.unmatchedMean + rng.gaussian(0.1));
    }
    // Taken before GetThreshold, while the estimator still holds its start value, so the blend can
    // be recomputed by hand from the same samples.
    const double estimate = e.Estimate();
    const double expected = std::min(std::max(0.5 * c.start + 0.5 * estimate, 0.9), 1.3);
    EXPECT_NEAR(e.GetThreshold(), expected, 1e-12) << c.start << " estimate " << estimate;
  }
  // Equal costs on both sides: deviations 0, a not-a-number estimate.
  const QuietLog quiet(cv::utils::logging::LOG_LEVEL_WARNING);
  bva::GaussianThresholdEstimator e(0.9, 1.3, 0.65, 0.5, 30);
  for (int i = 0; i < 12; i++) {
    e.AddMatchedCost(i, 0.3);
    e.AddUnmatchedCost(i, 1.5);
  }
  testing::internal::CaptureStderr();
  // A not-a-number estimate must not enter the blend, or it would stay in the threshold for good.
  // The previous value is kept, again without clamping.
  EXPECT_DOUBLE_EQ(e.GetThreshold(), 0.65);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Farsight_MOT: You've got NaN in threshold estimation."),
            std::string::npos);
}

TEST(ThresholdEstimator, WindowPruning) {
  struct Case {
    int old, recent;
    size_t kept;
  };
  // Old costs are dropped only if more than ten recent ones remain: 11 recent push out the 5 old,
  // while with 10 recent all 15 stay.
  for (const Case c : {Case{5, 11, 11}, Case{5, 10, 15}}) {
    bva::GaussianThresholdEstimator e(0.9, 1.3, 0.65, 0.5, 30);
    for (int i = 0; i < c.old; i++) e.AddMatchedCost(60 + i, 0.2 + 0.01 * i);  // <= 70
    for (int i = 0; i < c.recent; i++) e.AddMatchedCost(90 + i / 2, 0.25 + 0.01 * i);
    // These set the newest index to 100. The matched side alone ends at 95 or earlier, so the
    // cutoff is counted from the latest index of both sides.
    for (int i = 0; i < 12; i++) e.AddUnmatchedCost(100, 1.4 + 0.02 * i);
    e.GetThreshold();  // last index 100, cutoff 70
    EXPECT_EQ(e.matched_costs.size(), c.kept) << c.recent;
  }
}

TEST(IOUTracker, ConfigurationAndAssignmentCases) {
  const QuietLog quiet;
  // lost_threshold 10 with a minimum length of 10: corrected to 11.
  testing::internal::CaptureStdout();
  // The message is written during construction, so the capture has to start before this line.
  bva::IOUTracker corrected(bva::TrackFactory(), W, H, {10, 10, 15, true, false, 0.5});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "IOUTracker Config: lost_threshold should not be larger than min_track_seq_num\n");
  EXPECT_EQ(corrected.Config().min_track_seq_num, 11u);

  // Two tracks, one detection, costs 0.2 and 0.3 at threshold 0.65.
  auto estimator = std::make_shared<bva::GaussianThresholdEstimator>(0.9, 1.3, 0.65, 0.5, 30);
  bva::IOUTracker tracker(bva::TrackFactory(), W, H, {10, 30, 15, true, false, 0.5});
  // The test keeps its own pointer to the estimator so that it can read the costs the tracker
  // feeds into it.
  tracker.estimator = estimator;
  tracker.Update({Detection({100, 100, 100, 100}), Detection({500, 100, 100, 100})}, 0);
  ASSERT_EQ(tracker.active_tracks.size(), 2u);
  EXPECT_EQ(tracker.active_tracks[0]->id, 0);  // the first track gets id 0
  // A detection between them, nearer the first.
  tracker.Update({Detection({110, 100, 100, 100})}, 1);
  // The matched track feeds its cost; the other its nearest detection's.
  ASSERT_EQ(estimator->matched_costs.size(), 1u);
  ASSERT_EQ(estimator->unmatched_costs.size(), 1u);
  EXPECT_LT(estimator->matched_costs[0].second, estimator->unmatched_costs[0].second);
  EXPECT_EQ(tracker.active_tracks.size(), 1u);
  EXPECT_EQ(tracker.active_tracks[0]->id, 0);
  // One miss moves a track to the lost list; it is not finished yet.
  EXPECT_EQ(tracker.lost_tracks.size(), 1u);

  // Cost 0.7 at 0.65: rejected; the track misses, feeds nothing; the
  // detection starts a new track.
  bva::IOUTracker rejecting(bva::TrackFactory(), W, H, {10, 30, 15, true, false, 0.5});
  auto e2 = std::make_shared<bva::GaussianThresholdEstimator>(0.9, 1.3, 0.65, 0.5, 30);
  rejecting.estimator = e2;
  rejecting.Update({Detection({100, 100, 100, 100})}, 0);
  // The boxes share 30 x 100 = 3000 of a union of 17000, and the enclosing box adds nothing, so
  // the distance is 1 - 3000 / 17000 = 0.82, over 0.65.
  rejecting.Update({Detection({170, 100, 100, 100})}, 1);  // GIoU distance about 0.82
  EXPECT_TRUE(e2->matched_costs.empty());
  EXPECT_TRUE(e2->unmatched_costs.empty());
  EXPECT_EQ(rejecting.lost_tracks.size(), 1u);
  ASSERT_EQ(rejecting.active_tracks.size(), 1u);
  // Id 0 stays with the lost track, so id 1 proves that the detection was not joined to it.
  EXPECT_EQ(rejecting.active_tracks[0]->id, 1);

  // Scores: 0.5 starts a track, 0.49 does not.
  bva::IOUTracker starting(bva::TrackFactory(), W, H, {10, 30, 15, true, false, 0.5});
  starting.Update({Detection({100, 100, 50, 50}, 0.5f), Detection({600, 100, 50, 50}, 0.49f)}, 0);
  EXPECT_EQ(starting.active_tracks.size(), 1u);

  // A dog is matched under the upper bound.
  bva::IOUTracker dogs(bva::TrackFactory(), W, H, {10, 30, 15, true, false, 0.5});
  dogs.estimator = std::make_shared<bva::ConstantThresholdEstimator>(0.65);
  dogs.Update({Detection({100, 100, 100, 100}, 0.9f, 2, "dog")}, 0);
  dogs.Update({Detection({170, 100, 100, 100}, 0.9f, 2, "dog")}, 1);
  ASSERT_EQ(dogs.active_tracks.size(), 1u);  // the constant's upper bound is 0.65 as well: rejected
  EXPECT_EQ(dogs.active_tracks[0]->id, 1);
  // No estimator is set here, so the default one applies. The move is the one that was rejected
  // for a person at 0.65, but a dog is held against the upper bound.
  bva::IOUTracker dogs2(bva::TrackFactory(), W, H, {10, 30, 15, true, false, 0.5});
  dogs2.Update({Detection({100, 100, 100, 100}, 0.9f, 2, "dog")}, 0);
  dogs2.Update({Detection({170, 100, 100, 100}, 0.9f, 2, "dog")}, 1);
  ASSERT_EQ(dogs2.active_tracks.size(), 1u);  // 0.82 < 1.3
  EXPECT_EQ(dogs2.active_tracks[0]->id, 0);
}

TEST(IOUTracker, EqualCostsLowerDetectionFirst) {
  const QuietLog quiet;
  bva::IOUTracker tracker(bva::TrackFactory(), W, H, {10, 30, 15, true, false, 0.5});
  tracker.estimator = std::make_shared<bva::ConstantThresholdEstimator>(1.5);
  tracker.Update({Detection({100, 100, 100, 100})}, 0);
  // Two detections at the same cost from the one track: detection 0 wins.
  tracker.Update({Detection({120, 100, 100, 100}, 0.3f), Detection({80, 100, 100, 100}, 0.3f)}, 1);
  ASSERT_EQ(tracker.active_tracks.size(), 1u);
  // Only the side is checked, which holds whether or not the stored box is smoothed towards the
  // detection at 120.
  EXPECT_GT(tracker.active_tracks[0]->boxes.back().x, 100.0);
}

TEST(IOUTracker, MissesEndingFinishAndOrder) {
  const QuietLog quiet;
  bva::IOUTracker tracker(bva::TrackFactory(), W, H, {10, 15, 15, true, false, 0.5});
  for (int f = 0; f < 16; f++) tracker.Update({Detection({100.0 + f, 100, 100, 100})}, f);
  // Sixteen frames: Length 16 > 15 kept. Then eleven misses end it.
  for (int f = 16; f < 26; f++) tracker.Update({}, f);
  EXPECT_EQ(tracker.lost_tracks.size(), 1u);
  EXPECT_TRUE(tracker.finished_tracks.empty());
  // Frames 16 to 25 are ten misses, which the limit of 10 still allows; this is the eleventh.
  tracker.Update({}, 26);
  EXPECT_TRUE(tracker.lost_tracks.empty());
  ASSERT_EQ(tracker.finished_tracks.size(), 1u);
  // The misses do not count towards the length.
  EXPECT_EQ(tracker.finished_tracks[0]->Length(), 16u);
  // A second track of fifteen frames is dropped by FinishAll.
  for (int f = 27; f < 42; f++) tracker.Update({Detection({800.0, 100, 100, 100})}, f);
  // New tracks follow the matched ones.
  tracker.Update({Detection({800.0, 100, 100, 100}), Detection({1400, 100, 100, 100})}, 42);
  // Frames 27 to 41 gave the second track fifteen boxes and frame 42 its sixteenth, just enough to
  // outlast FinishAll.
  ASSERT_EQ(tracker.active_tracks.size(), 2u);
  EXPECT_LT(tracker.active_tracks[0]->id, tracker.active_tracks[1]->id);
  tracker.FinishAll();
  ASSERT_EQ(tracker.finished_tracks.size(), 2u);  // 16 frames, 16 frames; the new one-frame track dropped
  EXPECT_TRUE(tracker.active_tracks.empty());
  bva::IOUTracker fifteen(bva::TrackFactory(), W, H, {10, 15, 15, true, false, 0.5});
  for (int f = 0; f < 15; f++) fifteen.Update({Detection({100.0 + f, 100, 100, 100})}, f);
  fifteen.FinishAll();
  // The minimum is exclusive: a length of exactly 15 is dropped.
  EXPECT_TRUE(fifteen.finished_tracks.empty());
}

TEST(IOUTracker, EachTrackerKeepsItsOwnLostLimit) {
  const QuietLog quiet;
  bva::IOUTracker five(bva::TrackFactory(), W, H, {5, 30, 15, true, false, 0.5});
  // Building this one after the other overwrites the process-wide limit with 10. If the first
  // tracker read that value instead of its own 5, its track would still be lost after six misses.
  bva::IOUTracker ten(bva::TrackFactory(), W, H, {10, 30, 15, true, false, 0.5});  // written last
  five.Update({Detection({100, 100, 100, 100})}, 0);
  ten.Update({Detection({100, 100, 100, 100})}, 0);
  for (int f = 1; f <= 6; f++) {
    five.Update({}, f);
    ten.Update({}, f);
  }
  // The track has one frame against a minimum of 30 and is still listed, so ending by misses does
  // not apply the length rule that FinishAll does.
  EXPECT_EQ(five.finished_tracks.size(), 1u);  // the sixth miss ends it
  EXPECT_EQ(ten.lost_tracks.size(), 1u);
  for (int f = 7; f <= 11; f++) ten.Update({}, f);
  EXPECT_EQ(ten.finished_tracks.size(), 1u);
  // Tracks made elsewhere read the process-wide value, which the last
  // tracker wrote.
  EXPECT_EQ(bva::TrackSequence::LostThreshold(), 10u);
}

TEST(IOUTracker, NotANumberInTheMatchingMatrix) {
  const QuietLog quiet;
  cv::Mat m = (cv::Mat_<double>(2, 2) << 0.1, std::nan(""), 0.3, 0.4);
  EXPECT_FALSE(bva::IOUTracker::CheckMatchingMatrix(m));
  // The bad entry is replaced in place by infinity, which can never be the cheapest choice. The
  // second check passes because of that change, so infinity itself counts as valid.
  EXPECT_EQ(m.at<double>(0, 1), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(bva::IOUTracker::CheckMatchingMatrix(m));
}

}  // namespace
