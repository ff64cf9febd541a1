// Graph-cut seams for the template weights.
//
// The panorama is turned by 90° about y so that the seam circle (x = 0) becomes
// the middle row; per frame both lenses are warped into that turned frame, a
// graph cut (cv::detail::GraphCutSeamFinder, colour cost) splits their overlap,
// and each lens's weight becomes a ramp up from its cut (0.01 per pixel of L1
// distance, at most 1), never above the weight the blender set up.
//
// The weights handed to setWeights are views of the blender's stacked weight
// image: find() writes the blender's weights in place. find() must not run
// while another thread blends with the same blender.
#pragma once

#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "maps/direction_grid.h"

namespace cor {

class SeamFinder {
 public:
  SeamFinder();

  void setDirectionMap(const DirectionGrid& directions);
  // Normalises the weights in place (sum 1 where the sum is positive) and keeps
  // them, their rotated masks (weight > 0.2) and copies as the set-up weights.
  void setWeights(const std::vector<cv::Mat>& weights);
  void setLensMaps(const std::vector<cv::Mat>& maps);
  // One frame of 8-bit BGR lens images (one per lens). Other images are
  // refused (returns false, weights unchanged).
  bool find(const std::vector<cv::Mat>& images);
  void findPairSeam(int a, int b, const std::vector<cv::Mat>& warped,
                    std::vector<cv::Mat>& seamMasks) const;

  // The pairs (k, k + 1 mod n) in passes whose pairs share no lens: the even
  // k, then the odd k, and for an odd n the pair (n − 1, 0) in a pass of its own.
  static std::vector<std::vector<std::pair<int, int>>> pairPasses(int n);

  const cv::Mat& forwardMap() const { return forwardRotationMap; }
  const cv::Mat& backwardMap() const { return backwardRotationMap; }
  const std::vector<cv::Mat>& setUpWeights() const { return setupWeights; }
  const std::vector<cv::Mat>& rotatedMaskList() const { return rotatedMasks; }

 private:
  cv::Mat forwardRotationMap;
  cv::Mat backwardRotationMap;
  DirectionGrid directionMap;
  cv::Mat closingKernel;
  std::vector<cv::Mat> setupWeights;
  std::vector<cv::Mat> weights;
  std::vector<cv::Mat> rotatedMasks;
  std::vector<cv::Mat> rotatedLensMaps;
};

// Turns panorama point (x, y) by R: the template's direction sampled at the
// point (columns wrap, rows clamp) is rotated and mapped back to the W × H grid
// (x in (0, W]).
void rotatePanoramaPoint(float& x, float& y, const float* R, const DirectionGrid& directions, int W,
                         int H);

// 1.0 where the 8-bit input is non-zero, else 0 (output sized like `like`).
void maskToFloat(const cv::Mat& like, cv::Mat& out, const cv::Mat& mask);
// 255 where the float input is above 0.2 (compared in double), else 0.
cv::Mat thresholdToMask(const cv::Mat& weight);
// Every pixel 255.
void fillMask(cv::Mat& mask);
// 255 within m / 2 of the centre ((m − 1) / 2, (m − 1) / 2) of a square mask.
void makeDiskMask(cv::Mat& mask);
// The columns of the first row of a float profile whose values are positive,
// as (x, 0, width, rows); a run through both ends wraps past the right edge.
// No positive value: width 0; all positive: the whole row.
cv::Rect positiveColumnRange(const cv::Mat& profile);
// Keeps, per row of an 8-bit mask, only the first run that starts at a rising
// edge at or after column s (without its last pixel); s follows the edges. The
// last column is never changed.
void keepFirstRun(cv::Mat& mask, int& s);

// Polar images: a square disk of size m (centre c = (m − 1) / 2) and a ring
// whose columns run over the angle and rows over the radius.
void makeDiskToRingMap(cv::Mat& map, int ringWidth, int ringHeight);
void makeRingToDiskMap(cv::Mat& map, int diskWidth, int diskHeight);
void ringToDisk2(const cv::Mat& ring, cv::Mat& out);
void ringToDisk(const cv::Mat& ring, cv::Mat& out);
// out keeps its size (rows: radii, columns: angles).
void diskToRing(const cv::Mat& disk, cv::Mat& out);
void diskToRing8U(const cv::Mat& disk, cv::Mat& out);

// Whole panoramas turned in place by +90° about y (float: bilinear, columns
// clamped, rows wrapping), and back by its inverse (8-bit: largest of the four
// neighbours).
void rotatePanorama32F(cv::Mat& panorama, const DirectionGrid& directions);
void rotatePanorama32FC2(cv::Mat& panorama, const DirectionGrid& directions);
void rotatePanoramaInverse8U(cv::Mat& panorama, const DirectionGrid& directions);

}  // namespace cor
