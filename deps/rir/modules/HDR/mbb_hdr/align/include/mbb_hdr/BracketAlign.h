// Alignment of one bracket of a fisheye camera to the reference bracket. Each
// lens is aligned on its own: points are tracked between the two images,
// lifted to unit rays through the lens model of the offset text, a rotation of
// the rays is estimated robustly and the bracket is resampled through the warp
// table of that rotation. Diagnostics go to standard output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace rir {

// Aligns `bracket` (8-bit BGR, the reference's size) in place. One lens: the
// whole image; two lenses: the left and right halves (cols / 2 wide), lens 1's
// centre counted from the right half's left edge. `mask` becomes 255 where the
// aligned pixel came from inside the bracket, 0 elsewhere; `residual` the
// largest lens residual (mean |R·a − b| over the tracked pairs). When the text
// has no readable one- or two-lens record, bracket, mask and residual keep the
// caller's values. A lens image under 20 pixels on a side is not aligned: its
// part of the bracket stays, its part of the mask is 0. `rotations`, when
// given, receives the rotation of each aligned lens (lens 0 first).
void AlignBracketToReference(const cv::Mat& reference, cv::Mat& bracket, cv::Mat& mask,
                             std::string offset, double& residual,
                             std::vector<cv::Matx33d>* rotations = nullptr);

// Aligns one lens image (see above) with this lens's parameters; `rotation`,
// when given, receives the rotation used (the identity when none was found).
void AlignLensImage(const cv::Mat& reference, cv::Mat& bracket, cv::Mat& mask, float centreX,
                    float centreY, float focalScale, float radius,
                    const std::vector<float>& coefficients, double& residual,
                    cv::Matx33d* rotation = nullptr);

// The last steps of a lens alignment: `mask` becomes 255 where the table
// entry (nearest) falls inside the bracket, 0 elsewhere; then the table is
// clamped to the image (in place) and the bracket resampled through it
// (bilinear), so entries outside take the clamped edge sample.
void ResampleThroughWarp(cv::Mat& bracket, cv::Mat& warpMap, cv::Mat& mask);

// Corners of the reference tracked into the bracket and back (grey copies,
// brightness matched by histogram); pairs whose round trip ends under 2 px
// from the corner. Both lists are cleared first. Writes one timing line.
void TrackBracketPoints(const cv::Mat& reference, const cv::Mat& bracket,
                        std::vector<cv::Point2f>& referencePoints,
                        std::vector<cv::Point2f>& bracketPoints);

// Robust rotation R (R·a ≈ b) from three-pair samples (seeded per call, so an
// estimate repeats exactly): at most `draws` draws, at most 100 evaluated
// hypotheses, inliers within `threshold`. Returns the size of the inlier set
// of the final fit, or 0 (rotation the identity).
int EstimateRotationRansac(const std::vector<cv::Point3f>& referenceRays,
                           const std::vector<cv::Point3f>& bracketRays, std::vector<bool>& inliers,
                           float threshold, int draws, cv::Matx33d& rotation);

// Least-squares rotation about the origin (SVD of Aᵀ·B / n, reflection
// corrected); untouched with fewer than three pairs.
void FitRotation(const std::vector<cv::Point3f>& referenceRays,
                 const std::vector<cv::Point3f>& bracketRays, cv::Matx33d& rotation);

// Flags the pairs with |R·a − b| ≤ threshold and appends them to the lists.
void SelectRotationInliers(const std::vector<cv::Point3f>& referenceRays,
                           const std::vector<cv::Point3f>& bracketRays, const cv::Matx33d& rotation,
                           double threshold, std::vector<bool>& inliers,
                           std::vector<cv::Point3f>& inlierReference,
                           std::vector<cv::Point3f>& inlierBracket);

// Mean |R·a − b| over all pairs; 0 for empty lists.
double MeanRotationResidual(const std::vector<cv::Point3f>& referenceRays,
                            const std::vector<cv::Point3f>& bracketRays, const cv::Matx33d& rotation);

}  // namespace rir
