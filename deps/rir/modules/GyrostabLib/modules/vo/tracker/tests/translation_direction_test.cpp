// Translation direction from bearing pairs of random scene points seen from
// two known positions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <Eigen/Geometry>

#include "gyrostab/vo/translation_direction.h"

namespace cor::ceres {
namespace {

struct Scene {
  std::vector<Eigen::Vector3d> first, second;
};

// Points all around the first view at 0.5 to 1.5 units. A share of the pairs
// are gross outliers: the second bearing turned out of the epipolar plane by
// 30 to 90 degrees. (Bearings moved only slightly off that plane fall inside
// the loss's 0.1 rad basin and pull the solution; they are not gross.)
Scene MakeScene(const Eigen::Vector3d& t, int n, double outliers, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, 1.0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Scene s;
  for (int i = 0; i < n; ++i) {
    const Eigen::Vector3d x = Eigen::Vector3d(g(rng), g(rng), g(rng)).normalized() * (0.5 + u(rng));
    const Eigen::Vector3d a = x.normalized();
    Eigen::Vector3d b = (x - t).normalized();
    if (u(rng) < outliers) {
      const Eigen::Vector3d normal = a.cross(t).normalized();
      const double angle = (30.0 + 60.0 * u(rng)) * M_PI / 180.0 * (u(rng) < 0.5 ? -1.0 : 1.0);
      b = Eigen::AngleAxisd(angle, normal.cross(b).normalized()) * b;
    }
    s.first.push_back(a);
    s.second.push_back(b);
  }
  return s;
}

double AngleDeg(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  return std::atan2(a.cross(b).norm(), a.dot(b)) * 180.0 / M_PI;
}

TEST(TranslationDirection, RecoversTheTranslation) {
  struct Case {
    Eigen::Vector3d t;
    double outliers;
    unsigned seed;
  };
  const Case cases[] = {
      {{0.3, 0.0, 0.0}, 0.0, 1},  {{0.1, -0.2, 0.15}, 0.0, 2}, {{0.0, 0.0, -0.25}, 0.0, 3},
      {{0.3, 0.0, 0.0}, 0.2, 4},  {{-0.2, 0.2, 0.1}, 0.2, 5},  {{0.05, 0.3, -0.1}, 0.2, 6},
  };
  for (const Case& c : cases) {
    const Scene s = MakeScene(c.t, 200, c.outliers, c.seed);
    std::vector<double> depths;
    Eigen::Vector3d d;
    EXPECT_TRUE(estimateDirection(s.first, s.second, depths, d, Eigen::Vector3d::Zero(), 1e-4));
    EXPECT_LT(AngleDeg(d, c.t), 1.0) << c.t.transpose() << " outliers " << c.outliers;
    EXPECT_NEAR(d.norm(), 1.0, 1e-12);
    ASSERT_EQ(depths.size(), s.first.size());
  }
}

TEST(TranslationDirection, PriorScaleDoesNotMatter) {
  const Scene s = MakeScene({0.2, 0.1, 0.0}, 60, 0.0, 9);
  std::vector<double> depths;
  Eigen::Vector3d d1, d2;
  const Eigen::Vector3d prior(0.0, 1.0, 0.0);
  estimateDirection(s.first, s.second, depths, d1, prior, 0.01);
  estimateDirection(s.first, s.second, depths, d2, 5.0 * prior, 0.01);
  EXPECT_LT((d1 - d2).norm(), 1e-12);
}

TEST(TranslationDirection, NothingToSolve) {
  std::vector<double> depths = {1.0, 2.0};
  Eigen::Vector3d d(5, 5, 5);
  EXPECT_FALSE(estimateDirection({}, {}, depths, d, Eigen::Vector3d::Zero(), 1.0));
  EXPECT_TRUE(depths.empty());
  EXPECT_EQ(d, Eigen::Vector3d(0, 0, 1));
}

TEST(TranslationDirection, PairResiduals) {
  // A = z, B = (0.6, 0, 0.8): a view 2 at -x sees the point at z = 4/3 along
  // B; at +x the triangulation lies behind both views.
  const Eigen::Vector3d a(0, 0, 1), b(0.6, 0, 0.8);
  struct Case {
    double theta, phi;
    double r0, r1;
  };
  const Case cases[] = {
      {M_PI / 2, M_PI, 0.0, 0.0},  // d = (-1, 0, 0): consistent
      {M_PI / 2, 0.0, 0.0, 0.2},   // d = (1, 0, 0): rho1, rho2 < 0, residuals 1 - |A|^2 and 1 - A.B
  };
  const TransportationFunctor f(a, b);
  for (const Case& c : cases) {
    const double angles[2] = {c.theta, c.phi};
    double r[2];
    ASSERT_TRUE(f(angles, r));
    EXPECT_NEAR(r[0], c.r0, 1e-12);
    EXPECT_NEAR(r[1], c.r1, 1e-12);
  }
  const ProcessFunctor p(Eigen::Vector3d(0, 0, 2), 3.0);
  const double up[2] = {M_PI / 2, 0.0};
  double r;
  p(up, &r);
  EXPECT_NEAR(r, 3.0, 1e-12);
}

}  // namespace
}  // namespace cor::ceres
