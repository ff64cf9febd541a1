/*
 * Adjusts lens centres, radii and angles so that matched points of neighbouring lenses agree. The
 * two member solvers read the offset record, work on lenses 0 and 1 and write the record back: one
 * through Ceres, the other by a hand-written, reweighted Gauss-Newton iteration. They report
 * trouble by setting status_ to -1 and do not reset it on success. The ring functions work on
 * caller-supplied lens and angle vectors instead and return 1 or -1. In all of them, matches
 * outside the reach of the starting lens model are left out before solving, and the angles of lens
 * 0 stay fixed as the reference.
 */
#include "MarkerStitcher/MarkerOptimizer.h"

#include <array>
#include <cmath>
#include <exception>
#include <memory>

#include "MarkerStitcher/AutoStitcherCostFunction.h"
#include "Source/LensTables.h"
// Ceres brings glog's CHECK family; the checks of this file are the logger's.
#undef CHECK
#undef CHECK_EQ
#undef CHECK_NE
#undef CHECK_OP
#include "llog/llog.h"
#include "maps/rotation.h"

namespace cor {
namespace MarkerOptimizerSpace {
namespace {

using Points = MarkerOptimizer::Points;

// The lens parameters of an offset record, one entry per lens.
struct LensSet {
  int n = 0;
  std::vector<int> types;
  std::vector<float> cx, cy, r, roll, pitch, yaw;
};

// Fails for fewer than two lenses or when a getter returns 0. The size check at the end lets
// callers index every list up to n without testing again.
bool readLenses(const LensOffset& o, LensSet& s) {
  std::vector<int> w, h;
  if (o.GetLensCount(s.n) == 0 || s.n < 2) return false;
  if (o.GetLensTypes(s.types) == 0 || o.GetCenterAndRadius(s.cx, s.cy, s.r) == 0 ||
      o.GetEulerAngles(s.roll, s.pitch, s.yaw) == 0)
    return false;
  const size_t n = static_cast<size_t>(s.n);
  return s.types.size() >= n && s.cx.size() >= n && s.cy.size() >= n && s.r.size() >= n && s.roll.size() >= n &&
         s.pitch.size() >= n && s.yaw.size() >= n;
}

// Whether the lens polynomial reaches the radius of p within half the field
// of view (a match beyond it has no direction and only misleads a solve).
bool reachable(const cv::Point2f& p, float cx, float cy, float r, int type, double fov) {
  const double rho = std::hypot(static_cast<double>(p.x - cx), static_cast<double>(p.y - cy));
  // Scales the polynomial's value at the edge of view by rho / r, so a point at distance r from
  // the centre sits exactly at half the field of view. A zero radius gives infinity or NaN, which
  // the finite test rejects.
  const double value = CalculateParams::thetaToRadius(fov / 2.0, type) * rho / r;
  return std::isfinite(value) && CalculateParams::radiusToTheta(static_cast<float>(value), type) >= 0.0;
}

bool allFinite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Per-lens parameter blocks of the least-squares solves.
struct Blocks {
  // Ceres keeps raw pointers into these vectors, so they must not be resized while a Problem uses
  // them; their size is set once, in the constructor.
  std::vector<std::array<double, 2>> centre;
  std::vector<std::array<double, 3>> angles;
  std::vector<double> radius;

