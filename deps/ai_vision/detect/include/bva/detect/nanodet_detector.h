// The NanoDet network detector: the frame in BGR, resized to the network
// input without keeping its aspect ratio and normalised per channel, three
// levels of class scores and distribution-encoded box sides decoded,
// duplicates suppressed and the boxes mapped back into the frame's pixels.
//
// The network answers the 80 COCO classes; the detector reports those of its
// configuration's labels (task 1: person, car and dog as classes 0, 1, 2;
// task 0: all 80), each found by name in the COCO table. It takes the YOLOv3
// configuration as the callers build it (labels, thresholds, session); the
// score threshold is never below kNanodetScoreFloor, since this network's
// class scores are lower than a YOLOv3 objectness and a threshold meant for
// one (0.1) lets clutter through.
//
// Detect codes: 0 success, 2 empty image, 3 neither 3 nor 4 channels,
// 16 an output does not have the shape of its level, 25 feeding or running
// the network failed; a detector whose status is not 0 returns it (26,
// kNotADetectorModel, when the file's declared outputs do not have the
// shapes of the levels).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/detect/object_detection.h"
#include "bva/detect/yolov3_config.h"

namespace bva {

constexpr float kNanodetScoreFloor = 0.35f;

// "nanodet": input "input_1" 1 x 3 x 416 x 416 (BGR); outputs "scores_8",
// "scores_16", "scores_32" (1 x cells x 80, after a sigmoid) and "boxes_8",
// "boxes_16", "boxes_32" (1 x cells x 44: left, top, right, bottom, 11 bins
// each), the cells of each level row by row.
class NanodetDetectionModelDescription : public util::ModelDescription {
 public:
  NanodetDetectionModelDescription();
  static constexpr int kStrides[3] = {8, 16, 32};
  static constexpr int kClasses = 80;
};

// Decoder of one level of the network's output.
class NanodetLevelDecoder {
 public:
  // `classes`: the COCO index of each reported class, in the order of the
  // reported class ids (-1 for a label the network does not know).
  NanodetLevelDecoder(int stride, float scoreThreshold, std::vector<int> classes);
  // Appends class id, box (network-input pixels) and score of every cell
  // whose best reported class reaches the threshold. `scores` holds
  // cells x numClasses values, `boxes` cells x 4 x bins, the cells row by row
  // over a grid of ceil(inputWidth / stride) columns. 16 (nothing appended)
  // when the counts do not fit that grid or the bins are fewer than 2.
  int Decode(int inputWidth, int inputHeight, const float* scores, int scoreCount, int numClasses,
             const float* boxes, int boxCount, std::vector<int>& classIds, std::vector<cv::Rect2d>& rects,
             std::vector<float>& outScores) const;
  // The expected distance of a side from the cell centre, in strides:
  // sum of j x softmax(bins)_j.
  static float ExpectedBin(const float* bins, int count);

 private:
  int stride;
  float score_threshold;
  std::vector<int> classes;
};

// The COCO index of each label (by name), -1 where a label is not a COCO one.
std::vector<int> CocoIndicesOf(const std::vector<std::string>& labels);

class MNNNanodetDetector : public Detector {
 public:
  MNNNanodetDetector(const std::string& modelPath, const Yolov3DetectionConfig& config);
  int GetStatus() const override { return status; }
  int Detect(const cv::Mat& image, std::vector<ObjectDetection>& detections, bool applyNms) override;
  float ScoreThreshold() const { return score_threshold; }

 private:
  int status = 0;
  Yolov3DetectionConfig config;
  float score_threshold;
  std::shared_ptr<NanodetLevelDecoder> decoders[3];
  std::shared_ptr<util::MNNPipeline> pipeline;
};

}  // namespace bva
