// Footage filters: the shared protocol, known-truth smoothing of a walk, the
// directional types, side directions, the rotation-axis segments, the view
// port path and the state buffers.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "../../online/tests/online_fixture.h"
#include "camera_path.h"
#include "footage_fixture.h"
#include "gyrostab/footage/footage_filters.h"
#include "gyrostab/gyro_stabilizer.h"
#include "gyrostab/online/sliding_window_filter.h"
#include "gyrostab/orientation.h"

namespace cor {
namespace {

using Eigen::Matrix3d;
using Eigen::Quaterniond;
using Eigen::Vector3d;
using test::AboutAxis;
using test::AngleBetween;
using test::CameraPath;
using test::ExpectSameRotation;
using test::kDeg;

const Quaterniond kHalfTurnZ(0, 0, 0, 1);

std::shared_ptr<FootageFilterBase_FIR> MakeFootage(int code) {
  auto f = CreateFootageFirFilter(code);
  EXPECT_TRUE(f);
  EXPECT_TRUE(f->SetSourceLensOffset(test::kDualFisheyeOffset));
  EXPECT_TRUE(f->boundary->SetView(Eigen::Vector4d(0.0, 60 * kDeg, 1920, 1080)));
  return f;
}

// A camera panning at `rate` about z with its forward axis (1, 0, 0) raised by
// `pitch`: the filter is given q with conj(q) = Rz(yaw0 + rate t) Ry(-pitch).
Quaterniond PanningCamera(double t, double rate, double pitch, double yaw0 = 0) {
  return (AboutAxis(yaw0 + rate * t, Vector3d::UnitZ()) * AboutAxis(-pitch, Vector3d::UnitY())).conjugate();
}

Quaterniond Rz(double a) { return AboutAxis(a, Vector3d::UnitZ()); }

TEST(FootageFirProtocol, FactoryLimitsIntervalsAndEmptyQueries) {
  EXPECT_FALSE(CreateFootageFirFilter(3));
  EXPECT_FALSE(CreateFootageFirFilter(-1));
  auto f = CreateFootageFirFilter(1);
  struct Key {
    double key;
    double limit;
  };
  for (const Key& k : std::vector<Key>{{11.99, 1.57}, {12, 12 * kDeg}, {15.4, 12 * kDeg}, {19.4, 6 * kDeg},
                                       {23.4, 3 * kDeg}, {27.4, 1 * kDeg}, {31.4, 0.5 * kDeg}, {40, 0.25 * kDeg}})
    EXPECT_NEAR(f->AngleLimitForKey(k.key), k.limit, 1e-15) << k.key;
  for (double key : {-1.0, 0.0, std::nan("")}) f->AddSample(Quaterniond::Identity(), 0, key);
  EXPECT_TRUE(f->limits.empty());
  f->AddSample(Quaterniond::Identity(), 0, 40);
  ASSERT_EQ(f->limits.size(), 1u);

  auto* o = dynamic_cast<FootageMotionOrientFilter_FIR*>(f.get());
  o->SetSampleInterval(0);
  o->SetSampleInterval(-0.5);
  EXPECT_EQ(o->sampleInterval, 0.033);
  o->SetSampleInterval(0.04);
  EXPECT_EQ(o->sampleInterval, 0.04);
  EXPECT_DOUBLE_EQ(o->sampleRate, 25);

  // Nothing processed: status 2 and the output left as it was; the matrix is
  // then the identity; GetFilteredQuaternion still reports 0.
  for (int code : {0, 1}) {
    auto e = CreateFootageFirFilter(code);
    e->SetStabType(2);
    const Quaterniond mark(0.5, 0.5, 0.5, 0.5);
    Quaterniond out = mark;
    EXPECT_EQ(e->EvaluateQuaternion(out, 1.0), 2) << code;
    EXPECT_EQ(out.coeffs(), mark.coeffs()) << code;
    EXPECT_EQ(e->GetFilteredQuaternion(1.0, out, 2), 0) << code;
    EXPECT_EQ(out.coeffs(), mark.coeffs()) << code;
  }
  auto empty = CreateFootageFirFilter(1);
  Matrix3d m = Matrix3d::Constant(7);
  EXPECT_EQ(empty->EvaluateMatrix(m, 0.5), 2);
  EXPECT_EQ(m, Matrix3d::Identity());
  EXPECT_EQ(empty->CheckLookUpRate(0.3, Vector3d::UnitZ()), 0.0);
  empty->SetStabType(0);
  Quaterniond still;
  EXPECT_EQ(empty->EvaluateQuaternion(still, 0.0), 0);
  EXPECT_EQ(still.coeffs(), kHalfTurnZ.coeffs());
}

TEST(FootageFirProtocol, ResetGivesTheAnswersOfANewFilter) {
  for (int code : {0, 1, 2}) {
    auto f = MakeFootage(code);
    f->SetStabType(2);
    for (int k = 0; k < 40; ++k) f->AddSample(PanningCamera(k / 30.0, 0.2, 0.1), k / 30.0, 20);
    f->Process();
    f->Reset();
    auto fresh = CreateFootageFirFilter(code);
    fresh->SetStabType(2);
    Quaterniond a(0.5, 0.5, 0.5, 0.5), b = a;
    EXPECT_EQ(f->EvaluateQuaternion(a, 0.5), fresh->EvaluateQuaternion(b, 0.5)) << code;
    EXPECT_EQ(a.coeffs(), b.coeffs()) << code;
    EXPECT_TRUE(f->times.empty() && f->raw.empty() && f->smoothed.empty() && f->limits.empty());
  }
}

// The 20 s walk (1 kHz gyro, 10 deg/s pan, 2-6 Hz shake of 2-3 degrees)
// through the stabiliser, read at 30 fps into the free-footage orientation filter.
TEST(FootageOrientFilter, WalkIsSmoothedToTheIntendedPan) {
  struct Walk {
    double amplitude, hz;
    Vector3d axis;
  };
  for (const Walk& w : std::vector<Walk>{{2 * kDeg, 2.0, {1, 0, 0}}, {3 * kDeg, 6.0, {0.3, 1, 0.2}}}) {
    SCOPED_TRACE(w.hz);
    const CameraPath path = CameraPath::PanWithShake(10 * kDeg, w.amplitude, w.hz, w.axis);
    std::vector<GyroSample> samples(20001);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i].timestamp = i * 0.001;
      samples[i].accel = path.Accel(samples[i].timestamp);
      samples[i].gyro = path.Rate(samples[i].timestamp);
    }
    Stabilizer::GyroStabilizer g(-1, Stabilizer::COR_AKF_FILTER, 1);
    ASSERT_EQ(g.Process(samples, 0, false), 0);

