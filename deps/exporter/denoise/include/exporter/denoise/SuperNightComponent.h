// cor::SuperNightComponent: night-video enhancement of a clip's frames, on
// the exporter's enhancement thread.
#pragma once

#include <memory>

#include "exporter/denoise/EnhancementAlgorithms.h"
#include "exporter/denoise/QueuedEnhancement.h"

namespace cor {

class SuperNightComponent : public QueuedEnhancement {
 public:
  SuperNightComponent(float noiseLevel, int32_t computeOption);

  // Before Init: the algorithm to drive instead of the vision library's.
  void UseAlgorithm(std::shared_ptr<SuperNightAlgorithm> algorithm) { night_ = std::move(algorithm); }

  std::shared_ptr<Error> Init() override;
  std::shared_ptr<Error> SendUnit(const std::shared_ptr<MediaUnit>& unit) override;
  std::shared_ptr<Error> SendEOF() override;

 private:
  std::shared_ptr<Error> ProcessSuperNightMat(const cv::Mat& in, std::vector<cv::Mat>& out);

  const float noiseLevel_;
  const int32_t computeOption_;
  std::shared_ptr<SuperNightAlgorithm> night_;
  bool ended_ = false;
};

}  // namespace cor
