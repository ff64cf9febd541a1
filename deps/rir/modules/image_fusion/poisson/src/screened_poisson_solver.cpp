#include "rir/screened_poisson_solver.h"

#include <cmath>
#include <vector>

namespace rir {

void CircularShift(const cv::Mat& src, int dy, int dx, cv::Mat& dst) {
  const int H = src.rows, W = src.cols;
  if (H == 0 || W == 0) {
    dst.create(src.size(), src.type());
    return;
  }
  dy = ((dy % H) + H) % H;
  dx = ((dx % W) + W) % W;
  // Copying rectangles within one buffer would read what it already wrote.
  const cv::Mat source = (dst.data == src.data) ? src.clone() : src;
  dst.create(src.size(), src.type());
  // Source block (rows [r0, r0 + h), cols [c0, c0 + w)) lands at (r0 + dy) mod
  // H, (c0 + dx) mod W.
  const int rows[2][2] = {{0, H - dy}, {H - dy, dy}};    // {start, count}
  const int cols[2][2] = {{0, W - dx}, {W - dx, dx}};
  for (const auto& r : rows) {
    for (const auto& c : cols) {
      if (r[1] <= 0 || c[1] <= 0) continue;
      const cv::Rect from(c[0], r[0], c[1], r[1]);
      const cv::Rect to((c[0] + dx) % W, (r[0] + dy) % H, c[1], r[1]);
      source(from).copyTo(dst(to));
    }
  }
}

void ScreenedPoissonSolver::BuildEigenvalueMap(cv::Size size, float lambda, float epsilon, cv::Mat& map) {
  const int H = size.height, W = size.width;
  if (W < 2 || H < 2) {
    map.release();
    return;
  }
  // The transform of the five-point stencil, taken in closed form: a row
  // term and a column term, each a cosine table. In double: the small
  // eigenvalues (lambda itself at (0, 0)) are differences of numbers near
  // 4, which float would keep to a few digits only, and the solve divides
  // by them. (A 2H x 2W complex transform of the stencil gives the same
  // values at 64 bytes a pixel of scratch.)
  std::vector<double> column(static_cast<size_t>(W));
  for (int x = 0; x < W; ++x) column[x] = 2.0 * std::cos(CV_PI * x / W);
  map.create(H, W, CV_32FC1);
  for (int y = 0; y < H; ++y) {
    const double row = static_cast<double>(lambda) + 4.0 - 2.0 * std::cos(CV_PI * y / H);
    float* m = map.ptr<float>(y);
    for (int x = 0; x < W; ++x) {
      float v = static_cast<float>(row - column[x]);
      if (std::fabs(v) < epsilon) v = v > 0 ? epsilon : -epsilon;
      m[x] = v;
    }
  }
}

void ScreenedPoissonSolver::PrepareEigenvalueMap(cv::Size size, cv::Mat& map) const {
  if (!map.empty() && map.total() != 0 && map.cols == size.width && map.rows == size.height) return;
  BuildEigenvalueMap(size, lambda, epsilon, map);
}

void ScreenedPoissonSolver::BuildRightHandSide(const std::vector<cv::Mat>& f) {
  const int H = f[0].rows, W = f[0].cols;
  cv::Mat shifted;
  CircularShift(f[3], 0, -1, shifted);
  cv::addWeighted(f[1], 0.5, shifted, 0.5, 0.0, gradX_);
  CircularShift(f[4], -1, 0, shifted);
  cv::addWeighted(f[2], 0.5, shifted, 0.5, 0.0, gradY_);
  rhs_.create(H, W, CV_32FC1);
  const float lambda_ = lambda;
  for (int y = 0; y < H; ++y) {
    const float* i0 = f[0].ptr<float>(y);
    const float* gx = gradX_.ptr<float>(y);
    const float* gy = gradY_.ptr<float>(y);
    const float* gyUp = gradY_.ptr<float>(y == 0 ? H - 1 : y - 1);
    float* out = rhs_.ptr<float>(y);
    for (int x = 0; x < W; ++x) {
      const float div = gx[x] - gx[x == 0 ? W - 1 : x - 1] + gy[x] - gyUp[x];
      out[x] = lambda_ * i0[x] - div;
    }
  }
  dctIn_ = rhs_;
}

int ScreenedPoissonSolver::Solve(const std::vector<cv::Mat>& fields, cv::Mat& output) {
  if (fields.size() != 5) return -1;
  const cv::Size size = fields[0].size();
  for (const auto& f : fields) {
    if (f.size() != size || f.type() != CV_32FC1) return -1;
  }
  // The stencil needs two rows and columns; the cosine transforms even sizes.
  if (size.width < 2 || size.height < 2 || (size.width & 1) || (size.height & 1)) return -1;
  BuildRightHandSide(fields);
  if (eigen_.empty() || eigen_.size() != size) {
    BuildEigenvalueMap(size, lambda, epsilon, eigen_);
    ++eigenBuilds_;
  }
  cv::dct(dctIn_, spectrum_, 0);
  cv::divide(spectrum_, eigen_, spectrum_);
  cv::idct(spectrum_, output, 0);
  return 0;
}

}  // namespace rir