    auto f = MakeFootage(1);
    f->SetStabType(4);
    std::vector<Quaterniond> raw;
    std::vector<double> times;
    for (int k = 0; k <= 600; ++k) {
      Quaterniond q;
      g.GetQuaternion(q, k / 30.0);
      raw.push_back(q);
      times.push_back(k / 30.0);
      f->AddSample(q, k / 30.0, -1);
    }
    f->Process();
    const double maxDev = f->GetMaxDeviation();
    ASSERT_GT(maxDev, 3 * kDeg);

    std::vector<Quaterniond> smooth, rawInterior, smoothInterior;
    double worst = 0, worstRaw = 0, alignTime = 0;
    Quaterniond align = Quaterniond::Identity();
    const Quaterniond c = f->boundary->correction;
    for (std::size_t k = 0; k < times.size(); ++k) {
      Quaterniond out;
      ASSERT_EQ(f->EvaluateQuaternion(out, times[k]), 0);
      const Quaterniond s = (out * c.conjugate()).conjugate();  // back to the stabiliser's convention
      smooth.push_back(s);
      EXPECT_LE(AngleBetween(s, raw[k]), maxDev + 1e-9) << k;
      if (times[k] < 2.0 || times[k] > 18.0) continue;
      // Aligned at the first compared sample: the pinned first sample carries
      // the stabiliser's own start error (its shake rate is largest at t = 0).
      if (smoothInterior.empty()) align = s, alignTime = times[k];
      const Quaterniond pan = AboutAxis(-10 * kDeg * (times[k] - alignTime), Vector3d::UnitZ());
      worst = std::max(worst, AngleBetween(s * align.conjugate(), pan));
      worstRaw = std::max(worstRaw, AngleBetween(raw[k] * align.conjugate(), pan));
      rawInterior.push_back(raw[k]);
      smoothInterior.push_back(s);
    }
    // The ends stay pinned to the raw path.
    EXPECT_LT(AngleBetween(smooth.front(), raw.front()), 1e-9);
    EXPECT_LT(AngleBetween(smooth.back(), raw.back()), 1e-9);
    EXPECT_LT(worst, 0.1 * kDeg);
    EXPECT_GT(worstRaw, 0.8 * w.amplitude);
    const double reduction = 10 * std::log10(test::BandRateEnergy(rawInterior, 30, 1.5, 6.5) /
                                             test::BandRateEnergy(smoothInterior, 30, 1.5, 6.5));
    EXPECT_GE(reduction, 40) << "dB";
    std::printf("walk %.0f Hz: worst %.4f deg (raw %.3f deg), band %.1f dB below the input\n", w.hz,
                worst / kDeg, worstRaw / kDeg, reduction);
  }
}

