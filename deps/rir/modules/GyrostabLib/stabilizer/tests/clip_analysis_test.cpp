// Clip analyses: per-frame orientations, bullet-time direction, motion class.
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gyrostab/bullet_direction.h"
#include "gyrostab/gyro_stabilizer.h"
#include "gyrostab/motion_classifier.h"

namespace cor::Stabilizer {
namespace {

using Eigen::Quaterniond;
using Eigen::Vector3d;

GyroSample Marker(int frame) {
  GyroSample m;
  m.timestamp = -1.0;
  m.accel.x() = frame;
  return m;
}

// The per-frame orientations of the records (and the frame numbers they are
// stored at), undirected, from a new stabiliser.
void PerFrameOrientations(const std::vector<GyroSample>& samples, const std::vector<double>& frameTimes,
                          std::vector<Quaterniond>& q, std::vector<double>& t) {
  GyroStabilizer g(-1, COR_AKF_FILTER, 1);
  ASSERT_EQ(g.ProcessPerFrame(samples, frameTimes, 0), 0);
  g.CopyStore(q, t);
}

TEST(PerFrameTest, OneOrientationPerFrameWithTheTilt) {
  const Vector3d tilt = Vector3d(0.2, -0.3, -0.9).normalized();
  std::vector<GyroSample> samples;
  std::vector<double> frameTimes;
  for (int k = 1; k <= 12; ++k) {
    const double ft = (k - 1) / 30.0;
    frameTimes.push_back(ft + 0.01);
    if (k == 5) samples.push_back(Marker(99));  // not in the frame-time list: skipped
    samples.push_back(Marker(k));
    for (int j = 0; j < 8; ++j) {
      GyroSample s;
      s.timestamp = ft + j * 0.004;
      s.accel = tilt;
      samples.push_back(s);
    }
  }
  std::vector<Quaterniond> q;
  std::vector<double> t;
  PerFrameOrientations(samples, frameTimes, q, t);
  ASSERT_EQ(t.size(), 12u);
  for (int k = 1; k <= 12; ++k) {
    EXPECT_EQ(t[k - 1], k);
    EXPECT_LT((q[k - 1] * Vector3d(0, 0, -1) - tilt).norm(), 1e-9) << k;
  }
  // Directional: each frame is turned about its own frame to look along (-1, 0, 0).
  GyroStabilizer d(-1, COR_AKF_FILTER, 1);
  ASSERT_EQ(d.ProcessPerFrame(samples, frameTimes, 1), 0);
  d.CopyStore(q, t);
  ASSERT_EQ(t.size(), 12u);
  for (const Quaterniond& r : q)
    EXPECT_LT((r.conjugate() * Vector3d(-1, 0, 0) - Vector3d(-1, 0, 0)).norm(), 1e-9);
  // A burst of two records gives no filter output: the previous frame's orientation.
  std::vector<GyroSample> shortBurst = {Marker(1), samples[1], samples[2], samples[3],
                                        Marker(2), samples[1]};
  GyroStabilizer h(-1, COR_AKF_FILTER, 1);
  h.ProcessPerFrame(shortBurst, frameTimes, 0);
  h.CopyStore(q, t);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(q[1].coeffs(), q[0].coeffs());
}

// A static time-lapse of a camera turning about the vertical at a steady
// rate: each frame's burst of gyro records starts the filter anew, and the
// frame's time lies between two records of its burst, at another fraction of
// the step for each frame. Its orientation is the one the gyro gives at that
// time. The filter's turn starts at a burst's second record (the first sets
// the filter up), so the base is the first frame, taken at its burst's second
// record: every other frame is turned from it by the rate times its time from
// its burst's second record, the closed form of a steady turn. A fraction
// taken from the wrong record would turn it by the rest of the step instead.
TEST(PerFrameTest, ATurningCameraIsOrientedAtEachFramesTime) {
  const double rate = 6.0, step = 0.004;  // rad/s about the vertical; s between records
  const Vector3d down(0, 0, -1);
  struct Frame {
    int record;       // the record the frame's time follows
    double fraction;  // of the step to the next record
  } const frames[] = {{1, 0.0}, {2, 0.25}, {3, 0.8}, {5, 0.1}, {1, 0.6}, {6, 0.45}, {7, 0.3}};
  std::vector<GyroSample> samples;
  std::vector<double> frameTimes;
  for (int k = 1; k <= static_cast<int>(std::size(frames)); ++k) {
    const double start = (k - 1) * 2.0;  // frames 2 s apart
    frameTimes.push_back(start + (frames[k - 1].record + frames[k - 1].fraction) * step);
    samples.push_back(Marker(k));
    for (int j = 0; j < 10; ++j) {
      GyroSample s;
      s.timestamp = start + j * step;
      s.accel = Eigen::AngleAxisd(-rate * j * step, Vector3d::UnitZ()) * down;
      s.gyro = Vector3d(0, 0, rate);
      samples.push_back(s);
    }
  }
  std::vector<Quaterniond> q;
  std::vector<double> t;
  PerFrameOrientations(samples, frameTimes, q, t);
  ASSERT_EQ(t.size(), std::size(frames));
  for (std::size_t k = 1; k < std::size(frames); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k + 1));
    const double since = (frames[k].record - 1 + frames[k].fraction) * step;
    const double wrongSide = (frames[k].record - frames[k].fraction) * step;
    const double turned = q[0].angularDistance(q[k]);
    EXPECT_NEAR(turned, rate * since, 1e-6) << "the wrong side gives " << rate * wrongSide;
    EXPECT_LT((q[k] * down - q[0] * down).norm(), 1e-9) << "a turn about the vertical keeps the camera level";
  }
}

