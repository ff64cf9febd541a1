/*
 * Chooses the engine behind the raw denoiser: the context turns an engine kind into a factory, the
 * factory into a denoiser, and forwards Denoise to it.
 */
#include "bva/denoiser/raw_denoiser.h"

namespace bva::denoiser {

std::shared_ptr<RawDenoiser> CoremlRawDenoiserFactory::Create(const std::string&, const RawDenoiserConfig&) {
  return nullptr;
}

std::shared_ptr<RawDenoiser> MNNRawDenoiserFactory::Create(const std::string& modelPath,
                                                           const RawDenoiserConfig& config) {
  return std::make_shared<MNNRawDenoiser>(modelPath, config);
}

RawDenoiserContext::RawDenoiserContext(const std::string& modelPath, const RawDenoiserConfig& config,
                                       int engineKind) {
  if (engineKind == kCoreml) {
    factory = std::make_shared<CoremlRawDenoiserFactory>();
  } else if (engineKind == kMnn) {
    factory = std::make_shared<MNNRawDenoiserFactory>();
  }
  if (factory) denoiser = factory->Create(modelPath, config);
  // An unknown kind leaves no factory, and the Core ML factory gives nullptr; both end in the same
  // code here.
  status = denoiser ? denoiser->GetStatus() : kRawDenoiseNoDenoiser;
}

int RawDenoiserContext::Denoise(const cv::Mat& in, cv::Mat& out) {
  if (!denoiser) return kRawDenoiseNoDenoiser;
  return denoiser->Denoise(in, out);
}

}  // namespace bva::denoiser
