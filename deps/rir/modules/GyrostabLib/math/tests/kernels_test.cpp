/*
 * Checks the direction smoothers, moving averages, rotation-compensated averages and FIR filters
 * against closed-form answers. Inputs are sines, constant vectors or samples taken from an
 * analytic camera path, so the expected gain, delay or mean can be computed beside the call. The
 * camera path is itself checked against its differential equation, because the compensated-average
 * test relies on its rate, acceleration and orientation agreeing. Several tests also run different
 * forms of one operation on the same data and require them to match.
 */
#include <cmath>
#include <complex>
#include <deque>
#include <vector>

#include <gtest/gtest.h>

#include "camera_path.h"
#include "gyrostab/gyro_fir.h"
#include "gyrostab/orientation.h"
#include "gyrostab/vector_kernels.h"

namespace cor {
namespace {

using Eigen::Quaterniond;
using Eigen::Vector3d;

// Unit vectors that turn slowly in the xy plane, 0.05 rad per step, with a faster ripple in z that
// gives the smoothers something to remove.
std::vector<Vector3d> WigglyPath(int n) {
  std::vector<Vector3d> p;
  for (int i = 0; i < n; ++i)
    p.push_back(Vector3d(std::cos(0.05 * i), std::sin(0.05 * i), 0.2 * std::sin(1.3 * i)).normalized());
  return p;
}

TEST(VectorKernelsTest, SmoothDirections) {
  const std::vector<Vector3d> three = {Vector3d::UnitX(), Vector3d::UnitZ(), Vector3d::UnitY()};
  // Zero passes must give the same result as one, so at least one pass runs. The middle vector
  // becomes the normalised midpoint of its neighbours x and y, its own z direction drops out, and
  // both ends stay fixed.
  for (int passes : {0, 1}) {
    std::vector<Vector3d> p = three;
    SmoothDirections(p, passes);
    EXPECT_LT((p[1] - Vector3d(1, 1, 0).normalized()).norm(), 1e-15);
    EXPECT_EQ(p[0], three[0]);
    EXPECT_EQ(p[2], three[2]);
  }
  std::vector<Vector3d> two = {Vector3d::UnitX(), Vector3d::UnitY()};
  // With two vectors there is no interior element to smooth, whatever the pass count.
  SmoothDirections(two, 3);
  EXPECT_EQ(two[1], Vector3d::UnitY());

  // A wide cone keeps every midpoint: the same as plain smoothing.
  std::vector<Vector3d> plain = WigglyPath(40), soft = plain, blended = plain;
  const std::vector<Vector3d> raw = plain;
  SmoothDirections(plain, 5);
  SmoothDirectionsSoftLimited(soft, 90, 5);
  for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_LT((plain[i] - soft[i]).norm(), 1e-15);
  // A narrow cone pulls midpoints back toward the raw path; a zero pull is plain smoothing.
  soft = raw;
  SmoothDirectionsSoftLimited(soft, 1, 5);
  SmoothDirectionsBlended(blended, 0.0f, 5);
  // Summed distances from the raw path, used to show that the narrow cone stays closer to it than
  // plain smoothing does.
  double dPlain = 0, dSoft = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    EXPECT_LT((blended[i] - plain[i]).norm(), 1e-15);
    EXPECT_NEAR(soft[i].norm(), 1.0, 1e-7);  // near-equal blends are linear
    dPlain += (plain[i] - raw[i]).norm();
    dSoft += (soft[i] - raw[i]).norm();
  }
  EXPECT_LT(dSoft, dPlain);
  std::vector<Vector3d> full = raw;
  // A pull of one goes all the way back to the raw path, the opposite extreme to the zero pull
  // above.
  SmoothDirectionsBlended(full, 1.0f, 3);
  for (std::size_t i = 0; i < raw.size(); ++i) EXPECT_LT((full[i] - raw[i]).norm(), 1e-12);
}

TEST(VectorKernelsTest, MovingAverageHasTheBoxGainAndNoLag) {
  const int n = 400, h = 4;
  for (double f : {0.01, 0.05, 0.13}) {
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = std::sin(2 * M_PI * f * i);
    std::vector<double> y = x;
    MovingAverage(y, h);
    const double w = 2 * M_PI * f;
    // Gain of a centred box of 2h + 1 = 9 samples at f cycles per sample. At f = 0.13 it is about
    // -0.14, so the sign is tested as well as the size.
    const double gain = std::sin((2 * h + 1) * w / 2) / ((2 * h + 1) * std::sin(w / 2));
    // The first and last h samples are skipped because the full window does not fit there and the
    // gain formula no longer holds.
    for (int i = h; i < n - h; ++i) EXPECT_NEAR(y[i], gain * x[i], 1e-12) << f;
  }
  // Vector and matrix forms agree with the scalar one, ends included.
  std::vector<double> s(25);
  std::vector<Vector3d> v(25);
  Eigen::Matrix3Xd m(3, 25);
  for (int i = 0; i < 25; ++i) {
    s[i] = std::sin(0.7 * i) + 0.1 * i;
    v[i] = Vector3d(s[i], -s[i], 2 * s[i]);
    m.col(i) = v[i];
  }
  std::vector<double> ref = s;
  MovingAverage(ref, 3);
  std::vector<Vector3d> vo;
  // The scalar form takes a half width and the vector and matrix forms a full width, so 3 there
  // and 7 here describe the same window.
  MovingAverage(v, vo, 7);
  Eigen::Matrix3Xd mo;
  MovingAverage(m, mo, 7);
  for (int i = 0; i < 25; ++i) {
    EXPECT_NEAR(vo[i].x(), ref[i], 1e-12);
    EXPECT_NEAR(mo(2, i), 2 * ref[i], 1e-12);
  }
  EXPECT_DOUBLE_EQ(ref[0], s[0]);
  // Near an end the window shrinks on both sides equally: index 1 has one neighbour to its left,
  // so it averages three samples although the half width is 3. Index 0 is left as it was.
  EXPECT_NEAR(ref[1], (s[0] + s[1] + s[2]) / 3, 1e-15);
  // Input and output are the same vector here, so already averaged entries must not feed into
  // later sums.
  MovingAverage(v, v, 7);  // in place
  EXPECT_NEAR(v[10].x(), ref[10], 1e-12);
  // A window wider than the matrix is narrowed to fit.
  Eigen::Matrix3Xd small = m.leftCols(3), so;
  // Nine columns are asked for and three exist, so the middle column becomes the mean of all
  // three.
  MovingAverage(small, so, 9);
  EXPECT_LT((so.col(1) - small.rowwise().mean()).norm(), 1e-15);
}

std::vector<GyroSample> Sampled(const test::CameraPath& path, int n, double dt) {
  std::vector<GyroSample> s(n);
  for (int i = 0; i < n; ++i) {
    const double t = i * dt;
    s[i].timestamp = t;
    s[i].gyro = path.Rate(t);
    s[i].accel = path.Accel(t);
  }
  return s;
}

TEST(VectorKernelsTest, CameraPathIsClosedForm) {
  // dq/dt = -1/2 (0, w) * q for both kinds of path.
  for (const auto& path : {test::CameraPath::ConstantRate(Vector3d(0.3, -1.0, 0.5)),
                           test::CameraPath::PanWithShake(0.4, 0.05, 3.0, Vector3d(1, 0.2, 0))}) {
    for (double t : {0.0, 0.37, 2.5}) {
      const double h = 1e-6;
      // Central difference of the coefficients. coeffs() is in x, y, z, w order on both sides of
      // the comparison, whereas the Quaterniond constructor below takes w first.
      const Eigen::Vector4d dq =
          (path.Orientation(t + h).coeffs() - path.Orientation(t - h).coeffs()) / (2 * h);
      const Vector3d w = path.Rate(t);
      const Eigen::Vector4d want =
          -0.5 * (Quaterniond(0, w.x(), w.y(), w.z()) * path.Orientation(t)).coeffs();
      EXPECT_LT((dq - want).norm(), 1e-8) << t;
    }
  }
}

TEST(VectorKernelsTest, CompensatedAveragesUnderAConstantTurn) {
  const auto path = test::CameraPath::ConstantRate(Vector3d(0.4, -0.9, 1.7));
  const std::vector<GyroSample> s = Sampled(path, 41, 0.01);
  // Under a constant turn, neighbours rotated into sample i's frame should all equal its own
  // accel, so the mean must return it. Indices 0 and 40 check windows cut off at the ends.
  for (unsigned i : {0u, 3u, 20u, 40u}) {
    Vector3d out;
    ASSERT_TRUE(CompensatedWindowAverage(s, out, 6, i));
    EXPECT_LT((out - s[i].accel).norm(), 1e-12) << i;
  }
  Vector3d out(9, 9, 9);
  // Index 41 is one past the last sample; the call must return false and leave the output as it
  // was.
  EXPECT_FALSE(CompensatedWindowAverage(s, out, 6, 41));
  EXPECT_EQ(out, Vector3d(9, 9, 9));

  std::vector<Vector3d> all;
  CompensatedSampleVectors(s, all, 5);
  ASSERT_EQ(all.size(), s.size());
  std::vector<GyroSample> in_place = s;
  CompensateSampleVectors(in_place, 5);
  for (std::size_t i = 0; i < s.size(); ++i) {
    EXPECT_LT((all[i] - s[i].accel).norm(), 1e-12);
    // Compared exactly, not within a tolerance: the in-place form must give the same bits as the
    // form with a separate output.
    EXPECT_EQ(in_place[i].accel, all[i]);
  }

  // The online window with the step rotations the gyro process keeps.
  std::deque<GyroSample> window(s.begin(), s.begin() + 9);
  std::deque<Quaterniond> steps;
  for (int j = 0; j + 1 < 9; ++j) {
    Quaterniond q;
    // Step j carries sample j's frame to that of sample j + 1, using the rate at j over that
    // interval. The minus sign matches the path's equation dq/dt = -1/2 (0, w) * q.
    RotationVectorToQuaternion(-s[j].gyro * (s[j + 1].timestamp - s[j].timestamp), q);
    steps.push_back(q);
  }
  ASSERT_TRUE(CompensatedDequeAverage(window, steps, out));
  EXPECT_LT((out - s[4].accel).norm(), 1e-12);
  window.emplace_back();  // an even count leaves the newest out
  // An outlier large enough to spoil the mean if it were counted; the centre must stay at s[4].
  window.back().accel = Vector3d(100, 0, 0);
  // The step list has to stay one shorter than the window, here nine steps for ten samples.
  steps.push_back(Quaterniond::Identity());
  ASSERT_TRUE(CompensatedDequeAverage(window, steps, out));
  EXPECT_LT((out - s[4].accel).norm(), 1e-12);
  std::deque<GyroSample> one(1, s[7]);
  // A lone sample has no steps and must come back exactly.
  ASSERT_TRUE(CompensatedDequeAverage(one, {}, out));
  EXPECT_EQ(out, s[7].accel);
}

TEST(VectorKernelsTest, CompensatedAverageWithoutRotationIsThePlainMean) {
  std::vector<GyroSample> s(7);
  Vector3d sum = Vector3d::Zero();
  for (int i = 0; i < 7; ++i) {
    s[i].accel = Vector3d(i, 1, -i * i);
    s[i].timestamp = 0.01 * i;
    sum += s[i].accel;
  }
  Vector3d out;
  // The gyro rates stay at zero, so no frame is turned. Half width 3 around index 3 covers all
  // seven samples, whose mean is (3, 1, -13).
  ASSERT_TRUE(CompensatedWindowAverage(s, out, 3, 3));
  EXPECT_LT((out - sum / 7).norm(), 1e-15);
}

TEST(VectorKernelsTest, RotationKeepsPointsWithin) {
  const std::vector<Vector3d> pts = {{0.1, 0.2, 1}, {-0.3, 0.1, 1}};
  EXPECT_TRUE(RotationKeepsPointsWithin(pts, Quaterniond::Identity(), 0.01, 0.01));
  EXPECT_TRUE(RotationKeepsPointsWithin({}, Quaterniond::Identity(), 0.01, 0.01));
  // A turn about y moves the points toward +x (or -x).
  const Quaterniond toPlusX(Eigen::AngleAxisd(0.2, Vector3d::UnitY()));
  // The 0.2 rad turn moves the points by about 0.2 in x, beyond the 0.05 limit. The opposite turn
  // passes with the same limits, so the first limit does not bound movement toward -x.
  EXPECT_FALSE(RotationKeepsPointsWithin(pts, toPlusX, 0.05, 1));
  EXPECT_TRUE(RotationKeepsPointsWithin(pts, toPlusX.conjugate(), 0.05, 1));
}

TEST(GyroFirTest, OnlineFilterHasFreqzGainAndCentreDelay) {
  std::vector<double> taps;
  DesignLowPassFIR(taps, 20, 300, 13);
  GyroFilterFIR fir(taps, 13);
  const double fs = 300, dt = 1 / fs;
  for (double f : {2.0, 15.0, 40.0}) {
    // Setting the taps must also clear the history. The sine input is 0 at i = 0, so records kept
    // from the previous frequency would show up in the first output.
    fir.SetCoefficients(taps, 13);
    // freqz of the taps at f: H = sum h[k] e^{-i w k}.
    const double w = 2 * M_PI * f / fs;
    std::complex<double> hsum = 0;
    for (int k = 0; k < 13; ++k) hsum += taps[k] * std::polar(1.0, -w * k);
    const double gain = std::abs(hsum);
    double amp = 0;  // signed amplitude of the symmetric taps about their centre
    // The taps are symmetric about 6.5, not 6, so tap k pairs with tap 13 - k and tap 0 has no
    // partner. Unlike the magnitude above, this sum keeps its sign, which the comparison with the
    // output needs.
    for (int k = 0; k < 13; ++k) amp += taps[k] * std::cos(w * (k - 6.5));
    EXPECT_NEAR(std::fabs(amp), gain, 1e-14);
    for (int i = 0; i < 60; ++i) {
      GyroSample x;
      x.timestamp = i * dt;
      x.gyro = Vector3d(std::sin(w * i), std::cos(w * i), 0);
      x.accel = Vector3d(1, 2, 3);
      const GyroSample y = fir.Filter(x);
      if (i == 0) {
        EXPECT_NEAR(y.gyro.x(), taps[12] * x.gyro.x(), 1e-15);
        EXPECT_EQ(y.timestamp, x.timestamp);
      }
      // The thirteen-record window is first full at i = 12; before that the steady-state gain does
      // not apply.
      if (i < 12) continue;
      // Linear phase: the output is the input at the taps' centre, 6.5 records
      // after the oldest, scaled by the gain.
      const double oldest = i - 12;
      // Tap k weights the record k places after the oldest. Reversed taps would put the centre at
      // oldest + 5.5 and fail here.
      EXPECT_NEAR(y.gyro.x(), amp * std::sin(w * (oldest + 6.5)), 1e-12) << f;
      EXPECT_NEAR(y.gyro.y(), amp * std::cos(w * (oldest + 6.5)), 1e-12) << f;
      // A constant input must pass unchanged, which requires the taps to sum to one.
      EXPECT_NEAR(y.accel.z(), 3.0, 1e-12);
      // The timestamp is that of record 6 in the window; at i = 12 that is 6 / 300 = 0.02 s.
      EXPECT_DOUBLE_EQ(y.timestamp, (oldest + 6) * dt);
    }
    EXPECT_EQ(fir.size(), 13u);
  }
}

TEST(GyroFirTest, BlockFilters) {
  std::vector<GyroSample> s(20);
  for (int i = 0; i < 20; ++i) {
    s[i].timestamp = i;
    s[i].gyro = Vector3d(1, 2, 3);
  }
  std::vector<GyroSample> f = s;
  FilterSamplesFIR(f, 20, 300, 3);
  // Half width 3 means seven taps, and n samples give n - 7 outputs: 20 become 13, and the seven
  // samples below become none.
  ASSERT_EQ(f.size(), 13u);
  std::vector<double> taps;
  DesignLowPassFIR(taps, 20, 300, 7);
  double t0 = 0;
  for (int k = 0; k < 7; ++k) t0 += taps[k] * k;
  // Timestamps are filtered with the same taps as the values, so the first one is the weighted
  // mean of times 0 to 6.
  EXPECT_NEAR(f[0].timestamp, t0, 1e-12);
  EXPECT_LT((f[5].gyro - Vector3d(1, 2, 3)).norm(), 1e-12);
  std::vector<GyroSample> few(s.begin(), s.begin() + 7);
  FilterSamplesFIR(few, 20, 300, 3);
  EXPECT_TRUE(few.empty());

  Eigen::Matrix3Xd m = Eigen::Matrix3Xd::Ones(3, 12);
  FilterVectorsFIR(m, 20, 300, 3);
  // The matrix form keeps its twelve columns. A full window preserves the constant, while the end
  // columns come out smaller because part of their window lies outside the data.
  EXPECT_LT((m.col(6) - Vector3d::Ones()).norm(), 1e-12);
  EXPECT_LT(m.col(0).norm(), Vector3d::Ones().norm() - 1e-3);
  EXPECT_LT(m.col(11).norm(), Vector3d::Ones().norm() - 1e-3);
}

}  // namespace
}  // namespace cor