// A camera at rest, then whirled on an arm about the vertical with one of its
// axes along the arm (`sign` -1: mounted facing the centre).
std::vector<GyroSample> Whirl(double sign, bool still = false) {
  const double radius = 0.5, omega = M_PI, dt = 0.005;
  std::vector<GyroSample> out;
  double theta = 0.0;
  for (int i = 0; i <= 1800; ++i) {
    const double t = i * dt;
    // Rate ramps smoothly from 0 to omega over 2 s .. 3 s, then holds.
    const double u = std::clamp(t - 2.0, 0.0, 1.0);
    const double rate = still ? 0.0 : omega * u * u * (3 - 2 * u);
    const double accel = still ? 0.0 : omega * 6 * u * (1 - u) * (t > 2.0 && t < 3.0);
    GyroSample s;
    s.timestamp = t;
    const Quaterniond q(Eigen::AngleAxisd(-theta, Vector3d::UnitZ()));
    const Vector3d kinematic = sign * (-rate * rate * radius * Vector3d::UnitX() +
                                       accel * radius * Vector3d::UnitY()) / 9.81;
    s.accel = q * Vector3d(0, 0, -1) - kinematic;
    s.gyro = Vector3d(0, 0, rate);
    out.push_back(s);
    theta += rate * dt;
  }
  return out;
}

TEST(BulletDirectionTest, WhirlAlongAnAxis) {
  Vector3d first;
  for (double sign : {1.0, -1.0}) {
    const auto samples = Whirl(sign);
    GyroStabilizer g(-1, COR_AKF_FILTER, 1);
    ASSERT_EQ(g.Process(samples, 1, false), 0);
    ASSERT_EQ(g.calcBulletDirection(samples), 0) << sign;
    const Vector3d d = g.GetBulletDirection();
    EXPECT_EQ(std::fabs(d.x()), 1.0) << d.transpose();
    if (sign > 0)
      first = d;
    else
      EXPECT_EQ(d, -first);
  }
  const auto still = Whirl(1.0, true);
  GyroStabilizer g(-1, COR_AKF_FILTER, 1);
  g.Process(still, 1, false);
  EXPECT_EQ(g.calcBulletDirection(still), -1);
  EXPECT_EQ(g.GetBulletDirection(), Vector3d(0, 0, 1));
}

