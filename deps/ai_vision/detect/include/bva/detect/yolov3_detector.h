// The YOLOv3 network detector: the frame in RGB, letterboxed into the network
// input, three output layers decoded, duplicates suppressed and the boxes
// mapped back into the frame's pixels.
//
// Detect codes: 0 success, 2 empty image, 3 neither 3 nor 4 channels,
// 16 an output layer does not have 3 x (classes + 5) channels, 25 feeding or
// running the network failed; a detector whose status is not 0 returns it
// (26, kNotADetectorModel, when the file lacks one of the three layers or
// declares another channel count).
#pragma once

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/detect/object_detection.h"
#include "bva/detect/yolov3_config.h"
#include "bva/util/feature_map.h"

namespace bva {

// Decoder of one output layer.
class FeatureMapParser {
 public:
  FeatureMapParser(int numClasses, int layerIndex, float scoreThreshold, std::vector<float> anchors);
  // Appends class, box (network-input pixels) and score of every candidate
  // whose objectness reaches the threshold. 16 (nothing appended) when the map
  // does not have 3 x (classes + 5) channels or the anchors are short.
  int Parse(int inputWidth, int inputHeight, const FeatureMap& featureMap, std::vector<int>& classIds,
            std::vector<cv::Rect>& boxes, std::vector<float>& scores) const;

 private:
  int num_anchors = 3;
  int layer_index;
  int num_classes;
  float score_threshold;
  std::vector<float> anchors;
};

// The image scaled to fit `targetSize` with its aspect ratio kept, padded with
// grey (127); an image of that size already is returned as it is.
cv::Mat LetterboxImage(const cv::Mat& image, const cv::Size& targetSize, float& scale, float& offsetX,
                       float& offsetY);
// A box of the letterboxed image in the frame's pixels, clipped to it.
cv::Rect2d UnletterboxBox(const cv::Rect2d& box, const cv::Size& frameSize, float scale, float offsetX,
                          float offsetY);

class MNNYolov3Detector : public Detector {
 public:
  MNNYolov3Detector(const std::string& modelPath, const Yolov3DetectionConfig& config);
  int GetStatus() const override { return status; }
  int Detect(const cv::Mat& image, std::vector<ObjectDetection>& detections, bool applyNms) override;

 private:
  int status = 0;
  Yolov3DetectionConfig config;
  std::shared_ptr<FeatureMapParser> parsers[3];
  std::shared_ptr<util::MNNPipeline> pipeline;
};

}  // namespace bva
