// The gyro build's stabiliser on sample sequences made here (closed-form
// motion), its orientation store and its serialized buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "cormedia_gyro/gyro_stabilizer.h"
#include "gyrostab/gyro_stabilizer.h"
#include "gyrostab/orientation.h"
#include "gyrostab/sample_filters.h"

using namespace cormedia::Stabilizer;

namespace {

cor::GyroSample Sample(const Eigen::Vector3d& a, const Eigen::Vector3d& w, double t) {
  cor::GyroSample s;
  s.accel = a;
  s.gyro = w;
  s.timestamp = t;
  return s;
}

// exp(-[w] t): the orientation increment of a constant rate.
Eigen::Matrix3d Turn(const Eigen::Vector3d& w, double t) {
  // The angle is |w| * t radians about -w. ConstantRate also calls this with t = 0, so the zero
  // vector has to give the identity.
  Eigen::Matrix3d m;
  cor::RotationVectorToMatrix(-w * t, m);
  return m;
}

// 500 Hz samples of a constant rate, the accelerometer turning with the camera
// (gravity (0, 0, -1) seen through exp(-[w] t) R0).
std::vector<cor::GyroSample> ConstantRate(const Eigen::Vector3d& w, double seconds, const Eigen::Matrix3d& r0) {
  std::vector<cor::GyroSample> out;
  // Both ends are sampled: 10.0 s gives 5001 samples, the last at t = 10. The cast truncates, so a
  // duration should be a multiple of 2 ms to end on a sample.
  const int n = static_cast<int>(seconds * 500) + 1;
  for (int k = 0; k < n; ++k) {
    // Dividing the index keeps rounding errors from piling up, and tests that compare stored times
    // exactly use these same values.
    const double t = k / 500.0;
    out.push_back(Sample(Turn(w, t) * r0 * Eigen::Vector3d(0, 0, -1), w, t));
  }
  return out;
}

// In radians. The sign of a quaternion does not matter here: q and -q are the same rotation and
// give a distance of 0.
double Angle(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b) { return a.angularDistance(b); }

// In rad/s, with a norm of about 0.616, so a 10 s sequence turns through about 6.2 rad, nearly a
// full circle, about an axis oblique to gravity.
const Eigen::Vector3d kRate(0.3, -0.2, 0.5);

// The worst angle over the store between stored(t) · stored(t0)^-1 and
// exp(-[w] (t - t0)).
double WorstRelative(const GyroStabilizerImpl& impl, const Eigen::Vector3d& w) {
  // Measuring from q[0] takes out the error of the initial attitude and leaves only the drift. An
  // empty store gives 0, which would pass an upper bound, so check the stored count as well.
  const auto& q = impl.StoredOrientations();
  const auto& t = impl.StoredTimes();
  double worst = 0;
  for (std::size_t i = 0; i < q.size(); ++i) {
    const Eigen::Quaterniond rel = q[i] * q[0].conjugate();
    worst = std::max(worst, Angle(rel, Eigen::Quaterniond(Turn(w, t[i] - t[0]))));
  }
  return worst;
}

}  // namespace

// A constant rate under consistent gravity: the stored path follows
// exp(-[w] t) from the first stored orientation, within 3 mrad over 10 s.
// The spike filter hands out each sample once the next one came (its first
// two calls none): every sample but the first and the last is stored, at
// its own time.
TEST(GyroStabilizerClosedForm, ConstantRateForwardAndBidirectional) {
  // The start is tilted by 0.4 rad, so the filter has to find its first attitude from gravity and
  // cannot pass by starting at the identity.
  const Eigen::Matrix3d r0 = Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 0).normalized()).toRotationMatrix();
  const auto samples = ConstantRate(kRate, 10.0, r0);
  // Types 6 and 8 lead to different implementation classes behind the facade, so both are held to
  // the same bound.
  for (int filterType : {6, 8})
    for (bool bidirectional : {false, true}) {
      GyroStabilizer s(-1, filterType, 1);
      ASSERT_EQ(s.Process(samples, bidirectional, true), 0);
      // 5001 samples in, 4999 stored. This also keeps the drift check below from passing on an
      // empty store.
      EXPECT_EQ(s.GetStoredCount(), static_cast<int>(samples.size()) - 2);
      EXPECT_EQ(s.Implementation()->StoredTimes().front(), samples[1].timestamp);
      EXPECT_LT(WorstRelative(*s.Implementation(), kRate), 3e-3) << filterType << " " << bidirectional;
    }
}

