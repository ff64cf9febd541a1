// Screened-Poisson reconstruction: the float image u that minimises
// lambda |u - I0|^2 + |grad u - G|^2, from (lambda - Laplacian) u =
// lambda I0 - div G with reflecting borders, solved in the cosine-transform
// domain (one forward transform, one division by the eigenvalue map, one
// inverse transform).
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace rir {

// dst(y, x) = src((y - dy) mod H, (x - dx) mod W), as up to four rectangle
// copies. dst is (re)created at src's size and type; src and dst may be the
// same image.
void CircularShift(const cv::Mat& src, int dy, int dx, cv::Mat& dst);

class ScreenedPoissonSolver {
 public:
  ScreenedPoissonSolver() = default;

  // fields: exactly five CV_32FC1 matrices of one size, W and H at least 2
  // and even (the cosine transforms take even sizes only):
  //   0 the target intensity I0,
  //   1 forward horizontal differences, (y, x) on the edge x | x + 1,
  //   2 forward vertical differences, (y, x) on the edge y | y + 1,
  //   3 the horizontal field shifted one column right ((y, x + 1) on x | x + 1),
  //   4 the vertical field shifted one row down.
  // Writes the H x W float solution and returns 0; returns -1 and leaves the
  // output alone for any other input.
  int Solve(const std::vector<cv::Mat>& fields, cv::Mat& output);

  // Fills `map` with the eigenvalue map for `size` unless it already holds a
  // map of that size. A width or height below 2 leaves the map empty.
  void PrepareEigenvalueMap(cv::Size size, cv::Mat& map) const;

  // The eigenvalues of (lambda - Laplacian) under the cosine transform,
  // lambda + 4 - 2 cos(pi y / H) - 2 cos(pi x / W) (the transform of the
  // five-point stencil in closed form, in double); magnitudes below epsilon
  // become +-epsilon. Needs W, H >= 2 (else the map is released).
  static void BuildEigenvalueMap(cv::Size size, float lambda, float epsilon, cv::Mat& map);

  // The right-hand side lambda I0 - div G of five valid fields.
  void BuildRightHandSide(const std::vector<cv::Mat>& fields);

  const cv::Mat& rightHandSide() const { return rhs_; }
  const cv::Mat& eigenvalueMap() const { return eigen_; }
  // How often this object has built its eigenvalue map.
  int eigenvalueMapBuilds() const { return eigenBuilds_; }

  float lambda = 1e-4f;
  float epsilon = 1e-8f;

 private:
  cv::Mat gradX_;
  cv::Mat gradY_;
  cv::Mat rhs_;
  cv::Mat dctIn_;
  cv::Mat eigen_;
  cv::Mat spectrum_;
  int eigenBuilds_ = 0;
};

}  // namespace rir
