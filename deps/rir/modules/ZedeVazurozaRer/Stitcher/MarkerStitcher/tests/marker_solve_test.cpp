// The marker solves on noise-free pairs that the synthetic camera projects
// from a known offset.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "MarkerStitcher/MarkerOptimizer.h"
#include "MarkerStitcher/MarkerStitcher.h"
#include "marker_fixture.h"
#include "llog_testing/logged_text.h"

namespace {

using cor::MarkerOptimizerSpace::MarkerOptimizer;
using marker_test::camera;
using marker_test::lensLocal;
using marker_test::Params;
using marker_test::paramsOf;
using marker_test::truthText;
using marker_test::withParams;
using marker_test::expectNear;

enum class Solve { LeastSquares, GaussNewton };

struct Outcome {
  int status;
  Params p;
};

Outcome run(Solve solve, const cor::LensOffset& start, const std::vector<cv::Point2f>& l0,
            const std::vector<cv::Point2f>& l1, int mask = 0) {
  MarkerOptimizer o;
  o.setOffset(start);
  o.setPoints({l0, l1});
  o.setFixedMask(mask);
  if (solve == Solve::LeastSquares)
    o.optimize();
  else
    o.optimizeGaussNewton();
  cor::LensOffset out;
  const int status = o.getOffset(out);
  return {status, paramsOf(out)};
}

class MarkerSolve : public ::testing::TestWithParam<Solve> {
 protected:
  void SetUp() override {
    const std::string text = truthText();
    truthRecord = lensLocal(text);
    truth = paramsOf(truthRecord);
    pairs = marker_test::seamPairs(camera(text));
    ASSERT_GT(pairs.lens0.size(), 100u);
  }
  // The truth with every free parameter moved.
  cor::LensOffset perturbed() const {
    Params p = truth;
    p.cx[0] += 2.0f;
    p.cy[0] -= 1.5f;
    p.r[0] -= 3.0f;
    p.cx[1] -= 2.5f;
    p.cy[1] += 1.0f;
    p.r[1] += 3.0f;
    p.roll[1] += 1.0f;
    p.pitch[1] -= 0.7f;
    p.yaw[1] += 0.8f;
    return withParams(truthRecord, p);
  }
  cor::LensOffset truthRecord;
  Params truth;
  marker_test::Pairs pairs;
};

TEST_P(MarkerSolve, RecoversTheTruthFromAPerturbedStart) {
  const Outcome o = run(GetParam(), perturbed(), pairs.lens0, pairs.lens1);
  EXPECT_EQ(o.status, 1);
  expectNear(o.p, truth, 0.05, 0.005);
}

TEST_P(MarkerSolve, AMoveAtTheAngleLimitPassesAndBeyondItFails) {
  const float limit = GetParam() == Solve::LeastSquares ? 10.0f : 8.0f;
  for (const float move : {limit, limit + 0.5f}) {
    Params p = truth;
    p.pitch[1] -= move;
    // Least squares on the angles alone: centres and radii held (the
    // Gauss-Newton solve has no mask).
    ::testing::internal::CaptureStdout();
    const Outcome o = run(GetParam(), withParams(truthRecord, p), pairs.lens0, pairs.lens1, 0x35);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(o.status, move == limit ? 1 : -1) << move;
    // Only the least-squares solve says so, once for the lens that moved.
    const bool said = GetParam() == Solve::LeastSquares && move != limit;
    EXPECT_EQ(llog_testing::LoggedText(out), said ? "euler bigger than:10\n" : "") << move;
    // The solved values are stored either way.
    EXPECT_NEAR(o.p.pitch[1], truth.pitch[1], 0.01) << move;
  }
}

TEST_P(MarkerSolve, EmptyAndDegenerateInputFails) {
  const cor::LensOffset start = perturbed();
  const Params before = paramsOf(start);
  const std::vector<cv::Point2f> far(20, cv::Point2f(5000.0f, 5000.0f));
  const std::vector<cv::Point2f> same(20, pairs.lens0[0]), sameB(20, pairs.lens1[0]);
  struct Case {
    const char* name;
    std::vector<cv::Point2f> a, b;
  };
  std::vector<Case> cases = {{"empty", {}, {}}, {"beyond the circle", far, far}};
  // One match repeated leaves the Gauss-Newton system singular.
  if (GetParam() == Solve::GaussNewton) cases.push_back({"one match repeated", same, sameB});
  for (const Case& c : cases) {
    const Outcome o = run(GetParam(), start, c.a, c.b);
    EXPECT_EQ(o.status, -1) << c.name;
    expectNear(o.p, before, 0.0, 0.0);
  }
  cor::LensOffset one;
  one.SetLensCount(1);
  MarkerOptimizer single;
  single.setOffset(one);
  single.setPoints({pairs.lens0});
  GetParam() == Solve::LeastSquares ? single.optimize() : single.optimizeGaussNewton();
  EXPECT_EQ(single.status(), -1);
}

INSTANTIATE_TEST_SUITE_P(Solves, MarkerSolve, ::testing::Values(Solve::LeastSquares, Solve::GaussNewton),
                         [](const auto& info) {
                           return info.param == Solve::LeastSquares ? std::string("LeastSquares")
                                                                    : std::string("GaussNewton");
                         });

TEST_F(MarkerSolve, FixedMaskHoldsItsBlocks) {
  const cor::LensOffset start = perturbed();
  const Params s = paramsOf(start);
  const Outcome centres = run(Solve::LeastSquares, start, pairs.lens0, pairs.lens1, 0x11);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(centres.p.cx[i], s.cx[i]);
    EXPECT_EQ(centres.p.cy[i], s.cy[i]);
    EXPECT_NE(centres.p.r[i], s.r[i]);
  }
  const Outcome angles = run(Solve::LeastSquares, start, pairs.lens0, pairs.lens1, 0x40);
  EXPECT_EQ(angles.p.roll[1], s.roll[1]);
  EXPECT_EQ(angles.p.pitch[1], s.pitch[1]);
  EXPECT_EQ(angles.p.yaw[1], s.yaw[1]);
  EXPECT_NE(angles.p.cx[1], s.cx[1]);
  // Lens 0's angles never move.
  for (const Outcome* o : {&centres, &angles}) {
    EXPECT_EQ(o->p.roll[0], s.roll[0]);
    EXPECT_EQ(o->p.pitch[0], s.pitch[0]);
    EXPECT_EQ(o->p.yaw[0], s.yaw[0]);
  }
}

