/*
 * Holds one camera view at a point in time and the links that chain such views through
 * transitions, matches views to presets, and converts them to and from XML. A key frame owns the
 * transition after it through next and only observes the one before it through prev, so ownership
 * runs forward in time. connect makes these links, disconnect cuts them and transformAt follows
 * them. The tree and stream forms of the XML share one attribute writer and one reader, which
 * keeps them alike.
 */
#include "models/timeline/key_frame.h"

#include <QDomElement>
#include <QXmlStreamWriter>
#include <cmath>

#include "models/xml_attributes.h"
#include "models/timeline/transition.h"

namespace atelier {

namespace {

// tilt, fov (degrees), distance of the presets 0..3.
struct Preset {
  double tilt, fov, distance;
};
constexpr Preset kPresets[] = {{0, 75, 0.6}, {-90, 137, 1.0}, {0, 75, 1.8}, {0, 90, 0}};
constexpr Preset kNoPreset = {0, 75, 0};

// A mode outside 0..3 gets 75 degrees at distance 0, which panoViewMode reports as Custom.
const Preset& preset(int mode) { return mode >= 0 && mode <= 3 ? kPresets[mode] : kNoPreset; }

bool near(double a, double b) { return std::fabs(a - b) < 1e-5; }

}  // namespace

KeyFrame::KeyFrame() = default;

KeyFrame::KeyFrame(std::string id_, int64_t time_, const CameraTransform& transform_)
    : time(time_), transform(transform_) {
  id = std::move(id_);
}

// A copy starts without links, because the neighbours still point at the original. Whoever needs
// the copy in a chain has to connect it.
KeyFrame::KeyFrame(const KeyFrame& other)
    : Node(), Serializable(), std::enable_shared_from_this<KeyFrame>(), time(other.time), transform(other.transform) {
  id = other.id;
}

// Unlike the copy constructor, assignment takes over both links, so the target then shares the
// source's transitions.
KeyFrame& KeyFrame::operator=(const KeyFrame& other) {
  if (this == &other) return *this;
  prev = other.prev;
  next = other.next;
  id = other.id;
  time = other.time;
  transform = other.transform;
  return *this;
}

CameraTransform KeyFrame::transformAt(int64_t t) const {
  // Walks the chain without recursion: key frame, transition, key frame, ...
  const KeyFrame* key = this;
  // A time equal to the next key frame's moves on to that key frame. With key frames at 0, 1000
  // and 2000, t = 1000 is answered by the second transition at its start, and t = 2500 by the last
  // key frame's transform.
  while (true) {
    auto transition = std::dynamic_pointer_cast<Transition>(key->next);
    if (!transition) return key->next ? key->next->transformAt(t) : key->transform;
    auto to = transition->toKeyFrame();
    if (!to || t < to->time) return transition->transformAt(t);
    // Only a raw pointer outlives this step, so the key frames must be owned elsewhere during the
    // walk, as they are by a track's list.
    key = to.get();
  }
}

// The mode is worked out from the transform on each call. Pan and roll play no part, and the
// constants are the presets' degrees in radians, such as 1.3089969389957472 for 75.
KeyFrame::PanoViewMode KeyFrame::panoViewMode() const {
  const double tilt = transform.tilt.toRadians();
  const double fov = transform.fov.toRadians();
  const double d = transform.distance;
  if (near(tilt, 0) && near(fov, 1.3089969389957472) && near(d, 0.6)) return Fisheye;
  if (near(tilt, -1.5707963267948966) && near(fov, 2.3911010752322315) && near(d, 1.0)) return Asteroid;
  if (near(tilt, 0) && near(fov, 1.3089969389957472) && near(d, 1.8)) return CrystalBall;
  if (!near(tilt, 0)) return Custom;
  if (near(fov, 1.5707963267948966) && std::fabs(d) < 1e-5) return Perspective;
  return Custom;
}

// Pan and roll keep their values; only the three quantities a preset defines are replaced.
void KeyFrame::applyPanoViewMode(PanoViewMode mode) {
  const Preset& p = preset(mode);
  transform.tilt = Angle::degrees(p.tilt);
  transform.fov = Angle::degrees(p.fov);
  transform.distance = p.distance;
}

double KeyFrame::presetTilt(int mode) { return preset(mode).tilt; }
double KeyFrame::presetFov(int mode) { return preset(mode).fov; }
double KeyFrame::presetDistance(int mode) { return preset(mode).distance; }

// The earlier time comes first whichever side makes the call, and on a tie this key frame does.
// Key frames "a" at 0 and "b" at 500 give a transition with the id "a-b" either way, and
// KeyFrameTrack looks transitions up by that id.
std::shared_ptr<Transition> KeyFrame::connect(const std::shared_ptr<KeyFrame>& other) {
  std::shared_ptr<KeyFrame> self = shared_from_this();  // throws std::bad_weak_ptr when not shared
  const bool selfFirst = time <= other->time;
  const std::shared_ptr<KeyFrame>& earlier = selfFirst ? self : other;
  const std::shared_ptr<KeyFrame>& later = selfFirst ? other : self;
  auto transition = std::make_shared<Transition>(earlier->id + "-" + later->id, earlier, later);
  transition->heldFrom_.reset();  // the earlier key frame owns the link, not the reverse
  // Replacing next lets go of the former transition, and with it the easing set there.
  earlier->next = transition;
  later->prev = transition;
  return transition;
}

// The two must be neighbours in one chain, since the links are cut without a test that they join
// this pair.
void KeyFrame::disconnect(const std::shared_ptr<KeyFrame>& other) {
  std::shared_ptr<KeyFrame> self = shared_from_this();
  const bool selfFirst = time <= other->time;
  KeyFrame& earlier = selfFirst ? *self : *other;
  KeyFrame& later = selfFirst ? *other : *self;
  earlier.next.reset();
  later.prev.reset();
}

std::shared_ptr<Transition> KeyFrame::prevTransition() const {
  return std::dynamic_pointer_cast<Transition>(prev.lock());
}

std::shared_ptr<Transition> KeyFrame::nextTransition() const { return std::dynamic_pointer_cast<Transition>(next); }

namespace {

// The attributes of a "keyframe" element, as QDomElement::setAttribute
// writes the numbers (17 significant digits).
template <class Put>
void putKeyFrame(const KeyFrame& key, Put put) {
  // With 17 digits a double reads back as the same value.
  const auto number = [](double v) { return QString::number(v, 'g', 17); };
  put(QStringLiteral("id"), QString::fromUtf8(key.id.c_str()));
  put(QStringLiteral("time"), QString::number(static_cast<qlonglong>(key.time)));
  put(QStringLiteral("tilt"), number(key.transform.tilt.toRadians()));
  put(QStringLiteral("pan"), number(key.transform.pan.toRadians()));
  put(QStringLiteral("roll"), number(key.transform.roll.toRadians()));
  put(QStringLiteral("fov"), number(key.transform.fov.toRadians()));
  put(QStringLiteral("distance"), number(key.transform.distance));
}

}  // namespace

void KeyFrame::serialize(QDomDocument& document, QDomNode& parent) const {
  if (parent.isNull()) return;
  QDomElement element = document.createElement(QStringLiteral("keyframe"));
  putKeyFrame(*this, [&](const QString& name, const QString& value) { element.setAttribute(name, value); });
  parent.appendChild(element);
}

void KeyFrame::write(QXmlStreamWriter& writer) const {
  // The attributes have to follow at once, while the writer still has this element's tag open.
  writer.writeEmptyElement(QStringLiteral("keyframe"));
  putKeyFrame(*this, [&](const QString& name, const QString& value) { writer.writeAttribute(name, value); });
}

namespace {

template <class Element>
void readKeyFrame(const Element& element, KeyFrame& key) {
  xml::readText(element, QStringLiteral("id"), key.id);
  xml::readInt64(element, QStringLiteral("time"), key.time);
  const auto readAngle = [&](const char* name, Angle& angle) {
    // The file holds radians, so the degree flag is cleared, but only when a number was read;
    // clearing it regardless would reinterpret an angle still held in degrees.
    if (xml::readDouble(element, QString::fromLatin1(name), angle.value)) angle.inDegrees = 0;
  };
  readAngle("tilt", key.transform.tilt);
  readAngle("pan", key.transform.pan);
  readAngle("roll", key.transform.roll);
  readAngle("fov", key.transform.fov);
  xml::readDouble(element, QStringLiteral("distance"), key.transform.distance);
}

}  // namespace

bool KeyFrame::deserialize(const QDomNode& node) {
  if (node.isNull()) return false;
  const QDomElement element = node.toElement();
  if (element.isNull()) return false;
  readKeyFrame(element, *this);
  return true;
}

bool KeyFrame::deserialize(const xml::StreamElement& element) {
  readKeyFrame(element, *this);
  return true;
}

std::shared_ptr<KeyFrame> makeKeyFrame(const std::string& id) {
  return std::make_shared<KeyFrame>(id, 0, defaultCameraTransform());
}

}  // namespace atelier
