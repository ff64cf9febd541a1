/*
 * Checks the curves against hand-computed values, against properties that hold for random knots,
 * and at the borders: shared times, times out of range, huge or infinite angles. Fitted builds a
 * curve, Shifted moves its knots in time first where that matters, and ValueAt reads it. The
 * random knots come from a fixed seed. Tests of the log redirect the process's console streams, so
 * each capture must end before the next one starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "smoothing/key_point_curve.h"
#include "smoothing/key_point_curve_set.h"

namespace atelier {
namespace {

constexpr double kHour = 3600000.0;  // ms

// Starts from NaN, so a curve that leaves the value untouched fails the caller's comparison.
double ValueAt(const KeyPointCurve& curve, double t) {
  double v = std::numeric_limits<double>::quiet_NaN();
  curve.evaluate(t, v);
  return v;
}

KeyPointCurve Fitted(const std::vector<CurveKnot>& knots) {
  KeyPointCurve c;
  c.fit(knots);
  return c;
}

std::vector<CurveKnot> Shifted(std::vector<CurveKnot> knots, double shift) {
  for (CurveKnot& k : knots) k.time += shift;
  return knots;
}

// ---------------------------------------------------------------------------
// Values of known curves, also with every time moved by 10 s and by an hour.

struct ValueCase {
  const char* name;
  std::vector<CurveKnot> knots;
  double offset;  // time after the first knot
  double value;
};

// Flat at both ends and longer than two margins of 200: the head climbs to 1.25, the bridge adds
// 7.5 over 600 ms, and the tail mirrors the head. At 100 the head gives 3.125e-5 * 100 * 100 =
// 0.3125.
const std::vector<CurveKnot> kRamp = {{0, 0}, {1000, 10}};
// The margin is half the length, 150, so head and tail meet at (150, 1.5) without a bridge.
// Halfway along the head the height is a quarter of that, 0.375.
const std::vector<CurveKnot> kShort = {{0, 0}, {300, 3}};
// The middle slope is 20 / 2000 = 0.01, so the first bridge slope v solves 100 v + 600 v + 100 (v
// + 0.01) = 10, giving v = 0.01125. At 500 the value is 400 v = 4.5, not the chord's 5.
const std::vector<CurveKnot> kRising = {{0, 0}, {1000, 10}, {2000, 20}};
const std::vector<CurveKnot> kPeak = {{0, 0}, {1000, 10}, {2000, 0}};

// The cases copy the knot lists during dynamic initialisation, which follows the order of
// definition in a source file, so the lists must stay above this table.
const ValueCase kValueCases[] = {
    {"bridge", kRamp, 0, 0},           {"bridge", kRamp, 100, 0.3125},
    {"bridge", kRamp, 200, 1.25},      {"bridge", kRamp, 500, 5},
    {"bridge", kRamp, 800, 8.75},      {"bridge", kRamp, 900, 9.6875},
    {"bridge", kRamp, 1000, 10},       {"no bridge", kShort, 0, 0},
    {"no bridge", kShort, 75, 0.375},  {"no bridge", kShort, 150, 1.5},
    {"no bridge", kShort, 225, 2.625}, {"no bridge", kShort, 300, 3},
    {"rising", kRising, 500, 4.5},     {"rising", kRising, 1000, 10},
    {"rising", kRising, 1500, 15.5},   {"rising", kRising, 2000, 20},
    {"peak", kPeak, 500, 5},           {"peak", kPeak, 1000, 10},
    {"peak", kPeak, 1500, 5},          {"peak", kPeak, 2000, 0},
};

TEST(KeyPointCurve, KnownValuesAtAnyStartTime) {
  for (const double shift : {0.0, 10000.0, kHour}) {
    for (const ValueCase& c : kValueCases) {
      const KeyPointCurve curve = Fitted(Shifted(c.knots, shift));
      EXPECT_NEAR(ValueAt(curve, shift + c.offset), c.value, 1e-9)
          << c.name << " at +" << c.offset << ", knots shifted by " << shift;
    }
  }
}

TEST(KeyPointCurve, SlopesAndBridge) {
  EXPECT_DOUBLE_EQ(Fitted(kRising).slopes()[1], 0.01);
  EXPECT_EQ(Fitted(kPeak).slopes()[1], 0.0);
  for (const double shift : {0.0, kHour}) {
    const KeyPointCurve ramp = Fitted(Shifted(kRamp, shift));
    EXPECT_EQ(ramp.slopes(), (std::vector<double>{0.0, 0.0}));
    // The bridge from 200 to 800 is straight with slope 0.0125.
    for (double t = 250; t < 800; t += 50) {
      EXPECT_NEAR(ValueAt(ramp, shift + t), 1.25 + 0.0125 * (t - 200), 1e-9) << t;
    }
    // The local maximum is never exceeded.
    const KeyPointCurve peak = Fitted(Shifted(kPeak, shift));
    for (double t = 0; t <= 2000; t += 0.5) ASSERT_LE(ValueAt(peak, shift + t), 10.0 + 1e-12) << t;
  }
}

// The free functions keep coefficients in absolute time; the curve's own
// segments are the same coefficients.
TEST(KeyPointCurve, FreeFunctionsInAbsoluteTime) {
  for (const double shift : {0.0, 10000.0, kHour}) {
    double a1, b1, c1, a2, b2, c2;
    SolveCurveSegment(shift, 0, shift + 1000, 10, 0, 0, 200, a1, b1, c1, a2, b2, c2);
    EXPECT_NEAR(a1, 3.125e-5, 1e-15);
    EXPECT_NEAR(a2, -3.125e-5, 1e-15);
    const KeyPointCurve ramp = Fitted(Shifted(kRamp, shift));
    const CurveSegment& s = ramp.segments()[0];
    // Exact equality is expected: fit runs the same local solve and the same conversion to
    // absolute time, with the margin min(0.5 * 1000, 200) = 200.
    EXPECT_EQ(s.a1, a1);
    EXPECT_EQ(s.b1, b1);
    EXPECT_EQ(s.c1, c1);
    EXPECT_EQ(s.a2, a2);
    EXPECT_EQ(s.b2, b2);
    EXPECT_EQ(s.c2, c2);
    // Polynomials in absolute time lose digits far from 0 (t² ≈ 1.3e13 after
    // an hour), hence the looser bound; the curve itself evaluates relative
    // to each segment.
    const double tolerance = shift == 0.0 ? 1e-9 : 1e-6;
    for (const ValueCase& c : kValueCases) {
      if (c.knots.size() != 2 || c.knots[1].time != 1000) continue;
      EXPECT_NEAR(EvaluateBridgedQuadratics(a1, b1, c1, a2, b2, c2, shift, shift + 1000, 200,
                                            shift + c.offset),
                  c.value, tolerance)
          << c.offset << " after " << shift;
    }
  }
  // Without a bridge the head serves up to and including the midpoint.
  double a1, b1, c1, a2, b2, c2;
  // Here p and r are both 150. The test t <= p comes first, so the head answers and the bridge
  // formula, which would divide by r - p = 0, is not reached.
  SolveCurveSegment(0, 0, 300, 3, 0, 0, 150, a1, b1, c1, a2, b2, c2);
  EXPECT_NEAR(EvaluateBridgedQuadratics(a1, b1, c1, a2, b2, c2, 0, 300, 150, 150),
              a1 * 150 * 150 + b1 * 150 + c1, 1e-12);
  // The margin of the free form is not limited to 200.
  SolveCurveSegment(0, 0, 1000, 10, 0, 0, 500, a1, b1, c1, a2, b2, c2);
  // The slope at the midpoint is 10 / 500 = 0.02, so the head is 2e-5 t² and gives 1.25. With a
  // margin of 200 this ramp would have 1.875 there.
  EXPECT_NEAR(EvaluateBridgedQuadratics(a1, b1, c1, a2, b2, c2, 0, 1000, 500, 250), 1.25, 1e-9);
}

// ---------------------------------------------------------------------------
// Identities on random knot lists.

struct RandomCurve {
  std::vector<CurveKnot> knots;
  KeyPointCurve curve;
};

// Integer times (ms) with gaps of 1 ms to 10 s, log-uniformly, from a start
// anywhere in the first hour; values in [-10, 10], some repeated.
std::vector<RandomCurve> RandomCurves(int count) {
  // Created anew in each call, so a smaller count returns the first curves of a larger one.
  std::mt19937 rng(20261219);
  std::uniform_int_distribution<int> sizes(2, 14);
  std::uniform_real_distribution<double> logGap(0.0, 4.0);
  std::uniform_real_distribution<double> values(-10.0, 10.0);
  std::uniform_int_distribution<int> starts(0, static_cast<int>(kHour));
  std::bernoulli_distribution repeat(0.1);
  std::vector<RandomCurve> out(count);
  for (RandomCurve& rc : out) {
    double t = starts(rng);
    const int n = sizes(rng);
    for (int i = 0; i < n; ++i) {
      // A repeated value makes a secant of 0, so both of its knots get slope 0 and the segment
      // between them is constant.
      const double y = (i > 0 && repeat(rng)) ? rc.knots.back().value : values(rng);
      rc.knots.push_back({t, y});
      t += std::max(1.0, std::round(std::pow(10.0, logGap(rng))));
    }
    rc.curve.fit(rc.knots);
  }
  return out;
}

// Largest curvature of a segment's two quadratics.
double Curvature(const CurveSegment& s) { return std::max(std::fabs(s.a1), std::fabs(s.a2)); }

// On a single quadratic, the difference over [x - h, x + h] equals the derivative at x apart from
// rounding; the tolerances below rely on this.
double Slope(const KeyPointCurve& c, double t0, double t1) {
  return (ValueAt(c, t1) - ValueAt(c, t0)) / (t1 - t0);
}

TEST(KeyPointCurve, PassesThroughEveryKnot) {
  for (const RandomCurve& rc : RandomCurves(200)) {
    // evaluate keeps the last matching segment, so an inner knot is read from the head that leaves
    // it and the final knot from a tail.
    for (const CurveKnot& k : rc.knots) ASSERT_NEAR(ValueAt(rc.curve, k.time), k.value, 1e-9);
  }
}

TEST(KeyPointCurve, SlopeIsContinuousAndFlatWhereItTurns) {
  constexpr double kEps = std::numeric_limits<double>::epsilon();
  for (const RandomCurve& rc : RandomCurves(200)) {
    const KeyPointCurve& c = rc.curve;
    const std::vector<CurveKnot>& k = rc.knots;
    const size_t n = k.size();
    for (size_t i = 0; i + 1 < n; ++i) {
      const double gap = k[i + 1].time - k[i].time;
      // Must equal the margin fit uses. A gap of 1000 gives m = 200, h = 0.2 and d = 2; with a gap
      // of 100, m is 50 and p and r coincide.
      const double m = std::min(0.5 * gap, 200.0);
      const double h = 1e-3 * m;
      const double d = 1e-2 * m;
      const double a = Curvature(c.segments()[i]);
      // Central differences just before and after p and r: their slopes
      // differ only by the curvature over the short distance between them.
      for (const double x : {k[i].time + m, k[i + 1].time - m}) {
        const double before = Slope(c, x - d - h, x - d + h);
        const double after = Slope(c, x + d - h, x + d + h);
        // Rounding in the sampled values is divided by the step, so the allowance grows as h
        // shrinks: about 1.4e-12 for h = 0.2.
        const double rounding = 64 * kEps * 20 / h;
        // A quadratic's slope changes by 2 a per ms, so by at most 2 a d on each side of x, 4 a d
        // together; 4.4 adds a tenth.
        ASSERT_NEAR(before, after, 4.4 * a * d + rounding) << "segment " << i << " at " << x;
      }
    }
    for (size_t i = 0; i < n; ++i) {
      const double left = i > 0 ? std::min(0.5 * (k[i].time - k[i - 1].time), 200.0) : 0.0;
      const double right = i + 1 < n ? std::min(0.5 * (k[i + 1].time - k[i].time), 200.0) : 0.0;
      const bool end = i == 0 || i + 1 == n;
      // Steps within the shorter quadratic beside the knot (the only one at an end).
      const double h = 1e-3 * (end ? std::max(left, right) : std::min(left, right));
      const double aLeft = i > 0 ? Curvature(c.segments()[i - 1]) : 0.0;
      const double aRight = i + 1 < n ? Curvature(c.segments()[i]) : 0.0;
      // A one-sided difference misses the knot's slope by a h, as (q(h) - q(0)) / h = b + a h; 2.2
      // allows more than twice that.
      const double tolerance = 2.2 * (aLeft + aRight) * h + 64 * kEps * 20 / h;
      double slope;
      if (i == 0) {
        slope = Slope(c, k[i].time, k[i].time + h);
      } else if (i + 1 == n) {
        slope = Slope(c, k[i].time - h, k[i].time);
      } else {
        slope = Slope(c, k[i].time - h, k[i].time + h);
      }
      // Gaps are positive, so the value steps have the signs of the secants in fit. A step of 0
      // counts as turning: values 1, 4, 4 give 3 * 0 = 0, a flat knot.
      const bool turns =
          !end && (k[i].value - k[i - 1].value) * (k[i + 1].value - k[i].value) <= 0.0;
      if (end || turns) {
        ASSERT_NEAR(slope, 0.0, tolerance) << "knot " << i << " of " << n;
      } else {
        ASSERT_NEAR(slope, (k[i + 1].value - k[i - 1].value) / (k[i + 1].time - k[i - 1].time),
                    tolerance)
            << "knot " << i << " of " << n;
      }
    }
  }
}

TEST(KeyPointCurve, NoOvershootBetweenFlatKnots) {
  int flatSegments = 0;
  for (const RandomCurve& rc : RandomCurves(200)) {
    for (size_t i = 0; i + 1 < rc.knots.size(); ++i) {
      // With both end slopes 0 no piece changes the sign of its slope, so the segment is
      // monotonic. Others can leave their knots' range: for values 0, 100, 101, 200 spaced 1000 ms
      // apart, the middle slopes are 0.0505 and 0.05 and the bridge between them falls.
      if (rc.curve.slopes()[i] != 0.0 || rc.curve.slopes()[i + 1] != 0.0) continue;
      ++flatSegments;
      const CurveKnot& k0 = rc.knots[i];
      const CurveKnot& k1 = rc.knots[i + 1];
      const double lo = std::min(k0.value, k1.value) - 1e-9;
      const double hi = std::max(k0.value, k1.value) + 1e-9;
      for (int j = 0; j <= 256; ++j) {
        const double t = k0.time + (k1.time - k0.time) * j / 256.0;
        const double v = ValueAt(rc.curve, t);
        ASSERT_GE(v, lo) << t;
        ASSERT_LE(v, hi) << t;
      }
    }
  }
  // Keeps the test from passing with hardly any segment checked.
  EXPECT_GT(flatSegments, 100);
}

// The same knots an hour later give the same curve.
TEST(KeyPointCurve, SameCurveAnHourLater) {
  for (const RandomCurve& rc : RandomCurves(100)) {
    const double start = rc.knots.front().time;
    const KeyPointCurve early = Fitted(Shifted(rc.knots, -start));
    const KeyPointCurve late = Fitted(Shifted(rc.knots, kHour - start));
    const double length = rc.knots.back().time - start;
    for (int j = 0; j <= 1024; ++j) {
      // Multiples of 1/64 ms stay exact in double when added to an hour, so both curves are
      // sampled at the same distance from their start. An offset of 10.3 becomes 659 / 64 =
      // 10.296875.
      const double offset = std::round(length * j / 1024.0 * 64.0) / 64.0;
      ASSERT_NEAR(ValueAt(early, offset), ValueAt(late, kHour + offset), 1e-9) << offset;
    }
  }
}

// ---------------------------------------------------------------------------
// Angles.

TEST(KeyPointCurveAngles, UnwrapAndWrapCases) {
  std::vector<CurveKnot> knots = {{0, 3.0}, {1, -3.0}};
  UnwrapAngles(knots);
  EXPECT_EQ(knots[0].value, 3.0);
  // The step -3 - 3 = -6 is below -π', so one turn is added.
  EXPECT_NEAR(knots[1].value, 3.28318530716, 1e-12);
  double a = 3.5;
  WrapAngle(a);
  EXPECT_NEAR(a, -2.78318530716, 1e-12);
  // The constants are cut at 11 decimals: full-precision π is already
  // beyond the wrapped range and comes back by one cut turn.
  double pi = M_PI;
  WrapAngle(pi);
  EXPECT_NEAR(pi, M_PI - 6.28318530716, 1e-15);
  std::vector<CurveKnot> single = {{0, 100.0}};
  UnwrapAngles(single);
  EXPECT_EQ(single[0].value, 100.0);
}

// A whole number of cut turns between a and b.
void ExpectWholeTurns(double a, double b) {
  const double turns = (a - b) / kCurveTwoPi;
  EXPECT_NEAR(turns, std::round(turns), 1e-9);
}

TEST(KeyPointCurveAngles, RandomUnwrapStepsAndWrapRange) {
  std::mt19937 rng(7);
  // Differences stay below 64 turns, about 402 radians, even after 39 unwrapped steps of π', so
  // fmod is not used and the single-turn loops do all the moving.
  std::uniform_real_distribution<double> angles(-40.0, 40.0);
  for (int list = 0; list < 50; ++list) {
    std::vector<CurveKnot> knots(40);
    for (size_t j = 0; j < knots.size(); ++j) knots[j] = {double(j), angles(rng)};
    std::vector<CurveKnot> unwrapped = knots;
    UnwrapAngles(unwrapped);
    EXPECT_EQ(unwrapped[0].value, knots[0].value);
    for (size_t j = 1; j < knots.size(); ++j) {
      const double step = unwrapped[j].value - unwrapped[j - 1].value;
      // No tolerance is needed, as MoveIntoTurn tests this same difference of the stored values.
      ASSERT_GE(step, -kCurvePi);
      ASSERT_LE(step, kCurvePi);
      ExpectWholeTurns(unwrapped[j].value, knots[j].value);
    }
  }
  for (int i = 0; i < 2000; ++i) {
    const double before = angles(rng) * 3;
    double a = before;
    WrapAngle(a);
    ASSERT_GE(a, -kCurvePi);
    ASSERT_LE(a, kCurvePi);
    ExpectWholeTurns(a, before);
  }
}

// Angles far from their neighbour, or not finite, end the turn steps: huge
// values are first reduced, and values a turn cannot change stay.
TEST(KeyPointCurveAngles, HugeAndInfiniteAnglesEnd) {
  // Neighbouring doubles near 1e18 are 128 apart, so adding one turn changes nothing there; only
  // the fmod reduction brings such a value near its reference.
  for (const double big : {1e6, -1e12, 1e18, 1e300}) {
    double a = big;
    WrapAngle(a);
    EXPECT_GE(a, -kCurvePi) << big;
    EXPECT_LE(a, kCurvePi) << big;
    std::vector<CurveKnot> knots = {{0, 0.5}, {1, big}, {2, 0.25}};
    UnwrapAngles(knots);
    for (size_t j = 1; j < knots.size(); ++j) {
      EXPECT_LE(std::fabs(knots[j].value - knots[j - 1].value), kCurvePi) << big;
    }
  }
  double a = 1e6 + 0.25;
  WrapAngle(a);
  ExpectWholeTurns(a, 1e6 + 0.25);
  const double inf = std::numeric_limits<double>::infinity();
  double b = inf;
  WrapAngle(b);
  EXPECT_EQ(b, inf);
  b = -inf;
  WrapAngle(b);
  EXPECT_EQ(b, -inf);
  // A difference that is not finite ends the move at once. So 8.0 stays, though it is 7 away from
  // 1.0: the reference is the value directly before it, not the last finite one.
  std::vector<CurveKnot> knots = {{0, inf}, {1, 1.0}, {2, std::nan("")}, {3, 8.0}};
  UnwrapAngles(knots);
  EXPECT_EQ(knots[1].value, 1.0);
  EXPECT_TRUE(std::isnan(knots[2].value));
  EXPECT_EQ(knots[3].value, 8.0);
}

// ---------------------------------------------------------------------------
// Times out of range: one verbose log line, nothing else on the console, and
// the nearest end knot's value.

struct Captured {
  std::string out, err;
};

// Both captures end before the caller checks anything, so failure messages reach the console and
// not the captured text.
Captured Evaluate(const KeyPointCurve& curve, double t, double& value) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  curve.evaluate(t, value);
  Captured c;
  c.out = testing::internal::GetCapturedStdout();
  c.err = testing::internal::GetCapturedStderr();
  return c;
}

void ExpectOneVerboseLine(const Captured& c) {
  // regex_match must cover the whole output and the dot does not match a line break, so a second
  // log line fails.
  static const std::regex kVerboseLine(R"(^\[[^\]]+\]\s+\d+ \d+ V key_point_curve\.cpp:\d{4}:.*\n$)");
  EXPECT_TRUE(std::regex_match(c.out, kVerboseLine)) << c.out;
  EXPECT_EQ(c.err, "");
}

TEST(KeyPointCurveRange, OutsideTheKnotsGivesTheNearestEnd) {
  const KeyPointCurve ramp = Fitted(kRamp);
  struct Case {
    double t, value;
  };
  for (const Case& c : {Case{-1, 0}, Case{-1e9, 0}, Case{1001, 10}, Case{1e12, 10}}) {
    double v = 42;
    ExpectOneVerboseLine(Evaluate(ramp, c.t, v));
    EXPECT_EQ(v, c.value) << c.t;
  }
  // Inside, nothing is printed.
  double v = 42;
  const Captured inside = Evaluate(ramp, 500, v);
  EXPECT_EQ(inside.out, "");
  EXPECT_EQ(v, 5);

  // One knot spans no interval, so even its own time, 300, counts as out of range and is logged.
  const KeyPointCurve single = Fitted({{300, 7}});
  for (const double t : {0.0, 300.0, 900.0}) {
    double s = 42;
    ExpectOneVerboseLine(Evaluate(single, t, s));
    EXPECT_EQ(s, 7) << t;
  }
  const KeyPointCurve empty = Fitted({});
  EXPECT_TRUE(empty.segments().empty());
  double e = 42;
  ExpectOneVerboseLine(Evaluate(empty, 0, e));
  EXPECT_EQ(e, 42);
}

// ---------------------------------------------------------------------------
// Knots that share a time.

bool AllFinite(const KeyPointCurve& c) {
  for (double s : c.slopes()) {
    if (!std::isfinite(s)) return false;
  }
  for (const CurveSegment& s : c.segments()) {
    for (double x : {s.a1, s.b1, s.c1, s.a2, s.b2, s.c2}) {
      if (!std::isfinite(x)) return false;
    }
  }
  return true;
}

TEST(KeyPointCurveDuplicateTimes, LaterKnotWinsAndNothingIsNaN) {
  struct Case {
    const char* name;
    std::vector<CurveKnot> knots;
    std::vector<std::pair<double, double>> values;  // time, value
  };
  // The shared time is resolved by different paths. In "inner", 1000 ends segment 0 and starts
  // segment 2; the later match wins and its head starts at 20. In "last", segment 0 matches, but
  // the scan of equal times goes on to knot 2 and returns 7 directly. In "all", no segment has
  // length, so the scan starts at knot 0 and ends on the value 2.
  const Case cases[] = {
      {"inner", {{0, 0}, {1000, 10}, {1000, 20}, {2000, 0}},
       {{0, 0}, {500, 5}, {1000, 20}, {1500, 10}, {2000, 0}}},
      {"first", {{0, 0}, {0, 5}, {1000, 10}}, {{0, 5}, {500, 7.5}, {1000, 10}}},
      {"last", {{0, 0}, {1000, 10}, {1000, 7}}, {{0, 0}, {500, 5}, {1000, 7}}},
      {"three", {{0, 0}, {1000, 1}, {1000, 2}, {1000, 3}, {2000, 3}},
       {{1000, 3}, {1500, 3}, {500, 0.5}}},
      {"all", {{5, 1}, {5, 2}}, {{5, 2}}},
  };
  for (const Case& c : cases) {
    const KeyPointCurve curve = Fitted(c.knots);
    EXPECT_TRUE(AllFinite(curve)) << c.name;
    for (const auto& [t, expected] : c.values) {
      EXPECT_NEAR(ValueAt(curve, t), expected, 1e-9) << c.name << " at " << t;
    }
    const double first = c.knots.front().time;
    const double last = c.knots.back().time;
    for (double t = first; t <= last; t += 0.25) {
      ASSERT_TRUE(std::isfinite(ValueAt(curve, t))) << c.name << " at " << t;
    }
  }
  // Knots around a shared time take it as a flat secant: the neighbours'
  // slopes are 0, the curve stays within each segment's range.
  const KeyPointCurve inner = Fitted(cases[0].knots);
  EXPECT_EQ(inner.slopes(), (std::vector<double>{0, 0, 0, 0}));
  // Segment 1 joins the two knots at 1000. Its equations would be singular, so fit skips it and it
  // keeps its initial zeros.
  const CurveSegment& none = inner.segments()[1];
  EXPECT_EQ(none.a1, 0.0);
  EXPECT_EQ(none.c2, 0.0);
  // Evaluating all-equal times just beside the knot is out of range.
  const KeyPointCurve all = Fitted(cases[4].knots);
  double v = 0;
  ExpectOneVerboseLine(Evaluate(all, 4, v));
  // To the left of a shared time the first knot still answers; the later one wins only from that
  // time on.
  EXPECT_EQ(v, 1);
  ExpectOneVerboseLine(Evaluate(all, 6, v));
  EXPECT_EQ(v, 2);
}

// ---------------------------------------------------------------------------
// The six-channel set.

CurveKeyPoint Key(double time, std::array<float, 6> slots) { return {time, slots}; }

TEST(KeyPointCurveSet, FitsEachSlotAndUnwrapsOnlyAngles) {
  const std::vector<CurveKeyPoint> keys = {Key(0, {3, 0, 3, 3, 3, 0}),
                                           Key(1000, {-3, 10, -3, -3, -3, 1})};
  KeyPointCurveSet set(keys);
  set.fit(true);
  EXPECT_EQ(set.keyPoints().size(), 2u);
  EXPECT_EQ(set.knotList(0)[1].value, -3.0);  // slot 1 is never unwrapped
  for (int k = 2; k <= 4; ++k) EXPECT_NEAR(set.knotList(k)[1].value, 3.28318530716, 1e-12) << k;
  EXPECT_EQ(set.knotList(5)[1].value, 1.0);

  CurveKeyPoint out;
  set.evaluate(500, out, false);
  EXPECT_EQ(out.time, 500);
  // Slot 1 swings from 3 to -3 through 0, while the unwrapped angle slots go from 3 to
  // 3.28318530716 and pass 3.14159265358 halfway.
  EXPECT_FLOAT_EQ(out.slots[0], 0.0f);
  EXPECT_FLOAT_EQ(out.slots[1], 5.0f);
  EXPECT_FLOAT_EQ(out.slots[2], static_cast<float>(3.0 + 0.5 * (3.28318530716 - 3.0)));
  EXPECT_FLOAT_EQ(out.slots[5], 0.5f);
  // Wrapping brings the unwrapped angle slots back into one turn, never slot 1.
  set.evaluate(1000, out, true);
  EXPECT_FLOAT_EQ(out.slots[0], -3.0f);
  for (int k = 2; k <= 4; ++k) EXPECT_FLOAT_EQ(out.slots[k], -3.0f) << k;
  set.evaluate(1000, out, false);
  for (int k = 2; k <= 4; ++k) EXPECT_FLOAT_EQ(out.slots[k], 3.28318530716f) << k;
}

TEST(KeyPointCurveSet, SecondFitReplacesTheLists) {
  const std::vector<CurveKeyPoint> keys = {Key(0, {1, 2, 3, 0, 0, 0}), Key(1000, {2, 4, -3, 0, 0, 0}),
                                           Key(1800, {0, 1, 2, 0, 0, 0})};
  KeyPointCurveSet once(keys), twice(keys);
  once.fit(true);
  twice.fit(true);
  twice.fit(true);
  for (int k = 0; k < KeyPointCurveSet::kSlotCount; ++k) {
    // Without clearing the lists, the second fit would leave 6 knots here instead of 3.
    EXPECT_EQ(twice.knotList(k).size(), keys.size()) << k;
    EXPECT_EQ(twice.curve(k).segments().size(), keys.size() - 1) << k;
  }
  for (double t = 0; t <= 1800; t += 37.5) {
    CurveKeyPoint a, b;
    once.evaluate(t, a, true);
    twice.evaluate(t, b, true);
    EXPECT_EQ(a.slots, b.slots) << t;
  }
}

TEST(KeyPointCurveSet, EverySlotIsSetOutsideTheKeysAndWithoutKeys) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  KeyPointCurveSet set({Key(100, {1, 2, 3, 4, 5, 6}), Key(900, {-1, -2, -3, -4, -5, -6})});
  set.fit(false);
  // NaN equals nothing, so a slot that evaluate failed to write would fail the array comparison.
  CurveKeyPoint out = Key(0, {nan, nan, nan, nan, nan, nan});
  testing::internal::CaptureStdout();
  set.evaluate(50, out, false);
  const std::string lines = testing::internal::GetCapturedStdout();
  // Each of the six curves finds the time out of range by itself and logs its own line.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 6) << lines;
  EXPECT_EQ(out.time, 50);
  EXPECT_EQ(out.slots, (std::array<float, 6>{1, 2, 3, 4, 5, 6}));
  testing::internal::CaptureStdout();
  set.evaluate(1000, out, false);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.slots, (std::array<float, 6>{-1, -2, -3, -4, -5, -6}));

  KeyPointCurveSet empty({});
  empty.fit(true);
  for (int k = 0; k < KeyPointCurveSet::kSlotCount; ++k) {
    EXPECT_TRUE(empty.curve(k).knots().empty());
    EXPECT_TRUE(empty.curve(k).segments().empty());
  }
  out = Key(0, {nan, nan, nan, nan, nan, nan});
  testing::internal::CaptureStdout();
  empty.evaluate(7, out, true);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.time, 7);
  // evaluate starts each slot at 0, a curve without knots leaves it there, and wrapping 0 changes
  // nothing.
  EXPECT_EQ(out.slots, (std::array<float, 6>{}));
}

}  // namespace
}  // namespace atelier
