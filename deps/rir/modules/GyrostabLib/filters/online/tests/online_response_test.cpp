// Responses of the online filters: a still camera, step responses in closed
// form, and a hand-held still shot whose shake the filters must remove while
// they keep the view inside the lens image.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "camera_path.h"
#include "gyrostab/online/gimbal_filter.h"
#include "gyrostab/online/nonlinear_filter.h"
#include "gyrostab/online/nonlinear_window_filters.h"
#include "gyrostab/online/rate_averaging_filter.h"
#include "online_fixture.h"

namespace cor {
namespace {

using Eigen::Quaterniond;
using Eigen::Vector3d;
using test::AboutAxis;
using test::AngleBetween;
using test::ExpectSameRotation;
using test::kDeg;
using test::MakeFilter;

TEST(OnlineFilterResponse, StillCameraComesOutUnchanged) {
  const Quaterniond still = AboutAxis(0.7, Vector3d(1, -2, 0.5));
  for (int code = 0; code <= 4; ++code) {
    SCOPED_TRACE(code);
    auto f = MakeFilter(code);
    for (int k = 0; k < 60; ++k) {
      f->PushQuaternion(still, k / 30.0, -1);
      for (const Quaterniond& out : f->outputs) ExpectSameRotation(out, still.conjugate(), 1e-12);
    }
    ASSERT_FALSE(f->outputs.empty());
  }
}

// Deviation of the newest output from the stored sample.
double NewestDeviation(const SlidingWindowFilterBase& f, const Quaterniond& pushed) {
  return AngleBetween(f.outputs.back(), pushed.conjugate());
}

TEST(OnlineFilterResponse, RecursiveStepInsideTheConeDecaysGeometrically) {
  auto f = MakeFilter(2);
  f->PushQuaternion(Quaterniond::Identity(), 0, -1);
  const Quaterniond step = AboutAxis(2 * kDeg, Vector3d(0.3, 0.4, 1));
  for (int k = 1; k <= 200; ++k) {
    f->PushQuaternion(step, k, -1);
    EXPECT_NEAR(NewestDeviation(*f, step), 2 * kDeg * std::pow(0.997, k), 1e-12) << k;
  }
}

TEST(OnlineFilterResponse, RecursiveStepOutsideTheConeSpeedsUpWithTheHoldCounter) {
  auto f = std::dynamic_pointer_cast<OrientNonLinearFilter>(MakeFilter(2));
  f->PushQuaternion(Quaterniond::Identity(), 0, -1);
  const Quaterniond step = AboutAxis(110 * kDeg, Vector3d::UnitY());
  double expected = 110 * kDeg;
  int k = 0;
  while (expected >= 50 * kDeg) {
    ++k;
    expected *= 1 - 0.053 * (1 + 0.05 * k);
    f->PushQuaternion(step, k, -1);
    EXPECT_EQ(f->holdCounter, k);
    EXPECT_NEAR(NewestDeviation(*f, step), expected, 1e-12) << k;
  }
  EXPECT_GE(k, 10);
  // Back inside the cone the counter falls by one per push.
  f->PushQuaternion(step, ++k, -1);
  EXPECT_EQ(f->holdCounter, k - 2);
}

// The gimbal resting on the first sample, then a camera held off it in yaw.
std::vector<double> GimbalYawRates(GimbalFilter& g, double offsetDegrees, int steps) {
  g.PushQuaternion(Quaterniond::Identity(), 0, -1);
  const Quaterniond off = AboutAxis(offsetDegrees * kDeg, Vector3d::UnitZ()).conjugate();
  std::vector<double> rates;
  for (int k = 1; static_cast<int>(rates.size()) < steps; ++k) {
    g.PushQuaternion(off, k, -1);
    if (!g.outputs.empty()) rates.push_back(g.yawRate * 180);  // degrees per sample
  }
  return rates;
}

TEST(OnlineFilterResponse, GimbalNearZoneAcceleratesByTheTinyStep) {
  auto g = std::dynamic_pointer_cast<GimbalFilter>(MakeFilter(0));
  const std::vector<double> rates = GimbalYawRates(*g, 5, 60);
  EXPECT_NEAR(rates[0], 0.003, 1e-12);
  for (size_t k = 1; k < rates.size() && rates[k - 1] < 0.1; ++k) {
    EXPECT_LE(rates[k] - rates[k - 1], 0.003 + 1e-12) << k;
    EXPECT_GE(rates[k], rates[k - 1]);
  }
  EXPECT_NEAR(g->pitchRate, 0, 1e-12);
  EXPECT_NEAR(g->rollRate, 0, 1e-12);
}

TEST(OnlineFilterResponse, GimbalFarZoneAcceleratesByHalfADegree) {
  auto g = std::dynamic_pointer_cast<GimbalFilter>(MakeFilter(0));
  g->catchUpEnabled = false;
  const std::vector<double> rates = GimbalYawRates(*g, 18, 12);
  EXPECT_NEAR(rates[0], 0.5, 1e-12);
  EXPECT_NEAR(rates[1], 1.0, 1e-12);
  for (size_t k = 1; k < rates.size(); ++k) {
    EXPECT_LE(rates[k] - rates[k - 1], 0.5 + 1e-12) << k;
    EXPECT_LE(rates[k], 3 + 1e-12);
  }
}

TEST(OnlineFilterResponse, GimbalCatchUpJumpsByTheExcess) {
  auto g = std::dynamic_pointer_cast<GimbalFilter>(MakeFilter(0));
  const std::vector<double> rates = GimbalYawRates(*g, 18, 2);
  // Second step: the front lies 18 - 0.5 degrees ahead and the controller
  // gives 1 degree; 16.5 - 1 exceeds the 16-degree limit by 0.5.
  EXPECT_NEAR(rates[1], 1.5, 1e-9);
  EXPECT_EQ(g->yawPosCount, 1);
}

TEST(OnlineFilterResponse, GimbalFlushDrainsTheWindow) {
  auto g = std::dynamic_pointer_cast<GimbalFilter>(MakeFilter(0));
  for (int k = 0; k < 3; ++k) g->PushQuaternion(AboutAxis(k * kDeg, Vector3d::UnitZ()), k, -1);
  g->Flush();
  EXPECT_EQ(g->outputs.size(), 3u);
  EXPECT_TRUE(g->gimbalWindow.empty());
  EXPECT_FALSE(g->started);
  const Quaterniond fresh = AboutAxis(0.4, Vector3d::UnitX());
  g->PushQuaternion(fresh, 10, -1);
  ExpectSameRotation(g->gimbal, fresh.conjugate(), 0);
}

TEST(OnlineFilterResponse, RateAveragingDampedStepSettles) {
  auto f = std::dynamic_pointer_cast<OrientNonLinearSlidingWindowFilterPro>(MakeFilter(3));
  const auto path = test::CameraPath::ConstantRate(Vector3d(0, 0, 4 * kDeg));
  for (int k = 0; k < 120; ++k) f->PushQuaternion(path.Orientation(k / 30.0), k / 30.0, -1);
  const double step = 4 * kDeg / 30;
  EXPECT_NEAR(2 * std::acos(f->meanStep.w()), step, 1e-9);
  EXPECT_NEAR(2 * std::acos(f->dampedStep.w()) / step, 0.0375 / 0.8875, 1e-6);
  EXPECT_EQ(f->tightCounter, 1);
}

TEST(OnlineFilterResponse, PathPlanningRates) {
  using F = OrientPathPlanSlidingWindowFilter;
  EXPECT_EQ(F::CandidateRate(0.3, 0), 0.001);
  EXPECT_EQ(F::CandidateRate(0.4, 0), 0.001);
  EXPECT_NEAR(F::CandidateRate(1.0, 0), 0.051, 1e-15);
  EXPECT_NEAR(F::CandidateRate(1.0, 10), 0.102, 1e-15);
  EXPECT_NEAR(F::CandidateRate(0.7, 0), (std::sqrt(0.5) + 0.02) * 0.05, 1e-15);
  // No cap on the counter: the rate passes 1 and the step overshoots.
  EXPECT_GT(F::CandidateRate(1.0, 187), 1.0);
  EXPECT_LT(F::CandidateRate(1.0, 186), 1.0);

  auto f = std::dynamic_pointer_cast<F>(MakeFilter(4));
  for (int k = 0; k < 6; ++k) f->PushQuaternion(Quaterniond::Identity(), k, -1);
  // Ten samples each 80 degrees beyond the newest entry, far outside the
  // cone: the counter climbs to ten.
  const Quaterniond away = AboutAxis(80 * kDeg, Vector3d::UnitZ());
  for (int k = 0; k < 10; ++k) f->PushQuaternion((f->window.back() * away).conjugate(), 6 + k, -1);
  EXPECT_EQ(f->planCounter, 10);
  // Samples at the newest entry itself: it falls by one per push, not below 0.
  for (int k = 0; k < 14; ++k) {
    f->PushQuaternion(f->window.back().conjugate(), 16 + k, -1);
    EXPECT_EQ(f->planCounter, std::max(0, 9 - k));
  }
}

// ---- A hand-held still shot ----

struct ShakeRun {
  std::vector<Quaterniond> raw;     // stored raw samples at the output times
  std::vector<Quaterniond> output;  // emitted outputs
};

// Shake of 2 to 3 degrees at 2 to 6 Hz about three axes, no pan, 30 fps, about
// the orientation that centres the view on the lens axis.
Quaterniond HandHeld(double t) {
  static const test::CameraPath shakes[] = {
      test::CameraPath::PanWithShake(0, 3 * kDeg, 2.0, Vector3d::UnitX()),
      test::CameraPath::PanWithShake(0, 2 * kDeg, 4.5, Vector3d::UnitY()),
      test::CameraPath::PanWithShake(0, 2.5 * kDeg, 6.0, Vector3d::UnitZ()),
  };
  return shakes[0].Orientation(t) * shakes[1].Orientation(t) * shakes[2].Orientation(t);
}

ShakeRun RunHandHeld(SlidingWindowFilterBase& f, int frames) {
  ShakeRun run;
  std::vector<Quaterniond> pushed;
  size_t emitted = 0;
  double lastTime = -1;
  for (int k = 0; k < frames; ++k) {
    const double t = k / 30.0;
    pushed.push_back(HandHeld(t));
    EXPECT_EQ(f.PushQuaternion(pushed.back(), t, -1), 0);
    if (!f.outputTimes.empty() && f.outputTimes.back() != lastTime) {
      lastTime = f.outputTimes.back();
      const int index = static_cast<int>(std::lround(lastTime * 30));
      run.raw.push_back(pushed[index].conjugate());
      run.output.push_back(f.outputs.back());
      ++emitted;
    }
  }
  EXPECT_GT(emitted, static_cast<size_t>(frames - 10));
  return run;
}

// Energy of the angular rate between 1.5 and 6.5 Hz (30 samples a second).
double BandRateEnergy(const std::vector<Quaterniond>& q) {
  const int n = static_cast<int>(q.size()) - 1;
  cv::Mat rates(3, n, CV_64F);
  for (int k = 0; k < n; ++k) {
    const Eigen::AngleAxisd step(q[k].conjugate() * q[k + 1]);
    const Vector3d v = step.axis() * step.angle() * 30;
    for (int a = 0; a < 3; ++a) rates.at<double>(a, k) = v[a];
  }
  double energy = 0;
  for (int a = 0; a < 3; ++a) {
    cv::Mat spectrum;
    cv::dft(rates.row(a).clone(), spectrum, cv::DFT_COMPLEX_OUTPUT);
    for (int b = 0; b < n; ++b) {
      const double hz = 30.0 * std::min(b, n - b) / n;
      if (hz < 1.5 || hz > 6.5) continue;
      const cv::Vec2d c = spectrum.at<cv::Vec2d>(0, b);
      energy += c[0] * c[0] + c[1] * c[1];
    }
  }
  return energy;
}

TEST(OnlineFilterResponse, HandHeldShakeIsRemovedInsideTheLimits) {
  for (int code = 0; code <= 4; ++code) {
    SCOPED_TRACE(code);
    auto f = MakeFilter(code);
    const ShakeRun run = RunHandHeld(*f, 600);
    const double reduction = 10 * std::log10(BandRateEnergy(run.raw) / BandRateEnergy(run.output));
    EXPECT_GE(reduction, 10) << "dB";
    const ProjectBoundry& b = *f->boundary;
    for (size_t k = 0; k < run.output.size(); ++k) {
      const Quaterniond d = run.raw[k].conjugate() * run.output[k];
      const Eigen::Vector2d m = b.Margins(d);
      if (code == 1 || code == 4) {
        EXPECT_GT(std::abs(d.w()), f->coneCos) << k;
        EXPECT_GT(m.minCoeff(), 0) << k;
      } else if (code == 3) {
        EXPECT_GE(m.minCoeff(), 20 - b.tolerance) << k;
      }
    }
  }
}


// A wide view (150 degrees) and a steady pan: the filters lag until the view
// boundary holds them, and no output shows the edge of the lens image.
TEST(OnlineFilterResponse, PanAgainstTheBoundaryStaysInside) {
  const auto path = test::CameraPath::ConstantRate(Vector3d(0.3, 0.2, 25 * kDeg));
  for (int code : {1, 3, 4}) {
    SCOPED_TRACE(code);
    auto f = MakeFilter(code);
    ASSERT_TRUE(f->boundary->SetView(Eigen::Vector4d(0.0, 150 * kDeg, 1920, 1080)));
    const ProjectBoundry& b = *f->boundary;
    const double floor = code == 3 ? 20 - b.tolerance : 0.0;
    double closest = b.identityMargins.minCoeff();
    std::vector<Quaterniond> pushed;
    for (int k = 0; k < 240; ++k) {
      pushed.push_back(path.Orientation(k / 30.0));
      f->PushQuaternion(pushed.back(), k / 30.0, -1);
      if (f->outputs.empty()) continue;
      const int index = static_cast<int>(std::lround(f->outputTimes.back() * 30));
      const double m = b.Margins(pushed[index] * f->outputs.back()).minCoeff();
      EXPECT_GT(m, floor) << k;
      closest = std::min(closest, m);
    }
    EXPECT_LT(closest, 0.5 * b.identityMargins.minCoeff());
    // Close to the boundary the planner's steering tightens.
    if (auto pro = std::dynamic_pointer_cast<OrientNonLinearSlidingWindowFilterPro>(f)) {
      EXPECT_GT(pro->tightCounter, 1);
    }
  }
}

}  // namespace
}  // namespace cor
