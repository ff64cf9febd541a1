/*
 * Follows several kinds of subject through a clip and turns their tracks into timed view
 * directions. init must succeed before frames count: it leaves a tracker in tracker_, and without
 * one analyzeFrame and finish do nothing and getResult gives null. Frames then go to the tracker
 * one by one with their times, finish closes it, and getResult merges the finished tracks and
 * hands them to resultOf. Frame indexes are therefore times in milliseconds, not counts.
 */
#include "farsight/tracker/multi_target_analyzer.h"

#include <bva/detect/yolov3_config.h>
#include <bva/detect/yolov3_detector.h>
#include <bva/farsight/spherical_tracker.h>
#include <bva/tracking/track_sequence.h>
#include <llog/llog.h>

#include "analyzer_frames.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

bva::SphericalTrackerConfig trackerConfig(int32_t minTrackLength) {
  bva::SphericalTrackerConfig c;
  c.draw_debug = false;
  c.score_threshold = 0.1;
  c.overlap_threshold = 0.45;
  c.detector_config = multiViewDetectorConfig();
  c.tracker_config = frameTrackerConfig(minTrackLength);
  return c;
}

const bva::TrackPostProcessParams kMerge{0.05, 1.0 / 6.0, 0.4, 60.0, 30.0, false};

}  // namespace

const std::vector<std::string>& MultiTargetAnalyzer::targetClasses() { return bva::AnalysisClasses(); }

bool MultiTargetAnalyzer::init(const AnalyzerOptions& options) {
  options_ = options;
  // The CPU, one thread, unless the run shares one.
  auto detector = options_.detector ? options_.detector : openDetector(0, 1);
  // The detector reports failure through its status, so it is checked before tracker_ is set.
  if (detector->GetStatus() != 0) {
    LLOG(ERROR) << "failed to open detector, error code: " << detector->GetStatus();
    return false;
  }
  tracker_ = std::make_shared<bva::FarsightSpericalTracker>(detector, options_.width, options_.height,
                                                            trackerConfig(options_.min_track_length));
  tracker_->SetTargetClasses(targetClasses());
  return true;
}

void MultiTargetAnalyzer::analyzeFrame(const std::shared_ptr<cor::VideoSampleGroup>& group, int64_t time) {
  if (!group) {
    LLOG(WARNING) << "Analyze empty frame!!!";
    return;
  }
  if (!tracker_) return;
  const cv::Mat image = firstSampleImage(group, options_.width, options_.height);
  if (image.empty()) return;
  tracker_->Track(image, time);
}

void MultiTargetAnalyzer::finish() {
  if (tracker_) tracker_->Finish();
}

// Null means there were no tracks at all; tracks that are all too short give a result with no
// sequences. A track from 500 to 2500 ms stays, while one from 0 to 1999 ms is dropped.
std::shared_ptr<DetectedObjects> MultiTargetAnalyzer::resultOf(
    const std::vector<std::shared_ptr<bva::TrackSequence>>& merged, int64_t duration) {
  if (merged.empty()) return nullptr;
  auto result = std::make_shared<DetectedObjects>();
  result->video_duration = duration;
  int32_t id = 1;
  for (const auto& track : merged) {
    // front() and back() below need at least one entry.
    if (!track || track->frame_indexes.empty()) continue;
    const int64_t first = track->frame_indexes.front();
    const int64_t last = track->frame_indexes.back();
    if (last - first < kMinSequenceMs) continue;
    auto sequence = std::make_shared<DetectedObject>();
    // Counted up only for kept tracks, so the ids run 1, 2, 3 without gaps.
    sequence->ti = id++;
    sequence->tn = track->label;
    // Counts every tracked frame, including those skipped below for want of angles, so it can
    // exceed the number of states in ss.
    sequence->tsc = static_cast<int32_t>(track->frame_indexes.size());
    sequence->st = first;
    sequence->et = last;
    for (const int64_t t : track->frame_indexes) {
      double azimuth = 0.0, polar = 0.0;
      if (!track->AnglesAt(t, azimuth, polar)) continue;
      auto state = std::make_shared<ObjectState>();
      state->t = t;
      state->o = orientationFromAngles(static_cast<float>(azimuth), static_cast<float>(polar));
      sequence->ss.push_back(std::move(state));
    }
    result->sequences.push_back(std::move(sequence));
  }
  return result;
}

std::shared_ptr<DetectedObjects> MultiTargetAnalyzer::getResult() {
  if (!tracker_) return nullptr;
  const auto finished = tracker_->GetFinishedTracks();
  if (finished.empty()) return nullptr;
  std::vector<bva::TrackPtr> merged;
  // Per kind: a person and the dog beside him are two subjects, however
  // much their boxes overlap, and which of them names a merged sequence
  // would otherwise hang on the order their tracks were started in (the
  // picture's turn).
  bva::PostProcessTracksPerClass(finished, kMerge, merged);
  return resultOf(merged, options_.duration);
}

}  // namespace atelier
