/*
 * Compares boxes in panorama pixels or on the unit sphere, and turns directions into orientations.
 * IoUDistance and GIoUDistance first bring copies of both boxes to the same side of the seam, then
 * use plain rectangle arithmetic. CenterDirection and AngularDistance work on unit vectors
 * instead, where the seam does not exist. The free box metrics do no alignment, so they see two
 * boxes on opposite sides of the seam as far apart, and the two crowd tests built on them do too.
 * Nothing is kept between calls.
 */
#include "bva/geometry/box_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bva {
namespace {

inline double Area(const Box& b) { return b.width * b.height; }

double IntersectionArea(const Box& a, const Box& b) {
  const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  if (w <= 0) return 0.0;
  const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  if (h <= 0) return 0.0;
  return w * h;
}

// Columns left of 0 or past w are fine here: sine and cosine repeat every full turn, so u and u +
// w give the same direction.
Direction DirectionOf(double u, double v, double w, double h) {
  const double lon = u * 2.0 * CV_PI / w;
  const double lat = CV_PI / 2.0 - v * CV_PI / h;
  return {std::cos(lon) * std::cos(lat), std::sin(lon) * std::cos(lat), std::sin(lat)};
}

// Rounding can push the dot product of two unit vectors slightly past 1 or -1, where acos returns
// NaN, so both ends are answered directly.
double NormalisedAngle(double c) {
  if (c >= 1.0) return 0.0;
  if (c <= -1.0) return 1.0;
  return std::acos(c) / CV_PI;
}

Direction Normalised(const Direction& v) {
  const double n = cv::norm(v);
  return n > 0 ? v / n : v;
}

}  // namespace

void BoxRuler::Align(Box& a, Box& b) const {
  if (!spherical_) return;
  const double w = double(width_);
  // Centres are compared rather than left edges, so boxes of different widths are judged alike. On
  // 1920 columns, a box at 0 and one at 1900, both 100 wide, have centres 50 and 1950: d is -1900,
  // below -960, so the first moves to 1920 and they share 80 columns.
  const double d = (a.x + a.width / 2) - (b.x + b.width / 2);
  if (d > w / 2) b.x += w;
  else if (d < -w / 2) a.x += w;
}

double BoxRuler::IoUDistance(const Box& a, const Box& b) const {
  Box p = a, q = b;
  Align(p, q);
  const double i = IntersectionArea(p, q);
  return 1.0 - i / (Area(p) + Area(q) - i);
}

double BoxRuler::GIoUDistance(const Box& a, const Box& b) const {
  Box p = a, q = b;
  Align(p, q);
  return 1.0 - BoxGIoU(p, q);
}

// Integrates cos(lat) over the box: the longitude span times the difference of the sines of the
// two latitudes. The whole panorama gives 2pi * (1 - (-1)) = 4pi. The column does not matter, so
// no seam alignment is needed.
double BoxRuler::SphericalArea(const Box& box) const {
  const double w = double(width_), h = double(height_);
  const double top = CV_PI / 2 - box.y * CV_PI / h;
  const double bottom = top - box.height * CV_PI / h;
  return (std::sin(top) - std::sin(bottom)) * (box.width * 2.0 * CV_PI / w);
}

double BoxRuler::SizeDistance(const Box& a, const Box& b) const {
  double A = spherical_ ? SphericalArea(a) : Area(a);
  double B = spherical_ ? SphericalArea(b) : Area(b);
  // Keeps both divisions below finite for an empty box. Equal areas make the ratios sum to 2 and
  // the distance 0; an area twice the other gives 1 - exp(-0.5), about 0.39.
  if (A <= 0) A = 1e-8;
  if (B <= 0) B = 1e-8;
  return 1.0 - std::exp(2.0 - (A / B + B / A));
}

Direction BoxRuler::CenterDirection(const Box& box) const {
  return DirectionOf(box.x + box.width / 2, box.y + box.height / 2, double(width_), double(height_));
}

