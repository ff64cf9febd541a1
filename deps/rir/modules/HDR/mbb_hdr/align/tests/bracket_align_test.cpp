// The bracket alignment: the rotation fit and its robust search on rays with a
// known rotation, their standard-output lines, and whole alignments of frames
// of the synthetic camera on a turning rig, held to the camera's own truth.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "mbb_hdr/BracketAlign.h"
#include "mbb_hdr/LensRotationModel.h"
#include "synthcam/synth_camera.h"

namespace {

constexpr double kPi = 3.141592653589793;

cv::Matx33d RotationOf(cv::Vec3d axis, double degrees) {
  const cv::Vec3d v = cv::normalize(axis) * (degrees * kPi / 180.0);
  cv::Matx33d r;
  cv::Rodrigues(v, r);
  return r;
}

// Angle in degrees of the rotation a·bᵀ (how far a is from b).
double AngleBetween(const cv::Matx33d& a, const cv::Matx33d& b) {
  const cv::Matx33d d = a * b.t();
  const double c = std::clamp((cv::trace(d) - 1.0) / 2.0, -1.0, 1.0);
  return std::acos(c) * 180.0 / kPi;
}

double MaxDifference(const cv::Matx33d& a, const cv::Matx33d& b) {
  double worst = 0.0;
  for (int i = 0; i < 9; ++i) worst = std::max(worst, std::fabs(a.val[i] - b.val[i]));
  return worst;
}

cv::Point3f ToRay(const cv::Vec3d& v) {
  const cv::Vec3d u = cv::normalize(v);
  return {static_cast<float>(u[0]), static_cast<float>(u[1]), static_cast<float>(u[2])};
}

std::vector<cv::Point3f> Rotated(const cv::Matx33d& r, const std::vector<cv::Point3f>& rays) {
  std::vector<cv::Point3f> out;
  for (const cv::Point3f& a : rays) {
    const cv::Vec3d b = r * cv::Vec3d(a.x, a.y, a.z);
    out.emplace_back(static_cast<float>(b[0]), static_cast<float>(b[1]), static_cast<float>(b[2]));
  }
  return out;
}

std::vector<cv::Point3f> RandomRays(std::mt19937& random, int n, double spreadRadians) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<cv::Point3f> rays;
  while (static_cast<int>(rays.size()) < n) {
    const double theta = std::fabs(u(random)) * spreadRadians, phi = u(random) * kPi;
    rays.push_back(ToRay({std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)}));
  }
  return rays;
}

TEST(BracketRotation, FitRecoversAKnownRotation) {
  // Rotations that move float rays exactly: the fit is exact.
  const cv::Matx33d exact[] = {cv::Matx33d::eye(), cv::Matx33d(0, -1, 0, 1, 0, 0, 0, 0, 1),
                               cv::Matx33d(1, 0, 0, 0, 0, -1, 0, 1, 0), cv::Matx33d(-1, 0, 0, 0, 1, 0, 0, 0, -1),
                               cv::Matx33d(0, 0, 1, 1, 0, 0, 0, 1, 0)};
  std::mt19937 random(7);
  const std::vector<cv::Point3f> rays = RandomRays(random, 12, 1.6);
  // Rays in one plane through the origin: the third singular direction has
  // no preferred sign, so the plain product may come out as a reflection.
  std::vector<cv::Point3f> planar;
  for (int k = 0; k < 6; ++k) planar.push_back(ToRay({std::cos(k * 0.9), std::sin(k * 0.9), 0.0}));
  for (const cv::Matx33d& r : exact) {
    cv::Matx33d fitted = cv::Matx33d::zeros();
    rir::FitRotation(rays, Rotated(r, rays), fitted);
    EXPECT_LT(MaxDifference(fitted, r), 1e-9);
    rir::FitRotation(planar, Rotated(r, planar), fitted);
    EXPECT_LT(MaxDifference(fitted, r), 1e-9);
    EXPECT_NEAR(cv::determinant(fitted), 1.0, 1e-12);
  }
  // A general rotation on float rays.
  const cv::Matx33d r = RotationOf({0.3, -0.5, 1.0}, 7.5);
  cv::Matx33d fitted;
  rir::FitRotation(rays, Rotated(r, rays), fitted);
  EXPECT_LT(MaxDifference(fitted, r), 1e-6);
  // Mirrored rays (the best orthogonal fit has det −1): still a rotation.
  std::vector<cv::Point3f> mirrored = rays;
  for (cv::Point3f& b : mirrored) b.z = -b.z;
  rir::FitRotation(rays, mirrored, fitted);
  EXPECT_NEAR(cv::determinant(fitted), 1.0, 1e-9);
  EXPECT_LT(cv::norm(cv::Mat(fitted * fitted.t()), cv::Mat(cv::Matx33d::eye()), cv::NORM_INF), 1e-9);
  // Fewer than three pairs: untouched.
  cv::Matx33d untouched(1, 2, 3, 4, 5, 6, 7, 8, 9);
  rir::FitRotation({rays[0], rays[1]}, {rays[0], rays[1]}, untouched);
  EXPECT_EQ(untouched, cv::Matx33d(1, 2, 3, 4, 5, 6, 7, 8, 9));
}

