// Shutter and mask policies of the camera geometry.
#pragma once

#include <array>
#include <cstdint>

#include <Eigen/Core>

namespace cor::cameras {

// Every pixel of a frame is exposed at the same instant: no parameters.
class GlobalShutter {
 public:
  int32_t parameterCount() const { return 0; }
  std::array<int32_t, 2> parameterBlockShape() const { return {0, 0}; }
  void getParameters(Eigen::MatrixXd& params) const { params.resize(0, 0); }
  template <typename D>
  void setParameters(const Eigen::MatrixBase<D>&) {}
  void addToParameters(const double*) {}
};

// Every image point is usable.
class NoMask {};

}  // namespace cor::cameras
