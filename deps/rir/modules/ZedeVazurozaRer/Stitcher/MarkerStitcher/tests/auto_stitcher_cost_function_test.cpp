/*
 * Checks the cost function that compares where two lenses see the same point, from its smallest
 * parts up to a full solve. The early tests cover the lens polynomial, angle reduction, axis
 * rotations and the quartic root finder, and the later ones the pixel-to-direction mapping, the
 * residual, its Jacobian and a Ceres problem. Expected values come mainly from references built
 * here with Eigen: eigenLensRotation, eigenRoots and the forward projection in project. Angles are
 * in degrees unless they go straight into a trigonometric function.
 */
#include "MarkerStitcher/AutoStitcherCostFunction.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <unsupported/Eigen/Polynomials>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Source/LensTables.h"

namespace {

namespace mos = cor::MarkerOptimizerSpace;
using Jet = ceres::Jet<double, 12>;

constexpr double kDeg = M_PI / 180.0;
constexpr int kLensType = 13;  // a fisheye row with c0 ≠ 0 and k4 ≠ 0

Eigen::Matrix3d axisRotation(const Eigen::Vector3d& axis, double degrees) {
  return Eigen::AngleAxisd(degrees * kDeg, axis).toRotationMatrix();
}

// The lens rotation built independently with Eigen.
Eigen::Matrix3d eigenLensRotation(const double e[3], double roll) {
  // The transpose inverts the product, so the result turns lens-frame vectors into world
  // directions and its third column is the lens axis. project relies on this when it applies
  // M.transpose() to a world direction.
  return (axisRotation(Eigen::Vector3d::UnitY(), e[1] + 90.0) * axisRotation(Eigen::Vector3d::UnitZ(), e[2]) *
          axisRotation(Eigen::Vector3d::UnitX(), e[0]) * axisRotation(Eigen::Vector3d::UnitZ(), roll))
      .transpose();
}

// Pixel of a direction in a lens, with the forward polynomial.
struct Pixel {
  float x, y;
};
// Expects a unit direction. The polynomial value is divided by its value at fov / 2, so a
// direction exactly half the field of view off the axis lands at distance radius from the centre.
Pixel project(const Eigen::Vector3d& dir, const Eigen::Matrix3d& M, double cx, double cy, double radius,
              double fov, int lensType) {
  const Eigen::Vector3d v = M.transpose() * dir;
  // The clamp keeps rounding such as 1.0000000000000002 from turning acos into NaN.
  const double theta = std::acos(std::clamp(v.z(), -1.0, 1.0)) / kDeg;
  const double phi = std::atan2(v.y(), v.x());
  const double r = radius * mos::evaluateLensPolynomial(theta, lensType) / mos::evaluateLensPolynomial(fov / 2, lensType);
  return {static_cast<float>(cx + r * std::cos(phi)), static_cast<float>(cy + r * std::sin(phi))};
}

TEST(LensPolynomialTest, EvaluatesTheTableRowAndTheIdentityForUnknownTypes) {
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, kLensType);
  const double a = 73.25;
  EXPECT_DOUBLE_EQ(mos::evaluateLensPolynomial(a, kLensType),
                   c[0] + c[1] * a + c[2] * a * a + c[3] * a * a * a + c[4] * a * a * a * a);
  EXPECT_EQ(mos::evaluateLensPolynomial(a, 200), a);
}

// The sign of the input is kept: -400.25 becomes -40.25, not 319.75. The expected values are
// written as subtractions because the comparison is exact, and 725.3 - 720.0 carries a rounding
// error that the literal 5.3 does not have.
TEST(AngleReductionTest, RemovesWholeTurnsTowardsZero) {
  const struct {
    double in, out;
  } cases[] = {{725.3, 725.3 - 720.0}, {-400.25, -400.25 + 360.0}, {359.9, 359.9}, {370.0, 10.0},
               {-370.0, -10.0},       {360.0, 0.0},               {-0.5, -0.5}};
  for (const auto& c : cases) EXPECT_EQ(mos::reduceAngle(c.in), c.out) << c.in;
  // The jet's derivative slot 3 starts at 1. Removing whole turns subtracts a constant, so the
  // derivative has to come through unchanged.
  Jet a(725.3, 3);
  const Jet r = mos::reduceAngle(a);
  EXPECT_NEAR(r.a, 5.3, 1e-12);
  EXPECT_EQ(r.v[3], 1.0);
}