TEST(BracketRotation, RansacIgnoresOutliers) {
  std::mt19937 random(11);
  const int n = 300;
  const std::vector<cv::Point3f> a = RandomRays(random, n, 1.7);
  const cv::Matx33d truth = RotationOf({0.2, 0.9, -0.4}, 3.0);
  std::vector<cv::Point3f> b = Rotated(truth, a);
  const std::vector<cv::Point3f> wrong = RandomRays(random, n, 1.7);
  for (int i = 0; i < n; i += 10)
    for (int k = 0; k < 3; ++k) b[i + k] = wrong[i + k];  // 30 % outliers
  cv::Matx33d r;
  std::vector<bool> inliers;
  const float threshold = static_cast<float>(15.707963267948966 / 1920);
  testing::internal::CaptureStdout();
  const int size = rir::EstimateRotationRansac(a, b, inliers, threshold, 10000, r);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(size, 210);
  EXPECT_EQ(out, "size, inlier size: 300 210\n");
  EXPECT_LT(AngleBetween(r, truth), 0.01);
  ASSERT_EQ(inliers.size(), static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) EXPECT_EQ(inliers[i], i % 10 >= 3) << i;
  // Seeded per call: a second search gives the same rotation.
  cv::Matx33d again;
  testing::internal::CaptureStdout();
  rir::EstimateRotationRansac(a, b, inliers, threshold, 10000, again);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(again, r);
}

TEST(BracketRotation, ThresholdAndSmallSets) {
  // A residual equal to the threshold is an inlier.
  const std::vector<cv::Point3f> a = {{0, 0, 1}, {0.6f, 0, 0.8f}};
  const std::vector<cv::Point3f> b = {{0, 0.01f, 1}, {0.6f, 0, 0.8f}};
  const double d = std::sqrt(0.0 + double(0.01f) * double(0.01f) + 0.0);
  std::vector<bool> flags;
  std::vector<cv::Point3f> ia, ib;
  rir::SelectRotationInliers(a, b, cv::Matx33d::eye(), d, flags, ia, ib);
  EXPECT_EQ(flags, (std::vector<bool>{true, true}));
  EXPECT_EQ(ia.size(), 2u);
  ia.clear();
  ib.clear();
  rir::SelectRotationInliers(a, b, cv::Matx33d::eye(), std::nextafter(d, 0.0), flags, ia, ib);
  EXPECT_EQ(flags, (std::vector<bool>{false, true}));
  ASSERT_EQ(ib.size(), 1u);
  EXPECT_EQ(ib[0], b[1]);

  // Exactly three pairs: every valid sample is that triple.
  const cv::Matx33d truth = RotationOf({1, 1, 0}, 2.0);
  const std::vector<cv::Point3f> three = {{0, 0, 1}, ToRay({0.5, 0, 1}), ToRay({0, 0.5, 1})};
  cv::Matx33d r;
  std::vector<bool> inliers;
  testing::internal::CaptureStdout();
  EXPECT_EQ(rir::EstimateRotationRansac(three, Rotated(truth, three), inliers, 0.001f, 10000, r), 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "size, inlier size: 3 3\n");
  EXPECT_LT(AngleBetween(r, truth), 1e-4);

  // Too few, unequal, no usable sample: identity, 0 and one line each.
  struct Case {
    std::vector<cv::Point3f> a, b;
    const char* line;
  };
  const std::vector<cv::Point3f> same(5, cv::Point3f(0, 0, 1));
  const Case cases[] = {
      {{three[0], three[1]}, {three[0], three[1]}, "point3d pairs number less than 3!\n"},
      {{}, {}, "point3d pairs number less than 3!\n"},
      {three, {three[0], three[1]}, "point3d pairs number not equal!\n"},
      {same, same, "inlier point3d pairs number less than 3!\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    cv::Matx33d out = truth;
    testing::internal::CaptureStdout();
    EXPECT_EQ(rir::EstimateRotationRansac(k.a, k.b, inliers, 0.01f, 10000, out), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), k.line);
    EXPECT_EQ(out, cv::Matx33d::eye());
  }
  EXPECT_EQ(rir::MeanRotationResidual({}, {}, truth), 0.0);
  EXPECT_NEAR(rir::MeanRotationResidual(a, b, cv::Matx33d::eye()), 0.005, 1e-6);
}

