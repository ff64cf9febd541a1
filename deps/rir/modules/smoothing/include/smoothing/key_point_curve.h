// A smooth curve through timed knots of one channel. Between two consecutive
// knots it is made of a quadratic that leaves the first knot with that knot's
// slope, a straight bridge, and a quadratic that reaches the second knot with
// its slope; the pieces meet with equal slopes. A knot's slope is 0 at both
// ends and at every local extremum (the curve turns flat there), otherwise the
// slope of the chord between its two neighbours.
#pragma once

#include <vector>

namespace atelier {

// Angle constants of the curves, cut at 11 decimals (not the full-precision pi).
constexpr double kCurvePi = 3.14159265358;
constexpr double kCurveTwoPi = 6.28318530716;

// The longest head or tail quadratic of a segment, in the knots' time unit
// (milliseconds on the timeline).
constexpr double kCurveMaxMargin = 200.0;

// One point of one channel.
struct CurveKnot {
  double time = 0.0;
  double value = 0.0;
};

// Coefficients of one segment: head q1(t) = a1 t² + b1 t + c1 and tail
// q2(t) = a2 t² + b2 t + c2, both polynomials in the absolute time t.
struct CurveSegment {
  double a1 = 0.0, b1 = 0.0, c1 = 0.0;
  double a2 = 0.0, b2 = 0.0, c2 = 0.0;
};

// The curve of one channel. Knots keep the caller's order; times are expected
// to increase. Two consecutive knots may share a time: that segment has no
// length, is never evaluated, and a time at that knot takes the later knot's
// value.
class KeyPointCurve {
 public:
  // Copies the knots and computes the slopes and segments.
  void fit(const std::vector<CurveKnot>& knots);

  // The value at t. A time before the first knot, after the last one, or on a
  // curve with fewer than two knots is out of range: one verbose log line, and
  // the value of the nearest end knot (a curve without knots leaves value as
  // it is).
  void evaluate(double t, double& value) const;

  const std::vector<CurveKnot>& knots() const { return knots_; }
  const std::vector<double>& slopes() const { return slopes_; }
  // One per pair of consecutive knots, in absolute time (all zeros for a
  // segment without length).
  const std::vector<CurveSegment>& segments() const { return segments_; }

 private:
  std::vector<CurveKnot> knots_;
  std::vector<double> slopes_;
  std::vector<CurveSegment> segments_;
  // The same segments in time measured from each segment's first knot; the
  // curve evaluates these, so that late knots (an hour of footage in ms) keep
  // full precision.
  std::vector<CurveSegment> local_;
};

// The coefficients of the segment from (t0, y0) with slope s0 to (t1, y1) with
// slope s1, whose head and tail quadratics are `margin` long. They solve the
// six conditions: q1 through the first knot with slope s0, q2 through the
// second with slope s1, q1'(p) = q2'(r), and the straight line leaving q1 at
// p = t0 + margin with that slope reaches q2 at r = t1 - margin. The system is
// solved in time relative to t0 and the result given in absolute time.
void SolveCurveSegment(double t0, double y0, double t1, double y1, double s0, double s1,
                       double margin, double& a1, double& b1, double& c1, double& a2, double& b2,
                       double& c2);

// One segment's value at t: q1 up to and including p = tStart + margin, q2
// from r = tEnd - margin on, the straight line from (p, q1(p)) to (r, q2(r))
// in between. Polynomials in absolute time lose digits far from time 0 (a
// segment of a few ms an hour into the footage loses most of them); the curve
// itself evaluates its segments relative to their first knots.
double EvaluateBridgedQuadratics(double a1, double b1, double c1, double a2, double b2, double c2,
                                 double tStart, double tEnd, double margin, double t);

// Makes a list of angles (radians) continuous: each value is moved by whole
// turns of 2π' until it lies within π' of the value before it, as adjusted.
void UnwrapAngles(std::vector<CurveKnot>& knots);

// Brings an angle into [-π', π'] by whole turns. Infinite and NaN angles stay
// as they are.
void WrapAngle(double& angle);

}  // namespace atelier