TEST(AxisRotationTest, MultipliesOnTheRightWithRightHandedAxes) {
  // A start other than the identity is needed: from the identity, left and right multiplication
  // would give the same matrix.
  const Eigen::Matrix3d start = axisRotation(Eigen::Vector3d(1, 2, 3).normalized(), 33.0);
  const struct {
    void (*rotate)(const double&, Eigen::Matrix3d&);
    Eigen::Vector3d axis;
    double angle;
  } cases[] = {{&mos::rotateX<double>, Eigen::Vector3d::UnitX(), 725.3},
               {&mos::rotateY<double>, Eigen::Vector3d::UnitY(), -400.25},
               {&mos::rotateZ<double>, Eigen::Vector3d::UnitZ(), 370.0}};
  for (const auto& c : cases) {
    Eigen::Matrix3d M = start;
    c.rotate(c.angle, M);
    EXPECT_TRUE(M.isApprox(start * axisRotation(c.axis, c.angle), 1e-12)) << c.angle;
  }
  // 370 and 10 give the same matrix bit for bit once reduced.
  Eigen::Matrix3d M370 = Eigen::Matrix3d::Identity(), M10 = M370;
  mos::rotateZ(370.0, M370);
  mos::rotateZ(10.0, M10);
  EXPECT_EQ(M370, M10);
}

TEST(LensRotationTest, FactorOrderAndTheNinetyDegreesAddedBeforeReduction) {
  // Three different non-zero angles, so a swapped factor or a wrong sign changes the matrix.
  const double e[3] = {12.5, 37.0, -21.0};
  for (double roll : {0.0, 180.0})
    EXPECT_TRUE(mos::lensRotation(e, roll).isApprox(eigenLensRotation(e, roll), 1e-12)) << roll;
  // 280 about Y gives 370, reduced to 10: the same matrix as −80 + 90 = 10.
  const double e280[3] = {1.0, 280.0, 2.0};
  const double eMinus80[3] = {1.0, -80.0, 2.0};
  EXPECT_EQ(mos::lensRotation(e280, 0.0), mos::lensRotation(eMinus80, 0.0));
}

// Eigen's roots of k0 + k1·t + ... + k4·t⁴.
std::vector<std::complex<double>> eigenRoots(const double k[5]) {
  // The solver takes coefficients from the constant term upwards and divides by the leading one,
  // so k[4] must not be zero.
  Eigen::PolynomialSolver<double, 4> solver;
  Eigen::Matrix<double, 5, 1> coefficients;
  coefficients << k[0], k[1], k[2], k[3], k[4];
  solver.compute(coefficients);
  std::vector<std::complex<double>> roots;
  for (int i = 0; i < 4; ++i) roots.push_back(solver.roots()[i]);
  return roots;
}

// Coefficients k0..k4 of (t − r0)(t − r1)(t − r2)(t − r3) times s.
std::vector<double> fromRoots(std::complex<double> r0, std::complex<double> r1, std::complex<double> r2,
                              std::complex<double> r3, double s = 1.0) {
  // Starts from the constant 1 and multiplies by one factor (t − r) per pass: p[i] adds −r·p[i] to
  // q[i] and p[i] to q[i + 1]. Roots 12 and 47 give {1}, then {−12, 1}, then {564, −59, 1}.
  std::vector<std::complex<double>> p = {1.0};
  for (auto r : {r0, r1, r2, r3}) {
    std::vector<std::complex<double>> q(p.size() + 1, 0.0);
    for (size_t i = 0; i < p.size(); ++i) {
      q[i] -= r * p[i];
      q[i + 1] += p[i];
    }
    p = q;
  }
  std::vector<double> k;
  // Taking the real part loses nothing as long as complex roots are passed in conjugate pairs,
  // where the imaginary parts cancel.
  for (auto c : p) k.push_back(s * c.real());
  return k;
}

