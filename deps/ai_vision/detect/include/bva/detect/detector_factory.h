// Which detector a model file gets: its model description is read from the
// file's graph. A file with NanoDet's input and six outputs
// (NanodetDetectionModelDescription) is decoded as NanoDet; any other file,
// or one that cannot be read, is taken as the YOLOv3 network
// (Yolov3DetectionModelDescription), so that a YOLOv3 model a user puts in
// the program's data folder is run as before, and a missing file gives the
// YOLOv3 detector's own status.
#pragma once

#include <memory>
#include <string>

#include "bva/detect/object_detection.h"
#include "bva/detect/yolov3_config.h"

namespace bva {

std::shared_ptr<util::ModelDescription> DescribeDetectorModel(const std::string& modelPath);

// The file names of the program's detector networks in a model folder.
inline constexpr const char* kYolov3ModelName = "yolov3_mnasnet05_pcd_32bit.mnn";
inline constexpr const char* kNanodetModelName = "nanodet_coco_416.onnx";

// The detector file of a model folder, as every program picks it: a YOLOv3
// file of the known name (or its ".onnx" twin) a user put there comes
// first; else the NanoDet network the set-up installs; with neither, the
// YOLOv3 name, which then fails to open with the detector's status 20.
std::string DetectorModelIn(const std::string& folder);

// The detector of the file's description, built from the callers' YOLOv3
// configuration (task, labels, thresholds, session).
std::shared_ptr<Detector> CreateObjectDetector(const std::string& modelPath, const Yolov3DetectionConfig& config);

}  // namespace bva
