// The push and query protocol every online filter shares: the factory, the
// refusal before a lens model, warm-up and lag, query statuses at the ends of
// the history, the view-mode correction, cone selection and the heading-only
// corrections.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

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
using test::ExpectSameRotation;
using test::kDeg;
using test::MakeFilter;

struct Rhythm {
  int code;
  int firstOutputPush;  // 1-based push that emits the first output
  int lag;              // pushes between a sample and its output
};
constexpr Rhythm kRhythms[] = {{0, 10, 9}, {1, 6, 5}, {2, 1, 0}, {3, 6, 5}, {4, 6, 5}};

double PushTime(int k) { return 0.1 * k; }
// A slow turn, so that neighbouring outputs differ.
Quaterniond PushOrientation(int k) { return AboutAxis(0.5 * kDeg * k, Vector3d(0.2, 0.3, 1)); }

TEST(OnlineFilters, FactoryCodes) {
  EXPECT_TRUE(std::dynamic_pointer_cast<GimbalFilter>(CreateOnlineFilter(0)));
  EXPECT_TRUE(std::dynamic_pointer_cast<OrientNonLinearSlidingWindowFilter>(CreateOnlineFilter(1)));
  EXPECT_TRUE(std::dynamic_pointer_cast<OrientNonLinearFilter>(CreateOnlineFilter(2)));
  EXPECT_TRUE(std::dynamic_pointer_cast<OrientNonLinearSlidingWindowFilterPro>(CreateOnlineFilter(3)));
  EXPECT_TRUE(std::dynamic_pointer_cast<OrientPathPlanSlidingWindowFilter>(CreateOnlineFilter(4)));
  EXPECT_FALSE(CreateOnlineFilter(5));
  EXPECT_FALSE(CreateOnlineFilter(-1));
  auto f = CreateOnlineFilter(1);
  EXPECT_EQ(f->boundary->viewMode, 0);
  EXPECT_EQ(f->windowLength, 5);
  EXPECT_EQ(f->historyLength, 21);
}

TEST(OnlineFilters, RefuseSamplesBeforeALensModel) {
  for (const Rhythm& r : kRhythms) {
    SCOPED_TRACE(r.code);
    auto f = CreateOnlineFilter(r.code);
    for (int k = 1; k <= 12; ++k) EXPECT_EQ(f->PushQuaternion(PushOrientation(k), PushTime(k), 20), -2);
    EXPECT_TRUE(f->window.empty());
    EXPECT_TRUE(f->outputs.empty());
    EXPECT_EQ(f->coneCos, 0.9063077870366499);
    if (auto g = std::dynamic_pointer_cast<GimbalFilter>(f)) {
      EXPECT_FALSE(g->started);
    }
    Quaterniond out;
    EXPECT_EQ(f->GetFilteredQuaternion(1.0, out, 0), 2);
    ExpectSameRotation(out, f->boundary->correction, 0);
  }
}

TEST(OnlineFilters, WarmUpLagAndHistory) {
  for (const Rhythm& r : kRhythms) {
    SCOPED_TRACE(r.code);
    auto f = MakeFilter(r.code);
    Quaterniond out;
    for (int k = 1; k <= 30; ++k) {
      ASSERT_EQ(f->PushQuaternion(PushOrientation(k), PushTime(k), -1), 0);
      if (k < r.firstOutputPush) {
        EXPECT_TRUE(f->outputs.empty());
        EXPECT_EQ(f->GetFilteredQuaternion(PushTime(k), out, 0), 2);
        ExpectSameRotation(out, f->boundary->correction, 0);
        continue;
      }
      EXPECT_EQ(f->outputTimes.back(), PushTime(k - r.lag));
      EXPECT_EQ(f->outputs.size(), f->outputTimes.size());
      if (k == r.firstOutputPush) {
        // A single output answers every query with status 2.
        EXPECT_EQ(f->outputs.size(), 1u);
        EXPECT_EQ(f->GetFilteredQuaternion(PushTime(k) + 5, out, 0), 2);
        ExpectSameRotation(out, f->outputs.front() * f->boundary->correction, 0);
      }
    }
    EXPECT_EQ(f->outputs.size(), 21u);
    EXPECT_EQ(f->outputTimes.front(), PushTime(30 - r.lag - 20));

    f->Reset();
    EXPECT_TRUE(f->outputs.empty() && f->window.empty());
    EXPECT_EQ(f->PushQuaternion(PushOrientation(1), PushTime(1), -1), 0);
    EXPECT_EQ(f->outputs.size(), r.firstOutputPush == 1 ? 1u : 0u);
  }
}

