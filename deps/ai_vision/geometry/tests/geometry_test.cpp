// Box geometry on the panorama against closed forms, and the wide-angle
// views against OpenCV's omnidirectional and fisheye projections.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <opencv2/calib3d.hpp>
#include <opencv2/ccalib/omnidir.hpp>
#include <opencv2/imgproc.hpp>

#include "bva/geometry/box_geometry.h"
#include "bva/geometry/pano_view_projection.h"

namespace {

constexpr int W = 1920, H = 960;

TEST(BoxGeometry, SeamAwareDistances) {
  const bva::BoxRuler spherical({W, H}, true), flat({W, H}, false);
  const bva::Box a(10, 100, 50, 40), moved(W + 10, 100, 50, 40);
  EXPECT_DOUBLE_EQ(spherical.IoUDistance(a, moved), 0.0);
  EXPECT_DOUBLE_EQ(bva::BoxIoU(a, moved), 0.0);
  const bva::Box left(0, 0, 100, 50), across(W - 20, 0, 100, 50);
  EXPECT_NEAR(spherical.IoUDistance(left, across), 1.0 - 80.0 / 120.0, 1e-12);
  EXPECT_NEAR(spherical.IoUDistance(across, left), 1.0 - 80.0 / 120.0, 1e-12);
  EXPECT_DOUBLE_EQ(flat.IoUDistance(a, moved), 1.0);
  EXPECT_DOUBLE_EQ(flat.IoUDistance(bva::Box(5, 0, 10, 10), bva::Box(W - 15, 0, 10, 10)), 1.0);
  EXPECT_NEAR(spherical.GIoUDistance(a, moved), 0.0, 1e-12);
  EXPECT_NEAR(spherical.SizeDistance(a, a), 0.0, 1e-12);
}

TEST(BoxGeometry, SphericalAreasTileTheSphere) {
  const bva::BoxRuler ruler({W, H}, true);
  const bva::Box box(100, 200, 300, 150);
  const double top = CV_PI / 2 - 200.0 * CV_PI / H, bottom = CV_PI / 2 - 350.0 * CV_PI / H;
  EXPECT_NEAR(ruler.SphericalArea(box), (300.0 * 2 * CV_PI / W) * (std::sin(top) - std::sin(bottom)), 1e-12);
  EXPECT_DOUBLE_EQ(bva::SphericalBoxArea(box, W, H), ruler.SphericalArea(box));
  double sum = 0;
  for (int y = 0; y < H; y += 120) {
    for (int x = 0; x < W; x += 240) sum += ruler.SphericalArea({double(x), double(y), 240, 120});
  }
  EXPECT_NEAR(sum, 4 * CV_PI, 1e-9);
}

TEST(BoxGeometry, DirectionsAndInterpolation) {
  const bva::BoxRuler ruler({W, H}, true);
  const bva::Box front(W / 4.0 - 10, H / 2.0 - 10, 20, 20);  // centre at longitude 90 degrees on the horizon
  const bva::Direction d = ruler.CenterDirection(front);
  EXPECT_NEAR(d[0], 0.0, 1e-12);
  EXPECT_NEAR(d[1], 1.0, 1e-12);
  EXPECT_NEAR(d[2], 0.0, 1e-12);
  const bva::Box back(3 * W / 4.0 - 10, H / 2.0 - 10, 20, 20);
  EXPECT_DOUBLE_EQ(ruler.AngularDistance(front, back), 1.0);
  EXPECT_DOUBLE_EQ(ruler.AngularDistance(front, front), 0.0);
  const bva::Direction a(1, 0, 0), b(0, 0, 1);
  const bva::Direction s0 = bva::SlerpDirection(a, b, 0.0), s1 = bva::SlerpDirection(a, b, 1.0);
  EXPECT_LT(cv::norm(s0 - a), 1e-7);
  EXPECT_LT(cv::norm(s1 - b), 1e-7);
  const bva::Direction mid = bva::SlerpDirection(a, b, 0.5);
  EXPECT_LT(cv::norm(mid - (a + b) / cv::norm(a + b)), 1e-6);
  for (double t : {0.0, 0.3, 1.0}) EXPECT_LT(cv::norm(bva::SlerpDirection(a, a, t) - a), 1e-7);
  // Looking along a direction: the x axis goes to it; forward = up stays finite.
  const bva::Quaternion q = bva::LookAtQuaternion({0, 1, 0}, {0, 0, 1});
  EXPECT_NEAR(cv::norm(q), 1.0, 1e-12);
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const cv::Vec3d xAxis(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w));
  EXPECT_LT(cv::norm(xAxis - cv::Vec3d(0, 1, 0)), 1e-12);
  const bva::Quaternion up = bva::LookAtQuaternion({0, 0, 1}, {0, 0, 1});
  for (int i = 0; i < 4; i++) EXPECT_TRUE(std::isfinite(up[i]));
  EXPECT_NEAR(cv::norm(up), 1.0, 1e-12);
}