TEST(GyroStabilizerClosedForm, FacadeChoosesImplementation) {
  // Type 8 selects the Plus implementation, which then reports filter type 6. GetFilterType alone
  // therefore cannot tell types 8 and 6 apart; the dynamic_cast does.
  GyroStabilizer plus(-1, 8, 1), akf(-1, 6, 1), ukf(-1, 7, 1);
  EXPECT_NE(dynamic_cast<const GyroStabilizerPlusImpl*>(plus.Implementation()), nullptr);
  EXPECT_EQ(plus.Implementation()->GetFilterType(), 6);
  EXPECT_EQ(dynamic_cast<const GyroStabilizerPlusImpl*>(akf.Implementation()), nullptr);
  EXPECT_EQ(akf.Implementation()->GetFilterType(), 6);
  EXPECT_EQ(ukf.Implementation()->GetFilterType(), 7);
  // Starts as something other than the identity, so the check after the failed lookup proves that
  // the call overwrote it.
  Eigen::Quaterniond q(0.5, 0.5, 0.5, 0.5);
  EXPECT_EQ(akf.GetQuaternion(q, 1.0), -1);
  EXPECT_TRUE(q.coeffs().isApprox(Eigen::Quaterniond::Identity().coeffs()));
  EXPECT_EQ(akf.GetFirstTimestamp(), 0.0);
  EXPECT_EQ(akf.GetLastTimestamp(), 0.0);
}

// A still tilted camera: the shortest arc from (0, 0, -1) to its gravity, then
// the basis of the reference direction (-1, 0, 0) about (0, 0, 1).
TEST(GyroStabilizerClosedForm, MainRotationOfStillTiltedCamera) {
  // The tilt must stay off the x axis: with g = (1, 0, 0) the reference direction would map onto
  // the z axis and the cross product below would be zero.
  const Eigen::Vector3d g = Eigen::Vector3d(0.2, -0.3, -0.9).normalized();
  std::vector<cor::GyroSample> samples;
  for (int k = 0; k < 200; ++k) samples.push_back(Sample(g, Eigen::Vector3d::Zero(), k / 500.0));
  GyroStabilizer s(-1, 6, 1);
  s.Process(samples, true, false);
  Eigen::Quaterniond main;
  s.GetMainRotation(main);

  // The expected value is rebuilt by hand. For an untilted camera, g = (0, 0, -1), q0 is the
  // identity, f = (-1, 0, 0), a = (1, 0, 0) and b = (0, 1, 0), so the basis and the main rotation
  // are both the identity.
  Eigen::Quaterniond q0;
  q0.setFromTwoVectors(Eigen::Vector3d(0, 0, -1), g);
  const Eigen::Vector3d f = q0.conjugate() * Eigen::Vector3d(-1, 0, 0);
  const Eigen::Vector3d a = -f.normalized();
  const Eigen::Vector3d b = Eigen::Vector3d::UnitZ().cross(a).normalized();
  Eigen::Matrix3d l;
  // The vectors become the columns. The third is computed, not taken as UnitZ, because the tilt
  // leaves a with a z component, here about -0.21.
  l << a, b, a.cross(b).normalized();
  EXPECT_LT(Angle(main, q0 * Eigen::Quaterniond(l)), 1e-12);
  Eigen::Quaterniond viaStatic;
  // The static call gets the same samples without a stabiliser object and has to agree with
  // Process to rounding.
  GyroStabilizer::calcMainRotation(viaStatic, samples, -1);
  EXPECT_LT(Angle(viaStatic, main), 1e-15);
}

TEST(GyroStabilizerClosedForm, GyroType3RotationMatrix) {
  GyroStabilizerImpl s(3, 6, 1);
  s.SetFixedCacheSize(10);
  const Eigen::Quaterniond a(Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitX()));
  const Eigen::Quaterniond b(Eigen::AngleAxisd(0.5, Eigen::Vector3d::UnitY()));
  s.Store(a, 0.0);
  s.Store(b, 1.0);
  Eigen::Quaterniond q;
  ASSERT_EQ(s.GetQuaternion(q, 0.25), 0);
  // Lookups leave a cursor behind. Resetting it lets the second query start from the same state as
  // the first.
  s.ResetLookupCursor();
  Eigen::Matrix3d m;
  ASSERT_EQ(s.GetRotationMatrix(m, 0.25), 0);
  // For gyro type 3 the matrix carries an extra turn of -30 degrees about z, multiplied on the
  // right, that GetQuaternion does not include.
  const Eigen::Matrix3d rz = Eigen::AngleAxisd(-M_PI / 6, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  EXPECT_TRUE(m.isApprox(q.toRotationMatrix() * rz, 1e-14));
}

