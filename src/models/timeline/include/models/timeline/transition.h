// atelier::Transition: the stretch of a reframing chain between two
// neighbouring key frames, and the functions that say how the view travels
// over it: five easing curves between its own two key frames, a cut that
// holds the earlier view, or (the smooth type in a track) the one smooth
// curve of a whole run of key frames, its smoothing group.
//
// Project-file form: "transition" with "easing_func" (the type code) and
// "connection" (the id: the two key-frame ids joined by "-").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "models/serializable.h"
#include "models/timeline/key_frame.h"
#include "models/timeline/node.h"

class QXmlStreamWriter;

namespace atelier {

namespace xml {
struct StreamElement;
}

class TransitionFunc {
 public:
  virtual ~TransitionFunc() = default;
  virtual int type() const = 0;
  virtual CameraTransform evaluate(int64_t time) const = 0;

  void setDelegate(std::shared_ptr<TransitionFunc> delegate) { delegate_ = std::move(delegate); }
  void clearDelegate() { delegate_.reset(); }
  const std::shared_ptr<TransitionFunc>& delegate() const { return delegate_; }

 protected:
  std::shared_ptr<TransitionFunc> delegate_;
};

// A function between the two key frames of its owner transition.
class SingleTransitionFunc : public TransitionFunc {
 public:
  explicit SingleTransitionFunc(const Transition* owner) : owner(owner) {}
  CameraTransform evaluate(int64_t time) const override;
  // b the start value, c the change, d the duration.
  virtual double ease(double t, double b, double c, double d) const = 0;
  // Eases fov, distance, tilt, pan and roll (angles in radians) independently;
  // the result carries radians.
  CameraTransform interpolate(int64_t elapsed, const CameraTransform& start, const CameraTransform& end,
                              int64_t duration) const;

  const Transition* owner;  // not an ownership link
};

#define ATELIER_TRANSITION_FUNCS(X) \
  X(SmoothFunc, 0)                  \
  X(SlipInFadeOutFunc, 1)           \
  X(FadeInSlipOutFunc, 2)           \
  X(SlipInSlipOutFunc, 3)           \
  X(FadeInFadeOutFunc, 4)           \
  X(NoneFunc, 5)

#define ATELIER_DECLARE_TRANSITION_FUNC(Name, Code)                   \
  class Name : public SingleTransitionFunc {                          \
   public:                                                            \
    using SingleTransitionFunc::SingleTransitionFunc;                 \
    static constexpr int kType = Code;                                \
    int type() const override { return Code; }                        \
    double ease(double t, double b, double c, double d) const override; \
  };
ATELIER_TRANSITION_FUNCS(ATELIER_DECLARE_TRANSITION_FUNC)
#undef ATELIER_DECLARE_TRANSITION_FUNC

// The smooth curve of one smoothing group, evaluated afresh from the current
// views of its points at every call. The points are weak: the track owns the
// key frames, and a group never keeps a dropped key frame alive.
class PointsSmoothFunc : public TransitionFunc {
 public:
  int type() const override { return 5; }
  CameraTransform evaluate(int64_t time) const override;
  void addPoint(const std::shared_ptr<KeyFrame>& point) { points.push_back(point); }
  std::vector<std::shared_ptr<KeyFrame>> lockedPoints() const;

  std::vector<std::weak_ptr<KeyFrame>> points;
};

// Code 0 to 4 their easing function, every other code NoneFunc; owner the
// given transition, no delegate.
std::shared_ptr<TransitionFunc> makeTransitionFunc(int type, const Transition* owner);

// What a "transition" element says: its id ("connection") and, when it
// gives one, its function's type (codes 0 to 4, NoneFunc for any other).
struct TransitionFields {
  std::string id;
  bool hasType = false;
  int type = 0;
};
TransitionFields transitionFields(const QDomElement& element);
TransitionFields transitionFields(const xml::StreamElement& element);

class Transition : public Node, public Serializable {
 public:
  // Empty id, two new free key frames (time 0, default view), SmoothFunc:
  // the blank a project-file element is read into.
  Transition();
  // As the default, with the id and the function of the type code.
  Transition(std::string id, int type);
  // From earlier to later, SmoothFunc. The transition holds both key frames;
  // a chain link made by KeyFrame::connect gives up its hold on the earlier.
  Transition(std::string id, const std::shared_ptr<KeyFrame>& earlier, const std::shared_ptr<KeyFrame>& later);
  // The id, a new function of the same type and free copies of both key
  // frames: a description of the transition, apart from its chain.
  Transition(const Transition& other);
  Transition& operator=(const Transition& other);

  // Before the later key frame's time the function answers; from it on the
  // chain after it.
  CameraTransform transformAt(int64_t time) const override;

  std::shared_ptr<KeyFrame> fromKeyFrame() const;
  std::shared_ptr<KeyFrame> toKeyFrame() const;
  void setDelegate(std::shared_ptr<TransitionFunc> delegate) { func->setDelegate(std::move(delegate)); }
  void setFunc(int type) { func = makeTransitionFunc(type, this); }

  void serialize(QDomDocument& document, QDomNode& parent) const override;
  bool deserialize(const QDomNode& node) override;
  // The "transition" element serialize makes, written by a stream.
  void write(QXmlStreamWriter& writer) const;

  std::shared_ptr<TransitionFunc> func;

 private:
  friend class KeyFrame;
  void assignCopy(const Transition& other);
  // The earlier key frame, held only while the transition lies outside a
  // chain (blanks, copies, temporary transitions).
  std::shared_ptr<KeyFrame> heldFrom_;
};

}  // namespace atelier

Q_DECLARE_METATYPE(atelier::Transition)
