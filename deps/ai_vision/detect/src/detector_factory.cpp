// The detector of a model file, by the model description its graph matches.
#include "bva/detect/detector_factory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include <opencv2/core/utils/logger.hpp>

#include "bva/detect/nanodet_detector.h"
#include "bva/detect/yolov3_detector.h"

namespace bva {

namespace {

// True when each wanted name occurs among the names, whatever their order. Extra names do not
// matter, and an empty wanted list matches everything.
bool Contains(const std::vector<std::string>& names, const std::vector<std::string>& wanted) {
  return std::all_of(wanted.begin(), wanted.end(), [&names](const std::string& w) {
    return std::find(names.begin(), names.end(), w) != names.end();
  });
}

}  // namespace

int RefuseDetectorModel(const std::string& modelPath, const char* decoding, const std::string& fault,
                        std::string& statusText) {
  statusText = "the network " + modelPath + " is not a " + decoding + " detector: " + fault;
  CV_LOG_ERROR(NULL, statusText);
  return kNotADetectorModel;
}

std::shared_ptr<util::ModelDescription> DescribeDetectorModel(const std::string& modelPath) {
  std::vector<std::string> inputs, outputs;
  // A failed read skips the comparison and falls through to the YOLOv3 description. Only port
  // names are compared here; the shapes are checked later, in the NanoDet detector's constructor.
  if (engine::Interpreter::readPorts(modelPath.c_str(), inputs, outputs)) {
    auto nanodet = std::make_shared<NanodetDetectionModelDescription>();
    const util::ModelSpec& spec = nanodet->GetSpec();
    if (Contains(inputs, spec.inputNames) && Contains(outputs, spec.outputNames)) return nanodet;
  }
  return std::make_shared<Yolov3DetectionModelDescription>();
}

std::string DetectorModelIn(const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path yolov3 = fs::path(folder) / kYolov3ModelName;
  const fs::path nanodet = fs::path(folder) / kNanodetModelName;
  std::error_code ec;
  // The error_code overloads turn a missing folder or an unreadable path into false instead of an
  // exception, so this function still returns a path to open.
  const bool haveYolov3 =
      fs::is_regular_file(yolov3, ec) || fs::is_regular_file(fs::path(yolov3).replace_extension(".onnx"), ec);
  if (!haveYolov3 && fs::is_regular_file(nanodet, ec)) return nanodet.string();
  return yolov3.string();
}

std::shared_ptr<Detector> CreateObjectDetector(const std::string& modelPath, const Yolov3DetectionConfig& config) {
  // The descriptions are built only to compare their names. The configuration is passed on
  // unchanged, and the NanoDet detector sets its own description in its copy, so a description set
  // by the caller does not influence the choice.
  if (DescribeDetectorModel(modelPath)->GetSpec().name == NanodetDetectionModelDescription().GetSpec().name)
    return std::make_shared<MNNNanodetDetector>(modelPath, config);
  return std::make_shared<MNNYolov3Detector>(modelPath, config);
}

}  // namespace bva
