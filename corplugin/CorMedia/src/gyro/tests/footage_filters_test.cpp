// The gyro build's footage filters: view-port geometry against its formulas,
// smoothing limits on a wobbling orientation path made here, and snapshots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include <Eigen/Eigenvalues>

#include "cormedia_gyro/footage_filters.h"

using namespace cormedia;

namespace {

constexpr double kDeg = M_PI / 180.0;
// The geometry in degrees, written from the formulas.
double S(double r, double d, double a) {
  return 2 * (std::asin(std::clamp(std::sin(a * kDeg / 2) * d / r, -1.0, 1.0)) + a * kDeg / 2) / kDeg;
}
// Needs d < r. P(0.3, 60, 1) divides tan(30°) by 0.7 and gives about 79.0 degrees.
double P(double d, double a, double r) { return 2 * std::atan(std::tan(a * kDeg / 2) * r / (r - d)) / kDeg; }
// Scales the tangent of the half angle by k, which turns a vertical angle into the horizontal one
// for aspect ratio k.
double W(double a, double k) { return 2 * std::atan(std::tan(a * kDeg / 2) * k) / kDeg; }

// A camera panning about z with a wobble about x and y: 20 s at 0.05 s.
std::vector<std::pair<Eigen::Quaterniond, double>> WobblyPath(int n = 400) {
  std::vector<std::pair<Eigen::Quaterniond, double>> out;
  for (int k = 0; k < n; ++k) {
    const double t = 0.05 * k;
    const Eigen::Quaterniond q = Eigen::AngleAxisd(0.2 * t, Eigen::Vector3d::UnitZ()) *
                                 Eigen::AngleAxisd(0.1 * std::sin(7 * t), Eigen::Vector3d::UnitX()) *
                                 Eigen::AngleAxisd(0.08 * std::cos(5 * t), Eigen::Vector3d::UnitY());
    out.emplace_back(q, t);
  }
  return out;
}

template <typename F>
void Fill(F& f, int n = 400) {
  for (const auto& [q, t] : WobblyPath(n)) f.AddSample(q, t);
}

}  // namespace

// The rows tie each mode to its reference direction. A sample is added before SetMode to show that
// changing the mode empties the directions of the motion filter, while the orientation filter
// keeps (-1, 0, 0) in each listed mode.
TEST(FootageFilters, FactoryAndReferencesPerMode) {
  EXPECT_NE(std::dynamic_pointer_cast<FootageMotionFilter_FIR>(CreateFootageFirFilter(0)), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<FootageMotionOrientFilter_FIR>(CreateFootageFirFilter(1)), nullptr);
  EXPECT_EQ(CreateFootageFirFilter(2), nullptr);
  struct Row {
    int mode;
    Eigen::Vector3d reference;
  } rows[] = {{2, {1, 0, 0}}, {1, {1, 0, 0}}, {5, {0, 0, 1}}, {6, {0, 0, 1}}, {7, {0, 0, 1}}, {4, {-1, 0, 0}},
              {0, {-1, 0, 0}}};
  for (const Row& row : rows) {
    FootageMotionFilter_FIR f;
    f.AddSample(Eigen::Quaterniond::Identity(), 0.0);
    f.SetMode(row.mode);
    EXPECT_EQ(f.reference, row.reference) << row.mode;
    EXPECT_TRUE(f.directions.empty());
    FootageMotionOrientFilter_FIR o;
    o.SetMode(row.mode);
    EXPECT_EQ(o.reference, Eigen::Vector3d(-1, 0, 0));
  }
}

