// Lens model of cor::LensOffset: rotations, focal length, the even-power
// fisheye fit (against OpenCV's fisheye projection and an Eigen least-squares
// fit), the polynomial inverse and the lens mask.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <Eigen/Dense>
#include <opencv2/calib3d.hpp>

#include "LensOffset/LensModel.h"
#include "LensOffset/LensOffset.h"
#include "LensOffset/LensPolynomial.h"
#include "Source/LensTables.h"

namespace {

// The infinity norm is the largest single difference, so one tolerance bounds every matrix entry.
double MaxAbsDiff(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF); }

// RotateAboutZ changes the matrix it is given, so starting from the identity leaves the bare
// rotation.
cv::Mat Rz(float angle) {
  cv::Mat m = cv::Mat::eye(3, 3, CV_32F);
  cor::RotateAboutZ(angle, m);
  return m;
}

TEST(LensModelRotation, OrthonormalAndPeriodic) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> angle(-720.0f, 720.0f);
  for (int i = 0; i < 50; ++i) {
    const cv::Mat r = cor::LensRotation(angle(rng), angle(rng), angle(rng));
    // Orthonormal columns alone would also admit a reflection; the determinant of +1 rules that
    // out.
    EXPECT_LT(MaxAbsDiff(r.t() * r, cv::Mat::eye(3, 3, CV_32F)), 1e-5);
    EXPECT_NEAR(cv::determinant(r), 1.0, 1e-5);
  }
  // A quarter turn about z. 450 and -270 degrees are the same turn as 90, one full circle away on
  // either side.
  const cv::Mat expected = (cv::Mat_<float>(3, 3) << 0, -1, 0, 1, 0, 0, 0, 0, 1);
  for (float a : {90.0f, 450.0f, -270.0f}) EXPECT_LT(MaxAbsDiff(Rz(a), expected), 1e-6) << a;
}

TEST(LensModelRotation, CameraTypeTwoIsAHalfTurnAboutZ) {
  std::vector<float> roll, pitch, yaw;
  cor::GetDefaultLensAngles(roll, pitch, yaw, 2);
  EXPECT_EQ(roll, (std::vector<float>{0, 180}));
  cor::LensOffset record;
  record.SetLensCount(2);
  record.SetEulerAngles(roll, pitch, yaw);
  cv::Mat r0, r1;
  ASSERT_EQ(record.GetRotationMatrixOfLens(r0, 0), 1);
  ASSERT_EQ(record.GetRotationMatrixOfLens(r1, 1), 1);
  EXPECT_LT(MaxAbsDiff(r0, cv::Mat::eye(3, 3, CV_32F)), 1e-6);
  EXPECT_LT(MaxAbsDiff(r1, cv::Mat(cv::Matx33f(-1, 0, 0, 0, -1, 0, 0, 0, 1))), 1e-6);
  cor::GetDefaultLensAngles(roll, pitch, yaw, 13);
  // The lists still hold the angles of type 2 here, so an unknown camera type has to clear them,
  // not just leave them alone.
  EXPECT_TRUE(roll.empty() && pitch.empty() && yaw.empty());
  cor::GetDefaultLensAngles(roll, pitch, yaw, 10);
  EXPECT_EQ(yaw.size(), 8u);
  // 315 is 7 × 45, the last yaw of eight lenses spread evenly over a circle.
  EXPECT_EQ(yaw[7], 315.0f);
}

