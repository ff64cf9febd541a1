#include "farsight/tracker/hero_follow_analyzer.h"

#include <bva/detect/yolov3_config.h>
#include <bva/detect/yolov3_detector.h>
#include <bva/farsight/hero_tracker.h>
#include <llog/llog.h>

#include "analyzer_frames.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

bva::HeroTrackerConfig heroConfig(int32_t minTrackLength) {
  bva::HeroTrackerConfig c;
  c.draw_debug = false;
  c.score_threshold = 0.1;
  c.overlap_threshold = 0.45;
  c.switch_frames = 5;
  c.detector_config = multiViewDetectorConfig();
  c.tracker_config = frameTrackerConfig(minTrackLength);
  return c;
}

}  // namespace

bool HeroFollowTracker::init(const AnalyzerOptions& options) {
  options_ = options;
  // The back end chosen automatically (the CPU here), the default thread
  // count, unless the run shares one.
  auto detector = options_.detector ? options_.detector : openDetector(-1, 4);
  if (detector->GetStatus() != 0) {
    LLOG(ERROR) << "Failed to open detector, please check model data of detector.";
    return false;
  }
  hero_tracker_ = std::make_shared<bva::HeroTracker>(detector, options_.width, options_.height,
                                                     heroConfig(options_.min_track_length));
  return true;
}

void HeroFollowTracker::analyzeFrame(const std::shared_ptr<cor::VideoSampleGroup>& group, int64_t time) {
  if (!hero_tracker_) return;
  const cv::Mat image = firstSampleImage(group, options_.width, options_.height);
  if (image.empty()) return;
  const int ret = hero_tracker_->Track(image, time);
  if (ret != 0) {
    LLOG(ERROR) << "Hero follow tracker failed, ret=" << ret;
    return;
  }
  const auto [longitude, colatitude] = hero_tracker_->GetDirection();
  records_.push_back({longitude, colatitude, time});
}

std::shared_ptr<DetectedObjects> HeroFollowTracker::resultOf(const std::vector<Record>& records, int64_t duration) {
  if (records.empty()) return nullptr;
  auto result = std::make_shared<DetectedObjects>();
  result->video_duration = duration;
  auto sequence = std::make_shared<DetectedObject>();
  sequence->ti = kSequenceId;
  sequence->tsc = static_cast<int32_t>(records.size());
  sequence->st = records.front().time;
  sequence->et = records.back().time;
  for (const Record& r : records) {
    auto state = std::make_shared<ObjectState>();
    state->t = r.time;
    state->o = orientationFromAngles(static_cast<float>(r.longitude), static_cast<float>(r.colatitude));
    sequence->ss.push_back(std::move(state));
  }
  result->sequences.push_back(std::move(sequence));
  return result;
}

std::shared_ptr<DetectedObjects> HeroFollowTracker::getResult() { return resultOf(records_, options_.duration); }

}  // namespace atelier