TEST(SolveQuarticTest, CandidatesAreEigensRootsAndTheFirstInRangeWins) {
  using C = std::complex<double>;
  // Each row needs at least one real part within [lo, hi], or the ASSERT_NE below fails. In the
  // third row the pair 10 ± 5i counts through its real part 10, although 10 is not itself a root.
  const struct {
    std::vector<double> k;
    double lo, hi;
  } cases[] = {
      {fromRoots(12.0, 47.0, -30.0, 150.0, 2e-9), 0.0, 105.0},   // one root in range
      {fromRoots(12.0, 47.0, 60.0, 80.0, -3e-9), 0.0, 105.0},    // several in range
      {fromRoots(C(10, 5), C(10, -5), 50.0, 60.0), 0.0, 20.0},   // complex pair, real part in range
      {fromRoots(C(3, 1), C(3, -1), C(90, 40), C(90, -40)), 0.0, 100.0},
  };
  for (const auto& c : cases) {
    const double* k = c.k.data();
    double candidates[4];
    ASSERT_EQ(mos::quarticCandidates(k, candidates), 4);
    // The four candidates are the real parts of the four roots.
    std::vector<double> mine(candidates, candidates + 4), theirs;
    for (auto r : eigenRoots(k)) theirs.push_back(r.real());
    // The two solvers may list the roots in different orders, so copies are sorted. candidates
    // keeps its own order, which decides the winner below.
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    // The tolerance grows with the root: for 150 it is 1e-6 · 151, about 1.5e-4.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(mine[i], theirs[i], 1e-6 * (1.0 + std::abs(theirs[i])));
    // The result is the first candidate within the range.
    const double t = mos::solveQuartic(k, c.lo, c.hi);
    const double* first = std::find_if(candidates, candidates + 4, [&](double v) { return c.lo <= v && v <= c.hi; });
    // Must be fatal, because the next line dereferences first.
    ASSERT_NE(first, candidates + 4);
    EXPECT_EQ(t, *first);
  }
}