// Directional types on a camera panning at 10 deg/s with its forward axis raised 20 degrees.
TEST(FootageFilters, DirectionalTypesFollowThePan) {
  const double rate = 10 * kDeg, pitch = 20 * kDeg;
  for (int code : {1, 0}) {
    for (int type : {1, 2, 4}) {
      SCOPED_TRACE(::testing::Message() << "code " << code << " type " << type);
      if (code == 1 && type == 4) continue;
      auto f = MakeFootage(code);
      f->SetStabType(type);
      for (int k = 0; k <= 300; ++k) f->AddSample(PanningCamera(k / 30.0, rate, pitch), k / 30.0, -1);
      f->Process();
      for (double t : {0.0, 3.3, 5.01, 7.5, 10.0}) {
        Quaterniond out;
        ASSERT_EQ(f->EvaluateQuaternion(out, t), 0);
        // The smoothed forward direction at t.
        Vector3d d;
        if (code == 0) {
          ASSERT_TRUE(dynamic_cast<FootageMotionFilter_FIR*>(f.get())->InterpolateDirection(d, t));
        } else {
          Quaterniond q;
          dynamic_cast<FootageMotionOrientFilter_FIR*>(f.get())->InterpolateSmoothed(q, t);
          d = q * Vector3d::UnitX();
        }
        const double yaw = std::atan2(d.y(), d.x());
        const double elevation = std::asin(d.normalized().z());
        // The motion filter keeps its reference (-1, 0, 0) in free footage.
        const double offset = code == 0 && type == 4 ? M_PI : 0.0;
        EXPECT_NEAR(std::remainder(yaw - rate * t - offset, 2 * M_PI), 0, 0.05 * kDeg);
        // Type 1: the turn about z alone; types 2 and 4 (code 0): that turn, then the pitch.
        const Quaterniond expect =
            type == 1 ? Rz(yaw + M_PI) : Rz(yaw + M_PI) * AboutAxis(elevation, Vector3d::UnitY());
        ExpectSameRotation(out, expect, 1e-9);
        if (type == 1) {
          EXPECT_LT(std::hypot(out.x(), out.y()), 1e-12);
        }
        if (code == 1) {
          EXPECT_NEAR(elevation, pitch, 1e-9);
        }
      }
    }
  }
}

