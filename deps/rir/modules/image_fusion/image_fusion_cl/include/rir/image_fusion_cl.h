// Image fusion on OpenCL: the screened-Poisson (MLP) method with its
// per-pixel work on the device. The rotation map (once, in Init), the turn
// and wrapped widening of both panoramas, and the blended divergence across
// a six-row band at the seam are kernels; the host solves the equation by
// cosine transforms and shapes the ratio maps with the shared operations.
//
// Images are shared-virtual-memory images where the runtime lays an image
// over shared memory and device images otherwise (hpc's one helper); three
// channels are held as four.
//
// Codes: -40 with the failing step's text ("InitOclEnv error!",
// "InitRotationMap error!", "UploadSrcImages error!",
// "RotateAndExtendImages error!", "CalcLaplacian error!",
// "DownloadLaplacian error!", "DownloadExtendImages error!"), outputs
// untouched; -11 before a successful Init; -10 for an empty pair or one of
// another size than Init's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/image_fusion_base.h"
#include "rir/ocl_mem.h"
#include "rir/ocl_session.h"

namespace rir {

class ImageFusionCl : public ImageFusionBase {
 public:
  ImageFusionCl() = default;
  ~ImageFusionCl() override;

  Status Init(int32_t width, int32_t height) override;
  // Inputs: continuous CV_8UC3 host images of the Init size; outputs: the
  // CV_32FC3 ratio maps.
  Status GetRatioMap(cv::InputArray first, cv::InputArray second, cv::OutputArray out1,
                     cv::OutputArray out2) override;

  // The program: kernel name -> OpenCL C text.
  static std::unordered_map<std::string, std::string> KernelSources();
  // Top image's weight on the band rows, with one guard entry on each side.
  static const float kBlendWeights[8];

  // Steps; each returns 0 or the code of the failing OpenCL call.
  int32_t InitOclEnv();
  int32_t InitRotationMap();
  int32_t UploadSrcImages(const cv::Mat& first, const cv::Mat& second);
  int32_t RotateAndExtendImages();
  int32_t CalcLaplacian();
  // quotient = dct / denominators, element by element.
  static void DivideSpectrum(const cv::Mat& dct, const cv::Mat& denominators, cv::Mat& quotient);
  // The denominators of the cosine-domain solve for the widened size.
  void InitPoissonDenominator();
  // The divergence planes solved, merged and rounded into the 8-bit fused
  // image (widened).
  void SolvePoisson(cv::Mat& fused);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t margin() const { return margin_; }
  int32_t extendedWidth() const { return extendedWidth_; }
  int32_t bandTop() const { return bandTop_; }
  int32_t bandBottom() const { return bandBottom_; }
  const std::shared_ptr<oclSession>& session() const { return session_; }
  const cv::Mat& denominators() const { return denominators_; }
  const cv::Mat& divergence() const { return divergence_; }
  const cv::Mat& extendedImage(int k) const { return extendedHost_[k]; }
  // The device's rotation map (x, y of the source per pixel), read back.
  int32_t DownloadRotationMap(bool inverse, cv::Mat& map) const;

 protected:
  // The program Init builds (tests take kernels away or spoil one).
  virtual std::unordered_map<std::string, std::string> ProgramSources() const { return KernelSources(); }
  // The read-back of one device image (tests make one fail).
  virtual int32_t DownloadImage(oclMem& mem, cv::Mat& host) { return mem.downloadImg(host); }

 private:
  void releaseOcl();

  int32_t width_ = 200;
  int32_t height_ = 100;
  int32_t channels_ = 3;
  int32_t margin_ = 20;
  int32_t extendedWidth_ = 240;
  int32_t bandTop_ = 47;
  int32_t bandBottom_ = 52;
  bool ready_ = false;
  bool trySvm_ = true;

  std::shared_ptr<oclSession> session_;
  std::shared_ptr<oclMem> rotationMap_, invRotationMap_;
  std::shared_ptr<oclMem> inputImg_[2];
  std::shared_ptr<oclMem> extendImg_[2];
  std::shared_ptr<oclMem> laplacianMap_;
  std::shared_ptr<oclMem> blendWeight_;

  cv::Mat denominators_;
  std::vector<cv::Mat> spatial_;
  cv::Mat divergence_;
  cv::Mat fused_;
  cv::Mat extendedHost_[2];
  cv::Mat backMapX_, backMapY_;
};

}  // namespace rir
