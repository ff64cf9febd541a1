// Boxes on an equirectangular panorama: x is longitude (the full width is
// 360 degrees and the left and right edges meet at the seam), y latitude (the
// top row is the north pole). A box is (x, y, width, height) of its top-left
// corner in panorama pixels and may reach past either side of the seam.
// A point (u, v) has longitude u * 2pi / W and latitude pi/2 - v * pi / H,
// direction (cos lon cos lat, sin lon cos lat, sin lat) with +z up.
//
// BoxRuler measures pairs of boxes on one panorama (across the seam when it
// is spherical); the free functions are plain image-plane metrics.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace bva {

using Box = cv::Rect2d;
using Direction = cv::Vec3d;
// A rotation as a unit quaternion stored x, y, z, w.
using Quaternion = cv::Vec4d;

class BoxRuler {
 public:
  BoxRuler(cv::Size size, bool spherical)
      : width_(uint64_t(std::max(size.width, 0))), height_(uint64_t(std::max(size.height, 0))), spherical_(spherical) {}

  // 1 - IoU after the seam alignment (spherical rulers only); in [0, 1].
  double IoUDistance(const Box& a, const Box& b) const;
  // 1 - generalised IoU after the seam alignment; in [0, 2].
  double GIoUDistance(const Box& a, const Box& b) const;
  // 1 - exp(2 - (A/B + B/A)) of the two areas (on the sphere when spherical).
  double SizeDistance(const Box& a, const Box& b) const;
  // The box's area on the unit sphere, in steradians.
  double SphericalArea(const Box& box) const;
  Direction CenterDirection(const Box& box) const;
  // Angle between the centre directions over pi, in [0, 1].
  double AngularDistance(const Box& a, const Box& b) const;

  uint64_t Width() const { return width_; }
  uint64_t Height() const { return height_; }
  bool Spherical() const { return spherical_; }

 private:
  // Copies of a and b with at most one of them moved right by one panorama
  // width, so that their centres lie within half a width of each other.
  void Align(Box& a, Box& b) const;

  uint64_t width_;
  uint64_t height_;
  bool spherical_;
};

// The intersection; all zero when the boxes do not overlap (touching
// included).
Box BoxIntersection(const Box& a, const Box& b);
double BoxIoU(const Box& a, const Box& b);
// The share of a that b covers.
double BoxCoverage(const Box& a, const Box& b);
double BoxMaxCoverage(const Box& a, const Box& b);
double BoxGIoU(const Box& a, const Box& b);
double BoxCenterDistance(const Box& a, const Box& b);
// The larger of the two area ratios; +infinity when it is not a number.
double BoxAreaRatio(const Box& a, const Box& b);
double SphericalBoxArea(const Box& box, int width, int height);
// Whether the boxes around a reference overlap each other.
bool IsCrowdedAround(const Box& reference, const std::vector<Box>& boxes);
// Whether another box of the list overlaps boxes[index].
bool IsCrowdedAt(const std::vector<Box>& boxes, size_t index);
// The orientation whose x axis looks along forward, its z axis near up.
Quaternion LookAtQuaternion(const Direction& forward, const Direction& up);
// The direction between a (t = 0) and b (t = 1) on the great circle.
Direction SlerpDirection(const Direction& a, const Direction& b, double t);

}  // namespace bva