// ---- accelerometer smoothing ----

TEST(GyroStabilizerSmoothing, ConsistentSequenceUnchangedNoiseLowered) {
  const Eigen::Matrix3d r0 = Eigen::Matrix3d::Identity();
  const auto clean = ConstantRate(kRate, 2.0, r0);
  GyroStabilizer s(-1, 8, 1);
  // A half window of 10 makes a window of 2 * 10 + 1 = 21 samples.
  const unsigned h = 10;
  s.SetSmoothingHalfWindow(h);
  auto smoothed = clean;
  s.PreprocessSamples(smoothed);
  double worst = 0;
  // The ends are included, where the window is cut off. Averaging without undoing the camera's
  // turn would already be off by about 1.6e-5 in mid-sequence, so the 1e-9 bound requires the
  // neighbours to be rotated into the sample's own frame first.
  for (std::size_t i = 0; i < clean.size(); ++i) worst = std::max(worst, (smoothed[i].accel - clean[i].accel).norm());
  EXPECT_LT(worst, 1e-9);

  // The fixed seed repeats the same noise on each run, so the ratio below does not vary between
  // runs.
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 0.01);
  auto noisy = clean;
  for (auto& x : noisy) x.accel += Eigen::Vector3d(noise(rng), noise(rng), noise(rng));
  auto filtered = noisy;
  s.PreprocessSamples(filtered);
  double before = 0, after = 0;
  // Counts only samples with a full window on both sides, 10 to 990 of the 1001. Near the ends
  // fewer neighbours are averaged and the noise drops less.
  for (std::size_t i = h; i + h < clean.size(); ++i) {
    before += (noisy[i].accel - clean[i].accel).squaredNorm();
    after += (filtered[i].accel - clean[i].accel).squaredNorm();
  }
  // The mean of 21 independent values has 1/21 of the variance, so the ratio should be near 21;
  // the accepted range is 15.75 to 26.25.
  const double ratio = before / after;
  EXPECT_GT(ratio, 0.75 * (2 * h + 1));
  EXPECT_LT(ratio, 1.25 * (2 * h + 1));

  // Half window 0: window 1, nothing smoothed.
  s.SetSmoothingHalfWindow(0);
  auto untouched = noisy;
  s.PreprocessSamples(untouched);
  for (std::size_t i = 0; i < noisy.size(); ++i) EXPECT_EQ(untouched[i].accel, noisy[i].accel);
}

TEST(GyroStabilizerSmoothing, PlusLeavesSamplesAndSetsCacheSize) {
  auto samples = ConstantRate(kRate, 0.5, Eigen::Matrix3d::Identity());
  // The wobble does not fit the gyro motion, so smoothing would visibly change these samples,
  // unlike the consistent sequence that it leaves alone.
  for (auto& s : samples) s.accel += Eigen::Vector3d(0.01, 0, 0) * std::sin(s.timestamp * 50);
  const auto before = samples;
  GyroStabilizer s(-1, 8, 1);
  s.Process(samples, true, false);
  // Process gets the caller's own vector. Comparing bytes shows a change even in the last bit of a
  // value.
  for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(std::memcmp(&samples[i], &before[i], 80), 0);
  EXPECT_EQ(s.GetFixedCacheSize(), static_cast<int>(samples.size()));
}

// ---- the filters' reference cases ----

TEST(GyroStabilizerCases, SpikeFilter) {
  cor::JitterFilter f(15.0, 3.0);
  const Eigen::Vector3d a(1, 1, 1);
  struct Row {
    double spike;
    bool replaced;
  } rows[] = {{26.0, true}, {25.9, false}, {-26.0, true}};  // 26^2 = 676 > 675
  for (const Row& row : rows) {
    // One filter serves all rows, so the samples held from the previous row must be dropped first.
    f.Reset();
    cor::GyroSample out;
    EXPECT_FALSE(f.Filter(Sample(a, Eigen::Vector3d::Zero(), 0.0), out));
    EXPECT_EQ(out.timestamp, 0.0);
    EXPECT_FALSE(f.Filter(Sample(2 * a, Eigen::Vector3d(row.spike, 0, 0), 0.1), out));
    EXPECT_EQ(out.timestamp, 0.1);  // the first two pass unchanged
    // A sample can only be judged once its successor is known, hence the delay of one. Both
    // neighbours have zero gyro, so a replaced spike comes out as 0.
    EXPECT_TRUE(f.Filter(Sample(3 * a, Eigen::Vector3d::Zero(), 0.2), out));
    EXPECT_EQ(out.timestamp, 0.1);  // then the previous sample is released
    EXPECT_EQ(out.gyro.x(), row.replaced ? 0.0 : row.spike) << row.spike;
    // 2 * a is the sample's own acceleration and also the mean of its neighbours a and 3 * a, so
    // the expected value is the same in both cases.
    EXPECT_EQ(out.accel, row.replaced ? Eigen::Vector3d(2 * a) : Eigen::Vector3d(2 * a));
    EXPECT_TRUE(f.Filter(Sample(4 * a, Eigen::Vector3d::Zero(), 0.3), out));
    EXPECT_EQ(out.timestamp, 0.2);
  }
}

