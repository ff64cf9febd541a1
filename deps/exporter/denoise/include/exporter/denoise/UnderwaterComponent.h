// cor::UnderwaterComponent: underwater colour correction of a clip's frames,
// on the exporter's enhancement thread. The corrector is opened on the first
// unit, with the size of that unit's matrix (for planar YUV 4:2:0, 3/2 of the
// picture's height), which every later frame must keep.
#pragma once

#include <memory>

#include "exporter/denoise/EnhancementAlgorithms.h"
#include "exporter/denoise/QueuedEnhancement.h"

namespace cor {

class UnderwaterComponent : public QueuedEnhancement {
 public:
  explicit UnderwaterComponent(int32_t computeOption);

  // Before the first unit: the algorithm to drive instead of the vision
  // library's.
  void UseAlgorithm(std::shared_ptr<UnderwaterAlgorithm> algorithm) { injected_ = std::move(algorithm); }

  std::shared_ptr<Error> Init() override { return nullptr; }
  std::shared_ptr<Error> SendUnit(const std::shared_ptr<MediaUnit>& unit) override;
  std::shared_ptr<Error> SendEOF() override;

 private:
  std::shared_ptr<Error> OpenCorrector(const cv::Mat& first);
  std::shared_ptr<Error> ProcessMat(const cv::Mat& in, std::vector<cv::Mat>& out);

  const int32_t computeOption_;
  std::shared_ptr<UnderwaterAlgorithm> injected_;
  std::shared_ptr<UnderwaterAlgorithm> corrector_;
  int32_t pixelFormat_ = 2;
  bool firstFrame_ = true;
  std::shared_ptr<cv::Mat> output_;
  bool ended_ = false;
};

}  // namespace cor
