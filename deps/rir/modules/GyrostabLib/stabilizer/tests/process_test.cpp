// Gyro process against closed-form and known-truth camera paths.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "camera_path.h"
#include "gyrostab/gyro_stabilizer.h"
#include "test_util.h"

namespace cor::Stabilizer {
namespace {

using Eigen::Quaterniond;
using Eigen::Vector3d;
using test::CameraPath;
using test::PathSamples;

// Largest angle between the store (relative to its first entry) and the
// truth (relative to the truth at the first stored time).
template <class Store>
double WorstRelativeError(Store& g, const CameraPath& truth) {
  std::vector<Quaterniond> q;
  std::vector<double> t;
  g.CopyStore(q, t);
  EXPECT_FALSE(q.empty());
  if (q.empty()) return 1e9;
  const Quaterniond q0 = q.front(), p0 = truth.Orientation(t.front());
  double worst = 0;
  for (std::size_t i = 0; i < q.size(); ++i) {
    const Quaterniond a = q[i] * q0.conjugate();
    const Quaterniond b = truth.Orientation(t[i]) * p0.conjugate();
    worst = std::max(worst, a.angularDistance(b));
  }
  return worst;
}

// Constant rates about several axes (each with a component above the bias
// estimator's 0.03 rad/s limit) under consistent gravity: exp(-[w] t).
TEST(GyroProcessTest, ConstantRateClosedForm) {
  const std::vector<Vector3d> rates = {{0, 0, 1}, {0.3, -0.2, 0.5}, {-0.7, 0.1, 0.05}};
  struct Case {
    int kind;
    double dt;
  };
  for (const Vector3d& w : rates)
    for (const Case& c : std::vector<Case>{{COR_AKF_FILTER, 0.005}, {COR_AKF_FILTER, 0.002},
                                           {COR_BRUTE_INTEGRATE, 0.002}, {11, 0.002}}) {
      const CameraPath path = CameraPath::ConstantRate(w);
      GyroStabilizer g(-1, c.kind, 1);
      ASSERT_EQ(g.Process(PathSamples(path, 10.0, c.dt), 0, false), 0);
      EXPECT_LT(WorstRelativeError(g, path), 1e-5) << "kind " << c.kind << " rate " << w.transpose();
    }
}

TEST(GyroProcessTest, StillTiltedCameraStartsAtItsGravity) {
  const Vector3d down = Vector3d(0.3, -0.4, -0.8).normalized();
  for (int kind : {int{COR_AKF_FILTER}, int{COR_BRUTE_INTEGRATE}}) {
    std::vector<GyroSample> samples(600);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i].timestamp = i * 0.002;
      samples[i].accel = down;
    }
    GyroStabilizer g(-1, kind, 1);
    ASSERT_EQ(g.Process(samples, 0, false), 0);
    Quaterniond q;
    g.GetQuaternion(q, 0.0);
    EXPECT_LT((q * Vector3d(0, 0, -1) - down).norm(), 1e-9) << kind;
  }
}

// A still camera of a gyro type whose axes are not the stored ones, in a
// clip of a third of a second: integrated and levelled (kind 10), it starts
// at its gravity in the camera frame. Its first sample read as stored tilted
// the whole path by about 1/66 of the angle between the two frames.
TEST(GyroProcessTest, ShortStillClipLevelsInTheCameraFrame) {
  constexpr int kGyroType = 1;
  GyroSample probe;
  probe.accel = Vector3d(0.3, -0.4, -0.8).normalized();
  const Vector3d stored = probe.accel;
  probe.RemapAxes(kGyroType);
  const Vector3d down = probe.accel;
  ASSERT_GT((down - stored).norm(), 0.5) << "a gyro type that turns the axes";
  std::vector<GyroSample> samples(66);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i].timestamp = i * 0.005;
    samples[i].accel = stored;
  }
  GyroStabilizer g(kGyroType, COR_BRUTE_INTEGRATE, 1);
  ASSERT_EQ(g.Process(samples, 0, false), 0);
  Quaterniond q;
  g.GetQuaternion(q, 0.1);
  EXPECT_LT((q * Vector3d(0, 0, -1) - down).norm(), 1e-9);
}

