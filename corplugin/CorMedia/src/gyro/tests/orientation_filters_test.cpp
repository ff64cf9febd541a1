// The gyro build's orientation filters on sample sequences made here:
// closed-form motion (still, constant rates) and a camera whirled on an arm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cormedia_gyro/orientation_filters.h"
#include "gyrostab/orientation.h"

using cor::Stabilizer::IGyroFilterBase;
using cor::Stabilizer::OrientationAKF;
using namespace cormedia::Stabilizer;

namespace {

cor::GyroSample Sample(const Eigen::Vector3d& a, const Eigen::Vector3d& w, double t) {
  cor::GyroSample s;
  s.accel = a;
  s.gyro = w;
  s.timestamp = t;
  return s;
}

double Angle(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b) {
  return Eigen::AngleAxisd(a * b.transpose()).angle();
}

// exp(-[w] t): the orientation increment of a constant rate.
Eigen::Matrix3d Turn(const Eigen::Vector3d& w, double t) {
  Eigen::Matrix3d m;
  cor::RotationVectorToMatrix(-w * t, m);
  return m;
}

enum class Kind { kNone, kAKF, kUKF, kBulletTime };

Kind KindOf(const std::shared_ptr<IGyroFilterBase>& f) {
  if (!f) return Kind::kNone;
  if (std::dynamic_pointer_cast<OrientationAKFBulletTime>(f)) return Kind::kBulletTime;
  if (std::dynamic_pointer_cast<OrientationUKF>(f)) return Kind::kUKF;
  if (std::dynamic_pointer_cast<OrientationAKF>(f)) return Kind::kAKF;
  return Kind::kNone;
}

}  // namespace

TEST(GyroFilterFactory, TypesAndModes) {
  const std::pair<int, Kind> modeOne[] = {{-1, Kind::kAKF}, {0, Kind::kNone}, {1, Kind::kNone}, {2, Kind::kNone},
                                          {3, Kind::kNone}, {4, Kind::kNone}, {5, Kind::kNone}, {6, Kind::kAKF},
                                          {7, Kind::kUKF},  {8, Kind::kAKF},  {9, Kind::kAKF},  {100, Kind::kAKF}};
  for (const auto& [type, kind] : modeOne) EXPECT_EQ(KindOf(CreateGyroFilter(type, 1)), kind) << type;
  for (int mode : {0, 2, -1})
    for (int type : {-1, 0, 5, 6, 7, 8}) EXPECT_EQ(KindOf(CreateGyroFilter(type, mode)), Kind::kBulletTime) << type;
  auto akf = std::dynamic_pointer_cast<OrientationAKF>(CreateGyroFilter(6, 1));
  EXPECT_EQ(akf->stillThreshold, 0.05);
  EXPECT_EQ(akf->Parameters().stillSamples, 15);
  EXPECT_FALSE(akf->Parameters().fillGaps);
  // The desktop's filter keeps its own values.
  const OrientationAKF desktop;
  EXPECT_EQ(desktop.stillThreshold, 0.005);
  EXPECT_EQ(desktop.Parameters().stillSamples, 100);
  EXPECT_TRUE(desktop.Parameters().fillGaps);
  EXPECT_EQ(akf->GetStateSize(), desktop.GetStateSize());
}

TEST(MediaSourceAKF, FifteenStillSamplesStopTheTurning) {
  struct Case {
    double rate;
    int firstIdentity;  // 0: never within 20 samples
  };
  for (const Case c : {Case{0.04, 15}, Case{0.05, 15}, Case{0.0501, 0}, Case{-0.05, 15}}) {
    OrientationAKF f(MediaSourceAKFParameters());
    f.CorrectWithGravity(Eigen::Vector3d(0, 0, -1), 1.0);
    ASSERT_TRUE(f.initialised);
    int first = 0;
    for (int i = 1; i <= 20 && !first; ++i) {
      const Eigen::Matrix3d before = f.R;
      f.PredictWithRate(Eigen::Vector3d(0, 0, c.rate), 1.0 + 0.01 * i);
      if (f.stepRotation.isIdentity(0.0)) {
        first = i;
        EXPECT_EQ(f.R, before);
      } else {
        EXPECT_GT(Angle(f.R, before), 0.0);
      }
    }
    EXPECT_EQ(first, c.firstIdentity) << c.rate;
  }
}