TEST(GyroStabilizerCases, StoreSkipThree) {
  GyroStabilizerImpl s(-1, 6, 1);
  s.SetFixedCacheSize(100);
  // The value is the number of outputs dropped between two stored ones: a skip of 2 keeps every
  // third. The output count still includes the dropped ones.
  s.SetStoreSkip(2);
  EXPECT_EQ(s.GetStoreSkip(), 2);
  for (int k = 0; k < 10; ++k) s.Store(Eigen::Quaterniond::Identity(), k);
  EXPECT_EQ(s.GetOutputCount(), 10);
  EXPECT_EQ(std::vector<double>(s.StoredTimes().begin(), s.StoredTimes().end()), (std::vector<double>{0, 3, 6, 9}));
}

TEST(GyroStabilizerCases, StoreLimitDropsOldest) {
  GyroStabilizerImpl s(-1, 6, 1);
  s.SetFixedCacheSize(3);
  // With room for three, storing times 0 to 4 pushes out 0 and 1 and leaves 2, 3 and 4.
  for (int k = 0; k < 5; ++k) s.Store(Eigen::Quaterniond::Identity(), k);
  EXPECT_EQ(s.GetStoredCount(), 3);
  EXPECT_EQ(s.GetFirstTimestamp(), 2.0);
  EXPECT_EQ(s.GetLastTimestamp(), 4.0);
}

namespace {
// Rotations about z of 0, 0.1 and 0.3 rad at 0, 0.1 and 0.2 s. The second step is twice the first,
// so a lookup that uses the wrong pair gives a different angle.
struct ThreeEntries {
  GyroStabilizerImpl s{-1, 6, 1};
  Eigen::Quaterniond q[3] = {Eigen::Quaterniond(Eigen::AngleAxisd(0.0, Eigen::Vector3d::UnitZ())),
                             Eigen::Quaterniond(Eigen::AngleAxisd(0.1, Eigen::Vector3d::UnitZ())),
                             Eigen::Quaterniond(Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitZ()))};
  ThreeEntries() {
    s.SetFixedCacheSize(10);
    for (int k = 0; k < 3; ++k) s.Store(q[k], 0.1 * k);
  }
};
}  // namespace

TEST(GyroStabilizerCases, ForwardLookupPastNewest) {
  struct Row {
    bool forward;
    double expectAngle;
  } rows[] = {{true, 0.5}, {false, 0.3}};  // u = 2 extrapolates 0.1 -> 0.3 -> 0.5
  for (const Row& row : rows) {
    ThreeEntries f;
    f.s.SetForwardLookup(row.forward);
    Eigen::Quaterniond out;
    ASSERT_EQ(f.s.GetQuaternion(out, 0.3), 0);
    EXPECT_NEAR(Eigen::AngleAxisd(out).angle(), row.expectAngle, 1e-12) << row.forward;
  }
}

TEST(GyroStabilizerCases, BeforeOldestAndEqualTimes) {
  GyroStabilizerImpl s(-1, 6, 1);
  s.SetFixedCacheSize(10);
  Eigen::Quaterniond notUnit;
  // coeffs() is ordered x, y, z, w, so this is w = 2: the identity rotation with norm 2, which any
  // normalising step would change.
  notUnit.coeffs() << 0, 0, 0, 2;
  s.Store(notUnit, 0.0);
  s.Store(Eigen::Quaterniond::Identity(), 1.0);
  Eigen::Quaterniond out;
  ASSERT_EQ(s.GetQuaternion(out, -5.0), 0);
  EXPECT_EQ(out.coeffs(), notUnit.coeffs());  // as stored, not normalised
  EXPECT_EQ(s.LookupCursor(), 0);

  GyroStabilizerImpl e(-1, 6, 1);
  e.SetFixedCacheSize(10);
  // Its neighbours on both sides are the identity, so an answer of 0.2 rad can only come from this
  // entry.
  const Eigen::Quaterniond b(Eigen::AngleAxisd(0.2, Eigen::Vector3d::UnitX()));
  e.Store(Eigen::Quaterniond::Identity(), 0.0);
  e.Store(b, 0.0);
  e.Store(Eigen::Quaterniond::Identity(), 1.0);
  // dt = 0 becomes the smallest normal double: at t = that double, u = 1.
  ASSERT_EQ(e.GetQuaternion(out, 2.2250738585072014e-308), 0);
  EXPECT_LT(out.angularDistance(b), 1e-12);
}

