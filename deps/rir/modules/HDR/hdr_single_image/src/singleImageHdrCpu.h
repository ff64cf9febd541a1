// The CPU back end: the analysis steps of the base at the work size, then the
// colour step of the chosen version over every full-size pixel, in row bands.
#pragma once

#include "hdr_single_image/singleImageHdrBase.h"

namespace rir {

// One row of the first version's colour rule over pixels [from, to) of a BGRA
// row p, upscaled grey g and E e into o (cn 3 or 4 channels): the vector path
// and its scalar twin, which give the same bytes.
void enhanceRowV1(const uint8_t* p, const uint8_t* g, const float* e, uint8_t* o, int cols, int cn, float keep,
                  float w);
void enhanceRowV1Scalar(const uint8_t* p, const uint8_t* g, const float* e, uint8_t* o, int from, int to,
                        int cn, float keep, float w);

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
  // First version, in two passes (the reference form): per pixel and channel
  // the ratio r = x / (Y + 1), Y the upscaled grey, into bgraRatio_; then
  // v = (int)((Eu + 1) r), blended with x by effectWeight_.
  void calcReflect();
  void applyEnhance(const cv::Mat& src, cv::Mat& out);
  // The same arithmetic in one pass with the ratios kept in registers, on a
  // vector path beside its scalar twin; the same bytes as the two passes.
  void applyEnhanceFused(const cv::Mat& src, cv::Mat& out);
  // Second version up to the colour step: bgraFull_, the grey levels and E.
  void calcEnhancedGrayV2(const cv::Mat& src);
  // Second version: one common gain per pixel, held back on saturated colours
  // and rolled off in the highlights.
  void applyEnhanceV2(const cv::Mat& src, cv::Mat& out);
  // The colour step's output for dst: dst itself for BGR24 and BGRA32, the
  // BGRA work image for YUV420.
  cv::Mat& colourTarget(cv::Mat& dst);
  void finish(cv::Mat& dst);

  cv::Mat bgraRatio_;  // the two-pass form's ratios, CV_32FC3, made on first use
  int32_t algVersion_;

 private:
  cv::Mat grayUp_;     // G0 at full size, 8-bit
  cv::Mat lumUp_;      // E at full size, float
  cv::Mat outBgra_;    // colour result before the YUV420 conversion
};

}  // namespace rir
