/*
 * Runs a detector-backed hero tracker over the video frame by frame and turns the directions it
 * reports into one sequence of orientations. A successful init has to come before analyzeFrame,
 * which otherwise returns at once; a tracked frame adds one record, and getResult builds the
 * sequence from the records gathered so far. heldByPeople is a separate check on a finished
 * result: it compares the hero's directions with the person sequences of a multi-target result and
 * passes the hero through only when more than half of its states agree with a person.
 */
#include "farsight/tracker/hero_follow_analyzer.h"

#include <bva/detect/yolov3_config.h>
#include <bva/detect/yolov3_detector.h>
#include <bva/farsight/hero_tracker.h>
#include <llog/llog.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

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

// The direction a state's orientation looks in: the inverse of its
// quaternion turns the forward axis into it.
glm::vec3 lookingAt(const ObjectState& state) {
  // The state stores x, y, z, w, while the glm constructor takes w first. The conjugate below
  // equals the inverse only for a unit quaternion, hence the inner normalize.
  const glm::quat q(state.o[3], state.o[0], state.o[1], state.o[2]);
  return glm::normalize(glm::conjugate(glm::normalize(q)) * glm::vec3(0.0f, 0.0f, -1.0f));
}

// Whether `state` points at one of the person sequences at its time.
bool onAPerson(const ObjectState& state, const std::vector<const DetectedObject*>& people) {
  const glm::vec3 hero = lookingAt(state);
  // Both directions are unit vectors, so their dot product is the cosine of the angle between them
  // and a larger value means closer. Were the limit 60 degrees, the cosine would be 0.5 and a dot
  // product of 0.7 would agree.
  const float limit = static_cast<float>(std::cos(HeroFollowTracker::kPersonAgreementDegrees * M_PI / 180.0));
  for (const DetectedObject* person : people) {
    if (state.t < person->st - HeroFollowTracker::kPersonAgreementMs ||
        state.t > person->et + HeroFollowTracker::kPersonAgreementMs)
      continue;
    const ObjectState* nearest = nullptr;
    for (const auto& s : person->ss) {
      // The strict comparison keeps the earlier entry when two states are equally near in time.
      if (s && (!nearest || std::llabs(s->t - state.t) < std::llabs(nearest->t - state.t))) nearest = s.get();
    }
    // Being inside the sequence's time span is not enough: its states may have a gap around this
    // time, or there may be none.
    if (!nearest || std::llabs(nearest->t - state.t) > HeroFollowTracker::kPersonAgreementMs) continue;
    if (glm::dot(hero, lookingAt(*nearest)) >= limit) return true;
  }
  return false;
}

}  // namespace

// Returns the same hero object or null, never a trimmed copy. Without a multi-target result there
// are no people, so the hero is dropped.
std::shared_ptr<DetectedObjects> HeroFollowTracker::heldByPeople(const std::shared_ptr<DetectedObjects>& hero,
                                                                 const std::shared_ptr<DetectedObjects>& multiTarget) {
  if (!hero) return nullptr;
  std::vector<const DetectedObject*> people;
  if (multiTarget)
    for (const auto& sequence : multiTarget->sequences)
      if (sequence && sequence->tn == "person") people.push_back(sequence.get());
  std::size_t states = 0, onPeople = 0;
  for (const auto& sequence : hero->sequences) {
    if (!sequence) continue;
    for (const auto& state : sequence->ss) {
      if (!state) continue;
      ++states;
      if (onAPerson(*state, people)) ++onPeople;
    }
  }
  // A strict majority is needed: 6 of 10 gives 12 > 10 and passes, 5 of 10 gives 10 > 10 and
  // fails. A hero without states fails too, as 0 > 0 is false.
  if (2 * onPeople > states) return hero;
  LLOG(INFO) << "The hero track points at a person on " << onPeople << " of its " << states
             << " frames: no hero clip";
  return nullptr;
}

bool HeroFollowTracker::init(const AnalyzerOptions& options) {
  options_ = options;
  // The back end chosen automatically (the CPU here), the default thread
  // count, unless the run shares one.
  auto detector = options_.detector ? options_.detector : openDetector(-1, 4);
  // The status is checked for a shared detector as well as for one opened here.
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
  // A frame that has no picture or fails to track leaves no record, so the result can hold fewer
  // states than the video has frames.
  const int ret = hero_tracker_->Track(image, time);
  if (ret != 0) {
    LLOG(ERROR) << "Hero follow tracker failed, ret=" << ret;
    return;
  }
  // Read after Track, so that the direction stored with this time belongs to this frame.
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
  // Start and end come from the first and last record, without sorting, so records must arrive in
  // time order.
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