TEST(BulletDirectionTest, ShortAndHostileClips) {
  GyroStabilizer g(-1, COR_AKF_FILTER, 1);
  auto samples = Whirl(1.0);
  samples.resize(100);  // 0.5 s
  BulletDirection d(std::shared_ptr<GyroStabilizer>(&g, [](GyroStabilizer*) {}));
  EXPECT_EQ(d.AlignAccelerations(samples), -1);
  EXPECT_EQ(d.alignedAccelerations().cols(), 25);
  Vector3d out(7, 7, 7);
  EXPECT_EQ(d.Detect(out), -1);
  EXPECT_EQ(out, Vector3d(7, 7, 7));
  for (auto& s : samples) s.timestamp = -1;
  EXPECT_EQ(BulletDirection(g.GetGyroType() == -1 ? std::shared_ptr<GyroStabilizer>(
                                                        &g, [](GyroStabilizer*) {})
                                                  : nullptr)
                .AlignAccelerations(samples),
            -1);
  // A jump of hours or an infinite time: refused at once, nothing resampled.
  for (double bad : {7200.0, std::numeric_limits<double>::infinity()}) {
    auto jump = Whirl(1.0);
    jump.back().timestamp = bad;
    BulletDirection b(std::shared_ptr<GyroStabilizer>(&g, [](GyroStabilizer*) {}));
    EXPECT_EQ(b.AlignAccelerations(jump), -1);
    EXPECT_EQ(b.alignedAccelerations().cols(), 0);
  }
  // Scores that are not numbers end the swing scan.
  auto nan = Whirl(1.0);
  for (std::size_t i = 400; i < nan.size(); ++i) nan[i].accel.x() = std::numeric_limits<double>::quiet_NaN();
  GyroStabilizer n(-1, COR_AKF_FILTER, 1);
  n.Process(nan, 0, false);
  n.calcBulletDirection(nan);
}

std::vector<GyroSample> Bob(double hz, double amplitude, double seconds) {
  std::vector<GyroSample> out;
  for (int i = 0; i <= seconds * 200; ++i) {
    GyroSample s;
    s.timestamp = i * 0.005;
    s.accel = Vector3d(0, 0, -1 + amplitude * std::sin(2 * M_PI * hz * s.timestamp));
    out.push_back(s);
  }
  return out;
}

TEST(MotionClassifierTest, MajorityOverThirtySeconds) {
  struct Case {
    double hz, amplitude;
    uint16_t majority;
  };
  for (const Case& c : std::vector<Case>{{0.0, 0.0, kMotionQuiet},
                                         {2.0, 0.3, kMotionSlowRhythmic},
                                         {3.0, 0.3, kMotionFastRhythmic}}) {
    MotionClassifier m(std::make_shared<GyroStabilizer>(-1, COR_AKF_FILTER, 1));
    m.Classify(Bob(c.hz, c.amplitude, 30.0));
    EXPECT_EQ(m.MajorityClass(), c.majority) << c.hz;
    if (c.hz > 0) {
      const auto& f = m.rhythm();
      EXPECT_NEAR(f[f.size() / 2], c.hz, 0.1);
    }
  }
}

TEST(MotionClassifierTest, GridEdges) {
  struct Case {
    double seconds;
    std::size_t points;
  };
  for (const Case& c : std::vector<Case>{{1.0, 20}, {1.1, 22}}) {
    MotionClassifier m(std::make_shared<GyroStabilizer>(-1, COR_AKF_FILTER, 1));
    m.Classify(Bob(0, 0, c.seconds));
    ASSERT_EQ(m.labels().size(), c.points);
    EXPECT_EQ(m.rhythm().empty(), c.points <= 21);  // only longer grids are classified
    // An unfed stabiliser: the world vectors are the accelerometer vectors.
    std::vector<double> t;
    std::vector<Vector3d> v;
    m.ExportGrid(t, v);
    EXPECT_EQ(v.front(), Vector3d(0, 0, -1));
  }
  // Spans the samples cannot fill are refused.
  for (double bad : {36000.0, std::numeric_limits<double>::infinity()}) {
    auto samples = Bob(2.0, 0.3, 2.0);
    samples.back().timestamp = bad;
    MotionClassifier m(std::make_shared<GyroStabilizer>(-1, COR_AKF_FILTER, 1));
    m.Classify(samples);
    EXPECT_TRUE(m.labels().empty());
    EXPECT_EQ(m.MajorityClass(), kMotionUnclassified);
    EXPECT_EQ(m.ClassAt(1.0), kMotionUnclassified);
  }
}

}  // namespace
}  // namespace cor::Stabilizer
