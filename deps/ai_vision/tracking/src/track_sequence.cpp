/*
 * Keeps one tracked object's boxes in step with the frame numbers they belong to, from first
 * detection to finish or merge. State runs from 1 (just seen) through 2 (missed) to 3 (missed too
 * often) and 4 (finished or merged). With a predictor, Predict or MarkMissed appends an entry for
 * a new frame and Update then overwrites that entry; without one, only Update appends. The
 * comparison and lookup methods rely on both lists having equal length and on frame numbers
 * ascending.
 */
#include "bva/tracking/track_sequence.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bva {

// Shared by all tracks, and used by MarkMissed for those whose own lost_limit is negative.
std::atomic<uint32_t> TrackSequence::lost_threshold{10};

TrackSequence::TrackSequence(int64_t trackId, int64_t frameIndex, const ObjectDetection& detection,
                             cv::Size frameSize, bool spherical, int predictorType)
    : state(1), id(trackId), class_id(detection.class_id), label(detection.label) {
  ruler = std::make_shared<BoxRuler>(frameSize, spherical);
  predictor = CreateTrackPredictor(frameSize, detection.box, predictorType);
  boxes.push_back(detection.box);
  frame_indexes.push_back(frameIndex);
}

// Builds a finished track from two others. The dominant one gives its id, ruler and predictor, and
// its boxes win in shared frames; the pointers are shared with it, not cloned. On equal overlap
// areas, or none, a is dominant.
TrackSequence::TrackSequence(const std::shared_ptr<TrackSequence>& a, const std::shared_ptr<TrackSequence>& b) {
  ruler = a->ruler;
  const bool bDominant = b->HasLargerOverlapArea(*a);
  const std::shared_ptr<TrackSequence>& d = bDominant ? b : a;
  const std::shared_ptr<TrackSequence>& o = bDominant ? a : b;
  Merged merged = d->MergeInto(*o, d, o);
  ruler = d->ruler;
  predictor = d->predictor;
  id = d->id;
  frame_indexes = std::move(merged.frame_indexes);
  boxes = std::move(merged.boxes);
  sources = std::move(merged.sources);
  state = 4;
  AdoptSourceLabel();
}

// Leaves ruler and predictor null, so DirectionAt fails, CompareOverlap gives infinities and
// Distance falls back to plain BoxGIoU.
TrackSequence::TrackSequence(int64_t trackId, int64_t classId, std::vector<int64_t> frameIndexes,
                             std::vector<Box> trackBoxes)
    : state(4), id(trackId), class_id(classId), frame_indexes(std::move(frameIndexes)), boxes(std::move(trackBoxes)) {}

double TrackSequence::Distance(const ObjectDetection& detection) const {
  if (int64_t(detection.class_id) != class_id || boxes.empty()) return std::numeric_limits<double>::infinity();
  return ruler ? ruler->GIoUDistance(boxes.back(), detection.box) : 1.0 - BoxGIoU(boxes.back(), detection.box);
}

Box TrackSequence::Predict(int64_t frameIndex) {
  // The frame check makes a second call for the same frame harmless: the predictor advances once
  // and the same box comes back.
  if (predictor && !frame_indexes.empty() && frameIndex > frame_indexes.back()) {
    boxes.push_back(predictor->Propagate());
    frame_indexes.push_back(frameIndex);
  }
  return boxes.empty() ? Box() : boxes.back();
}

Box TrackSequence::Update(const ObjectDetection& detection, int64_t frameIndex) {
  if (predictor && !boxes.empty()) {
    // Replaces the newest entry and leaves frameIndex unused, so Predict must already have
    // appended the entry for this frame; otherwise the previous frame's box is overwritten.
    boxes.back() = predictor->Update(detection.box);
  } else {
    boxes.push_back(detection.box);
    frame_indexes.push_back(frameIndex);
  }
  lost_count = 0;
  state = 1;
  return boxes.back();
}

