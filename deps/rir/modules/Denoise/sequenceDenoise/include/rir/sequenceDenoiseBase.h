// The shared part of every multi-frame denoise back end: the frame stores,
// flow fields, weight table, sizes and settings, the pixel-format conversions
// to and from the stored I420 form, and the dense flows between stored lumas.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/status.h"

namespace rir {

class sequenceDenoiseBase {
 public:
  sequenceDenoiseBase();
  virtual ~sequenceDenoiseBase();
  sequenceDenoiseBase(const sequenceDenoiseBase&) = delete;
  sequenceDenoiseBase& operator=(const sequenceDenoiseBase&) = delete;

  // Mode 1 video stream, 2 image set. Back ends make their own checks and
  // call this part (sizes, weight table, flow buffers), which always
  // answers 0.
  virtual Status init(int32_t width, int32_t height, int32_t mode);
  // An empty frame marks the end of the stream; ready frames are appended.
  virtual Status denoiseVideoFrame(const cv::Mat& frame, std::vector<cv::Mat>& outFrames) = 0;
  // The images may be released once taken over.
  virtual Status denoiseImage(std::vector<cv::Mat>& images, uint32_t refIndex, cv::Mat& output) = 0;

  // 2 BGR24, 3 BGRA32, 4 YUV420; anything else -10 "unsupport pixel format".
  Status setPixelFormat(int32_t format);
  // A value that is not positive (or not a number) stores 0.0001: the table
  // would otherwise hold NaN at a difference of 0.
  void setSigma(float sigma);
  // A value that is not positive is ignored with a warning.
  void setFlowScale(float scale);
  // 0 is ignored with a warning (a window of no frames).
  void setRefCount(uint32_t count);

  // Frame (or image) in the pixel format -> I420 frame and its luma at flow size.
  void convertToYuvImage(const cv::Mat& frame, cv::Mat& yuv, cv::Mat& small);
  // The reference's chroma with the averaged luma, in the pixel format.
  void convertFromYuvImage(const cv::Mat& yuv, const cv::Mat& luma, cv::Mat& output);
  // Flows from the reference's small luma to every other stored one, in
  // full-resolution pixels, one TBB task per flow.
  void computeFlows(int32_t refIndex);
  void computeFlows(int32_t refIndex, const std::deque<cv::Mat>& smallFrames, std::vector<cv::Mat>& flows);
  void computeFlow(const cv::Mat& from, const cv::Mat& to, cv::Mat& flow);
  void buildWeightTable();
  // The 512 weights of sigma: entry j for the difference j - 256.
  static void fillWeightTable(float sigma, std::vector<float>& weights);

  float sigma() const { return sigma_; }
  float flowScale() const { return flowScale_; }
  uint32_t refCount() const { return refCount_; }
  int32_t pixelFormat() const { return pixelFormat_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t flowWidth() const { return flowWidth_; }
  int32_t flowHeight() const { return flowHeight_; }
  const std::vector<float>& weights() const { return weights_; }
  const std::vector<cv::Mat>& flows() const { return flows_; }
  size_t storedFrames() const { return frames_.size(); }

 protected:
  // A frame with pixels (an empty one marks the end of a stream).
  static bool hasPixels(const cv::Mat& frame) { return frame.data && frame.total() > 0 && frame.dims > 0; }
  // The windows the GPU kernels exist for: 5, 7, 8 and 9 frames.
  static bool gpuWindowSupported(uint32_t count) { return count == 5 || count == 7 || count == 8 || count == 9; }
  // Even width and height (the I420 layout of the GPU back ends); logs the
  // refusal at E.
  static bool evenSize(int32_t width, int32_t height);

  // The output for the stored frame in slot r computed on the CPU: flows
  // from r, the other slots warped to it (into `warped`, or into their own
  // luma when `inPlace`, for stores not needed afterwards), the weighted
  // average, the frame in the pixel format appended to outFrames. The CPU
  // back end's reference path, and the GPU back ends' for windows their
  // kernels do not cover (a stream shorter than the window).
  void averageReferenceOnCpu(int32_t r, bool inPlace, std::vector<cv::Mat>& warped, std::vector<cv::Mat>& outFrames);
  // Every stored frame, oldest first, through averageReferenceOnCpu.
  void averageAllOnCpu(std::vector<cv::Mat>& outFrames);

  // The sliding window of the GPU back ends' video streams: frames fill the
  // window (each uploaded as it comes, kEagain until it is full), then the
  // first half of the window goes out; each later frame sends the middle
  // out and takes the oldest slot; the empty frame at the end sends the rest
  // (a stream shorter than the window through averageAllOnCpu), kEof after
  // it. The first failing step's status is returned; the other outputs are
  // still made. The back end's steps are the four below.
  Status slideWindow(const cv::Mat& frame, std::vector<cv::Mat>& outFrames);
  // A new frame (I420) to the device; 0 when uploaded.
  virtual int32_t uploadWindowFrame(const cv::Mat& yuv);
  // The status of a failed upload, with the back end's error code.
  virtual Status uploadFailed() const;
  // The output of window slot a, whose flows are computed.
  virtual Status outputWindowSlot(int32_t a, std::vector<cv::Mat>& outFrames);
  // The output of the middle slot a, then the frame (I420, and its small
  // luma) takes the oldest slot.
  virtual Status outputAndSlide(int32_t a, const cv::Mat& yuv, const cv::Mat& small, std::vector<cv::Mat>& outFrames);

  std::vector<cv::Mat> flows_;
  std::deque<cv::Mat> frames_;
  std::deque<cv::Mat> smallFrames_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t flowWidth_ = 0;
  int32_t flowHeight_ = 0;
  uint32_t refCount_ = 7;
  bool eof_ = false;
  int32_t outputIndex_ = 0;
  float sigma_ = 6.0f;
  std::vector<float> weights_;
  float flowScale_ = 4.0f;
  int32_t pixelFormat_ = kPixelBGR24;

 private:
  cv::Mat merged_;  // the I420 frame converted back to a colour format
  // Working buffers of averageReferenceOnCpu.
  cv::Mat map_;
  cv::Mat averaged_;
  std::vector<cv::Mat> shortWarped_;
};

}  // namespace rir
