/*
 * Supplies the per-model arithmetic for a robust estimator: each model fits a 3 x 3 matrix to
 * chosen correspondences and scores correspondences against it. The rotation model maps second
 * vectors onto first ones, while the stereo model solves the bilinear constraint second . (E
 * first) = 0. Both append their errors in the order of the index list, so an error is matched to
 * its correspondence by position. The models are picked by number through a factory that returns
 * null for an unknown one.
 */
#include <cmath>

#include <Eigen/LU>
#include <Eigen/SVD>

#include "gyrostab/vo/ransac.h"

namespace cor {
namespace {

// Proper rotation maximising sum a . (R b) for H = sum b a^T.
Eigen::Matrix3d RotationFromCorrelation(const Eigen::Matrix3d& h) {
  // With h = U S V^T, the sum equals trace(R h), which V U^T maximises among orthogonal matrices.
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Eigen::Matrix3d v = svd.matrixV();
  Eigen::Matrix3d r = v * svd.matrixU().transpose();
  // A determinant of -1 means a reflection. Eigen sorts singular values in decreasing order, so
  // flipping the last column of V gives up the least of the sum.
  if (r.determinant() < 0.0) {
    v.col(2) = -v.col(2);
    r = v * svd.matrixU().transpose();
  }
  return r;
}

// A zero vector is returned unchanged, which avoids 0/0 and the NaN that would follow.
Eigen::Vector3d UnitOrZero(const Eigen::Vector3d& v) {
  const double n2 = v.squaredNorm();
  return n2 > 0.0 ? Eigen::Vector3d(v / std::sqrt(n2)) : v;
}

}  // namespace

bool RotationRansacModel::Fit(const RansacVectors& first, const RansacVectors& second,
                              const std::vector<int32_t>& indices, Eigen::Matrix3d& model) const {
  Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
  // The second vector stands on the left, so the fitted rotation takes second to first, as
  // ComputeErrors expects.
  for (int32_t i : indices) h += second[i] * first[i].transpose();
  model = RotationFromCorrelation(h);
  return true;
}

bool RotationRansacModel::FitCentred(const RansacVectors& first, const RansacVectors& second,
                                     const std::vector<int32_t>& indices, Eigen::Matrix3d& model) const {
  Eigen::Vector3d meanA = Eigen::Vector3d::Zero(), meanB = Eigen::Vector3d::Zero();
  for (int32_t i : indices) {
    meanA += first[i];
    meanB += second[i];
  }
  // With no indices the means stay zero instead of becoming 0/0.
  if (!indices.empty()) {
    meanA /= static_cast<double>(indices.size());
    meanB /= static_cast<double>(indices.size());
  }
  Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
  // Subtracting the means removes a constant offset between the sets, so only the rotation about
  // the centroids is fitted.
  for (int32_t i : indices) h += (second[i] - meanB) * (first[i] - meanA).transpose();
  model = RotationFromCorrelation(h);
  return true;
}

bool RotationRansacModel::ComputeErrors(const Eigen::Matrix3d& model, const RansacVectors& first,
                                        const RansacVectors& second, const std::vector<int32_t>& indices,
                                        std::vector<double>& errors) const {
  // For unit vectors this is 1 - cos of the angle left over, about half its square: an error of
  // 1e-7 is roughly 4.5e-4 rad.
  for (int32_t i : indices) errors.push_back(1.0 - first[i].dot(model * second[i]));
  return true;
}

bool StereoRansacModel::Fit(const RansacVectors& first, const RansacVectors& second,
                            const std::vector<int32_t>& indices, Eigen::Matrix3d& model) const {
  using Matrix9d = Eigen::Matrix<double, 9, 9>;
  Eigen::Matrix<double, 9, Eigen::Dynamic> a(9, static_cast<Eigen::Index>(indices.size()));
  for (size_t k = 0; k < indices.size(); ++k) {
    const Eigen::Matrix3d outer = second[indices[k]] * first[indices[k]].transpose();
    // Eigen stores the outer product column by column. The same layout is used to map the solution
    // back, so the two must change together.
    a.col(static_cast<Eigen::Index>(k)) = Eigen::Map<const Eigen::Matrix<double, 9, 1>>(outer.data());
  }
  const Matrix9d m = a * a.transpose();
  const Eigen::JacobiSVD<Matrix9d> svd(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Eigen::Matrix<double, 9, 1> s = svd.singularValues();
  // Clearing the smallest singular value leaves an exact null direction even when the data are
  // noisy.
  s[8] = 0.0;
  const Matrix9d rank8 = svd.matrixU() * s.asDiagonal() * svd.matrixV().transpose();
  const Eigen::JacobiSVD<Matrix9d> svd2(rank8.transpose(), Eigen::ComputeFullU | Eigen::ComputeFullV);
  // The last right singular vector spans that null direction. It has unit length and an arbitrary
  // sign, and so does the model.
  const Eigen::Matrix<double, 9, 1> e = svd2.matrixV().col(8);
  model = Eigen::Map<const Eigen::Matrix3d>(e.data());
  return true;
}

bool StereoRansacModel::ComputeErrors(const Eigen::Matrix3d& model, const RansacVectors& first,
                                      const RansacVectors& second, const std::vector<int32_t>& indices,
                                      std::vector<double>& errors) const {
  for (int32_t i : indices) {
    // The model turns the bearing into the normal of its epipolar plane, so the product with a
    // unit bearing is the sine of the angle off that plane. A zero normal contributes 0.
    const double c = second[i].dot(UnitOrZero(model * first[i]));
    const double d = first[i].dot(UnitOrZero(model.transpose() * second[i]));
    errors.push_back(std::max(std::abs(c), std::abs(d)));
  }
  return true;
}

std::shared_ptr<RansacModelBasic> CreateRansacModel(int modelType) {
  switch (modelType) {
    case 0:
      return std::make_shared<RotationRansacModel>();
    case 1:
      return std::make_shared<StereoRansacModel>();
    default:
      return nullptr;
  }
}

}  // namespace cor
