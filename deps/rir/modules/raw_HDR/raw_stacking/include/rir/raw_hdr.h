// The raw bracket sum: three or more raw exposures of one scene (16-bit
// Bayer frames, CV_16UC1, one size, even sides, not aligned) summed into one
// 16-bit raw of wider dynamic range.
//
// Every frame is white-balanced and defect-corrected in place; its exposure
// ratio to frame 0 is measured from the images (the median or mean of a / b
// on a grid of at most about 100 000 points); an exposure-normalised sum in
// 32-bit float gives near-white 2 x 2 quads almost no weight; the sum is
// normalised, deghosted against the frames of ratio 1 and against the darkest
// frame (whose scale it then takes, so highlights keep it), the shadows are
// lifted by up to the darkest frame's ratio, and the result is converted back
// to 16 bits with OpenCV's saturating conversion.
//
//   Raw_hdr hdr;
//   hdr.SetImageParams(records);          // one per frame, frame order
//   hdr.MergeRaw(frames, raw, false, true);   // or MergeAndRender(frames, photo, false)
//
// The parallel passes run as 8 row bands on the object's own pool of 8;
// every band is waited for, then the first band's exception (if any) is
// rethrown. Weights and gains come from tables, not powers, per pixel.
//
// Statuses (the operations return them; callers may ignore them): -10 for
// fewer than three frames, fewer records than frames, frames that are not
// CV_16UC1, of another size than frame 0, with an odd side, or a white level
// below 1, before any frame is changed; the first failing white balance,
// defect correction, inverse white balance or render otherwise. The
// caller's frames are modified in place.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "knifebase/ThreadPool.h"
#include "rir/dng_image_params.h"
#include "rir/status.h"

namespace rir::rawStacking {

class Raw_hdr {
 public:
  Raw_hdr();
  ~Raw_hdr();

  void SetImageParams(const std::vector<DngImageParams>& list);

  // The bracket into `output` (CV_16UC1); with restoreWhiteBalance the
  // output goes back to frame 0's native white balance.
  Status MergeRaw(std::vector<cv::Mat>& frames, cv::Mat& output, bool skipWhiteBalance, bool restoreWhiteBalance);
  // MergeRaw without the restore, the inverse white balance of frame 0's
  // record, then the development chain with default options into `image`.
  Status MergeAndRender(std::vector<cv::Mat>& frames, cv::Mat& image, bool skipWhiteBalance);
  // The same, the merged raw (after the inverse white balance) left in `raw`.
  Status MergeAndRenderRaw(std::vector<cv::Mat>& frames, cv::Mat& raw, cv::Mat& image, bool skipWhiteBalance);

  // One frame into a CV_32FC1 sum of its size and a (rows/2) x (cols/2)
  // weight map: a quad below W adds value x w to the sum and w / ratio to
  // the map (w = weightTable[quad maximum]); a quad at or above W adds value
  // x 1e-4 x ratio and 1e-4. -10 ("size not match", "type not match") leaves
  // both as they were, as does a missing weight table.
  Status GetSumImage32F_rewrite(const cv::Mat& frame, cv::Mat& sum, cv::Mat& weights, float ratio);
  // a / b: the upper median of the counted samples for more than 50, their
  // mean for fewer; 1.0 (logged at W) when none counts.
  float EstimateRatio(const cv::Mat& a, const cv::Mat& b) const;
  Status BuildSum(const std::vector<cv::Mat>& frames, cv::Mat& sum);
  void NormalizeSum(cv::Mat& sum, const cv::Mat& weights, const cv::Mat& fallback);
  void DeghostReference(cv::Mat& sum, const cv::Mat& frame);
  void DeghostDark(cv::Mat& sum, const cv::Mat& dark);
  void ApplyShadowGain(cv::Mat& sum, float ratio, int32_t W) const;

  // Incremental form. BeginSum starts an accumulation with its frame (white
  // balance, defect correction, the weight table of the record's white
  // level); AddFrame adds one (starting the accumulation when none runs).
  Status BeginSum(cv::Mat& frame, const DngImageParams& record);
  Status AddFrame(cv::Mat& frame, const DngImageParams& record);
  // The frame scaled to frame 0's exposure (ratio -1: measured against the
  // reference) into the sum and weight map, its brightest samples kept in
  // `brightest`.
  Status AccumulateWithMax(const cv::Mat& frame, cv::Mat& sum, cv::Mat& weights, cv::Mat brightest, float ratio);
  // Normalise, deghost, lift the shadows, convert; "input error" on
  // standard output and -11 without the four accumulators.
  Status FinishSum(cv::Mat& output, bool restoreWhiteBalance);
  // FinishSum and the development chain; "compute dng hdr error" on
  // standard output for an empty result.
  Status FinishAndRender(cv::Mat& image);
  // A CV_32FC1 image replaced by the CV_16UC1 mapping of its levels whose
  // histogram comes closest to that of a 1 / 2.2 gamma ramp.
  void MatchHistogramToGamma(cv::Mat& image) const;

  // The quad weights for white level W: 1 up to 19W/20, falling to 1e-4 at W.
  static std::vector<float> MakeWeightTable(int32_t W);
  // Row bands of the parallel passes for R rows and n tasks: band =
  // 2 floor(ceil(R / n) / 2) + 2, the last one running to R.
  static std::vector<std::pair<int, int>> TaskBands(int rows, int tasks);
  // The index of the darkest frame: the first largest ratio above 1.0, else 0.
  static int DarkestFrame(const std::vector<float>& ratios);

  std::vector<DngImageParams> params;
  std::vector<float> ratios;
  int32_t whiteLevel = 0;
  int32_t taskCount = 8;
  std::shared_ptr<ThreadPool> pool;
  float maxRatio = 1.0f;
  DngImageParams refParams;
  cv::Mat sum;
  cv::Mat brightest;
  cv::Mat weightSum;
  cv::Mat reference;
  cv::Mat darkest;
  std::vector<float> weightTable;

 private:
  template <class Body>
  void runBands(int rows, const Body& body);
  Status checkBracket(const std::vector<cv::Mat>& frames) const;
  Status prepareFrame(cv::Mat& frame, const DngImageParams& record, bool whiteBalance) const;
  void startAccumulation(const cv::Mat& frame, const DngImageParams& record);
};

}  // namespace rir::rawStacking
