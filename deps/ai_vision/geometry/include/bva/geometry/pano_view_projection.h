// A ring of square wide-angle views around the horizon of an
// equirectangular panorama (view k looks at longitude k * 360 / N degrees and
// covers 180 degrees across its middle row and column), for detectors that
// run on flat images, and the mapping of what they find back onto the
// panorama. Both lookup maps of every view are computed once, at
// construction.
//
// Projection types: 1 the unified model with xi 1 (focal 0.5), 2 the
// equidistant fisheye (focal 1 / pi), anything else the unified model with xi
// 0.85 (focal 0.425).
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/geometry/box_geometry.h"

namespace bva {

struct ViewLensModel {
  float cx = 0.5f;
  float cy = 0.5f;
  double focal = 0.425;
  double inverse_focal = 1.0 / 0.425;
  double xi = 0.85;
};

class PanoViewProjection {
 public:
  PanoViewProjection(cv::Size panoramaSize, int viewSize, int viewCount, int projectionType);

  // Renders the N views (bilinear, wrapping at the borders).
  void ExtractViews(const cv::Mat& panorama, std::vector<cv::Mat>& views) const;
  // A panorama-sized picture of view k (bilinear, 0 outside the view).
  void WarpViewToPanorama(const cv::Mat& view, size_t k, cv::Mat& out) const;
  // The panorama position of a view point (bilinear in the view's map, the
  // seam's jump removed when the neighbours straddle it).
  cv::Point2f MapViewPoint(cv::Point2f point, size_t k) const;
  // The panorama box of a box found in view k, shrunk towards the view's
  // border where the lens stretches; it may reach past either seam side.
  Box ViewBoxToPanorama(const Box& box, size_t k) const;
  Direction ViewBoxDirection(const Box& box, size_t k) const;
  // Whether the box is a sliver at the view's left or right border.
  bool IsAtViewEdge(const Box& box) const;
  // Distance of the box centre from the view centre, 1 at the corners.
  double ViewCenterOffset(const Box& box) const;

  const ViewLensModel& Lens() const { return lens_; }
  const cv::Mat& ViewToPanoramaMap(size_t k) const { return viewToPanorama_[k]; }
  const cv::Mat& PanoramaToViewMap(size_t k) const { return panoramaToView_[k]; }
  size_t ViewCount() const { return viewCount_; }
  uint64_t ViewSize() const { return viewSize_; }

 private:
  int64_t width_;
  int64_t height_;
  uint64_t viewSize_;
  uint64_t viewCount_;
  double shrink_ = 0.3;
  bool equidistant_ = false;
  ViewLensModel lens_;
  std::vector<cv::Mat> viewToPanorama_;
  std::vector<cv::Mat> panoramaToView_;
};

}  // namespace bva
