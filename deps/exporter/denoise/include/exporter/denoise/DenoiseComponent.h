// cor::DenoiseComponent: single-image HDR and temporal denoising of a clip's
// frames, each optional, chained in that order. The HDR runs on the caller's
// thread; the denoising runs on a queue of its own that holds one task, so
// the HDR of a frame overlaps the denoising of the one before. A denoising
// failure stops all further denoising and is returned by the next SendUnit
// and by SendEOF.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "exporter/denoise/EnhancementAlgorithms.h"
#include "exporter/denoise/QueuedEnhancement.h"
#include "jobweaver/DispatchQueue.h"

namespace cor {

class DenoiseComponent : public QueuedEnhancement {
 public:
  DenoiseComponent(bool hdrOn, bool denoiseOn, float hdrStrength, int32_t hdrEffectLevel, int32_t hdrAlgSwitch,
                   float denoiseLevel, int32_t computeOption);
  ~DenoiseComponent() override;

  // Before Init: the algorithms to drive instead of the vision library's
  // (either may be null for the library's own).
  void UseAlgorithms(std::shared_ptr<HdrAlgorithm> hdr, std::shared_ptr<DenoiseAlgorithm> denoise);

  std::shared_ptr<Error> Init() override;
  std::shared_ptr<Error> SendUnit(const std::shared_ptr<MediaUnit>& unit) override;
  std::shared_ptr<Error> SendEOF() override;
  void WaitIdle() override;

 private:
  std::shared_ptr<Error> ProcessHDRMat(const std::shared_ptr<cv::Mat>& in, std::shared_ptr<cv::Mat>& out);
  std::shared_ptr<Error> DispatchDenoiseMat(const std::shared_ptr<cv::Mat>& mat);
  std::shared_ptr<Error> ProcessDenoiseMat(const cv::Mat& in, std::vector<cv::Mat>& out);
  // On the denoise queue: one frame (an empty one drains the denoiser).
  void DenoiseTask(const std::shared_ptr<cv::Mat>& mat);
  void DrainTask();
  // One denoising step and its results handed on; false (the error stored)
  // on a failure.
  bool DenoiseOnce(const cv::Mat& in);
  std::shared_ptr<Error> StoredError() const;
  void StoreError(const std::shared_ptr<Error>& error);

  const bool hdrOn_;
  const bool denoiseOn_;
  const float hdrStrength_;
  const int32_t hdrEffectLevel_;
  const int32_t hdrAlgSwitch_;
  const float denoiseLevel_;
  const int32_t computeOption_;

  std::shared_ptr<HdrAlgorithm> hdr_;
  std::shared_ptr<DenoiseAlgorithm> denoise_;
  std::shared_ptr<knife::DispatchQueue> denoiseQueue_;
  bool hdrEnded_;
  bool denoiseEnded_;  // written only by denoise tasks once the queue exists
  mutable std::mutex errorMutex_;
  std::shared_ptr<Error> storedError_;
};

}  // namespace cor
