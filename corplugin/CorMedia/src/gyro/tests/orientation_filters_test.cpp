// The gyro build's orientation filters on sample sequences made here:
// closed-form motion (still, constant rates) and a camera whirled on an arm.
#include <gtest/gtest.h>

#include <cmath>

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
constexpr double kSpin = 8.0, kArm = 1.0;
const double kCentripetal = kSpin * kSpin * kArm / 9.81;

Eigen::Matrix3d ArmTruth(double t) {
  // Rows: the body axes in world coordinates (R maps world into body).
  Eigen::Matrix3d r;
  r.row(0) = Eigen::Vector3d(0, 0, 1);
  r.row(1) = Eigen::Vector3d(std::sin(kSpin * t), -std::cos(kSpin * t), 0);
  r.row(2) = Eigen::Vector3d(std::cos(kSpin * t), std::sin(kSpin * t), 0);
  return r;
}

// 0.5 s at rest, then the spin; 500 Hz. Returns the largest error of the
// filter's orientation change since the spin started against the truth's.
double Whirl(IGyroFilterBase& f, double seconds) {
  const double dt = 0.002;
  int i = 0;
  for (; i < 250; ++i) f.ProcessSample(Sample(Eigen::Vector3d(-1, 0, 0), Eigen::Vector3d::Zero(), 1.0 + i * dt));
  const Eigen::Matrix3d start = f.R;
  double worst = 0.0;
  const int spinSamples = int(seconds / dt);
  for (int k = 1; k <= spinSamples; ++k, ++i) {
    f.ProcessSample(Sample(Eigen::Vector3d(-1, 0, kCentripetal), Eigen::Vector3d(kSpin, 0, 0), 1.0 + i * dt));
    const Eigen::Matrix3d truth = ArmTruth(k * dt) * ArmTruth(0).transpose();
    worst = std::max(worst, Angle(f.R * start.transpose(), truth));
  }
  return worst;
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

// The bullet-time filter follows the spin within 0.05 rad over a minute. The
// plain filter's noise adaptation all but ignores a 6.5 g reading, so on
// this exact gyro it does not drift measurably either; both figures are
// printed.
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