// The setter answers with the rate, 1 / 0.04 = 25. Zero and negative intervals answer 0 and leave
// the stored value alone: 0.04 survives both, and a fresh filter keeps its 0.033.
TEST(FootageFilters, SampleInterval) {
  FootageMotionFilter_FIR m;
  FootageMotionOrientFilter_FIR o;
  for (FootageFilterBase_FIR* f : {static_cast<FootageFilterBase_FIR*>(&m), static_cast<FootageFilterBase_FIR*>(&o)}) {
    EXPECT_DOUBLE_EQ(f->SetSampleInterval(0.04), 25.0);
    EXPECT_EQ(f->SetSampleInterval(-1), 0.0);
    EXPECT_EQ(f->SetSampleInterval(0), 0.0);
  }
  EXPECT_EQ(m.sampleInterval, 0.04);
  FootageMotionFilter_FIR fresh;
  fresh.SetSampleInterval(-1);
  EXPECT_EQ(fresh.sampleInterval, 0.033);
}

TEST(FootageFilters, ViewPortGeometry) {
  FootageMotionFilter_FIR f;
  struct Row {
    bool wide;
    double r, d, a, k;
  } rows[] = {{true, 1.0, 0.5, 70, 16.0 / 9}, {true, 1.0, 0.9, 100, 2.0}, {false, 1.0, 0.3, 60, 1.5},
              {false, 1.0, 0.0, 130, 1.0}};
  // The filter is made anew for each row so that no limit or extent carries over. The third row
  // gives about 77.3 by 104.4 degrees and fits below 125; the fourth has d = 0, so its 130 degrees
  // stay 130 and both extents fall back to 124.9.
  for (const Row& row : rows) {
    f = FootageMotionFilter_FIR();
    f.SetWideMode(row.wide);
    const bool fits = f.UpdateViewPort(row.r, row.d, row.a, row.k);
    const double v = S(row.r, row.d, row.a), h = S(row.r, row.d, W(row.a, row.k));
    if (row.wide) {
      // The diagonal of a picture with height 1 and width k is sqrt(k * k + 1), which takes the
      // place of the aspect ratio. In the first row it gives about 158 degrees, so the view does
      // not fit.
      const double diag = S(row.r, row.d, W(row.a, std::sqrt(row.k * row.k + 1)));
      EXPECT_EQ(f.verticalLimit, 185.0);
      EXPECT_NEAR(f.verticalExtent, v, 1e-9);
      EXPECT_NEAR(f.horizontalExtent, h, 1e-9);
      EXPECT_NEAR(f.diagonalExtent, diag, 1e-9);
      EXPECT_EQ(fits, diag < 185 && diag < 135);
    } else {
      EXPECT_EQ(f.verticalLimit, 125.0);
      EXPECT_EQ(f.horizontalLimit, 125.0);
      EXPECT_EQ(fits, v < 125 && h < 125);
      EXPECT_NEAR(f.verticalExtent, fits ? v : 124.9, 1e-9);
      EXPECT_NEAR(f.horizontalExtent, fits ? h : 124.9, 1e-9);
    }
  }
  // 130 degrees vertical, wide mode off: false and both extents 124.9.
  FootageMotionFilter_FIR g;
  g.SetWideMode(false);
  EXPECT_FALSE(g.UpdateViewPort(1.0, 0.0, 130.0, 1.0));
  EXPECT_DOUBLE_EQ(g.verticalExtent, 124.9);
  EXPECT_DOUBLE_EQ(g.horizontalExtent, 124.9);

  // Here 60 and 80 degrees project to about 79.0 and 100.3, both below 135, and are kept
  // unchanged.
  EXPECT_TRUE(g.CheckProjectedViewPort(0.3, 60, 80, 1.0, 135, 135));
  EXPECT_NEAR(g.verticalExtent, P(0.3, 60, 1.0), 1e-9);
  EXPECT_NEAR(g.horizontalExtent, P(0.3, 80, 1.0), 1e-9);
  // These project to about 142.9 and 154.0, both above 135: the vertical extent is expected at
  // 125, the horizontal one 10 degrees below its projection, and the call fails.
  EXPECT_FALSE(g.CheckProjectedViewPort(0.6, 100, 120, 1.0, 135, 135));
  EXPECT_DOUBLE_EQ(g.verticalExtent, 125.0);
  EXPECT_NEAR(g.horizontalExtent, P(0.6, 120, 1.0) - 10, 1e-9);

  // The extents come to about 145.0 and 207.8. Both are expected 10 degrees smaller, yet here the
  // call still reports success.
  EXPECT_TRUE(g.CheckSphereViewPort(1.0, 0.5, 100, 150, 135, 135));
  EXPECT_NEAR(g.verticalExtent, S(1.0, 0.5, 100) - 10, 1e-9);
  EXPECT_NEAR(g.horizontalExtent, S(1.0, 0.5, 150) - 10, 1e-9);
}