// A 20 s walk starting level: 10 deg/s pan with a shake of 2-3 degrees at 2-6 Hz.
TEST(GyroProcessTest, WalkFollowsTheTruth) {
  const double deg = M_PI / 180;
  struct Walk {
    double amplitude, hz;
    Vector3d axis;
  };
  for (const Walk& w : std::vector<Walk>{{2 * deg, 2.0, {1, 0, 0}}, {3 * deg, 6.0, {0.3, 1, 0.2}}}) {
    const CameraPath path = CameraPath::PanWithShake(10 * deg, w.amplitude, w.hz, w.axis);
    for (int bidirectional : {0, 1}) {
      GyroStabilizer g(-1, COR_AKF_FILTER, 1);
      ASSERT_EQ(g.Process(PathSamples(path, 20.0, 0.001), bidirectional, false), 0);
      EXPECT_LT(WorstRelativeError(g, path), 0.25 * deg) << w.hz << " Hz, both ways " << bidirectional;
    }
    for (int kind : {int{COR_BRUTE_INTEGRATE}, 11}) {
      GyroStabilizer g(-1, kind, 1);
      const auto samples = PathSamples(path, 20.0, 0.002);
      ASSERT_EQ(samples.size(), 10001u);  // the length that takes the short-clip levelling
      ASSERT_EQ(g.Process(samples, 0, false), 0);
      EXPECT_LT(WorstRelativeError(g, path), 0.05 * deg) << w.hz << " Hz, kind " << kind;
      if (kind == COR_BRUTE_INTEGRATE) {
        // Levelled once for the whole clip: the start stays close to level.
        Quaterniond q0;
        g.GetQuaternion(q0, 0.0);
        EXPECT_LT(std::acos((q0 * Vector3d(0, 0, -1)).dot(samples[1].accel.normalized())), 1.0 * deg);
      }
    }
  }
}

// The windowed feed averages gravity in the middle sample's frame: for a
// camera turning about a horizontal axis it gives the plain feed's store.
TEST(GyroProcessTest, WindowedFeedMatchesThePlainFeed) {
  const CameraPath path = CameraPath::ConstantRate(Vector3d(0.8, 0, 0));
  const auto samples = PathSamples(path, 6.0, 0.005);
  GyroProcessImpl g(-1, COR_AKF_FILTER, 1);
  g.SetStoreCapacity(5000);
  auto akf = std::dynamic_pointer_cast<OrientationAKF>(g.GetOrientationFilter());
  ASSERT_TRUE(akf);
  for (const GyroSample& s : samples) {
    ASSERT_EQ(g.FeedSampleWindowed(s, false), 0);
    // The averaged gravity keeps its length: the window's turns were undone.
    if (g.GetOrientationCount() > 1) { ASSERT_NEAR(akf->previousMagnitude, 1.0, 1e-6) << s.timestamp; }
  }
  g.FlushWindow();
  EXPECT_EQ(g.GetOrientationCount(), static_cast<int>(samples.size()) - 2);
  EXPECT_LT(WorstRelativeError(g, path), 1e-5);
}

TEST(GyroProcessTest, WindowedFeedEmitsEverySampleOnce) {
  struct Case {
    int radius;
    int samples;
  };
  for (const Case& c : std::vector<Case>{{300, 5}, {0, 5}, {2, 9}}) {
    GyroStabilizer g(-1, COR_AKF_FILTER, 1);
    g.SetWindowRadius(c.radius);
    for (int i = 0; i < c.samples; ++i) {
      GyroSample s;
      s.timestamp = i;
      s.accel = Vector3d(0, 0, -1);
      g.FeedSampleWindowed(s, true);
    }
    g.FlushWindow();
    // Emitted in order; the spike filter holds back the first and the last.
    std::vector<Quaterniond> q;
    std::vector<double> t;
    g.CopyStore(q, t);
    std::vector<double> expected;
    for (int i = 1; i < c.samples - 1; ++i) expected.push_back(i);
    EXPECT_EQ(t, expected) << c.radius;
  }
}