TEST(BoxGeometry, DegenerateCases) {
  const double inf = std::numeric_limits<double>::infinity();
  const bva::BoxRuler ruler({W, H}, true);
  // Touching boxes share no area.
  EXPECT_EQ(bva::BoxIntersection({0, 0, 10, 10}, {10, 0, 10, 10}), bva::Box(0, 0, 0, 0));
  EXPECT_DOUBLE_EQ(bva::BoxIoU({0, 0, 10, 10}, {10, 0, 10, 10}), 0.0);
  EXPECT_EQ(bva::BoxIntersection({0, 0, 10, 10}, {5, 5, 10, 10}), bva::Box(5, 5, 5, 5));
  // A zero-width box's area counts as 1e-8: a distance just below 1.
  const double d = ruler.SizeDistance({0, 0, 0, 10}, {0, 0, 10, 10});
  EXPECT_TRUE(std::isfinite(d));
  EXPECT_LE(d, 1.0);
  EXPECT_GT(d, 0.999);
  EXPECT_EQ(bva::BoxAreaRatio({0, 0, 0, 0}, {5, 5, 0, 0}), inf);
  EXPECT_DOUBLE_EQ(bva::BoxAreaRatio({0, 0, 10, 10}, {0, 0, 5, 10}), 2.0);
  // A zero-width box: the other is the enclosing box.
  EXPECT_DOUBLE_EQ(bva::BoxGIoU({100, 100, 0, 10}, {0, 0, 10, 10}), 0.0);
  EXPECT_NEAR(bva::BoxGIoU({0, 0, 10, 10}, {20, 0, 10, 10}), 0.0 - (300.0 - 200.0) / 300.0, 1e-12);
  EXPECT_DOUBLE_EQ(bva::BoxCoverage({0, 0, 10, 10}, {5, 0, 10, 10}), 0.5);
  EXPECT_DOUBLE_EQ(bva::BoxMaxCoverage({0, 0, 10, 10}, {0, 0, 5, 5}), 1.0);
  EXPECT_DOUBLE_EQ(bva::BoxCenterDistance({0, 0, 10, 10}, {3, 4, 10, 10}), 5.0);
  // Crowd tests.
  EXPECT_FALSE(bva::IsCrowdedAround({0, 0, 10, 10}, {{0, 0, 10, 10}}));
  // Neither box touches the reference: the better one is still tested.
  EXPECT_TRUE(bva::IsCrowdedAround({500, 500, 10, 10}, {{0, 0, 10, 10}, {5, 0, 10, 10}}));
  EXPECT_FALSE(bva::IsCrowdedAround({500, 500, 10, 10}, {{0, 0, 10, 10}, {100, 0, 10, 10}}));
  EXPECT_TRUE(bva::IsCrowdedAt({{0, 0, 10, 10}, {8, 0, 10, 10}}, 0));
  EXPECT_FALSE(bva::IsCrowdedAt({{0, 0, 10, 10}, {50, 0, 10, 10}}, 0));
}

// The panorama pixel's direction in view k's camera frame (x right, y down,
// z forward), as OpenCV's projections take it.
cv::Vec3d CameraPoint(double u, double v, size_t k, size_t n) {
  const double lon = u / W * 2 * CV_PI - double(k) * 2 * CV_PI / double(n);
  const double lat = (0.5 - v / H) * CV_PI;
  const cv::Vec3d world(std::cos(lon) * std::cos(lat), std::sin(lon) * std::cos(lat), std::sin(lat));
  return {world[1], -world[2], world[0]};
}

