/*
 * Builds two lookup tables per view, one from view pixels to panorama positions and one back, and
 * uses them to render images and move points and boxes. The constructor fills all tables, and the
 * const methods afterwards only read them. ExtractViews and MapViewPoint read the view-to-panorama
 * tables, WarpViewToPanorama the opposite ones. Boxes go through MapViewPoint corner by corner,
 * then are shrunk according to ViewCenterOffset. In the camera frame used here, component 0 points
 * forward, 1 towards growing longitude and 2 up.
 */
#include "bva/geometry/pano_view_projection.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace bva {
namespace {

cv::Matx33d YawRotation(double yaw) {
  cv::Matx33d r;
  cv::Rodrigues(cv::Vec3d(0, 0, yaw), r);
  return r;
}

}  // namespace

PanoViewProjection::PanoViewProjection(cv::Size panoramaSize, int viewSize, int viewCount, int projectionType)
    : width_(panoramaSize.width),
      height_(panoramaSize.height),
      viewSize_(uint64_t(std::max(viewSize, 1))),
      viewCount_(uint64_t(std::max(viewCount, 1))) {
  if (projectionType == 2) {
    equidistant_ = true;
    // A ray 90 degrees off the axis lands at pi/2 * 1/pi = 0.5, which is the middle of a view
    // border.
    lens_.focal = 1.0 / CV_PI;
    lens_.inverse_focal = CV_PI;
    lens_.xi = 0.0;
  } else {
    lens_.xi = projectionType == 1 ? 1.0 : 0.85;
    // Chosen so that a ray 90 degrees off the axis lands 0.5 from the centre, for either xi. The
    // corners lie further out and therefore look slightly backwards.
    lens_.focal = 0.5 * (lens_.xi + std::cos(CV_PI / 2)) / std::sin(CV_PI / 2);
    lens_.inverse_focal = 1.0 / lens_.focal;
  }
  const int S = int(viewSize_);
  const int W = int(width_), H = int(height_);
  const float invF = float(lens_.inverse_focal);
  const double xi = lens_.xi;
  viewToPanorama_.resize(viewCount_);
  panoramaToView_.resize(viewCount_);
  for (size_t k = 0; k < viewCount_; k++) {
    const cv::Matx33f r = YawRotation(double(k) * 2.0 * CV_PI / double(viewCount_));
    cv::Mat& forward = viewToPanorama_[k];
    if (forward.rows != S || forward.cols != S || forward.type() != CV_32FC2) forward.create(S, S, CV_32FC2);
    for (int i = 0; i < S; i++) {
      cv::Vec2f* row = forward.ptr<cv::Vec2f>(i);
      for (int j = 0; j < S; j++) {
        // Pixel S/2 is the optical axis, with no half-pixel offset. The inverse map below
        // multiplies by S on the same convention; changing one alone would shift boxes against the
        // pictures.
        const float x = (float(j) / float(S) - lens_.cx) * invF;
        const float y = (float(i) / float(S) - lens_.cy) * invF;
        cv::Vec3f ray;
        if (equidistant_) {
          const double theta = std::sqrt(double(x) * x + double(y) * y);
          const double psi = std::atan2(double(y), double(x));
          ray = cv::Vec3f(float(std::cos(theta)), float(std::cos(psi) * std::sin(theta)),
                          float(-std::sin(psi) * std::sin(theta)));
        } else {
          const double r2 = double(x) * x + double(y) * y;
          // Closed-form inverse of the unified projection: the forward component belonging to x
          // and y, up to the scale removed by m. With xi 1 it is (1 - r2) / 2, which is 0 at a
          // border's middle, where r2 is 1.
          const double z = 1.0 - xi * (r2 + 1.0) / (std::sqrt(1.0 + (1.0 - xi * xi) * r2) + xi);
          const double m = std::sqrt(z * z + r2);
          ray = cv::Vec3f(float(z / m), float(x / m), float(-y / m));
        }
        const cv::Vec3f world = r * ray;
        double lon = std::atan2(double(world[1]), double(world[0]));
        // atan2 returns -pi to pi, while columns start at longitude 0. The shift makes the map
        // jump from about W to 0 at the seam, which MapViewPoint has to undo before it blends
        // neighbours.
        if (lon < 0) lon += 2.0 * CV_PI;
        const double lat = std::atan2(double(world[2]), std::sqrt(double(world[0]) * world[0] +
                                                                  double(world[1]) * world[1]));
        row[j] = cv::Vec2f(float(double(W) * lon / (2.0 * CV_PI)), float(double(H) * (CV_PI / 2 - lat) / CV_PI));
      }
    }
    // Turning by the remaining N - k steps completes the circle and so undoes view k's turn: with
    // four views, 270 degrees undoes the 90 of view 1.
    const cv::Matx33d back = YawRotation(double(viewCount_ - k) * 2.0 * CV_PI / double(viewCount_));
    cv::Mat& inverse = panoramaToView_[k];
    if (inverse.rows != H || inverse.cols != W || inverse.type() != CV_32FC2) inverse.create(H, W, CV_32FC2);
    for (int i = 0; i < H; i++) {
      const double lat = (0.5 - double(i) / H) * CV_PI;
      cv::Vec2f* row = inverse.ptr<cv::Vec2f>(i);
      for (int j = 0; j < W; j++) {
        const double lon = double(j) / W * 2.0 * CV_PI;
        const cv::Vec3d world(std::cos(lon) * std::cos(lat), std::sin(lon) * std::cos(lat), std::sin(lat));
        const cv::Vec3d cam = back * world;
        const double h = cam[1], l = -cam[2];
        // A pixel exactly on the axis keeps the view centre, because the equidistant branch would
        // otherwise divide 0 by 0.
        double px = lens_.cx, py = lens_.cy;
        if (equidistant_) {
          const double q = std::sqrt(h * h + l * l);
          if (q > 0) {
            const double theta = std::atan2(q, cam[0]);
            px = h / q * theta * lens_.focal + lens_.cx;
            py = l / q * theta * lens_.focal + lens_.cy;
          }
        } else if (h * h + l * l > 0) {
          const double s = lens_.focal / (cv::norm(cam) * xi + cam[0]);
          px = s * h + lens_.cx;
          py = s * l + lens_.cy;
        }
        row[j] = cv::Vec2f(float(px * S), float(py * S));
      }
    }
  }
}