TEST(GyroStabilizerCases, TimesOutsideTheStore) {
  ThreeEntries f;
  Eigen::Quaterniond out;
  // Times that are not finite fail with -1, yet the output is still written: it receives the main
  // rotation.
  for (double t : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_EQ(f.s.GetQuaternion(out, t), -1) << t;
    EXPECT_TRUE(out.coeffs().isApprox(f.s.GetMainRotation().coeffs()));
  }
  // Finite times succeed however far away they are. At 1e300 the extrapolation factor is about
  // 1e301, and the result must still hold finite numbers.
  for (double t : {1e300, -1e300, 1e12}) {
    f.s.ResetLookupCursor();
    EXPECT_EQ(f.s.GetQuaternion(out, t), 0) << t;
    EXPECT_TRUE(out.coeffs().allFinite());
  }
  // Without forward lookup a far time answers the newest entry.
  f.s.SetForwardLookup(false);
  f.s.ResetLookupCursor();
  f.s.GetQuaternion(out, 1e300);
  EXPECT_LT(out.angularDistance(f.q[2]), 1e-12);
}

TEST(GyroStabilizerCases, ProcessWithDefaultsMarkers) {
  const Eigen::Vector3d g(0, 0, -1);
  // A still gyro; Eigen's default vector (`{}`) holds no values at all.
  const Eigen::Vector3d still = Eigen::Vector3d::Zero();
  // A marker is a sample with timestamp -1 whose accel.x carries a frame number, counted from 1,
  // for the samples that follow it.
  auto marker = [&](double k) { return Sample(Eigen::Vector3d(k, 0, 0), still, -1.0); };
  struct Row {
    std::vector<cor::GyroSample> samples;
    std::vector<double> stored;
  } rows[] = {
      {{marker(1), Sample(g, {0, 0, 0.1}, 0.4), Sample(g, {0, 0, 0.1}, 0.6), marker(2), Sample(g, still, 1.0)}, {1, 2}},
      {{Sample(g, still, 0.4), Sample(g, still, 0.6)}, {}},                           // no marker
      {{marker(3), Sample(g, still, 0.4), marker(0), Sample(g, still, 0.6)}, {}},     // frame numbers outside 1 .. 2
      {{marker(2), Sample(g, still, 0.95), marker(-1), Sample(g, still, 0.6)}, {2}},  // the second is skipped
  };
  for (const Row& row : rows) {
    GyroStabilizer s(-1, 6, 1);
    // Two times are given, so frame numbers 1 and 2 are valid. What is stored as time is the frame
    // number, not seconds: the first row yields {1, 2}. Rows without a usable marker still return
    // 0.
    ASSERT_EQ(s.ProcessWithDefaults(row.samples, {0.5, 0.9}, true), 0);
    const auto& t = s.Implementation()->StoredTimes();
    EXPECT_EQ(std::vector<double>(t.begin(), t.end()), row.stored);
  }
}

TEST(GyroStabilizerCases, BidirectionalEnds) {
  const auto samples = ConstantRate(kRate, 1.0, Eigen::Matrix3d::Identity());
  GyroStabilizer forward(-1, 6, 1), both(-1, 6, 1);
  forward.Process(samples, false, true);
  both.Process(samples, true, true);
  const auto& f = forward.Implementation()->StoredOrientations();
  const auto& b = both.Implementation()->StoredOrientations();
  ASSERT_EQ(f.size(), b.size());
  // The newest orientation must match bit for bit, as no later sample exists to refine it. The
  // oldest one must differ, which proves that the backward pass reached it, but by less than 3
  // mrad.
  EXPECT_EQ(f.back().coeffs(), b.back().coeffs());
  EXPECT_NE(f.front().coeffs(), b.front().coeffs());
  EXPECT_LT(f.front().angularDistance(b.front()), 3e-3);
}