TEST(PanoViewProjection, InverseMapsMatchOpenCVsProjections) {
  const int S = 416;
  for (int type : {0, 1, 2}) {
    SCOPED_TRACE(type);
    const bva::PanoViewProjection projection({W, H}, S, 4, type);
    const bva::ViewLensModel& lens = projection.Lens();
    const cv::Matx33d K(lens.focal * S, 0, lens.cx * S, 0, lens.focal * S, lens.cy * S, 0, 0, 1);
    double worst = 0;
    for (size_t k = 0; k < 4; k++) {
      std::vector<cv::Vec3d> points;
      std::vector<cv::Point2f> ours;
      for (int v = 8; v < H; v += 37) {
        for (int u = 0; u < W; u += 41) {
          const cv::Vec3d c = CameraPoint(u, v, k, 4);
          if (c[2] < 0.02) continue;  // within about 89 degrees of the axis
          points.push_back(c);
          const cv::Vec2f m = projection.PanoramaToViewMap(k).at<cv::Vec2f>(v, u);
          ours.emplace_back(m[0], m[1]);
        }
      }
      std::vector<cv::Point2d> theirs;
      if (type == 2) {
        cv::fisheye::projectPoints(points, theirs, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, cv::Vec4d(0, 0, 0, 0));
      } else {
        cv::Mat pts(1, int(points.size()), CV_64FC3, points.data()), out;
        cv::omnidir::projectPoints(pts, out, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, lens.xi,
                                   cv::Vec4d(0, 0, 0, 0));
        for (int i = 0; i < out.cols; i++) theirs.push_back(out.at<cv::Vec2d>(0, i));
      }
      ASSERT_EQ(theirs.size(), ours.size());
      for (size_t i = 0; i < ours.size(); i++) {
        worst = std::max(worst, cv::norm(cv::Point2d(ours[i]) - theirs[i]));
      }
    }
    EXPECT_LT(worst, 1e-3);
  }
}

TEST(PanoViewProjection, ViewCentresRoundTripsAndTheSeam) {
  const int S = 416;
  const bva::PanoViewProjection projection({W, H}, S, 4, 0);
  for (size_t k = 0; k < 4; k++) {
    const cv::Vec2f c = projection.ViewToPanoramaMap(k).at<cv::Vec2f>(S / 2, S / 2);
    EXPECT_NEAR(c[0], double(k) * W / 4, 1e-2) << k;
    EXPECT_NEAR(c[1], H / 2.0, 1e-2) << k;
  }
  // View -> panorama -> view inside the 180-degree disc.
  double worst = 0;
  for (size_t k = 0; k < 4; k++) {
    for (int y = 20; y < S - 20; y += 23) {
      for (int x = 20; x < S - 20; x += 23) {
        const double r = std::hypot(x - S / 2.0, y - S / 2.0);
        if (r > S / 2.0 - 20) continue;
        const cv::Point2f p = projection.MapViewPoint({float(x), float(y)}, k);
        const float u = std::fmod(p.x + W, float(W));
        const cv::Mat& inverse = projection.PanoramaToViewMap(k);
        // Bilinear read of the inverse map at the panorama position.
        cv::Mat sample;
        cv::Mat mx(1, 1, CV_32FC1, cv::Scalar(u)), my(1, 1, CV_32FC1, cv::Scalar(p.y));
        cv::remap(inverse, sample, mx, my, cv::INTER_LINEAR, cv::BORDER_WRAP);
        const cv::Vec2f back = sample.at<cv::Vec2f>(0, 0);
        worst = std::max(worst, double(std::hypot(back[0] - x, back[1] - y)));
      }
    }
  }
  EXPECT_LT(worst, 0.5);
  // In view 0 the neighbours of the centre straddle the seam: u near 0.
  const cv::Point2f seam = projection.MapViewPoint({S / 2.0f - 0.5f, S / 2.0f}, 0);
  EXPECT_LT(std::abs(seam.x), 5.0f);
  // Outside the view: the border is read.
  const cv::Point2f outside = projection.MapViewPoint({-40.0f, S / 2.0f}, 1);
  const cv::Point2f border = projection.MapViewPoint({0.0f, S / 2.0f}, 1);
  EXPECT_NEAR(std::fmod(outside.x + W, float(W)), std::fmod(border.x + W, float(W)), 1e-3);
  // Straight ahead of view 0's axis: the view centre.
  const cv::Vec2f centre = projection.PanoramaToViewMap(0).at<cv::Vec2f>(H / 2, 0);
  EXPECT_NEAR(centre[0], S / 2.0, 1e-3);
  EXPECT_NEAR(centre[1], S / 2.0, 1e-3);
}