// Frames of the default two-lens synthetic camera on a rig turning about a
// tilted axis: frame 0 of the plain camera is the reference, frame 2 of the
// same camera at half the gain is the bracket.
class BracketAlignScene : public testing::Test {
 protected:
  static constexpr int kFrame = 2;
  static constexpr double kDegPerSecond = 45.0;  // 3° by frame 2 at 30 fps

  static void SetUpTestSuite() {
    synthcam::Options o;
    o.frames = kFrame + 1;
    o.rotateAxis = cv::Vec3d(0.4, -0.3, 1.0);
    o.rotateDegPerSecond = kDegPerSecond;
    std::string error;
    camera_ = new synthcam::SynthCamera(*synthcam::SynthCamera::Create(o, error));
    o.gains = {cv::Vec3d(0.5, 0.5, 0.5)};
    const auto dim = synthcam::SynthCamera::Create(o, error);
    ASSERT_TRUE(dim) << error;
    reference_ = new cv::Mat(camera_->RenderFrame(0));
    bracket_ = new cv::Mat(dim->RenderFrame(kFrame));
  }
  static void TearDownTestSuite() {
    delete camera_;
    delete reference_;
    delete bracket_;
  }

  // Largest angle (degrees) between R·a and b over scene points: a the ray of
  // a reference pixel, b the ray of the bracket pixel that sees the same scene
  // point (the camera's truth), both lifted through the lens model.
  static double WorstRayError(int lens, const cv::Matx33d& r, float cx, float cy, float s,
                              const std::vector<float>& c, int xOffset) {
    const synthcam::LensTruth& t = camera_->Truth().lenses[lens];
    double worst = 0.0;
    for (double dy = -600; dy <= 600; dy += 100) {
      for (double dx = -600; dx <= 600; dx += 100) {
        const cv::Point2d p = t.centre + cv::Point2d(dx, dy);
        if (std::hypot(dx, dy) > 700) continue;
        const auto w = camera_->Unproject(lens, p, 0);
        if (!w) continue;
        const auto q = camera_->Project(lens, *w, kFrame);
        if (!q) continue;
        std::vector<cv::Point3f> a, b;
        rir::LiftPointsToRays({cv::Point2f(p.x - xOffset, p.y)}, a, cx, cy, s, c);
        rir::LiftPointsToRays({cv::Point2f(q->x - xOffset, q->y)}, b, cx, cy, s, c);
        const cv::Vec3d ra = r * cv::Vec3d(a[0].x, a[0].y, a[0].z);
        const double cosine = std::clamp(ra.dot(cv::Vec3d(b[0].x, b[0].y, b[0].z)), -1.0, 1.0);
        worst = std::max(worst, std::acos(cosine) * 180.0 / kPi);
      }
    }
    return worst;
  }