void PanoViewProjection::ExtractViews(const cv::Mat& panorama, std::vector<cv::Mat>& views) const {
  views.resize(viewCount_);
  // The views are the first one turned about the vertical. Where the turn
  // between two views is a whole number of columns, each view is drawn
  // through the first view's map from the panorama rolled by its turn: a
  // panorama turned by such a step then gives the same views pixel for
  // pixel (the maps' own rounding differs from view to view).
  const bool whole = panorama.cols == int(width_) && width_ % viewCount_ == 0;
  cv::Mat rolled;
  for (size_t k = 0; k < viewCount_; k++) {
    // For 1920 columns and four views the shifts are 0, 480, 960 and 1440. A shift of 0 also
    // covers the case without whole steps, where each view is drawn through its own map.
    const int shift = whole ? int(k * width_ / viewCount_) : 0;
    if (shift == 0) {
      cv::remap(panorama, views[k], viewToPanorama_[whole ? 0 : k], cv::noArray(), cv::INTER_LINEAR, cv::BORDER_WRAP);
      continue;
    }
    // Brings column shift to column 0, where the first view's map looks.
    cv::hconcat(panorama.colRange(shift, panorama.cols), panorama.colRange(0, shift), rolled);
    cv::remap(rolled, views[k], viewToPanorama_[0], cv::noArray(), cv::INTER_LINEAR, cv::BORDER_WRAP);
  }
}

