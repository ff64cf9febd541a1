/*
 * Follows objects through a sequence of panorama frames and afterwards joins track pieces that
 * belong together. Track brings a frame to the working size, runs the multi-view detector and
 * passes its result to the IoU tracker, which holds the active and lost tracks between calls. The
 * functions after it work on finished tracks: PostProcessTracksPerClass splits them by class,
 * PostProcessTracks drops weak ones, and MergeTrackSequences joins the rest greedily, first by
 * overlap and then by angle.
 */
#include "bva/farsight/spherical_tracker.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <sstream>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>

#include "bva/draw/debug_draw.h"

namespace bva {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

FarsightSpericalTracker::FarsightSpericalTracker(std::shared_ptr<Detector> inner, int w, int h,
                                                 const SphericalTrackerConfig& cfg)
    : width(w),
      height(h),
      config(cfg),
      iou_tracker(TrackFactory(), uint32_t(w), uint32_t(h), cfg.tracker_config) {
  detector = std::make_shared<MultiViewDetector>(std::move(inner), w, h, cfg.detector_config);
}

void FarsightSpericalTracker::SetTargetClasses(const std::vector<std::string>& classes) {
  // The detector keeps its own copy of the list, so a change must go through this method to reach
  // the filtering in Detect.
  target_classes = classes;
  if (auto* spherical = dynamic_cast<SphericalDetector*>(detector.get())) spherical->target_classes = classes;
}

cv::Mat FarsightSpericalTracker::GetDetectorDebugImage() {
  const std::shared_ptr<Detector> d = detector;
  auto* spherical = dynamic_cast<SphericalDetector*>(d.get());
  // Cloned because copies of a cv::Mat share their pixels. A detector of another kind gives an
  // empty image.
  return spherical ? spherical->debug_image.clone() : cv::Mat();
}

// Returns 0 on success, 42 for an index that does not ascend, 41 for a frame that is not 2:1, or
// else the detector's own code.
int FarsightSpericalTracker::Track(const cv::Mat& frame, int64_t frameIndex) {
  if (frameIndex <= last_frame_index) {
    CV_LOG_ERROR(NULL, "Farsight_MOT: frame indexes must be positive and ascending.");
    return 42;
  }
  // From here the index counts as used, even if the frame is refused below or the detection fails.
  last_frame_index = frameIndex;
  if (frame.cols != 2 * frame.rows) {
    CV_LOG_ERROR(NULL, "Farsight_MOT: the input must be 2:1 BGR panorama image.");
    return 41;
  }
  cv::Mat working;
  if (frame.cols == width) working = frame.clone();
  else cv::resize(frame, working, cv::Size(int(width), int(height)), 0, 0, cv::INTER_LINEAR);
  std::vector<ObjectDetection> detections;
  // A failed detection is reported and no track counts a miss for it.
  const int code = detector->Detect(working, detections, true);
  if (code != 0) return code;
  iou_tracker.Update(detections, frameIndex);
  if (config.draw_debug) {
    // Drawn after the update, so the picture includes this frame's result.
    util::DrawTracksOnPanorama(debug_image, iou_tracker.active_tracks, iou_tracker.lost_tracks, working, frameIndex);
  }
  return 0;
}

void MergeTrackSequences(std::vector<TrackPtr>& tracks, double threshold, const TrackDistance& distance,
                         const TrackMerge& merge) {
  const size_t n = tracks.size();
  std::vector<double> D(n * n, kInf);
  for (size_t i = 0; i < n; i++) {
    for (size_t j = i + 1; j < n; j++) D[i * n + j] = distance(*tracks[i], *tracks[j]);
  }
  std::vector<size_t> removed;
  while (true) {
    double best = threshold;
    long bi = -1, bj = -1;
    for (size_t i = 0; i < n; i++) {
      for (size_t j = i + 1; j < n; j++) {
        if (D[i * n + j] <= best) {
          best = D[i * n + j];
          bi = long(i);
          bj = long(j);
        }
      }
    }
    if (bi < 0) break;
    CV_LOG_INFO(NULL, "Farsight_MOT: Merge " << bi + 1 << " and " << bj + 1 << " with distance " << best << ".");
    tracks[size_t(bi)] = merge(tracks[size_t(bi)], tracks[size_t(bj)]);
    // The slot is erased only after the loop, because the matrix D is addressed by the original
    // positions.
    removed.push_back(size_t(bj));
    for (size_t k = 0; k < n; k++) {
      for (size_t l = k + 1; l < n; l++) {
        double& v = D[k * n + l];
        if (k == size_t(bj) || l == size_t(bj)) v = kInf;
        else if ((k == size_t(bi) || l == size_t(bi)) && v != kInf) v = distance(*tracks[k], *tracks[l]);
      }
    }
  }
  // Erases from the highest position down, so the remaining positions stay valid.
  std::sort(removed.rbegin(), removed.rend());
  for (size_t j : removed) tracks.erase(tracks.begin() + ptrdiff_t(j));
}

void PostProcessTracks(const std::vector<TrackPtr>& tracks, const TrackPostProcessParams& params,
                       std::vector<TrackPtr>& out) {
  // Leaves out as it was when there are no tracks.
  if (tracks.empty()) return;
  std::vector<TrackPtr> kept;
  for (const TrackPtr& t : tracks) {
    const int length = int(t->frame_indexes.size());
    const double size = t->MeanBoxArea();
    if (double(length) >= params.min_length && size >= params.min_mean_area) {
      kept.push_back(t);
    } else {
      CV_LOG_INFO(NULL, "Farsight_MOT: Discard sequence with length " << length << " and size " << size);
    }
  }
  out = std::move(kept);
  if (out.empty()) return;
  const TrackMerge merge = [](const TrackPtr& a, const TrackPtr& b) { return std::make_shared<TrackSequence>(a, b); };
  auto report = [&]() {
    if (!params.verbose) return;
    std::cout << "Track merging results: ";
    for (const TrackPtr& t : out) {
      if (!t->sources.empty()) {
        for (const TrackPtr& s : t->sources) std::cout << s->id << " ";
      } else {
        std::cout << t->id;
      }
      std::cout << ",    ";
    }
    std::cout << std::endl;
  };
  // The overlap is compared as a distance: a minimum mean IoU of 0.4 allows distances up to 0.6.
  const double first = 1.0 - params.min_mean_iou;
  MergeTrackSequences(out, first,
                      [&](const TrackSequence& a, const TrackSequence& b) {
                        const auto [mean, largest, iou] = a.CompareOverlap(b);
                        if (iou == kInf) return kInf;  // no common frame
                        // One frame with too large an angle rules the pair out. The value lies
                        // just above the threshold rather than at infinity, so the pair is
                        // measured again after a merge.
                        return largest > params.max_angle ? first + 1e-10 : iou;
                      },
                      merge);
  report();
  // The second pass works on the result of the first and judges by mean angle, which can also join
  // tracks whose boxes overlap too little.
  MergeTrackSequences(out, params.max_mean_angle,
                      [&](const TrackSequence& a, const TrackSequence& b) {
                        const auto [mean, largest, iou] = a.CompareOverlap(b);
                        if (mean == kInf) return kInf;
                        return largest > params.max_angle ? params.max_mean_angle + 1e-10 : mean;
                      },
                      merge);
  report();
}

void PostProcessTracksPerClass(const std::vector<TrackPtr>& tracks, const TrackPostProcessParams& params,
                               std::vector<TrackPtr>& out) {
  int64_t m = -1;
  for (const TrackPtr& t : tracks) m = std::max(m, t->class_id);
  // Cleared before tracks is read again, so out must be a different vector. The result is ordered
  // by class, and tracks with a negative class id are left out.
  out.clear();
  for (int64_t c = 0; c <= m; c++) {
    std::vector<TrackPtr> of;
    for (const TrackPtr& t : tracks) {
      if (t->class_id == c) of.push_back(t);
    }
    std::vector<TrackPtr> processed;
    PostProcessTracks(of, params, processed);
    out.insert(out.end(), processed.begin(), processed.end());
  }
}

}  // namespace bva