TEST(LensModelRotation, AnglesSurviveTheMatrixAndRigTurns) {
  std::mt19937 rng(11);
  // Pitch stays short of ±90 degrees, where roll and yaw turn about the same axis and can no
  // longer be told apart.
  std::uniform_real_distribution<float> roll(-179.0f, 179.0f), pitch(-89.0f, 89.0f), yaw(-80.0f, 80.0f);
  for (int i = 0; i < 40; ++i) {
    const std::vector<float> r = {roll(rng), roll(rng)}, p = {pitch(rng), pitch(rng)}, y = {yaw(rng), yaw(rng)};
    cor::LensOffset record;
    record.SetLensCount(2);
    record.SetEulerAngles(r, p, y);
    // A turn by zero changes no rotation, so the angles read back must be the ones set, within
    // float error.
    record.RotateRig(0, 0, 0);
    std::vector<float> r2, p2, y2;
    record.GetEulerAngles(r2, p2, y2);
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(r2[k], r[k], 2e-3);
      EXPECT_NEAR(p2[k], p[k], 2e-3);
      EXPECT_NEAR(y2[k], y[k], 2e-3);
    }
    // A rig turn U gives every lens L·U.
    const float ur = roll(rng), up = pitch(rng), uy = yaw(rng);
    // This turn starts from the angles left by the zero turn, while the expected matrix uses the
    // original ones. The 2e-3 degrees allowed above are about 3.5e-5 radians, which fits in the
    // 1e-4 allowed below.
    record.RotateRig(ur, up, uy);
    record.GetEulerAngles(r2, p2, y2);
    cv::Mat u = cv::Mat::eye(3, 3, CV_32F);
    // Rotations do not commute: the order y, z, x has to match the one RotateRig uses, or the
    // expected matrices differ.
    cor::RotateAboutY(up, u);
    cor::RotateAboutZ(uy, u);
    cor::RotateAboutX(ur, u);
    for (int k = 0; k < 2; ++k) {
      const cv::Mat want = cor::LensRotation(r[k], p[k], y[k]) * u;
      // Matrices are compared because different angle triples can describe the same rotation.
      EXPECT_LT(MaxAbsDiff(cor::LensRotation(r2[k], p2[k], y2[k]), want), 1e-4);
      EXPECT_GE(p2[k], -90.0f);
      EXPECT_LE(p2[k], 90.0f);
    }
  }
}

// A two-lens record of lens type t with circles of radius R.
cor::LensOffset Record(int lensType, float R) {
  cor::LensOffset record;
  record.SetVersion(0);
  record.SetLensCount(2);
  record.SetCameraType(2);
  record.SetLensTypes({lensType, lensType});
  record.SetImageSizes({int(4 * R), int(4 * R)}, {int(2 * R), int(2 * R)});
  // Two circles side by side that just fill the image: R 960 gives a 3840 × 1920 image with
  // centres at x 960 and 2880.
  record.SetCenterAndRadius({R, 3 * R}, {R, R}, {R, R});
  record.SetEulerAngles({0, 180}, {0, 0}, {0, 0});
  return record;
}

TEST(LensModelFocal, FocalLengthFromTheCircle) {
  for (int t : {3, 10, 16, 19}) {
    std::vector<double> c;
    orxrender::ResolveLensDistortionCoefficients(c, t);
    // The sum for p below leaves out c[0], which is right only while it is 0.
    ASSERT_EQ(c[0], 0.0);
    const double half = orxrender::ResolveLensFovDegrees(t) / 2;
    // The coefficients take degrees, so the slope at 0 is per degree; the factor 180/π in the
    // expectations makes it per radian.
    const double p = c[1] * half + c[2] * half * half + c[3] * std::pow(half, 3) + c[4] * std::pow(half, 4);
    // r(θ) = R·P(θ°)/P(F/2) has slope R·c1·(180/π)/P(F/2) at 0: the focal length.
    EXPECT_NEAR(cor::FocalLengthFromRadius(t, 960.0f), 960.0 * c[1] * 180.0 / M_PI / p, 1e-2) << t;
    EXPECT_NEAR(Record(t, 960).GetFocalLengthOfLens(1), 960.0 * c[1] * 180.0 / M_PI / p, 1e-2);
  }
  // Type 200 has a field of view of 0, so the divisor P(F/2) is P(0) = 0 and the quotient is
  // infinite.
  EXPECT_TRUE(std::isinf(cor::FocalLengthFromRadius(200, 1500.0f)));
}