  explicit Blocks(size_t n) : centre(n), angles(n), radius(n) {}
  // Registers each block before any residual exists. Ceres aborts when asked to fix or query a
  // block it doesn't know, and a lens without matches would otherwise be unknown.
  void add(ceres::Problem& problem) {
    for (size_t i = 0; i < centre.size(); ++i) {
      problem.AddParameterBlock(centre[i].data(), 2);
      problem.AddParameterBlock(angles[i].data(), 3);
      problem.AddParameterBlock(&radius[i], 1);
    }
  }
  bool finite() const {
    for (size_t i = 0; i < centre.size(); ++i)
      if (!allFinite(centre[i].data(), 2) || !allFinite(angles[i].data(), 3) || !allFinite(&radius[i], 1))
        return false;
    return true;
  }
};

// Adds one residual block per reachable match of lens a against lens b.
void addPairs(ceres::Problem& problem, ceres::LossFunction* loss, Blocks& blocks, size_t a, size_t b,
              const Points& pointsA, const Points& pointsB, int type, double fov, double turnA, double turnB) {
  // Surplus points of the longer list have no partner and are ignored.
  const size_t count = std::min(pointsA.size(), pointsB.size());
  for (size_t k = 0; k < count; ++k) {
    const cv::Point2f& pa = pointsA[k];
    const cv::Point2f& pb = pointsB[k];
    // Reach is judged with the starting centre and radius and not tested again while the solve
    // moves them. One lens type and field of view serve both lenses.
    if (!reachable(pa, static_cast<float>(blocks.centre[a][0]), static_cast<float>(blocks.centre[a][1]),
                   static_cast<float>(blocks.radius[a]), type, fov) ||
        !reachable(pb, static_cast<float>(blocks.centre[b][0]), static_cast<float>(blocks.centre[b][1]),
                   static_cast<float>(blocks.radius[b]), type, fov))
      continue;
    const float fa[2] = {pa.x, pa.y};
    const float fb[2] = {pb.x, pb.y};
    // The order of the parameter blocks is part of the contract with the cost function: angles of
    // a and b, then centres, then radii.
    problem.AddResidualBlock(AutoStitcherCostFunction::create(fa, fb, type, fov, turnA, turnB), loss,
                             blocks.angles[a].data(), blocks.angles[b].data(), blocks.centre[a].data(),
                             blocks.centre[b].data(), &blocks.radius[a], &blocks.radius[b]);
  }
}

ceres::Solver::Options solverOptions(int iterations, bool progress) {
  ceres::Solver::Options options;
  options.max_num_iterations = iterations;
  options.minimizer_progress_to_stdout = progress;
  // Dense QR suits these small problems: two lenses have 2 + 3 + 1 values each, 12 in all.
  options.linear_solver_type = ceres::DENSE_QR;
  options.preconditioner_type = ceres::JACOBI;
  return options;
}

bool solved(const ceres::Solver::Summary& summary, const Blocks& blocks) {
  // A solve stopped by the iteration limit still counts as usable in Ceres, so running out of
  // iterations is not a failure; the values themselves must be finite.
  return summary.IsSolutionUsable() && blocks.finite();
}

// For a rotation the transpose is the inverse. Matx stores its nine values row by row, and
// lensRotationOf writes straight into that storage.
cv::Matx33f transposedLensRotation(float roll, float pitch, float yaw, float turn) {
  FisheyeAngles a;
  a.first = roll;
  a.second = pitch;
  a.third = yaw;
  cv::Matx33f m;
  lensRotationOf(a, turn, m.val);
  return m.t();
}

}  // namespace

// Ceres solve for the first two lenses, starting from the offset record. The record stays
// untouched on the early returns; it is written in one go at the end.
void MarkerOptimizer::optimize() {
  try {
    LensSet s;
    if (!readLenses(offset_, s) || points_.size() < 2) {
      status_ = -1;
      return;
    }
    // The solve adjusts the two lenses the matches join.
    Blocks blocks(2);
    for (size_t i = 0; i < 2; ++i) {
      blocks.centre[i] = {s.cx[i], s.cy[i]};
      blocks.angles[i] = {s.roll[i], s.pitch[i], s.yaw[i]};
      blocks.radius[i] = s.r[i];
    }
    ceres::Problem::Options problemOptions;
    // The unique_ptr below owns the loss; without this setting Ceres would delete it as well.
    problemOptions.loss_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem problem(problemOptions);
    // Quadratic up to a residual length of 4, linear beyond, which limits the pull of bad matches:
    // a length of 10 costs 2 * 4 * 10 - 16 = 64 instead of 100.
    const std::unique_ptr<ceres::LossFunction> loss = std::make_unique<ceres::HuberLoss>(4.0);
    blocks.add(problem);
    const double fov = orxrender::ResolveLensFovDegrees(s.types[0]);
    addPairs(problem, loss.get(), blocks, 0, 1, points_[0], points_[1], s.types[0], fov, 180.0, 0.0);
    if (problem.NumResidualBlocks() == 0) {
      status_ = -1;
      return;
    }
    // Turning both lenses together would leave their relative rotation unchanged, so one of them
    // has to stay put. The mask bits below can freeze further blocks.
    problem.SetParameterBlockConstant(blocks.angles[0].data());
    if (fixedMask_ & kFixCentre0) problem.SetParameterBlockConstant(blocks.centre[0].data());
    if (fixedMask_ & kFixRadius0) problem.SetParameterBlockConstant(&blocks.radius[0]);
    if (fixedMask_ & kFixCentre1) problem.SetParameterBlockConstant(blocks.centre[1].data());
    if (fixedMask_ & kFixRadius1) problem.SetParameterBlockConstant(&blocks.radius[1]);
    if (fixedMask_ & kFixAngles1) problem.SetParameterBlockConstant(blocks.angles[1].data());

    ceres::Solver::Summary summary;
    ceres::Solve(solverOptions(50, false), &problem, &summary);
    if (!solved(summary, blocks)) {
      status_ = -1;
      return;
    }
    // The order must match the angle blocks, which hold roll, pitch and yaw at 0, 1 and 2.
    std::vector<float>* lists[3] = {&s.roll, &s.pitch, &s.yaw};
    for (size_t k = 0; k < 2; ++k) {
      bool moved = false;
      for (int a = 0; a < 3; ++a) {
        const float now = static_cast<float>(blocks.angles[k][a]);
        // Compares with the starting angles still held in s, so this loop has to run before the
        // results are copied over them. A larger move marks the status but doesn't stop the
        // write-back.
        moved = moved || std::abs(now - (*lists[a])[k]) > static_cast<float>(kMaxAngleMove);
      }
      if (moved) {
        LLOG(INFO) << "euler bigger than:" << kMaxAngleMove;
        status_ = -1;
      }
    }
    for (size_t k = 0; k < 2; ++k) {
      s.cx[k] = static_cast<float>(blocks.centre[k][0]);
      s.cy[k] = static_cast<float>(blocks.centre[k][1]);
      s.r[k] = static_cast<float>(blocks.radius[k]);
      for (int a = 0; a < 3; ++a) (*lists[a])[k] = static_cast<float>(blocks.angles[k][a]);
    }
    // The lists hold all lenses of the record; entries from index 2 on go back as they were read.
    offset_.SetCenterAndRadius(s.cx, s.cy, s.r);
    offset_.SetEulerAngles(s.roll, s.pitch, s.yaw);
  } catch (const std::exception& e) {
    LLOG(ERROR) << "error: " << e.what();
    status_ = -1;
  }
}

// Turns a pixel into a unit direction and rotates it by M. The distance from the centre, relative
// to r, gives the angle off the axis through the lens polynomial, in degrees and then radians; the
// direction around the centre carries over as phi. Reads fov_ and lensType_, so these must be set
// first.
cv::Vec3f MarkerOptimizer::pixelToSphere(const cv::Point2f& p, float cx, float cy, float r,
                                         const cv::Matx33f& M) const {
  const float dx = p.x - cx, dy = p.y - cy;
  const float rho = std::sqrt(dx * dx + dy * dy);
  const float value = static_cast<float>(CalculateParams::thetaToRadius(fov_ / 2.0f, lensType_)) * rho / r;
  const float theta = static_cast<float>(CalculateParams::radiusToTheta(value, lensType_)) * 0.017453292f;
  const float phi = std::atan2(dy, dx);
  return M * cv::Vec3f(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
}

// Residuals with parameter i moved by step; a step of 0 gives the plain residuals. Each pair fills
// three rows, the difference of its two unit directions. The layout of q is centre and radius of
// lens 0, the same for lens 1, then roll, pitch and yaw of lens 1. Needs R0_ and the filtered
// lists in place.
cv::Mat MarkerOptimizer::computeResiduals(const float q0[9], int i, float step) const {
  float q[9];
  std::copy(q0, q0 + 9, q);
  q[i] += step;
  const cv::Matx33f R1 = transposedLensRotation(q[6], q[7], q[8], 0.0f);
  const size_t n = std::min(list0_.size(), list1_.size());
  cv::Mat e(static_cast<int>(3 * n), 1, CV_32F);
  for (size_t k = 0; k < n; ++k) {
    const cv::Vec3f u0 = pixelToSphere(list0_[k], q[0], q[1], q[2], R0_);
    const cv::Vec3f u1 = pixelToSphere(list1_[k], q[3], q[4], q[5], R1);
    for (int c = 0; c < 3; ++c) e.at<float>(static_cast<int>(3 * k) + c) = u0[c] - u1[c];
  }
  return e;
}

// Minimises the direction differences over nine values with a fixed 20 steps and no early stop on
// convergence. fixedMask_ is not consulted here, so centres and radii of both lenses move.
void MarkerOptimizer::optimizeGaussNewton() {
  constexpr int kSteps = 20;
  constexpr float kStep = 0.01f;
  constexpr float kInlier = 0.05f;
  constexpr float kOutlier = 0.2f;
  try {
    LensSet s;
    if (!readLenses(offset_, s) || points_.size() < 2) {
      status_ = -1;
      return;
    }
    lensType_ = s.types[0];
    fov_ = static_cast<float>(orxrender::ResolveLensFovDegrees(lensType_));
    // Computed once, because the angles of lens 0 are not among the unknowns.
    R0_ = transposedLensRotation(s.roll[0], s.pitch[0], s.yaw[0], 180.0f);
    float q[9] = {s.cx[0], s.cy[0], s.r[0], s.cx[1], s.cy[1], s.r[1], s.roll[1], s.pitch[1], s.yaw[1]};
    list0_.clear();
    list1_.clear();
    const size_t count = std::min(points_[0].size(), points_[1].size());
    for (size_t k = 0; k < count; ++k) {
      // The lists are filled together and only with pairs both lenses can reach, so their indices
      // stay aligned.
      if (!reachable(points_[0][k], q[0], q[1], q[2], lensType_, fov_) ||
          !reachable(points_[1][k], q[3], q[4], q[5], lensType_, fov_))
        continue;
      list0_.push_back(points_[0][k]);
      list1_.push_back(points_[1][k]);
    }
    if (list0_.empty()) {
      status_ = -1;
      return;
    }
    const int rows = static_cast<int>(3 * list0_.size());
    for (int step = 0; step < kSteps; ++step) {
      cv::Mat e = computeResiduals(q, 0, 0.0f);
      cv::Mat J(rows, 9, CV_32F);
      for (int i = 0; i < 9; ++i) {
        // The difference is taken as e(q) minus e(q + step), the negative derivative. That is why
        // delta is added to q further down; swapping the operands alone would make the steps go
        // uphill.
        const cv::Mat column = (e - computeResiduals(q, i, kStep)) / kStep;
        column.copyTo(J.col(i));
      }
      // Robust weights by the largest magnitude of the three components.
      for (int k = 0; k < rows / 3; ++k) {
        float m = 0.0f;
        for (int c = 0; c < 3; ++c) m = std::max(m, std::abs(e.at<float>(3 * k + c)));
        if (!(m > kInlier)) continue;
        // Up to 0.05 a pair keeps full weight, above 0.2 it is dropped, and between them the
        // weight falls: m = 0.1 gives 0.5. Weights are worked out anew in each step, so a dropped
        // pair can return.
        const float w = m > kOutlier ? 0.0f : kInlier / m;
        // rowRange shares the matrix data, so the scaling changes e and J in place. Both need the
        // same weight to remain consistent.
        e.rowRange(3 * k, 3 * k + 3) *= w;
        J.rowRange(3 * k, 3 * k + 3) *= w;
      }
      cv::Mat inverse;
      // An LU inversion returns 0 for a singular matrix, for instance when every pair has weight 0
      // and the product is all zeros.
      if (cv::invert(J.t() * J, inverse, cv::DECOMP_LU) == 0.0) {
        status_ = -1;
        return;
      }
      const cv::Mat delta = inverse * (J.t() * e);
      for (int i = 0; i < 9; ++i) q[i] += delta.at<float>(i);
      // Stops before a NaN or infinity can reach the offset record, which is still unchanged here.
      for (float v : q)
        if (!std::isfinite(v)) {
          status_ = -1;
          return;
        }
    }
    s.cx[0] = q[0];
    s.cy[0] = q[1];
    s.r[0] = q[2];
    s.cx[1] = q[3];
    s.cy[1] = q[4];
    s.r[1] = q[5];
    float* old[3] = {&s.roll[1], &s.pitch[1], &s.yaw[1]};
    for (int a = 0; a < 3; ++a) {
      // The old angle is read before the next statement overwrites it. As in optimize, too large a
      // move sets the status and the values are still stored.
      if (std::abs(q[6 + a] - *old[a]) > kMaxAngleMoveGaussNewton) status_ = -1;
      *old[a] = q[6 + a];
    }
    offset_.SetCenterAndRadius(s.cx, s.cy, s.r);
    offset_.SetEulerAngles(s.roll, s.pitch, s.yaw);
  } catch (const std::exception& e) {
    LLOG(ERROR) << "error: " << e.what();
    status_ = -1;
  }
}

namespace {

// Selects the loss and also which side of a pair gets the 180 degree turn.
enum class RingKind { Cauchy, Huber };

// Solves all lenses of a ring together. List j joins lens j to the next one, and the last wraps
// round: three lenses give 0-1, 1-2 and 2-0. Returns -1 for fewer than two lenses, no reachable
// match or an unusable solve, with lenses and angles left as they were.
int ringSolve(const std::vector<Points>& listsA, const std::vector<Points>& listsB, std::vector<FisheyeParams>& lenses,
              std::vector<FisheyeAngles>& angles, RingKind kind) {
  try {
    const size_t n = std::min(lenses.size(), angles.size());
    if (n < 2) return -1;
    Blocks blocks(n);
    for (size_t i = 0; i < n; ++i) {
      blocks.centre[i] = {lenses[i].centerX, lenses[i].centerY};
      blocks.angles[i] = {angles[i].first, angles[i].second, angles[i].third};
      blocks.radius[i] = lenses[i].radius;
    }
    ceres::Problem::Options problemOptions;
    problemOptions.loss_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem problem(problemOptions);
    std::unique_ptr<ceres::LossFunction> loss;
    if (kind == RingKind::Cauchy)
      loss = std::make_unique<ceres::CauchyLoss>(4.0);
    else
      loss = std::make_unique<ceres::HuberLoss>(4.0);
    blocks.add(problem);
    const double turnA = kind == RingKind::Cauchy ? 0.0 : 180.0;
    const double turnB = kind == RingKind::Cauchy ? 180.0 : 0.0;
    const size_t lists = std::min(listsA.size(), listsB.size());
    for (size_t j = 0; j < std::min(lists, n); ++j)
      addPairs(problem, loss.get(), blocks, j, (j + 1) % n, listsA[j], listsB[j], lenses[j].lensType,
               lenses[j].fov, turnA, turnB);
    if (problem.NumResidualBlocks() == 0) return -1;
    // Has to precede the loop below, which may remove lens 0 from the problem; fixing a removed
    // block would make Ceres abort.
    problem.SetParameterBlockConstant(blocks.angles[0].data());
    // Lenses without a match have nothing to solve.
    for (size_t i = 0; i < n; ++i) {
      std::vector<ceres::ResidualBlockId> ids;
      // Each residual uses all three blocks of its lens, so asking about the radius answers for
      // centre and angles too.
      problem.GetResidualBlocksForParameterBlock(&blocks.radius[i], &ids);
      if (ids.empty()) {
        // Removal leaves the starting values in Blocks untouched, so the finite check still works
        // for such a lens.
        problem.RemoveParameterBlock(blocks.centre[i].data());
        problem.RemoveParameterBlock(blocks.angles[i].data());
        problem.RemoveParameterBlock(&blocks.radius[i]);
      }
    }
    ceres::Solver::Summary summary;
    ceres::Solve(solverOptions(100, true), &problem, &summary);
    if (!solved(summary, blocks)) return -1;
    for (const size_t i : {size_t{0}, size_t{1} % n}) {
      lenses[i].centerX = static_cast<float>(blocks.centre[i][0]);
      lenses[i].centerY = static_cast<float>(blocks.centre[i][1]);
      lenses[i].radius = static_cast<float>(blocks.radius[i]);
      angles[i].first = static_cast<float>(blocks.angles[i][0]);
      angles[i].second = static_cast<float>(blocks.angles[i][1]);
      angles[i].third = static_cast<float>(blocks.angles[i][2]);
    }
    return 1;
  } catch (const std::exception& e) {
    LLOG(ERROR) << "error: " << e.what();
  }
  return -1;
}

}  // namespace

// Uses the Cauchy loss, which grows logarithmically and so damps far-off matches more than Huber
// does; lens j + 1 takes the 180 degree turn.
int optimizeRing(const std::vector<Points>& listsA, const std::vector<Points>& listsB,
                 std::vector<FisheyeParams>& lenses, std::vector<FisheyeAngles>& angles) {
  return ringSolve(listsA, listsB, lenses, angles, RingKind::Cauchy);
}

// Same solve with the Huber loss and the 180 degree turn on lens j instead.
int optimizeRingHuber(const std::vector<Points>& listsA, const std::vector<Points>& listsB,
                      std::vector<FisheyeParams>& lenses, std::vector<FisheyeAngles>& angles) {
  return ringSolve(listsA, listsB, lenses, angles, RingKind::Huber);
}

// Solves on its own copies of the match lists; otherwise identical to optimizeRing.
int optimizeRingOnce(const std::vector<Points>& listsA, const std::vector<Points>& listsB,
                     std::vector<FisheyeParams>& lenses, std::vector<FisheyeAngles>& angles) {
  const std::vector<Points> a = listsA, b = listsB;
  return optimizeRing(a, b, lenses, angles);
}

}  // namespace MarkerOptimizerSpace
}  // namespace cor
