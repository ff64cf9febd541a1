// The screened-Poisson solver against its equation (OpenCV's five-point
// Laplacian with reflecting borders), against a sparse direct solve of the
// same system, and its eigenvalue map against the closed form.
#include <cmath>
#include <vector>

#include <Eigen/Sparse>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "rir/screened_poisson_solver.h"

namespace {

// The fixed seed makes the noise repeatable, so a size and seed pair names one image. Samples
// start in 0 .. 1 and the blur, a weighted average, keeps them there.
cv::Mat Smooth(int H, int W, uint64_t seed) {
  cv::Mat m(H, W, CV_32FC1);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0.0f, 1.0f);
  cv::GaussianBlur(m, m, cv::Size(5, 5), 1.5);
  return m;
}

// The five fields of I0 = intensity, G = the forward differences of `source`
// (zero on the last column / row), the shifted copies as the HDR merge
// builds them.
std::vector<cv::Mat> FieldsOf(const cv::Mat& intensity, const cv::Mat& source) {
  const int H = source.rows, W = source.cols;
  cv::Mat fx = cv::Mat::zeros(H, W, CV_32FC1), fy = cv::Mat::zeros(H, W, CV_32FC1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // On the last column and row the guard leaves the zeros from the allocation in place. The
      // wrapped differences in ReferenceRhs rely on those zeros.
      if (x + 1 < W) fx.at<float>(y, x) = source.at<float>(y, x + 1) - source.at<float>(y, x);
      if (y + 1 < H) fy.at<float>(y, x) = source.at<float>(y + 1, x) - source.at<float>(y, x);
    }
  cv::Mat fx4, fy5;
  // A shift by +1 moves column x to x + 1 and wraps the last column, all zeros, into column 0. The
  // next call does the same for rows.
  rir::CircularShift(fx, 0, 1, fx4);
  rir::CircularShift(fy, 1, 0, fy5);
  return {intensity.clone(), fx, fy, fx4, fy5};
}

// lambda I0 - div G written out with wrapped backward differences, in double.
cv::Mat ReferenceRhs(const std::vector<cv::Mat>& f, double lambda) {
  const int H = f[0].rows, W = f[0].cols;
  // Reading the shifted copy one column further undoes the shift, so for fields from FieldsOf both
  // terms are the same difference and the mean equals it. At x = W - 1 the index wraps to column
  // 0, which holds the wrapped zero.
  auto gx = [&](int y, int x) { return 0.5 * (f[1].at<float>(y, x) + double(f[3].at<float>(y, (x + 1) % W))); };
  auto gy = [&](int y, int x) { return 0.5 * (f[2].at<float>(y, x) + double(f[4].at<float>((y + 1) % H, x))); };
  cv::Mat rhs(H, W, CV_64FC1);
  // At x = 0 the backward difference reads column W - 1, where gx is zero, so wrapping adds no
  // flux across the border. The same holds for row 0, which is why this right-hand side fits
  // reflecting borders.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      rhs.at<double>(y, x) = lambda * f[0].at<float>(y, x) -
                            (gx(y, x) - gx(y, (x + W - 1) % W) + gy(y, x) - gy((y + H - 1) % H, x));
  return rhs;
}

// The error is relative to b, and the tiny floor avoids a division by zero when b is all zeros.
// cv::norm needs both matrices of one type, hence the conversions at the callers.
double RelativeError(const cv::Mat& a, const cv::Mat& b) {
  return cv::norm(a, b, cv::NORM_L2) / std::max(cv::norm(b, cv::NORM_L2), 1e-30);
}

TEST(ScreenedPoisson, SolutionSatisfiesTheEquationWithReflectingBorders) {
  const cv::Mat i0 = Smooth(48, 64, 1), other = Smooth(48, 64, 2);
  // Intensity and gradients come from unrelated images, so the solver has to balance the two terms
  // and cannot pass by returning its input.
  const auto fields = FieldsOf(i0, other);
  rir::ScreenedPoissonSolver solver;
  cv::Mat u;
  ASSERT_EQ(solver.Solve(fields, u), 0);
  ASSERT_EQ(u.size(), i0.size());
  ASSERT_EQ(u.type(), CV_32FC1);
  const cv::Mat rhs = ReferenceRhs(fields, solver.lambda);
  cv::Mat rhs32, u64, lap;
  rhs.convertTo(rhs32, CV_32F);
  EXPECT_LT(RelativeError(solver.rightHandSide(), rhs32), 1e-5);
  u.convertTo(u64, CV_64F);
  // Aperture 1 selects the plain five-point stencil. BORDER_REFLECT repeats the edge pixel itself,
  // so the difference across the border is zero.
  cv::Laplacian(u64, lap, CV_64F, 1, 1, 0, cv::BORDER_REFLECT);
  const cv::Mat lhs = double(solver.lambda) * u64 - lap;
  EXPECT_LT(RelativeError(lhs, rhs), 1e-3);
}