TEST(GyroProcessTest, FeedWarmUpAndRefusals) {
  // The spike filter: the first two samples store nothing.
  GyroStabilizer g(-1, COR_AKF_FILTER, 1);
  GyroSample s;
  s.accel = Vector3d(0, 0, -1);
  for (int i = 0; i < 3; ++i) {
    s.timestamp = i * 0.01;
    EXPECT_EQ(g.FeedSample(s), i < 2 ? 1 : 0);
  }
  EXPECT_EQ(g.GetOrientationCount(), 1);
  EXPECT_EQ(g.GetFirstTimestamp(), 0.01);

  // FIR prefilter on: nothing stored before the count reaches the tap count.
  GyroStabilizer fir(-1, COR_AKF_FILTER, 1);
  fir.SetGyroFIRFilter(300, 20, 13);
  for (int i = 0; i < 13; ++i) {
    s.timestamp = i * 0.01;
    const int r = fir.FeedSample(s);
    EXPECT_EQ(r, i < 2 ? 1 : (i < 12 ? -1 : 0)) << i;
  }
  EXPECT_EQ(fir.GetOrientationCount(), 1);

  // No orientation filter (mode 1, kinds 0 to 5).
  for (int kind = 0; kind <= 5; ++kind) {
    GyroStabilizer none(-1, kind, 1);
    GyroSample tilted = s;
    tilted.accel = Vector3d(0.3, 0.4, -0.8);
    std::vector<GyroSample> still(10, tilted);
    EXPECT_EQ(none.Process(still, 1, false), -1);
    EXPECT_EQ(none.GetOrientationCount(), 0);
    // The main rotation is still computed.
    const Quaterniond main = none.calcMainRotation(still, -1);
    EXPECT_FALSE(main.coeffs().isApprox(Quaterniond::Identity().coeffs()));
    EXPECT_EQ(none.GetMainRotation().coeffs(), main.coeffs());
    EXPECT_EQ(none.FeedSample(s), -1);
    EXPECT_EQ(none.FeedSampleBackward(s), -1);
    EXPECT_EQ(none.ProcessPerFrame(still, {0.0}, 1), -1);
  }
  // The backward feed needs a forward pass first.
  GyroStabilizer empty(-1, COR_AKF_FILTER, 1);
  EXPECT_EQ(empty.FeedSampleBackward(s), -1);
  EXPECT_EQ(empty.Process({}, 0, false), -1);
  // Direct integration needs three samples.
  GyroStabilizer direct(-1, COR_BRUTE_INTEGRATE, 1);
  EXPECT_EQ(direct.Process({s, s}, 0, false), -1);
}

// Direct integration starts from an empty spike filter: reruns agree.
TEST(GyroProcessTest, DirectIntegrationRerunsAgree) {
  const CameraPath path = CameraPath::ConstantRate(Vector3d(0, 0, 1));
  const auto samples = PathSamples(path, 1.0, 0.002);
  GyroStabilizer g(-1, COR_BRUTE_INTEGRATE, 1);
  ASSERT_EQ(g.Process(samples, 0, false), 0);
  std::vector<Quaterniond> q1, q2;
  std::vector<double> t1, t2;
  g.CopyStore(q1, t1);
  ASSERT_EQ(g.Process(samples, 0, false), 0);
  g.CopyStore(q2, t2);
  EXPECT_EQ(t1, t2);
  ASSERT_EQ(q1.size(), samples.size() - 2);
  for (std::size_t i = 0; i < q1.size(); ++i) EXPECT_EQ(q1[i].coeffs(), q2[i].coeffs());
  // Stamped at the sample (2 ms spacing); each step turns 0.002 rad about -z.
  EXPECT_DOUBLE_EQ(t1[1], samples[2].timestamp);
  GyroStabilizer raw(-1, 11, 1);
  raw.Process(samples, 0, false);
  raw.CopyStore(q2, t2);
  EXPECT_NEAR((q2[2] * q2[1].conjugate()).angularDistance(Quaterniond::Identity()), 0.002, 1e-12);
  EXPECT_LT((q2[2] * q2[1].conjugate()).vec().z(), 0);
}

// Times from files: jumps of hours and non-finite times end, and stay bounded.
TEST(GyroProcessTest, HostileTimestampsEnd) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double bad : {3600.0 * 5, inf, -inf, nan, 1e300}) {
    std::vector<GyroSample> samples;
    for (int i = 0; i < 400; ++i) {
      GyroSample s;
      s.timestamp = i < 200 ? i * 0.005 : (i == 200 ? bad : bad + i * 0.005);
      s.accel = Vector3d(0, 0.1, -1);
      s.gyro = Vector3d(0.1, 0.2, 0.3);
      samples.push_back(s);
    }
    for (int kind : {int{COR_AKF_FILTER}, int{COR_BRUTE_INTEGRATE}}) {
      GyroStabilizer g(-1, kind, 1);
      EXPECT_EQ(g.Process(samples, 1, false), 0) << bad;
      EXPECT_EQ(g.GetOrientationCount(), 398) << bad;
      g.calcBulletDirection(samples);
    }
  }
}

}  // namespace
}  // namespace cor::Stabilizer