// Forward axes: (1, 0, 0) turned about z by 0.05 per sample, raised 80 degrees where `up`.
std::vector<Quaterniond> SidePath(const std::vector<bool>& up) {
  std::vector<Quaterniond> p;
  for (std::size_t j = 0; j < up.size(); ++j)
    p.push_back(Rz(0.05 * j) * AboutAxis(up[j] ? -80 * kDeg : 0.0, Vector3d::UnitY()));
  return p;
}

FootageMotionOrientFilter_FIR SideFilter(const std::vector<bool>& up) {
  FootageMotionOrientFilter_FIR f;
  f.smoothed = f.raw = SidePath(up);
  f.times.resize(up.size());
  f.ComputeSideDirections();
  return f;
}

TEST(FootageSideDirections, TenSampleGapFillsInHalvingOrder) {
  std::vector<bool> up(40, false);
  for (int j = 15; j <= 24; ++j) up[j] = true;
  const FootageMotionOrientFilter_FIR f = SideFilter(up);
  const int g = 14;  // the gap's last usable neighbours are g and g + 11
  std::vector<Vector3d> expect(40);
  for (int j : {g, g + 11}) expect[j] = Vector3d(f.smoothed[j] * Vector3d::UnitX()).cross(Vector3d::UnitZ()).normalized();
  struct Fill {
    int m, a, b;
  };
  for (const Fill& s : std::vector<Fill>{{5, 0, 11}, {2, 0, 5}, {1, 0, 2}, {3, 2, 5}, {4, 3, 5},
                                         {8, 5, 11}, {6, 5, 8}, {7, 6, 8}, {9, 8, 11}, {10, 9, 11}}) {
    Vector3d mid;
    SlerpUnitVector(expect[g + s.a], expect[g + s.b], mid, 0.5);
    const Vector3d F = -(f.smoothed[g + s.m] * Vector3d::UnitX());
    expect[g + s.m] = F.cross(mid).cross(F).normalized();
  }
  for (int j = g; j <= g + 11; ++j) EXPECT_LT((f.sideDirections[j] - expect[j]).norm(), 1e-12) << j;
}

TEST(FootageSideDirections, LongGapIsBridgedByTheCameraSide) {
  std::vector<bool> up(210, false);
  for (int j = 30; j < 180; ++j) up[j] = true;
  const FootageMotionOrientFilter_FIR f = SideFilter(up);
  const int g = 29, e = 180;
  for (int j = 0; j < 210; ++j) {
    const Vector3d s = f.sideDirections[j];
    const Vector3d forward = f.smoothed[j] * Vector3d::UnitX();
    EXPECT_NEAR(s.norm(), 1, 1e-12) << j;
    EXPECT_NEAR(s.dot(forward), 0, 1e-12) << j;
    if (j >= g + 45 && j <= e - 46) {
      EXPECT_LT((s + f.smoothed[j] * Vector3d::UnitY()).norm(), 1e-15) << j;
    }
  }
  // The bridged blends are not the camera side (44 after g, 45 before e).
  EXPECT_GT((f.sideDirections[g + 44] + f.smoothed[g + 44] * Vector3d::UnitY()).norm(), 1e-6);
  EXPECT_GT((f.sideDirections[e - 45] + f.smoothed[e - 45] * Vector3d::UnitY()).norm(), 1e-6);
}

TEST(FootageSideDirections, EverySampleGetsASide) {
  // A last sample looking up after usable ones: the walk stops before it.
  std::vector<bool> up(12, false);
  up.back() = true;
  FootageMotionOrientFilter_FIR f = SideFilter(up);
  EXPECT_EQ(f.sideDirections[11], f.sideDirections[10]);
  // A single sample looking up: its own side axis.
  f = SideFilter({true});
  EXPECT_LT((f.sideDirections[0] + f.smoothed[0] * Vector3d::UnitY()).norm(), 1e-15);
  // A leading run of 30 takes the unnormalised f x z.
  std::vector<bool> lead(60, false);
  for (int j = 0; j < 30; ++j) lead[j] = true;
  f = SideFilter(lead);
  for (int j = 0; j < 30; ++j)
    EXPECT_LT((f.sideDirections[j] - Vector3d(f.smoothed[j] * Vector3d::UnitX()).cross(Vector3d::UnitZ())).norm(),
              1e-15);
}