double BoxRuler::AngularDistance(const Box& a, const Box& b) const {
  return NormalisedAngle(CenterDirection(a).dot(CenterDirection(b)));
}

Box BoxIntersection(const Box& a, const Box& b) {
  const double left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const double w = std::min(a.x + a.width, b.x + b.width) - left;
  const double h = std::min(a.y + a.height, b.y + b.height) - top;
  if (w <= 0 || h <= 0) return {0, 0, 0, 0};
  return {left, top, w, h};
}

double BoxIoU(const Box& a, const Box& b) {
  const double i = Area(BoxIntersection(a, b));
  return i / (Area(a) + Area(b) - i);
}

double BoxCoverage(const Box& a, const Box& b) { return Area(BoxIntersection(a, b)) / Area(a); }

double BoxMaxCoverage(const Box& a, const Box& b) {
  const double i = Area(BoxIntersection(a, b));
  return std::max(i / Area(b), i / Area(a));
}

double BoxGIoU(const Box& a, const Box& b) {
  const double i = Area(BoxIntersection(a, b));
  const double u = Area(a) + Area(b) - i;
  double cw, ch;
  // An empty box does not stretch the enclosing box, wherever it lies. With one empty box the
  // union and the enclosure are both the other box's area, and the result is 0 rather than a
  // penalty for the gap.
  if (a.width <= 0 || a.height <= 0) {
    cw = b.width;
    ch = b.height;
  } else if (b.width <= 0 || b.height <= 0) {
    cw = a.width;
    ch = a.height;
  } else {
    cw = std::max(a.x + a.width, b.x + b.width) - std::min(a.x, b.x);
    ch = std::max(a.y + a.height, b.y + b.height) - std::min(a.y, b.y);
  }
  // The second term is the share of the enclosure that neither box fills. Two 10 x 10 boxes with a
  // gap of 10 between them have u = 200 and c = 300, hence -1/3.
  const double c = cw * ch;
  return i / u - (c - u) / c;
}

double BoxCenterDistance(const Box& a, const Box& b) {
  const double dx = (a.x + a.width / 2) - (b.x + b.width / 2);
  const double dy = (a.y + a.height / 2) - (b.y + b.height / 2);
  return std::sqrt(dx * dx + dy * dy);
}

double BoxAreaRatio(const Box& a, const Box& b) {
  const double r = std::max(Area(a) / Area(b), Area(b) / Area(a));
  // Two empty boxes give 0 / 0 on both sides. Infinity makes them fail an upper limit on the
  // ratio, whereas NaN would compare false with anything.
  return std::isnan(r) ? std::numeric_limits<double>::infinity() : r;
}

double SphericalBoxArea(const Box& box, int width, int height) {
  return BoxRuler({width, height}, true).SphericalArea(box);
}

bool IsCrowdedAround(const Box& reference, const std::vector<Box>& boxes) {
  const size_t n = boxes.size();
  if (n < 2) return false;
  // The diagonal stays 0, so a box never counts as overlapping itself in the search below.
  std::vector<double> overlap(n * n, 0.0);
  for (size_t i = 0; i < n; i++) {
    for (size_t j = 0; j < n; j++) {
      if (i != j) overlap[i * n + j] = BoxIoU(boxes[i], boxes[j]);
    }
  }
  std::vector<size_t> candidates;
  long best = -1;
  double bestGIoU = -std::numeric_limits<double>::infinity();
  for (size_t j = 0; j < n; j++) {
    const double g = BoxGIoU(reference, boxes[j]);
    if (g > 0) candidates.push_back(j);
    if (g > bestGIoU) {
      bestGIoU = g;
      best = long(j);
    }
  }
  // When no box has a positive GIoU with the reference, the nearest match by GIoU stands in for
  // it. A reference at (500, 500) with 10 x 10 boxes at x = 0 and x = 5 still returns true, as
  // those two have an IoU of 1/3.
  if (candidates.empty() && best >= 0) candidates.push_back(size_t(best));
  for (size_t c : candidates) {
    for (size_t j = 0; j < n; j++) {
      if (overlap[c * n + j] > 0.05) return true;
    }
  }
  return false;
}

