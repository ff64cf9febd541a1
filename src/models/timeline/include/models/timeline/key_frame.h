// atelier::KeyFrame: the view fixed at one moment of the footage (source
// time, ms), with its project-file form ("keyframe": id, time and the view,
// angles in radians) and the four view presets of the projection dock.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "models/serializable.h"
#include "models/timeline/node.h"

class QXmlStreamWriter;

namespace atelier {

namespace xml {
struct StreamElement;
}

class Transition;

class KeyFrame : public Node, public Serializable, public std::enable_shared_from_this<KeyFrame> {
 public:
  enum PanoViewMode { Fisheye = 0, Asteroid = 1, CrystalBall = 2, Perspective = 3, Custom = 5 };

  KeyFrame();
  KeyFrame(std::string id, int64_t time, const CameraTransform& transform);
  // A copy is a free key frame: id, time and view, no links.
  KeyFrame(const KeyFrame& other);
  // Assignment takes everything, the links included.
  KeyFrame& operator=(const KeyFrame& other);

  // Its own view when nothing follows it; otherwise the answer of the chain
  // after it.
  CameraTransform transformAt(int64_t time) const override;
  void mapTime(const std::function<int64_t(int64_t)>& fn) { time = fn(time); }

  PanoViewMode panoViewMode() const;
  // Tilt, fov and distance of the preset (degrees flag set on the angles);
  // pan and roll stay. A value that is no preset gives 0, 75 and 0.
  void applyPanoViewMode(PanoViewMode mode);
  static double presetTilt(int mode);
  static double presetFov(int mode);
  static double presetDistance(int mode);

  // Links this key frame and other by a new smooth transition (the one with
  // the smaller time is the earlier; on equal times this one) and returns it.
  // Both must be held by shared pointers: otherwise std::bad_weak_ptr.
  std::shared_ptr<Transition> connect(const std::shared_ptr<KeyFrame>& other);
  void disconnect(const std::shared_ptr<KeyFrame>& other);
  void clearPrev() { prev.reset(); }
  void clearNext() { next.reset(); }
  std::shared_ptr<Transition> prevTransition() const;
  std::shared_ptr<Transition> nextTransition() const;

  void serialize(QDomDocument& document, QDomNode& parent) const override;
  bool deserialize(const QDomNode& node) override;
  // The same from a streamed "keyframe" element.
  bool deserialize(const xml::StreamElement& element);
  // The "keyframe" element serialize makes, written by a stream.
  void write(QXmlStreamWriter& writer) const;

  int64_t time = 0;
  CameraTransform transform;
};

// A new shared key frame with that id, time 0 and the default view.
std::shared_ptr<KeyFrame> makeKeyFrame(const std::string& id);

}  // namespace atelier

Q_DECLARE_METATYPE(atelier::KeyFrame::PanoViewMode)
Q_DECLARE_METATYPE(atelier::KeyFrame)
