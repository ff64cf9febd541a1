// The front end of the bracket mergers: a merge request (mode, motion
// compensation, mid level, saturation) that also receives the results
// (merged image, validity masks, common crop, largest alignment residual),
// and the operations that order the brackets, align them, run the chosen
// merger and adjust saturation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace rir {

class BracketHdrMerger {
 public:
  // 0 after a merge into `out`. -1, `out` untouched, for an empty list or
  // brackets other than continuous CV_8UC3 of the first one's size; -1 after
  // the merger ran when it failed or left `result` empty (an unknown mode
  // among them). The brackets come back darkest first (their pixels are
  // exchanged in the caller's buffers) and, with motion compensation and an
  // offset text, aligned.
  int merge(std::vector<cv::Mat>& brackets, cv::Mat& out, std::string offsetText);

  // The mergers on their own (no ordering, alignment or saturation): 0 when
  // the merger succeeded, -1 when it failed (as merge).
  int mergeExposureFusion(std::vector<cv::Mat>& brackets, cv::Mat& out);
  int mergeGradientFusion(std::vector<cv::Mat>& brackets, cv::Mat& out);
  int mergeEqualized(std::vector<cv::Mat>& brackets, cv::Mat& out);

  // Ascending mean brightness, pixels exchanged through deep copies.
  void sortByBrightness(std::vector<cv::Mat>& brackets) const;
  // Every bracket turned onto the median-brightness one; fills validMasks,
  // maxProjErr (pixels) and the common crop; prints "maxProjErr: ".
  void alignBrackets(std::vector<cv::Mat>& brackets, const std::string& offsetText);
  // The centred rectangle valid in every mask, in the brackets' aspect.
  void computeCommonCrop();
  float meanBrightness(const cv::Mat& image) const;

  int32_t mode = 0;  // 0 exposure fusion, 1 gradient fusion, 2 equalised exposure fusion
  cv::Mat result;
  bool compensateMotion = true;
  bool useFixedMidLevel = false;
  float midLevel = 127.5f;
  float saturation = 1.3f;
  std::vector<cv::Mat> validMasks;
  int32_t cropX = 0;
  int32_t cropY = 0;
  int32_t cropWidth = 0;
  int32_t cropHeight = 0;
  double maxProjErr = 0.0;
};

}  // namespace rir
