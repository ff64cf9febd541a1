#include "rir/image_fusion_cpu.h"
#include "rir/mgp2.h"

#include <algorithm>
#include <cmath>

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

bool ImageFusionMGPCpu::InputsRead(cv::Mat& left, cv::Mat& right) const {
  if (fwdMapX_.empty() || !solver_ || fwdMapX_.cols != width_ || fwdMapX_.rows != height_) return false;
  const int W = width_, H = height_, h = H / 2;
  // The band solver reads the seam rows of both turned lenses (its crop's
  // seam strip), and each ratio map the rows of its own half (an odd
  // height's last row with the lower one).
  int seamFirst = h, seamEnd = h;
  if (solver_->isSetUp()) {
    seamFirst = solver_->cropRect().y + solver_->seamRect().y;
    seamEnd = seamFirst + solver_->seamRect().height;
  }
  const cv::Range rows[2] = {cv::Range(0, std::clamp(std::max(h, seamEnd), 0, H)),
                             cv::Range(std::clamp(std::min(h, seamFirst), 0, H), H)};
  cv::Mat* masks[2] = {&left, &right};
  for (int k = 0; k < 2; ++k) {
    cv::Mat& mask = *masks[k];
    mask = cv::Mat::zeros(H, W, CV_8UC1);
    for (int i = rows[k].start; i < rows[k].end; ++i) {
      const float* xs = fwdMapX_.ptr<float>(i);
      const float* ys = fwdMapY_.ptr<float>(i);
      for (int j = 0; j < W; ++j) {
        // The turn samples the lens padded by a column each side (padded
        // column c is the lens's column c - 1, wrapped) bilinearly on its
        // fixed-point grid: the taps' neighbours too.
        const int x0 = int(std::floor(xs[j])) - 1, y0 = int(std::floor(ys[j]));
        for (int y = std::max(y0 - 1, 0); y <= std::min(y0 + 2, H - 1); ++y) {
          uint8_t* row = mask.ptr<uint8_t>(y);
          for (int x = x0 - 1; x <= x0 + 2; ++x) row[((x % W) + W) % W] = 255;
        }
      }
    }
  }
  return true;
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