TEST(OnlineFilters, QueryStatusesAtTheEnds) {
  for (const Rhythm& r : kRhythms) {
    SCOPED_TRACE(r.code);
    auto f = MakeFilter(r.code);
    for (int k = 1; k <= 30; ++k) f->PushQuaternion(PushOrientation(k), PushTime(k), -1);
    const Quaterniond c = f->boundary->correction;
    const double first = f->outputTimes.front(), last = f->outputTimes.back();
    struct Case {
      double t;
      int status;
      Quaterniond expected;
    } cases[] = {
        {last, 0, f->outputs.back()},           {last + 1e-9, 3, f->outputs.back()},
        {last + 7, 3, f->outputs.back()},       {first, 0, f->outputs.front()},
        {first - 1e-9, 5, f->outputs.front()},  {first - 7, 5, f->outputs.front()},
        {f->outputTimes[3], 0, f->outputs[3]},
        {(f->outputTimes[3] + f->outputTimes[4]) / 2, 0, f->outputs[3].slerp(0.5, f->outputs[4])},
    };
    for (const Case& k : cases) {
      Quaterniond out;
      EXPECT_EQ(f->GetFilteredQuaternion(k.t, out, 0), k.status) << k.t;
      ExpectSameRotation(out, k.expected * c, 1e-15);
    }
  }
}

TEST(OnlineFilters, ViewModeCorrectionOnTheRight) {
  auto f = MakeFilter(2);
  for (int k = 1; k <= 4; ++k) f->PushQuaternion(PushOrientation(k), PushTime(k), -1);
  const double t = (f->outputTimes[1] + f->outputTimes[2]) / 2;
  const Quaterniond mid = f->outputs[1].slerp(0.5, f->outputs[2]);
  Quaterniond out0, out1;
  f->GetFilteredQuaternion(t, out0, 0);
  const Quaterniond c0 = f->boundary->correction;
  f->boundary->SetViewMode(1);
  f->GetFilteredQuaternion(t, out1, 0);
  const Quaterniond c1 = f->boundary->correction;
  EXPECT_GT(test::AngleBetween(c0, c1), 0.1);
  ExpectSameRotation(out0, mid * c0, 1e-15);
  ExpectSameRotation(out1, mid * c1, 1e-15);
}

// Two outputs at one time: the later of them holds, finite.
TEST(OnlineFilters, EqualOutputTimesGiveTheLaterOutput) {
  auto f = MakeFilter(2);
  const double times[] = {0.0, 1.0, 1.0, 1.0, 2.0};
  for (int k = 0; k < 5; ++k) f->PushQuaternion(PushOrientation(40 * k), times[k], -1);
  Quaterniond out;
  EXPECT_EQ(f->GetFilteredQuaternion(1.0, out, 0), 0);
  ASSERT_TRUE(out.coeffs().allFinite());
  ExpectSameRotation(out, f->outputs[3] * f->boundary->correction, 1e-15);
  // The same at the very end of the history.
  f->PushQuaternion(PushOrientation(300), 2.0, -1);
  EXPECT_EQ(f->GetFilteredQuaternion(2.0, out, 0), 0);
  ExpectSameRotation(out, f->outputs.back() * f->boundary->correction, 1e-15);
}

