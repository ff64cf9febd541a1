// atelier::CompositeTrack: the camera control of a project's timeline, the
// user's key frames and the Seekline areas, and the one question asked of
// both: the view at a source time. Inside an area the area decides; between
// key frames the key-frame track decides; where areas cut into the stretch
// between two key frames, the camera moves in a straight line from the last
// fixed view before the time to the next one after it.
//
// Project-file form: a "recording" element holding the key-frame track's
// "keyframes" and "transitions" and the area track's "seekline_areas".
#pragma once

#include "models/serializable.h"
#include "models/timeline/key_frame_track.h"
#include "seekline/seekline_area.h"

namespace atelier {

class CompositeTrack : public Serializable {
 public:
  CompositeTrack() = default;
  CompositeTrack(const CompositeTrack& other) = default;
  CompositeTrack& operator=(const CompositeTrack& other) = default;

  CameraTransform transformAt(int64_t time) const;
  bool hasKeyFrameAfter(int64_t time) const;
  // Whether a key frame or a tracked area sets the view; without either,
  // transformAt gives the default view, which nothing chose.
  bool setsView() const;

  void serialize(QDomDocument& document, QDomNode& parent) const override;
  // Without the key-frame lists when keyFrameLists is false (a stream
  // writes them: KeyFrameTrack::writeLists).
  void serialize(QDomDocument& document, QDomNode& parent, bool keyFrameLists) const;
  bool deserialize(const QDomNode& node) override;

  // The key-frame track's operations.
  KeyFrame keyFrame(const std::string& id) const { return keyFrameTrack.keyFrame(id); }
  Transition transition(const std::string& id) const { return keyFrameTrack.transition(id); }
  std::vector<std::shared_ptr<Transition>> transitions() const { return keyFrameTrack.transitions(); }
  KeyFrameTrack::KeyFrames::const_iterator find(const std::string& id) const { return keyFrameTrack.find(id); }
  void clear() { keyFrameTrack.clear(); }
  void updateTransform(const std::string& id, const CameraTransform& t) { keyFrameTrack.updateTransform(id, t); }
  void replaceKeyFrame(const KeyFrame& k) { keyFrameTrack.replaceKeyFrame(k); }
  void setTransition(const Transition& g) { keyFrameTrack.setTransition(g); }
  void addKeyFrame(const KeyFrame& k) { keyFrameTrack.addKeyFrame(k); }
  void deleteKeyFrame(const std::string& id) { keyFrameTrack.deleteKeyFrame(id); }
  void moveKeyFrame(const std::string& id, int64_t time) { keyFrameTrack.moveKeyFrame(id, time); }
  void relink() { keyFrameTrack.relink(); }
  void rebuildSmoothing() { keyFrameTrack.rebuildSmoothing(); }
  // The area track's operations.
  void AddArea(const SeeklineArea& area) { seeklineAreaTrack.AddArea(area); }
  void RemoveArea(const std::string& id) { seeklineAreaTrack.RemoveArea(id); }

  KeyFrameTrack keyFrameTrack;
  SeeklineAreaTrack seeklineAreaTrack;
};

}  // namespace atelier
