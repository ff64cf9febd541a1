// Direction of travel between two views from pairs of bearing vectors of the
// same scene points (rotation between the views already removed), by robust
// least squares over the direction's two angles.
#pragma once

#include <vector>

#include <Eigen/Core>

namespace cor::ceres {

// d(theta, phi) = (sin theta cos phi, sin theta sin phi, cos theta).
template <typename T>
void DirectionFromAngles(const T* angles, T* d) {
  using std::cos;
  using std::sin;
  d[0] = sin(angles[0]) * cos(angles[1]);
  d[1] = sin(angles[0]) * sin(angles[1]);
  d[2] = cos(angles[0]);
}

// Inverse depths of the least-squares triangulation lambda1 a - lambda2 b = d:
// rho1 = 1 / lambda1 (depth along a from view 1), rho2 = 1 / lambda2 (along b
// from view 2, which sits at d).
template <typename T>
void PairInverseDepths(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const T* d, T& rho1, T& rho2) {
  const double aa = a.squaredNorm();
  const double bb = b.squaredNorm();
  const double ab = a.dot(b);
  const double m = aa * bb - ab * ab;
  const T da = d[0] * a[0] + d[1] * a[1] + d[2] * a[2];
  const T db = d[0] * b[0] + d[1] * b[1] + d[2] * b[2];
  rho1 = m / (da * bb - db * ab);
  rho2 = m / (da * ab - db * aa);
}

// Two residuals of one pair: 1 - cos of the angle between each observed
// bearing and the direction of the triangulated point in that view.
struct TransportationFunctor {
  TransportationFunctor(const Eigen::Vector3d& first, const Eigen::Vector3d& second)
      : bearing1(first), bearing2(second) {}

  template <typename T>
  bool operator()(const T* angles, T* residuals) const {
    const Eigen::Vector3d& a = bearing1;
    const Eigen::Vector3d& b = bearing2;
    T d[3];
    DirectionFromAngles(angles, d);
    T rho1, rho2;
    PairInverseDepths(a, b, d, rho1, rho2);

    T x[3] = {T(a[0]), T(a[1]), T(a[2])};
    if (rho2 > T(0.0)) {
      for (int k = 0; k < 3; ++k) x[k] = b[k] / rho2 + d[k];
      Normalize(x);
    }
    residuals[0] = T(1.0) - (x[0] * a[0] + x[1] * a[1] + x[2] * a[2]);

    T y[3] = {T(a[0]), T(a[1]), T(a[2])};
    if (rho1 > T(0.0)) {
      for (int k = 0; k < 3; ++k) y[k] = a[k] / rho1 - d[k];
      Normalize(y);
    }
    residuals[1] = T(1.0) - (y[0] * b[0] + y[1] * b[1] + y[2] * b[2]);
    return true;
  }

  template <typename T>
  static void Normalize(T* v) {
    using std::sqrt;
    const T n2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (n2 > T(0.0)) {
      const T n = sqrt(n2);
      for (int k = 0; k < 3; ++k) v[k] /= n;
    }
  }

  const Eigen::Vector3d& bearing1;
  const Eigen::Vector3d& bearing2;
};

// Pull towards a prior direction: weight * (1 - d . p / |p|).
struct ProcessFunctor {
  ProcessFunctor(const Eigen::Vector3d& p, double w) : prior(p), weight(w) {}

  template <typename T>
  bool operator()(const T* angles, T* residual) const {
    T d[3];
    DirectionFromAngles(angles, d);
    const double n = prior.norm();
    residual[0] = weight * (T(1.0) - (d[0] * prior[0] + d[1] * prior[1] + d[2] * prior[2]) / n);
    return true;
  }

  Eigen::Vector3d prior;
  double weight;
};

// Unit direction from view 1 to view 2 for bearing pairs first[i], second[i]
// (unit vectors), each pair damped by a Tukey loss of scale 0.005; a non-zero
// prior adds a pull of weight first.size() * weight towards it. inverseDepths
// receives 1 / depth of each point from view 1 under the result. Returns
// whether the solver's result is usable (false also when there was nothing
// to solve: no pairs and a zero prior, which leaves (0, 0, 1)).
bool estimateDirection(const std::vector<Eigen::Vector3d>& first, const std::vector<Eigen::Vector3d>& second,
                       std::vector<double>& inverseDepths, Eigen::Vector3d& direction, const Eigen::Vector3d& prior,
                       double weight);

}  // namespace cor::ceres