// When G is the gradient of I0, div G is the Laplacian of I0, so u = I0 satisfies the equation
// exactly, whatever the weight lambda.
TEST(ScreenedPoisson, OwnDifferencesGiveBackTheImage) {
  const cv::Mat i0 = Smooth(40, 56, 3) * 100.0f;
  rir::ScreenedPoissonSolver solver;
  cv::Mat u;
  ASSERT_EQ(solver.Solve(FieldsOf(i0, i0), u), 0);
  EXPECT_LT(RelativeError(u, i0), 1e-3);
}

TEST(ScreenedPoisson, AgreesWithASparseDirectSolve) {
  const int H = 16, W = 16, N = H * W;
  const cv::Mat i0 = Smooth(H, W, 4), other = Smooth(H, W, 5) * 3.0f;
  const auto fields = FieldsOf(i0, other);
  rir::ScreenedPoissonSolver solver;
  cv::Mat u;
  ASSERT_EQ(solver.Solve(fields, u), 0);
  // (lambda - Laplacian) with reflecting borders: a missing neighbour is the
  // pixel itself, so it drops out of the stencil.
  std::vector<Eigen::Triplet<double>> t;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int i = y * W + x;
      // The diagonal gains one per neighbour that exists: lambda + 2 in a corner, lambda + 3 on an
      // edge, lambda + 4 inside. Each row therefore sums to lambda.
      double diag = solver.lambda;
      const int ny[4] = {y - 1, y + 1, y, y}, nx[4] = {x, x, x - 1, x + 1};
      for (int k = 0; k < 4; ++k) {
        if (ny[k] < 0 || ny[k] >= H || nx[k] < 0 || nx[k] >= W) continue;
        diag += 1.0;
        t.emplace_back(i, ny[k] * W + nx[k], -1.0);
      }
      t.emplace_back(i, i, diag);
    }
  Eigen::SparseMatrix<double> A(N, N);
  A.setFromTriplets(t.begin(), t.end());
  const cv::Mat rhs = ReferenceRhs(fields, solver.lambda);
  Eigen::VectorXd b(N);
  // Unknowns are numbered row by row, as in the matrix: i = 17 is row 1, column 1.
  for (int i = 0; i < N; ++i) b[i] = rhs.at<double>(i / W, i % W);
  // The factorisation needs a symmetric matrix. This one is, because each neighbouring pair is
  // entered from both of its pixels.
  Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt(A);
  ASSERT_EQ(ldlt.info(), Eigen::Success);
  const Eigen::VectorXd ref = ldlt.solve(b);
  double num = 0, den = 0;
  for (int i = 0; i < N; ++i) {
    const double d = u.at<float>(i / W, i % W) - ref[i];
    num += d * d;
    den += ref[i] * ref[i];
  }
  EXPECT_LT(std::sqrt(num / den), 1e-3);
}

TEST(ScreenedPoisson, EigenvalueMapMatchesTheClosedForm) {
  for (const cv::Size size : {cv::Size(2, 2), cv::Size(7, 5), cv::Size(64, 48)}) {
    rir::ScreenedPoissonSolver solver;
    cv::Mat map;
    solver.PrepareEigenvalueMap(size, map);
    ASSERT_EQ(map.size(), size);
    ASSERT_EQ(map.type(), CV_32FC1);
    const double lambda = solver.lambda;
    // At (0, 0) both cosines are 1, so 4 - 2 - 2 cancels and lambda alone remains.
    EXPECT_NEAR(map.at<float>(0, 0), lambda, 1e-9) << size;
    double worst = 0;
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) {
        // For the 2 x 2 map, entry (1, 1) has both cosines at pi / 2, giving lambda + 4.
        const double want = lambda + 4 - 2 * std::cos(CV_PI * y / size.height) - 2 * std::cos(CV_PI * x / size.width);
        worst = std::max(worst, std::fabs(map.at<float>(y, x) - want));
        EXPECT_GE(std::fabs(map.at<float>(y, x)), solver.epsilon);
      }
    EXPECT_LT(worst, 1e-6) << size;
  }
}

TEST(ScreenedPoisson, EigenvalueMapIsBuiltOncePerSize) {
  rir::ScreenedPoissonSolver solver;
  cv::Mat map;
  solver.PrepareEigenvalueMap(cv::Size(8, 6), map);
  // The pointer alone would miss a rewrite into the same buffer, so the contents are overwritten
  // with a marker and checked as well.
  const uchar* data = map.data;
  map.setTo(7.0f);  // a map already of the size is left alone
  solver.PrepareEigenvalueMap(cv::Size(8, 6), map);
  EXPECT_EQ(map.data, data);
  EXPECT_EQ(cv::countNonZero(map != 7.0f), 0);
  solver.PrepareEigenvalueMap(cv::Size(10, 6), map);
  EXPECT_EQ(map.size(), cv::Size(10, 6));
  // Finding lambda here instead of the marker 7 shows the values were computed anew for the new
  // width.
  EXPECT_NEAR(map.at<float>(0, 0), solver.lambda, 2e-6);
  // Too small for the stencil: no map.
  for (const cv::Size tiny : {cv::Size(1, 6), cv::Size(6, 1), cv::Size(0, 0)}) {
    // The map still holds the previous result on entry, so an empty one afterwards means it was
    // actively released.
    solver.PrepareEigenvalueMap(tiny, map);
    EXPECT_TRUE(map.empty()) << tiny;
  }

  const cv::Mat i0 = Smooth(8, 8, 6);
  const auto fields = FieldsOf(i0, i0);
  cv::Mat u;
  ASSERT_EQ(solver.Solve(fields, u), 0);
  ASSERT_EQ(solver.Solve(fields, u), 0);
  // The count covers the two Solve calls only; the earlier maps prepared into the caller's matrix
  // do not add to it.
  EXPECT_EQ(solver.eigenvalueMapBuilds(), 1);
  const cv::Mat i1 = Smooth(8, 10, 6);
  ASSERT_EQ(solver.Solve(FieldsOf(i1, i1), u), 0);
  EXPECT_EQ(solver.eigenvalueMapBuilds(), 2);
  EXPECT_EQ(solver.eigenvalueMap().size(), cv::Size(10, 8));
}

