// Fits a two-lens offset to matched fisheye points: element k of lens 0's
// list and element k of lens 1's list show the same scene point, and the lens
// centres, radii and angles are changed until both look the same way.
//
// Two solves: robust non-linear least squares over per-lens parameter blocks
// (Huber loss 4, lens 0's angles held, any of the other blocks held by the
// fixed mask), and a fixed 20-step Gauss-Newton solve over nine parameters.
// Lens 0 carries the half turn about its axis: a pixel p of lens i looks
// along L(angles_i, t_i)ᵀ·s(p) with t_0 = 180, t_1 = 0.
//
// Status: 1 after construction and setPoints; a solve sets −1 when it could
// not run (no usable match, a singular system, non-finite parameters, an
// exception) or when an angle of a lens moved further than the solve allows
// (10 degrees least squares, 8 Gauss-Newton). A solve that could not run
// leaves the offset as it was.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "LensOffset/LensOffset.h"
#include "MarkerStitcher/MarkerGeometry.h"

namespace cor {
namespace MarkerOptimizerSpace {

class MarkerOptimizer {
 public:
  using Points = std::vector<cv::Point2f>;

  // Hold-constant bits of the least-squares solve: centre, radius of lens 0;
  // centre, radius, angles of lens 1. Lens 0's angles are always held.
  static constexpr int32_t kFixCentre0 = 0x01;
  static constexpr int32_t kFixRadius0 = 0x04;
  static constexpr int32_t kFixCentre1 = 0x10;
  static constexpr int32_t kFixRadius1 = 0x20;
  static constexpr int32_t kFixAngles1 = 0x40;
  static constexpr double kMaxAngleMove = 10.0;
  static constexpr float kMaxAngleMoveGaussNewton = 8.0f;

  MarkerOptimizer() = default;

  void setOffset(const LensOffset& offset) { offset_ = offset; }
  void setPoints(const std::vector<Points>& points) {
    points_ = points;
    status_ = 1;
  }
  void setFixedMask(int32_t mask) { fixedMask_ = mask; }

  void optimize();
  void optimizeGaussNewton();

  int32_t getOffset(LensOffset& out) const {
    out = offset_;
    return status_;
  }
  int32_t status() const { return status_; }

  // The Gauss-Newton residuals: 3N rows, rows 3k..3k+2 the direction of
  // match k in lens 0 less that in lens 1, with q[i] increased by step.
  cv::Mat computeResiduals(const float q[9], int i, float step) const;
  // M·s(p) of the fisheye pixel p for centre (cx, cy) and radius r.
  cv::Vec3f pixelToSphere(const cv::Point2f& p, float cx, float cy, float r, const cv::Matx33f& M) const;

 private:
  LensOffset offset_;
  std::vector<Points> points_;
  int32_t status_ = 1;
  int32_t fixedMask_ = 0;
  // Set for the Gauss-Newton solve.
  float fov_ = 0.0f;
  int lensType_ = 0;
  cv::Matx33f R0_;
  Points list0_, list1_;
};

// Ring solves for cameras with more than two lenses (Cauchy loss 4, and Huber
// loss 4); they write centres, radii and angles of lenses 0 and 1 mod n back.
// 1, or −1 when the solve could not run (nothing is written then).
int optimizeRing(const std::vector<std::vector<cv::Point2f>>& listsA,
                 const std::vector<std::vector<cv::Point2f>>& listsB, std::vector<FisheyeParams>& lenses,
                 std::vector<FisheyeAngles>& angles);
int optimizeRingHuber(const std::vector<std::vector<cv::Point2f>>& listsA,
                      const std::vector<std::vector<cv::Point2f>>& listsB, std::vector<FisheyeParams>& lenses,
                      std::vector<FisheyeAngles>& angles);
int optimizeRingOnce(const std::vector<std::vector<cv::Point2f>>& listsA,
                     const std::vector<std::vector<cv::Point2f>>& listsB, std::vector<FisheyeParams>& lenses,
                     std::vector<FisheyeAngles>& angles);

}  // namespace MarkerOptimizerSpace
}  // namespace cor
