// The key-frame track: order, the reserved key frame, links, smoothing
// groups, setTransition by id, copies, the file form and ownership.
// The curve set names its channel array "slots", a Qt keyword: it comes
// first, and the keyword is dropped here.
#include "smoothing/key_point_curve_set.h"

#include <QDomDocument>
#include <gtest/gtest.h>

#include "models/timeline/key_frame_track.h"

#undef slots

namespace atelier {
namespace {

// The field of view and roll are left at their initial values.
CameraTransform viewOf(double distance, double panDegrees = 0, double tiltDegrees = 0) {
  CameraTransform t;
  t.distance = distance;
  t.pan = Angle::degrees(panDegrees);
  t.tilt = Angle::degrees(tiltDegrees);
  return t;
}

// Writes the track as text such as "default@0 p@900", so a failed check shows the whole order at
// once.
std::string idsOf(const KeyFrameTrack& track) {
  std::string out;
  for (const auto& k : track.keyFrames()) out += (out.empty() ? "" : " ") + k->id + "@" + std::to_string(k->time);
  return out;
}

// Gives id and type of each link, such as "default-p0:0 p0-p1:4".
std::string linksOf(const KeyFrameTrack& track) {
  std::string out;
  for (const auto& t : track.transitions()) out += (out.empty() ? "" : " ") + t->id + ":" + std::to_string(t->func->type());
  return out;
}

// Checks the chain invariants: order, links and groups.
void expectConsistent(const KeyFrameTrack& track) {
  const auto& keys = track.keyFrames();
  if (keys.empty()) return;
  // The ends of the chain must be open: nothing leads into the first key frame or out of the last.
  EXPECT_FALSE(keys.front()->prev.lock());
  EXPECT_FALSE(keys.back()->next);
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    // Equal times are allowed, as a key frame may be moved onto another one's time.
    EXPECT_LE(keys[i]->time, keys[i + 1]->time);
    auto link = keys[i]->nextTransition();
    // Stops here if the link is missing, because the checks below dereference it.
    ASSERT_TRUE(link);
    EXPECT_EQ(keys[i + 1]->prevTransition(), link);
    EXPECT_EQ(link->fromKeyFrame(), keys[i]);
    EXPECT_EQ(link->toKeyFrame(), keys[i + 1]);
    EXPECT_EQ(link->id, keys[i]->id + "-" + keys[i + 1]->id);
    // A smoothing group belongs to type 0 links and to no others.
    EXPECT_EQ(link->func->delegate() != nullptr, link->func->type() == 0);
  }
}

// Gives an empty list for a link without a smoothing group, so callers can compare it directly.
std::vector<std::string> groupIds(const std::shared_ptr<Transition>& t) {
  std::vector<std::string> ids;
  auto group = std::dynamic_pointer_cast<PointsSmoothFunc>(t->func->delegate());
  if (group)
    for (const auto& p : group->lockedPoints()) ids.push_back(p->id);
  return ids;
}

TEST(KeyFrameTrackTest, EditsKeepTheReservedKeyFrameAndLinks) {
  struct Step {
    // The steps run on one track, each starting from what the last one left. The reserved
    // "default" appears at 0 when no other key frame is there, gives way when point1 moves to 0,
    // and returns when point1 moves to 300. Deleting it by id has no effect, and deleting the last
    // other key frame empties the track.
    const char* op;
    const char* id;
    int64_t time;
    const char* keys;
    const char* links;
  } steps[] = {
      {"add", "point0", 500, "default@0 point0@500", "default-point0:0"},
      {"add", "point1", 1000, "default@0 point0@500 point1@1000", "default-point0:0 point0-point1:0"},
      {"delete", "point0", 0, "default@0 point1@1000", "default-point1:0"},
      {"delete", "default", 0, "default@0 point1@1000", "default-point1:0"},
      {"delete", "nobody", 0, "default@0 point1@1000", "default-point1:0"},
      {"move", "point1", 0, "point1@0", ""},
      {"move", "point1", 300, "default@0 point1@300", "default-point1:0"},
      {"move", "nobody", 700, "default@0 point1@300", "default-point1:0"},
      {"delete", "point1", 0, "", ""},
      {"add", "zero", 0, "zero@0", ""},
      {"add", "late", 2000, "zero@0 late@2000", "zero-late:0"},
      {"move", "late", 0, "zero@0 late@0", "zero-late:0"},
  };
  KeyFrameTrack track;
  for (const Step& s : steps) {
    const std::string op = s.op;
    if (op == "add") track.addKeyFrame(KeyFrame(s.id, s.time, viewOf(1.0)));
    if (op == "delete") track.deleteKeyFrame(s.id);
    if (op == "move") track.moveKeyFrame(s.id, s.time);
    EXPECT_EQ(idsOf(track), s.keys) << op << " " << s.id;
    EXPECT_EQ(linksOf(track), s.links) << op << " " << s.id;
    // Checked after each step, so a broken link is reported at the edit that caused it.
    expectConsistent(track);
  }
  // The reserved key frame brought back carries the default view.
  track.clear();
  track.addKeyFrame(KeyFrame("p", 0, viewOf(1.4)));
  track.moveKeyFrame("p", 300);
  // The distance must be 0.6 and not 1.4: the returning key frame does not inherit the view of the
  // one that stood at 0.
  EXPECT_EQ(track.keyFrame("default").transform.distance, 0.6);
  EXPECT_EQ(track.keyFrame("default").transform.fov.value, 75);
}

TEST(KeyFrameTrackTest, KeyFramesBeforeZeroStillGetOneReservedKeyFrame) {
  KeyFrameTrack track;
  track.addKeyFrame(KeyFrame("early", -40, viewOf(1.0)));
  // A key frame at -40 does not stand in for the one at 0, so the reserved key frame is still
  // added, behind it in time order.
  EXPECT_EQ(idsOf(track), "early@-40 default@0");
  track.addKeyFrame(KeyFrame("p", 900, viewOf(1.0)));
  EXPECT_EQ(idsOf(track), "early@-40 default@0 p@900");
  expectConsistent(track);
}

TEST(KeyFrameTrackTest, SmoothingGroupsFollowTheTypes) {
  KeyFrameTrack track;
  for (int i = 0; i < 3; ++i) track.addKeyFrame(KeyFrame("point" + std::to_string(i), 500 * (i + 1), viewOf(1.0)));
  // Type 4 on the middle link splits the smooth run in two, with point0 ending the first group and
  // point1 starting the second.
  track.setTransition(Transition("point0-point1", 4));
  EXPECT_EQ(linksOf(track), "default-point0:0 point0-point1:4 point1-point2:0");
  const auto links = track.transitions();
  EXPECT_EQ(groupIds(links[0]), (std::vector<std::string>{"default", "point0"}));
  EXPECT_FALSE(links[1]->func->delegate());
  EXPECT_EQ(groupIds(links[2]), (std::vector<std::string>{"point1", "point2"}));

  // An unknown id changes nothing; back to smooth joins the groups.
  track.setTransition(Transition("point0-nobody", 2));
  EXPECT_EQ(linksOf(track), "default-point0:0 point0-point1:4 point1-point2:0");
  track.setTransition(Transition("point0-point1", 0));
  EXPECT_EQ(groupIds(track.transitions()[1]), (std::vector<std::string>{"default", "point0", "point1", "point2"}));
  // Adjoining smooth links share one group object, so the curve runs through all four key frames
  // instead of being fitted per link.
  EXPECT_EQ(track.transitions()[0]->func->delegate(), track.transitions()[2]->func->delegate());

  // An insertion between two key frames starts with smooth transitions.
  track.setTransition(Transition("point0-point1", 4));
  // 750 falls between 500 and 1000, so the type 4 link is replaced by two new ones of type 0; the
  // old type is not passed on to either half.
  track.addKeyFrame(KeyFrame("point3", 750, viewOf(1.0)));
  EXPECT_EQ(linksOf(track), "default-point0:0 point0-point3:0 point3-point1:0 point1-point2:0");
  expectConsistent(track);
}

TEST(KeyFrameTrackTest, SmoothGroupEqualsTheKeyPointCurve) {
  KeyFrameTrack track;
  track.addKeyFrame(KeyFrame("a", 400, viewOf(1.2, 30, -20)));
  track.addKeyFrame(KeyFrame("b", 1500, viewOf(0.3, -45, 10)));
  track.addKeyFrame(KeyFrame("c", 2200, viewOf(0.9, 60, 5)));
  std::vector<CurveKeyPoint> points;
  // Includes the reserved key frame at 0, as it is a member of the group and bends the curve like
  // the others.
  for (const auto& k : track.keyFrames()) {
    const CameraTransform& v = k->transform;
    // The channels must stand in the same order as in PointsSmoothFunc::evaluate, or the
    // comparison would mix them up.
    points.push_back({static_cast<double>(k->time),
                      {static_cast<float>(v.fov.toRadians()), static_cast<float>(v.distance),
                       static_cast<float>(v.pan.toRadians()), static_cast<float>(v.tilt.toRadians()),
                       static_cast<float>(v.roll.toRadians()), 0.0f}});
  }
  KeyPointCurveSet curves(points);
  curves.fit(false);
  // Stops short of 2200, since from there on the last key frame answers with its stored view,
  // whose pan is in degrees.
  for (int64_t t = 0; t < 2200; t += 37) {
    CurveKeyPoint expected;
    curves.evaluate(static_cast<double>(t), expected, false);
    const CameraTransform got = track.transformAt(t);
    // Exact comparison works because the track's values came out of float channels, and widening
    // to double and back loses nothing.
    EXPECT_EQ(static_cast<float>(got.fov.value), expected.slots[0]) << t;
    EXPECT_EQ(static_cast<float>(got.distance), expected.slots[1]) << t;
    EXPECT_EQ(static_cast<float>(got.pan.value), expected.slots[2]) << t;
    EXPECT_EQ(static_cast<float>(got.tilt.value), expected.slots[3]) << t;
    EXPECT_EQ(got.pan.inDegrees, 0);
  }
  // A changed view of a group member shows at once.
  track.updateTransform("b", viewOf(1.7, -45, 10));
  EXPECT_GT(track.transformAt(1400).distance, 1.0);
  // Outside the key frames: the first and the last view.
  EXPECT_EQ(track.transformAt(-100).distance, 0.6);
  EXPECT_EQ(track.transformAt(5000).distance, 0.9);
  // An empty track gives the default view.
  EXPECT_EQ(KeyFrameTrack().transformAt(10).fov.value, 75);
}

TEST(KeyFrameTrackTest, LookUpsAndReplace) {
  KeyFrameTrack track;
  track.addKeyFrame(KeyFrame("p0", 500, viewOf(1.0)));
  track.addKeyFrame(KeyFrame("p1", 900, viewOf(1.1)));
  // Index 2, as the reserved key frame comes first and p0 second.
  EXPECT_EQ(track.find("p1"), track.keyFrames().begin() + 2);
  EXPECT_EQ(track.find("nobody"), track.end());
  // An unknown id gives a blank key frame, not an error, so callers have to look at the id to tell
  // whether it was found.
  const KeyFrame unknown = track.keyFrame("nobody");
  EXPECT_TRUE(unknown.id.empty());
  EXPECT_EQ(unknown.time, 0);
  EXPECT_EQ(unknown.transform.distance, 0.6);
  EXPECT_TRUE(track.transition("p0-nobody").id.empty());
  // The returned transition is a copy that still carries its end key frames with their views.
  EXPECT_EQ(track.transition("p0-p1").toKeyFrame()->transform.distance, 1.1);
  EXPECT_TRUE(track.hasKeyFrameAfter(899));
  EXPECT_FALSE(track.hasKeyFrameAfter(900));

  // replaceKeyFrame leaves the order as it is.
  track.replaceKeyFrame(KeyFrame("p0", 1200, viewOf(2.0)));
  // p0 now has a later time than p1 but stays in front; moveKeyFrame is the call that sorts again.
  EXPECT_EQ(idsOf(track), "default@0 p0@1200 p1@900");
  track.replaceKeyFrame(KeyFrame("nobody", 1, viewOf(2.0)));
  EXPECT_EQ(idsOf(track), "default@0 p0@1200 p1@900");
}

TEST(KeyFrameTrackTest, CopiesAreIndependentWithTheSameTypes) {
  KeyFrameTrack track;
  // Puts the key frames at 300, 600, 900 and 1200, with distances from 0.5 to 3.5.
  for (int i = 0; i < 4; ++i) track.addKeyFrame(KeyFrame("k" + std::to_string(i), 300 * (i + 1), viewOf(0.5 + i)));
  track.setTransition(Transition("k1-k2", 3));
  const KeyFrameTrack copy(track);
  EXPECT_EQ(linksOf(copy), linksOf(track));
  // The copy has key frames of its own, linked among themselves.
  EXPECT_NE(copy.keyFrames()[1], track.keyFrames()[1]);
  expectConsistent(copy);
  for (int64_t t = 0; t < 1500; t += 50) EXPECT_EQ(copy.transformAt(t).distance, track.transformAt(t).distance);

  const KeyFrameTrack mapped = track.mappedCopy([](int64_t t) { return t * 2; });
  // The mapping moves the times only; the ids, and with them the link types, carry over, and the
  // reserved key frame stays at 0.
  EXPECT_EQ(idsOf(mapped), "default@0 k0@600 k1@1200 k2@1800 k3@2400");
  EXPECT_EQ(linksOf(mapped), linksOf(track));
  EXPECT_EQ(idsOf(track), "default@0 k0@300 k1@600 k2@900 k3@1200");
}

TEST(KeyFrameTrackTest, DroppedKeyFramesAndTransitionsAreFreed) {
  KeyFrameTrack track;
  for (int i = 0; i < 4; ++i) track.addKeyFrame(KeyFrame("k" + std::to_string(i), 250 * (i + 1), viewOf(1.0)));
  // Weak pointers watch without owning, so they expire only if nothing in the track, such as a
  // ring of links, still holds the objects.
  std::weak_ptr<KeyFrame> dropped = *track.find("k1");
  std::weak_ptr<Transition> before = (*track.find("k0"))->nextTransition();
  std::weak_ptr<Transition> after = (*track.find("k1"))->nextTransition();
  // The lock is released at the end of this statement; a shared pointer kept in the test would
  // itself hold the transition alive.
  std::weak_ptr<TransitionFunc> group = before.lock()->func->delegate();
  track.deleteKeyFrame("k1");
  EXPECT_TRUE(dropped.expired());
  EXPECT_TRUE(before.expired());
  EXPECT_TRUE(after.expired());
  // The old group object goes as well: the links left after the deletion get a new one.
  EXPECT_TRUE(group.expired());

  // A transition copy made for a dock keeps its own key frames.
  Transition dockCopy = track.transition("k2-k3");
  std::weak_ptr<KeyFrame> last = track.keyFrames().back();
  std::weak_ptr<Transition> lastLink = track.keyFrames().front()->nextTransition();
  track.clear();
  EXPECT_TRUE(last.expired());
  EXPECT_TRUE(lastLink.expired());
  // The copy must outlive the track's content, as it holds key frames of its own.
  ASSERT_TRUE(dockCopy.fromKeyFrame());
  EXPECT_EQ(dockCopy.fromKeyFrame()->id, "k2");
  EXPECT_EQ(dockCopy.toKeyFrame()->id, "k3");

  // Moving and re-sorting leaves nothing behind either.
  {
    KeyFrameTrack moving;
    moving.addKeyFrame(KeyFrame("a", 100, viewOf(1.0)));
    moving.addKeyFrame(KeyFrame("b", 200, viewOf(1.0)));
    std::weak_ptr<Transition> old = (*moving.find("a"))->nextTransition();
    // Moves a past b, which breaks the link a-b and has to free it.
    moving.moveKeyFrame("a", 300);
    EXPECT_TRUE(old.expired());
    // Reuses the weak pointer for the reserved key frame, so the check after the block covers the
    // track's destruction, not just an edit.
    dropped = moving.keyFrames().front();
  }
  EXPECT_TRUE(dropped.expired());
}

TEST(KeyFrameTrackTest, FileFormSkipsTheReservedKeyFrame) {
  KeyFrameTrack track;
  track.addKeyFrame(KeyFrame("point0", 500, viewOf(1.0)));
  // Changes the reserved key frame's view to show that the change does not reach the file: after
  // reading, its distance is 0.6 again.
  track.updateTransform("default", viewOf(1.5));
  QDomDocument doc;
  QDomNode root = doc.appendChild(doc.createElement("recording"));
  track.serialize(doc, root);
  EXPECT_EQ(root.firstChildElement("keyframes").childNodes().count(), 1);
  EXPECT_EQ(root.firstChildElement("keyframes").firstChildElement().attribute("id"), "point0");
  // The link default-point0 is left out too, as the key frame it starts from is not in the file.
  EXPECT_EQ(root.firstChildElement("transitions").childNodes().count(), 0);
  // Key frames have to be written first, because a transition read before them finds no pair to
  // apply to.
  EXPECT_EQ(root.firstChildElement().tagName(), "keyframes");

  KeyFrameTrack back;
  ASSERT_TRUE(back.deserialize(root));
  EXPECT_EQ(idsOf(back), "default@0 point0@500");
  EXPECT_EQ(back.keyFrame("default").transform.distance, 0.6);
}

TEST(KeyFrameTrackTest, ReadingMatchesTransitionsToExistingPairs) {
  struct Case {
    // Types are matched by id against links that already exist: "a-b" takes type 2, "x-y" is
    // ignored, and with transitions first the type is lost. A comment node stops the read, which
    // keeps a but never reaches b.
    const char* what;
    const char* xml;
    bool ok;
    const char* keys;
    const char* links;
  } cases[] = {
      {"in writer order",
       "<recording><keyframes><keyframe id='a' time='100'/><keyframe id='b' time='200'/></keyframes>"
       "<transitions><transition easing_func='2' connection='a-b'/><transition easing_func='3' "
       "connection='x-y'/></transitions></recording>",
       true, "default@0 a@100 b@200", "default-a:0 a-b:2"},
      {"transitions first set no types",
       "<recording><transitions><transition easing_func='2' connection='a-b'/></transitions>"
       "<keyframes><keyframe id='a' time='100'/><keyframe id='b' time='200'/></keyframes></recording>",
       true, "default@0 a@100 b@200", "default-a:0 a-b:0"},
      {"a comment ends the read",
       "<recording><keyframes><keyframe id='a' time='100'/><!-- note --><keyframe id='b' time='200'/>"
       "</keyframes></recording>",
       false, "default@0 a@100", "default-a:0"},
      {"other tags are ignored", "<recording><other/><keyframes/></recording>", true, "", ""},
  };
  for (const Case& c : cases) {
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QString::fromUtf8(c.xml))) << c.what;
    KeyFrameTrack track;
    // This key frame must be gone in all cases, including the failed read and the one with no key
    // frames, as reading replaces the content.
    track.addKeyFrame(KeyFrame("stale", 50, viewOf(1.0)));
    EXPECT_EQ(track.deserialize(doc.documentElement()), c.ok) << c.what;
    EXPECT_EQ(idsOf(track), c.keys) << c.what;
    EXPECT_EQ(linksOf(track), c.links) << c.what;
  }
  KeyFrameTrack track;
  EXPECT_FALSE(track.deserialize(QDomNode()));
}

}  // namespace
}  // namespace atelier
