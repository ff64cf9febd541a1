// The neural raw denoiser: a 16-bit Bayer raw, tile by tile through a
// network session, merged back into a raw of the input's size and type.
//
// Construction keeps its result in GetStatus: 0, the session's own status
// (20 when the model file cannot be loaded), or 146 for an unknown process
// type. Denoise returns 0, 2 (empty input), the construction status of a
// denoiser that is not usable, 25 (a network run failed or gave outputs of
// another shape), or the processing codes 142, 145, 147 (see
// raw_denoiser_process.h). The output is written only on success.
#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "bva/denoiser/raw_denoiser_description.h"
#include "bva/denoiser/raw_denoiser_process.h"
#include "bva/util/mnn_pipeline.h"

namespace bva::denoiser {

class Denoiser {
 public:
  virtual ~Denoiser() = default;
};

class RawDenoiser : public Denoiser {
 public:
  virtual int GetStatus() const = 0;
  // `in` and `out` may be the same matrix.
  virtual int Denoise(const cv::Mat& in, cv::Mat& out) = 0;
};

class MNNRawDenoiser : public RawDenoiser {
 public:
  MNNRawDenoiser(const std::string& modelPath, const RawDenoiserConfig& config);
  ~MNNRawDenoiser() override;
  MNNRawDenoiser(const MNNRawDenoiser&) = delete;
  MNNRawDenoiser& operator=(const MNNRawDenoiser&) = delete;

  int GetStatus() const override { return status_; }
  int Denoise(const cv::Mat& in, cv::Mat& out) override;

 private:
  int status_ = 0;
  RawDenoiserConfig config_;
  std::shared_ptr<util::MNNPipeline> session_;
  std::shared_ptr<RawDenoiserProcess> process_;
};

// Makes raw denoisers of one engine.
class RawDenoiserFactory {
 public:
  virtual ~RawDenoiserFactory() = default;
  // An empty pointer when the engine cannot make one.
  virtual std::shared_ptr<RawDenoiser> Create(const std::string& modelPath, const RawDenoiserConfig& config) = 0;
};

// Core ML is not available on this platform: Create always gives none.
class CoremlRawDenoiserFactory : public RawDenoiserFactory {
 public:
  std::shared_ptr<RawDenoiser> Create(const std::string& modelPath, const RawDenoiserConfig& config) override;
};

// MNNRawDenoiser over the network session layer.
class MNNRawDenoiserFactory : public RawDenoiserFactory {
 public:
  std::shared_ptr<RawDenoiser> Create(const std::string& modelPath, const RawDenoiserConfig& config) override;
};

// Result code of a context that has no denoiser.
inline constexpr int kRawDenoiseNoDenoiser = 140;

// The raw denoiser of one engine kind (0 Core ML, 1 MNN; any other kind has
// no factory). GetStatus is the denoiser's own status, or 140 when none
// could be made; Denoise forwards to the denoiser and returns 140 without
// one, touching nothing.
class RawDenoiserContext : public RawDenoiser {
 public:
  enum EngineKind : int { kCoreml = 0, kMnn = 1 };

  RawDenoiserContext(const std::string& modelPath, const RawDenoiserConfig& config, int engineKind);

  int GetStatus() const override { return status; }
  int Denoise(const cv::Mat& in, cv::Mat& out) override;

 private:
  int status = 0;
  std::shared_ptr<RawDenoiser> denoiser;
  std::shared_ptr<RawDenoiserFactory> factory;
};

}  // namespace bva::denoiser
