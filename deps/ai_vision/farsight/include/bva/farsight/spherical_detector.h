// Detection on a whole equirectangular panorama with an ordinary detector:
// four wide-angle views around the horizon, the inner detector on each,
// slivers at a view's left or right border and unwanted classes dropped, the
// boxes mapped back onto the panorama, and duplicates from overlapping views
// removed by a Gaussian soft suppression that sees across the seam.
//
// MultiViewDetector first pairs detections of neighbouring views by an
// optimal assignment on their centre directions and keeps the best of each
// chain; detections without a partner survive only well inside their view.
//
// Detect returns 0, or the inner detector's non-zero code: the list is then
// cleared and the remaining views are not run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/detect/object_detection.h"
#include "bva/geometry/box_geometry.h"
#include "bva/geometry/pano_view_projection.h"

namespace bva {

struct SphericalDetectorConfig {
  bool draw_debug = false;
  double score_threshold = 0.2;
  double suppression_factor = 10.0;
};

// The kinds the auto-framing analyses detect: person, car and dog. The
// multi-object analysis follows each of them; the hero tracker detects them
// all as well, so that the soft suppression weighs a person box against a
// car or a dog under it as that analysis does.
const std::vector<std::string>& AnalysisClasses();

std::vector<ObjectDetection> FilterDetectionsByClass(const std::vector<ObjectDetection>& detections,
                                                     const std::vector<std::string>& classes);

class SphericalDetector : public Detector {
 public:
  SphericalDetector(std::shared_ptr<Detector> detector, int width, int height, const SphericalDetectorConfig& config);
  int GetStatus() const override { return detector ? detector->GetStatus() : 1; }
  std::string GetStatusText() const override { return detector ? detector->GetStatusText() : std::string(); }
  std::pair<int, int> GetInputSize() const override {
    return detector ? detector->GetInputSize() : std::pair<int, int>(0, 0);
  }
  int Detect(const cv::Mat& image, std::vector<ObjectDetection>& detections, bool applyNms) override;
  virtual void MergeViewDetections(const cv::Mat& image, const std::vector<std::vector<ObjectDetection>>& views,
                                   std::vector<ObjectDetection>& detections);

  // Gaussian soft suppression (seam-aware overlap), then the score threshold.
  void SuppressOverlaps(std::vector<ObjectDetection>& detections, std::vector<bool> protectedFlags = {}) const;

  SphericalDetectorConfig config;
  std::shared_ptr<Detector> detector;
  BoxRuler ruler;
  std::unique_ptr<PanoViewProjection> projection;
  std::vector<std::string> target_classes;
  std::vector<cv::Mat> view_images;
  std::vector<std::vector<ObjectDetection>> view_detections;
  cv::Mat debug_image;

 protected:
  void DrawDebug(const cv::Mat& image, const std::vector<std::vector<ObjectDetection>>& views,
                 const std::vector<ObjectDetection>& merged);
};

// Linear assignment on a square cost matrix (shortest augmenting paths with a
// greedy start); returns the total cost.
double SolveAssignment(const std::vector<std::vector<double>>& cost, std::vector<int>& rowSolution,
                       std::vector<int>& columnSolution);

class MultiViewDetector : public SphericalDetector {
 public:
  using SphericalDetector::SphericalDetector;
  void MergeViewDetections(const cv::Mat& image, const std::vector<std::vector<ObjectDetection>>& views,
                           std::vector<ObjectDetection>& detections) override;
};

}  // namespace bva