TEST(MediaSourceAKF, GapsAreOneStepOrNone) {
  const Eigen::Vector3d down(0, 0, -1), w(0, 0, 0.8);
  for (const auto& [gap, integrated] : {std::pair<double, bool>{0.3, true}, {0.5, false}, {0.7, false}}) {
    OrientationAKF f(MediaSourceAKFParameters());
    f.ProcessSample(Sample(down, w, 2.0));
    f.ProcessSample(Sample(down, w, 2.01));
    const Eigen::Matrix3d before = f.R;
    f.ProcessSample(Sample(down, w, 2.01 + gap));
    const Eigen::Matrix3d expected = integrated ? Eigen::Matrix3d(Turn(w, gap) * before) : before;
    EXPECT_LT(Angle(f.R, expected), 1e-9) << gap;
  }
}

TEST(MediaSourceAKF, ConstantRateUnderConsistentGravity) {
  const Eigen::Vector3d tilted = Eigen::Vector3d(0.3, -0.2, -1.0).normalized();
  for (const Eigen::Vector3d& g : {Eigen::Vector3d(0, 0, -1), tilted}) {
    const Eigen::Vector3d w = -0.7 * g;  // a turn about the vertical
    OrientationAKF f(MediaSourceAKFParameters());
    const double t0 = 1.0, dt = 0.002;
    f.ProcessSample(Sample(g, w, t0));
    const Eigen::Matrix3d r0 = f.R;
    EXPECT_LT((r0 * Eigen::Vector3d(0, 0, -1) - g).norm(), 1e-12);
    double worst = 0.0;
    for (int i = 1; i <= 5000; ++i) {
      f.ProcessSample(Sample(g, w, t0 + i * dt));
      worst = std::max(worst, Angle(f.R, Turn(w, i * dt) * r0));
    }
    EXPECT_LT(worst, 1e-5);
  }
}

TEST(GravityBlendFilter, AgreesWithTheAKFAndBlendsTwoPercent) {
  const Eigen::Vector3d tilted = Eigen::Vector3d(0.2, 0.4, -1.0).normalized();
  // A still tilted camera, then a constant yaw rate about the vertical.
  for (const Eigen::Vector3d& w : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(-0.6 * tilted)}) {
    OrientationUKF ukf;
    ukf.Reset();
    OrientationAKF akf(MediaSourceAKFParameters());
    double worst = 0.0;
    for (int i = 0; i <= 2500; ++i) {
      const cor::GyroSample s = Sample(tilted, w, 1.0 + 0.004 * i);
      ukf.ProcessSample(s);
      akf.ProcessSample(s);
      worst = std::max(worst, Angle(ukf.R, akf.R));
    }
    EXPECT_LT(worst, 1e-6) << w.transpose();
    EXPECT_LT((ukf.R * Eigen::Vector3d(0, 0, -1) - tilted).norm(), 1e-9);
  }
  // A zero-rate step moves the estimate 2 % toward the new vector.
  OrientationUKF f;
  f.Reset();
  const Eigen::Vector3d a1(0, 0, -1), a2(0.5, 0, -0.8);
  f.ProcessSample(Sample(a1, Eigen::Vector3d::Zero(), 1.0));
  EXPECT_EQ(f.GravityEstimate(), a1);
  f.ProcessSample(Sample(a2, Eigen::Vector3d::Zero(), 1.01));
  EXPECT_LT((f.GravityEstimate() - (0.98 * a1 + 0.02 * a2)).norm(), 1e-15);
  EXPECT_LT((f.R * Eigen::Vector3d(0, 0, -1) - f.GravityEstimate().normalized()).norm(), 1e-12);
  // Reset: identity, and the next sample initialises again.
  f.Reset();
  EXPECT_EQ(f.R, Eigen::Matrix3d::Identity());
  EXPECT_FALSE(f.IsReady());
  f.ProcessSample(Sample(a2, Eigen::Vector3d::Zero(), 2.0));
  EXPECT_EQ(f.GravityEstimate(), a2);
  // Straight up: the nearly-opposite branch of the shortest arc.
  OrientationUKF up;
  up.Reset();
  up.ProcessSample(Sample(Eigen::Vector3d(0, 0, 1), Eigen::Vector3d::Zero(), 1.0));
  EXPECT_LT((up.R * Eigen::Vector3d(0, 0, -1) - Eigen::Vector3d(0, 0, 1)).norm(), 1e-9);
  EXPECT_NEAR(up.R.determinant(), 1.0, 1e-12);
  EXPECT_EQ(up.GetStateSize(), 161);
}