// Zero doubles as the answer for "nothing found". The identity row −5 + t has the root 5 in range,
// yet 0 is expected because a zero k4 is not solved as a lower-degree polynomial.
TEST(SolveQuarticTest, EdgeCases) {
  const struct {
    const char* name;
    std::vector<double> k;
    double lo, hi, expected;
  } cases[] = {
      // (t − 30)⁴: T = 0, the 1/T term dropped; the root sits on the upper bound.
      {"quadruple root at the bound", fromRoots(30.0, 30.0, 30.0, 30.0), 0.0, 30.0, 30.0},
      {"quadruple root", fromRoots(30.0, 30.0, 30.0, 30.0), 0.0, 100.0, 30.0},
      {"k4 = 0", {-2.0, 1.0, 0.5, 0.1, 0.0}, 0.0, 100.0, 0.0},
      {"identity polynomial", {-5.0, 1.0, 0.0, 0.0, 0.0}, 0.0, 100.0, 0.0},
      {"no root in range", fromRoots(-10.0, -20.0, 130.0, 140.0), 0.0, 105.0, 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(mos::solveQuartic(c.k.data(), c.lo, c.hi), c.expected) << c.name;
}

TEST(LensAngleTest, InvertsTheLensPolynomialWithinHalfTheFieldOfView) {
  const double half = orxrender::ResolveLensFovDegrees(kLensType) / 2;
  // lensAngleFromRadius takes a polynomial value and not a pixel distance, so the forward value
  // goes in unscaled.
  for (double t : {0.5, 20.0, 61.0, 104.0})
    EXPECT_NEAR(mos::lensAngleFromRadius(mos::evaluateLensPolynomial(t, kLensType), kLensType), t, 1e-7) << t;
  // Beyond the lens's reach, and an unknown lens type (F = 0, identity row): 0.
  EXPECT_EQ(mos::lensAngleFromRadius(3.0 * mos::evaluateLensPolynomial(half, kLensType), kLensType), 0.0);
  EXPECT_EQ(mos::lensAngleFromRadius(0.3, 200), 0.0);
}

// The members are laid out as the cost function's parameter blocks of 3, 2 and 1 doubles, so their
// addresses can be handed straight to Ceres.
struct Lens {
  double angles[3];
  double centre[2];
  double radius;
};

TEST(FisheyeToSphereTest, PixelsBecomeRotatedUnitDirections) {
  const double fov = orxrender::ResolveLensFovDegrees(kLensType);
  const double e[3] = {3.0, -7.0, 11.0};
  const Eigen::Matrix3d M = mos::lensRotation(e, 180.0);
  const double cx = 1500.5, cy = 1440.0, R = 1420.0;
  // A direction 40° off the axis projects and comes back.
  const Eigen::Vector3d dir = M * Eigen::Vector3d(std::sin(40 * kDeg) * std::cos(0.7),
                                                  std::sin(40 * kDeg) * std::sin(0.7), std::cos(40 * kDeg));
  // Pixel stores floats, whose steps between 1024 and 2048 are about 0.00012 px. That rounding is
  // why this round trip gets the tolerance 1e-6, while the axis checks below are tighter.
  const Pixel p = project(dir, M, cx, cy, R, fov, kLensType);
  const double pd[2] = {p.x, p.y};
  EXPECT_TRUE(mos::fisheyeToSphere(pd, cx, cy, R, M, fov, kLensType).isApprox(dir, 1e-6));
  // Far outside the circle there is no root: the point maps to the rotated axis.
  const double far[2] = {cx + 3 * R, cy};
  EXPECT_TRUE(mos::fisheyeToSphere(far, cx, cy, R, M, fov, kLensType).isApprox(M.col(2), 1e-15));
  // At the centre r = 0: the first root of the polynomial itself (type 3 has c0 = 0).
  const double centre[2] = {cx, cy};
  EXPECT_TRUE(mos::fisheyeToSphere(centre, cx, cy, R, M, fov, 3).isApprox(M.col(2), 1e-9));
}

TEST(CostFunctionTest, IdenticalLensesGiveExactlyZero) {
  // The same pixel, parameters and 180 degree roll on both sides put both lenses through identical
  // arithmetic, so exact zeros can be demanded.
  const float p[2] = {901.25f, 1733.5f};
  std::unique_ptr<ceres::CostFunction> cost(mos::AutoStitcherCostFunction::create(p, p, kLensType, 210.0, 180, 180));
  const double angles[3] = {1.5, -2.0, 0.25}, centre[2] = {1440.0, 1441.0}, radius = 1400.0;
  const double* params[6] = {angles, angles, centre, centre, &radius, &radius};
  // Starting at 1 makes the test fail if Evaluate leaves a residual unwritten.
  double residual[3] = {1, 1, 1};
  ASSERT_TRUE(cost->Evaluate(params, residual, nullptr));
  EXPECT_EQ(residual[0], 0.0);
  EXPECT_EQ(residual[1], 0.0);
  EXPECT_EQ(residual[2], 0.0);
}

TEST(CostFunctionTest, AutomaticJacobianAgreesWithCentralDifferences) {
  using Numeric = ceres::NumericDiffCostFunction<mos::AutoStitcherCostFunction, ceres::CENTRAL, 3, 3, 3, 2, 2, 1, 1>;
  // The fixed seed makes a failing trial repeatable.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Narrowed to float and widened again, as the fov is when it passes through
  // MarkerStitcher::lensRecords.
  const double fov = static_cast<float>(orxrender::ResolveLensFovDegrees(kLensType));
  for (int trial = 0; trial < 8; ++trial) {
    Lens a{{3 * u(rng), 3 * u(rng), 3 * u(rng)}, {1440 + 20 * u(rng), 1440 + 20 * u(rng)}, 1400 + 30 * u(rng)};
    Lens b{{3 * u(rng), 180 + 3 * u(rng), 3 * u(rng)}, {1440 + 20 * u(rng), 1440 + 20 * u(rng)}, 1400 + 30 * u(rng)};
    // Pixels well inside both circles, away from the centres.
    const float pa[2] = {static_cast<float>(a.centre[0] + 900 * u(rng)), static_cast<float>(a.centre[1] + 600 + 300 * u(rng))};
    const float pb[2] = {static_cast<float>(b.centre[0] - 800 + 200 * u(rng)), static_cast<float>(b.centre[1] + 900 * u(rng))};
    std::unique_ptr<ceres::CostFunction> autoCost(mos::AutoStitcherCostFunction::create(pa, pb, kLensType, fov, 180, 0));
    // Numeric takes ownership of this functor through TAKE_OWNERSHIP, so it must not be deleted
    // here.
    auto* functor = new mos::AutoStitcherCostFunction{pa[0], pa[1], pb[0], pb[1], kLensType, fov, 180, 0};
    ceres::NumericDiffOptions options;
    // The step scales with the parameter: for a centre coordinate of 1440 it is about 1.4e-4 px.
    options.relative_step_size = 1e-7;
    Numeric numeric(functor, ceres::TAKE_OWNERSHIP, 3, options);
    const double* params[6] = {a.angles, b.angles, a.centre, b.centre, &a.radius, &b.radius};
    const int sizes[6] = {3, 3, 2, 2, 1, 1};
    std::vector<std::vector<double>> ja(6), jn(6);
    double* jaPtr[6];
    double* jnPtr[6];
    for (int i = 0; i < 6; ++i) {
      // A block's Jacobian is a row-major matrix of 3 residuals by its parameter count, so the
      // angle blocks hold 9 entries and the radius blocks 3.
      ja[i].resize(3 * sizes[i]);
      jn[i].resize(3 * sizes[i]);
      jaPtr[i] = ja[i].data();
      jnPtr[i] = jn[i].data();
    }
    double ra[3], rn[3];
    ASSERT_TRUE(autoCost->Evaluate(params, ra, jaPtr));
    ASSERT_TRUE(numeric.Evaluate(params, rn, jnPtr));
    // The largest numeric entry over all blocks sets the tolerance. Measured against themselves,
    // entries near zero would fail on the noise of the differences.
    double scale = 0;
    for (int i = 0; i < 6; ++i)
      for (double v : jn[i]) scale = std::max(scale, std::abs(v));
    for (int i = 0; i < 6; ++i)
      for (size_t j = 0; j < ja[i].size(); ++j)
        EXPECT_NEAR(ja[i][j], jn[i][j], 1e-6 * std::max(std::abs(jn[i][j]), scale))
            << "trial " << trial << " block " << i << " entry " << j;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(ra[i], rn[i], 1e-12);
  }
}

// The marker stitcher's two-lens problem: angles of lens 0 held, those of
// lens 1 solved, Huber 4.0, dense QR with Jacobi, 50 iterations.
TEST(CostFunctionTest, SolvesTheAnglesOfThePairedLensBack) {
  const int type = kLensType;
  const double fov = static_cast<float>(orxrender::ResolveLensFovDegrees(type));
  Lens a{{0.4, -0.6, 0.3}, {1442.0, 1437.5}, 1405.0};
  const Lens truth{{1.3, 179.2, -0.8}, {1436.0, 1444.0}, 1398.0};
  // The rolls 180 and 0 have to match the last two arguments of create below, otherwise the true
  // angles would not give zero residuals.
  const Eigen::Matrix3d MA = mos::lensRotation(a.angles, 180.0);
  const Eigen::Matrix3d MB = mos::lensRotation(truth.angles, 0.0);
  // The search starts from the truth with the three angles shifted by 1.5, −2 and 1 degrees.
  // Centre and radius stay true because they are held constant.
  Lens b = truth;
  b.angles[0] += 1.5;
  b.angles[1] -= 2.0;
  b.angles[2] += 1.0;

  ceres::Problem problem;
  // The problem keeps these pointers and Solve writes the result into b.angles, so a and b must
  // outlive it.
  for (double* block : {a.angles, b.angles}) problem.AddParameterBlock(block, 3);
  for (double* block : {a.centre, b.centre}) problem.AddParameterBlock(block, 2);
  for (double* block : {&a.radius, &b.radius}) problem.AddParameterBlock(block, 1);
  int pairs = 0;
  for (int i = 0; i < 60; ++i) {
    // Directions in the band both lenses see.
    const double lon = 2 * M_PI * i / 60.0, lat = (i % 5 - 2) * 2.5 * kDeg;
    const Eigen::Vector3d axisA = MA.col(2);
    const Eigen::Vector3d side = axisA.unitOrthogonal(), up = axisA.cross(side);
    const Eigen::Vector3d dir =
        (std::sin(lat) * axisA + std::cos(lat) * (std::cos(lon) * side + std::sin(lon) * up)).normalized();
    const Pixel pa = project(dir, MA, a.centre[0], a.centre[1], a.radius, fov, type);
    // Projected with truth and not with the shifted b, so the pixels hold the answer the solver
    // has to find.
    const Pixel pb = project(dir, MB, truth.centre[0], truth.centre[1], truth.radius, fov, type);
    const float fa[2] = {pa.x, pa.y}, fb[2] = {pb.x, pb.y};
    // By default the problem owns the cost function and the loss and deletes them itself.
    problem.AddResidualBlock(mos::AutoStitcherCostFunction::create(fa, fb, type, fov, 180, 0),
                             new ceres::HuberLoss(4.0), a.angles, b.angles, a.centre, b.centre, &a.radius,
                             &b.radius);
    ++pairs;
  }
  ASSERT_GT(pairs, 0);
  // Leaves just the three values of b.angles free, against 60 · 3 = 180 residuals.
  for (double* block : {a.angles, a.centre, b.centre, &a.radius, &b.radius}) problem.SetParameterBlockConstant(block);

  ceres::Solver::Options options;
  options.linear_solver_type = ceres::DENSE_QR;
  options.preconditioner_type = ceres::JACOBI;
  options.max_num_iterations = 50;
  options.minimizer_progress_to_stdout = false;
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  // A run that stops at the iteration limit also counts as usable, so the comparison of the angles
  // below is the real check.
  ASSERT_TRUE(summary.IsSolutionUsable()) << summary.BriefReport();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(b.angles[i], truth.angles[i], 1e-3) << i;
}

}  // namespace