TEST(PanoViewProjection, BoxesBackOnThePanorama) {
  const int S = 416;
  const bva::PanoViewProjection projection({W, H}, S, 4, 0);
  // At the centre of view 1 the box keeps its mapped extent.
  const bva::Box centred(S / 2.0 - 20, S / 2.0 - 20, 40, 40);
  EXPECT_DOUBLE_EQ(projection.ViewCenterOffset(centred), 0.0);
  const bva::Box b = projection.ViewBoxToPanorama(centred, 1);
  EXPECT_NEAR(b.x + b.width / 2, W / 4.0, 0.5);
  EXPECT_NEAR(b.y + b.height / 2, H / 2.0, 0.5);
  // Near a corner the same box comes back about 26 % smaller.
  const bva::Box atCorner(-20, -20, 40, 40);
  EXPECT_NEAR(projection.ViewCenterOffset(atCorner), 1.0, 1e-6);
  const double q = std::exp(-std::pow(projection.ViewCenterOffset(atCorner), 2) * 0.3);
  EXPECT_NEAR(q, 0.741, 1e-3);
  // A box over the centre of view 0 straddles the seam.
  const bva::Box seam = projection.ViewBoxToPanorama(centred, 0);
  EXPECT_LT(seam.x, 0.0);
  EXPECT_GT(seam.x + seam.width, 0.0);
  const bva::Direction d = projection.ViewBoxDirection(centred, 0);
  EXPECT_NEAR(d[0], 1.0, 1e-4);
  // It is the box over the centre of view 2 turned by half a turn, cut by
  // the seam or not (boxes at negative columns neither grow nor shrink), at
  // every size and place across the seam.
  for (const double side : {13.3, 40.0, 77.7})
    for (const double shift : {-31.5, -7.25, 0.0, 5.5, 26.0}) {
      SCOPED_TRACE("side " + std::to_string(side) + ", shift " + std::to_string(shift));
      const bva::Box box(S / 2.0 - side / 2 + shift, S / 2.0 - side / 2, side, side);
      const bva::Box cut = projection.ViewBoxToPanorama(box, 0), whole = projection.ViewBoxToPanorama(box, 2);
      EXPECT_NEAR(cut.width, whole.width, 1e-3);
      EXPECT_NEAR(cut.height, whole.height, 1e-3);
      EXPECT_NEAR(cut.x + W / 2.0, whole.x, 1e-2);
      EXPECT_NEAR(cut.y, whole.y, 1e-3);
    }
  // Edge slivers.
  const bva::PanoViewProjection small({W, H}, 416, 4, 0);
  EXPECT_TRUE(small.IsAtViewEdge({0, 10, 4, 50}));
  EXPECT_FALSE(small.IsAtViewEdge({380, 10, 40, 50}));
  EXPECT_TRUE(small.IsAtViewEdge({412, 10, 40, 50}));
  // The views render what their maps point at.
  cv::Mat panorama(H, W, CV_8UC3);
  for (int x = 0; x < W; x++) panorama.col(x).setTo(cv::Scalar(x % 256, x / 8 % 256, 50));
  std::vector<cv::Mat> views;
  projection.ExtractViews(panorama, views);
  ASSERT_EQ(views.size(), 4u);
  EXPECT_EQ(views[2].size(), cv::Size(S, S));
  EXPECT_EQ(views[2].at<cv::Vec3b>(S / 2, S / 2), panorama.at<cv::Vec3b>(H / 2, W / 2));
  cv::Mat back;
  projection.WarpViewToPanorama(views[2], 2, back);
  EXPECT_EQ(back.size(), panorama.size());
  EXPECT_EQ(back.at<cv::Vec3b>(H / 2, W / 2), views[2].at<cv::Vec3b>(S / 2, S / 2));
  EXPECT_EQ(back.at<cv::Vec3b>(H / 2, 300), cv::Vec3b(0, 0, 0));  // outside view 2
}

}  // namespace
