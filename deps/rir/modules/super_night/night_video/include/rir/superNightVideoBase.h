// The shared part of every night-video back end: the gain map of a frame
// from a synthetic exposure fusion at 160 x 90, the colour conversions
// between the configured pixel format and the working BGR or BGRA frame, and
// the multi-frame denoiser that follows the brightening.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "isp/multi_scale_box_filter.h"
#include "rir/nightChroma.h"
#include "rir/sequenceDenoise.h"
#include "rir/status.h"

namespace rir {

class superNightVideoBase {
 public:
  superNightVideoBase();
  virtual ~superNightVideoBase();
  superNightVideoBase(const superNightVideoBase&) = delete;
  superNightVideoBase& operator=(const superNightVideoBase&) = delete;

  // Called once, with the working size (the first non-empty frame's). The
  // base part stores the size, the strength 0.8, the analysis size 160 x 90
  // and the exposure centre 80; it always answers 0.
  virtual Status init(int32_t width, int32_t height);
  // One frame in (an empty one drains), the ready frames appended.
  virtual Status run(cv::Mat& frame, std::vector<cv::Mat>& outFrames) = 0;

  // 2 BGR24, 3 BGRA32, 4 YUV420; anything else -10 "unsupport pixel format".
  Status setPixelFormat(int32_t format);
  void setNoiseLevel(float level) { noiseLevel_ = level; }

  // The gain map (CV_32FC1, the frame's size) of an 8-bit BGR or BGRA frame;
  // an empty frame does nothing.
  void computeGainMap(const cv::Mat& frame, cv::Mat& gain);
  // Between the pixel format and BGR or BGRA at the working size; 0, or -1
  // (logged) for a format outside 2 .. 4. An empty frame is left alone.
  int convertImgToBGR(cv::Mat& frame);
  int convertBGRToImg(cv::Mat& frame);
  int convertImgToBGRA(const cv::Mat& input, cv::Mat& output);
  int convertBGRAToImg(cv::Mat& frame);
  // The chroma smoothing of the night photo on a BGR frame (no processing
  // path uses it).
  void smoothChroma(cv::Mat& frame);

  // The bright and dark exposure tables of the analysis.
  static void exposureTables(uint8_t bright[256], uint8_t dark[256]);

  float noiseLevel() const { return noiseLevel_; }
  float gainStrength() const { return gainStrength_; }
  int32_t pixelFormat() const { return pixelFormat_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const sequenceDenoise& denoiser() const { return denoiser_; }
  const cv::Mat& fused() const { return fused_; }

 protected:
  sequenceDenoise denoiser_;
  float noiseLevel_ = 3.0f;
  float gainStrength_ = 0.8f;
  int32_t analysisWidth_ = 160;
  int32_t analysisHeight_ = 90;
  cv::Mat analysis_, brightened_, darkened_;
  std::vector<cv::Mat> exposureWeights_;
  float exposureCentre_ = 80.0f;
  std::vector<cv::Mat> greys_;
  MultiScaleBoxFilter boxFilter_;
  cv::Mat fused_, gainSmall_;
  cv::Mat gainFull_;
  NightChromaScratch chromaScratch_;
  int32_t pixelFormat_ = kPixelBGR24;
  int32_t width_ = 1920;
  int32_t height_ = 1080;
};

}  // namespace rir
