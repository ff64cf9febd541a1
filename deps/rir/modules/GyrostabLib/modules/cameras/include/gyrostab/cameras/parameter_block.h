// Parameter access shared by the distortion and projection models: a model
// names its N parameters in order (parameterFields) and recomputes what it
// derives from them (updateDerivedValues); reading, writing and stepping
// them are written once here.
#pragma once

#include <array>
#include <cstdint>

#include <Eigen/Core>

#include "gyrostab/cameras/eigen_args.h"

namespace cor::cameras::detail {

template <typename Model, int N>
class ParameterBlock {
 public:
  // Resizes `params` to N x 1 and fills it in parameter order.
  template <typename D>
  void getParameters(const Eigen::MatrixBase<D>& params) const {
    Resize(params, N, 1);
    const auto fields = Model::parameterFields(static_cast<const Model&>(*this));
    for (int k = 0; k < N; ++k) Out(params)(k, 0) = *fields[k];
  }
  // Reads the first N rows of column 0.
  template <typename D>
  void setParameters(const Eigen::MatrixBase<D>& params) {
    Model& model = static_cast<Model&>(*this);
    const auto fields = Model::parameterFields(model);
    for (int k = 0; k < N; ++k) *fields[k] = params(k, 0);
    model.updateDerivedValues();
  }
  // Adds delta[0 .. N-1] in parameter order.
  void addToParameters(const double* delta) {
    Model& model = static_cast<Model&>(*this);
    const auto fields = Model::parameterFields(model);
    for (int k = 0; k < N; ++k) *fields[k] += delta[k];
    model.updateDerivedValues();
  }
  int32_t parameterCount() const { return N; }
  std::array<int32_t, 2> parameterBlockShape() const { return {N, 1}; }
};

}  // namespace cor::cameras::detail