void TrackSequence::MarkMissed(int64_t frameIndex) {
  if (state != 1 && state != 2) return;
  // Skipped when Predict has already added this frame, so a miss never leaves two entries for it.
  if (predictor && !frame_indexes.empty() && frameIndex > frame_indexes.back()) {
    boxes.push_back(predictor->Propagate());
    frame_indexes.push_back(frameIndex);
  }
  lost_count += 1;
  const int64_t limit = lost_limit >= 0 ? lost_limit : int64_t(lost_threshold.load());
  // With a limit of 10, the tenth miss in a row still gives state 2 and the eleventh gives 3.
  state = lost_count > limit ? 3 : 2;
}

void TrackSequence::Finish() {
  if (predictor) {
    // The last lost_count entries are predictions no detection confirmed. Predictions inside a gap
    // that later closed stay, because Update reset the count.
    const size_t drop = size_t(std::min<int64_t>(lost_count, int64_t(boxes.size())));
    boxes.resize(boxes.size() - drop);
    frame_indexes.resize(frame_indexes.size() - drop);
    lost_count = 0;
  }
  patches.clear();
  state = 4;
}

bool TrackSequence::HasLargerOverlapArea(const TrackSequence& other) const {
  if (frame_indexes.empty() || other.frame_indexes.empty()) return false;
  const int64_t first = std::max(frame_indexes.front(), other.frame_indexes.front());
  const int64_t last = std::min(frame_indexes.back(), other.frame_indexes.back());
  auto sum = [&](const TrackSequence& t) {
    double s = 0;
    for (size_t i = 0; i < t.frame_indexes.size(); i++) {
      if (t.frame_indexes[i] >= first && t.frame_indexes[i] <= last) s += t.boxes[i].width * t.boxes[i].height;
    }
    return s;
  };
  // Strict comparison: tracks without a common frame both sum to 0, so neither counts as larger.
  return sum(*this) > sum(other);
}

TrackSequence::Merged TrackSequence::MergeInto(const TrackSequence& other, const std::shared_ptr<TrackSequence>& self,
                                               const std::shared_ptr<TrackSequence>& otherPtr) const {
  Merged m;
  // A track that is itself a merge passes on its sources instead of itself, which keeps the list
  // flat.
  if (!sources.empty()) m.sources = sources;
  else if (self) m.sources.push_back(self);
  if (!other.sources.empty()) m.sources.insert(m.sources.end(), other.sources.begin(), other.sources.end());
  else if (otherPtr) m.sources.push_back(otherPtr);
  // Every frame of either track in ascending order; this track's box first.
  size_t a = 0, b = 0;
  while (a < frame_indexes.size() || b < other.frame_indexes.size()) {
    const bool takeA = b >= other.frame_indexes.size() ||
                       (a < frame_indexes.size() && frame_indexes[a] <= other.frame_indexes[b]);
    if (takeA) {
      // A frame held by both tracks is consumed on both sides, so it appears once, with this
      // track's box.
      if (b < other.frame_indexes.size() && other.frame_indexes[b] == frame_indexes[a]) b++;
      m.frame_indexes.push_back(frame_indexes[a]);
      m.boxes.push_back(boxes[a]);
      a++;
    } else {
      m.frame_indexes.push_back(other.frame_indexes[b]);
      m.boxes.push_back(other.boxes[b]);
      b++;
    }
  }
  return m;
}

void TrackSequence::AdoptSourceLabel() {
  if (sources.empty()) {
    class_id = -1;
    label = "unknown";
    return;
  }
  const TrackSequence* best = sources.front().get();
  for (const auto& s : sources) {
    // The smallest id decides class and label; on equal ids the earlier source stays.
    if (s->id < best->id) best = s.get();
  }
  class_id = best->class_id;
  label = best->label;
}

// Fills this track's missing frames from the other and takes its class and label, but keeps its
// own id, ruler and boxes in shared frames.
void TrackSequence::Absorb(const TrackSequence& other) {
  Merged m = MergeInto(other, nullptr, nullptr);
  std::vector<TrackPatch> kept;
  // At most two patches remain: the other's first, then this track's last.
  if (!other.patches.empty()) kept.push_back(other.patches.front());
  if (!patches.empty()) kept.push_back(patches.back());
  patches = std::move(kept);
  frame_indexes = std::move(m.frame_indexes);
  boxes = std::move(m.boxes);
  class_id = other.class_id;
  label = other.label;
}

