// The seams between the enhancement components and the image algorithms they
// drive: one small interface per component, shaped like the algorithm's own
// streaming calls (0 output present, -20 none yet, -21 end of stream; an empty
// matrix ends the stream). The Make* functions give the real algorithms;
// tests hand a component another algorithm of the same contract.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/status.h"

namespace cor {

class HdrAlgorithm {
 public:
  virtual ~HdrAlgorithm() = default;
  virtual rir::Status open(int32_t computeType, int32_t version) = 0;
  virtual void setStrength(float strength) = 0;
  virtual void setEffectLevel(int32_t level) = 0;
  virtual rir::Status setPixelFormat(int32_t format) = 0;
  virtual rir::Status hdrVideoFrame(const cv::Mat& in, cv::Mat& out) = 0;
};

class DenoiseAlgorithm {
 public:
  virtual ~DenoiseAlgorithm() = default;
  virtual rir::Status open(int32_t computeType) = 0;
  virtual void setDenoiseLevel(float level) = 0;
  virtual rir::Status setPixelFormat(int32_t format) = 0;
  virtual rir::Status denoiseVideoFrame(const cv::Mat& in, std::vector<cv::Mat>& out) = 0;
};

class SuperNightAlgorithm {
 public:
  virtual ~SuperNightAlgorithm() = default;
  virtual rir::Status open(int32_t computeType) = 0;
  virtual rir::Status setPixelFormat(int32_t format) = 0;
  virtual rir::Status setNoiseLevel(float level) = 0;
  virtual rir::Status run(const cv::Mat& in, std::vector<cv::Mat>& out) = 0;
};

class CartoonAlgorithm {
 public:
  virtual ~CartoonAlgorithm() = default;
  virtual rir::Status open(int32_t computeType) = 0;
  virtual void setPixelFormat(int32_t format) = 0;
  virtual rir::Status CartoonFrame(const cv::Mat& in, cv::Mat* out) = 0;
};

class UnderwaterAlgorithm {
 public:
  virtual ~UnderwaterAlgorithm() = default;
  virtual rir::Status Open(int32_t width, int32_t height, int32_t computeType) = 0;
  virtual void SetPixelFormat(int32_t format) = 0;
  virtual rir::Status Process(const cv::Mat& in, cv::Mat& out) = 0;
};

// The vision library's algorithms behind the seams.
std::shared_ptr<HdrAlgorithm> MakeHdrAlgorithm();
std::shared_ptr<DenoiseAlgorithm> MakeDenoiseAlgorithm();
std::shared_ptr<SuperNightAlgorithm> MakeSuperNightAlgorithm();
std::shared_ptr<CartoonAlgorithm> MakeCartoonAlgorithm();
std::shared_ptr<UnderwaterAlgorithm> MakeUnderwaterAlgorithm();

}  // namespace cor
