#include <cmath>

#include <opencv2/imgproc.hpp>

#include "rir/image_fusion_cpu.h"
#include "rir/screened_poisson_solver.h"

namespace rir {

namespace {
constexpr float kQuarterTurn = 1.5707964f;
}

float ImageFusionMLPCpu::LeftWeight(int r, int rows) {
  const int m0 = rows / 2;
  if (r < m0 - 2) return 1.0f;
  if (r > m0 + 1) return 0.0f;
  return 0.2f * static_cast<float>(m0 + 2 - r);
}

Status ImageFusionMLPCpu::Init(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  // The turns kept as the fixed-point maps cv::remap makes of float maps
  // for bilinear sampling anyway (the same bytes out): 6 bytes a pixel
  // instead of 8.
  cv::Mat x, y;
  InitRotationMaps(0, kQuarterTurn, 0, cv::Size(width, height), x, y);
  cv::convertMaps(x, y, fwdMapX_, fwdMapY_, CV_16SC2);
  InitRotationMaps(0, -kQuarterTurn, 0, cv::Size(width, height), x, y);
  cv::convertMaps(x, y, invMapX_, invMapY_, CV_16SC2);
  return Status(kOk);
}

void ImageFusionMLPCpu::BuildPoissonRhsPlane(const cv::Mat& left, const cv::Mat& right, int k, cv::Mat& plane) const {
  const int H = left.rows, W = left.cols, C = left.channels();
  plane.create(H, W, CV_32FC1);
  std::vector<float> weight(H + 2);
  for (int r = -1; r <= H; ++r) weight[r + 1] = LeftWeight(r, H);
  const float eps = eps_;
  auto L = [&](int r, int c) { return static_cast<float>(left.ptr<uint8_t>(r)[c * C + k]); };
  auto R = [&](int r, int c) { return static_cast<float>(right.ptr<uint8_t>(r)[c * C + k]); };
  for (int r = 0; r < H; ++r) {
    const float w = weight[r + 1], wUp = weight[r], wDown = weight[r + 2];
    const float a = (w + wDown) / 2, b = (wUp + w) / 2;
    const int rm = std::max(r - 1, 0), rp = std::min(r + 1, H - 1);
    float* out = plane.ptr<float>(r);
    for (int c = 0; c < W; ++c) {
      const int cm = std::max(c - 1, 0), cp = std::min(c + 1, W - 1);
      const float l = L(r, c), rr = R(r, c);
      const float S = w * l + (1 - w) * rr;
      const float gd = a * (L(rp, c) - l) + (1 - a) * (R(rp, c) - rr);
      const float gu = b * (l - L(rm, c)) + (1 - b) * (rr - R(rm, c));
      const float hx = w * (L(r, cm) + L(r, cp) - 2 * l) + (1 - w) * (R(r, cm) + R(r, cp) - 2 * rr);
      out[c] = eps * S - (gd - gu + hx);
    }
  }
}

void ImageFusionMLPCpu::BuildPoissonRhs(const cv::Mat& left, const cv::Mat& right, std::vector<cv::Mat>& planes) {
  const int C = left.channels();
  planes.assign(C, cv::Mat());
  std::vector<std::future<void>> done;
  for (int k = 0; k < C; ++k) {
    done.push_back(pool_.enqueue([&, k] { BuildPoissonRhsPlane(left, right, k, planes[k]); }));
  }
  for (auto& f : done) f.get();
}

void ImageFusionMLPCpu::buildEigenTable(cv::Size size) {
  // The one eigenvalue table of the screened Poisson equation, as the GPU
  // back ends take it.
  ScreenedPoissonSolver solver;
  solver.lambda = eps_;
  solver.epsilon = eigenFloor_;
  solver.PrepareEigenvalueMap(size, eigenTable_);
}

void ImageFusionMLPCpu::SolvePlaneInPlace(cv::Mat& plane) const {
  // The transforms work in place: one plane of scratch per channel.
  cv::dct(plane, plane);
  cv::divide(plane, eigenTable_, plane);
  cv::idct(plane, plane);
}

void ImageFusionMLPCpu::SolvePoissonPlanes(const std::vector<cv::Mat>& planes, std::vector<cv::Mat>& solutions) {
  // A table built for another size no longer fits the planes.
  if (eigenTable_.size() != planes[0].size()) buildEigenTable(planes[0].size());
  solutions.assign(planes.size(), cv::Mat());
  std::vector<std::future<void>> done;
  for (size_t k = 0; k < planes.size(); ++k) {
    done.push_back(pool_.enqueue([&, k] {
      planes[k].copyTo(solutions[k]);
      SolvePlaneInPlace(solutions[k]);
    }));
  }
  for (auto& f : done) f.get();
}

void ImageFusionMLPCpu::SolvePoisson(const std::vector<cv::Mat>& planes, cv::Mat& fused) {
  std::vector<cv::Mat> solutions;
  SolvePoissonPlanes(planes, solutions);
  cv::Mat merged;
  if (solutions.size() == 1) {
    merged = solutions[0];
  } else {
    cv::merge(solutions, merged);
  }
  merged.convertTo(fused, CV_8U);
}

void ImageFusionMLPCpu::FusePair(const cv::Mat& left, const cv::Mat& right, cv::Mat& fused) {
  const int H = left.rows, W = left.cols, C = left.channels();
  if (eigenTable_.size() != left.size()) buildEigenTable(left.size());
  fused.create(H, W, CV_8UC(C));
  // Each channel's right-hand side is made, solved in place and written
  // into its channel of the 8-bit image (rounded and saturated, as
  // convertTo does) on its own worker: one float plane a channel at a time,
  // never the three planes, their spectra, their solutions and their merge.
  std::vector<std::future<void>> done;
  for (int k = 0; k < C; ++k) {
    done.push_back(pool_.enqueue([&, k] {
      cv::Mat plane;
      BuildPoissonRhsPlane(left, right, k, plane);
      SolvePlaneInPlace(plane);
      for (int r = 0; r < H; ++r) {
        const float* in = plane.ptr<float>(r);
        uint8_t* out = fused.ptr<uint8_t>(r) + k;
        for (int c = 0; c < W; ++c) out[c * C] = cv::saturate_cast<uint8_t>(in[c]);
      }
    }));
  }
  for (auto& f : done) f.get();
}

Status ImageFusionMLPCpu::GetRatioMap(cv::InputArray left, cv::InputArray right, cv::OutputArray leftMap,
                                      cv::OutputArray rightMap) {
  const cv::Mat l = left.getMat(), r = right.getMat();
  Status check = CheckPair(!fwdMapX_.empty(), width_, height_, l, r);
  if (!check.ok()) return check;
  RotateImage(l, fwdMapX_, fwdMapY_, rotated_[0]);
  RotateImage(r, fwdMapX_, fwdMapY_, rotated_[1]);
  ExtendImage(rotated_[0], 0.1f, extended_[0]);
  ExtendImage(rotated_[1], 0.1f, extended_[1]);
  cv::Mat fused;
  FusePair(extended_[0], extended_[1], fused);
  // Each image is let go of once its last step has read it: the float maps
  // that follow are four times their size.
  for (cv::Mat& e : extended_) e.release();
  CropExtendedImageInPlace(fused);
  cv::Mat map1, map2;
  CalcRatioMaps(rotated_[0], rotated_[1], fused, map1, map2);
  for (cv::Mat& t : rotated_) t.release();
  fused.release();
  ShapeRatioMaps(map1, map2, invMapX_, invMapY_);
  leftMap.assign(map1);
  rightMap.assign(map2);
  return Status(kOk);
}

}  // namespace rir