TEST(GyroStabilizerCases, FilterTypesWithoutFilterStoreNothing) {
  const auto samples = ConstantRate(kRate, 0.1, Eigen::Matrix3d::Identity());
  // Feeding single samples reports -1 for these types, while the batch calls return 0 even though
  // nothing is stored. The stored count is what tells the two outcomes apart.
  for (int type = 0; type <= 5; ++type) {
    GyroStabilizer s(-1, type, 1);
    EXPECT_EQ(s.FeedSample(samples[0]), -1);
    EXPECT_EQ(s.FeedSampleBackward(samples[0]), -1);
    EXPECT_EQ(s.Process(samples, true, true), 0);
    EXPECT_EQ(s.ProcessWithDefaults(samples, {0.5}, true), 0);
    Eigen::Matrix3d m;
    EXPECT_EQ(s.GetFilterRotationMatrix(m, 0.1), -1);
    EXPECT_EQ(s.GetStoredCount(), 0) << type;
  }
}

TEST(GyroStabilizerCases, PreFilterHoldsBackUntilFull) {
  const auto samples = ConstantRate(kRate, 0.1, Eigen::Matrix3d::Identity());
  GyroStabilizer s(-1, 6, 1);
  EXPECT_EQ(s.SetupPreFilter(300.0, 20.0, 13), 0);
  // The spike filter's first two calls hand out no sample; the pre-filter
  // then holds back until 13 were fed, and its first output is the middle
  // of its window, stored at that sample's time.
  for (int k = 0; k < 2; ++k) EXPECT_EQ(s.FeedSample(samples[static_cast<std::size_t>(k)]), 1);
  for (int k = 2; k < 12; ++k) EXPECT_EQ(s.FeedSample(samples[static_cast<std::size_t>(k)]), -1);
  EXPECT_EQ(s.GetStoredCount(), 0);
  // The window now holds samples 0 to 12, whose middle is 6, so the stored time trails the newest
  // fed sample by 6 samples, or 12 ms.
  s.FeedSample(samples[12]);
  EXPECT_EQ(s.GetStoredCount(), 1);
  EXPECT_EQ(s.GetLastTimestamp(), samples[6].timestamp);
}

TEST(GyroStabilizerCases, SmoothedFeedingStoresEverySample) {
  const auto samples = ConstantRate(kRate, 0.2, Eigen::Matrix3d::Identity());
  GyroStabilizer s(-1, 6, 1);
  s.SetFixedCacheSize(1000);
  s.SetSmoothingHalfWindow(5);
  for (const auto& x : samples) s.FeedSampleSmoothed(x, true);
  // Without the flush the last five samples would stay in the window: of 101 samples only 96 would
  // be fed on and 94 stored, not 99.
  s.FlushSmoothedSamples();
  // Filling to 11 feeds the middles 0 .. 5, then one middle per sample, and
  // the flush the last five: every sample once, in order, each stored at its
  // own time once the spike filter hands it out (all but the first and the
  // last).
  ASSERT_EQ(s.GetStoredCount(), static_cast<int>(samples.size()) - 2);
  // Entry i belongs to sample i + 1 because the first sample is never stored. Writing i + 2 < size
  // avoids subtracting from an unsigned size.
  for (std::size_t i = 0; i + 2 < samples.size(); ++i)
    EXPECT_EQ(s.Implementation()->StoredTimes()[i], samples[i + 1].timestamp);
}

// ---- the serialized buffer ----

namespace {
// Builds a 44-byte header followed by a zeroed payload. a counts orientations of four doubles, b
// counts times of one double, so a consistent total is 44 + 8 * (4 * a + b); for 2 and 3 that is
// 132. The total is written as passed, which lets callers build inconsistent buffers.
std::vector<unsigned char> Header(std::uint64_t magic, std::uint64_t total, std::uint64_t a, std::uint64_t b,
                                  int gyro, int option, int filter) {
  std::vector<unsigned char> v(std::max<std::uint64_t>(total, 44), 0);
  std::memcpy(&v[0], &magic, 8);
  std::memcpy(&v[8], &total, 8);
  std::memcpy(&v[16], &a, 8);
  std::memcpy(&v[24], &b, 8);
  std::memcpy(&v[32], &gyro, 4);
  std::memcpy(&v[36], &option, 4);
  std::memcpy(&v[40], &filter, 4);
  return v;
}
// Only a view of the vector's bytes, so the vector must outlive the pointer and must not be
// resized meanwhile.
const StabilizerBuffer* AsBuffer(const std::vector<unsigned char>& v) {
  return reinterpret_cast<const StabilizerBuffer*>(v.data());
}
}  // namespace

