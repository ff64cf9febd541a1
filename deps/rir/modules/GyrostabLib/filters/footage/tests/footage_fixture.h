// Shared pieces of the footage and Kalman filter tests: the angular-rate band
// energy of an orientation path and a fixed-rate sampling of a camera path.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include <Eigen/Geometry>

namespace cor::test {

// Energy of the angular rate between lo and hi Hz of a path sampled at `rate` Hz
// (a direct DFT of each rate component).
inline double BandRateEnergy(const std::vector<Eigen::Quaterniond>& q, double rate, double lo, double hi) {
  const int n = static_cast<int>(q.size()) - 1;
  std::vector<Eigen::Vector3d> w(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const Eigen::AngleAxisd step(q[k].conjugate() * q[k + 1]);
    w[k] = step.axis() * step.angle() * rate;
  }
  double energy = 0;
  for (int b = 1; b < n / 2; ++b) {
    const double hz = rate * b / n;
    if (hz < lo || hz > hi) continue;
    for (int a = 0; a < 3; ++a) {
      std::complex<double> c = 0;
      for (int k = 0; k < n; ++k) c += w[k][a] * std::polar(1.0, -2 * M_PI * b * k / n);
      energy += std::norm(c);
    }
  }
  return energy;
}

}  // namespace cor::test
