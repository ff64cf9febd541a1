// A detector that answers a picture it has lately been given from its
// memory: the inner detector's code and detections for the same bytes (size,
// type and every pixel) and the same suppression flag, without running the
// network again. Two trackers that look at the same frames through one such
// detector cost one network run a picture.
//
// Not for use from two threads at once.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>

#include "bva/detect/object_detection.h"

namespace bva {

class RememberingDetector : public Detector {
 public:
  // Keeps the last `capacity` pictures (at least one) with their answers.
  RememberingDetector(std::shared_ptr<Detector> inner, size_t capacity);
  int GetStatus() const override { return inner_ ? inner_->GetStatus() : 1; }
  std::string GetStatusText() const override { return inner_ ? inner_->GetStatusText() : std::string(); }
  std::pair<int, int> GetInputSize() const override {
    return inner_ ? inner_->GetInputSize() : std::pair<int, int>(0, 0);
  }
  int Detect(const cv::Mat& image, std::vector<ObjectDetection>& detections, bool applyNms) override;

  // How many calls the inner detector answered.
  size_t InnerRuns() const { return innerRuns_; }

 private:
  struct Answer {
    cv::Mat image;
    bool applyNms = false;
    int code = 0;
    std::vector<ObjectDetection> detections;
  };
  std::shared_ptr<Detector> inner_;
  size_t capacity_;
  size_t innerRuns_ = 0;
  std::deque<Answer> answers_;
};

}  // namespace bva