TEST(OnlineFilters, ConeKeyTable) {
  const double c25 = 0.9063077870366499, c12 = 0.9781476007338057;
  const auto cosDeg = [](double d) { return std::cos(d * kDeg); };
  struct Case {
    double key;
    double windowCos;     // code 1 (floor cos 25 degrees)
    double recursiveCos;  // code 2 (floor cos 12 degrees)
  } cases[] = {
      {-1, c25, c25},  // no selection: the construction value stays
      {0, c25, c25},           {5, c25, c12},           {11.9, c25, c12},
      {12, cosDeg(5), cosDeg(5)},   {15, cosDeg(5), cosDeg(5)},   {17, cosDeg(3), cosDeg(3)},
      {20, cosDeg(2), cosDeg(2)},   {22, cosDeg(2), cosDeg(2)},   {25, cosDeg(1), cosDeg(1)},
      {29, cosDeg(0.5), cosDeg(0.5)}, {30, cosDeg(0.5), cosDeg(0.5)}, {32, cosDeg(0.25), cosDeg(0.25)},
      {100, cosDeg(0.25), cosDeg(0.25)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    auto w = MakeFilter(1), r = MakeFilter(2);
    w->PushQuaternion(Quaterniond::Identity(), 0, k.key);
    r->PushQuaternion(Quaterniond::Identity(), 0, k.key);
    EXPECT_DOUBLE_EQ(w->coneCos, k.windowCos);
    EXPECT_DOUBLE_EQ(r->coneCos, k.recursiveCos);
    // The selection stays through keyless pushes and Reset.
    w->PushQuaternion(Quaterniond::Identity(), 1, -1);
    w->Reset();
    EXPECT_DOUBLE_EQ(w->coneCos, k.windowCos);
  }
  // Codes 0 and 3 do not read the key.
  for (int code : {0, 3}) {
    auto f = MakeFilter(code);
    f->PushQuaternion(Quaterniond::Identity(), 0, 30);
    EXPECT_EQ(f->coneCos, c25);
  }
}

// With a 1-degree allowance, smoothed entries stay within it of their raw samples.
TEST(OnlineFilters, NarrowConeHoldsTheWindow) {
  auto f = MakeFilter(1);
  for (int k = 0; k < 40; ++k) {
    const Quaterniond q = AboutAxis(3 * kDeg * std::sin(k * 1.3), Vector3d::UnitX());
    f->PushQuaternion(q, k, 30);
    auto* w = dynamic_cast<OrientNonLinearSlidingWindowFilter*>(f.get());
    for (size_t i = 1; i + 1 < w->window.size(); ++i)
      EXPECT_LT(test::AngleBetween(w->window[i], w->rawWindow[i]), 1.0 * kDeg + 1e-9);
  }
}

TEST(OnlineFilters, HeadingOnlyCorrections) {
  auto f = MakeFilter(1);
  const Quaterniond c = f->boundary->correction;
  const auto query = [&](const Quaterniond& r, int type) {
    f->outputs = {r, r};
    f->outputTimes = {0.0, 1.0};
    Quaterniond out;
    EXPECT_EQ(f->getSmoothedFootageQuaternion(0.5, out, type), 0);
    return Quaterniond(out * c.conjugate());
  };
  const Quaterniond tilted = YawPitchQuaternion(0.2, 0.7) * AboutAxis(0.3, Vector3d::UnitX());
  // Any other type leaves the result alone.
  ExpectSameRotation(query(tilted, 0), tilted, 1e-15);
  ExpectSameRotation(query(tilted, 4), tilted, 1e-15);
  // Type 1 keeps a pure turn about z.
  const Quaterniond z = query(tilted, 1);
  EXPECT_NEAR(z.x(), 0, 1e-15);
  EXPECT_NEAR(z.y(), 0, 1e-15);
  // Type 2 drops the roll and keeps pitch and yaw.
  ExpectSameRotation(query(YawPitchQuaternion(0.2, 0.7), 2), YawPitchQuaternion(0.2, 0.7), 1e-12);

  // A heading sweep across +-pi: the pair follows its reference without flips.
  f->pitchYawRef = {0.0, 0.0};
  const double pitch = 10 * kDeg;
  double previousYaw = 0;
  for (int k = 0; k <= 360; ++k) {
    const double yaw = k * kDeg;  // a full turn, through +-pi
    const Quaterniond r = YawPitchQuaternion(pitch, yaw);
    ExpectSameRotation(query(r, 2), r, 1e-12);
    const auto [p, y] = f->pitchYawRef;
    EXPECT_NEAR(p, pitch, 1e-9) << k;
    EXPECT_NEAR(std::remainder(y - yaw, 2 * M_PI), 0, 1e-9) << k;
    if (k > 0) {
      EXPECT_NEAR(std::remainder(y - previousYaw, 2 * M_PI), kDeg, 1e-9) << k;
    }
    previousYaw = y;
  }
  // Reset keeps the reference.
  const auto kept = f->pitchYawRef;
  f->Reset();
  EXPECT_EQ(f->pitchYawRef, kept);
}

}  // namespace
}  // namespace cor
