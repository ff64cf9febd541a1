// The saliency detector on a network session.
#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "bva/saliency/saliency_detector.h"
#include "bva/util/vision_utils.h"

namespace bva::saliency {

std::shared_ptr<util::ModelDescription> DescribeSaliencyModel(const std::string& modelPath) {
  auto u2netp = std::make_shared<U2netpSaliencyModelDescription>();
  std::vector<std::string> inputs, outputs;
  if (engine::Interpreter::readPorts(modelPath.c_str(), inputs, outputs)) {
    const util::ModelSpec& spec = u2netp->GetSpec();
    const auto has = [](const std::vector<std::string>& names, const std::string& name) {
      return std::find(names.begin(), names.end(), name) != names.end();
    };
    if (has(inputs, spec.inputNames[0]) && has(outputs, spec.outputNames[0])) return u2netp;
  }
  return std::make_shared<SaliencyModelDescription>();
}

MNNFcnSaliencyDetector::MNNFcnSaliencyDetector(const std::string& modelPath, const SaliencyConfig& config_)
    : config(config_) {
  pipeline = std::make_shared<util::MNNPipeline>(modelPath, config.description, config.setting);
  status = pipeline->GetStatus();
  if (status != 0) return;
  process = std::make_shared<SaliencyProcess>(config);
  // The network runs at the input size its description gives, which may
  // differ from the one its file declares; where the engine cannot give it
  // that size, at the file's.
  const util::ModelSpec& spec = config.description->GetSpec();
  if (spec.inputNames.empty() || spec.inputShapes.empty() || spec.inputShapes[0].size() != 4) return;
  if (pipeline->ResizeInputs({spec.inputShapes[0]}, {spec.inputNames[0]}) != 0) return;
  const auto inputs = pipeline->GetInputs();
  const auto input = inputs.find(spec.inputNames[0]);
  if (input == inputs.end() || !input->second) return;
  const std::vector<int> shape = input->second->logicalShape();
  if (shape.size() == 4) process->SetInputSize(shape[3], shape[2]);
}

int MNNFcnSaliencyDetector::Detect(const cv::Mat& image, std::vector<SaliencyRegion>& regions) {
  // A detector that could not be built has no session to run.
  if (status != 0 || !process) return status != 0 ? status : 25;
  if (!image.data || image.total() == 0) return 2;
  cv::Mat rgb;
  if (!util::ToRgb(image, rgb)) return 3;
  const util::ModelSpec& spec = config.description->GetSpec();
  if (spec.inputNames.empty() || spec.outputNames.empty()) return 25;
  cv::Mat blob;
  process->Preprocess(rgb, blob);
  pipeline->SetInputData(blob, spec.inputNames[0], engine::NCHW);
  const int rc = pipeline->Run();
  if (rc != 0) return rc;
  MNNFeatureMap output(pipeline->GetOutput(spec.outputNames[0]));
  cv::Mat map;
  const int mapped = process->ToSaliencyMap(output, map);
  if (mapped != 0) return mapped;
  saliencyMap = map.clone();
  return process->FindRegions(rgb, map, regions);
}

}  // namespace bva::saliency
