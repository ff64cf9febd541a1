// Operations the window filters share: deviation tests against the cone and
// the view boundary, closeness to the limits, clamps and window smoothing.
#pragma once

#include <deque>
#include <functional>

#include <Eigen/Geometry>

#include "gyrostab/geometry/project_boundary.h"

namespace cor::online {

using Window = std::deque<Eigen::Quaterniond>;
using InsideTest = std::function<bool(const Eigen::Quaterniond&)>;

// Divides by the norm when the squared norm is positive.
Eigen::Quaterniond Normalised(const Eigen::Quaterniond& q);

// The three-point spherical mean of v[j - 1], v[j], v[j + 1].
Eigen::Quaterniond ThreePointMean(const Window& v, size_t j);

// The limits a deviation is measured against.
struct Limits {
  const ProjectBoundry& boundary;
  double coneCos;

  bool InCone(const Eigen::Quaterniond& d) const { return std::abs(d.w()) > coneCos; }
  // Both margins above `margin`.
  bool InBoundary(const Eigen::Quaterniond& d, double margin = 0.0) const {
    const Eigen::Vector2d m = boundary.Margins(d);
    return m[0] > margin && m[1] > margin;
  }
  bool Inside(const Eigen::Quaterniond& d) const { return InCone(d) && InBoundary(d); }
};

// 0 while d^5 passes `start`; otherwise 1 / e for the largest exponent e in
// [1, 5] found by five halvings, the midpoints judged by `halving`.
double Proximity(const Eigen::Quaterniond& d, const InsideTest& start, const InsideTest& halving);

// w moved towards r just far enough that deviation(candidate) passes `inside`:
// 20 steps of 0.05, then four bisections; r when no step passes.
Eigen::Quaterniond ClampTowards(const Eigen::Quaterniond& r, const Eigen::Quaterniond& w,
                                const std::function<bool(const Eigen::Quaterniond&)>& inside);

// Which side the raw sample's conjugate goes in the cone clamp's deviation.
enum class ConeDeviation { kSmoothedFirst, kRawFirst };

// `passes` three-point passes over the interior of the window; each result
// is held inside the cone and 0.01 inside the boundary around its raw sample.
void SmoothWindow(Window& window, const Window& raw, const Limits& limits, int passes, ConeDeviation coneForm);

// The adapt rate of the window measured against its raw samples (closeness
// by `proximity`), times `gain`; the entries from n / 5 on move towards their
// one-pass smoothed values by that rate. Returns the rate.
double AdaptWindow(Window& window, const Window& raw, const Limits& limits, int windowLength,
                   const std::function<double(const Eigen::Quaterniond&)>& proximity, double gain);

}  // namespace cor::online
