/*
 * Reduces a set of grey brackets to five summed planes and solves them for one image. Each bracket
 * is converted to float, split into its intensity and difference planes, and added to the
 * accumulators under its own weight map. The solver runs once, after the last bracket. Nothing
 * here divides by the sum of the weights, so their scale carries into the planes.
 */
#include "mbb_hdr/GradientDomainFusion.h"

#include <opencv2/core.hpp>

#include "rir/screened_poisson_solver.h"

namespace rir {

// Walks the buffers as flat arrays and adds to what is there, so the accumulator must be zeroed
// before the first bracket.
void MultiplyAccumulate(const cv::Mat& a, cv::Mat& accumulator, const cv::Mat& b) {
  const size_t n = a.total() * a.channels();
  const float* pa = a.ptr<float>();
  const float* pb = b.ptr<float>();
  float* acc = accumulator.ptr<float>();
  for (size_t k = 0; k < n; ++k) acc[k] = pa[k] * pb[k] + acc[k];
}

void BuildGradientPlanes(const cv::Mat& image, std::vector<cv::Mat>& planes) {
  const int R = image.rows, C = image.cols;
  planes.resize(5);
  planes[0] = image.clone();
  planes[1] = cv::Mat::zeros(image.size(), image.type());
  planes[2] = cv::Mat::zeros(image.size(), image.type());
  if (C >= 2) {
    cv::Mat dst = planes[1].colRange(0, C - 1);
    // dst is a view of matching size and type, so the differences land in the plane and its last
    // column stays 0. A row 10, 12, 15 gives 2, 3, 0, and the shifted plane 0, 2, 3: the value
    // wrapped round is that zero.
    cv::subtract(image.colRange(1, C), image.colRange(0, C - 1), dst);
  }
  if (R >= 2) {
    cv::Mat dst = planes[2].rowRange(0, R - 1);
    cv::subtract(image.rowRange(1, R), image.rowRange(0, R - 1), dst);
  }
  CircularShift(planes[1], 0, 1, planes[3]);
  CircularShift(planes[2], 1, 0, planes[4]);
}

void FuseGreyGradients(const std::vector<cv::Mat>& greys, const std::vector<cv::Mat>& weights, cv::Mat& output) {
  if (greys.empty() || weights.size() < greys.size()) return;
  const cv::Size size = greys[0].size();
  for (size_t i = 0; i < greys.size(); ++i) {
    if (greys[i].size() != size || weights[i].size() != size || weights[i].type() != CV_32FC1) return;
  }
  // The cosine transforms take even sides only: an odd side gets one
  // replicated row or column, across which every bracket has no gradient.
  const int padX = size.width & 1, padY = size.height & 1;
  const cv::Size solved(size.width + padX, size.height + padY);
  std::vector<cv::Mat> accumulator(5);
  for (cv::Mat& a : accumulator) a = cv::Mat::zeros(solved, CV_32FC1);
  std::vector<cv::Mat> planes;
  for (size_t i = 0; i < greys.size(); ++i) {
    cv::Mat grey, weight;
    greys[i].convertTo(grey, CV_32F, 1.0, 0.0);
    weight = weights[i].isContinuous() ? weights[i] : weights[i].clone();
    if (padX || padY) {
      cv::copyMakeBorder(grey, grey, 0, padY, 0, padX, cv::BORDER_REPLICATE);
      // The larger size forces a new buffer, so the caller's weight map, which `weight` may share,
      // is not changed.
      cv::copyMakeBorder(weight, weight, 0, padY, 0, padX, cv::BORDER_REPLICATE);
    }
    BuildGradientPlanes(grey, planes);
    for (int j = 0; j < 5; ++j) MultiplyAccumulate(planes[j], accumulator[j], weight);
  }
  ScreenedPoissonSolver solver;
  cv::Mat solution;
  // A failed solve leaves `output` as it was; the caller gets no other sign of it.
  if (solver.Solve(accumulator, solution) != 0) return;
  if (padX || padY) {
    // The clone makes the cropped image continuous and lets go of the padded buffer.
    output = solution(cv::Rect(0, 0, size.width, size.height)).clone();
  } else {
    output = solution;
  }
}

}  // namespace rir