TEST(GravityBlendFilter, ATimeThatDoesNotAdvanceTurnsNothing) {
  const Eigen::Vector3d down(0, 0, -1), w(0, 0, 2.0);
  for (double t2 : {1.0, 0.9, std::nan("")}) {
    OrientationUKF f;
    f.Reset();
    f.ProcessSample(Sample(down, w, 1.0));
    const Eigen::Matrix3d before = f.R;
    f.ProcessSample(Sample(down, w, t2));
    EXPECT_LT(Angle(f.R, before), 1e-15) << t2;
  }
}

namespace {

// A camera on an arm of radius 1 m spun about the world vertical at 8 rad/s:
// its z axis points along the arm, its x axis up; it reads gravity as
// (-1, 0, 0) and the centripetal pull as +6.52 g along z, the spin as (8, 0, 0).
constexpr double kSpin = 8.0, kArm = 1.0, kG = 9.81;
const double kCentripetal = kSpin * kSpin * kArm / kG;

// The truth after the arm turned by phi (rows: the body axes in world
// coordinates, R maps world into body).
Eigen::Matrix3d ArmAt(double phi) {
  Eigen::Matrix3d r;
  r.row(0) = Eigen::Vector3d(0, 0, 1);
  r.row(1) = Eigen::Vector3d(std::sin(phi), -std::cos(phi), 0);
  r.row(2) = Eigen::Vector3d(std::cos(phi), std::sin(phi), 0);
  return r;
}

// The arm's motion: the rate ramps linearly from 0 to 8 rad/s over `ramp`
// seconds (none: 8 rad/s from the first spinning sample), then holds. The
// accelerometer reads gravity minus the arm's acceleration, the centripetal
// w^2 r along the arm and, while the rate ramps, the tangential dw/dt r across
// it (units of g, 500 Hz, exact gyro). Before the spin the camera rests 0.5 s.
class SpinUp {
 public:
  static constexpr double kStep = 0.002;
  explicit SpinUp(double ramp) : ramp_(ramp) {}

  template <class... F>
  void Rest(F&... filters) {
    for (int i = 0; i < 250; ++i, ++index_)
      (filters.ProcessSample(Sample(Eigen::Vector3d(-1, 0, 0), Eigen::Vector3d::Zero(), Time())), ...);
  }
  // One spinning sample for every filter; returns the truth after it.
  template <class... F>
  Eigen::Matrix3d Step(F&... filters) {
    const double t = ++spun_ * kStep;
    const double w = t < ramp_ ? kSpin * t / ramp_ : kSpin;
    const double dw = t < ramp_ ? kSpin / ramp_ : 0.0;
    phi_ += w * kStep;
    const Eigen::Matrix3d truth = ArmAt(phi_);
    const Eigen::Vector3d down(0, 0, -1), out(std::cos(phi_), std::sin(phi_), 0);
    const Eigen::Vector3d along(-std::sin(phi_), std::cos(phi_), 0);
    const Eigen::Vector3d a = truth * (down + out * (w * w * kArm / kG) - along * (dw * kArm / kG));
    const Eigen::Vector3d rate = truth * Eigen::Vector3d(0, 0, w);
    (filters.ProcessSample(Sample(a, rate, Time())), ...);
    ++index_;
    return truth;
  }
  double Spun() const { return spun_ * kStep; }

