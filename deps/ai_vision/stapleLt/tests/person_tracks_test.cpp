// The person tracks around a target: candidates, the search region, the
// self assignment, the relations and result codes, and the solver.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "bva/stapleLt/detection_tracker.h"
#include "llog_testing/log_capture.h"

namespace {

using bva::DetectionTracker;
using bva::ObjectDetection;

// Builds a detection with only the box and score varying. The default 0.9 lies high enough for
// these cases to accept it as a candidate, so a case that is about the score passes its own.
ObjectDetection Person(cv::Rect2d box, float score = 0.9f) {
  ObjectDetection d;
  d.class_id = 0;
  d.label = "person";
  d.score = score;
  d.box = box;
  return d;
}

const cv::Mat kFrame(400, 400, CV_8UC3, cv::Scalar::all(120));

// The right and bottom limits are 399 in this 400 pixel frame, not 400. The last box has its
// centre at (370, 390), so three times its size runs from (310, 360) to (430, 420) and is cut to
// 89 x 39. The second one starts at (-100, -50) before the cut, which leaves 200 x 100.
TEST(PersonTracks, TheSearchRegionIsThreeTimesTheBoxAndStaysInTheFrame) {
  DetectionTracker t;
  const cv::Rect2d target(150, 75, 100, 50);  // centre (200, 100)
  ASSERT_EQ(t.Init(kFrame, {Person(target)}, 0), 0);
  EXPECT_EQ(t.SearchRegion(target), cv::Rect2d(50, 25, 300, 150));
  EXPECT_EQ(t.SearchRegion({0, 0, 100, 50}), cv::Rect2d(0, 0, 200, 100));
  EXPECT_EQ(t.SearchRegion({350, 380, 40, 20}), cv::Rect2d(310, 360, 89, 39));
}

// One Update call: the detections it is given and the result code it has to return.
struct Step {
  std::vector<ObjectDetection> detections;
  int code;
};

// One scenario, run on a tracker of its own. The relations follow the order of OtherTracks(), and
// codes 30 and 35 leave them uncompared.
struct Case {
  const char* name;
  cv::Rect2d target;
  std::vector<ObjectDetection> first;  // Init's list (target at 0)
  std::vector<Step> steps;
  std::vector<int> relations;  // of the other tracks after the last step
};

// Boxes of a 60 x 120 target at (170, 140) and its neighbours.
const cv::Rect2d T(170, 140, 60, 120);
// The overlap is 50 x 110 = 5500 and the union 14400 - 5500 = 8900, which gives 0.62.
const cv::Rect2d kBehind(180, 150, 60, 120);     // IoU with T about 0.6
const cv::Rect2d kBeside(232, 140, 60, 120);     // 2 pixels right of T: close
// The search region of T spans x 110 to 290, so only the first 10 columns of this box reach into
// it. Moved 10 pixels further right it would no longer touch the region.
const cv::Rect2d kAway(280, 140, 60, 120);       // far, at the region's edge
// 42 / 60 of the width at the same height is the limit itself, which still counts as too small to
// relate.
const cv::Rect2d kSmallOver(175, 150, 42, 120);  // area exactly 0.7 of T, over it

// The codes expected here: 30 when no detection qualifies as a candidate, 35 when candidates exist
// but none is the target and nobody was close, 36 when the target is covered, or when it or a
// close person disappears, 37 when it is tracked with someone close, and 0 otherwise. The
// relations are 0 unrelated, 1 far, 2 close and 3 covering. A track has to be known from an
// earlier frame to cover, which is why the same two boxes give 0 or 36 depending on Init's list.
std::vector<Case> Cases() {
  return {
      {"a score at the network's threshold is never a candidate", T, {Person(T)},
       {{{Person(T, bva::kRecoveryMinScore)}, 30}}, {}},
      {"no detection", T, {Person(T)}, {{{}, 30}}, {}},
      {"outside the search region", T, {Person(T)}, {{{Person({0, 0, 60, 120})}, 30}}, {}},
      // 20 of 100 columns overlap, the union is ten times the intersection.
      {"IoU exactly 0.1 is not assigned", {0, 0, 100, 100}, {Person({0, 0, 100, 100})},
       {{{Person({80, 0, 120, 100})}, 35}}, {}},
      {"matched again", T, {Person(T)}, {{{Person(T)}, 0}}, {}},
      {"a new overlapping track is unrelated", T, {Person(T)}, {{{Person(T), Person(kBehind)}, 0}}, {0}},
      {"an overlapping track seen before covers", T, {Person(T), Person(kBehind)},
       {{{Person(T), Person(kBehind)}, 36}}, {3}},
      {"a new overlapping track clears the overlap of an earlier one", T, {Person(T), Person(kBehind)},
       {{{Person(T), Person(kBehind), Person({178, 140, 60, 120})}, 0}}, {3, 0}},
      {"a track beside the target is close", T, {Person(T), Person(kBeside)}, {{{Person(T), Person(kBeside)}, 37}},
       {2}},
      {"a far track", T, {Person(T), Person(kAway)}, {{{Person(T), Person(kAway)}, 0}}, {1}},
      {"area at most 0.7 is unrelated however close", T, {Person(T), Person(kSmallOver)},
       {{{Person(T), Person(kSmallOver)}, 0}}, {0}},
      {"the target lost beside a close person", T, {Person(T), Person(kBeside)},
       {{{Person(T), Person(kBeside)}, 37}, {{Person(kBeside)}, 36}}, {}},
      {"the target lost with nobody near", T, {Person(T), Person(kAway)}, {{{Person(kAway)}, 35}}, {}},
      {"a close person vanished", T, {Person(T), Person(kBeside)},
       {{{Person(T), Person(kBeside)}, 37}, {{Person(T)}, 36}}, {}},
  };
}

TEST(PersonTracks, CasesOfTheAssociation) {
  for (const Case& c : Cases()) {
    llog_testing::LogCapture log;
    DetectionTracker t;
    ASSERT_EQ(t.Init(kFrame, c.first, 0), 0) << c.name;
    int code = -1;
    cv::Rect2d result(1, 2, 3, 4);
    for (const Step& s : c.steps) {
      // Set again before each step, so that the check after the loop shows whether the last Update
      // wrote a result.
      result = cv::Rect2d(1, 2, 3, 4);
      code = t.Update(kFrame, c.target, s.detections, result);
      EXPECT_EQ(code, s.code) << c.name;
    }
    // Only 0 and 37 report a box, and it is the newest one of the self track. The other codes must
    // leave the caller's box untouched.
    if (code == 0 || code == 37) {
      EXPECT_EQ(result, t.SelfTrack()->boxes.back()) << c.name;
    } else {
      EXPECT_EQ(result, cv::Rect2d(1, 2, 3, 4)) << c.name;
    }
    std::vector<int> relations;
    for (const auto& o : t.OtherTracks()) relations.push_back(o->relation);
    if (code == 0 || code == 36 || code == 37) {
      // A 36 may come with the other tracks already cleared, so an empty list is accepted for that
      // code.
      if (code != 36 || !t.OtherTracks().empty()) { EXPECT_EQ(relations, c.relations) << c.name; }
    }
    // The case is picked by the text of its name, so renaming it would silently drop this check.
    if (std::string(c.name).find("0.1") != std::string::npos) {
      EXPECT_NE(log.text().find("assign self fail, iou too small:0.1"), std::string::npos) << log.text();
    }
  }
}

TEST(PersonTracks, AResult35Or36ClearsTheTracksAndIdsKeepGrowing) {
  DetectionTracker t;
  ASSERT_EQ(t.Init(kFrame, {Person(T), Person(kBeside)}, 0), 0);
  cv::Rect2d r;
  ASSERT_EQ(t.Update(kFrame, T, {Person(T), Person(kBeside)}, r), 37);
  ASSERT_EQ(t.Update(kFrame, T, {Person(kBeside)}, r), 36);
  EXPECT_TRUE(t.OtherTracks().empty());
  EXPECT_TRUE(t.SelfTrack()->boxes.empty());
  ASSERT_EQ(t.Update(kFrame, T, {Person(T), Person(kAway)}, r), 0);
  ASSERT_EQ(t.OtherTracks().size(), 1u);
  // Id 1 went to kBeside in Init and is not given out again after the clearing, while the self
  // track keeps 0.
  EXPECT_EQ(t.OtherTracks()[0]->id, 2);
  EXPECT_EQ(t.SelfTrack()->id, 0);
  // The tracker's box, then the assigned detection's box.
  EXPECT_EQ(t.SelfTrack()->boxes.size(), 2u);
}

// Two other tracks (40 x 100, too small to relate to the 60 x 120 target)
// and two candidates on the diagonal.
TEST(PersonTracks, CandidatesPairDiagonallyAndAWeakPairStartsANewTrack) {
  // 40 x 100 is 4000 of the target's 7200, a share of 0.56 and so below 0.7. The neighbours stay
  // unrelated and each Update can return 0.
  const cv::Rect2d a0(100, 100, 40, 100), b0(240, 100, 40, 100);
  // Two boxes of width 40 and equal height, shifted by d, have an IoU of (40 - d) / (40 + d), so d
  // = 40 (1 - IoU) / (1 + IoU). An IoU of 0.5 needs 13.33 pixels, 0.3 needs 21.54 and 0.05 needs
  // 36.19.
  const double dx5 = 40.0 / 3.0, dx3 = 40.0 * 0.7 / 1.3, dx05 = 40.0 * 0.95 / 1.05;
  const cv::Rect2d a1(100 + dx5, 100, 40, 100);  // IoU 0.5 with a0
  ASSERT_NEAR(bva::TrackIoU(a0, a1), 0.5, 1e-12);
  for (const bool weak : {false, true}) {
    const cv::Rect2d b1(240 + (weak ? dx05 : dx3), 100, 40, 100);  // IoU 0.05 or 0.3 with b0
    DetectionTracker t;
    ASSERT_EQ(t.Init(kFrame, {Person(T), Person(a0), Person(b0)}, 0), 0);
    // Ids follow Init's list: a0 has 1 and b0 has 2.
    ASSERT_EQ(t.OtherTracks().size(), 2u);
    cv::Rect2d r;
    // The candidates in the other order: pairing is by the solver, not by position.
    ASSERT_EQ(t.Update(kFrame, T, {Person(b1), Person(T), Person(a1)}, r), 0);
    const auto& o = t.OtherTracks();
    if (!weak) {
      ASSERT_EQ(o.size(), 2u);
      EXPECT_EQ(o[0]->id, 2);  // matched in candidate order: b1 first
      EXPECT_EQ(o[0]->boxes.back(), b1);
      EXPECT_EQ(o[1]->id, 1);
      EXPECT_EQ(o[1]->boxes.back(), a1);
    } else {
      // Still two tracks, because the track of b0 was dropped when b1 started a new one.
      ASSERT_EQ(o.size(), 2u);
      EXPECT_EQ(o[0]->id, 1);
      EXPECT_EQ(o[0]->boxes.size(), 2u);
      EXPECT_EQ(o[1]->id, 3);  // the weak pair's candidate starts a track
      EXPECT_EQ(o[1]->boxes, std::vector<cv::Rect2d>{b1});
    }
  }
}

TEST(PersonTracks, AUnionWithoutAreaGivesZeroAndAWarning) {
  llog_testing::LogCapture log;
  // Both boxes have zero width, so intersection and union are 0 and the quotient would be 0 / 0.
  EXPECT_EQ(bva::TrackIoU({10, 10, 0, 0}, {10, 10, 0, 5}), 0.0);
  EXPECT_NE(log.text().find(" object tracking: you've got union_area casted to 0."), std::string::npos);
  EXPECT_NEAR(bva::TrackIoU({0, 0, 10, 10}, {5, 0, 10, 10}), 50.0 / 150.0, 1e-15);
}

// The reference for the solver: tries every assignment, padded to a square. A row sent to a column
// beyond the last one stays unpaired and costs nothing. The work grows with n!, which is at most
// 120 for the sizes used here.
double BruteForce(const Eigen::MatrixXd& cost) {
  const int rows = int(cost.rows()), cols = int(cost.cols());
  const int n = std::max(rows, cols);
  std::vector<int> perm(static_cast<size_t>(n));
  // next_permutation visits every order only when it starts from the ascending one.
  std::iota(perm.begin(), perm.end(), 0);
  double best = 1e300;
  do {
    double s = 0;
    for (int r = 0; r < rows; r++)
      if (perm[size_t(r)] < cols) s += cost(r, perm[size_t(r)]);
    best = std::min(best, s);
  } while (std::next_permutation(perm.begin(), perm.end()));
  return best;
}

TEST(Munkres, FindsTheMinimumTotalCostOfRandomMatrices) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0, 1);
  for (int trial = 0; trial < 60; trial++) {
    // Rows change with each trial and columns every fifth, so 25 trials go through all shapes from
    // 1 x 1 to 5 x 5. Trial 7 gives 3 x 2.
    const int rows = 1 + trial % 5, cols = 1 + (trial / 5) % 5;
    Eigen::MatrixXd cost(rows, cols);
    // Every third trial uses whole costs from 0 to 3, which produces many ties.
    for (int r = 0; r < rows; r++)
      for (int c = 0; c < cols; c++) cost(r, c) = trial % 3 == 0 ? std::floor(u(rng) * 4) : u(rng);
    bva::Munkres m;
    const std::vector<int> pairing = m.Solve(cost);
    ASSERT_EQ(pairing.size(), size_t(rows));
    double total = 0;
    std::vector<int> used;
    for (int r = 0; r < rows; r++) {
      // A negative entry marks a row without a column, which happens when there are more rows than
      // columns.
      if (pairing[size_t(r)] < 0) continue;
      total += cost(r, pairing[size_t(r)]);
      used.push_back(pairing[size_t(r)]);
    }
    std::sort(used.begin(), used.end());
    EXPECT_EQ(std::adjacent_find(used.begin(), used.end()), used.end());
    // The smaller side has to be paired completely, otherwise leaving rows out would lower the
    // total.
    EXPECT_EQ(int(used.size()), std::min(rows, cols)) << trial;
    // Totals are compared, not pairings, since tied costs allow several best ones.
    EXPECT_NEAR(total, BruteForce(cost), 1e-9) << trial;
  }
  // Infinite entries are the largest finite one plus 1.
  Eigen::MatrixXd cost(2, 2);
  // The infinities become 2 + 1 = 3, so the diagonal costs 6 and the other pairing 1 + 2 = 3.
  cost << std::numeric_limits<double>::infinity(), 1, 2, std::numeric_limits<double>::infinity();
  bva::Munkres m;
  EXPECT_EQ(m.Solve(cost), (std::vector<int>{1, 0}));
}

}  // namespace
