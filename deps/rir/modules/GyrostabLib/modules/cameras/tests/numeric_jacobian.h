// Central-difference Jacobian of a vector function, for checking analytic ones.
#pragma once

#include <Eigen/Core>

namespace cor::cameras::testing {

template <typename F>
Eigen::MatrixXd CentralDifferences(F f, const Eigen::VectorXd& x, double h) {
  const Eigen::VectorXd y0 = f(x);
  Eigen::MatrixXd j(y0.size(), x.size());
  for (Eigen::Index k = 0; k < x.size(); ++k) {
    Eigen::VectorXd a = x, b = x;
    a[k] += h;
    b[k] -= h;
    j.col(k) = (f(a) - f(b)) / (2 * h);
  }
  return j;
}

}  // namespace cor::cameras::testing
