/*
 * Keeps camera key frames in order of time, chained by a transition between neighbours, and
 * converts them to and from XML. The chain lives in the key frames themselves, so adding, deleting
 * or moving one is followed by relink and then rebuildSmoothing, with a sort first where the order
 * may have changed. A reserved key frame at time 0 supplies the default view when the others start
 * later; it is left out of saved files and put back on loading. The tree and stream readers both
 * produce FileList records, the form that readLists applies.
 */
#include "models/timeline/key_frame_track.h"

#include <QDomElement>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "models/xml_attributes.h"

namespace atelier {

namespace {

bool isReserved(const std::shared_ptr<KeyFrame>& key) { return key && key->id == KeyFrameTrack::kReservedId; }

}  // namespace

KeyFrameTrack::KeyFrameTrack(const KeyFrameTrack& other) : Serializable() { *this = other; }

// Makes a deep copy. The copied key frames come without links, so relink creates new transitions,
// whose ids match the old ones because they are built from the key frame ids. setTransition then
// carries the easing types over by id.
KeyFrameTrack& KeyFrameTrack::operator=(const KeyFrameTrack& other) {
  if (this == &other) return *this;
  KeyFrames copies;
  copies.reserve(other.keyFrames_.size());
  for (const auto& key : other.keyFrames_) copies.push_back(std::make_shared<KeyFrame>(*key));
  keyFrames_ = std::move(copies);
  relink();
  for (const auto& transition : other.transitions())
    if (transition) setTransition(*transition);
  // Each setTransition call above already rebuilds the smoothing; with fewer than two key frames
  // there is no transition to cause it.
  if (keyFrames_.size() < 2) rebuildSmoothing();
  return *this;
}

// The times change after linking and nothing is sorted here, so fn has to keep the key frames in
// order.
KeyFrameTrack KeyFrameTrack::mappedCopy(const std::function<int64_t(int64_t)>& fn) const {
  KeyFrameTrack copy(*this);
  for (const auto& key : copy.keyFrames_) key->mapTime(fn);
  return copy;
}

KeyFrameTrack::KeyFrames::const_iterator KeyFrameTrack::find(const std::string& id) const {
  return std::find_if(keyFrames_.begin(), keyFrames_.end(), [&](const auto& key) { return key->id == id; });
}

KeyFrameTrack::KeyFrames::iterator KeyFrameTrack::findMutable(const std::string& id) {
  return std::find_if(keyFrames_.begin(), keyFrames_.end(), [&](const auto& key) { return key->id == id; });
}

// The result is an unlinked copy, so changing it does not touch the track. An unknown id gives a
// default key frame.
KeyFrame KeyFrameTrack::keyFrame(const std::string& id) const {
  auto it = find(id);
  return it != keyFrames_.end() ? KeyFrame(**it) : KeyFrame();
}

Transition KeyFrameTrack::transition(const std::string& id) const {
  for (const auto& transition : transitions())
    if (transition && transition->id == id) return Transition(*transition);
  return Transition();
}

// Entry i joins key frames i and i + 1, which rebuildSmoothing relies on. A missing link therefore
// stays in the list as null, and callers have to test for it.
std::vector<std::shared_ptr<Transition>> KeyFrameTrack::transitions() const {
  std::vector<std::shared_ptr<Transition>> out;
  // Adding 1 to i, instead of taking 1 from the unsigned size, keeps an empty list from wrapping
  // around.
  for (size_t i = 0; i + 1 < keyFrames_.size(); ++i) out.push_back(keyFrames_[i]->nextTransition());
  return out;
}

void KeyFrameTrack::updateTransform(const std::string& id, const CameraTransform& transform) {
  auto it = findMutable(id);
  if (it != keyFrames_.end()) (*it)->transform = transform;
}

void KeyFrameTrack::replaceKeyFrame(const KeyFrame& keyFrame) {
  auto it = findMutable(keyFrame.id);
  if (it == keyFrames_.end()) return;
  (*it)->time = keyFrame.time;
  (*it)->transform = keyFrame.transform;
}

// Only the easing type is taken from g, and the first transition with its id receives it. The
// smoothing is rebuilt afterwards because a changed type can join or split runs of smooth
// transitions.
void KeyFrameTrack::setTransition(const Transition& g) {
  if (keyFrames_.size() >= 2) {
    for (const auto& transition : transitions()) {
      if (transition && transition->id == g.id) {
        transition->setFunc(g.func->type());
        break;
      }
    }
  }
  rebuildSmoothing();
}

void KeyFrameTrack::sortByTime() {
  // The sort is stable, so a newly appended key frame lands after those already at its time.
  std::stable_sort(keyFrames_.begin(), keyFrames_.end(),
                   [](const auto& a, const auto& b) { return a->time < b->time; });
}

void KeyFrameTrack::insertSorted(const KeyFrame& keyFrame) {
  keyFrames_.push_back(std::make_shared<KeyFrame>(keyFrame));
  sortByTime();
  relink();
}

void KeyFrameTrack::addKeyFrame(const KeyFrame& keyFrame) {
  insertSorted(keyFrame);
  // The reserved key frame goes in front when the key frames start later. It
  // is added once: a key frame before 0 ms (a file may hold one) stays first.
  const bool reservedAtZero = std::any_of(keyFrames_.begin(), keyFrames_.end(),
                                          [](const auto& key) { return key->time == 0 && isReserved(key); });
  // Adding a key frame at 2000 to an empty track gives 0 and 2000, while adding one at 0 gives
  // just that one.
  if (keyFrames_.front()->time != 0 && !reservedAtZero)
    insertSorted(KeyFrame(kReservedId, 0, defaultCameraTransform()));
  rebuildSmoothing();
}

void KeyFrameTrack::deleteKeyFrame(const std::string& id) {
  auto it = findMutable(id);
  // The reserved key frame cannot be deleted by id; it goes only when it is the last one left,
  // further down.
  if (it == keyFrames_.end() || isReserved(*it)) return;
  keyFrames_.erase(it);
  relink();
  // A reserved key frame alone carries no user setting, so the track becomes empty again.
  if (keyFrames_.size() == 1 && isReserved(keyFrames_.front())) keyFrames_.clear();
  rebuildSmoothing();
}

void KeyFrameTrack::moveKeyFrame(const std::string& id, int64_t time) {
  auto it = findMutable(id);
  if (it == keyFrames_.end()) return;
  // This pointer keeps the key frame at hand, since the erase or insert below invalidates the
  // iterator.
  const std::shared_ptr<KeyFrame> moved = *it;
  moved->time = time;
  const std::shared_ptr<KeyFrame> first = keyFrames_.front();
  if (time == 0 && isReserved(first)) {
    // The moved key frame takes the reserved one's place; the reserved key
    // frame itself moved to 0 stays.
    if (first != moved) keyFrames_.erase(keyFrames_.begin());
  } else if (time != 0 && first->time != 0) {
    // Moving the first key frame from 0 to 500 leaves nothing at 0, so a reserved one fills the
    // start.
    insertSorted(KeyFrame(kReservedId, 0, defaultCameraTransform()));
  }
  sortByTime();
  relink();
  rebuildSmoothing();
}

// The list must be sorted by now, because connect puts the earlier time first whatever the call
// order. Neighbours that are already joined keep their transition and its easing; only a new pair
// gets a fresh one.
void KeyFrameTrack::relink() {
  for (size_t i = 0; i + 1 < keyFrames_.size(); ++i) {
    const auto& a = keyFrames_[i];
    const auto& b = keyFrames_[i + 1];
    // Two missing links would compare as equal, hence the separate test for an empty next.
    if (!a->next || a->next != b->prev.lock()) a->connect(b);
  }
  if (!keyFrames_.empty()) {
    // The outer ends must be free, because KeyFrame::transformAt follows next until there is none
    // and would otherwise run on past the last key frame.
    keyFrames_.front()->clearPrev();
    keyFrames_.back()->clearNext();
  }
}

// Gives each unbroken run of smooth transitions one shared group of points. For key frames A, B,
// C, D with the types smooth, smooth, other, the group receives A, B and C, and the third
// transition loses its delegate. Starting from a new group drops points of key frames that have
// since moved or gone.
void KeyFrameTrack::rebuildSmoothing() {
  auto group = std::make_shared<PointsSmoothFunc>();
  const auto all = transitions();
  for (size_t i = 0; i < all.size(); ++i) {
    const auto& transition = all[i];
    if (!transition) continue;
    if (transition->func->type() != SmoothFunc::kType) {
      transition->func->clearDelegate();
      group = std::make_shared<PointsSmoothFunc>();
      continue;
    }
    transition->setDelegate(group);
    group->addPoint(keyFrames_[i]);
    const bool lastKey = i + 2 == keyFrames_.size();
    // The run's closing key frame is added here, since no later smooth transition of the run would
    // add it. Testing lastKey first keeps the index i + 1 within the list.
    if (lastKey || (all[i + 1] && all[i + 1]->func->type() != SmoothFunc::kType)) group->addPoint(keyFrames_[i + 1]);
  }
}

bool KeyFrameTrack::hasKeyFrameAfter(int64_t time) const {
  return std::any_of(keyFrames_.begin(), keyFrames_.end(), [&](const auto& key) { return key->time > time; });
}

// Before the first key frame its view holds, and after the last one that view holds, as the chain
// ends there.
CameraTransform KeyFrameTrack::transformAt(int64_t time) const {
  if (keyFrames_.empty()) return defaultCameraTransform();
  const auto& first = keyFrames_.front();
  if (time < first->time) return first->transform;
  return first->transformAt(time);
}

// Visits the key frames before the transitions, an order writeLists depends on. The transition
// that leaves the reserved key frame is skipped as well, so its easing is not saved.
template <class Key, class Link>
void KeyFrameTrack::forEachWritten(Key key, Link link) const {
  for (const auto& k : keyFrames_)
    if (!isReserved(k)) key(*k);
  for (const auto& transition : transitions())
    if (transition && !isReserved(transition->fromKeyFrame())) link(*transition);
}

void KeyFrameTrack::serialize(QDomDocument& document, QDomNode& parent) const {
  if (parent.isNull()) return;
  QDomNode keys = parent.appendChild(document.createElement(QStringLiteral("keyframes")));
  QDomNode links = parent.appendChild(document.createElement(QStringLiteral("transitions")));
  forEachWritten([&](const KeyFrame& k) { k.serialize(document, keys); },
                 [&](const Transition& t) { t.serialize(document, links); });
}

void KeyFrameTrack::writeLists(QXmlStreamWriter& writer) const {
  // Both lists are walked in one pass each; the transitions' list opens
  // once the key frames' is closed.
  writer.writeStartElement(QStringLiteral("keyframes"));
  bool keysOpen = true;
  forEachWritten([&](const KeyFrame& k) { k.write(writer); },
                 [&](const Transition& t) {
                   if (keysOpen) {
                     writer.writeEndElement();
                     writer.writeStartElement(QStringLiteral("transitions"));
                     keysOpen = false;
                   }
                   t.write(writer);
                 });
  // No transition was written, so the second list has yet to be opened; both elements appear even
  // for an empty track.
  if (keysOpen) {
    writer.writeEndElement();
    writer.writeStartElement(QStringLiteral("transitions"));
  }
  writer.writeEndElement();
}

// Gathers the lists in document order and applies them afterwards. Anything but an element inside
// a key frame list ends that list, and the load then returns false while the key frames read up to
// there stay in the track.
bool KeyFrameTrack::deserialize(const QDomNode& node) {
  if (node.isNull()) return false;
  std::vector<FileList> lists;
  for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
    const QDomElement element = child.toElement();
    if (element.isNull()) continue;
    const bool transitions = element.tagName() == QLatin1String("transitions");
    if (!transitions && element.tagName() != QLatin1String("keyframes")) continue;
    FileList list;
    list.transitions = transitions;
    for (QDomNode item = element.firstChild(); !item.isNull(); item = item.nextSibling()) {
      if (transitions) {
        // A node that is no element reads as a transition of no id, which
        // matches none.
        if (item.isElement()) list.links.push_back(transitionFields(item.toElement()));
        continue;
      }
      KeyFrame key;
      if (!item.isElement() || !key.deserialize(item)) {
        list.complete = false;
        break;
      }
      list.keys.push_back(std::move(key));
    }
    lists.push_back(std::move(list));
  }
  return readLists(std::move(lists));
}

