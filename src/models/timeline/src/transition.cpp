// The curve set names its channel array "slots", which Qt defines as a
// keyword: it comes first, and the keyword is dropped in this file.
#include "smoothing/key_point_curve_set.h"

#include "models/timeline/transition.h"

#include <QDomElement>
#include <QXmlStreamWriter>

#include "models/xml_attributes.h"

#undef slots

namespace atelier {

// ---- easing functions

double SmoothFunc::ease(double t, double b, double c, double d) const { return b + c * t / d; }

// Starts at three times the mean speed and slows to a stop. Halfway, u is -0.5 and the result is b
// + 0.875c.
double SlipInFadeOutFunc::ease(double t, double b, double c, double d) const {
  const double u = t / d - 1.0;
  return b + c * (u * u * u + 1.0);
}

// The mirror case, starting at rest and ending fast: halfway, u is 0.5 and only 0.125 of the
// change is done.
double FadeInSlipOutFunc::ease(double t, double b, double c, double d) const {
  const double u = t / d;
  return b + c * u * u * u;
}

// One cubic runs over u from -1 to 1, so motion is fast at both ends and momentarily still in the
// middle. At a quarter of the time 0.4375 of the change is done, at half the time 0.5.
double SlipInSlipOutFunc::ease(double t, double b, double c, double d) const {
  const double u = t / (d * 0.5) - 1.0;
  return b + (c * 0.5) * (u * u * u + 1.0);
}

// Two cubics meet at u = 1, where both give b + c/2 with the same slope, so there is no jump at
// the switch. At a quarter of the time the result is b + 0.0625c, at three quarters b + 0.9375c.
double FadeInFadeOutFunc::ease(double t, double b, double c, double d) const {
  const double u = t / (d * 0.5);
  if (u < 1.0) return b + (c * 0.5) * u * u * u;
  const double v = u - 2.0;
  return b + (c * 0.5) * (v * v * v + 2.0);
}

// Holds the start value for the whole stretch; the end view appears only when
// Transition::transformAt passes on to the later key frame.
double NoneFunc::ease(double, double b, double, double) const { return b; }

// Transition::transformAt sends only times before the later key frame when there is one, so
// interpolate then gets a duration above zero, which the easing formulas need as their divisor.
CameraTransform SingleTransitionFunc::evaluate(int64_t t) const {
  // A smoothing group, when set, answers instead of this function's own easing, and the two end
  // key frames are not consulted.
  if (delegate_) return delegate_->evaluate(t);
  const auto from = owner ? owner->fromKeyFrame() : nullptr;
  const auto to = owner ? owner->toKeyFrame() : nullptr;
  // With one end missing the view of the other is held; with neither, the default view is used.
  if (!from || !to) return from ? from->transform : to ? to->transform : defaultCameraTransform();
  if (to->time < t) return to->transform;
  if (t >= from->time) return interpolate(t - from->time, from->transform, to->transform, to->time - from->time);
  return from->transform;
}

// Eases the channels separately with the same t and d. The end views may hold angles in degrees or
// radians, so both are converted first and the result is in radians. Angles are not wrapped: 170
// to -170 degrees runs through zero.
CameraTransform SingleTransitionFunc::interpolate(int64_t elapsed, const CameraTransform& start,
                                                  const CameraTransform& end, int64_t duration) const {
  const double t = static_cast<double>(elapsed);
  const double d = static_cast<double>(duration);
  const auto channel = [&](double b, double e) { return ease(t, b, e - b, d); };
  CameraTransform out;
  out.fov = Angle::radians(channel(start.fov.toRadians(), end.fov.toRadians()));
  out.distance = channel(start.distance, end.distance);
  out.tilt = Angle::radians(channel(start.tilt.toRadians(), end.tilt.toRadians()));
  out.pan = Angle::radians(channel(start.pan.toRadians(), end.pan.toRadians()));
  out.roll = Angle::radians(channel(start.roll.toRadians(), end.roll.toRadians()));
  return out;
}

// ---- smoothing groups

std::vector<std::shared_ptr<KeyFrame>> PointsSmoothFunc::lockedPoints() const {
  // The group refers to its key frames weakly, so it does not keep them alive; those already gone
  // are left out and the rest keep their order.
  std::vector<std::shared_ptr<KeyFrame>> out;
  out.reserve(points.size());
  for (const auto& weak : points)
    if (auto point = weak.lock()) out.push_back(std::move(point));
  return out;
}

// Builds and fits the curve anew on each call, so a changed view or time of a member key frame
// takes effect without telling the group.
CameraTransform PointsSmoothFunc::evaluate(int64_t t) const {
  const auto keys = lockedPoints();
  if (keys.empty()) return defaultCameraTransform();
  std::vector<CurveKeyPoint> records;
  records.reserve(keys.size());
  for (const auto& key : keys) {
    const CameraTransform& v = key->transform;
    CurveKeyPoint p;
    p.time = static_cast<double>(key->time);
    // The order here must match the reads from value.slots below. Values pass through float, so
    // results have single precision; the sixth slot is filler and is not read back.
    p.slots = {static_cast<float>(v.fov.toRadians()), static_cast<float>(v.distance),
               static_cast<float>(v.pan.toRadians()), static_cast<float>(v.tilt.toRadians()),
               static_cast<float>(v.roll.toRadians()), 0.0f};
    records.push_back(p);
  }
  KeyPointCurveSet curves(std::move(records));
  curves.fit(false);
  CurveKeyPoint value;
  curves.evaluate(static_cast<double>(t), value, false);
  CameraTransform out;
  out.fov = Angle::radians(value.slots[0]);
  out.distance = value.slots[1];
  out.pan = Angle::radians(value.slots[2]);
  out.tilt = Angle::radians(value.slots[3]);
  out.roll = Angle::radians(value.slots[4]);
  return out;
}

// The list macro expands to one case per function type. An unknown code gets NoneFunc, so the
// result is never null. The function keeps only a raw pointer to its owner.
std::shared_ptr<TransitionFunc> makeTransitionFunc(int type, const Transition* owner) {
  switch (type) {
#define ATELIER_MAKE_TRANSITION_FUNC(Name, Code) \
  case Code:                                     \
    return std::make_shared<Name>(owner);
    ATELIER_TRANSITION_FUNCS(ATELIER_MAKE_TRANSITION_FUNC)
#undef ATELIER_MAKE_TRANSITION_FUNC
    default:
      return std::make_shared<NoneFunc>(owner);
  }
}

// ---- the transition

Transition::Transition() : func(std::make_shared<SmoothFunc>(this)), heldFrom_(std::make_shared<KeyFrame>()) {
  // prev is a weak link, so heldFrom_ is what keeps this placeholder alive; next owns its key
  // frame.
  prev = heldFrom_;
  next = std::make_shared<KeyFrame>();
}

Transition::Transition(std::string id_, int type) : Transition() {
  id = std::move(id_);
  setFunc(type);
}

Transition::Transition(std::string id_, const std::shared_ptr<KeyFrame>& earlier, const std::shared_ptr<KeyFrame>& later)
    : func(std::make_shared<SmoothFunc>(this)), heldFrom_(earlier) {
  id = std::move(id_);
  prev = earlier;
  next = later;
}

Transition::Transition(const Transition& other) : Node(), Serializable() { assignCopy(other); }

Transition& Transition::operator=(const Transition& other) {
  // Assigning to itself would replace both key frames by fresh copies and so detach the transition
  // from the ones it links.
  if (this != &other) assignCopy(other);
  return *this;
}

// Gives the transition copies of both key frames, so it stays usable after the source track drops
// its own. The easing function is set by type, not shared, as a function points at its own
// transition.
void Transition::assignCopy(const Transition& other) {
  id = other.id;
  setFunc(other.func->type());
  const auto from = other.fromKeyFrame();
  const auto to = other.toKeyFrame();
  heldFrom_ = from ? std::make_shared<KeyFrame>(*from) : std::make_shared<KeyFrame>();
  prev = heldFrom_;
  next = to ? std::make_shared<KeyFrame>(*to) : std::make_shared<KeyFrame>();
}

CameraTransform Transition::transformAt(int64_t t) const {
  const auto to = toKeyFrame();
  // From the later key frame's time on, that key frame answers, which lets a query travel along
  // the chain. Without a later key frame the function handles the gap.
  if (!to || t < to->time) return func->evaluate(t);
  return to->transformAt(t);
}

// Gives null once the earlier key frame is gone, as prev does not own it.
std::shared_ptr<KeyFrame> Transition::fromKeyFrame() const { return std::dynamic_pointer_cast<KeyFrame>(prev.lock()); }

std::shared_ptr<KeyFrame> Transition::toKeyFrame() const { return std::dynamic_pointer_cast<KeyFrame>(next); }

// Stores only the type and the id. The key frames are not written, so a reader has to find the
// pair through the id.
void Transition::serialize(QDomDocument& document, QDomNode& parent) const {
  if (parent.isNull()) return;
  QDomElement element = document.createElement(QStringLiteral("transition"));
  element.setAttribute(QStringLiteral("easing_func"), static_cast<qlonglong>(func->type()));
  element.setAttribute(QStringLiteral("connection"), QString::fromUtf8(id.c_str()));
  parent.appendChild(element);
}

// Uses the same tag and attribute names as serialize, so fieldsOf can read either output.
void Transition::write(QXmlStreamWriter& writer) const {
  writer.writeEmptyElement(QStringLiteral("transition"));
  writer.writeAttribute(QStringLiteral("easing_func"), QString::number(func->type()));
  writer.writeAttribute(QStringLiteral("connection"), QString::fromUtf8(id.c_str()));
}

namespace {

template <class Element>
TransitionFields fieldsOf(const Element& element) {
  TransitionFields fields;
  int64_t type = 0;
  if (xml::readInt64(element, QStringLiteral("easing_func"), type)) {
    fields.hasType = true;
    // The range is checked on the 64-bit value before narrowing, as 4294967298 could otherwise
    // turn into 2. Codes such as -1 or 7 become NoneFunc.
    fields.type = type >= 0 && type <= 4 ? static_cast<int>(type) : NoneFunc::kType;
  }
  xml::readText(element, QStringLiteral("connection"), fields.id);
  return fields;
}

}  // namespace

TransitionFields transitionFields(const QDomElement& element) { return fieldsOf(element); }

TransitionFields transitionFields(const xml::StreamElement& element) { return fieldsOf(element); }

// Fails only on a null node. A missing attribute leaves the present function or id as it is.
bool Transition::deserialize(const QDomNode& node) {
  if (node.isNull()) return false;
  TransitionFields fields = transitionFields(node.toElement());
  if (fields.hasType) setFunc(fields.type);
  if (node.toElement().hasAttribute(QStringLiteral("connection"))) id = std::move(fields.id);
  return true;
}

}  // namespace atelier
