// Robust rotation and essential-matrix estimation on synthetic bearings.
// Nothing here depends on which samples the generator draws.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include <Eigen/Geometry>
#include <opencv2/calib3d.hpp>

#include "gyrostab/vo/ransac.h"
#include "gyrostab/vo/ransac_rotation.h"

namespace cor {
namespace {

// Scaling normally distributed triples to unit length spreads the directions evenly over the
// sphere.
std::vector<cv::Point3f> UnitVectors(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0.f, 1.f);
  std::vector<cv::Point3f> out;
  for (int i = 0; i < n; ++i) {
    cv::Point3f v(g(rng), g(rng), g(rng));
    out.push_back(v / cv::norm(v));
  }
  return out;
}

// The known rotation the tests must recover: an axis-angle vector of length about 0.62 rad,
// roughly 35 degrees.
cv::Matx33d Planted() {
  cv::Matx33d r;
  cv::Rodrigues(cv::Vec3d(0.3, -0.5, 0.2), r);
  return r;
}

// Multiplies in double and rounds to float at the end, so the planted pairs carry only rounding
// error.
std::vector<cv::Point3f> Rotate(const cv::Matx33d& r, const std::vector<cv::Point3f>& v) {
  std::vector<cv::Point3f> out;
  for (const auto& p : v) {
    const cv::Vec3d q = r * cv::Vec3d(p.x, p.y, p.z);
    out.emplace_back(static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]));
  }
  return out;
}

// The type is asserted before the loop because at<float> is valid only for float data. A failed
// ASSERT leaves this helper, not the calling test.
void ExpectMatrixNear(const cv::Mat& result, const cv::Matx33d& expected, double tol) {
  ASSERT_EQ(result.rows, 3);
  ASSERT_EQ(result.cols, 3);
  ASSERT_EQ(result.type(), CV_32F);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(result.at<float>(r, c), expected(r, c), tol) << r << "," << c;
}

TEST(RansacRotation, PlantedRotationEveryIndexAnInlier) {
  const std::vector<cv::Point3f> second = UnitVectors(30, 7);
  // The first set is the rotated one, because the model maps second onto first.
  const std::vector<cv::Point3f> first = Rotate(Planted(), second);
  // The stale index and the wrongly shaped matrix must both be replaced by the call.
  std::vector<int32_t> inliers = {99};
  cv::Mat result(5, 2, CV_8U);
  EXPECT_EQ(RansacRotation(first, second, inliers, result, 1e-7, 2100, 0), 30);
  std::vector<int32_t> all(30);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(inliers, all);
  ExpectMatrixNear(result, Planted(), 2e-6);
}

TEST(RansacRotation, GrossOutliersAreLeftOut) {
  std::vector<cv::Point3f> second = UnitVectors(30, 11);
  std::vector<cv::Point3f> first = Rotate(Planted(), second);
  const std::vector<cv::Point3f> noise = UnitVectors(30, 12);
  std::vector<int32_t> planted;
  for (int i = 0; i < 30; ++i) {
    // Picks 0 to 2, 10 to 12 and 20 to 22, which are 9 of the 30 pairs and leave 21 planted ones.
    if (i % 10 < 3) {
      first[i] = noise[i];  // 30 % gross outliers
    } else {
      planted.push_back(i);
    }
  }
  std::vector<int32_t> inliers;
  cv::Mat result;
  EXPECT_EQ(RansacRotation(first, second, inliers, result, 1e-7, 2100, 0), 21);
  EXPECT_EQ(inliers, planted);
  ExpectMatrixNear(result, Planted(), 2e-6);
  // The mask form: grown with zeros, entries it had keep their values.
  std::vector<uint8_t> mask = {7, 7};
  EXPECT_EQ(RansacRotationMask(first, second, mask, result, 1e-7, 2100, 0), 21);
  ASSERT_EQ(mask.size(), 30u);
  // Entry 0 is an outlier and keeps its old 7, entry 2 is an outlier in the newly added part and
  // is 0, and entry 3 is an inlier and becomes 255.
  EXPECT_EQ(mask[0], 7);
  EXPECT_EQ(mask[2], 0);
  EXPECT_EQ(mask[3], 255);
  // A mask that is too long is cut to 30 entries, again without resetting the ones that remain.
  mask.assign(40, 1);
  RansacRotationMask(first, second, mask, result, 1e-7, 2100, 0);
  EXPECT_EQ(mask.size(), 30u);
  EXPECT_EQ(mask[0], 1);
}

