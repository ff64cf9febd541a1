// The rotation between two fisheye greys and the warp grid of a rotation.
#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "LensOffset/LensModel.h"
#include "LensOffset/LensOffset.h"
#include "Source/LensTables.h"
#include "llog_testing/log_capture.h"
#include "maps/fisheye_points.h"
#include "raw_burst.h"
#include "rir/motion_estimate.h"
#include "rir/stacking_online.h"

namespace {

using namespace rawburst;

// The side length also goes to OneLensOffset, so the lens in the offset text and the rendered
// greys share one scale.
const cv::Size kGrey(640, 640);
constexpr int kLensType = 30;

// Brightness of the scene in direction d: smooth saddles (corners) on a
// longitude-latitude grid, plus a slow ramp.
double SceneAt(const cv::Vec3d& d) {
  // The factor 9 is whole, so the pattern closes without a seam where atan2 jumps from pi to -pi.
  const double lon = std::atan2(d[1], d[0]);
  // Rounding can leave d[2] just above 1, where asin gives NaN; the clamp prevents that.
  const double lat = std::asin(std::clamp(d[2], -1.0, 1.0));
  const double s = std::sin(9 * lon) * std::sin(9 * lat);
  // The tanh flattens the fields between the saddles and steepens their edges. The sum stays
  // within about 128 ± (90 + 31), so the 8-bit grey does not clip.
  return 128 + 90 * std::tanh(4 * s) + 20 * lat;
}

// The grey a lens of `offset` sees when the world is turned by `turn`
// (R · reference direction = new direction), 2 x 2 samples per pixel.
cv::Mat Render(const std::string& offset, const cv::Matx33d& turn) {
  cor::LensOffset lens;
  EXPECT_EQ(lens.SetOffset(offset), 0);
  float cx, cy, r;
  lens.GetCenterAndRadiusOfLens(cx, cy, r, 0);
  cv::Mat rotation;
  lens.GetLensRotation(rotation, 0);
  const auto fov = static_cast<float>(orxrender::ResolveLensFovDegrees(kLensType));
  cv::Mat grey(kGrey, CV_8UC1);
  // The transpose of a rotation is its inverse. A pixel shows a direction of the turned world, and
  // the scene is defined in reference directions, so the lookup has to turn back.
  const cv::Matx33d back = turn.t();
  for (int y = 0; y < grey.rows; ++y) {
    for (int x = 0; x < grey.cols; ++x) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) {
        // The samples lie a quarter pixel either side of the pixel centre: k = 0 gives (-0.25,
        // -0.25), k = 3 gives (+0.25, +0.25). Averaging them softens the aliasing of steep edges.
        const float p[2] = {x - 0.25f + 0.5f * (k & 1), y - 0.25f + 0.5f * (k >> 1)};
        float v[3];
        cor::fisheyePixelToDirection(v, p, cx, cy, r, rotation, fov, kLensType);
        sum += SceneAt(back * cv::Vec3d(v[0], v[1], v[2]));
      }
      grey.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(sum / 4);
    }
  }
  return grey;
}

// The axis is normalised here, so its length is free but must not be zero. The vector's length
// then carries the angle in radians, as Rodrigues expects.
cv::Matx33d AxisAngle(cv::Vec3d axis, double degrees) {
  cv::Mat r;
  cv::Rodrigues(cv::Mat(axis / cv::norm(axis) * degrees * CV_PI / 180.0), r);
  return cv::Matx33d(r.ptr<double>());
}

// The trace of a rotation by t is 1 + 2 cos t, so the relative rotation a * b^T yields the angle
// directly. For 2 degrees the trace is about 2.99878 and c about 0.99939. The clamp keeps a
// rounded value above 1 from turning acos into NaN.
double AngleBetween(const cv::Matx33d& a, const cv::Matx33d& b) {
  const cv::Matx33d d = a * b.t();
  const double c = std::clamp((cv::trace(d) - 1) / 2, -1.0, 1.0);
  return std::acos(c) * 180.0 / CV_PI;
}

TEST(EstimateRotation, FindsAKnownTurn) {
  const std::string offset = OneLensOffset(kLensType, kGrey.width);
  // A turn of 2 degrees separates the likely mistakes: returning the identity would be off by 2
  // degrees and returning the inverse by 4, both far above the 0.1 limit.
  const cv::Matx33d truth = AxisAngle({0.3, -0.5, 1.0}, 2.0);
  const cv::Mat reference = Render(offset, cv::Matx33d::eye());
  const cv::Mat current = Render(offset, truth);
  const cv::Mat r = rir::EstimateRotation(reference, current, offset, 0);
  // Type and size are asserted first because the matrix is read below through a raw pointer to
  // nine doubles.
  ASSERT_EQ(r.type(), CV_64F);
  ASSERT_EQ(r.size(), cv::Size(3, 3));
  const double error = AngleBetween(cv::Matx33d(r.ptr<double>()), truth);
  RecordProperty("error_degrees", std::to_string(error));
  EXPECT_LT(error, 0.1);
}

