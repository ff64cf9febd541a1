// Helpers for the camera models' Eigen arguments: a point or Jacobian may be
// a fixed-size matrix, a run-time-sized one (resized here) or a view.
#pragma once

#include <Eigen/Core>

namespace cor::cameras::detail {

template <typename D>
D& Out(const Eigen::MatrixBase<D>& m) {
  return const_cast<D&>(m.derived());
}

// Resizes a run-time-sized output; a fixed-size one or a view must already
// have the shape.
template <typename D>
void Resize(const Eigen::MatrixBase<D>& m, Eigen::Index rows, Eigen::Index cols) {
  Out(m).resize(rows, cols);
}

template <typename D, typename V>
void Assign(const Eigen::MatrixBase<D>& m, const Eigen::MatrixBase<V>& value) {
  Resize(m, value.rows(), value.cols());
  Out(m) = value;
}

}  // namespace cor::cameras::detail
