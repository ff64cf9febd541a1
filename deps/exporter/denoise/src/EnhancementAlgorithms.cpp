/*
 * Adapts five vision-library algorithms to the abstract interfaces through which callers use them.
 * Each adapter holds its library object by value and forwards calls to it, so an opened algorithm
 * and its stream state last exactly as long as the adapter. The adapters sit in an unnamed
 * namespace, so other sources get them through the factory functions at the end and see the
 * interface type alone. Library statuses are passed back as they are, and turning them into errors
 * is left to the caller.
 */
#include "exporter/denoise/EnhancementAlgorithms.h"

#include "hdr_single_image/singleImageHdr.h"
#include "rir/cartoon_style.h"
#include "rir/sequenceDenoise.h"
#include "rir/superNightVideo.h"
#include "rir/underwater_correction.h"

namespace cor {
namespace {

class VisionHdr : public HdrAlgorithm {
 public:
  // Version 2 selects V2 and every other number falls back to V1, so 0, 1 and 3 all open V1
  // instead of being refused.
  rir::Status open(int32_t computeType, int32_t version) override {
    return hdr_.open(static_cast<rir::ComputeType>(computeType),
                     version == 2 ? rir::singleImageHdr::V2 : rir::singleImageHdr::V1);
  }
  void setStrength(float strength) override { hdr_.setDetailBlend(strength); }
  void setEffectLevel(int32_t level) override { hdr_.setEffectLevel(level); }
  rir::Status setPixelFormat(int32_t format) override { return hdr_.setPixelFormat(format); }
  rir::Status hdrVideoFrame(const cv::Mat& in, cv::Mat& out) override { return hdr_.hdrVideoFrame(in, out); }

 private:
  rir::singleImageHdr hdr_;
};

class VisionDenoise : public DenoiseAlgorithm {
 public:
  rir::Status open(int32_t computeType) override { return denoise_.open(computeType); }
  // The level is handed over unscaled as the denoiser's sigma.
  void setDenoiseLevel(float level) override { denoise_.setSigma(level); }
  rir::Status setPixelFormat(int32_t format) override { return denoise_.setPixelFormat(format); }
  // The output is a list because one input need not give one result: a denoiser that holds frames
  // back can return none now and an earlier frame's result on a later call.
  rir::Status denoiseVideoFrame(const cv::Mat& in, std::vector<cv::Mat>& out) override {
    return denoise_.denoiseVideoFrame(in, out);
  }

 private:
  rir::sequenceDenoise denoise_;
};

class VisionSuperNight : public SuperNightAlgorithm {
 public:
  rir::Status open(int32_t computeType) override { return night_.open(computeType); }
  rir::Status setPixelFormat(int32_t format) override { return night_.setPixelFormat(format); }
  rir::Status setNoiseLevel(float level) override { return night_.setNoiseLevel(level); }
  rir::Status run(const cv::Mat& in, std::vector<cv::Mat>& out) override { return night_.run(in, out); }

 private:
  rir::superNightVideo night_;
};

class VisionCartoon : public CartoonAlgorithm {
 public:
  rir::Status open(int32_t computeType) override { return cartoon_.open(computeType); }
  void setPixelFormat(int32_t format) override { cartoon_.setPixelFormat(format); }
  rir::Status CartoonFrame(const cv::Mat& in, cv::Mat* out) override { return cartoon_.CartoonFrame(in, out); }

 private:
  rir::CartoonStyle cartoon_;
};

class VisionUnderwater : public UnderwaterAlgorithm {
 public:
  // Unlike the other adapters, this one needs the frame size to open, so the caller must already
  // know the dimensions of the matrices it will pass to Process.
  rir::Status Open(int32_t width, int32_t height, int32_t computeType) override {
    return corrector_.Open(width, height, static_cast<rir::ComputeType>(computeType));
  }
  void SetPixelFormat(int32_t format) override { corrector_.SetPixelFormat(format); }
  rir::Status Process(const cv::Mat& in, cv::Mat& out) override { return corrector_.ProcessVideoFrame(in, out); }

 private:
  rir::UnderwaterCorrection2 corrector_;
};

}  // namespace

// Each factory call makes a new, unopened algorithm, so two callers never share stream state.
std::shared_ptr<HdrAlgorithm> MakeHdrAlgorithm() { return std::make_shared<VisionHdr>(); }
std::shared_ptr<DenoiseAlgorithm> MakeDenoiseAlgorithm() { return std::make_shared<VisionDenoise>(); }
std::shared_ptr<SuperNightAlgorithm> MakeSuperNightAlgorithm() { return std::make_shared<VisionSuperNight>(); }
std::shared_ptr<CartoonAlgorithm> MakeCartoonAlgorithm() { return std::make_shared<VisionCartoon>(); }
std::shared_ptr<UnderwaterAlgorithm> MakeUnderwaterAlgorithm() { return std::make_shared<VisionUnderwater>(); }

}  // namespace cor