TEST(EstimateRotation, FailsWithoutCorners) {
  const std::string offset = OneLensOffset(kLensType, kGrey.width);
  const cv::Mat flat(kGrey, CV_8UC1, cv::Scalar(90));
  // The capture has to exist before the call, since the message is logged before the exception
  // leaves EstimateRotation.
  llog_testing::LogCapture log;
  EXPECT_THROW(rir::EstimateRotation(flat, flat, offset, 0), std::runtime_error);
  EXPECT_NE(log.text().find("not enough matches"), std::string::npos);
}

TEST(EstimateRotation, LensOutsideTheOffsetGivesTheIdentity) {
  const std::string offset = OneLensOffset(kLensType, kGrey.width);
  // The same flat grey makes lens 0 throw in the test above, so getting the identity here shows
  // that a bad lens index is answered without needing matches.
  const cv::Mat grey(kGrey, CV_8UC1, cv::Scalar(90));
  llog_testing::LogCapture log;
  const cv::Mat r = rir::EstimateRotation(grey, grey, offset, 1);
  EXPECT_EQ(cv::norm(r, cv::Mat::eye(3, 3, CV_64F), cv::NORM_INF), 0);
  EXPECT_NE(log.text().find("lens ID exceed number of lens"), std::string::npos);
}

TEST(LensRotation, OfEachLensFromItsOwnAngles) {
  cor::LensOffset lens;
  ASSERT_EQ(lens.SetOffset(TwoLensOffset(kLensType)), 0);
  for (int i = 0; i < 2; ++i) {
    float roll, pitch, yaw;
    lens.GetEulerAnglesOfLens(roll, pitch, yaw, i);
    cv::Mat r;
    // GetLensRotation returns 1 on success and 0 for an index past the last lens, whereas
    // SetOffset reports success as 0.
    ASSERT_EQ(lens.GetLensRotation(r, i), 1);
    EXPECT_EQ(cv::norm(r, cor::LensRotation(roll, pitch, yaw), cv::NORM_INF), 0) << i;
  }
  cv::Mat r;
  EXPECT_EQ(lens.GetLensRotation(r, 2), 0);
}

// The grid of the identity turn is the pixel grid inside the lens circle,
// whatever the lens's own rotation.
TEST(ComputeWarpGrid, IdentityGivesThePixelGrid) {
  for (const bool turnedLens : {false, true}) {
    rir::DngImageParams p = Record(1);
    p.orientation = 1;  // the offset text as it stands
    p.offset = OneLensOffset(kLensType, kGrey.width);
    if (turnedLens) {
      // Lens angles (yaw, pitch, roll) 10, -20, 5 in place of zeros.
      const std::string zeros = "_0.000_0.000_0.000_";
      const size_t at = p.offset.find(zeros);
      // Without this check a changed number format in the offset text would make replace throw
      // instead of failing with a clear message.
      ASSERT_NE(at, std::string::npos);
      p.offset.replace(at, zeros.size(), "_10.000_-20.000_5.000_");
    }
    rir::StackingOnline stack(p);
    cv::Mat frame = Mosaic(MakeScene(kGrey), 1);
    // The lens records are read from the offset when the first raw frame arrives, so a frame is
    // needed before lenses() and ComputeWarpGrid.
    ASSERT_TRUE(stack.AddImageRaw(frame).ok());
    ASSERT_EQ(stack.lenses().size(), 1u);
    const auto& lens = stack.lenses()[0];
    const cv::Mat grid = stack.ComputeWarpGrid(cv::Mat::eye(3, 3, CV_64F), 100, 100, 0);
    ASSERT_EQ(grid.type(), CV_32FC2);
    ASSERT_EQ(grid.size(), cv::Size(100, 100));
    int inside = 0;
    for (int i = 0; i < 100; ++i) {
      for (int j = 0; j < 100; ++j) {
        // Grid nodes span the first to the last pixel centre: j = 0 maps to x = 0 and j = 99 to x
        // = 639, about 6.45 pixels apart.
        const float x = j / 99.0f * (kGrey.width - 1), y = i / 99.0f * (kGrey.height - 1);
        if (std::hypot(x - lens.centerX, y - lens.centerY) > lens.radius - 1) continue;
        const cv::Vec2f g = grid.at<cv::Vec2f>(i, j);
        ASSERT_NEAR(g[0], x, 1e-3) << i << "," << j << " turned " << turnedLens;
        ASSERT_NEAR(g[1], y, 1e-3) << i << "," << j << " turned " << turnedLens;
        ++inside;
      }
    }
    // Guards against a loop that skips its checks: a radius of about 320 pixels covers roughly
    // 7,700 of the 10,000 nodes.
    EXPECT_GT(inside, 1500);
    EXPECT_TRUE(stack.ComputeWarpGrid(cv::Mat::eye(3, 3, CV_64F), 100, 100, 1).empty());
  }
}

}  // namespace