// The reader must stand on the list's start tag, and it ends on the matching end tag unless the
// document breaks off. After a stray node in a key frame list the remaining children are still
// consumed but no longer stored.
KeyFrameTrack::FileList KeyFrameTrack::readList(QXmlStreamReader& reader) {
  FileList list;
  list.transitions = reader.qualifiedName() == QLatin1String("transitions");
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement: {
        if (list.complete) {
          const xml::StreamElement element{reader.qualifiedName().toString(), reader.attributes()};
          if (list.transitions) {
            list.links.push_back(transitionFields(element));
          } else {
            KeyFrame key;
            key.deserialize(element);
            list.keys.push_back(std::move(key));
          }
        }
        // This passes the child's own end tag, so an EndElement met by the loop belongs to the
        // list itself.
        reader.skipCurrentElement();
        break;
      }
      case QXmlStreamReader::EndElement:
        return list;
      case QXmlStreamReader::Characters:
        // Text of white space alone is no node of the tree either.
        if (reader.isWhitespace() && !reader.isCDATA()) break;
        [[fallthrough]];
      case QXmlStreamReader::Comment:
      case QXmlStreamReader::ProcessingInstruction:
      case QXmlStreamReader::EntityReference:
        // As in the tree reader, a stray node cuts a key frame list short and means nothing in a
        // transition list.
        if (!list.transitions) list.complete = false;
        break;
      default:
        break;
    }
  }
  return list;
}