// After SetViewPort the expected 25 equals the smaller gap between extent and limit, 135 - 110,
// rather than 135 - 100. Mode 6 lowers the limit to 5 with the same view port.
TEST(FootageFilters, MotionFilterLimits) {
  FootageMotionFilter_FIR f;
  EXPECT_EQ(f.DeviationLimit(), 10.0);
  f.SetViewPort(100, 110, 135, 135);
  EXPECT_EQ(f.DeviationLimit(), 25.0);
  f.SetMode(6);
  EXPECT_EQ(f.DeviationLimit(), 5.0);
}

TEST(FootageFilters, MotionFilterQueries) {
  FootageMotionFilter_FIR f;
  Eigen::Matrix3d m = Eigen::Matrix3d::Zero();
  f.GetRotationAt(m, 1.0);  // empty: the identity
  EXPECT_EQ(m, Eigen::Matrix3d::Identity());
  f.SetMode(2);
  Fill(f);
  f.Run();
  for (const auto& d : f.directions) EXPECT_NEAR(d.norm(), 1.0, 1e-9);
  f.GetRotationAt(m, 3.3);
  EXPECT_NEAR((m * m.transpose() - Eigen::Matrix3d::Identity()).norm(), 0, 1e-9);
  // Orthogonality alone would also admit a mirrored frame; a determinant of +1 rules that out.
  EXPECT_NEAR(m.determinant(), 1.0, 1e-9);
  // Away from the ends the view looks along the smoothed direction.
  Eigen::Matrix3d at;
  f.GetRotationAt(at, f.times[100]);
  // The view axis is -x, so the first column must be the opposite of the smoothed direction and
  // their sum nearly zero.
  EXPECT_LT((at.col(0) + f.directions[100]).norm(), 1e-5);
  for (int mode : {0, 4}) {
    // The mode is written directly because SetMode would empty the directions, and the identity
    // would then prove nothing about modes 0 and 4.
    f.mode = mode;
    f.GetRotationAt(m, 3.3);
    EXPECT_EQ(m, Eigen::Matrix3d::Identity()) << mode;
  }
}

// Smoothing may move an orientation by no more than the limit angle, 15 degrees. The sum in moved
// guards against a filter that passes this bound by changing nothing.
TEST(FootageFilters, OrientationFilterRunWithinLimit) {
  for (int mode : {1, 2, 3, 4}) {
    FootageMotionOrientFilter_FIR f;
    f.SetMode(mode);
    Fill(f);
    f.Run();
    ASSERT_EQ(f.working.size(), f.raw.size());
    const double x = f.LimitAngle();
    EXPECT_NEAR(x, 15 * kDeg, 1e-15);
    double worst = 0, moved = 0;
    for (std::size_t i = 0; i < f.raw.size(); ++i) {
      EXPECT_NEAR(f.working[i].norm(), 1.0, 1e-9);
      worst = std::max(worst, f.working[i].angularDistance(f.raw[i]));
      moved += f.working[i].angularDistance(f.raw[i]);
    }
    EXPECT_LE(worst, x + 1e-9) << mode;
    EXPECT_GT(moved, 0.0);
    // Only mode 2 among these fills the lock directions.
    EXPECT_EQ(f.lockDirections.empty(), mode != 2);
    for (const auto& l : f.lockDirections) EXPECT_NEAR(l.norm(), 1.0, 1e-9);
    Eigen::Quaterniond q;
    // 7.77 lies between the samples at 7.75 and 7.80, so this answer has to be interpolated and
    // must still be a unit quaternion.
    f.GetOrientationAt(q, 7.77);
    EXPECT_NEAR(q.norm(), 1.0, 1e-9);
  }
}