  // The lens's residual, from the same tracks: at most the returned (largest)
  // one, far below the residual of the unaligned pair, and the typical pair
  // within half a pixel. The mean counts every tracked pair, among them the
  // corners on the circle's edge, which stay where they are while the scene
  // turns; those keep it above a pixel at this turn.
  static void CheckResidual(int lens, const cv::Matx33d& r, float cx, float cy, float s,
                            const std::vector<float>& c, int xOffset, int width, double returned) {
    const cv::Rect half(xOffset, 0, width, reference_->rows);
    std::vector<cv::Point2f> p, q;
    testing::internal::CaptureStdout();
    rir::TrackBracketPoints((*reference_)(half), (*bracket_)(half), p, q);
    testing::internal::GetCapturedStdout();
    std::vector<cv::Point3f> a, b;
    rir::LiftPointPairsToRays(p, q, a, b, cx, cy, s, c);
    ASSERT_GT(a.size(), 100u);
    const double residual = rir::MeanRotationResidual(a, b, r);
    EXPECT_LE(residual, returned);
    EXPECT_LT(residual, 0.1 * rir::MeanRotationResidual(a, b, cv::Matx33d::eye()));
    std::vector<double> each;
    for (size_t i = 0; i < a.size(); ++i) each.push_back(rir::MeanRotationResidual({a[i]}, {b[i]}, r) * s);
    std::nth_element(each.begin(), each.begin() + each.size() / 2, each.end());
    EXPECT_LT(each[each.size() / 2], 0.5);
  }

  // PSNR of 2 × bracket against the reference over pixels well inside the
  // circles where the mask (when given) is set.
  static double InsidePsnr(const cv::Mat& bracket, const cv::Mat* mask, const std::string& offset) {
    cv::Mat inside = cv::Mat::zeros(bracket.size(), CV_8UC1);
    for (int lens = 0; lens < 2; ++lens) {
      int count = 0, w = 0, h = 0;
      float cx = 0, cy = 0, r = 0, s = 0;
      std::vector<float> c;
      if (!rir::ReadLensFromOffset(offset, lens, count, cx, cy, r, c, s, w, h)) continue;
      cv::circle(inside, cv::Point(cvRound(cx), cvRound(cy)), cvRound(r * 0.85), cv::Scalar(255), cv::FILLED);
    }
    if (mask) cv::bitwise_and(inside, *mask, inside);
    cv::Mat scaled, diff;
    bracket.convertTo(scaled, CV_32FC3, 2.0);
    cv::Mat ref;
    reference_->colRange(0, bracket.cols).convertTo(ref, CV_32FC3);
    cv::absdiff(scaled, ref, diff);
    diff = diff.mul(diff);
    const cv::Scalar sum = cv::sum(diff.setTo(cv::Scalar::all(0), ~inside));
    const double mse = (sum[0] + sum[1] + sum[2]) / (3.0 * cv::countNonZero(inside));
    return 10.0 * std::log10(255.0 * 255.0 / mse);
  }

  static synthcam::SynthCamera* camera_;
  static cv::Mat* reference_;
  static cv::Mat* bracket_;
};
synthcam::SynthCamera* BracketAlignScene::camera_ = nullptr;
cv::Mat* BracketAlignScene::reference_ = nullptr;
cv::Mat* BracketAlignScene::bracket_ = nullptr;