TEST(GyroStabilizerBuffer, BytesAtTheTableOffsets) {
  GyroStabilizerImpl s(16, 6, 1);
  s.SetFixedCacheSize(10);
  // The constructor takes w first, but the buffer holds x, y, z, w, so d[0] is 0.1 and d[3] is
  // 0.9.
  const Eigen::Quaterniond a(0.9, 0.1, 0.2, 0.3), b(0.5, -0.5, 0.5, -0.5);
  s.Store(a, 0.25);
  s.Store(b, 0.5);
  StabilizerBuffer* buffer = nullptr;
  const int size = s.GetSerializedBuffer(&buffer);
  ASSERT_EQ(size, (2 + 4 * 2) * 8 + 44);
  const auto* p = reinterpret_cast<const unsigned char*>(buffer);
  std::uint64_t u[4];
  std::memcpy(u, p, 32);
  EXPECT_EQ(u[0], 20100u);
  EXPECT_EQ(u[1], 124u);
  EXPECT_EQ(u[2], 2u);
  EXPECT_EQ(u[3], 2u);
  int ints[3];
  // The order differs from the constructor's: gyro type, then option, then filter type.
  std::memcpy(ints, p + 32, 12);
  EXPECT_EQ(ints[0], 16);
  EXPECT_EQ(ints[1], 1);
  EXPECT_EQ(ints[2], 6);
  double d[10];
  // The payload starts at byte 44, which is not a multiple of 8, so the doubles are copied out
  // instead of read through a pointer. The orientations come first and the times follow at 44 + 2
  // * 32 = 108.
  std::memcpy(d, p + 44, 80);
  EXPECT_EQ(d[0], a.x());
  EXPECT_EQ(d[3], a.w());
  EXPECT_EQ(d[4], b.x());
  EXPECT_EQ(d[7], b.w());
  EXPECT_EQ(d[8], 0.25);
  EXPECT_EQ(d[9], 0.5);

  GyroStabilizerImpl r(16, 6, 1);
  EXPECT_EQ(r.LoadSerializedBuffer(buffer, static_cast<std::size_t>(size)), size);
  ASSERT_EQ(r.GetStoredCount(), 2);
  EXPECT_EQ(r.StoredOrientations()[1].coeffs(), b.coeffs());
  EXPECT_EQ(r.StoredTimes()[0], 0.25);
  // Takes the address of the pointer so that it can also set it to null.
  GyroStabilizer::FreeSerializedBuffer(&buffer);
  EXPECT_EQ(buffer, nullptr);
}

TEST(GyroStabilizerBuffer, CheckAndLoadTable) {
  struct Row {
    std::uint64_t magic, total;
    std::size_t length;
    bool accepted;
  } rows[] = {
      {20100, 132, 132, true},   {20100, 133, 133, false}, {20300, 132, 132, false},
      {20100, 132, 131, false},  // the block is shorter than it says
  };
  for (const Row& row : rows) {
    const auto v = Header(row.magic, row.total, 2, 3, 0, 1, 6);
    EXPECT_EQ(GyroStabilizer::CheckSerializedBuffer(AsBuffer(v), row.length), row.accepted) << row.total;
    // The overload without a length has only the total in the header to go by, so it is called
    // only where the block really has that size.
    if (row.length == row.total) {
      EXPECT_EQ(GyroStabilizer::CheckSerializedBuffer(AsBuffer(v)), row.accepted);
    }
    GyroStabilizer s(0, 6, 1);
    EXPECT_EQ(s.LoadSerializedBuffer(AsBuffer(v), row.length), row.accepted ? 132 : 0);
    EXPECT_EQ(s.GetStoredCount(), row.accepted ? 2 : 0);
    EXPECT_EQ(s.Implementation()->StoredTimes().size(), row.accepted ? 3u : 0u);
  }
  // A = 2, B = 3: a query between the two orientations works on both.
  auto v = Header(20100, 132, 2, 3, 0, 1, 6);
  const double q[8] = {0, 0, 0, 1, 0, 0, 0, 1}, t[3] = {0, 1, 2};
  std::memcpy(&v[44], q, 64);
  std::memcpy(&v[108], t, 24);
  GyroStabilizer s(0, 6, 1);
  ASSERT_EQ(s.LoadSerializedBuffer(AsBuffer(v), v.size()), 132);
  Eigen::Quaterniond out;
  // 1.5 lies between the last two times, but only two orientations exist. The lookup must be
  // bounded by the orientation count, not by the longer list of times.
  EXPECT_EQ(s.GetQuaternion(out, 1.5), 0);
  EXPECT_TRUE(out.coeffs().allFinite());
  // Another gyro type, option or filter type: the size, nothing loaded.
  for (auto h : {Header(20100, 132, 2, 3, 5, 1, 6), Header(20100, 132, 2, 3, 0, 0, 6),
                 Header(20100, 132, 2, 3, 0, 1, 7)}) {
    GyroStabilizer other(0, 6, 1);
    // A well-formed buffer with other settings returns its size, just as a loaded one does, so the
    // return value alone does not prove a load.
    EXPECT_EQ(other.LoadSerializedBuffer(AsBuffer(h), h.size()), 132);
    EXPECT_EQ(other.GetStoredCount(), 0);
  }
  // Counts whose byte size overflows.
  const auto huge = Header(20100, 44, 0x0800000000000000ull, 0, 0, 1, 6);
  EXPECT_FALSE(GyroStabilizer::CheckSerializedBuffer(AsBuffer(huge), huge.size()));
  EXPECT_EQ(GyroStabilizer(0, 6, 1).LoadSerializedBuffer(AsBuffer(huge), huge.size()), 0);
}

