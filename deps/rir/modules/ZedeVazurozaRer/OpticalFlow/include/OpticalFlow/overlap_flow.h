// Dense flow across the overlap band of two lenses.
//
// flow1 runs from band 1 to band 2, flow2 from band 2 to band 1; both are
// CV_32FC2 fields of the band's size that the caller keeps from frame to frame
// and that are written in place. Flow method codes: 0 the sweep flow, 1 dense
// inverse search (preset 2), 2 stereo parallax, 3 block matching with the
// consistency fill; any other code computes nothing. Codes 0 and 1 run the
// two directions on two threads and join both; an exception of either
// direction reaches the caller after both have finished.
//
// With history (video), slot `index` of both band lists holds a moving
// average of the previous bands: the flow follows the motion mask of the
// current bands against it (code 1 through the masked dense inverse search,
// every other code through the masked sweep flow). A slot of another size than
// the band counts as empty; an index outside the slots is a cv::Exception.
#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

namespace cor {

struct OverlapFlowHistory {
  std::vector<cv::Mat> previousBand1;
  std::vector<cv::Mat> previousBand2;
  int motionThreshold = 10;
  float motionFraction = 0.2f;
  float historyWeight = 0.3f;
  int slotCount = 6;

  OverlapFlowHistory() : previousBand1(6), previousBand2(6) {}
  // Empties both lists and makes `count` empty slots in each.
  void reset(int count);
};

void calcOverlapFlow(OverlapFlowHistory& state, const cv::Mat& band1, const cv::Mat& band2,
                     cv::Mat& flow1, cv::Mat& flow2, int index, int method);

void calcOverlapFlowTemporal(OverlapFlowHistory& state, const cv::Mat& band1, const cv::Mat& band2,
                             cv::Mat& flow1, cv::Mat& flow2, int index, int method);

// 1 where either band changed by at least motionThreshold against its
// previous image, 255 where at least motionFraction of the 20 × 12 window
// around a pixel is 1 (windows cut at the band's edges). An empty mask is
// created with c1's size.
void computeMotionMask(const OverlapFlowHistory& state, const cv::Mat& current1,
                       const cv::Mat& current2, const cv::Mat& previous1, const cv::Mat& previous2,
                       cv::Mat& mask);

}  // namespace cor