size_t TrackSequence::Length() const {
  if (!predictor) return boxes.size();
  // Leaves out the trailing predictions: five entries with a lost_count of 4 give 1.
  return size_t(std::max<int64_t>(int64_t(boxes.size()) - lost_count, 0));
}

double TrackSequence::MeanBoxArea() const {
  if (boxes.empty()) return 0.0;
  double s = 0;
  for (const Box& b : boxes) s += b.width * b.height;
  return s / double(boxes.size());
}

// Walks both frame lists in step and returns, over the shared frames, the mean angle, the largest
// angle and the mean IoU distance; no shared frame gives three infinities.
std::tuple<double, double, double> TrackSequence::CompareOverlap(const TrackSequence& other) const {
  const double inf = std::numeric_limits<double>::infinity();
  if (frame_indexes.empty() || other.frame_indexes.empty() || !ruler || !other.ruler) return {inf, inf, inf};
  size_t a = 0, b = 0, n = 0;
  double angles = 0, largest = 0, distances = 0;
  while (a < frame_indexes.size() && b < other.frame_indexes.size()) {
    if (frame_indexes[a] < other.frame_indexes[b]) {
      a++;
      continue;
    }
    if (other.frame_indexes[b] < frame_indexes[a]) {
      b++;
      continue;
    }
    const double c = ruler->CenterDirection(boxes[a]).dot(other.ruler->CenterDirection(other.boxes[b]));
    // Angles are fractions of pi, so a right angle is 0.5. Rounding can push the dot product past
    // 1 or -1, where acos would return NaN.
    const double angle = c >= 1 ? 0.0 : (c <= -1 ? 1.0 : std::acos(c) / CV_PI);
    n++;
    angles += angle;
    largest = std::max(largest, angle);
    distances += ruler->IoUDistance(boxes[a], other.boxes[b]);
    a++;
    b++;
  }
  if (n == 0) return {inf, inf, inf};
  return {angles / double(n), largest, distances / double(n)};
}

bool TrackSequence::DirectionAt(int64_t frameIndex, Direction& direction) const {
  const size_t n = frame_indexes.size();
  if (n == 0 || !ruler || frameIndex < frame_indexes.front() || frameIndex > frame_indexes.back()) return false;
  if (frameIndex == frame_indexes.front()) {
    direction = ruler->CenterDirection(boxes.front());
    return true;
  }
  if (frameIndex == frame_indexes.back()) {
    direction = ruler->CenterDirection(boxes.back());
    return true;
  }
  size_t low = 0, high = n - 1;
  // Keeps frame_indexes[low] <= frameIndex < frame_indexes[high]. The end frames returned above,
  // so low + 1 exists when the loop stops.
  while (low + 1 < high) {
    const size_t middle = (low + high) / 2;
    if (frameIndex < frame_indexes[middle]) high = middle;
    else low = middle;
  }
  // Between entries at frames 10 and 20, frame 12 gives t = 0.2.
  const double t = double(frameIndex - frame_indexes[low]) / double(frame_indexes[low + 1] - frame_indexes[low]);
  direction = SlerpDirection(ruler->CenterDirection(boxes[low]), ruler->CenterDirection(boxes[low + 1]), t);
  return true;
}

bool TrackSequence::AnglesAt(int64_t frameIndex, double& azimuth, double& polar) const {
  Direction v;
  if (!DirectionAt(frameIndex, v)) return false;
  const double z = std::min(std::max(v[2], -1.0), 1.0);
  azimuth = std::atan2(v[1], v[0]);
  if (azimuth < 0) azimuth += 2 * CV_PI;
  // Measured from the +z axis: 0 at z = 1, pi / 2 on the horizon, pi at z = -1.
  polar = CV_PI / 2 - std::asin(z);
  return true;
}

bool TrackSequence::OrientationAt(int64_t frameIndex, Quaternion& orientation) const {
  Direction v;
  if (!DirectionAt(frameIndex, v)) return false;
  orientation = LookAtQuaternion(v, Direction(0, 0, 1));
  return true;
}

void TrackSequence::AddPatch(const ObjectDetection& detection, const cv::Mat& image) {
  // Dropping the last of two keeps the first patch and lets the newest replace the one in between.
  if (patches.size() >= 2) patches.pop_back();
  patches.push_back({detection.box, image});
}

}  // namespace bva
