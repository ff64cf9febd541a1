/*
 * Estimates the rotation between two images taken through one fisheye lens. Corners found in the
 * reference are tracked into the current image by pyramidal optical flow, both ends of each kept
 * track become rays through the lens model, and RANSAC fits a rotation to the two ray lists. A
 * lens index out of range gives the identity, too few matches throw, and a failed fit is only
 * logged.
 */
#include "rir/motion_estimate.h"

#include <stdexcept>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "LensOffset/LensOffset.h"
#include "Source/LensTables.h"
#include "gyrostab/vo/ransac.h"
#include "llog/llog.h"
#include "maps/fisheye_points.h"

namespace rir {

namespace {

constexpr int kMinimumMatches = 10;
constexpr double kResidualThreshold = 1e-7;
constexpr int kRansacIterations = 2100;
constexpr int kRotationModel = 0;

}  // namespace

cv::Mat EstimateRotation(const cv::Mat& reference, const cv::Mat& current, const std::string& offsetText,
                         int lens) {
  cor::LensOffset offset;
  offset.SetOffset(offsetText);
  int count = 0;
  offset.GetLensCount(count);
  if (lens < 0 || lens >= count) {
    LLOG(ERROR) << "lens ID exceed number of lens";
    return cv::Mat::eye(3, 3, CV_64F);
  }
  std::vector<int> widths, heights;
  offset.GetImageSizes(widths, heights);
  float cx = 0, cy = 0, radius = 0;
  offset.GetCenterAndRadiusOfLens(cx, cy, radius, lens);
  int type = 0;
  offset.GetLensType(type, lens);
  cv::Mat rotation;
  offset.GetLensRotation(rotation, lens);
  const auto fov = static_cast<float>(orxrender::ResolveLensFovDegrees(type));

  std::vector<cv::Point2f> corners;
  // A corner limit of 0 means no limit in OpenCV, so the count is held down by the quality level
  // and the 10 pixel spacing.
  cv::goodFeaturesToTrack(reference, corners, 0, 0.001, 10, cv::noArray(), 3, false, 0.04);
  std::vector<cv::Point2f> tracked;
  std::vector<uint8_t> status;
  std::vector<float> error;
  if (!corners.empty()) {
    cv::calcOpticalFlowPyrLK(reference, current, corners, tracked, status, error, cv::Size(31, 31), 3,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01), 0,
                             1e-4);
  }
  // True when the lens data describes an image twice as wide as the one tracked, so points must be
  // scaled up before they meet cx, cy and radius.
  const bool half = lens < static_cast<int>(widths.size()) && widths[lens] == 2 * reference.cols;
  cor::RansacVectors newRays, referenceRays;
  for (size_t i = 0; i < corners.size(); ++i) {
    const cv::Point2f& p = tracked[i];
    // Written as a negated comparison so that a NaN error is dropped as well; the bounds test
    // below does the same for NaN positions.
    if (status[i] != 1 || !(error[i] < 100.0f)) continue;
    if (!(p.x >= 0 && p.x <= static_cast<float>(reference.cols - 1) && p.y >= 0 &&
          p.y <= static_cast<float>(reference.rows - 1))) {
      continue;
    }
    cv::Point2f a = corners[i], b = p;
    if (half) {
      // Keeps pixel centres aligned: half-size pixel 10 covers full-size pixels 20 and 21, whose
      // middle is 10 * 2 + 0.5 = 20.5.
      a = a * 2.0f + cv::Point2f(0.5f, 0.5f);
      b = b * 2.0f + cv::Point2f(0.5f, 0.5f);
    }
    const float pa[2] = {a.x, a.y}, pb[2] = {b.x, b.y};
    float ra[3], rb[3];
    cor::fisheyePixelToDirection(ra, pa, cx, cy, radius, rotation, fov, type);
    cor::fisheyePixelToDirection(rb, pb, cx, cy, radius, rotation, fov, type);
    // Both lists grow together, so index i is the same match in each.
    referenceRays.emplace_back(ra[0], ra[1], ra[2]);
    newRays.emplace_back(rb[0], rb[1], rb[2]);
  }
  if (static_cast<int>(newRays.size()) < kMinimumMatches) {
    LLOG(ERROR) << "not enough matches";
    throw std::runtime_error("not enough matches");
  }
  Eigen::Matrix3d model = Eigen::Matrix3d::Identity();
  std::vector<int32_t> inliers;
  if (!cor::RunRansac(newRays, referenceRays, model, inliers, kResidualThreshold, kRansacIterations,
                      kRotationModel)) {
    // Execution goes on with whatever model holds, which is the identity unless the fit wrote to
    // it.
    LLOG(WARNING) << "no rotation fits the matches";
  }
  cv::Mat R(3, 3, CV_64F);
  for (int r = 0; r < 3; ++r) {
    // The fit is kept in single precision, as the warp grid reads it.
    for (int c = 0; c < 3; ++c) R.at<double>(r, c) = static_cast<double>(static_cast<float>(model(r, c)));
  }
  return R;
}

}  // namespace rir