TEST(RansacRotation, TooFewCorrespondencesWriteNothing) {
  const std::vector<cv::Point3f> second = UnitVectors(9, 3);
  const std::vector<cv::Point3f> first = Rotate(Planted(), second);
  std::vector<int32_t> inliers = {5};
  cv::Mat result(2, 2, CV_64F, cv::Scalar(4.0));
  // Eight pairs are the largest count that is refused; the nine used at the end are the smallest
  // that is estimated.
  const std::vector<cv::Point3f> eightFirst(first.begin(), first.begin() + 8), eightSecond(second.begin(), second.begin() + 8);
  EXPECT_EQ(RansacRotation(eightFirst, eightSecond, inliers, result, 1e-7, 2100, 0), 0);
  EXPECT_EQ(inliers, std::vector<int32_t>{5});
  EXPECT_EQ(result.rows, 2);
  EXPECT_EQ(RansacRotation(first, second, inliers, result, 1e-7, 2100, 0), 9);
}

TEST(RansacRotation, NoModelGivesTheIdentity) {
  const std::vector<cv::Point3f> second = UnitVectors(12, 5);
  const std::vector<cv::Point3f> first = Rotate(Planted(), second);
  struct Case {
    const char* name;
    std::vector<cv::Point3f> second;
    double threshold;
    int type;
  };
  // An error of 1 - cos cannot fall below -1, so no pair passes the first case. The second has no
  // model in the factory, and the third offers 10 vectors against 12.
  const std::vector<Case> cases = {
      {"no hypothesis has an inlier", second, -1.0, 0},
      {"unknown model type", second, 1e-7, 2},
      {"shorter second set", std::vector<cv::Point3f>(second.begin(), second.begin() + 10), 1e-7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> inliers = {1, 2};
    cv::Mat result(4, 4, CV_8U, cv::Scalar(9));
    EXPECT_EQ(RansacRotation(first, c.second, inliers, result, c.threshold, 100, c.type), 0);
    EXPECT_TRUE(inliers.empty());
    // A tolerance of zero demands the exact identity, which shows the start value was never
    // altered.
    ExpectMatrixNear(result, cv::Matx33d::eye(), 0.0);
  }
}

RansacVectors ToEigen(const std::vector<cv::Point3f>& v) {
  RansacVectors out;
  for (const auto& p : v) out.emplace_back(p.x, p.y, p.z);
  return out;
}

// Refusals clear the inlier list but leave the model as it was. Estimate in the rotation wrapper
// relies on this to return the identity.
TEST(Ransac, RunRefusesWhatItCannotEstimate) {
  const RansacVectors a = ToEigen(UnitVectors(10, 1));
  Eigen::Matrix3d model = Eigen::Matrix3d::Constant(3.0);
  std::vector<int32_t> inliers = {4};
  // The refused inputs are an unknown model type, first sets of 1 and 7 vectors against 10, and 10
  // vectors against 9.
  EXPECT_FALSE(RunRansac(a, a, model, inliers, 1e-7, 10, 7));
  EXPECT_FALSE(RunRansac(RansacVectors(a.begin(), a.begin() + 1), a, model, inliers, 1e-7, 10, 0));
  EXPECT_FALSE(RunRansac(RansacVectors(a.begin(), a.begin() + 7), a, model, inliers, 1e-7, 10, 1));
  EXPECT_FALSE(RunRansac(a, RansacVectors(a.begin(), a.begin() + 9), model, inliers, 1e-7, 10, 0));
  EXPECT_TRUE(inliers.empty());
  EXPECT_EQ(model, Eigen::Matrix3d::Constant(3.0));
  EXPECT_TRUE(RunRansac(a, a, model, inliers, 1e-7, 0, 0));  // maxIterations 0 still estimates
  // Both sets are the same, so the rotation between them is the identity.
  EXPECT_LT((model - Eigen::Matrix3d::Identity()).norm(), 1e-6);
}

TEST(Ransac, Factory) {
  // Two directions are enough to fix a rotation, while the linear essential-matrix solution needs
  // eight pairs for its nine entries up to scale.
  EXPECT_EQ(CreateRansacModel(0)->sampleSize, 2);
  EXPECT_EQ(CreateRansacModel(1)->sampleSize, 8);
  EXPECT_NE(std::dynamic_pointer_cast<RotationRansacModel>(CreateRansacModel(0)), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<StereoRansacModel>(CreateRansacModel(1)), nullptr);
  EXPECT_EQ(CreateRansacModel(-1), nullptr);
  EXPECT_EQ(CreateRansacModel(2), nullptr);
}

TEST(Ransac, RotationFitIsAlwaysProper) {
  // Mirror images: the best orthogonal map is a reflection, the fit a rotation.
  const RansacVectors b = ToEigen(UnitVectors(20, 9));
  RansacVectors a;
  // Negating z mirrors every vector, so the determinant branch of the fit is exercised.
  for (const auto& v : b) a.emplace_back(v[0], v[1], -v[2]);
  RotationRansacModel m;
  // Fits ten separate pairs, the minimal sample size, where the correlation matrix has at most
  // rank two.
  for (int i = 0; i + 1 < 20; i += 2) {
    Eigen::Matrix3d r;
    m.Fit(a, b, {i, i + 1}, r);
    EXPECT_NEAR(r.determinant(), 1.0, 1e-12);
    EXPECT_LT((r * r.transpose() - Eigen::Matrix3d::Identity()).norm(), 1e-12);
  }
  Eigen::Matrix3d r;
  m.FitCentred(b, b, {0, 1, 2, 3, 4}, r);
  EXPECT_LT((r - Eigen::Matrix3d::Identity()).norm(), 1e-9);
}

// Matrix form of the cross product: Cross(t) * v equals t x v.
Eigen::Matrix3d Cross(const Eigen::Vector3d& t) {
  Eigen::Matrix3d c;
  c << 0, -t[2], t[1], t[2], 0, -t[0], -t[1], t[0], 0;
  return c;
}

TEST(Ransac, StereoModelGivesTheEssentialMatrix) {
  const Eigen::Matrix3d r = Eigen::AngleAxisd(0.2, Eigen::Vector3d(0.3, 1, -0.2).normalized()).toRotationMatrix();
  const Eigen::Vector3d t(0.5, -0.1, 0.3);
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(-2.0, 2.0), depth(2.0, 8.0);
  RansacVectors first, second;
  for (int i = 0; i < 40; ++i) {
    const Eigen::Vector3d x(u(rng), u(rng), depth(rng));
    first.push_back(x.normalized());
    // With the second view at r * x + t, the bearings satisfy second . (Cross(t) * r * first) = 0,
    // which is the constraint the stereo model solves.
    second.push_back((r * x + t).normalized());
  }
  Eigen::Matrix3d e;
  std::vector<int32_t> inliers;
  ASSERT_TRUE(RunRansac(first, second, e, inliers, 1e-7, 500, 1));
  EXPECT_EQ(inliers.size(), 40u);
  // An essential matrix is defined only up to scale, so both matrices are brought to unit
  // Frobenius norm.
  const Eigen::Matrix3d expected = (Cross(t) * r).normalized();
  const Eigen::Matrix3d got = e.normalized();
  // The sign of the solution is arbitrary as well, so the closer of the two signs is compared.
  EXPECT_LT(std::min((got - expected).norm(), (got + expected).norm()), 1e-8);
  // The error is the residual's magnitude: a point well off its epipolar
  // plane on either side is no inlier.
  StereoRansacModel stereo;
  RansacVectors b = {second[0], second[1]};
  const Eigen::Vector3d normal = (expected * first[0]).normalized();
  // The bearing is perpendicular to the normal, so a step of 0.3 gives a sine of 0.3 / sqrt(1.09),
  // about 0.29 and well over the 0.1 checked below. The two bearings move in opposite directions,
  // so a signed error would miss one.
  b[0] = (second[0] - 0.3 * normal).normalized();
  b[1] = (second[1] + 0.3 * (expected * first[1]).normalized()).normalized();
  // The entry already present must survive, because ComputeErrors appends to the list and does not
  // clear it.
  std::vector<double> errors = {-1.0};
  stereo.ComputeErrors(expected, first, b, {0, 1}, errors);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], -1.0);
  EXPECT_GT(errors[1], 0.1);
  EXPECT_GT(errors[2], 0.1);
}

}  // namespace
}  // namespace cor
