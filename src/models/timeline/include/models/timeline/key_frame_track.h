// atelier::KeyFrameTrack: the reframing key frames of one project, in source
// time. After every change (but replaceKeyFrame, mappedCopy and a failed
// read) the key frames are in time order, the first one is at 0 ms whenever
// the track holds anything (a reserved key frame "default" with the default
// view is put there when the user's key frames start later; it is never
// deleted and never written to the file), every two neighbours are linked by
// one transition, and every run of smooth transitions shares one smoothing
// group over the key frames of the run.
//
// Project-file form, appended to the "recording" element: "keyframes" (one
// "keyframe" per key frame but the reserved one), then "transitions" (one per
// transition but those leaving the reserved key frame).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/serializable.h"
#include "models/timeline/key_frame.h"
#include "models/timeline/transition.h"

class QXmlStreamReader;
class QXmlStreamWriter;

namespace atelier {

class KeyFrameTrack : public Serializable {
 public:
  using KeyFrames = std::vector<std::shared_ptr<KeyFrame>>;
  static constexpr const char* kReservedId = "default";

  KeyFrameTrack() = default;
  // Free copies of the key frames, linked anew, with the transition types
  // and groups of the source.
  KeyFrameTrack(const KeyFrameTrack& other);
  KeyFrameTrack& operator=(const KeyFrameTrack& other);

  // A copy whose key frame times went through fn; the order is not restored.
  KeyFrameTrack mappedCopy(const std::function<int64_t(int64_t)>& fn) const;

  const KeyFrames& keyFrames() const { return keyFrames_; }
  KeyFrames::const_iterator find(const std::string& id) const;
  KeyFrames::const_iterator end() const { return keyFrames_.end(); }
  // A copy of the key frame, or a default key frame (empty id, 0 ms).
  KeyFrame keyFrame(const std::string& id) const;
  // A copy of the transition with that id, or a default transition.
  Transition transition(const std::string& id) const;
  // The transition after each key frame but the last, in order.
  std::vector<std::shared_ptr<Transition>> transitions() const;

  void clear() { keyFrames_.clear(); }
  void updateTransform(const std::string& id, const CameraTransform& transform);
  // Time and view of the key frame with the same id; order, links and groups
  // are left as they are.
  void replaceKeyFrame(const KeyFrame& keyFrame);
  // The transition with the id of g gets a new function of g's type.
  void setTransition(const Transition& g);
  void addKeyFrame(const KeyFrame& keyFrame);
  // addKeyFrame for each in order, and setTransition for each, in linear
  // time (a file's key frames are read through these).
  void addKeyFrames(const std::vector<KeyFrame>& keys);
  void setTransitions(const std::vector<TransitionFields>& transitions);

  // One "keyframes" or "transitions" list of the file, as read: the key
  // frames up to the first entry that is no element (complete false when
  // one is met), or what each transition says.
  struct FileList {
    bool transitions = false;
    bool complete = true;
    std::vector<KeyFrame> keys;
    std::vector<TransitionFields> links;
  };
  // Reads the list whose start element the reader has just read, up to and
  // with its end element, without building a tree of it (a long list's tree
  // holds tens of times its text). A reader error is left in the reader.
  static FileList readList(QXmlStreamReader& reader);
  // The track a "recording" element with these lists, in their order, gives
  // (deserialize reads the tree's lists through it): false after a key-frame
  // list that did not read to its end, the lists after it unread. Each
  // list is let go once it is in the track.
  bool readLists(std::vector<FileList> lists);
  void deleteKeyFrame(const std::string& id);
  void moveKeyFrame(const std::string& id, int64_t time);
  void relink();
  void rebuildSmoothing();

  bool hasKeyFrameAfter(int64_t time) const;
  CameraTransform transformAt(int64_t time) const;

  void serialize(QDomDocument& document, QDomNode& parent) const override;
  bool deserialize(const QDomNode& node) override;
  // The lists serialize appends, written by a stream (a long list's tree
  // holds tens of times its text).
  void writeLists(QXmlStreamWriter& writer) const;

 private:
  void insertSorted(const KeyFrame& keyFrame);
  void sortByTime();
  KeyFrames::iterator findMutable(const std::string& id);
  // Calls key for every key frame the file holds and link for every
  // transition, in the file's order.
  template <class Key, class Link>
  void forEachWritten(Key key, Link link) const;

  KeyFrames keyFrames_;
};

}  // namespace atelier
