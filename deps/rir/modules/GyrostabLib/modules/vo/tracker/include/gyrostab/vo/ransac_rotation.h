// Rotation (or essential matrix) between two camera poses from matched
// direction vectors, on OpenCV types.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace cor {

// Needs more than 8 correspondences (else 0, nothing written). `result`
// becomes a 3 x 3 CV_32F matrix: with model type 0 the rotation R with
// first[i] ~ R * second[i], with type 1 the essential matrix; the identity
// when no model was found. Returns the number of inliers, whose ascending
// indices fill `inliers`.
int RansacRotation(const std::vector<cv::Point3f>& first, const std::vector<cv::Point3f>& second,
                   std::vector<int32_t>& inliers, cv::Mat& result, double threshold, int maxIterations,
                   int modelType);

// The same with a byte mask: resized to the correspondence count (entries it
// had keep their values, new ones are 0) and 255 at every inlier.
int RansacRotationMask(const std::vector<cv::Point3f>& first, const std::vector<cv::Point3f>& second,
                       std::vector<uint8_t>& mask, cv::Mat& result, double threshold, int maxIterations,
                       int modelType);

}  // namespace cor