bool IsCrowdedAt(const std::vector<Box>& boxes, size_t index) {
  const Box& a = boxes[index];
  for (size_t j = 0; j < boxes.size(); j++) {
    if (j == index) continue;
    if (BoxGIoU(a, boxes[j]) > 0.05) return true;
    // Catches a box partly hidden by a much larger one, where the GIoU stays low. If a 100 x 100
    // box covers a fifth of a 10 x 10 one, the IoU is only about 0.002 but the coverage is 0.2. It
    // is measured against a alone, so swapping the two can change the answer.
    if (Area(BoxIntersection(a, boxes[j])) / Area(a) > 0.1) return true;
  }
  return false;
}

Quaternion LookAtQuaternion(const Direction& forward, const Direction& up) {
  const Direction f = Normalised(forward);
  Direction s = up.cross(f);
  // With forward along up the cross product vanishes and gives no side axis. For both at (0, 0, 1)
  // the nudge yields s = (0, -1, 0) after normalising.
  if (cv::norm(s) <= 2.220446049250313e-16) s = (up + Direction(1e-6, 0, 0)).cross(f);
  s = Normalised(s);
  const Direction t = Normalised(f.cross(s));
  // Columns f, s, t: m(r, c).
  const double m00 = f[0], m10 = f[1], m20 = f[2];
  const double m01 = s[0], m11 = s[1], m21 = s[2];
  const double m02 = t[0], m12 = t[1], m22 = t[2];
  // Each branch takes the root of a component that is large for this rotation, so the division by
  // r stays well conditioned. For forward (0, 1, 0) and up (0, 0, 1) the trace is 1, and z = w =
  // 0.707: a quarter turn about the vertical.
  const double trace = m00 + m11 + m22;
  double x, y, z, w;
  if (trace > 0) {
    const double r = std::sqrt(trace + 1.0);
    w = 0.5 * r;
    const double k = 0.5 / r;
    x = (m21 - m12) * k;
    y = (m02 - m20) * k;
    z = (m10 - m01) * k;
  } else if (m00 >= m11 && m00 >= m22) {
    const double r = std::sqrt(1.0 + m00 - m11 - m22);
    x = 0.5 * r;
    const double k = 0.5 / r;
    y = (m01 + m10) * k;
    z = (m02 + m20) * k;
    w = (m21 - m12) * k;
  } else if (m11 >= m22) {
    const double r = std::sqrt(1.0 + m11 - m00 - m22);
    y = 0.5 * r;
    const double k = 0.5 / r;
    x = (m01 + m10) * k;
    z = (m12 + m21) * k;
    w = (m02 - m20) * k;
  } else {
    const double r = std::sqrt(1.0 + m22 - m00 - m11);
    z = 0.5 * r;
    const double k = 0.5 / r;
    x = (m02 + m20) * k;
    y = (m12 + m21) * k;
    w = (m10 - m01) * k;
  }
  const Quaternion q(x, y, z, w);
  return q / cv::norm(q);
}

Direction SlerpDirection(const Direction& a, const Direction& b, double t) {
  const float c = float(a.dot(b));
  float wa, wb;
  // For nearly equal directions s approaches 0 and the weights below would divide by it, so plain
  // linear weights are used. Both inputs must be unit vectors, since c is read as a cosine; the
  // result is not normalised again.
  if (c > 0.9995f) {
    wa = float(1.0 - t);
    wb = float(t);
  } else {
    const float s = std::sqrt(1.0f - c * c);
    const float theta = std::atan2(s, c);
    wa = float(std::sin((1.0 - t) * theta) / s);
    wb = float(std::sin(t * theta) / s);
  }
  return double(wa) * a + double(wb) * b;
}

}  // namespace bva
