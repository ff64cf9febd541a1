// Corner features kept alive across consecutive grey frames: pyramidal
// Lucas-Kanade tracking with motion-length and forward-backward rejection, and
// detection that keeps the points spread over a 4 x 4 grid of the frame.
// Every point returned is refined with the gradient-orthogonality corner
// refinement below.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace cor {

// Bilinear sample of a patchSize rectangle centred on `center`; source pixels
// beyond the border repeat the nearest border pixel. 8-bit or float input with
// one or three channels; output depth: the input's when patchType < 0, else
// patchType's (8-bit to 8-bit, 8-bit to float, float to float). Failures are
// raised as cv::Exception.
void getRectSubPixel(cv::InputArray image, cv::Size patchSize, cv::Point2f center, cv::OutputArray patch,
                     int patchType = -1);

class KLTTracker {
 public:
  // Flow settings.
  cv::Size winSize{5, 5};
  int32_t maxLevel = 3;
  cv::TermCriteria termCriteria{cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01};
  double minEigThreshold = 0.0001;
  // Shi-Tomasi settings (first frame, or after every track was lost).
  int32_t maxCorners = 180;
  double qualityLevel = 0.001;
  double minDistance = 20.0;
  int32_t blockSize = 3;
  // Grid detection.
  int32_t gridCols = 4;
  int32_t gridRows = 4;
  int32_t cellWidth = 0;
  int32_t cellHeight = 0;
  int32_t maxFeatures = 128;
  bool useHarrisDetector = false;
  double harrisK = 0.4;
  // Wanted points per cell, [cell column][cell row].
  std::vector<std::vector<int32_t>> cellTargets;

  // Follows prevPoints from prevImage into nextImage. status[i] is 0 for a
  // point the flow lost or that a rejection test dropped; errors hold the
  // forward flow's minimum eigenvalues. An empty prevPoints touches nothing.
  void track(const cv::Mat& prevImage, const cv::Mat& nextImage, const std::vector<cv::Point2f>& prevPoints,
             std::vector<cv::Point2f>& nextPoints, std::vector<uint8_t>& status, std::vector<float>& errors) const;

  // Adds corners. wanted 0 means maxFeatures minus the existing points. With
  // no existing points, Shi-Tomasi corners replace newPoints; otherwise FAST
  // corners of the cells that lack points are appended. False only when the
  // grid detection found nothing to add.
  bool detect(const cv::Mat& image, const cv::Mat& mask, const std::vector<cv::Point2f>& existingPoints,
              std::vector<cv::Point2f>& newPoints, int32_t wanted);

  // Rebuilds cellTargets (128 points over the 4 x 4 grid) and maxFeatures.
  void setupCellTargets();
  // Points per cell of existingPoints ([column][row]); a point outside the
  // grid prints a warning and is not counted. Needs cellWidth and cellHeight.
  std::vector<std::vector<int32_t>> countCellOccupancy(const std::vector<cv::Point2f>& points) const;

  // The rejection tests of track. Points whose motion length falls in a run
  // of fewer than 10 (lengths sorted, a gap above (imageWidth / 30) * sqrt 2
  // starts a new run) lose their status.
  static void rejectByMotionLength(const std::vector<cv::Point2f>& prevPoints,
                                   const std::vector<cv::Point2f>& nextPoints, int imageWidth,
                                   std::vector<uint8_t>& status);
  // Points whose backward track was lost or ends more than sqrt(0.8) px from
  // the start lose their status.
  static void rejectByRoundTrip(const std::vector<cv::Point2f>& prevPoints,
                                const std::vector<cv::Point2f>& backPoints, const std::vector<uint8_t>& backStatus,
                                std::vector<uint8_t>& status);

  // Moves each corner to where the window's gradients are orthogonal to the
  // vectors from it to the window pixels. win and zeroZone are half-sizes.
  // Failures are raised as cv::Exception.
  static void cornerSubPixel(cv::InputArray image, cv::InputOutputArray corners, cv::Size win, cv::Size zeroZone,
                             cv::TermCriteria criteria);

  // The refinement every returned point gets: 11 x 11 window, no dead zone,
  // at most 10 iterations or a step below 0.001 px.
  static void refinePoints(const cv::Mat& image, std::vector<cv::Point2f>& points);
};

}  // namespace cor