TEST(ScreenedPoisson, RefusesBadInputsAndLeavesTheOutput) {
  const cv::Mat i0 = Smooth(8, 8, 7);
  const auto good = FieldsOf(i0, i0);
  struct Case {
    const char* what;
    std::vector<cv::Mat> fields;
  };
  std::vector<Case> cases;
  cases.push_back({"four fields", {good.begin(), good.begin() + 4}});
  auto six = good;
  six.push_back(i0);
  cases.push_back({"six fields", six});
  auto other = good;
  // Assigning to an element replaces that matrix header only, so `good` stays intact for the later
  // cases although the copied vectors share its pixels.
  other[3] = cv::Mat::zeros(8, 10, CV_32FC1);
  cases.push_back({"another size", other});
  auto colour = good;
  colour[2] = cv::Mat::zeros(8, 8, CV_32FC3);
  cases.push_back({"three channels", colour});
  auto dbl = good;
  dbl[0] = cv::Mat::zeros(8, 8, CV_64FC1);
  cases.push_back({"double", dbl});
  // Sizes are width by height. Besides single columns and rows, Solve refuses an odd width (7 x 8)
  // or height (8 x 5), although the eigenvalue map alone accepts 7 x 5.
  for (const cv::Size small : {cv::Size(1, 8), cv::Size(8, 1), cv::Size(7, 8), cv::Size(8, 5)}) {
    const cv::Mat z = cv::Mat::zeros(small, CV_32FC1);
    cases.push_back({"unsupported size", {z, z, z, z, z}});
  }
  for (const auto& c : cases) {
    rir::ScreenedPoissonSolver solver;
    // Size and type differ from a valid result, so even an early allocation of the output before
    // the checks would show up in the pointer.
    cv::Mat out(3, 3, CV_8UC1, cv::Scalar(9));
    const uchar* data = out.data;
    EXPECT_EQ(solver.Solve(c.fields, out), -1) << c.what;
    EXPECT_EQ(out.data, data) << c.what;
    EXPECT_EQ(out.at<uchar>(1, 1), 9) << c.what;
  }
}

TEST(ScreenedPoisson, CircularShiftCases) {
  const cv::Mat row = (cv::Mat_<float>(1, 3) << 1, 2, 3);
  struct Case {
    int dy, dx;
    std::vector<float> want;
  };
  // A shift of -7 on three columns equals -1, and any vertical shift of a single row changes
  // nothing.
  const Case cases[] = {{0, -1, {2, 3, 1}}, {0, 1, {3, 1, 2}}, {0, 3, {1, 2, 3}}, {0, 0, {1, 2, 3}},
                        {0, -7, {2, 3, 1}}, {5, 0, {1, 2, 3}}};
  for (const auto& c : cases) {
    cv::Mat dst;
    rir::CircularShift(row, c.dy, c.dx, dst);
    ASSERT_EQ(dst.size(), row.size());
    for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.at<float>(0, x), c.want[x]) << c.dy << "," << c.dx;
  }
  // Two dimensions, both directions, against the definition; in place too.
  cv::Mat m(5, 7, CV_16UC3);
  cv::randu(m, 0, 60000);
  for (const int dy : {-6, -1, 0, 2, 5})
    for (const int dx : {-8, -3, 0, 1, 7}) {
      cv::Mat dst, inPlace = m.clone();
      rir::CircularShift(m, dy, dx, dst);
      rir::CircularShift(inPlace, dy, dx, inPlace);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
          // The remainder in C++ keeps the sign of the dividend, hence the second step: y = 0, dy
          // = 2 gives -2, then 3, so row 0 comes from row 3.
          const cv::Vec3w want = m.at<cv::Vec3w>(((y - dy) % 5 + 5) % 5, ((x - dx) % 7 + 7) % 7);
          ASSERT_EQ(dst.at<cv::Vec3w>(y, x), want) << dy << "," << dx;
          ASSERT_EQ(inPlace.at<cv::Vec3w>(y, x), want) << dy << "," << dx;
        }
    }
}

}  // namespace
