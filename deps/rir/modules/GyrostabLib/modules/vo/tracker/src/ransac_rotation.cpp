/*
 * Adapts float OpenCV points to the double-precision estimator and hands back a float matrix with
 * either an index list or a byte mask. Both entry points return the inlier count, and both leave
 * their outputs untouched when there are eight correspondences or fewer.
 */
#include "gyrostab/vo/ransac_rotation.h"

#include "gyrostab/vo/ransac.h"

namespace cor {
namespace {

// Copies at most n points. A longer second set is cut to the first one's length, while a shorter
// one stays shorter and is refused by RunRansac.
RansacVectors Widen(const std::vector<cv::Point3f>& points, size_t n) {
  RansacVectors out;
  out.reserve(n);
  for (size_t i = 0; i < n && i < points.size(); ++i) out.emplace_back(points[i].x, points[i].y, points[i].z);
  return out;
}

// Runs the estimator and writes the model (the identity when none was found)
// as a 3 x 3 CV_32F matrix.
void Estimate(const std::vector<cv::Point3f>& first, const std::vector<cv::Point3f>& second,
              std::vector<int32_t>& inliers, cv::Mat& result, double threshold, int maxIterations, int modelType) {
  const size_t n = first.size();
  // RunRansac leaves the model alone when it refuses the input, so this start value is what the
  // caller then receives.
  Eigen::Matrix3d model = Eigen::Matrix3d::Identity();
  RunRansac(Widen(first, n), Widen(second, n), model, inliers, threshold, maxIterations, modelType);
  cv::Mat out(3, 3, CV_32F);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.at<float>(r, c) = static_cast<float>(model(r, c));
  // Assigning the header replaces whatever size and type the caller's matrix had.
  result = out;
}

}  // namespace

int RansacRotation(const std::vector<cv::Point3f>& first, const std::vector<cv::Point3f>& second,
                   std::vector<int32_t>& inliers, cv::Mat& result, double threshold, int maxIterations,
                   int modelType) {
  if (first.size() <= 8) return 0;
  Estimate(first, second, inliers, result, threshold, maxIterations, modelType);
  return static_cast<int>(inliers.size());
}

int RansacRotationMask(const std::vector<cv::Point3f>& first, const std::vector<cv::Point3f>& second,
                       std::vector<uint8_t>& mask, cv::Mat& result, double threshold, int maxIterations,
                       int modelType) {
  if (first.size() <= 8) return 0;
  std::vector<int32_t> inliers;
  Estimate(first, second, inliers, result, threshold, maxIterations, modelType);
  // Resizing keeps existing entries and adds zeros, and only inliers are written below. A plain
  // 0/255 mask therefore needs an empty vector on entry.
  mask.resize(first.size());
  for (int32_t i : inliers) mask[static_cast<size_t>(i)] = 255;
  return static_cast<int>(inliers.size());
}

}  // namespace cor