TEST_F(BracketAlignScene, TwoLensesTurnBackOntoTheReference) {
  const std::string offset = camera_->Truth().offset;
  cv::Mat bracket = bracket_->clone();
  cv::Mat mask = cv::Mat::zeros(bracket.size(), CV_8UC1);
  double residual = 0.0;
  std::vector<cv::Matx33d> rotations;
  testing::internal::CaptureStdout();
  rir::AlignBracketToReference(*reference_, bracket, mask, offset, residual, &rotations);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("---t1,t2,t3: "), std::string::npos) << out;
  EXPECT_NE(out.find("size, inlier size: "), std::string::npos) << out;
  ASSERT_EQ(rotations.size(), 2u);

  const double turned = kDegPerSecond * kFrame / 30.0;
  for (int lens = 0; lens < 2; ++lens) {
    SCOPED_TRACE(lens);
    int count = 0, w = 0, h = 0;
    float cx = 0, cy = 0, r = 0, s = 0;
    std::vector<float> c;
    ASSERT_TRUE(rir::ReadLensFromOffset(offset, lens, count, cx, cy, r, c, s, w, h));
    const int xOffset = lens * (w / 2);
    // The rig's rotation as seen by this lens: the same angle, and every
    // scene point's ray carried onto the bracket's.
    EXPECT_NEAR(AngleBetween(rotations[lens], cv::Matx33d::eye()), turned, 0.02);
    const double rayError = WorstRayError(lens, rotations[lens], cx - xOffset, cy, s, c, xOffset);
    EXPECT_LT(rayError, 0.05);
    RecordProperty("ray_error_deg_" + std::to_string(lens), std::to_string(rayError));
    RecordProperty("angle_deg_" + std::to_string(lens),
                   std::to_string(AngleBetween(rotations[lens], cv::Matx33d::eye())));
    CheckResidual(lens, rotations[lens], cx - xOffset, cy, s, c, xOffset, bracket_->cols / 2, residual);
  }
  const double aligned = InsidePsnr(bracket, &mask, offset);
  const double unaligned = InsidePsnr(*bracket_, nullptr, offset);
  RecordProperty("aligned_psnr", std::to_string(aligned));
  RecordProperty("unaligned_psnr", std::to_string(unaligned));
  EXPECT_GT(aligned, 30.0);
  EXPECT_GT(aligned, unaligned + 10.0) << unaligned;
  // The mask is set inside the circles (away from the edge that turned out of view).
  EXPECT_EQ(mask.at<uint8_t>(960, 960), 255);
  EXPECT_EQ(mask.at<uint8_t>(960, 2880), 255);
}

TEST_F(BracketAlignScene, OneLensOffsetOverTheLeftHalf) {
  const std::string offset = "1_960.000_960.000_960.000_0_0_0_1920_1920_528";
  const cv::Mat reference = reference_->colRange(0, 1920).clone();
  cv::Mat bracket = bracket_->colRange(0, 1920).clone();
  cv::Mat mask = cv::Mat::zeros(bracket.size(), CV_8UC1);
  double residual = 0.0;
  std::vector<cv::Matx33d> rotations;
  testing::internal::CaptureStdout();
  rir::AlignBracketToReference(reference, bracket, mask, offset, residual, &rotations);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(rotations.size(), 1u);
  int count = 0, w = 0, h = 0;
  float cx = 0, cy = 0, r = 0, s = 0;
  std::vector<float> c;
  ASSERT_TRUE(rir::ReadLensFromOffset(offset, 0, count, cx, cy, r, c, s, w, h));
  EXPECT_NEAR(AngleBetween(rotations[0], cv::Matx33d::eye()), kDegPerSecond * kFrame / 30.0, 0.02);
  EXPECT_LT(WorstRayError(0, rotations[0], cx, cy, s, c, 0), 0.05);
  CheckResidual(0, rotations[0], cx, cy, s, c, 0, 1920, residual);
  const double aligned = InsidePsnr(bracket, &mask, offset);
  EXPECT_GT(aligned, 30.0);
  EXPECT_GT(aligned, InsidePsnr(bracket_->colRange(0, 1920), nullptr, offset) + 10.0);
}

// Two lenses give the larger residual; a lens that tracks nothing (a flat right
// half) contributes 0 and is resampled through the identity.
TEST_F(BracketAlignScene, LargerResidualOfTwoLenses) {
  cv::Mat reference = reference_->clone(), bracket = bracket_->clone();
  reference.colRange(1920, 3840).setTo(cv::Scalar(100, 100, 100));
  bracket.colRange(1920, 3840).setTo(cv::Scalar(50, 50, 50));
  cv::Mat mask = cv::Mat::zeros(bracket.size(), CV_8UC1);
  double residual = 0.0;
  std::vector<cv::Matx33d> rotations;
  testing::internal::CaptureStdout();
  rir::AlignBracketToReference(reference, bracket, mask, camera_->Truth().offset, residual, &rotations);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("point3d pairs number less than 3!\n"), std::string::npos) << out;
  ASSERT_EQ(rotations.size(), 2u);
  EXPECT_EQ(rotations[1], cv::Matx33d::eye());
  EXPECT_EQ(bracket.at<cv::Vec3b>(960, 2880), cv::Vec3b(50, 50, 50));
  EXPECT_EQ(mask.at<uint8_t>(960, 2880), 255);

  cv::Mat left = bracket_->colRange(0, 1920).clone();
  cv::Mat leftMask;
  double leftResidual = 0.0;
  testing::internal::CaptureStdout();
  rir::AlignBracketToReference(reference_->colRange(0, 1920).clone(), left, leftMask,
                               "1_960.000_960.000_960.000_0_0_0_1920_1920_528", leftResidual);
  testing::internal::GetCapturedStdout();
  EXPECT_GT(leftResidual, 0.0);
  EXPECT_EQ(residual, leftResidual);
  EXPECT_EQ(cv::norm(left, bracket.colRange(0, 1920), cv::NORM_INF), 0.0);
}