TEST(FootageRotationAxis, SteadySegments) {
  std::vector<int> steady(51, 0);
  for (int j = 5; j <= 40; ++j) steady[j] = 1;
  const auto segments = SteadySegments(steady);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0], std::make_pair(5, 40));
  std::pair<int, int> chosen;
  EXPECT_EQ(SegmentCentre(segments, chosen), 34);
  steady.resize(42);
  EXPECT_TRUE(SteadySegments(steady).empty());
  // Longest wins, the earliest on ties.
  EXPECT_EQ(SegmentCentre({{0, 10}, {20, 40}, {50, 70}}, chosen), 12 + 30);
  EXPECT_EQ(chosen, std::make_pair(20, 40));
}

TEST(FootageRotationAxis, TiltCountDecidesTheAnalysis) {
  for (int tilted : {50, 51}) {
    FootageMotionOrientFilter_FIR f;
    f.referenceDirection = Vector3d::UnitX();
    for (int j = 0; j < 100; ++j)
      f.raw.push_back(Rz(0.02 * j) * AboutAxis(j < tilted ? -20 * kDeg : 0.0, Vector3d::UnitY()));
    f.smoothed = f.raw;
    Vector3d forward(1, 1, 1), side(0, 0, 0);
    // One turn about a fixed axis is no segment: step 7's frame.
    const int r = f.AnalyseRotationAxis(forward, side);
    EXPECT_EQ(r, tilted > 50 ? 0 : 1) << tilted;
    if (r == 1) {
      EXPECT_EQ(forward, Vector3d::UnitZ());
    }
  }
}

TEST(AdaptiveViewPort, PathIsContinuousAcrossHalfTurnAndExactAtSamples) {
  auto f = MakeFootage(2);
  Quaterniond out;
  EXPECT_EQ(f->GetFilteredQuaternion(0, out, 4), 2);
  EXPECT_EQ(out.coeffs(), Quaterniond::Identity().coeffs());
  // 20 s at 10 deg/s from a heading of 120 degrees: through +-180.
  for (int k = 0; k <= 600; ++k) f->AddSample(PanningCamera(k / 30.0, 10 * kDeg, 5 * kDeg, 120 * kDeg), k / 30.0, -1);
  EXPECT_EQ(f->EvaluateQuaternion(out, 1.0), 2);  // added, not processed
  f->Process();
  auto* v = dynamic_cast<AdaptiveViewPortFilter*>(f.get());
  ASSERT_EQ(v->viewPath.size(), 601u);
  // Yaw unwrapped through the half turn; pitch and yaw each continuous up
  // to whole turns, and the view turns smoothly.
  for (std::size_t k = 1; k < v->viewPath.size(); ++k) {
    EXPECT_LT(std::abs(v->viewPath[k].second - v->viewPath[k - 1].second), 0.5 * kDeg) << k;
    EXPECT_LT(std::abs(std::remainder(v->viewPath[k].first - v->viewPath[k - 1].first, 2 * M_PI)), 0.5 * kDeg) << k;
    const auto& a = v->viewPath[k - 1];
    const auto& b = v->viewPath[k];
    EXPECT_LT(AngleBetween(YawPitchQuaternion(a.first, a.second), YawPitchQuaternion(b.first, b.second)), 0.5 * kDeg);
  }
  EXPECT_GT(v->viewPath.back().second - v->viewPath.front().second, 190 * kDeg);
  for (int k : {0, 17, 300, 599}) {
    ASSERT_EQ(f->EvaluateQuaternion(out, f->times[k]), 0);
    EXPECT_EQ(out.coeffs(), YawPitchQuaternion(v->viewPath[k].first, v->viewPath[k].second).coeffs());
  }
  const Quaterniond last = YawPitchQuaternion(v->viewPath.back().first, v->viewPath.back().second);
  EXPECT_EQ(f->EvaluateQuaternion(out, 20.0), 3);
  EXPECT_EQ(out.coeffs(), last.coeffs());
  // Samples added after Process are not read until the next Process.
  f->AddSample(PanningCamera(25, 10 * kDeg, 0), 25, -1);
  EXPECT_EQ(f->EvaluateQuaternion(out, 22.0), 3);
  EXPECT_EQ(out.coeffs(), last.coeffs());

  // Equal neighbouring times before the first query time: the guarded span.
  auto e = CreateFootageFirFilter(2);
  for (double t : {0.0, 0.0, 1.0}) e->AddSample(AboutAxis(0.1 * t, Vector3d::UnitX()), t, -1);
  e->Process();
  EXPECT_EQ(e->EvaluateQuaternion(out, -1e-309), 0);
  EXPECT_TRUE(out.coeffs().allFinite());
  // One sample: status 6.
  auto one = CreateFootageFirFilter(2);
  one->AddSample(Quaterniond::Identity(), 0, -1);
  one->Process();
  EXPECT_EQ(one->EvaluateQuaternion(out, 5.0), 6);
}

