/*
 * Provides the quaternion steps from which the window filters are built: averaging, measuring
 * closeness to a limit, and pulling an entry back towards its raw sample. SmoothWindow averages
 * interior entries and clamps those that stray; AdaptWindow scores the whole window, turns the
 * score into a rate and moves entries by it. Both change the window in place and expect raw to
 * hold the matching sample at the same index.
 */
#include "window_ops.h"

#include <cmath>

namespace cor::online {

Eigen::Quaterniond Normalised(const Eigen::Quaterniond& q) {
  const double n2 = q.squaredNorm();
  if (!(n2 > 0)) return q;
  Eigen::Quaterniond r = q;
  r.coeffs() /= std::sqrt(n2);
  return r;
}

Eigen::Quaterniond ThreePointMean(const Window& v, size_t j) {
  // Turns of 0, 3 and 9 degrees about one axis give a = 1, b = 7 and the midpoint 4, their mean.
  const Eigen::Quaterniond a = v[j - 1].slerp(1.0 / 3.0, v[j]);
  const Eigen::Quaterniond b = v[j].slerp(2.0 / 3.0, v[j + 1]);
  return a.slerp(0.5, b);
}

double Proximity(const Eigen::Quaterniond& d, const InsideTest& start, const InsideTest& halving) {
  // Powers of d scale its angle. With a 10-degree turn and a limit of 22, d^3 fails, so halving
  // runs between 1 and 3 and ends at 2.1875, giving about 0.457. Callers check d itself
  // beforehand, since exponent 1 is taken as inside.
  const Eigen::Quaterniond d2 = d * d;
  const Eigen::Quaterniond d3 = d2 * d;
  const Eigen::Quaterniond d5 = d3 * d * d;
  if (start(d5)) return 0.0;
  Eigen::Quaterniond inner = d, outer = d3;
  double eInner = 1.0, eOuter = 3.0;
  if (start(d3)) {
    inner = d3;
    outer = d5;
    eInner = 3.0;
    eOuter = 5.0;
  }
  for (int i = 0; i < 5; ++i) {
    const Eigen::Quaterniond mid = inner.slerp(0.5, outer);
    const double e = (eInner + eOuter) / 2;
    if (halving(mid)) {
      inner = mid;
      eInner = e;
    } else {
      outer = mid;
      eOuter = e;
    }
  }
  return 1.0 / eInner;
}

Eigen::Quaterniond ClampTowards(const Eigen::Quaterniond& r, const Eigen::Quaterniond& w,
                                const std::function<bool(const Eigen::Quaterniond&)>& inside) {
  for (int i = 1; i <= 20; ++i) {
    const double f = 0.05 * i;
    if (!inside(w.slerp(f, r))) continue;
    // answer holds a fraction that passed, and four halvings narrow the 0.05 step to about 0.003.
    // w itself is not tested, so a w already inside still moves slightly.
    double lo = f - 0.05, hi = f, answer = f;
    for (int k = 0; k < 4; ++k) {
      const double mid = (lo + hi) / 2;
      if (inside(w.slerp(mid, r))) {
        hi = mid;
        answer = mid;
      } else {
        lo = mid;
      }
    }
    return w.slerp(answer, r);
  }
  return r;
}

void SmoothWindow(Window& window, const Window& raw, const Limits& limits, int passes, ConeDeviation coneForm) {
  const size_t n = window.size();
  if (n < 3) return;
  const auto coneInside = [&](const Eigen::Quaterniond& r) {
    return [&limits, r, coneForm](const Eigen::Quaterniond& c) {
      return limits.InCone(coneForm == ConeDeviation::kRawFirst ? r.conjugate() * c : c * r.conjugate());
    };
  };
  const auto boundaryInside = [&](const Eigen::Quaterniond& r) {
    return [&limits, r](const Eigen::Quaterniond& c) { return limits.InBoundary(r.conjugate() * c, 0.01); };
  };
  for (int pass = 0; pass < passes; ++pass) {
    // The copy makes a pass read the previous pass's values, not neighbours already smoothed and
    // clamped.
    const Window v = window;
    for (size_t j = 1; j + 1 < n; ++j) {
      const Eigen::Quaterniond& r = raw[j];
      window[j] = ThreePointMean(v, j);
      if (!limits.InCone(Normalised(window[j] * r.conjugate())))
        window[j] = ClampTowards(r, window[j], coneInside(r));
      if (limits.boundary.Margins(Normalised(window[j] * r.conjugate())).minCoeff() < 0.01)
        window[j] = ClampTowards(r, window[j], boundaryInside(r));
    }
  }
}

double AdaptWindow(Window& window, const Window& raw, const Limits& limits, int windowLength,
                   const std::function<double(const Eigen::Quaterniond&)>& proximity, double gain) {
  const size_t n = window.size();
  double a = 0.0, sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const Eigen::Quaterniond d = Normalised(raw[i].conjugate() * window[i]);
    const Eigen::Vector2d m = limits.boundary.Margins(d);
    if (!limits.InCone(d) || m[0] < 0 || m[1] < 0) {
      a += 1;
      sum += 1;
    } else {
      const double p = proximity(d);
      if (p > 0.2) {
        a += 1;
        sum += p;
      }
    }
  }
  double rate = 0.002;
  // With windowLength 5, at least four entries must count (4 * 1.4 = 5.6). A mean closeness of 1
  // gives 0.042, one near 0.2 the base 0.002.
  if (a * 1.4 > windowLength) rate = ((sum / a - 0.2) / 0.8 + 0.05) * 0.04;
  rate *= gain;
  if (n >= 3) {
    Window c = window;
    for (size_t j = 1; j + 1 < n; ++j) c[j] = ThreePointMean(window, j);
    for (size_t i = n / 5; i < n; ++i) window[i] = window[i].slerp(rate, c[i]);
  }
  return rate;
}

}  // namespace cor::online
