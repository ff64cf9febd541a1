// The interface every single-image HDR back end implements, with the state
// they share: the configuration, the work images at the reduced work size
// (longer side 480, both sides even), the weight tables and the analysis
// steps that turn one frame into the enhanced grey image E on the CPU.
//
// The steps derive two further exposures of the work-size grey image (a
// curve-brightened and a detail-boosted one), weight the three by how well
// exposed each pixel is and blend them with Laplacian pyramids. A back end
// then brightens every full-size pixel by a gain taken from E and the grey.
//
// One back end object is driven by one thread at a time; inside a call the
// steps run parallel loops.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/gpu_mem.h"
#include "rir/status.h"

namespace rir {

class singleImageHdr;
struct singleImageHdrInspector;

class singleImageHdrBase {
 public:
  singleImageHdrBase() = default;
  virtual ~singleImageHdrBase() = default;
  singleImageHdrBase(const singleImageHdrBase&) = delete;
  singleImageHdrBase& operator=(const singleImageHdrBase&) = delete;

  // Set-up from the record of a shared source image (the destination is not
  // read). Default: success, nothing done.
  virtual Status init(const GpuMem& src, const GpuMem& dst);
  // Set-up for frames of width x height. Every back end overrides it and calls
  // this one with the work size: it (re)creates the work images and fills the
  // weight tables. Never fails.
  virtual Status init(int32_t width, int32_t height);
  // Default: success, nothing done.
  virtual Status hdrImage(const GpuMem& src, const GpuMem& dst);
  virtual Status hdrImage(const cv::Mat& src, cv::Mat& dst) = 0;
  // Default: -3 "unsupported by this compute type" (a back end that cannot
  // work on GPU memory must not answer as if the frame were done).
  virtual Status hdrVideoFrame(const GpuMem& src, const GpuMem& dst);
  virtual Status hdrVideoFrame(const cv::Mat& src, cv::Mat& dst) = 0;
  // Default: success, nothing done.
  virtual Status SetSharedResource(const std::vector<GpuMem>& src_frame, const GpuMem& dst);
  // Default: success, nothing done.
  virtual Status UpdateSharedResouce(bool flag);

  // 2 BGR24, 3 BGRA32 and 4 YUV420 are taken (-10 "unsupport pixel format"
  // otherwise); the format applies from the next frame.
  Status setPixelFormat(int32_t format);
  // Skin protection; refused with -4 once set up.
  Status SetEnableSkin(bool enable);

  // Work size for frames of width x height: the longer side 480, both even.
  static cv::Size WorkSize(int32_t width, int32_t height);
  // The first version's brightening curve for a grey mean (0..255): it
  // follows 255 atan(k i / 255) / (pi / 2) and rises by at most 4 (soft: 2.5)
  // per level.
  static std::array<uint8_t, 256> BrightenCurve(float mean, int32_t effectLevel);

 protected:
  friend class singleImageHdr;
  friend struct singleImageHdrInspector;  // tests
struct singleImageHdrInspector;

  // The first version's pipeline: fills E. With an empty src the caller has
  // already written G0 (and the skin confidence with skin protection on).
  void calcEnhancedGray(const cv::Mat& src, cv::Mat& bgraOut);
  // The input as full-size BGRA in bgraOut, its work-size grey in gray and,
  // with skin protection on, the skin confidence.
  void toBgraAndGray(const cv::Mat& src, cv::Mat& gray, cv::Mat& bgraOut);
  void calcSkinConfidence(const cv::Mat& smallBgra, cv::Mat& conf);
  // Self-guided filter (43 x 43 boxes, epsilon 0.01) and a bounded detail gain.
  void detailBoost(const cv::Mat& gray, cv::Mat& out);
  void computeFuseWeights(const std::vector<cv::Mat>& levels, std::vector<cv::Mat>& weights);
  void attenuateSkinWeights(std::vector<cv::Mat>& weights, const cv::Mat& skin);
  // Adds the pyramid blend of the three levels into E (zeroed by the caller).
  void fuseLevels(const std::vector<cv::Mat>& levels, const std::vector<cv::Mat>& weights,
                  cv::Mat& fused);
  void normalizeFused(const cv::Mat& gray, cv::Mat& fused);
  void blendDetail(const cv::Mat& detail, cv::Mat& fused);
  // The second version's brightening table and channel spread table.
  void initV2Tables();
  // The second version's E from the grey G0 already in grayLevels_[0]:
  // the brightened and detail-boosted levels, their fusion, then
  // clampDarkGray.
  void enhancedGrayV2FromGray();
  // Second version: E kept between the grey and the grey's own bound in the shadows.
  void clampDarkGray();
  // Full-size BGRA back to pixelFormat_: in place, or into dst.
  void fromBgra(cv::Mat& img);
  void fromBgra(const cv::Mat& bgra, cv::Mat& dst);

  cv::Mat enhancedLum_;                  // E, CV_32FC1, work size
  std::vector<cv::Mat> grayLevels_;      // G0 grey, G1 brightened, G2 detail-boosted (CV_8UC1)
  cv::Mat bgraFull_;                     // the input as 8-bit BGRA, full size
  std::vector<cv::Mat> fuseWeights_;     // W0..W2, CV_32FC1
  std::vector<std::vector<float>> wellExposedLuts_;  // per level, 256 weights
  float detailBlend_ = 0.3f;             // weight of G2 in the first version's E
  float effectWeight_ = 1.0f;            // 1: the enhanced colour only
  int32_t pixelFormat_ = kPixelBGR24;
  int32_t effectLevel_ = kEffectNormal;
  std::vector<uint8_t> brightenLut_;     // second version
  cv::Mat channelGainTable_;             // second version, 256 x 256 CV_32FC1
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t smallWidth_ = 0;
  int32_t smallHeight_ = 0;
  cv::Mat gfInput_, gfMeanI_, gfCorrI_, gfVarI_, gfA_, gfB_, gfMeanA_, gfMeanB_, gfBase_, gfDetail_;
  cv::Mat skinConf_;
  bool enableSkin_ = false;

 private:
  // One level's pyramids and work images, kept between frames.
  struct LevelPyramid {
    std::vector<cv::Mat> image;    // Gaussian pyramid of the grey level, 8-bit
    std::vector<cv::Mat> weight;   // Gaussian pyramid of its weight
    std::vector<cv::Mat> lap;      // Laplacian pyramid, CV_32F
    cv::Mat blurImage, blurWeight, upFloat, collapse, next;
  };
  // One level's weighted pyramid blend, left in p.collapse.
  void fuseOneLevel(const cv::Mat& level, const cv::Mat& weight, LevelPyramid& p);

  std::array<LevelPyramid, 3> pyramids_;
  cv::Mat fullGray_;   // full-size grey before the reduction
  cv::Mat smallBgra_;  // work-size BGRA (skin protection)
  cv::Mat boxScratch_; // I x I before its box filter
};

}  // namespace rir