TEST(FootageFirState, SizesAndRoundTrip) {
  FootageMotionFilter_FIR f;
  f.SetStabType(9);
  f.SetSampleInterval(0.04);
  f.SetReferenceDirection(Vector3d(1, 0, 0));
  for (int k = 0; k < 3; ++k) f.AddSample(AboutAxis(0.1 * k, Vector3d(1, 2, 3)), 0.5 * k, -1);
  f.directions.pop_back();  // two directions, three times
  uint8_t* buffer = nullptr;
  ASSERT_EQ(f.SerializeState(&buffer), 424);
  int32_t header[4];
  std::memcpy(header, buffer, sizeof(header));
  EXPECT_EQ(header[0], 424);
  EXPECT_EQ(header[1], 2);
  EXPECT_EQ(header[3], 3);
  for (int b = 172; b < 424; ++b) ASSERT_EQ(buffer[b], 0) << b;
  FootageMotionFilter_FIR g;
  EXPECT_EQ(g.DeserializeState(buffer), 424);
  std::free(buffer);
  EXPECT_EQ(g.stabType, 9);
  EXPECT_EQ(g.sampleInterval, 0.04);
  EXPECT_EQ(g.sampleRate, 25);
  EXPECT_EQ(g.referenceDirection, f.referenceDirection);
  EXPECT_EQ(g.times, f.times);
  ASSERT_EQ(g.directions.size(), 2u);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(g.directions[k], f.directions[k]);

  FootageMotionOrientFilter_FIR o;
  for (int k = 0; k < 10; ++k) o.AddSample(AboutAxis(0.01 * k, Vector3d::UnitZ()), k, -1);
  o.Process();
  EXPECT_EQ(o.SerializeState(nullptr), 1136);
}

TEST(FootageOrientFilter, LookUpRateAndFreeFootageCorrection) {
  FootageMotionOrientFilter_FIR f;
  for (int k = 0; k < 5; ++k) f.AddSample(Quaterniond::Identity(), k, -1);
  f.Process();
  EXPECT_EQ(f.CheckLookUpRate(0, Vector3d::UnitZ()), 1.0);
  EXPECT_EQ(f.CheckLookUpRate(0.5, Vector3d::UnitX()), 0.0);
  Quaterniond out;
  ASSERT_EQ(f.EvaluateQuaternion(out, 2.0), 0);
  ExpectSameRotation(out, f.smoothed[2] * f.boundary->correction, 1e-15);
}

}  // namespace
}  // namespace cor
