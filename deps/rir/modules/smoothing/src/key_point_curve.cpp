#include "smoothing/key_point_curve.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <Eigen/Dense>

#include "llog/llog.h"

namespace atelier {
namespace {

// Beyond this many turns away, an angle is first reduced with fmod, so that
// moving it by single turns takes a bounded number of steps.
constexpr double kTurnsBeforeReduction = 64.0;

// The six coefficients of the segment system, rows as documented with
// SolveCurveSegment, solved through an LU factorisation with partial pivoting.
CurveSegment SolveSegmentSystem(double t0, double y0, double t1, double y1, double s0, double s1,
                                double margin) {
  const double p = t0 + margin;
  const double r = t1 - margin;
  const double l = t1 - t0 - 2.0 * margin;
  Eigen::Matrix<double, 6, 6> m;
  Eigen::Matrix<double, 6, 1> rhs;
  m << t0 * t0, t0, 1.0, 0.0, 0.0, 0.0,        //
      0.0, 0.0, 0.0, t1 * t1, t1, 1.0,         //
      2.0 * t0, 1.0, 0.0, 0.0, 0.0, 0.0,       //
      0.0, 0.0, 0.0, 2.0 * t1, 1.0, 0.0,       //
      2.0 * p, 1.0, 0.0, -2.0 * r, -1.0, 0.0,  //
      p * p + 2.0 * p * l, p + l, 1.0, -r * r, -r, -1.0;
  rhs << y0, y1, s0, s1, 0.0, 0.0;
  const Eigen::Matrix<double, 6, 1> x = Eigen::PartialPivLU<Eigen::Matrix<double, 6, 6>>(m).solve(rhs);
  return {x[0], x[1], x[2], x[3], x[4], x[5]};
}

// Quadratics in time measured from `origin` rewritten in absolute time.
CurveSegment ToAbsoluteTime(const CurveSegment& local, double origin) {
  CurveSegment s;
  s.a1 = local.a1;
  s.b1 = local.b1 - 2.0 * local.a1 * origin;
  s.c1 = (local.a1 * origin - local.b1) * origin + local.c1;
  s.a2 = local.a2;
  s.b2 = local.b2 - 2.0 * local.a2 * origin;
  s.c2 = (local.a2 * origin - local.b2) * origin + local.c2;
  return s;
}

// A segment in time relative to its first knot.
CurveSegment SolveLocalSegment(double t0, double y0, double t1, double y1, double s0, double s1,
                               double margin) {
  return SolveSegmentSystem(0.0, y0, t1 - t0, y1, s0, s1, margin);
}

double SegmentMargin(double t0, double t1) { return std::min(0.5 * (t1 - t0), kCurveMaxMargin); }

// Slope of the chord between two knots; a pair without length counts as flat.
double Secant(const CurveKnot& a, const CurveKnot& b) {
  const double dt = b.time - a.time;
  return dt == 0.0 ? 0.0 : (b.value - a.value) / dt;
}

// One step of a whole turn, unless the value is too large for the step to
// change it (or not finite); returns false then.
bool StepTurn(double& value, double step) {
  const double next = value + step;
  if (next == value || !std::isfinite(next)) return false;
  value = next;
  return true;
}

// Moves value by whole turns of 2π' until value - reference lies in
// [-π', π']: first up while below, then down while above.
void MoveIntoTurn(double& value, double reference) {
  const double d = value - reference;
  if (!std::isfinite(d)) return;
  if (std::fabs(d) > kTurnsBeforeReduction * kCurveTwoPi) {
    value = reference + std::fmod(d, kCurveTwoPi);
  }
  while (value - reference < -kCurvePi && StepTurn(value, kCurveTwoPi)) {
  }
  while (value - reference > kCurvePi && StepTurn(value, -kCurveTwoPi)) {
  }
}

}  // namespace

void SolveCurveSegment(double t0, double y0, double t1, double y1, double s0, double s1,
                       double margin, double& a1, double& b1, double& c1, double& a2, double& b2,
                       double& c2) {
  const CurveSegment s = ToAbsoluteTime(SolveLocalSegment(t0, y0, t1, y1, s0, s1, margin), t0);
  a1 = s.a1;
  b1 = s.b1;
  c1 = s.c1;
  a2 = s.a2;
  b2 = s.b2;
  c2 = s.c2;
}

double EvaluateBridgedQuadratics(double a1, double b1, double c1, double a2, double b2, double c2,
                                 double tStart, double tEnd, double margin, double t) {
  const double p = tStart + margin;
  const double r = tEnd - margin;
  const auto head = [&](double x) { return (a1 * x + b1) * x + c1; };
  const auto tail = [&](double x) { return (a2 * x + b2) * x + c2; };
  if (t <= p) return head(t);
  if (t >= r) return tail(t);
  const double hp = head(p);
  return hp + (tail(r) - hp) * (t - p) / (r - p);
}

void KeyPointCurve::fit(const std::vector<CurveKnot>& knots) {
  knots_ = knots;
  const size_t n = knots_.size();
  slopes_.assign(n, 0.0);
  segments_.assign(n > 0 ? n - 1 : 0, CurveSegment{});
  local_.assign(segments_.size(), CurveSegment{});
  for (size_t i = 1; i + 1 < n; ++i) {
    const double before = Secant(knots_[i - 1], knots_[i]);
    const double after = Secant(knots_[i], knots_[i + 1]);
    if (before * after > 0.0) {
      slopes_[i] = (knots_[i + 1].value - knots_[i - 1].value) /
                   (knots_[i + 1].time - knots_[i - 1].time);
    }
  }
  for (size_t i = 0; i < segments_.size(); ++i) {
    const CurveKnot& k0 = knots_[i];
    const CurveKnot& k1 = knots_[i + 1];
    if (k1.time == k0.time) continue;  // no length: never evaluated
    local_[i] = SolveLocalSegment(k0.time, k0.value, k1.time, k1.value, slopes_[i], slopes_[i + 1],
                                  SegmentMargin(k0.time, k1.time));
    segments_[i] = ToAbsoluteTime(local_[i], k0.time);
  }
}

void KeyPointCurve::evaluate(double t, double& value) const {
  const size_t n = knots_.size();
  const auto outOfRange = [&]() {
    LLOG(VERBOSE) << "输入t越界 (t " << t << ", " << n << " knots"
                  << (n > 0 ? ", from " + std::to_string(knots_.front().time) + " to " +
                                  std::to_string(knots_.back().time)
                            : std::string())
                  << ")";
    if (n > 0) value = t < knots_.front().time ? knots_.front().value : knots_.back().value;
  };
  if (n < 2 || t < knots_.front().time || t > knots_.back().time) {
    outOfRange();
    return;
  }
  size_t match = segments_.size();
  for (size_t i = 0; i < segments_.size(); ++i) {
    const double t0 = knots_[i].time;
    const double t1 = knots_[i + 1].time;
    if (t0 != t1 && t0 <= t && t <= t1) match = i;
  }
  // A time on a knot that is followed by knots of the same time takes the
  // last of them.
  size_t last = n;
  for (size_t j = (match < segments_.size() ? match + 1 : 0); j < n && knots_[j].time == t; ++j) {
    last = j;
  }
  if (last < n && (match == segments_.size() || last > match + 1)) {
    value = knots_[last].value;
    return;
  }
  if (match == segments_.size()) {
    outOfRange();
    return;
  }
  const double t0 = knots_[match].time;
  const double t1 = knots_[match + 1].time;
  const CurveSegment& s = local_[match];
  value = EvaluateBridgedQuadratics(s.a1, s.b1, s.c1, s.a2, s.b2, s.c2, 0.0, t1 - t0,
                                    SegmentMargin(t0, t1), t - t0);
}

void UnwrapAngles(std::vector<CurveKnot>& knots) {
  for (size_t j = 1; j < knots.size(); ++j) MoveIntoTurn(knots[j].value, knots[j - 1].value);
}

void WrapAngle(double& angle) { MoveIntoTurn(angle, 0.0); }

}  // namespace atelier
