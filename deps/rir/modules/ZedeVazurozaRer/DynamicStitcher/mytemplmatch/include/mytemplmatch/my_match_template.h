// Template matching by correlation, with OpenCV's six methods and their
// normalisation, plus a shared-search mode: one search image against many
// equal-size template rectangles cut from a second image. In that mode the
// search image's spectra (tile by tile) and its integral tables are computed
// once per call, and the transform plan once per batch (setNeedPrepare(true)
// before the batch, release() after it). Small 8-bit single-channel
// templates are instead summed directly against the search image, exactly,
// with no transforms and no plan.
//
// An object is not safe for concurrent use; give every thread its own.
// Failures are raised as cv::Exception (code -215 with the condition's text,
// -211 for "the input arrays are too big").
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/core/hal/hal.hpp>

#include <vector>

namespace cor {

class myMatchTemplate {
 public:
  myMatchTemplate() = default;

  // One template against one image. The score map is (H - h + 1) x (W - w + 1)
  // CV_32FC1. When the image is smaller than the template in both dimensions
  // the two swap roles. Needs no plan and leaves the object's state alone.
  void run(cv::InputArray _img, cv::InputArray _templ, cv::OutputArray result, int method);

  // Every rectangle of trects (all of one size) cut from templ, matched against
  // img. results[i] is written in place when it already has the score-map size
  // (and then must be CV_32FC1); otherwise it is created anew.
  void run(cv::InputArray img, cv::InputArray templ, std::vector<cv::Mat>& results,
           const std::vector<cv::Rect>& trects, int method);

  void setNeedPrepare(bool needPrepare) { m_needPrepare = needPrepare; }
  // Shared-search matching of 8-bit single-channel images with small
  // templates sums the products directly, exactly in integers, instead of
  // through the transforms (on by default; off keeps the transform road for
  // every size).
  void setDirect(bool direct) { m_direct = direct; }
  // The direct sums' rows in AVX2 where the processor has it (the default),
  // or their scalar twin; the two give the same sums.
  void setVectorRows(bool vectorRows) { m_vectorRows = vectorRows; }
  // Whether the shared-search run takes the direct sums for this search
  // image and template size.
  bool takesDirect(cv::Size imgSize, cv::Size templSize, int type) const;
  // Frees the plan, the spectra, the scratch buffer and the integral tables
  // (the direct sums' few hundred bytes of scratch stay for the next batch).
  void release();

 private:
  void prepareDFT2D(cv::Size imgSize, cv::Size templSize, int imgType, int templType, int corrType);
  void prepareSearchImgDFT(const cv::Mat& img);
  void updateSearchImgIntegral(const cv::Mat& img);
  void crossCorrWithSameSearchImg(const cv::Mat& templ, cv::Mat& corr);
  void common_matchTemplate(const cv::Mat& img, const cv::Mat& templ, cv::Mat& result, int method, int cn);
  void directCorrelation(const cv::Mat& img, const cv::Mat& templ, cv::Mat& corr);
  void common_matchTemplate_SameSearchImg(const cv::Mat& templ, cv::Mat& result, int method, int cn);

  cv::Ptr<cv::hal::DFT2D> m_templDFT;
  cv::Ptr<cv::hal::DFT2D> m_imgDFT;
  cv::Ptr<cv::hal::DFT2D> m_invDFT;
  cv::Mat m_dftTempl;
  cv::Mat m_dftImg;
  int m_tileCountX = 0;
  int m_tileCountY = 0;
  int m_tileCount = 0;
  cv::Size m_blocksize;
  cv::Size m_dftsz;
  cv::Size m_corrsz;
  cv::Size m_templsz;
  int m_maxDepth = 0;
  int m_sdepth = 0;
  std::vector<uchar> m_buf;
  bool m_needPrepare = false;
  bool m_direct = true;
  bool m_vectorRows = true;
  // The direct sums' template as pairs of 16-bit taps, and one row of sums.
  std::vector<int32_t> m_tapPairs;
  std::vector<int32_t> m_rowSums;
  cv::Mat m_sum;
  cv::Mat m_sqsum;
  cv::Size m_integralSize;
  // Product of one tile's spectra, transformed back in place (one transform size).
  cv::Mat m_workBlock;
};

}  // namespace cor
