// The YOLOv3 configuration and its built-in tables.
#include "bva/detect/yolov3_config.h"

#include <array>
#include <string_view>

#include <opencv2/core/utils/logger.hpp>

#include "bva/util/vision_utils.h"

namespace bva {

namespace {

// The category names of the COCO detection dataset, in its order.
constexpr std::array<std::string_view, 80> kCocoLabels = {
    "person",        "bicycle",      "car",           "motorcycle",    "airplane",     "bus",
    "train",         "truck",        "boat",          "traffic light", "fire hydrant", "stop sign",
    "parking meter", "bench",        "bird",          "cat",           "dog",          "horse",
    "sheep",         "cow",          "elephant",      "bear",          "zebra",        "giraffe",
    "backpack",      "umbrella",     "handbag",       "tie",           "suitcase",     "frisbee",
    "skis",          "snowboard",    "sports ball",   "kite",          "baseball bat", "baseball glove",
    "skateboard",    "surfboard",    "tennis racket", "bottle",        "wine glass",   "cup",
    "fork",          "knife",        "spoon",         "bowl",          "banana",       "apple",
    "sandwich",      "orange",       "broccoli",      "carrot",        "hot dog",      "pizza",
    "donut",         "cake",         "chair",         "couch",         "potted plant", "bed",
    "dining table",  "toilet",       "tv",            "laptop",        "mouse",        "remote",
    "keyboard",      "cell phone",   "microwave",     "oven",          "toaster",      "sink",
    "refrigerator",  "book",         "clock",         "vase",          "scissors",     "teddy bear",
    "hair drier",    "toothbrush"};

using AnchorSet = std::array<std::array<float, 6>, 3>;
// Layer 0 is the coarsest grid and carries the largest anchors.
constexpr AnchorSet kCocoAnchors = {{{116, 90, 156, 198, 373, 326},
                                     {30, 61, 62, 45, 59, 119},
                                     {10, 13, 16, 30, 33, 23}}};
// A row holds three width, height pairs in pixels of the 416 x 416 input. The first anchor here,
// 58 x 188, covers 58 / 416 = 0.139 of the input's width before the network's own scaling.
constexpr AnchorSet kPersonCarDogAnchors = {{{58, 188, 119, 254, 238, 326},
                                             {19, 56, 36, 98, 87, 96},
                                             {6, 12, 13, 24, 39, 37}}};

// Row order must survive the conversion, since the detector picks a layer's anchors by index.
std::vector<std::vector<float>> ToLists(const AnchorSet& set) {
  std::vector<std::vector<float>> out;
  for (const auto& layer : set) out.emplace_back(layer.begin(), layer.end());
  return out;
}

}  // namespace

Yolov3DetectionModelDescription::Yolov3DetectionModelDescription() {
  spec.name = "yolov3";
  spec.inputNames = {"img"};
  spec.inputShapes = {{1, 3, 416, 416}};
  // The position in this list is the layer index: it selects the anchor row and the scale 2^k / 32
  // in FeatureMapParser. Reordering the names would decode a grid with another layer's anchors.
  spec.outputNames = {"feature0", "feature1", "feature2"};
  spec.flag = true;
}

// A class id is an index into one of these lists, so their order has to follow the network's class
// channels. The length matters too: 3 labels mean 3 x (3 + 5) = 24 channels per layer, 80 labels
// mean 255.
Yolov3LabelTables::Yolov3LabelTables()
    : face_labels{"face"},
      person_car_dog_labels{"person", "car", "dog"},
      person_labels{"person"},
      car_labels{"car"},
      coco_labels(kCocoLabels.begin(), kCocoLabels.end()) {}

Yolov3AnchorSets::Yolov3AnchorSets()
    : coco_anchors(ToLists(kCocoAnchors)), person_car_dog_anchors(ToLists(kPersonCarDogAnchors)) {}

Yolov3DetectionConfig::Yolov3DetectionConfig(int task_)
    : description(std::make_shared<Yolov3DetectionModelDescription>()), task(task_) {
  if (task == 0) {
    labels = label_tables.coco_labels;
    anchors = anchor_sets.coco_anchors;
  } else if (task == 1) {
    labels = label_tables.person_car_dog_labels;
    anchors = anchor_sets.person_car_dog_anchors;
  } else {
    // Neither labels nor anchors are assigned for another task. The constructor still completes,
    // so the log line is the only sign given here.
    CV_LOG_ERROR(NULL, "yolov3 detection: invalid task type");
  }
}

// Returns 0 on success and 1 when the file cannot be read; the previous labels are gone in both
// cases. The anchors stay as they are. Call it before building an MNNYolov3Detector, whose parsers
// take the label count at construction.
int Yolov3DetectionConfig::LoadLabels(const std::string& path) {
  labels.clear();
  return util::ReadLines(path, labels) ? 0 : 1;
}

}  // namespace bva
