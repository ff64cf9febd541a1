// Robust estimation of a 3 x 3 model between two lists of 3-vectors that pair
// up by index: random minimal samples, hypotheses scored by their inliers,
// and a final refit on the best hypothesis's inliers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/Core>

namespace cor {

using RansacVectors = std::vector<Eigen::Vector3d>;

class RansacModelBasic {
 public:
  explicit RansacModelBasic(int32_t sampleSize) : sampleSize(sampleSize) {}
  virtual ~RansacModelBasic() = default;
  // Fits the model to the listed correspondences.
  virtual bool Fit(const RansacVectors& first, const RansacVectors& second, const std::vector<int32_t>& indices,
                   Eigen::Matrix3d& model) const = 0;
  // Appends one error per listed correspondence (the list is not cleared).
  virtual bool ComputeErrors(const Eigen::Matrix3d& model, const RansacVectors& first, const RansacVectors& second,
                             const std::vector<int32_t>& indices, std::vector<double>& errors) const = 0;

  // Correspondences one hypothesis is fitted to.
  int32_t sampleSize;
};

// The proper rotation R with first[i] ~ R * second[i]; error 1 - a . (R b).
class RotationRansacModel : public RansacModelBasic {
 public:
  RotationRansacModel() : RansacModelBasic(2) {}
  bool Fit(const RansacVectors& first, const RansacVectors& second, const std::vector<int32_t>& indices,
           Eigen::Matrix3d& model) const override;
  bool ComputeErrors(const Eigen::Matrix3d& model, const RansacVectors& first, const RansacVectors& second,
                     const std::vector<int32_t>& indices, std::vector<double>& errors) const override;
  // The same fit after subtracting each list's mean.
  bool FitCentred(const RansacVectors& first, const RansacVectors& second, const std::vector<int32_t>& indices,
                  Eigen::Matrix3d& model) const;
};

// The essential matrix E with second[i]^T E first[i] = 0; the error is the
// larger magnitude of the two point-to-epipolar-plane residuals.
class StereoRansacModel : public RansacModelBasic {
 public:
  StereoRansacModel() : RansacModelBasic(8) {}
  bool Fit(const RansacVectors& first, const RansacVectors& second, const std::vector<int32_t>& indices,
           Eigen::Matrix3d& model) const override;
  bool ComputeErrors(const Eigen::Matrix3d& model, const RansacVectors& first, const RansacVectors& second,
                     const std::vector<int32_t>& indices, std::vector<double>& errors) const override;
};

// 0 rotation, 1 stereo; any other type gives an empty pointer.
std::shared_ptr<RansacModelBasic> CreateRansacModel(int modelType);

// True: `model` holds the refit model and `inliers` its inlier indices,
// ascending. False (no hypothesis had an inlier, an unknown model type, fewer
// correspondences than a sample or a shorter `second`): `inliers` is empty
// and `model` is not written. Each run seeds its generator with the time in
// seconds.
bool RunRansac(const RansacVectors& first, const RansacVectors& second, Eigen::Matrix3d& model,
               std::vector<int32_t>& inliers, double threshold, int maxIterations, int modelType);

}  // namespace cor
