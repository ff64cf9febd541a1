// Marker strategy of the offset calibration.
//
// Along each seam of the camera six markers (fixed viewing directions) are
// rendered as small perspective patches from both lenses that see them; the
// features matched between the two patches become pairs of fisheye pixels,
// and a solve (MarkerOptimizer) moves the lens centres, radii and angles
// until both pixels of every pair look the same way.
//
// Order of use: setOffset, optionally setUseCeres / setFixedMask, setImages
// (again for more image pairs), optionally checkMarkers, optimize.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>

#include "LensOffset/LensOffset.h"
#include "MarkerStitcher/MarkerGeometry.h"

namespace cor {

class MarkerStitcher {
 public:
  using Points = std::vector<cv::Point2f>;

  // A marker with at most this many matches is weak; a run of this many weak
  // markers along the seams fails checkMarkers.
  static constexpr size_t kWeakMatchCount = 8;
  static constexpr int kWeakRun = 4;
  static constexpr size_t kMaxMatchesPerMarker = 30;

  MarkerStitcher() = default;
  MarkerStitcher(const MarkerStitcher&) = delete;
  MarkerStitcher& operator=(const MarkerStitcher&) = delete;

  // Copies the offset, fills the lens records and markers and builds every
  // marker's two patch maps (one thread per marker). False, with no lenses or
  // markers, when the record has fewer than two lenses or lacks centres,
  // radii, angles, sizes or lens types for any of them.
  bool setOffset(const LensOffset& offset);
  // The lens records of an offset: field of view of the lens type, circle,
  // image size and lens type from the record, panorama 4096 × 2048, layout 1
  // (one image per lens); the angles roll, pitch, yaw. False when the record
  // lacks any of them for a lens (or has fewer than two lenses).
  static bool lensRecords(const LensOffset& record, std::vector<FisheyeParams>& lenses,
                          std::vector<FisheyeAngles>& angles);
  void setUseCeres(int32_t use) { useCeres = use; }
  void setFixedMask(int32_t mask) { fixedMask = mask; }
  // images[f][i]: lens i's image of pair f (8-bit, of the offset's size).
  // Appends the matches of every marker (one thread per marker and pair).
  void setImages(const std::vector<std::vector<cv::Mat>>& images);
  // False when a run of kWeakRun weak markers lies along the seams (seam 0
  // downwards, then seam 1 upwards, across the bottom pole).
  bool checkMarkers() const;
  // Solves on at most kMaxMatchesPerMarker random matches per marker; writes
  // the result into out in every case; true when the solve's status is 1.
  bool optimize(LensOffset& out);

  // Seed of the subsampling generators (0: the tick count).
  void setRandomSeed(uint32_t seed) { randomSeed = seed; }
  // The subsampled per-lens lists optimize hands to the solve.
  std::vector<Points> subsampledLensPoints() const;
  // The number of matches a marker with c matches keeps.
  static size_t keptMatchCount(size_t c) { return std::min(9 * c / 10, kMaxMatchesPerMarker); }
  // The rule of checkMarkers on per-marker match counts.
  static bool enoughMarkers(const std::vector<size_t>& counts);

  // The matches of one marker and image pair, appended under listLock.
  void matchMarker(size_t marker, const std::vector<cv::Mat>& pair);

  LensOffset offset;
  std::vector<FisheyeParams> lenses;
  std::vector<FisheyeAngles> angles;
  std::vector<Marker> markers;
  std::vector<Points> pointsA;
  std::vector<Points> pointsB;

 private:
  void buildMarkerMaps(Marker& marker) const;

  std::mutex listLock;
  int32_t useCeres = 1;
  int32_t fixedMask = 0;
  uint32_t randomSeed = 0;
};

}  // namespace cor
