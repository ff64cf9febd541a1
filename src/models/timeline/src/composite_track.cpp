/*
 * Works out the camera view at a given time from two sources, a key frame track and a set of
 * areas, and saves and loads both together. Without areas the key frame track answers alone.
 * Otherwise an area that covers the time wins, and outside the areas the view runs between the
 * nearest fixed points taken from both sources.
 */
#include "models/timeline/composite_track.h"

#include <QDomElement>
#include <algorithm>

namespace atelier {

CameraTransform CompositeTrack::transformAt(int64_t t) const {
  const SeeklineAreaTrack::Areas areas = seeklineAreaTrack.areas();
  if (areas.empty()) return keyFrameTrack.transformAt(t);
  // Both ends of an area count as inside it, and the first match in list order wins.
  for (const auto& area : areas)
    if (area->start_time <= t && t <= area->end_time) return area->transformAt(t);

  std::shared_ptr<KeyFrame> before, after;
  for (const auto& key : keyFrameTrack.keyFrames()) {
    if (key->time <= t)
      before = key;
    else if (!after)
      after = key;
  }
  if (before && after) {
    // With no area strictly between the two key frames, their own transition answers, so its
    // easing is kept.
    const bool areaBetween = std::any_of(areas.begin(), areas.end(), [&](const auto& area) {
      return before->time < area->start_time && area->end_time < after->time;
    });
    if (!areaBetween) return keyFrameTrack.transformAt(t);
  }

  std::vector<KeyFrame> fixed;
  if (before) fixed.push_back(*before);
  if (after) fixed.push_back(*after);
  // Key frames at 0 and 10000 and an area whose own key frames are at 4000 and 6000 give, for t =
  // 2000, a run from 0 to 4000 instead of one to 10000.
  for (const auto& area : areas) {
    fixed.push_back(area->start_key_frame);
    fixed.push_back(area->end_key_frame);
  }
  // The sort is stable, so at equal times an area's key frame follows the track's and wins as the
  // starting point below.
  std::stable_sort(fixed.begin(), fixed.end(), [](const KeyFrame& a, const KeyFrame& b) { return a.time < b.time; });
  // The default view at time 0 is the starting point when nothing lies at or before t.
  auto from = std::make_shared<KeyFrame>(std::string(), 0, defaultCameraTransform());
  std::shared_ptr<KeyFrame> to;
  for (const KeyFrame& key : fixed) {
    if (key.time <= t) {
      from = std::make_shared<KeyFrame>(key);
    } else {
      to = std::make_shared<KeyFrame>(key);
      break;
    }
  }
  if (!to) return from->transform;
  return Transition(std::string(), from, to).transformAt(t);
}

bool CompositeTrack::hasKeyFrameAfter(int64_t t) const {
  const SeeklineAreaTrack::Areas areas = seeklineAreaTrack.areas();
  if (areas.empty()) return keyFrameTrack.hasKeyFrameAfter(t);
  if (keyFrameTrack.hasKeyFrameAfter(t)) return true;
  return std::any_of(areas.begin(), areas.end(), [&](const auto& area) {
    return area->start_key_frame.time > t || area->end_key_frame.time > t;
  });
}

bool CompositeTrack::setsView() const {
  return !keyFrameTrack.keyFrames().empty() || !seeklineAreaTrack.areas().empty();
}

void CompositeTrack::serialize(QDomDocument& document, QDomNode& parent) const { serialize(document, parent, true); }

void CompositeTrack::serialize(QDomDocument& document, QDomNode& parent, bool keyFrameLists) const {
  if (parent.isNull()) return;
  QDomNode recording = parent.appendChild(document.createElement(QStringLiteral("recording")));
  if (keyFrameLists) keyFrameTrack.serialize(document, recording);
  seeklineAreaTrack.serialize(document, recording);
}

// False means only that the node is null; the result of reading the key frame lists is not passed
// on.
bool CompositeTrack::deserialize(const QDomNode& node) {
  if (node.isNull()) return false;
  keyFrameTrack.deserialize(node);
  for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
    const QDomElement element = child.toElement();
    if (!element.isNull() && element.tagName() == QLatin1String("seekline_areas")) seeklineAreaTrack.deserialize(element);
  }
  return true;
}

}  // namespace atelier
