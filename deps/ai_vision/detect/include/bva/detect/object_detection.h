// Detection records and the interface every object detector implements.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/util/mnn_pipeline.h"

namespace bva {

struct ObjectDetection {
  int class_id = -1;
  std::string label;
  float score = 0.f;
  cv::Rect2d box;  // top-left corner and size, in pixels of the detected image
  std::vector<std::string> extra_texts;
  std::vector<int> extra_values;
};

// The status of a detector whose network opened but whose outputs are not
// the ones its decoding reads (names and shapes).
constexpr int kNotADetectorModel = 26;
// Logs (error) that the file is refused for that decoding and why, naming the
// file, and keeps the same text in `statusText`; returns kNotADetectorModel.
int RefuseDetectorModel(const std::string& modelPath, const char* decoding, const std::string& fault,
                        std::string& statusText);

class Detector {
 public:
  virtual ~Detector() = default;
  virtual int GetStatus() const = 0;
  // Why the detector did not open, naming its network file; empty when it
  // opened.
  virtual std::string GetStatusText() const { return statusText; }
  // (width, height) of the first input: entries 3 and 2 of its NCHW shape.
  virtual std::pair<int, int> GetInputSize() const {
    if (spec.inputShapes.empty() || spec.inputShapes[0].size() < 4) return {0, 0};
    return {spec.inputShapes[0][3], spec.inputShapes[0][2]};
  }
  virtual int Detect(const cv::Mat& image, std::vector<ObjectDetection>& detections, bool applyNms) = 0;

 protected:
  util::ModelSpec spec;
  std::string statusText;
};

}  // namespace bva
