// The YOLOv3 detector's model description and configuration: thresholds,
// session, the built-in label tables and anchor sets, and the two tasks
// (0: the 80 COCO classes, 1: person, car and dog).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bva/util/mnn_pipeline.h"

namespace bva {

class Yolov3DetectionModelDescription : public util::ModelDescription {
 public:
  Yolov3DetectionModelDescription();
};

struct Yolov3LabelTables {
  std::vector<std::string> face_labels;
  std::vector<std::string> person_car_dog_labels;
  std::vector<std::string> person_labels;
  std::vector<std::string> car_labels;
  std::vector<std::string> coco_labels;
  Yolov3LabelTables();
};

// Three (width, height) pairs in input pixels per output layer 0, 1, 2.
struct Yolov3AnchorSets {
  std::vector<std::vector<float>> coco_anchors;
  std::vector<std::vector<float>> person_car_dog_anchors;
  Yolov3AnchorSets();
};

struct Yolov3DetectionConfig {
  float score_threshold = 0.1f;
  float nms_threshold = 0.45f;
  util::SessionSetting session{0, 0, 4};
  std::shared_ptr<util::ModelDescription> description;
  int task = 0;
  std::vector<std::string> labels;
  Yolov3LabelTables label_tables;
  std::vector<std::vector<float>> anchors;
  Yolov3AnchorSets anchor_sets;

  // Any task other than 0 and 1 logs an error and leaves labels and
  // anchors empty.
  explicit Yolov3DetectionConfig(int task);

  std::shared_ptr<util::ModelDescription>& GetDescription() { return description; }
  const std::vector<std::string>& GetLabels() const { return labels; }
  const std::vector<std::vector<float>>& GetAnchors() const { return anchors; }
  // Replaces the labels by the non-empty trimmed lines of a text file; 1 when
  // it cannot be opened (the list is then empty).
  int LoadLabels(const std::string& path);
};

}  // namespace bva
