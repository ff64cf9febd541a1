// The CPU back ends of image fusion.
//
// MLP: one fused image from a screened Poisson equation on the turned,
// widened panoramas (the left image's gradients above the seam, the right's
// below, a blend in a four-row band), solved by cosine transforms; both ratio
// maps are taken against it.
//
// MGP: the turned panoramas, widened by 3 % on each side, go to the band
// solver (MGP2), which corrects the strip of rows around the seam of each in
// the gradient domain and leaves the rest as it was; each map is taken from a
// corrected image against its uncorrected self. This is the back end the
// render engine's fusion handle runs.
//
// MVC: half the difference of the two images along the seam, spread over the
// frame by inverse-distance weights from the seam points (weighted by how
// well the images agree there), taken from the left image and given to the
// right one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/image_fusion_base.h"

namespace rir {

class ImageFusionMLPCpu : public ImageFusionBase {
 public:
  Status Init(int32_t width, int32_t height) override;
  Status GetRatioMap(cv::InputArray left, cv::InputArray right, cv::OutputArray leftMap,
                     cv::OutputArray rightMap) override;

  // The right-hand side, one CV_32FC1 plane per channel of the widened
  // images.
  void BuildPoissonRhs(const cv::Mat& left, const cv::Mat& right, std::vector<cv::Mat>& planes);
  // Channel k's plane of it.
  void BuildPoissonRhsPlane(const cv::Mat& left, const cv::Mat& right, int k, cv::Mat& plane) const;
  // The solution planes (float) of the right-hand side planes.
  void SolvePoissonPlanes(const std::vector<cv::Mat>& planes, std::vector<cv::Mat>& solutions);
  // The solution as an 8-bit image, rounded and saturated.
  void SolvePoisson(const std::vector<cv::Mat>& planes, cv::Mat& fused);
  // The 8-bit fused image of two widened images: the same bytes as
  // SolvePoisson of BuildPoissonRhs, one float plane a channel at a time.
  void FusePair(const cv::Mat& left, const cv::Mat& right, cv::Mat& fused);

  // Weight of the left image in row r of an image of `rows` rows.
  static float LeftWeight(int r, int rows);
  const cv::Mat& eigenTable() const { return eigenTable_; }
  float eps() const { return eps_; }

 private:
  void buildEigenTable(cv::Size size);
  // The solution of one right-hand side plane, written over it.
  void SolvePlaneInPlace(cv::Mat& plane) const;

  int32_t width_ = 200;
  int32_t height_ = 100;
  float eps_ = 1e-4f;
  float eigenFloor_ = 1e-8f;
  cv::Mat eigenTable_;
  // The turns as fixed-point maps (CV_16SC2 and CV_16UC1).
  cv::Mat fwdMapX_, fwdMapY_, invMapX_, invMapY_;
  cv::Mat rotated_[2];
  cv::Mat extended_[2];
};

class MGP2;

class ImageFusionMGPCpu : public ImageFusionBase {
 public:
  // Sizes the maps and prepares a new band solver for the widened width.
  Status Init(int32_t width, int32_t height) override;
  // -11 before Init; -10 for a pair that is empty, not of the Init size or
  // not 8-bit three-channel (outputs untouched).
  Status GetRatioMap(cv::InputArray left, cv::InputArray right, cv::OutputArray leftMap,
                     cv::OutputArray rightMap) override;

  // (The band solver's steps too.)
  void setOneThread(bool on) override;
  void setWarmStart(bool on) override;
  // Left: the pixels under the turned upper half's samples and the band
  // solver's seam rows; right: the lower half's and the same rows (each
  // sample's bilinear taps and their neighbours, the columns wrapped).
  bool InputsRead(cv::Mat& left, cv::Mat& right) const override;

  // Columns added on each side of a panorama `width` wide: int(width 0.03).
  static int Margin(int32_t width);
  const std::shared_ptr<MGP2>& solver() const { return solver_; }
  const std::vector<cv::Mat>& extended() const { return extended_; }
  const std::vector<cv::Mat>& solved() const { return solved_; }
  const std::vector<cv::Mat>& folded() const { return folded_; }
  const cv::Mat& inverseMapX() const { return invMapX_; }
  const cv::Mat& inverseMapY() const { return invMapY_; }

 private:
  void prepareSolver();

  int32_t width_ = 200;
  int32_t height_ = 100;
  std::shared_ptr<MGP2> solver_;
  bool warmStart_ = false;
  cv::Mat fwdMapX_, fwdMapY_, invMapX_, invMapY_;
  // The same turns as fixed-point maps (CV_16SC2 and CV_16UC1), which the
  // remaps take: OpenCV rounds float maps to these in every call.
  cv::Mat fwdFixed_[2], invFixed_[2];
  cv::Mat rotated_[2];
  std::vector<cv::Mat> extended_{2};
  std::vector<cv::Mat> solved_{2};
  std::vector<cv::Mat> folded_{2};
};

class ImageFusionMVCCpu : public ImageFusionBase {
 public:
  Status Init(int32_t width, int32_t height) override;
  Status GetRatioMap(cv::InputArray left, cv::InputArray right, cv::OutputArray leftMap,
                     cv::OutputArray rightMap) override;

  // The membrane applied to both widened images in place; false (and a
  // complaint on standard output) when they are empty or not three channels.
  bool CorrectSeam(cv::Mat& left, cv::Mat& right);
  // Per column: half the difference of the two images over the rows beside
  // the seam (three channels).
  static std::vector<cv::Vec3f> SeamDifference(const cv::Mat& left, const cv::Mat& right);
  // Per column: how well the two images agree around the seam, 0 .. 1.
  static std::vector<float> SeamSimilarity(const cv::Mat& left, const cv::Mat& right);
  void ComputeMembrane(const std::vector<cv::Vec3f>& difference, const std::vector<float>& similarity);
  void ApplyMembrane(cv::Mat& left, cv::Mat& right) const;

  const cv::Mat& membrane() const { return membrane_; }
  const cv::Mat& distanceTable() const { return distanceTable_; }
  const std::vector<cv::Point>& seamPoints() const { return seamPoints_; }

 private:
  int32_t width_ = 200;
  int32_t height_ = 100;
  std::vector<cv::Point> seamPoints_;
  cv::Mat fwdMapX_, fwdMapY_, invMapX_, invMapY_;
  cv::Mat rotated_[2];
  cv::Mat extended_[2];
  cv::Mat membrane_;
  cv::Mat folded_[2];
  cv::Mat distanceTable_;
};

}  // namespace rir