 private:
  double Time() const { return 1.0 + index_ * kStep; }
  double ramp_;
  double phi_ = 0.0;
  int index_ = 0;
  int spun_ = 0;
};

// 0.5 s at rest, then the spin at full rate. Returns the largest error of the
// filter's orientation change since the spin started against the truth's.
double Whirl(IGyroFilterBase& f, double seconds) {
  SpinUp arm(0.0);
  arm.Rest(f);
  const Eigen::Matrix3d start = f.R;
  double worst = 0.0;
  while (arm.Spun() < seconds - 1e-9) {
    const Eigen::Matrix3d truth = arm.Step(f);
    worst = std::max(worst, Angle(f.R * start.transpose(), truth * ArmAt(0.0).transpose()));
  }
  return worst;
}

// How far the filter's horizon is off: the angle between where it puts the
// world's down in the camera and where it is.
double HorizonError(const IGyroFilterBase& f, const Eigen::Matrix3d& truth) {
  const Eigen::Vector3d down(0, 0, -1);
  return std::acos(std::clamp((f.R * down).dot(truth * down), -1.0, 1.0));
}

}  // namespace

TEST(BulletTimeFilter, WhirlTestEntersAfterSixteenAndLeavesAtOnce) {
  OrientationAKFBulletTime f;
  const Eigen::Vector3d spin(kSpin, 0, 0), pull(-1, 0, kCentripetal);
  double t = 1.0;
  f.ProcessSample(Sample(Eigen::Vector3d(-1, 0, 0), Eigen::Vector3d::Zero(), t));
  for (int i = 1; i <= 15; ++i) {
    f.ProcessSample(Sample(pull, spin, t += 0.002));
    EXPECT_EQ(f.WhirlCount(), i);
    EXPECT_FALSE(f.InBulletMode()) << i;
  }
  f.ProcessSample(Sample(pull, spin, t += 0.002));
  EXPECT_TRUE(f.InBulletMode());
  EXPECT_EQ(f.WindowSize(), 10u);
  // The same time again: both bullet steps answer -1 and change nothing but
  // the whirl test and the windows.
  const Eigen::Matrix3d r = f.R, p = f.P;
  const double tg = f.tg, ta = f.ta;
  EXPECT_EQ(f.PredictWithRate(spin, t), -1);
  EXPECT_EQ(f.CorrectWithGravity(pull, t), -1);
  EXPECT_EQ(f.R, r);
  EXPECT_EQ(f.P, p);
  EXPECT_EQ(f.tg, tg);
  EXPECT_EQ(f.ta, ta);
  EXPECT_EQ(f.WhirlCount(), 17);
  // |a_z| of exactly 1 fails: one failing update leaves bullet mode.
  f.ProcessSample(Sample(Eigen::Vector3d(0, 0, 1.0), spin, t += 0.002));
  EXPECT_EQ(f.WhirlCount(), 0);
  EXPECT_FALSE(f.InBulletMode());
  EXPECT_FALSE(f.WhirlTest(Eigen::Vector3d(0, 0, 1.0)));
  EXPECT_TRUE(f.WhirlTest(Eigen::Vector3d(0, 0, 1.01)));
  // Reset keeps the windows and the counter.
  f.Reset();
  EXPECT_EQ(f.WindowSize(), 10u);
}

// A steady spin from the first spinning sample on: the bullet-time filter
// follows it within 0.05 rad over a minute. The plain filter's gravity update
// pulls toward the 6.5 g reading, but the pull is fixed in the camera, which
// turns about the vertical 8 times a second, so it averages out over each turn
// and the plain filter does not drift here either; both figures are printed.
TEST(BulletTimeFilter, FollowsTheArm) {
  OrientationAKFBulletTime bullet;
  OrientationAKF plain(MediaSourceAKFParameters());
  const double bulletError = Whirl(bullet, 60.0);
  const double plainError = Whirl(plain, 60.0);
  std::printf("whirled arm over 60 s: bullet-time filter %.4f rad, plain filter %.4f rad\n", bulletError, plainError);
  EXPECT_LT(bulletError, 0.05);
  EXPECT_TRUE(std::isfinite(plainError));
  // In bullet mode from the 17th spinning sample on, to the end.
  EXPECT_TRUE(bullet.InBulletMode());
}

