/*
 * Checks the view quaternion, the image roll transform and the field-of-view conversions. The
 * quaternion and roll tests compare results with formulas built from the rotation itself, and the
 * roll transform also with OpenCV's matrix. The field-of-view functions are tied to hand-computed
 * angles and to one another through round trips, since zooming goes from sphere to viewer and
 * back.
 */
#include "gyrostab/view_direction.h"

#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace cor::Stabilizer {
namespace {

using Eigen::Quaterniond;
using Eigen::Vector3d;

TEST(ViewDirectionTest, DirectionalQuaternion) {
  Quaterniond out;
  GetDirectionalQuaternion(Quaterniond::Identity(), out, Vector3d(1, 0, 0));
  // z = 1 or z = -1 is the same half turn about z, so the sign is ignored.
  EXPECT_LT(std::fabs(std::fabs(out.z()) - 1.0), 1e-12);
  // Under any orientation the result looks along -w: its x axis is -normalise(q* v q).
  const Quaterniond q(Eigen::AngleAxisd(0.8, Vector3d(1, -1, 2).normalized()));
  const Vector3d v(0.2, 0.9, -0.3);
  GetDirectionalQuaternion(q, out, v);
  EXPECT_LT((out * Vector3d::UnitX() + (q.conjugate() * v).normalized()).norm(), 1e-12);
}

TEST(ViewDirectionTest, RollFixIsOpenCvRotationAboutTheCentre) {
  const Quaterniond qs[] = {
      Quaterniond::Identity(),
      Quaterniond(Eigen::AngleAxisd(0.3, Vector3d(1, 0, 0))),
      Quaterniond(Eigen::AngleAxisd(-1.2, Vector3d(0.2, 1, 0.4).normalized())),
      Quaterniond(Eigen::AngleAxisd(2.9, Vector3d(-1, 0.5, 0.1).normalized())),
  };
  for (const Quaterniond& q : qs) {
    Eigen::MatrixXd out;
    Get2DImageRotationFixMatrix(out, q, 1920, 960);
    ASSERT_EQ(out.rows(), 2);
    ASSERT_EQ(out.cols(), 3);
    // The angle the transform applies, checked against OpenCV's own matrix.
    const double alpha = std::atan2(out(0, 1), out(0, 0));
    const cv::Mat ref = cv::getRotationMatrix2D(cv::Point2f(960, 480), alpha * 180 / M_PI, 1.0);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(out(r, c), ref.at<double>(r, c), 1e-9);
    // The angle itself: pi - atan2(R02, R12) unless the third column is vertical.
    const Eigen::Matrix3d m = q.toRotationMatrix();
    // For a vertical third column both atan2 arguments are near zero and the formula gives no
    // meaningful angle, as with the identity.
    if (std::hypot(m(0, 2), m(1, 2)) > 1e-9) {
      const double expected = M_PI - std::atan2(m(0, 2), m(1, 2));
      // The remainder compares angles modulo a full turn, so results differing by 2 pi still
      // agree.
      EXPECT_NEAR(std::remainder(alpha - expected, 2 * M_PI), 0.0, 1e-12);
    }
    // The centre is fixed.
    EXPECT_NEAR(out(0, 0) * 960 + out(0, 1) * 480 + out(0, 2), 960, 1e-9);
    EXPECT_NEAR(out(1, 0) * 960 + out(1, 1) * 480 + out(1, 2), 480, 1e-9);
  }
  Eigen::MatrixXd id;
  Get2DImageRotationFixMatrix(id, Quaterniond::Identity(), 1920, 960);
  Eigen::MatrixXd expected(2, 3);
  expected << 1, 0, 0, 0, 1, 0;
  EXPECT_EQ(id, expected);
}

TEST(ViewDirectionTest, FieldOfViewConversions) {
  // A viewer at the centre sees the angle unchanged. At distance 1 on a unit sphere, 90 degrees
  // doubles to 180; at distance 3 the added half angle stops at 90 degrees, giving 270.
  EXPECT_DOUBLE_EQ(CalcRenderFovAdjust(0, 1.2, 1), 1.2);
  EXPECT_NEAR(CalcRenderFovAdjust(1, M_PI / 2, 1), M_PI, 1e-15);
  EXPECT_NEAR(CalcRenderFovAdjust(3, M_PI / 2, 1), 2 * (M_PI / 2 + M_PI / 4), 1e-15);  // clamped
  for (double d : {0.0, 0.3, 0.8, 1.0})
    for (double fov : {0.2, 1.0, 1.6, 2.4}) {
      const double sphere = CalcRenderFovAdjust(d, fov, 2.0);
      // The two functions must invert each other when given the same distance and radius; the
      // distances here stay below the radius of 2.
      EXPECT_NEAR(SphereFovToViewerFov(d, sphere, 2.0), fov, 1e-12) << d << " " << fov;
    }
  // The half-angle tangent doubles from 1 to 2 when the viewer shifts by half the distance, about
  // 127 degrees in total.
  EXPECT_NEAR(PlaneFovFromShiftedViewer(0.5, M_PI / 2, 1), 2 * std::atan(2.0), 1e-15);
  // Scaling acts on the tangent of the half angle, not the angle: 90 degrees at 0.5 becomes about
  // 53.1, not 45.
  EXPECT_NEAR(ScaleFovTangent(M_PI / 2, 0.5), 2 * std::atan(0.5), 1e-15);
  std::pair<double, double> p;
  SplitAlongSlope(p, 5, 0.75);
  // Length 5 along slope 0.75 is the 3-4-5 triangle, with the run first and the rise second.
  EXPECT_NEAR(p.first, 4, 1e-15);
  EXPECT_NEAR(p.second, 3, 1e-15);
  // Zoom by 1 is the identity; it goes to the viewer and back.
  EXPECT_NEAR(ZoomSphereFov(1.4, 1.0, 0.6), 1.4, 1e-12);
  // Spells out the steps of a zoom: convert to the viewer's angle, scale its tangent, convert
  // back, with a radius of 1 both ways.
  EXPECT_NEAR(ZoomSphereFov(1.4, 0.8, 0.6),
              CalcRenderFovAdjust(0.6, ScaleFovTangent(SphereFovToViewerFov(0.6, 1.4, 1), 0.8), 1),
              1e-15);
}

}  // namespace
}  // namespace cor::Stabilizer
