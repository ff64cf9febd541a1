// Orientation filter, spike filter, stillness detector and bias estimator.
#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "gyrostab/gyro_filter.h"
#include "gyrostab/orientation.h"
#include "gyrostab/sample_filters.h"

namespace cor::Stabilizer {
namespace {

using Eigen::Matrix3d;
using Eigen::Quaterniond;
using Eigen::Vector3d;

// Feeds hand-made samples to the sample filters one at a time and checks their results and open
// state against numbers worked out by hand. Most tests build a sample through this helper, whose
// rate defaults to zero, so a test that gives only gravity describes a camera at rest. Because the
// filters carry state from one sample to the next, the tests start a new filter wherever an
// earlier result would colour the next one.
GyroSample Sample(double t, const Vector3d& a, const Vector3d& w = Vector3d::Zero()) {
  GyroSample s;
  s.timestamp = t;
  s.accel = a;
  s.gyro = w;
  return s;
}

TEST(OrientationAKFTest, FactoryAndNewFilter) {
  struct Case {
    int kind, mode;
    bool filter;
  };
  // Kind and mode decide together: kind 3 gives no filter in mode 1 but does in mode 0, while -1,
  // 6, 7 and 11 give one in mode 1.
  for (const Case& c : std::vector<Case>{{3, 1, false}, {0, 1, false}, {5, 1, false}, {3, 0, true},
                                         {6, 1, true}, {7, 1, true}, {-1, 1, true}, {11, 1, true}})
    EXPECT_EQ(CreateGyroFilter(c.kind, c.mode) != nullptr, c.filter) << c.kind << "/" << c.mode;
  OrientationAKF f;
  EXPECT_FALSE(f.IsReady());
  EXPECT_EQ(f.R, Matrix3d::Identity());
  EXPECT_EQ(f.GetTimeTolerance(), 1e-13);
  EXPECT_EQ(f.Rh, 0.0625 * Matrix3d::Identity());
}

TEST(OrientationAKFTest, FirstSampleLevelsOnGravity) {
  OrientationAKF f;
  const Vector3d a(0.1, 0.2, -0.97);
  // The large rate must have no effect here: the first sample only sets the attitude from gravity,
  // or the 1e-12 check below would fail.
  f.ProcessSample(Sample(0.0, a, Vector3d(5, 5, 5)));
  EXPECT_TRUE(f.initialised);
  EXPECT_FALSE(f.IsReady());  // the recorded gravity time is 0
  EXPECT_LT((f.R * Vector3d(0, 0, -1) - a.normalized()).norm(), 1e-12);
  // Exactly opposite gravity: a half turn.
  OrientationAKF g;
  // Opposite vectors have a zero cross product and so no unique turning axis. The test checks only
  // where gravity lands, not which axis was taken.
  g.ProcessSample(Sample(1.0, Vector3d(0, 0, 1)));
  EXPECT_LT((g.R * Vector3d(0, 0, -1) - Vector3d(0, 0, 1)).norm(), 1e-12);
  EXPECT_TRUE(g.IsReady());
}

// Counts the predictions ProcessSample makes.
class CountingAKF : public OrientationAKF {
 public:
  // ProcessSample reaches this override through the virtual call. Passing the work on keeps the
  // filter's state as it would be without the count.
  int PredictWithRate(const Vector3d& w, double t) override {
    ++count;
    return OrientationAKF::PredictWithRate(w, t);
  }
  int count = 0;
};

TEST(OrientationAKFTest, GapsAreFilledWithTwoMillisecondSteps) {
  struct Case {
    double gap;
    int predictions;
  };
  // A gap is filled by its size, whatever its sign: -0.02 s gives 10 steps of 2 ms plus one more,
  // 11 in all. A gap of 4 ms needs no filling, and one of an hour is not filled, which bounds the
  // work.
  for (const Case& c : std::vector<Case>{{0.0125, 8}, {0.004, 1}, {-0.02, 11}, {1.0, 501},
                                         {3600.0, 1}}) {
    CountingAKF f;
    f.ProcessSample(Sample(10.0, Vector3d(0, 0, -1), Vector3d(0.1, 0, 0)));
    // Drops whatever the first sample counted, so that only the second sample's predictions
    // remain.
    f.count = 0;
    f.ProcessSample(Sample(10.0 + c.gap, Vector3d(0, 0, -1), Vector3d(0.1, 0, 0)));
    EXPECT_EQ(f.count, c.predictions) << c.gap;
  }
}

TEST(OrientationAKFTest, PredictionRules) {
  // Rate (0.3, -0.2, 0.5): the look-ahead turns by -rate * x.
  OrientationAKF f;
  const Vector3d w(0.3, -0.2, 0.5);
  for (int i = 0; i < 20; ++i) f.ProcessSample(Sample(i * 0.005, Vector3d(0, 0, -1), w));
  Matrix3d out, step;
  // The look-ahead x is 0.02 s, so the turn is -0.3 * 0.02 = -0.006, 0.004 and -0.01, applied on
  // the left of R.
  f.PredictOrientation(0.02, out);
  RotationVectorToMatrix(Vector3d(-0.006, 0.004, -0.01), step);
  EXPECT_TRUE(out.isApprox(step * f.R, 1e-14));

  // A step of 0.6 s is recorded, not propagated.
  const Matrix3d r = f.R, p = f.P;
  // 0.095 is the time of the last sample fed (19 * 0.005), which makes the step 0.6 s.
  f.PredictWithRate(Vector3d(1, 1, 1), 0.095 + 0.6);
  EXPECT_EQ(f.R, r);
  EXPECT_EQ(f.P, p);
  EXPECT_EQ(f.tg, 0.695);
  EXPECT_EQ(f.lastRate, Vector3d(1, 1, 1));

  // From the 100th still prediction R stops turning while P keeps growing.
  OrientationAKF s;
  s.CorrectWithGravity(Vector3d(0, 0, -1), 0.0);
  const Vector3d slow(0.005, -0.005, 0.004);
  // These are 99 still predictions, so the next one, at 0.2 s, is the 100th.
  for (int i = 1; i < 100; ++i) s.PredictWithRate(slow, i * 0.002);
  const Matrix3d before = s.R, pBefore = s.P;
  s.PredictWithRate(slow, 0.2);
  EXPECT_EQ(s.stillCount, 100);
  EXPECT_EQ(s.R, before);
  EXPECT_TRUE(s.P.isApprox(pBefore + 0.002 * 0.002 * s.Q, 1e-12));
  // The limit holds per component: `slow` has a length of about 0.0081 yet counts as still, while
  // a single component of 0.0051 ends the stillness.
  s.PredictWithRate(Vector3d(0.0051, 0, 0), 0.202);
  EXPECT_EQ(s.stillCount, 0);
  EXPECT_NE(s.R, before);
}

TEST(OrientationAKFTest, AccelNoiseAdaptation) {
  struct Case {
    double m;
    double ra;
    double excess;
  };
  // The expected values are squares, 3.01 and 458.5 squared. They lie over four decades apart,
  // hence a tolerance relative to the value.
  for (const Case& c : std::vector<Case>{{1.0, 9.0601, 0.0}, {2.0, 210222.25, 450.0}}) {
    OrientationAKF f;
    f.AdaptAccelNoise(c.m);
    EXPECT_NEAR(f.Ra(0, 0), c.ra, 1e-9 * c.ra) << c.m;
    EXPECT_EQ(f.Ra(0, 1), 0.0);
    EXPECT_DOUBLE_EQ(f.magnitudeExcess, c.excess);
  }
  OrientationAKF g;
  g.AdaptAccelNoise(1.1);
  EXPECT_NEAR(g.magnitudeExcess, 0.14876033057851795, 1e-15);
}

TEST(OrientationAKFTest, ConfigureAndStateImage) {
  OrientationAKF f;
  for (int i = 0; i < 5; ++i) f.ProcessSample(Sample(i * 0.01, Vector3d(0.1, 0, -1), Vector3d(0.2, 0, 0)));
  void* image = nullptr;
  const int size = f.SaveState(&image);
  ASSERT_EQ(size, f.GetStateSize());
  OrientationAKF g;
  EXPECT_EQ(g.LoadState(image), size);
  // Freed before the comparisons, so g has to hold its own copy of the state. The caller owns the
  // image and releases it with free.
  std::free(image);
  EXPECT_EQ(g.R, f.R);
  EXPECT_EQ(g.P, f.P);
  EXPECT_EQ(g.tg, f.tg);

  f.Configure(Vector3d(2, 3, 4).asDiagonal(), 0, Vector3d(0.1, 0, 0), Vector3d(0, 0.1, 0));
  EXPECT_EQ(f.Q, Matrix3d(Vector3d(2, 3, 4).asDiagonal()));
  EXPECT_EQ(f.R, Matrix3d::Identity());
  EXPECT_FALSE(f.IsReady());
  EXPECT_EQ(f.gyroBias, Vector3d(0.1, 0, 0));
  Matrix3d singular = Matrix3d::Identity();
  singular.row(1).setZero();
  // Q was diag(2, 3, 4) before this call, so the identity found below is a fallback for a matrix
  // without an inverse, not the old value kept.
  f.Configure(singular, 0, Vector3d::Zero(), Vector3d::Zero());
  EXPECT_EQ(f.Q, Matrix3d::Identity());
}

TEST(JitterFilterTest, Spikes) {
  struct Case {
    Vector3d middle, last;
    bool spike;
  };
  // A jump of 30 and back passes and one of 40 and back is a spike. 0, 100, 200 keeps rising, so
  // it is motion and stays.
  for (const Case& c : std::vector<Case>{{{30, 0, 0}, {0, 0, 0}, false},
                                         {{40, 0, 0}, {0, 0, 0}, true},
                                         {{100, 0, 0}, {200, 0, 0}, false}}) {
    JitterFilter f;
    GyroSample out;
    EXPECT_FALSE(f.Filter(Sample(0, Vector3d(1, 0, 0)), out));
    EXPECT_FALSE(f.Filter(Sample(1, Vector3d(0, 0, 0), c.middle), out));
    EXPECT_TRUE(f.Filter(Sample(2, Vector3d(0, 0, 1), c.last), out));
    EXPECT_EQ(out.timestamp, 1);
    // A spike is replaced by the mean of its neighbours, in rate and gravity alike. The first rate
    // is zero, which leaves half of the last. The timestamp stays that of the middle sample.
    EXPECT_EQ(out.gyro, c.spike ? Vector3d(0.5 * c.last) : c.middle);
    EXPECT_EQ(out.accel, c.spike ? Vector3d(0.5, 0, 0.5) : Vector3d::Zero());
  }
}

TEST(StillnessWindowTest, WindowAndVerdict) {
  StillnessWindow w;
  w.Configure(10, true);
  for (int i = 0; i < 25; ++i) w.Push(Quaterniond(Eigen::AngleAxisd(0.3, Vector3d::UnitX())));
  EXPECT_EQ(w.size(), 10u);
  EXPECT_TRUE(w.IsStill());
  // One attitude 0.1 rad (5.7 degrees) away among nine equal ones is enough to end the stillness.
  w.Push(Quaterniond(Eigen::AngleAxisd(0.4, Vector3d::UnitX())));
  EXPECT_FALSE(w.IsStill());
}

TEST(GyroBiasEstimatorTest, AcceptsSteadySmallMeans) {
  EXPECT_EQ(GyroBiasEstimator(5, 5).windowLength(), 11);
  const Vector3d w(0.01, -0.02, 0.005);
  GyroBiasEstimator b(21, 5);
  for (int i = 0; i < 21; ++i) b.Update(w);
  EXPECT_EQ(b.GetBias(), Vector3d::Zero());
  // The 21 updates before this one only fill the window, and the bias appears with the 22nd.
  b.Update(w);
  EXPECT_LT((b.GetBias() - w).norm(), 1e-15);
  EXPECT_LT(b.GetChangeLevel().norm(), 1e-20);

  GyroBiasEstimator big(21, 5);
  // Just above the accepted size of a mean. A hundred updates fill the window several times over,
  // so a zero bias means refusal, not waiting.
  for (int i = 0; i < 100; ++i) big.Update(Vector3d(0.031, 0, 0));
  EXPECT_EQ(big.GetBias(), Vector3d::Zero());
}

}  // namespace
}  // namespace cor::Stabilizer
