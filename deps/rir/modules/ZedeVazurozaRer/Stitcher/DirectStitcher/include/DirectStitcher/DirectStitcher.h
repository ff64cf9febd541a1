// Direct (photometric) strategy of the offset calibration.
//
// Refines a two-lens offset record so that both lenses render the strip of the
// sphere around the seam identically: per image pair, brightness matching of
// the two lens images, then a damped Gauss-Newton solve over nine parameters
// (lens 0 centre x, centre y, radius; lens 1 centre x, centre y, radius; lens 1
// roll, pitch, yaw) whose residual is the difference of the two lenses' blurred
// seam bands. Lens 0's angles are the reference and never change.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "LensOffset/LensOffset.h"

namespace cor {

class DirectStitcherImpl {
 public:
  DirectStitcherImpl();
  ~DirectStitcherImpl();

  // Copies the record and builds the radius table of lens 0's lens type.
  void setOffset(const LensOffset& record);
  // The two lens images of a pair (headers copied, pixels shared).
  void setImages(const std::vector<cv::Mat>& pair);
  // Brightness matching, then at most ten solver passes; leaves the best
  // record in `offset`.
  void optimize();
  LensOffset getOffset() const;

  // J (n × 9, float) and the weighted residual r (n × 1, float) at `current`.
  void computeJacobian(const LensOffset& current, cv::Mat& jacobian, cv::Mat& residual);
  // r = A − B over the middle half of the elements; 1,000,000 elsewhere.
  static void seamResidual(const cv::Mat& a, const cv::Mat& b, cv::Mat& residual);
  // Maps the brighter lens image onto the darker one's histogram (in place).
  // Both stay untouched when no band pixel is valid in both bands.
  void matchHistograms(cv::Mat& image0, cv::Mat& image1, const std::vector<float>& table,
                       float step);
  // Σ|r_e| over |r_e| ≤ 255, divided by (their count + 1).
  static float meanAbsResidual(const cv::Mat& residual);
  static void applyLut(cv::Mat& image, const uint8_t* table);

  // The nine parameters of a record, and writing them back.
  static bool readParameters(const LensOffset& record, float p[9]);
  static void writeParameters(LensOffset& record, const float p[9]);

  LensOffset offset;
  std::vector<cv::Mat> images;
  float angleStep = 0.0036f;
  std::vector<float> radiusTable;
};

class DirectStitcher {
 public:
  DirectStitcher();
  ~DirectStitcher();
  void setOffset(const LensOffset& record);
  // Every pair is (lens 0 image, lens 1 image); each pair starts from the
  // previous pair's result. An empty list leaves the record unchanged.
  void run(const std::vector<std::vector<cv::Mat>>& pairs);
  void getOffset(LensOffset& record) const;

 private:
  LensOffset offset;
};

}  // namespace cor
