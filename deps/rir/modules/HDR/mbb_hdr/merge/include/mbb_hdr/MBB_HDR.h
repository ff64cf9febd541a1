// The exposure-fusion merger of 8-bit brackets: per-bracket weights at a
// reduced working size, a multi-scale fusion of the grey brackets, a tone map
// of the fused luminance and the full-size colour image composed from the
// brackets with gains that reproduce it.
//
// Brackets are continuous CV_8UC3 (B, G, R) images of one size, darkest
// first; weight maps are continuous CV_32FC1 images. Values are fused in the
// offset-normalised domain v / fusionScale + fusionOffset.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "isp/bracket_fusion.h"

namespace rir {

// The mean of every channel value on a sparse grid of an 8-bit image: rows
// 0, s, 2s, ... (s = max(1, rows / 100)) and columns 0, t, 2t, ... (t =
// cols / 100 from 100 columns up, else 1), summed in double.
float MeanBrightness(const cv::Mat& image);

// True when `brackets` is a non-empty list of continuous CV_8UC3 images of
// the first one's size; otherwise logs one V line naming `caller`.
bool CheckBrackets(const std::vector<cv::Mat>& brackets, const char* caller);

// table[i] = the smallest level j whose cumulative count in `other` reaches
// the reference's cumulative count at i; both 8-bit images of one size are
// sampled on the grid of every s-th row and column, s = max(1, rows / 800,
// cols / 800), all channels.
void HistogramMatchLut(const cv::Mat& reference, const cv::Mat& other, std::vector<int32_t>& table);

class MBB_HDR {
 public:
  MBB_HDR() = default;
  ~MBB_HDR() = default;

  // 1 after a merge into `out`. -1 when toneMethod is 0 (`out` released) and
  // when the list is empty or holds brackets other than continuous CV_8UC3
  // of the first one's size (`out` untouched). Ghost suppression rewrites the
  // non-reference brackets in place (their pixels are the caller's).
  int run(const std::vector<cv::Mat>& input, cv::Mat& out);

  float meanBrightness(const cv::Mat& image) const { return MeanBrightness(image); }

  // Ghost suppression: `other` rewritten where it does not fit `reference`
  // mapped to its exposure. Eight row bands in parallel.
  void suppressGhosts(const cv::Mat& reference, cv::Mat& other) const;
  // Index of the median-brightness bracket (the brighter middle one for even
  // counts).
  int selectReference(const std::vector<cv::Mat>& list) const;

  // Three-bracket path on `brackets`, into `result`.
  void fuseThreeBrackets();
  void makeWorkingBrackets();
  // Wrap-around padding of a 360-degree panorama: a quarter of the width on
  // each side, taken from the other edge.
  void wrapPad(cv::Mat& image) const;
  void padWorkingBrackets();
  // Weights within 5 pixels (along the row or the column) of an invalid mask
  // pixel become 1e-6; nothing without masks or with another mask count.
  void suppressInvalidWeights(std::vector<cv::Mat>& maps) const;
  static void normalizeThreeWeights(cv::Mat& w0, cv::Mat& w1, cv::Mat& w2);
  // The top 3 % of the rows faded onto the mean of row 0 (the pole).
  static void flattenTopRows(cv::Mat& L);
  void cropWeightsAtSeam();
  static void blendSeamColumns(cv::Mat& map, int pad, int width);

  // N-bracket path (any count other than three).
  void fuseManyBrackets(const std::vector<cv::Mat>& list, cv::Mat& merged, bool wrap);
  static void normalizeWeights(std::vector<cv::Mat>& maps);
  void computeGainWeights(const std::vector<cv::Mat>& greys, const cv::Mat& L, std::vector<cv::Mat>& maps) const;
  void composeFullResolution(const std::vector<cv::Mat>& list, const std::vector<cv::Mat>& maps,
                             cv::Mat& merged) const;
  // Working size of the N-bracket path for a C x R bracket.
  static cv::Size manyWorkingSize(int C, int R);
  // Well-exposedness centre of a working bracket of mean brightness m on the
  // N-bracket path: midLevel when fixed, else (255 - m + 127.5) / 2 (a dark
  // bracket weighs brighter levels most).
  float manyWeightCentre(float m) const;

  bool panorama = false;
  std::vector<cv::Mat> brackets;
  cv::Mat result;
  std::vector<cv::Mat> workingBrackets;
  int32_t workingWidth = 0;
  int32_t workingHeight = 0;
  std::vector<cv::Mat> weights;
  bool removeGhosts = true;
  bool matchBracketRange = false;
  float fusionScale = kFusionScale;
  float fusionOffset = kFusionOffset;
  bool useFixedMidLevel = false;
  float midLevel = 127.5f;
  int32_t downscale = 4;
  int32_t toneMethod = 0;  // 0 not set, 1 detail tone map, 2 equalising tone map
  const std::vector<cv::Mat>* validMasks = nullptr;  // not owned
};

}  // namespace rir