TEST(LensModelFisheye, EvenFormAgainstOpenCVAndTheLensPolynomial) {
  for (int t : {3, 10, 16, 19}) {
    const float R = 960.0f;
    cor::LensOffset record = Record(t, R);
    cv::Mat K;
    std::vector<float> q, d;
    ASSERT_EQ(record.GetCameraMatrixOfLens(K, 0), 1);
    ASSERT_EQ(record.GetFisheyeDistortionOfLens(q, 0), 1);
    ASSERT_EQ(record.GetDistortionOfLens(d, 0), 1);
    ASSERT_EQ(q.size(), 5u);
    const double f = K.at<float>(0, 0), cx = K.at<float>(0, 2);
    const double fov = orxrender::ResolveLensFovDegrees(t);

    // The same fit by Eigen's QR, for its own residual.
    std::vector<double> thetas;
    // The samples are 0.05 degrees apart and stored in radians. A different spacing would weight
    // the least-squares fit differently and move its coefficients.
    for (double w = 0.0; w <= fov / 2; w += 0.05) thetas.push_back(w * M_PI / 180.0);
    Eigen::MatrixXd A(thetas.size(), 4);
    Eigen::VectorXd b(thetas.size());
    for (size_t i = 0; i < thetas.size(); ++i) {
      const double th = thetas[i];
      A.row(i) << std::pow(th, 2), std::pow(th, 4), std::pow(th, 6), std::pow(th, 8);
      // The target contains odd powers of θ, which the four even powers of the row can only
      // approximate, so a residual remains even for a perfect solver.
      b[i] = d[1] * th + d[2] * th * th + d[3] * th * th * th;
    }
    const Eigen::VectorXd x = A.colPivHouseholderQr().solve(b);
    // The fit is of the bracket of r/f = θ·(1 + ...): in pixels its error is f·θ·residual.
    const Eigen::VectorXd th = Eigen::Map<const Eigen::VectorXd>(thetas.data(), thetas.size());
    const Eigen::VectorXd pixelError = ((A * x - b).array() * th.array()).matrix() * f;
    const double ownError = pixelError.cwiseAbs().maxCoeff();
    const double ownRms = std::sqrt(pixelError.squaredNorm() / thetas.size());
    // The tolerance is absolute for coefficients near 0 and grows with the larger ones.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(q[k + 1], x[k], 1e-3 * (1 + std::abs(x[k]))) << t;

    std::vector<double> c;
    orxrender::ResolveLensDistortionCoefficients(c, t);
    auto P = [&](double a) { return c[0] + c[1] * a + c[2] * a * a + c[3] * a * a * a + c[4] * a * a * a * a; };
    std::vector<cv::Point3d> rays;
    std::vector<double> even;
    double worst = 0.0;
    for (double deg = 0.5; deg <= fov / 2; deg += 0.5) {
      const double th = deg * M_PI / 180.0, t2 = th * th;
      const double rEven = f * th * (1 + q[1] * t2 + q[2] * t2 * t2 + q[3] * t2 * t2 * t2 + q[4] * t2 * t2 * t2 * t2);
      // The reference is the lens polynomial scaled so that half the field of view falls on the
      // circle's edge at R.
      worst = std::max(worst, std::abs(rEven - R * P(deg) / P(fov / 2)));
      // OpenCV's fisheye projection divides by z, which reaches 0 at 90 degrees, so wider rays are
      // checked only against the polynomial.
      if (deg < 89.0) {
        rays.emplace_back(std::sin(th), 0.0, std::cos(th));
        even.push_back(rEven);
      }
    }
    // The even form cannot follow the polynomial exactly. The error of the independent fit is the
    // yardstick, with 5 % and 0.05 pixels of slack.
    EXPECT_LE(worst, ownError * 1.05 + 0.05) << "type " << t;
    if (t == 16) {  // about 2 px at R 960
      EXPECT_GT(ownRms, 0.5);
      EXPECT_LT(ownRms, 3.0);
    }
    std::vector<cv::Point2d> projected;
    cv::Mat Kd;
    K.convertTo(Kd, CV_64F);
    // OpenCV's model has the leading 1 built in and takes only the factors of θ² to θ⁸, so q[0] is
    // left out.
    const cv::Vec4d D(q[1], q[2], q[3], q[4]);
    cv::fisheye::projectPoints(rays, projected, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), Kd, D);
    // The rays lie in the x-z plane, so the distance from the centre is the projected x less cx.
    for (size_t i = 0; i < rays.size(); ++i) EXPECT_NEAR(projected[i].x - cx, even[i], 0.01) << t << " " << i;
  }
}

TEST(LensModelFisheye, DegenerateFits) {
  std::vector<float> q;
  // With no distortion the target is 0 at every sample, and the four fitted factors must be
  // exactly 0.
  cor::FitFisheyeDistortion({1, 0, 0, 0}, q, 200.0f);
  EXPECT_EQ(q, (std::vector<float>{1, 0, 0, 0, 0}));
  cor::FitFisheyeDistortion({1, 0.1f, 0.2f, 0.3f}, q, 0.0f);  // one sample: singular
  EXPECT_EQ(q, (std::vector<float>{1, 0, 0, 0, 0}));
  cor::FitFisheyeDistortionCoarse({1, 0, 0, 0}, q, 200.0f);
  EXPECT_EQ(q, (std::vector<float>{1, 0, 0, 0, 0}));
}

