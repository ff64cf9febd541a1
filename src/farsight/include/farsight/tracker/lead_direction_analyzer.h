// The lead-direction analyzer: the direction the camera travels in, from the
// lens images in grey and the gyro orientation, as one sequence (id 10000).
#pragma once

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "farsight/tracker/abstract_analyzer.h"

namespace cor::autodirection {
class System;
}
namespace orxrender {
class SequenceStabilizer;
}

namespace atelier {

class LeadDirectionAnalyzer : public AbstractAnalyzer {
 public:
  static constexpr int32_t kSequenceId = 10000;
  // Side of the grey lens images handed to the detector.
  static constexpr int kLensSide = 540;

  bool init(const AnalyzerOptions& options) override;
  void analyzeFrame(const std::shared_ptr<cor::VideoSampleGroup>& group, int64_t time) override;
  std::shared_ptr<DetectedObjects> getResult() override;

  void setStabilizer(std::shared_ptr<orxrender::SequenceStabilizer> stabilizer) { stabilizer_ = std::move(stabilizer); }
  const std::shared_ptr<orxrender::SequenceStabilizer>& stabilizer() const { return stabilizer_; }
  // The direction detector made by init (empty before it or after a failed
  // one); it keeps the lens frames of its last instants.
  const std::shared_ptr<cor::autodirection::System>& directionDetector() const { return direction_detector_; }
  // The grey 540 x 540 lens images of one instant: a square frame as it is,
  // a wide frame (two lenses side by side) as its two halves of 1080 x 540,
  // two or more samples the first two.
  static std::vector<cv::Mat> lensImages(const std::shared_ptr<cor::VideoSampleGroup>& group);
  // The same, with the full-size grey rows worked in kept in `rows`.
  static std::vector<cv::Mat> lensImages(const std::shared_ptr<cor::VideoSampleGroup>& group, cv::Mat& rows);

 private:
  AnalyzerOptions options_;
  std::shared_ptr<cor::autodirection::System> direction_detector_;
  std::vector<int64_t> records_;
  std::shared_ptr<orxrender::SequenceStabilizer> stabilizer_;
  cv::Mat grey_rows_;
};

}  // namespace atelier
