// Frame-by-frame Kalman filters: the orientation filter on still, panning and
// shaking input, the direction filter, degenerate directions and the
// error-state filter on a constant rate.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "../../footage/tests/footage_fixture.h"
#include "../../online/tests/online_fixture.h"
#include "gyrostab/kalman/footage_kf.h"
#include "gyrostab/kalman/orientation_eskf.h"
#include "gyrostab/view_direction.h"

namespace cor {
namespace {

using Eigen::Quaterniond;
using Eigen::Vector3d;
using test::AboutAxis;
using test::AngleBetween;
using test::ExpectSameRotation;
using test::kDeg;

void ExpectFiniteUnit(const Quaterniond& q) {
  EXPECT_TRUE(q.coeffs().allFinite()) << q.coeffs().transpose();
  EXPECT_NEAR(q.norm(), 1.0, 1e-12);
}

TEST(FootageKf, FactoryAndSizes) {
  // Just outside the codes 0 and 1 the factory must hand back an empty pointer.
  EXPECT_FALSE(CreateFootageKfFilter(2));
  EXPECT_FALSE(CreateFootageKfFilter(-1));
  auto o = CreateFootageKfFilter(1);
  auto m = CreateFootageKfFilter(0);
  ASSERT_TRUE(o && m);
  EXPECT_EQ(o->ObjectSize(), static_cast<int>(sizeof(FootageOrientFilter_KF)));
  EXPECT_EQ(o->StateSize(), o->ObjectSize());
  EXPECT_EQ(m->ObjectSize(), static_cast<int>(sizeof(FootageMotionFilter)));
}

// A second boundary set up by hand gives the expected values: 90 degrees must arrive as pi / 2 and
// the ratio 0.5 as a 1920 by 960 view. The comparisons are exact, so both paths have to yield
// identical numbers.
TEST(FootageKf, RenderFovAdjustSendsTheView) {
  auto f = CreateFootageKfFilter(1);
  ASSERT_TRUE(f->SetSourceLensOffset(test::kDualFisheyeOffset));
  StereoscopicProjectBoundry twin;
  ASSERT_TRUE(twin.SetSourceLensOffset(test::kDualFisheyeOffset));
  ASSERT_TRUE(twin.SetView(Eigen::Vector4d(0, M_PI / 2, 1920, 960)));
  ASSERT_TRUE(f->SetRenderFovAdjust(1, 0, 90, 0.5));
  auto* b = dynamic_cast<StereoscopicProjectBoundry*>(f->boundary.get());
  EXPECT_EQ(b->fx, twin.fx);
  EXPECT_EQ(b->cx, twin.cx);
  EXPECT_EQ(b->cy, twin.cy);
  EXPECT_EQ(b->MaxDeviation(), twin.MaxDeviation());
}

TEST(FootageOrientKf, FirstOutputStillInputSignsAndTypes) {
  const Quaterniond q = AboutAxis(0.7, Vector3d(1, -2, 0.5));
  FootageOrientFilter_KF f;
  Quaterniond out;
  f.FilterQuaternion(out, q, 6);
  // The first measurement comes back as its plain inverse without rounding, hence the exact
  // comparison.
  EXPECT_EQ(out.coeffs(), q.conjugate().coeffs());
  for (int k = 0; k < 100; ++k) {
    f.FilterQuaternion(out, k % 2 ? Quaterniond(-q.coeffs()) : q, 6);  // q and -q alike
    ExpectSameRotation(out, q.conjugate(), 1e-12);
  }
  // -1 is the unfiltered inverse, 0 the identity; both advance the filter.
  f.FilterQuaternion(out, q, -1);
  EXPECT_EQ(out.coeffs(), q.conjugate().coeffs());
  f.FilterQuaternion(out, q, 0);
  EXPECT_EQ(out.coeffs(), Quaterniond::Identity().coeffs());
  // Free footage: f turned by the boundary's correction and a half turn about z.
  f.FilterQuaternion(out, q, 4);
  ExpectSameRotation(out, f.orientation * f.boundary->correction * Quaterniond(0, 0, 0, 1), 1e-15);
  // After Reset the next input counts as a first one again. Feeding the inverse of q exposes
  // leftover state, because the output must then be exactly q.
  f.Reset();
  EXPECT_FALSE(f.initialised);
  f.FilterQuaternion(out, q.conjugate(), 6);
  EXPECT_EQ(out.coeffs(), q.coeffs());
}

// 10 deg/s about z for 20 s at 30 fps, optionally with a 4 Hz shake of 3 degrees.
struct PanRun {
  std::vector<Quaterniond> input, output;
  double worstAfter10 = 0, worst = 0;
};

// The filter returns the smoothed inverse of its input, so the wanted path is conjugated before it
// goes in and the output is compared with the pan itself. The set-up uses EXPECT because ASSERT
// needs a function returning void.
PanRun RunPan(double shake) {
  auto f = CreateFootageKfFilter(1);
  EXPECT_TRUE(f->SetSourceLensOffset(test::kDualFisheyeOffset));
  EXPECT_TRUE(f->SetRenderFovAdjust(1, 0, 60, 9.0 / 16));
  PanRun run;
  for (int k = 0; k <= 600; ++k) {
    const double t = k / 30.0;
    const Quaterniond pan = AboutAxis(10 * kDeg * t, Vector3d::UnitZ());
    const Quaterniond q = (AboutAxis(shake * std::sin(2 * M_PI * 4 * t), Vector3d(0.2, 1, 0)) * pan).conjugate();
    Quaterniond out;
    f->FilterQuaternion(out, q, 6);
    // Stored un-inverted so that input and output describe the same motion and their band energies
    // can be compared.
    run.input.push_back(q.conjugate());
    run.output.push_back(out);
    const double e = AngleBetween(out, pan);
    run.worst = std::max(run.worst, e);
    // Leaves out the settling phase: k = 300 is the first frame counted.
    if (t >= 10) run.worstAfter10 = std::max(run.worstAfter10, e);
  }
  return run;
}

TEST(FootageOrientKf, FollowsAPanAndDampsShake) {
  const PanRun pan = RunPan(0);
  EXPECT_LT(pan.worst, 1 * kDeg);
  EXPECT_LT(pan.worstAfter10, 0.1 * kDeg);
  const PanRun shaky = RunPan(3 * kDeg);
  // Energy ratio in decibels: 10 dB means the band around the 4 Hz shake keeps a tenth of its
  // energy.
  const double reduction = 10 * std::log10(test::BandRateEnergy(shaky.input, 30, 3, 5) /
                                           test::BandRateEnergy(shaky.output, 30, 3, 5));
  EXPECT_GE(reduction, 10) << "dB";
  std::printf("pan: worst %.3f deg, after 10 s %.4f deg; 4 Hz shake %.1f dB weaker\n", pan.worst / kDeg,
              pan.worstAfter10 / kDeg, reduction);
}

TEST(FootageOrientKf, DegenerateDirectionsGiveUnitQuaternions) {
  // The camera's forward axis (1, 0, 0) turned straight up.
  const Quaterniond up = AboutAxis(-M_PI / 2, Vector3d::UnitY()).conjugate();
  for (int type : {1, 2, 5, 7, 3}) {
    // A new filter for each type, so state left by one cannot hide a failure in the next; three
    // calls cover the first sample and the ones after it.
    FootageOrientFilter_KF f;  // no centre view set
    Quaterniond out;
    for (int k = 0; k < 3; ++k) {
      f.FilterQuaternion(out, up, type);
      ExpectFiniteUnit(out);
    }
  }
}

TEST(FootageMotionKf, LevelDirectionAndVerticalCamera) {
  // Type 1 on a camera pitched by 30 degrees: the filtered direction is level.
  struct Recording : SpherePositionEKFilter {
    // Notes each direction handed to the sphere filter, then filters as usual, so the test sees
    // the value before smoothing.
    Vector3d& Filter(Vector3d& out, const Vector3d& z) override {
      measured.push_back(z);
      return SpherePositionEKFilter::Filter(out, z);
    }
    std::vector<Vector3d> measured;
  };
  auto recording = std::make_shared<Recording>();
  FootageMotionFilter f;
  f.positionFilter = recording;
  for (int k = 0; k < 60; ++k) {
    const Quaterniond q = (AboutAxis(0.01 * k, Vector3d::UnitZ()) * AboutAxis(-30 * kDeg, Vector3d::UnitY())).conjugate();
    Quaterniond out;
    f.FilterQuaternion(out, q, 1);
    // Exactly one call per frame; the assertion also protects back() from an empty vector.
    ASSERT_EQ(recording->measured.size(), static_cast<std::size_t>(k) + 1);
    const Vector3d& v = recording->measured.back();
    // The pitched camera looks along a direction with z = 0.5, yet the filter must be fed exactly
    // 0 with the heading unchanged.
    EXPECT_EQ(v.z(), 0);
    EXPECT_NEAR(std::atan2(v.y(), v.x()), 0.01 * k, 1e-12);
    ExpectFiniteUnit(out);
  }
  // Type 5 stores (0, 0, 1) as the centre and keeps it.
  Quaterniond out;
  f.FilterQuaternion(out, Quaterniond::Identity(), 5);
  f.FilterQuaternion(out, Quaterniond::Identity(), 9);
  EXPECT_EQ(f.centerViewPort, Vector3d::UnitZ());

  // Looking straight up under types 1 and 7: no level direction.
  const Quaterniond up = AboutAxis(-M_PI / 2, Vector3d::UnitY()).conjugate();
  for (int type : {1, 7}) {
    FootageMotionFilter fresh;
    fresh.FilterQuaternion(out, up, type);  // uninitialised sphere filter
    ExpectFiniteUnit(out);
    // A level heading of 0.3 rad initialises the sphere filter, so the next call meets the
    // vertical view with a direction to fall back on.
    fresh.FilterQuaternion(out, AboutAxis(0.3, Vector3d::UnitZ()), 1);
    fresh.FilterQuaternion(out, up, type);  // initialised: keeps its direction
    ExpectFiniteUnit(out);
  }
}

TEST(OrientationEskf, StartsAtRestAndTracksAConstantRate) {
  OrientationFilterESKF f;
  EXPECT_EQ(f.lastTime, 0.0);
  EXPECT_EQ(f.angularVelocity, Vector3d::Zero());
  const Vector3d w(0.2, -0.5, 1.0);
  const Quaterniond z0 = Quaterniond::Identity();
  // Turns on the left of z0, the side on which Predict applies the rate, so angularVelocity can be
  // compared with w directly.
  auto truth = [&](double t) {
    Quaterniond g;
    g = Eigen::AngleAxisd(w.norm() * t, w.normalized());
    return Quaterniond(g * z0);
  };
  Quaterniond out;
  f.Process(out, 100.0, truth(100.0));  // far from time 0: the first output is the measurement
  EXPECT_EQ(out.coeffs(), truth(100.0).coeffs());
  double worstAfter3 = 0;
  for (int k = 1; k <= 300; ++k) {
    const double t = 100.0 + k / 30.0;
    // Every third measurement arrives negated; without the sign flip in Update it would read as an
    // error of nearly a full turn.
    f.Process(out, t, k % 3 ? truth(t) : Quaterniond(-truth(t).coeffs()));
    // k = 90 is 3 s after the start, which gives the rate time to build up from zero.
    if (k >= 90) worstAfter3 = std::max(worstAfter3, AngleBetween(out, truth(t)));
  }
  EXPECT_LT(worstAfter3, 0.1 * kDeg);
  // w has length 1.136, so the rate may be off by about 0.011 rad/s.
  EXPECT_LT((f.angularVelocity - w).norm(), 0.01 * w.norm());
  std::printf("eskf: worst after 3 s %.4f deg, rate error %.2e rad/s\n", worstAfter3 / kDeg,
              (f.angularVelocity - w).norm());
}

}  // namespace
}  // namespace cor
