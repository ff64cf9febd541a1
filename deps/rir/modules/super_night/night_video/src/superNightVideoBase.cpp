/*
 * Computes how much to brighten each part of a frame and converts frames between the configured
 * pixel format and the working BGR or BGRA form. computeGainMap shrinks the frame, makes a
 * brighter and a darker copy by table, fuses the three by how well each is exposed, and relates
 * the fused tone to the original grey. The converters take size and format from init and
 * setPixelFormat. Member buffers are reused from call to call, so one object serves one
 * computation at a time.
 */
#include "rir/superNightVideoBase.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "isp/exposure_weight.h"
#include "isp/fusion_tone_map.h"
#include "llog/llog.h"

namespace rir {

// Three entries each, for the original, bright and dark exposures; computeGainMap indexes them
// without resizing.
superNightVideoBase::superNightVideoBase() : exposureWeights_(3), greys_(3) {}

superNightVideoBase::~superNightVideoBase() = default;

Status superNightVideoBase::init(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  gainStrength_ = 0.8f;
  analysisWidth_ = 160;
  analysisHeight_ = 90;
  exposureCentre_ = 80.0f;
  boxFilter_.method_ = 1;
  return Status();
}

Status superNightVideoBase::setPixelFormat(int32_t format) {
  if (format >= kPixelBGR24 && format <= kPixelYUV420) {
    pixelFormat_ = format;
    LLOG(INFO) << "set pixformt:" << PixelFormatName(format);
    return Status();
  }
  LLOG(VERBOSE) << "unsupport pixexl format:" << PixelFormatName(format);
  return Status(kInvalidParam, "unsupport pixel format");
}

void superNightVideoBase::exposureTables(uint8_t bright[256], uint8_t dark[256]) {
  for (int i = 0; i < 256; ++i) {
    const float x = static_cast<float>(i) / 255.0f;
    // The factor 4 limits the lift of the darkest values: 1 becomes 4, not 7, while 10 follows the
    // curve to 33. The dark table squares instead and sends 10 to 0.
    bright[i] = static_cast<uint8_t>(static_cast<int>(std::min(4.0f * i, 255.0f * std::pow(x, 0.625f))));
    dark[i] = static_cast<uint8_t>(static_cast<int>(255.0f * std::pow(x, 2.0f)));
  }
}

void superNightVideoBase::computeGainMap(const cv::Mat& frame, cv::Mat& gain) {
  if (frame.empty()) return;
  const cv::Size analysisSize(analysisWidth_, analysisHeight_);
  cv::resize(frame, analysis_, analysisSize, 0, 0, cv::INTER_AREA);
  // Built once on first use and shared by all objects; the tables depend on no member.
  static const cv::Mat tables = [] {
    cv::Mat t(2, 256, CV_8UC1);
    exposureTables(t.ptr<uint8_t>(0), t.ptr<uint8_t>(1));
    return t;
  }();
  cv::LUT(analysis_, tables.row(0), brightened_);
  cv::LUT(analysis_, tables.row(1), darkened_);

  const cv::Mat* exposures[3] = {&analysis_, &brightened_, &darkened_};
  for (int k = 0; k < 3; ++k) WellExposednessWeight(*exposures[k], exposureWeights_[size_t(k)], exposureCentre_);
  const size_t n = static_cast<size_t>(analysis_.total());
  float* w0 = exposureWeights_[0].ptr<float>();
  float* w1 = exposureWeights_[1].ptr<float>();
  float* w2 = exposureWeights_[2].ptr<float>();
  for (size_t i = 0; i < n; ++i) {
    // Scales the three weights of a pixel to a sum of 1, so the fusion is a weighted mean.
    const float sum = w0[i] + w1[i] + w2[i];
    w0[i] /= sum;
    w1[i] /= sum;
    w2[i] /= sum;
  }
  const int toGrey = frame.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY;
  for (int k = 0; k < 3; ++k) cv::cvtColor(*exposures[k], greys_[size_t(k)], toGrey);

  boxFilter_.method_ = 1;
  boxFilter_.Run(greys_, exposureWeights_, fused_);
  float lo = 0.0f, hi = 255.0f;
  TailLevels(fused_, 0.001f, 0.001f, lo, hi);
  StretchTones(fused_, 64.0f, 192.0f, lo, hi);

  // The pedestal keeps the divisor away from 0 in black areas and so holds the gain down. With s =
  // 0.8 it is 51: a grey of 20 fused to 100 gives 131 / 67, about 1.955, and the CPU gain step
  // with k = 63.75 then turns 20 into 100.
  const float s = gainStrength_, pedestal = (1.0f - s) * 255.0f;
  gainSmall_ = cv::Mat::zeros(analysisSize, CV_32FC1);
  const float* f = fused_.ptr<float>();
  const uint8_t* g = greys_[0].ptr<uint8_t>();
  float* out = gainSmall_.ptr<float>();
  for (size_t i = 0; i < n; ++i)
    out[i] = (s * f[i] + pedestal) / std::max(s * static_cast<float>(g[i]) + pedestal, 1.0f);
  // The small map is enlarged linearly, so the gain changes smoothly between analysis pixels.
  cv::resize(gainSmall_, gain, frame.size(), 0, 0, cv::INTER_LINEAR);
}

namespace {

int refuseFormat() {
  LLOG(VERBOSE) << "input image format is not illeagal!";
  return -1;
}

}  // namespace

int superNightVideoBase::convertImgToBGR(cv::Mat& frame) {
  if (frame.empty()) return 0;
  switch (pixelFormat_) {
    case kPixelBGR24:
      cv::resize(frame, frame, cv::Size(width_, height_), 0, 0, cv::INTER_LINEAR);
      return 0;
    case kPixelBGRA32:
      cv::resize(frame, frame, cv::Size(width_, height_), 0, 0, cv::INTER_LINEAR);
      cv::cvtColor(frame, frame, cv::COLOR_BGRA2BGR);
      return 0;
    case kPixelYUV420:
      // The I420 matrix stacks luma and chroma, so its target has height * 3 / 2 rows, 1620 for a
      // height of 1080.
      cv::resize(frame, frame, cv::Size(width_, height_ * 3 / 2), 0, 0, cv::INTER_LINEAR);
      cv::cvtColor(frame, frame, cv::COLOR_YUV2BGR_I420);
      return 0;
    default:
      return refuseFormat();
  }
}

// Converts the format only: the result keeps the working size, whatever size the input had.
int superNightVideoBase::convertBGRToImg(cv::Mat& frame) {
  if (frame.empty()) return 0;
  switch (pixelFormat_) {
    case kPixelBGR24:
      return 0;
    case kPixelBGRA32:
      cv::cvtColor(frame, frame, cv::COLOR_BGR2BGRA);
      return 0;
    case kPixelYUV420:
      cv::cvtColor(frame, frame, cv::COLOR_BGR2YUV_I420);
      return 0;
    default:
      return refuseFormat();
  }
}

int superNightVideoBase::convertImgToBGRA(const cv::Mat& input, cv::Mat& output) {
  if (input.empty()) return 0;
  cv::Mat resized;
  switch (pixelFormat_) {
    case kPixelBGR24:
      cv::resize(input, resized, cv::Size(width_, height_), 0, 0, cv::INTER_LINEAR);
      cv::cvtColor(resized, output, cv::COLOR_BGR2BGRA);
      return 0;
    case kPixelBGRA32:
      cv::resize(input, output, cv::Size(width_, height_), 0, 0, cv::INTER_LINEAR);
      return 0;
    case kPixelYUV420:
      cv::resize(input, resized, cv::Size(width_, height_ * 3 / 2), 0, 0, cv::INTER_LINEAR);
      cv::cvtColor(resized, output, cv::COLOR_YUV2BGRA_I420);
      return 0;
    default:
      return refuseFormat();
  }
}

int superNightVideoBase::convertBGRAToImg(cv::Mat& frame) {
  if (frame.empty()) return 0;
  switch (pixelFormat_) {
    case kPixelBGR24:
      cv::cvtColor(frame, frame, cv::COLOR_BGRA2BGR);
      return 0;
    case kPixelBGRA32:
      return 0;
    case kPixelYUV420:
      cv::cvtColor(frame, frame, cv::COLOR_BGRA2YUV_I420);
      return 0;
    default:
      return refuseFormat();
  }
}

void superNightVideoBase::smoothChroma(cv::Mat& frame) { smoothBgrChroma(frame, chromaScratch_); }

}  // namespace rir
