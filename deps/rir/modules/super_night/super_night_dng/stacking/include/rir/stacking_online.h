// Online stacking of a raw burst: 16-bit Bayer frames of one scene, fed one
// at a time, merged into one low-noise image.
//
// The first frame is the reference. Every further frame is aligned to it by a
// dense optical flow (DIS, ultrafast preset) between 8-bit brightened greys,
// compared with it pixel by pixel through a white-balanced, tone-curved colour
// difference, and added with a weight that falls to 0 where the difference is
// large, so moving things do not ghost. The reference enters with weight 15;
// the weight of a difference d is 15 for d <= 4, 20 - d up to 19, then 0.
//
//   colour form   AddImage / AddImageFast, GetResult: frames demosaiced to
//                 CV_16UC3 before they are aligned (flow at full size) and
//                 summed; the result is CV_16UC3.
//   raw form      AddImageRaw, GetResultRaw: frames stay mosaics, aligned
//                 plane by plane of the colour filter (flow at half size);
//                 the result is a CV_16UC1 mosaic.
//
// Sums are 32-bit integers and weight sums 16-bit, so a stack holds a few
// thousand frames at most. Where the gathered weight stays low (a region
// that moved), the result leans back to the smoothed reference.
//
// Every operation returns the first failing status of the raw steps it runs
// (its frame is then not added); a frame of another size than the first is
// refused with -10; a result before any frame, or a second result, is -11.
// One caller thread feeds a stack; the row loops run on TBB workers inside
// the calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include "rir/dng_image_params.h"
#include "rir/status.h"

namespace rir {

class StackingOnline {
 public:
  // One lens of the offset text (raw form): its circle in pixels, its 3 x 3
  // rotation (CV_32F) and the horizontal band of the image it covers.
  struct LensRecord {
    float centerX = 0, centerY = 0, radius = 0;
    cv::Mat rotation;
    int32_t x = 0, y = 0, width = 0, height = 0;
  };

  // 0 align by optical flow (default); 1 rotation estimate (no path sets it);
  // 2 no alignment (two-lens offsets in the raw form).
  enum AlignMode : int32_t { kAlignFlow = 0, kAlignRotation = 1, kAlignNone = 2 };

  explicit StackingOnline(const DngImageParams& params);

  // Colour form. The frame (CV_16UC1 mosaic of even size) is changed in
  // place by the defect correction.
  Status AddImage(cv::Mat& frame);
  // The colour form without defect correction, with the Simple demosaic and
  // without the reference exchange at the second frame.
  Status AddImageFast(cv::Mat& frame);
  // CV_16UC3 weighted average; the sums are freed, the stack is finished.
  Status GetResult(cv::Mat& output);

  // Raw form. At the second frame the sharper frame becomes the reference;
  // the caller's matrix then holds the old reference.
  Status AddImageRaw(cv::Mat& frame);
  // Reads the offset text into the lens count, records, type, field of view
  // and alignment mode (called by the first AddImageRaw).
  void ParseOffset();
  // CV_16UC1 weighted average of the raw form; the stack is finished.
  Status GetResultRaw(cv::Mat& output);

  // Colour difference of a reference pixel and a new pixel (three uint16 in
  // BGR order each): the largest of the three tone-curved channel
  // differences.
  uint8_t PixelDifference(const uint16_t* reference, const uint16_t* current) const;
  // The weight of a difference.
  static uint8_t WeightOfDifference(int difference);

  // A gridRows x gridCols CV_32FC2 grid over the image: at each node the
  // pixel at which lens `lens` sees the node's direction turned by R (3 x 3).
  cv::Mat ComputeWarpGrid(const cv::Mat& R, int gridRows, int gridCols, int lens) const;

  // The nearest-neighbour map of a CV_32FC2 flow: (int16)|j + flow x + 0.5|
  // and (int16)|i + flow y + 0.5| per pixel (CV_16SC2; positions left of or
  // above the image are mirrored).
  static void MapFromFlow(const cv::Mat& flow, cv::Mat& map);
  // The accumulation step of the colour form on an aligned frame and its
  // guide (CV_16UC3 of the stack's size each): weight of the guide's
  // difference from the reference guide, added to the weight sums, weight
  // times frame added to the sums. -11 before the first frame, -10 for
  // another size or type.
  Status Accumulate(const cv::Mat& frame, const cv::Mat& guide);

  // Milliseconds of the last colour add: demosaic, flow (grey images, flow
  // and remap) and everything.
  struct StageTimes {
    double demosaic = 0, flow = 0, total = 0;
  };
  const StageTimes& lastTimes() const { return times_; }

  int32_t frameCount() const { return frameCount_; }
  int32_t alignMode() const { return alignMode_; }
  void setAlignMode(int32_t mode) { alignMode_ = mode; }
  int32_t lensCount() const { return lensCount_; }
  int32_t lensType() const { return lensType_; }
  double lensFovDegrees() const { return lensFovDeg_; }
  const std::vector<LensRecord>& lenses() const { return lenses_; }
  const std::string& offsetText() const { return offsetText_; }
  const cv::Mat& referenceGuide() const { return refGuide_; }
  const cv::Mat& weightSum() const { return weightSum_; }

 private:
  Status addColour(cv::Mat& frame, bool fast);
  Status checkFrame(const cv::Mat& frame) const;
  Status brightGrey(const cv::Mat& frame, cv::Mat& grey) const;
  Status halfGrey(const cv::Mat& frame, cv::Mat& grey);
  Status alignByFlow(const cv::Mat& grey, cv::Mat& image);
  Status rawGuide(const cv::Mat& frame, cv::Mat& guide) const;
  void buildWeightTable();
  // The 65536-entry tone tables of the three channels: the tone curve's
  // entry for each raw value, so the difference is six table reads.
  void buildChannelTables();
  // The reference guide through the tone tables, once per reference.
  void toneReference();
  void accumulateColour(const cv::Mat& frame, const cv::Mat& guide);
  void accumulateRaw(const cv::Mat& frame, const cv::Mat& guide);
  void blendLowWeight(cv::Mat& output, const cv::Mat& reference);

  int32_t rows_ = 0;
  int32_t cols_ = 0;
  DngImageParams params_;
  int32_t whiteInt_ = 0;
  cv::Mat refGuide_;
  cv::Mat refTone_;  // refGuide_ through the channels' tone tables (CV_8UC3)
  cv::Mat refRaw_;
  cv::Mat refGrey_;
  cv::Mat sumRgb_;
  cv::Mat weightSum_;
  cv::Mat sumRaw_;
  std::vector<uint8_t> weightTable_;
  std::string offsetText_;
  int32_t alignMode_ = kAlignFlow;
  std::vector<uint8_t> toneLut_;
  int32_t toneSize_ = 0;
  int32_t frameCount_ = 0;
  int32_t lensCount_ = 1;
  std::vector<LensRecord> lenses_;
  int32_t lensType_ = 0;
  double lensFovDeg_ = 0;
  uint16_t black_[3] = {0, 0, 0};  // red, green, blue
  float scale_[3] = {0, 0, 0};
  bool finished_ = false;
  StageTimes times_;

  // The three channels' tone tables one after the other (channel k of the
  // images at k x 65536), with spare bytes for the vector loop's gathers.
  std::vector<uint8_t> channelTone_;
  // Working images, kept between frames so that a frame allocates nothing
  // of its own after the first.
  cv::Mat frameRgb_, grey_, flow_, map_, warped_, guide_, scratch_;
  cv::Ptr<cv::DISOpticalFlow> flowEngine_;
};

}  // namespace rir