TEST(LensPolynomial, InverseOnHalfTheFieldOfView) {
  int typesWithRow = 0;
  // Covers every type that fits in one byte; those without a field of view are skipped.
  for (int t = 0; t < 256; ++t) {
    const double fov = orxrender::ResolveLensFovDegrees(t);
    if (fov <= 0) continue;
    ++typesWithRow;
    double highest = 0.0;
    std::vector<double> thetas;
    for (double theta = 0.0; theta < fov / 2; theta += 0.25) thetas.push_back(theta);
    // The loop stops before the edge, so the edge is added exactly once, even where it is a
    // multiple of 0.25.
    thetas.push_back(fov / 2);
    for (double theta : thetas) {
      const double r = cor::CalculateParams::thetaToRadius(theta, t);
      // The maximum is tracked because the radius need not be largest at the edge. The check after
      // the loop needs a value that no angle reaches.
      highest = std::max(highest, r);
      // The value is a float: at the edge, round it inward so that the root stays in range.
      float value = static_cast<float>(r);
      if (theta == fov / 2 && value > r) value = std::nextafter(value, 0.0f);
      // Where the polynomial is flat a float step moves the root by |Δvalue| / P'(θ).
      const double slope = (cor::CalculateParams::thetaToRadius(theta + 1e-3, t) -
                            cor::CalculateParams::thetaToRadius(theta - 1e-3, t)) / 2e-3;
      // The floor of 1e-9 keeps a flat spot of the polynomial from dividing by zero.
      const double tolerance = 1e-4 + std::abs(value - r) / std::max(std::abs(slope), 1e-9) +
                               (theta == fov / 2 ? 1e-4 : 0.0);
      EXPECT_NEAR(cor::CalculateParams::radiusToTheta(value, t), theta, tolerance)
          << "type " << t << " theta " << theta;
      EXPECT_NEAR(cor::evalLensPolynomial(static_cast<float>(theta), t), r, 1e-5 * (1 + std::abs(r)));
    }
    // The extra 0.01 keeps the value above the maximum even if that is tiny; a radius without a
    // root in range gives -1.
    EXPECT_EQ(cor::CalculateParams::radiusToTheta(static_cast<float>(highest * 1.01 + 0.01), t), -1.0) << t;
  }
  EXPECT_GT(typesWithRow, 30);
  // No row: field of view 0, only the root at 0.
  EXPECT_EQ(cor::CalculateParams::radiusToTheta(0.0f, 200), 0.0);
}

TEST(LensModelPrint, EveryLens) {
  cor::LensOffset record = Record(16, 960);
  testing::internal::CaptureStdout();
  record.PrintLenses();
  const std::string out = testing::internal::GetCapturedStdout();
  // The exact line ends are part of the check: a plain newline after K, a carriage return and
  // newline after distortion.
  EXPECT_NE(out.find("Cam0\nK:\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Cam1\n"), std::string::npos);
  EXPECT_NE(out.find("distortion:\r\nradius = theta*(1 + "), std::string::npos);
  EXPECT_NE(out.find(" * theta^8)"), std::string::npos);
}

TEST(LensMask, FiveByFive) {
  cor::LensOffset record;
  // One lens of radius 2 centred on pixel (2, 2) of a 5 × 5 image.
  ASSERT_EQ(record.SetOffset("1_2.000_2.000_2.000_0.000_0.000_0.000_5_5_3"), 0);
  // Filled with 7, neither of the mask's two values, so a pixel that MakeLensMask skips is
  // noticed.
  cv::Mat mask(5, 5, CV_8UC1, cv::Scalar(7));
  ASSERT_EQ(record.MakeLensMask(mask), 1);
  int inside = 0;
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      const double d = std::hypot(x - 2.0, y - 2.0);
      EXPECT_EQ(mask.at<uint8_t>(y, x), d < 2.0 ? 1 : 0) << x << "," << y;
      inside += mask.at<uint8_t>(y, x);
    }
  }
  // The 3 × 3 block around the centre: its corners are √2 ≈ 1.41 away, and the next nearest pixels
  // are already at 2.
  EXPECT_EQ(inside, 9);
  EXPECT_EQ(mask.at<uint8_t>(0, 2), 0);  // distance exactly 2
}

}  // namespace