// The order of the lists matters: transitions are matched against the key frames added so far, so
// a transition list placed ahead of its key frames has no effect.
bool KeyFrameTrack::readLists(std::vector<FileList> lists) {
  keyFrames_.clear();
  for (FileList& list : lists) {
    if (list.transitions) {
      setTransitions(list.links);
      // Swapping with an empty vector frees the memory at once, where clear would keep the
      // capacity.
      std::vector<TransitionFields>().swap(list.links);
      continue;
    }
    addKeyFrames(list.keys);
    std::vector<KeyFrame>().swap(list.keys);
    if (!list.complete) return false;
  }
  return true;
}

void KeyFrameTrack::addKeyFrames(const std::vector<KeyFrame>& keys) {
  // What adding them one by one gives (addKeyFrame), in one sort: the
  // reserved key frame joins after the first key frame that leaves the
  // earliest time away from 0, unless one at 0 is there already.
  bool reservedAtZero = std::any_of(keyFrames_.begin(), keyFrames_.end(),
                                    [](const auto& key) { return key->time == 0 && isReserved(key); });
  // Tells "no key frame yet" apart from an earliest time of 0.
  bool any = !keyFrames_.empty();
  int64_t earliest = any ? keyFrames_.front()->time : 0;
  for (const auto& key : keyFrames_) earliest = std::min(earliest, key->time);
  keyFrames_.reserve(keyFrames_.size() + keys.size() + 1);
  for (const KeyFrame& key : keys) {
    keyFrames_.push_back(std::make_shared<KeyFrame>(key));
    earliest = any ? std::min(earliest, key.time) : key.time;
    any = true;
    if (isReserved(keyFrames_.back()) && key.time == 0) reservedAtZero = true;
    // The times 2000, 0 in that order add a reserved key frame after 2000, and it stays beside the
    // later one at 0. In the order 0, 2000 none is added.
    if (earliest != 0 && !reservedAtZero) {
      keyFrames_.push_back(std::make_shared<KeyFrame>(kReservedId, 0, defaultCameraTransform()));
      reservedAtZero = true;
      earliest = std::min<int64_t>(earliest, 0);
    }
  }
  sortByTime();
  relink();
  rebuildSmoothing();
}

void KeyFrameTrack::setTransitions(const std::vector<TransitionFields>& read) {
  // setTransition for each, with one look-up table and one rebuild. A
  // transition that names no type takes the smooth one, as a blank does.
  if (keyFrames_.size() >= 2) {
    std::unordered_map<std::string, std::shared_ptr<Transition>> byId;
    // emplace keeps the first transition of an id, just as the search in setTransition stops at
    // the first match.
    for (const auto& transition : transitions())
      if (transition) byId.emplace(transition->id, transition);
    for (const TransitionFields& g : read) {
      const auto it = byId.find(g.id);
      if (it != byId.end()) it->second->setFunc(g.hasType ? g.type : SmoothFunc::kType);
    }
  }
  rebuildSmoothing();
}

}  // namespace atelier
