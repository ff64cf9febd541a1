#include "rir/image_fusion_cpu.h"
#include "rir/mgp2.h"

#include <opencv2/imgproc.hpp>

namespace rir {

namespace {
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kMarginRatio = 0.03f;
}  // namespace

int ImageFusionMGPCpu::Margin(int32_t width) { return static_cast<int>(static_cast<float>(width) * kMarginRatio); }

void ImageFusionMGPCpu::prepareSolver() {
  // A new solver for every size: its strip geometry is fixed by Setup.
  solver_ = std::make_shared<MGP2>(true);
  solver_->Setup(width_ + 2 * Margin(width_), height_, 2, 6.0f, 4);
  solver_->setOneThread(oneThread_);
  solver_->setWarmStart(warmStart_);
}

void ImageFusionMGPCpu::setWarmStart(bool on) {
  warmStart_ = on;
  if (solver_) solver_->setWarmStart(on);
}

void ImageFusionMGPCpu::setOneThread(bool on) {
  ImageFusionBase::setOneThread(on);
  if (solver_) solver_->setOneThread(on);
}

Status ImageFusionMGPCpu::Init(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  InitRotationMaps(0, kQuarterTurn, 0, cv::Size(width, height), fwdMapX_, fwdMapY_);
  InitRotationMaps(0, -kQuarterTurn, 0, cv::Size(width, height), invMapX_, invMapY_);
  cv::convertMaps(fwdMapX_, fwdMapY_, fwdFixed_[0], fwdFixed_[1], CV_16SC2);
  cv::convertMaps(invMapX_, invMapY_, invFixed_[0], invFixed_[1], CV_16SC2);
  prepareSolver();
  extended_.assign(2, cv::Mat());
  solved_.assign(2, cv::Mat());
  folded_.assign(2, cv::Mat());
  return Status(kOk);
}

Status ImageFusionMGPCpu::GetRatioMap(cv::InputArray left, cv::InputArray right, cv::OutputArray leftMap,
                                      cv::OutputArray rightMap) {
  const cv::Mat l = left.getMat(), r = right.getMat();
  // Checked before anything is copied: a pair narrower than the solver's
  // strip would make its band copy throw.
  Status check = CheckPair(!fwdMapX_.empty(), width_, height_, l, r);
  if (!check.ok()) return check;
  if (!solver_) prepareSolver();
  const auto turn = [this](const cv::Mat& image, int k) {
    RotateImage(image, fwdFixed_[0], fwdFixed_[1], rotated_[k]);
    ExtendImage(rotated_[k], kMarginRatio, extended_[k]);
  };
  runForBothMaps(l, [&] { turn(l, 0); }, [&] { turn(r, 1); });
  for (cv::Mat& s : solved_) {
    if (s.size() != extended_[0].size()) s = cv::Mat::zeros(extended_[0].size(), extended_[0].type());
  }
  solver_->Process(extended_[0], extended_[1], solved_[0], solved_[1]);
  for (int k = 0; k < 2; ++k) {
    if (folded_[k].size() != rotated_[k].size() || folded_[k].type() != rotated_[k].type()) {
      folded_[k].create(rotated_[k].size(), rotated_[k].type());
    }
    CropExtendedImage(solved_[k], folded_[k]);
  }
  FinishTwoFused(rotated_[0], rotated_[1], folded_[0], folded_[1], invFixed_[0], invFixed_[1], leftMap, rightMap);
  return Status(kOk);
}

}  // namespace rir