// A cached buffer whose sample times are not all finite numbers is refused
// as a malformed one: nothing loaded, and the lookups keep answering.
TEST(GyroStabilizerBuffer, ABufferWithATimeThatIsNotANumberIsRefused) {
  const double q[8] = {0, 0, 0, 1, 0, 0, 0, 1};
  const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (double value : bad) {
    // Each position is tried, so checking only the first or last time would not be enough.
    for (int at = 0; at < 3; ++at) {
      SCOPED_TRACE(std::to_string(value) + " at " + std::to_string(at));
      auto v = Header(20100, 132, 2, 3, 0, 1, 6);
      double t[3] = {0, 1, 2};
      t[at] = value;
      std::memcpy(&v[44], q, 64);
      std::memcpy(&v[108], t, 24);
      EXPECT_FALSE(GyroStabilizer::CheckSerializedBuffer(AsBuffer(v), v.size()));
      GyroStabilizer s(0, 6, 1);
      EXPECT_EQ(s.LoadSerializedBuffer(AsBuffer(v), v.size()), 0);
      EXPECT_EQ(s.GetStoredCount(), 0);
      Eigen::Quaterniond out;
      // No result is checked; the calls only have to return, including for times far outside any
      // range.
      for (double when : {0.0, 1.5, 1e300, -1e300}) s.GetQuaternion(out, when);
    }
  }
}

TEST(GyroStabilizerBuffer, DesktopBufferRefused) {
  cor::Stabilizer::GyroStabilizer desktop(0, 6, 1);
  const auto samples = ConstantRate(kRate, 0.2, Eigen::Matrix3d::Identity());
  desktop.Process(samples, 0, true);
  cor::StabilizerBuffer* buffer = nullptr;
  const int size = desktop.GetSerializedBuffer(&buffer);
  // More than a bare header, so the refusal below is not due to an empty buffer.
  ASSERT_GT(size, 44);
  const auto* ours = reinterpret_cast<const StabilizerBuffer*>(buffer);
  EXPECT_FALSE(GyroStabilizer::CheckSerializedBuffer(ours, static_cast<std::size_t>(size)));
  GyroStabilizer s(0, 6, 1);
  EXPECT_EQ(s.LoadSerializedBuffer(ours, static_cast<std::size_t>(size)), 0);
  // Released by the class that allocated it, through its own buffer type.
  cor::Stabilizer::GyroStabilizer::FreeSerializedBuffer(&buffer);
}

TEST(GyroStabilizerBuffer, RoundTripThroughTheFacade) {
  const auto samples = ConstantRate(kRate, 1.0, Eigen::Matrix3d::Identity());
  GyroStabilizer s(-1, 8, 1);
  s.Process(samples, true, true);
  StabilizerBuffer* buffer = nullptr;
  const int size = s.GetSerializedBuffer(&buffer);
  ASSERT_TRUE(GyroStabilizer::CheckSerializedBuffer(buffer, static_cast<std::size_t>(size)));
  GyroStabilizer r(-1, 8, 1);
  ASSERT_EQ(r.LoadSerializedBuffer(buffer, static_cast<std::size_t>(size)), size);
  // The stored times run from 0.002 to 0.998, so the list covers a query before the oldest entry,
  // two inside and one past the newest. Both objects get the same queries in the same order, which
  // keeps their cursors in step, and the results must be exactly equal.
  for (double t : {0.0, 0.123, 0.5, 0.999}) {
    Eigen::Quaterniond a, b;
    s.GetQuaternion(a, t);
    r.GetQuaternion(b, t);
    EXPECT_EQ(a.coeffs(), b.coeffs()) << t;
  }
  GyroStabilizer::FreeSerializedBuffer(&buffer);
}