// The ring solves on a two-lens ring with one list: the same fit (their other
// half-turn convention expresses the same relative rotation).
TEST_F(MarkerSolve, RingSolvesRecoverTheTruth) {
  using Ring = int (*)(const std::vector<std::vector<cv::Point2f>>&, const std::vector<std::vector<cv::Point2f>>&,
                       std::vector<cor::FisheyeParams>&, std::vector<cor::FisheyeAngles>&);
  const Ring rings[] = {&cor::MarkerOptimizerSpace::optimizeRing, &cor::MarkerOptimizerSpace::optimizeRingHuber,
                        &cor::MarkerOptimizerSpace::optimizeRingOnce};
  for (const Ring ring : rings) {
    std::vector<cor::FisheyeParams> lenses;
    std::vector<cor::FisheyeAngles> angles;
    ASSERT_TRUE(cor::MarkerStitcher::lensRecords(perturbed(), lenses, angles));
    ::testing::internal::CaptureStdout();  // the ring solves print their progress
    const int status = ring({pairs.lens0}, {pairs.lens1}, lenses, angles);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    Params p = truth;
    for (int i = 0; i < 2; ++i) {
      p.cx[i] = lenses[i].centerX;
      p.cy[i] = lenses[i].centerY;
      p.r[i] = lenses[i].radius;
      p.roll[i] = angles[i].first;
      p.pitch[i] = angles[i].second;
      p.yaw[i] = angles[i].third;
    }
    expectNear(p, truth, 0.05, 0.005);
    std::vector<cor::FisheyeParams> none;
    EXPECT_EQ(ring({}, {}, none, angles), -1);
  }
}

// Wrong matches whose residual components are all large and negative lose
// their weight in the Gauss-Newton solve, so the good ones still decide.
TEST_F(MarkerSolve, GaussNewtonDropsNegativeOutliers) {
  const auto cam = camera(truthText());
  std::vector<cv::Point2f> l0 = pairs.lens0, l1 = pairs.lens1;
  const double half = cam.Truth().width / 2.0;
  int outliers = 0;
  for (size_t k = 0; k < pairs.directions.size() && outliers < 30; ++k) {
    const cv::Vec3d w = pairs.directions[k];
    // Lens 1 sees a direction 50 degrees further round the seam: from around
    // 300 degrees on (y, z) that raises both, so every component of
    // w − moved is negative and one is below −0.2.
    const double a = std::atan2(w[2], w[1]) + 50.0 * CV_PI / 180.0, rho = std::hypot(w[1], w[2]);
    const cv::Vec3d moved = cv::normalize(cv::Vec3d(w[0] + 0.01, rho * std::cos(a), rho * std::sin(a)));
    const cv::Vec3d d = w - moved;
    if (!(d[0] < 0 && d[1] < 0 && d[2] < 0 && std::min({d[0], d[1], d[2]}) < -0.2)) continue;
    const auto p1 = cam.Project(1, moved, 0);
    if (!p1) continue;
    l1[k] = cv::Point2f(static_cast<float>(p1->x - half), static_cast<float>(p1->y));
    ++outliers;
  }
  ASSERT_GE(outliers, 10);
  const Outcome o = run(Solve::GaussNewton, perturbed(), l0, l1);
  EXPECT_EQ(o.status, 1);
  expectNear(o.p, truth, 0.05, 0.005);
}

}  // namespace
