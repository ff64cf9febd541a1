// The CPU back end: the analysis steps of the base at the work size, then the
// colour step of the chosen version over every full-size pixel, in row bands.
#pragma once

#include "hdr_single_image/singleImageHdrBase.h"

namespace rir {

class singleImageHdrCpu : public singleImageHdrBase {
 public:
  // algVersion 1 runs the first version, any other value the second.
  explicit singleImageHdrCpu(int32_t algVersion) : algVersion_(algVersion) {}
  ~singleImageHdrCpu() override = default;

  using singleImageHdrBase::hdrImage;
  using singleImageHdrBase::hdrVideoFrame;
  using singleImageHdrBase::init;

  // -10 for a non-positive size.
  Status init(int32_t width, int32_t height) override;
  // src: pixelFormat_ data of the size given to init; dst receives the
  // enhanced image in the same format and size. An empty src gives -21.
  Status hdrImage(const cv::Mat& src, cv::Mat& dst) override;
  Status hdrVideoFrame(const cv::Mat& src, cv::Mat& dst) override;

 protected:
  Status hdrImageV1(const cv::Mat& src, cv::Mat& dst);
  Status hdrImageV2(const cv::Mat& src, cv::Mat& dst);
  // First version: per pixel and channel x / (Y + 1), Y the upscaled grey.
  void calcReflect();
  // First version: v = (int)((Eu + 1) r), blended with x by effectWeight_.
  void applyEnhance(const cv::Mat& src, cv::Mat& out);
  // Second version: E kept between the grey and the grey's own bound in the shadows.
  void clampDarkGray();
  // Second version: one common gain per pixel, held back on saturated colours
  // and rolled off in the highlights.
  void applyEnhanceV2(const cv::Mat& src, cv::Mat& out);
  // The colour step's output for dst: dst itself for BGR24 and BGRA32, the
  // BGRA work image for YUV420.
  cv::Mat& colourTarget(cv::Mat& dst);
  void finish(cv::Mat& dst);

  cv::Mat bgraRatio_;  // first version, CV_32FC3, full size
  int32_t algVersion_;

 private:
  cv::Mat grayUp_;     // G0 at full size, 8-bit
  cv::Mat lumUp_;      // E at full size, float
  cv::Mat outBgra_;    // colour result before the YUV420 conversion
};

}  // namespace rir
