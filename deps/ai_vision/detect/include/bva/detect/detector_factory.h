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

// The detector of the file's description, built from the callers' YOLOv3
// configuration (task, labels, thresholds, session).
std::shared_ptr<Detector> CreateObjectDetector(const std::string& modelPath, const Yolov3DetectionConfig& config);

}  // namespace bva