TEST_F(BracketAlignScene, PairWithoutMotion) {
  const std::string offset = camera_->Truth().offset;
  cv::Mat bracket = reference_->clone();
  cv::Mat mask = cv::Mat::zeros(bracket.size(), CV_8UC1);
  double residual = 1.0;
  std::vector<cv::Matx33d> rotations;
  testing::internal::CaptureStdout();
  rir::AlignBracketToReference(*reference_, bracket, mask, offset, residual, &rotations);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(rotations.size(), 2u);
  for (const cv::Matx33d& r : rotations) EXPECT_LT(AngleBetween(r, cv::Matx33d::eye()), 0.01);
  EXPECT_LT(residual, 1e-4);
  cv::Mat inside = cv::Mat::zeros(bracket.size(), CV_8UC1);
  cv::circle(inside, {960, 960}, 900, cv::Scalar(255), cv::FILLED);
  cv::circle(inside, {2880, 960}, 900, cv::Scalar(255), cv::FILLED);
  cv::Mat diff;
  cv::absdiff(bracket, *reference_, diff);
  cv::Mat d1 = diff.reshape(1, diff.rows * diff.cols);
  cv::Mat m1 = inside.reshape(1, inside.rows * inside.cols);
  double maxOver = 0.0;
  for (int i = 0; i < d1.rows; ++i)
    if (m1.at<uint8_t>(i))
      for (int k = 0; k < 3; ++k) maxOver = std::max(maxOver, double(d1.at<uint8_t>(i, k)));
  EXPECT_LE(maxOver, 1.0);
  cv::Mat outsideMask;
  cv::compare(mask, 255, outsideMask, cv::CMP_NE);
  EXPECT_EQ(cv::countNonZero(outsideMask & inside), 0);
}