TEST(FootageFilters, OrientationFilterModes) {
  // In these modes Run leaves the working path equal to the raw one, down to the last bit.
  for (int mode : {5, 6, 7}) {
    FootageMotionOrientFilter_FIR f;
    f.SetMode(mode);
    Fill(f);
    f.Run();
    for (std::size_t i = 0; i < f.raw.size(); ++i) EXPECT_EQ(f.working[i].coeffs(), f.raw[i].coeffs());
  }
  FootageMotionOrientFilter_FIR f;
  Eigen::Quaterniond q(0.5, 0.5, 0.5, 0.5);
  f.GetOrientationAt(q, 1.0);  // no samples: untouched
  EXPECT_EQ(q.coeffs(), Eigen::Quaterniond(0.5, 0.5, 0.5, 0.5).coeffs());
  Eigen::Matrix3d m;
  f.GetRotationAt(m, 1.0);
  EXPECT_EQ(m, Eigen::Matrix3d::Identity());
  Fill(f);
  f.Run();
  // Changing the mode after Run keeps the smoothed path here: mode 0 answers the identity, and
  // mode 4 below still reads working[50].
  f.SetMode(0);
  f.GetOrientationAt(q, 1.0);
  EXPECT_EQ(q.coeffs(), Eigen::Quaterniond::Identity().coeffs());
  // Mode 4: the smoothed orientation turned half-way about its z axis.
  f.SetMode(4);
  f.GetOrientationAt(q, f.times[50]);
  // Eigen takes w first, so (0, 0, 0, 1) is a half turn about z and not the identity.
  EXPECT_LT(q.angularDistance(f.working[50] * Eigen::Quaterniond(0, 0, 0, 1)), 1e-12);

  // One sample: no averaging, no smoothing; queries answer that orientation.
  FootageMotionOrientFilter_FIR one;
  const Eigen::Quaterniond a(Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitY()));
  one.AddSample(a, 0.5);
  one.Run();
  // The filter holds the conjugate of the orientation it was given.
  EXPECT_EQ(one.working[0].coeffs(), a.conjugate().coeffs());
  one.GetOrientationAt(q, 10.0);
  // A time far past the only sample still answers that sample. The half turn about z is present
  // although no mode was set on this filter.
  EXPECT_LT(q.angularDistance(a.conjugate() * Eigen::Quaterniond(0, 0, 0, 1)), 1e-12);
}

// With a window of 35 and h = 17, samples 82 to 99 and sample 0 must stay exactly as they were,
// and samples 1 to 81 must change.
TEST(FootageFilters, AverageWindowKeepsEnds) {
  std::vector<Eigen::Quaterniond> path;
  for (const auto& [q, t] : WobblyPath(100)) path.push_back(q);
  const auto before = path;
  const int w = 35, h = 17;
  AverageOrientationWindow(path, 1.0, w);
  EXPECT_EQ(path[0].coeffs(), before[0].coeffs());
  for (int j = 100 - h - 1; j < 100; ++j) EXPECT_EQ(path[j].coeffs(), before[j].coeffs()) << j;
  for (int j = 1; j < 100 - h - 1; ++j) EXPECT_NE(path[j].coeffs(), before[j].coeffs()) << j;
  // Sample 5 is the mean of samples 0 .. 9; sample 40 of 24 .. 57.
  auto mean = [&](int a, int b) {
    Eigen::Matrix4d s = Eigen::Matrix4d::Zero();
    // The outer product is the same for q and -q, so the signs of the samples do not affect the
    // mean.
    for (int i = a; i <= b; ++i) s += before[i].coeffs() * before[i].coeffs().transpose();
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix4d> e(s);
    Eigen::Quaterniond q;
    // The solver sorts eigenvalues in increasing order, so column 3 belongs to the largest one and
    // is the mean orientation.
    q.coeffs() = e.eigenvectors().col(3);
    return q;
  };
  EXPECT_LT(path[5].angularDistance(mean(0, 9)), 1e-9);
  EXPECT_LT(path[40].angularDistance(mean(24, 57)), 1e-9);
  // Too short a path: nothing.
  std::vector<Eigen::Quaterniond> shortPath(before.begin(), before.begin() + 4);
  AverageOrientationWindow(shortPath, 1.0, w);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(shortPath[j].coeffs(), before[j].coeffs());
}

