// The neural raw denoiser: the session, the chosen tile layout and the tile
// loop.
#include "bva/denoiser/raw_denoiser.h"

#include "bva/util/feature_map.h"

namespace bva::denoiser {

// The constructor reports failure only through status_, and process_ exists only when both the
// session and the tile layout could be set up.
MNNRawDenoiser::MNNRawDenoiser(const std::string& modelPath, const RawDenoiserConfig& config)
    : status_(0), config_(config) {
  session_ = std::make_shared<util::MNNPipeline>(modelPath, config_.description, config_.setting);
  if (session_->GetStatus() != 0) {
    status_ = session_->GetStatus();
    return;
  }
  // The second argument, 1, makes FeatureMapToPlanes read outputs sample by sample through At
  // instead of copying the raw buffer.
  switch (config_.processType) {
    case 0: process_ = std::make_shared<VellumRawDenoiserProcess>(config_, 1); break;
    case 1: process_ = std::make_shared<WideRawDenoiserProcess>(config_, 1); break;
    case 2: process_ = std::make_shared<PanoRawDenoiserProcess>(config_, 1); break;
    default: status_ = kRawDenoiseBadProcessType; break;
  }
}

MNNRawDenoiser::~MNNRawDenoiser() = default;

int MNNRawDenoiser::Denoise(const cv::Mat& in, cv::Mat& out) {
  if (in.empty() || !in.data) return kRawDenoiseEmptyInput;
  // An empty process_ means construction stopped early, so status_ holds the session's code or
  // 146.
  if (!process_) return status_;
  std::vector<cv::Mat> tiles;
  const int code = process_->Preprocess(in, tiles, 0);
  if (code != kRawDenoiseOk) return code;

  const util::ModelSpec* spec = config_.description ? &config_.description->GetSpec() : nullptr;
  if (!spec || spec->inputNames.empty() || spec->outputNames.empty()) return kRawDenoiseRunFailed;
  const std::string& input = spec->inputNames[0];
  const std::string& output = spec->outputNames[0];
  std::vector<std::shared_ptr<FeatureMap>> maps;
  // Maps are pushed in tile order because MergeTiles knows a tile's place only by its index. A
  // failed tile returns at once, before out is written.
  for (const cv::Mat& tile : tiles) {
    session_->SetInputData(tile, input, engine::NCHW);
    const int run = session_->Run();
    if (run != 0) return run;
    const engine::Tensor* result = session_->GetOutput(output);
    if (!result) return kRawDenoiseRunFailed;
    maps.push_back(std::make_shared<MNNFeatureMap>(result));
  }
  return process_->Postprocess(in, maps, out);
}

}  // namespace bva::denoiser