// Texts without a readable lens record leave bracket, mask and residual as
// the caller gave them.
TEST(BracketAlign, UnreadableOffsetsLeaveEverythingUntouched) {
  cv::Mat reference(200, 400, CV_8UC3);
  cv::randu(reference, 0, 255);
  const char* texts[] = {
      "6_100_100_100_0_0_0_100_300_100_0_0_0_400_200_16",       // six lenses
      "0",                                                    // none
      "",                                                     // no count
      "2_100_100_100_0_0_0_100_300_100_0_0_0_400_200",         // fourteen numbers
      "1_100_100_100_0_0_0_200_200",                           // eight numbers
      "1_100_100_1x0_0_0_0_200_200_16",                        // a token not a number
      "1_100_100_100_0_0_0_200_200_200",                       // lens type without field of view
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    cv::Mat bracket = reference.clone();
    cv::GaussianBlur(bracket, bracket, cv::Size(5, 5), 2.0);
    const cv::Mat before = bracket.clone();
    cv::Mat mask(200, 400, CV_8UC1, cv::Scalar(3));
    double residual = 7.5;
    testing::internal::CaptureStdout();
    rir::AlignBracketToReference(reference, bracket, mask, text, residual);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(cv::norm(bracket, before, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::countNonZero(mask != 3), 0);
    EXPECT_EQ(residual, 7.5);
  }
}

TEST(BracketAlign, TinyLensImageIsNotAligned) {
  cv::Mat reference(16, 32, CV_8UC3), bracket(16, 32, CV_8UC3);
  cv::randu(reference, 0, 255);
  cv::randu(bracket, 0, 255);
  const cv::Mat before = bracket.clone();
  cv::Mat mask(16, 32, CV_8UC1, cv::Scalar(9));
  double residual = 5.0;
  testing::internal::CaptureStdout();
  rir::AlignBracketToReference(reference, bracket, mask, "2_8_8_8_0_0_0_8_24_8_0_0_0_32_16_16", residual);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(cv::norm(bracket, before, cv::NORM_INF), 0.0);
  ASSERT_EQ(mask.size(), bracket.size());
  EXPECT_EQ(cv::countNonZero(mask), 0);
  EXPECT_EQ(residual, 0.0);
}

// Table entries outside the bracket: 0 in the mask, the clamped edge sample in
// the image; entries on whole pixels inside copy that pixel.
TEST(BracketAlign, EntriesOutsideTheBracketTakeTheClampedEdge) {
  cv::Mat bracket(30, 40, CV_8UC3);
  cv::randu(bracket, 0, 255);
  const cv::Mat source = bracket.clone();
  cv::Mat warp(30, 40, CV_32FC2);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) warp.at<cv::Vec2f>(y, x) = cv::Vec2f(x + 0.0f, y + 0.0f);
  warp.at<cv::Vec2f>(3, 4) = cv::Vec2f(-5.0f, 7.0f);
  warp.at<cv::Vec2f>(10, 10) = cv::Vec2f(12.0f, 45.0f);
  warp.at<cv::Vec2f>(20, 30) = cv::Vec2f(39.0f, 0.0f);
  warp.at<cv::Vec2f>(21, 31) = cv::Vec2f(60.0f, -9.0f);
  cv::Mat mask;
  rir::ResampleThroughWarp(bracket, warp, mask);
  ASSERT_EQ(mask.size(), bracket.size());
  EXPECT_EQ(mask.at<uint8_t>(3, 4), 0);
  EXPECT_EQ(bracket.at<cv::Vec3b>(3, 4), source.at<cv::Vec3b>(7, 0));
  EXPECT_EQ(mask.at<uint8_t>(10, 10), 0);
  EXPECT_EQ(bracket.at<cv::Vec3b>(10, 10), source.at<cv::Vec3b>(29, 12));
  EXPECT_EQ(mask.at<uint8_t>(20, 30), 255);
  EXPECT_EQ(bracket.at<cv::Vec3b>(20, 30), source.at<cv::Vec3b>(0, 39));
  EXPECT_EQ(mask.at<uint8_t>(21, 31), 0);
  EXPECT_EQ(bracket.at<cv::Vec3b>(21, 31), source.at<cv::Vec3b>(0, 39));
  EXPECT_EQ(bracket.at<cv::Vec3b>(15, 15), source.at<cv::Vec3b>(15, 15));
  EXPECT_EQ(cv::countNonZero(mask), 30 * 40 - 3);
}

// Nothing to track: the estimate fails, the bracket is still resampled through
// the identity, the mask still made, and the residual is 0.
TEST(BracketAlign, FailedEstimateResamplesThroughTheIdentity) {
  cv::Mat reference(200, 200, CV_8UC3, cv::Scalar(90, 100, 110));
  cv::Mat bracket(200, 200, CV_8UC3, cv::Scalar(40, 50, 60));
  cv::Mat mask = cv::Mat::zeros(200, 200, CV_8UC1);
  double residual = 0.0;
  std::vector<cv::Matx33d> rotations;
  testing::internal::CaptureStdout();
  rir::AlignBracketToReference(reference, bracket, mask, "1_90_100_100_0_0_0_200_200_16", residual, &rotations);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("point3d pairs number less than 3!\n"), std::string::npos) << out;
  ASSERT_EQ(rotations.size(), 1u);
  EXPECT_EQ(rotations[0], cv::Matx33d::eye());
  EXPECT_EQ(residual, 0.0);
  EXPECT_EQ(mask.at<uint8_t>(100, 100), 255);
  EXPECT_EQ(bracket.at<cv::Vec3b>(100, 100), cv::Vec3b(40, 50, 60));
  // Outside the circle the table points at the cell centres, all inside the image.
  EXPECT_EQ(mask.at<uint8_t>(0, 0), 255);
  EXPECT_EQ(cv::countNonZero(mask), 200 * 200);
}

}  // namespace