TEST(FootageFilters, Snapshots) {
  FootageMotionFilter_FIR m;
  m.SetMode(1);
  Fill(m, 30);
  m.spareValues = {1.5, 2.5};
  m.SetViewPort(100, 110, 130, 140);
  m.SetSpareFlag(true);
  std::uint8_t* buffer = nullptr;
  const int size = m.SaveSnapshot(&buffer);
  // 240 fixed bytes, 32 for each of the 30 directions and 2 spare values, and 8 for each time make
  // 1504.
  EXPECT_EQ(size, 240 + 32 * (30 + 2) + 8 * 30);
  FootageMotionFilter_FIR r;
  EXPECT_EQ(r.RestoreSnapshot(buffer, static_cast<std::size_t>(size)), size);
  EXPECT_EQ(r.directions, m.directions);
  EXPECT_EQ(r.spareValues, m.spareValues);
  EXPECT_EQ(r.times, m.times);
  EXPECT_EQ(r.reference, m.reference);
  EXPECT_EQ(r.mode, 1);
  EXPECT_EQ(r.verticalExtent, 100.0);
  EXPECT_EQ(r.horizontalLimit, 140.0);
  EXPECT_EQ(r.spareFlag, 1);
  // Counts beyond the block are refused and change nothing.
  FootageMotionFilter_FIR s;
  // The given length, 884 bytes, is shorter than the 1504 that the counts call for, so the restore
  // must return 0 and leave the filter empty. The call without a length then reads the same buffer
  // in full.
  EXPECT_EQ(s.RestoreSnapshot(buffer, 164 + 24 * 30), 0);
  EXPECT_TRUE(s.directions.empty());
  EXPECT_EQ(s.RestoreSnapshot(buffer), size);
  std::free(buffer);

  FootageMotionOrientFilter_FIR o;
  o.SetMode(3);
  Fill(o, 40);
  o.Run();
  o.SetWideMode(false);
  // The pointer is cleared after the free so that the next call does not receive the released
  // block.
  buffer = nullptr;
  const int osize = o.SaveSnapshot(&buffer);
  // For 40 samples this is 352 + 2560 + 320 = 3232 bytes; the raw and the working orientations are
  // both stored.
  EXPECT_EQ(osize, 352 + 32 * (40 + 40) + 8 * 40);
  FootageMotionOrientFilter_FIR p;
  EXPECT_EQ(p.RestoreSnapshot(buffer, static_cast<std::size_t>(osize)), osize);
  for (std::size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(p.working[i].coeffs(), o.working[i].coeffs());
    EXPECT_EQ(p.raw[i].coeffs(), o.raw[i].coeffs());
  }
  EXPECT_EQ(p.times, o.times);
  EXPECT_EQ(p.mode, 3);
  EXPECT_EQ(p.wideMode, 0);
  FootageMotionOrientFilter_FIR q;
  // 2796 bytes cover the orientations but not the whole block, so nothing may be restored.
  EXPECT_EQ(q.RestoreSnapshot(buffer, 236 + 32 * 80), 0);
  EXPECT_TRUE(q.raw.empty());
  std::free(buffer);

  // The base record alone: 64 bytes into a caller's buffer.
  std::uint8_t record[64] = {};
  std::uint8_t* rp = record;
  // The qualified name calls the base class version directly, which fills the array that rp
  // already points to, so there is nothing to free.
  EXPECT_EQ(o.FootageFilterBase_FIR::SaveSnapshot(&rp), 64);
  FootageMotionOrientFilter_FIR b;
  EXPECT_EQ(b.FootageFilterBase_FIR::RestoreSnapshot(record, 64), 64);
  EXPECT_EQ(b.wideMode, 0);
}