void PanoViewProjection::WarpViewToPanorama(const cv::Mat& view, size_t k, cv::Mat& out) const {
  // cv::remap looks up a source position for each output pixel, so drawing the panorama needs the
  // panorama-to-view map and takes its size from it.
  cv::remap(view, out, panoramaToView_[k], cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
}

cv::Point2f PanoViewProjection::MapViewPoint(cv::Point2f point, size_t k) const {
  const int S = int(viewSize_);
  const int x0 = int(std::floor(point.x)), y0 = int(std::floor(point.y));
  // Only the table indices are clamped, not the point. Left of the view both columns become 0, so
  // the blend returns the border value instead of extrapolating.
  auto clampS = [S](int v) { return std::min(std::max(v, 0), S - 1); };
  const cv::Mat& map = viewToPanorama_[k];
  cv::Vec2f n[4] = {map.at<cv::Vec2f>(clampS(y0), clampS(x0)), map.at<cv::Vec2f>(clampS(y0), clampS(x0 + 1)),
                    map.at<cv::Vec2f>(clampS(y0 + 1), clampS(x0)), map.at<cv::Vec2f>(clampS(y0 + 1), clampS(x0 + 1))};
  float lo = n[0][0], hi = n[0][0];
  for (const cv::Vec2f& v : n) {
    lo = std::min(lo, v[0]);
    hi = std::max(hi, v[0]);
  }
  const float w = float(width_);
  // Neighbouring pixels more than half a panorama apart must lie on both sides of the seam.
  // Columns 1919 and 1 of 1920 become -1 and 1, which average to 0 instead of 960; the result can
  // therefore be slightly negative.
  if (hi - lo > w / 2) {
    for (cv::Vec2f& v : n) {
      if (v[0] > w / 2) v[0] -= w;
    }
  }
  const float fx = point.x - float(x0), fy = point.y - float(y0);
  const cv::Vec2f r = (1 - fx) * (1 - fy) * n[0] + fx * (1 - fy) * n[1] + (1 - fx) * fy * n[2] + fx * fy * n[3];
  return {r[0], r[1]};
}

Box PanoViewProjection::ViewBoxToPanorama(const Box& box, size_t k) const {
  const float x = float(box.x), y = float(box.y), w = float(box.width), h = float(box.height);
  cv::Point2f p[5] = {MapViewPoint({x, y}, k), MapViewPoint({x + w, y + h}, k), MapViewPoint({x + w, y}, k),
                      MapViewPoint({x, y + h}, k), MapViewPoint({x + w / 2, y + h / 2}, k)};
  const float W = float(width_);
  for (cv::Point2f& q : p) {
    // Puts the corners and the centre on one side of the seam before the extents are taken. On
    // 1920 columns view 0 looks at column 0, so its left half becomes negative. View 1 is centred
    // at 480, so a corner at 1900 becomes -20, and view 3 at 1440, so one at 20 becomes 1940.
    if (k == 0 && q.x > W / 2) q.x -= W;
    else if (k == 1 && q.x > 0.75f * W) q.x -= W;
    else if (k == 3 && q.x < 0.25f * W) q.x += W;
  }
  float umin = p[0].x, umax = p[0].x, vmin = p[0].y, vmax = p[0].y;
  // Only the four corners set the extent; the fifth point, the mapped centre, sets where the
  // result is placed. The corners' midpoint can differ from it because the lens bends straight
  // lines.
  for (int i = 1; i < 4; i++) {
    umin = std::min(umin, p[i].x);
    umax = std::max(umax, p[i].x);
    vmin = std::min(vmin, p[i].y);
    vmax = std::max(vmax, p[i].y);
  }
  // Whole-pixel extents rounded down, never towards zero: a box mapped left
  // of the panorama's seam (negative columns) then has the width it has
  // anywhere else, and a picture turned about the vertical gives the same
  // boxes turned.
  const double iumin = std::floor(umin), iumax = std::floor(umax), ivmin = std::floor(vmin), ivmax = std::floor(vmax);
  // The factor is 1 at the view centre, about 0.86 at the middle of a border (offset 0.707) and
  // about 0.74 at a corner.
  const double q = std::exp(-(std::pow(ViewCenterOffset(box), 2) * shrink_));
  const double width = (iumax - iumin) * q, height = (ivmax - ivmin) * q;
  return {double(p[4].x) - width / 2, double(p[4].y) - height / 2, width, height};
}

// Uses the centre alone, so neither the shrinking nor the seam shifts of ViewBoxToPanorama matter:
// a negative column gives the same sine and cosine.
Direction PanoViewProjection::ViewBoxDirection(const Box& box, size_t k) const {
  const cv::Point2f c = MapViewPoint({float(box.x + box.width / 2), float(box.y + box.height / 2)}, k);
  const double lon = c.x * 2.0 * CV_PI / double(width_);
  const double lat = CV_PI / 2 - c.y * CV_PI / double(height_);
  return {std::cos(lon) * std::cos(lat), std::sin(lon) * std::cos(lat), std::sin(lat)};
}

bool PanoViewProjection::IsAtViewEdge(const Box& box) const {
  // The margin grows with boxes wider than 50 pixels: one 100 wide counts on the left only if it
  // ends by column 10, so most of it lies outside the view. In a 416-pixel view a box 40 wide
  // counts on the right from column 411.
  const double margin = std::max(5.0, 0.1 * box.width);
  return box.x + box.width <= margin || box.x >= double(viewSize_) - margin;
}

double PanoViewProjection::ViewCenterOffset(const Box& box) const {
  const float s = float(viewSize_);
  const float cx = float(box.x + box.width / 2), cy = float(box.y + box.height / 2);
  // A corner is s / sqrt(2) from the centre, so the factor sqrt(2) / s makes it 1. A box centred
  // outside the view can exceed 1.
  return double(std::sqrt((cx - s / 2) * (cx - s / 2) + (cy - s / 2) * (cy - s / 2)) * std::sqrt(2.0f) / s);
}

}  // namespace bva