// The motion the bullet-time filter is built for: the arm spun up from rest
// (0 to 8 rad/s in 3 s, then two minutes at 8 rad/s). While the spin is slow
// the reading is near 1 g, so the plain filter trusts it and its idea of down
// is pulled toward the reading: the error grows with the spin, to 0.15 rad
// by the end of the first second. Once the reading is far from 1 g
// its gravity update is all but ignored and it keeps that error for the rest
// of the spin (still 0.15 rad after two minutes). The bullet-time filter is
// pulled the same way until its whirl test has held 16 times (2.42 s), then
// corrects against the spin axis: its horizon is back within 0.0059 rad 15 s
// after the start and within 0.0035 rad from 30 s to the end; its whole
// orientation change (the heading too, which no gravity reference can see and
// which creeps by about 5e-5 rad/s) within 0.0175 rad up to two minutes.
TEST(BulletTimeFilter, FollowsAnArmSpunUpWhereThePlainFilterIsPulledOff) {
  OrientationAKFBulletTime bullet;
  OrientationAKF plain(MediaSourceAKFParameters());
  SpinUp arm(3.0);
  arm.Rest(bullet, plain);
  const Eigen::Matrix3d bulletStart = bullet.R;
  ASSERT_LT(Angle(bulletStart, plain.R), 1e-12);

  // The plain filter's horizon error at 0.25, 0.5 and 1 s, and its least after 1 s.
  double plainAt[4] = {0.0, 0.0, 0.0, 10.0};
  double bulletSettling = 0.0, bulletLate = 0.0, bulletWhole = 0.0, bulletAtTwo = 0.0;
  double enteredAt = 0.0;
  while (arm.Spun() < 120.0 - 1e-9) {
    const Eigen::Matrix3d truth = arm.Step(bullet, plain);
    const double t = arm.Spun();
    if (enteredAt == 0.0 && bullet.InBulletMode()) enteredAt = t;
    const double p = HorizonError(plain, truth), b = HorizonError(bullet, truth);
    if (std::fabs(t - 0.25) < 1e-9) plainAt[0] = p;
    if (std::fabs(t - 0.5) < 1e-9) plainAt[1] = p;
    if (std::fabs(t - 1.0) < 1e-9) plainAt[2] = p;
    if (std::fabs(t - 2.0) < 1e-9) bulletAtTwo = b;
    if (t > 1.0) plainAt[3] = std::min(plainAt[3], p);
    if (t >= 15.0) bulletSettling = std::max(bulletSettling, b);
    if (t >= 30.0) bulletLate = std::max(bulletLate, b);
    if (t >= 20.0)
      bulletWhole = std::max(bulletWhole, Angle(bullet.R * bulletStart.transpose(), truth * ArmAt(0.0).transpose()));
  }
  std::printf("arm spun up over 3 s, 120 s in all: plain filter horizon %.4f / %.4f / %.4f rad at 0.25 / 0.5 / 1 s, "
              "never below %.4f after; bullet-time filter in bullet mode from %.3f s, horizon %.4f rad at 2 s, "
              "at most %.4f rad from 15 s and %.4f rad from 30 s, orientation change within %.4f rad from 20 s\n",
              plainAt[0], plainAt[1], plainAt[2], plainAt[3], enteredAt, bulletAtTwo, bulletSettling, bulletLate,
              bulletWhole);
  // The plain filter drifts while the arm spins up and never comes back.
  EXPECT_GT(plainAt[1], plainAt[0]);
  EXPECT_GT(plainAt[2], plainAt[1]);
  EXPECT_GT(plainAt[2], 0.14);
  EXPECT_GT(plainAt[3], 0.14);
  // Both are pulled alike before the whirl test holds ...
  EXPECT_GT(enteredAt, 2.0);
  EXPECT_LT(enteredAt, 3.0);
  EXPECT_GT(bulletAtTwo, 0.14);
  // ... then the bullet-time filter follows the spin.
  EXPECT_LT(bulletSettling, 0.01);
  EXPECT_LT(bulletLate, 0.005);
  EXPECT_LT(bulletWhole, 0.025);
  EXPECT_TRUE(bullet.InBulletMode());
}
