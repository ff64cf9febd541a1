// Key frames: the view presets with their tolerances, copies and links, the
// project-file form.
#include <QDomDocument>
#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "models/timeline/key_frame.h"
#include "models/timeline/transition.h"

namespace atelier {
namespace {

constexpr double kPi = 3.141592653589793;

// Pan and roll keep their initial values, as the mode check is meant to ignore them.
CameraTransform view(double distance, Angle fov, Angle tilt) {
  CameraTransform t;
  t.distance = distance;
  t.fov = fov;
  t.tilt = tilt;
  return t;
}

TEST(KeyFrameTest, PanoViewModeOfViewsAroundThePresets) {
  // The tilt cases bracket the tolerance: 0.000005 radians off still matches, 0.00002 does not,
  // and a distance 0.00002 off fails as well. Presets given in radians, such as 1.3089969389957472
  // for 75 degrees, must match like those in degrees.
  struct Case {
    const char* what;
    CameraTransform transform;
    KeyFrame::PanoViewMode mode;
  } cases[] = {
      {"fisheye in degrees", view(0.6, Angle::degrees(75), Angle::degrees(0)), KeyFrame::Fisheye},
      {"fisheye in radians", view(0.6, Angle::radians(1.3089969389957472), Angle::radians(0)), KeyFrame::Fisheye},
      {"tilt just inside the tolerance", view(0.6, Angle::degrees(75), Angle::radians(0.000005)), KeyFrame::Fisheye},
      {"tilt just outside the tolerance", view(0.6, Angle::degrees(75), Angle::radians(0.00002)), KeyFrame::Custom},
      {"asteroid in degrees", view(1.0, Angle::degrees(137), Angle::degrees(-90)), KeyFrame::Asteroid},
      {"asteroid tilt in radians", view(1.0, Angle::degrees(137), Angle::radians(-1.5707963267948966)),
       KeyFrame::Asteroid},
      {"crystal ball", view(1.8, Angle::degrees(75), Angle::degrees(0)), KeyFrame::CrystalBall},
      {"perspective", view(0.0, Angle::degrees(90), Angle::degrees(0)), KeyFrame::Perspective},
      {"perspective distance off", view(0.00002, Angle::degrees(90), Angle::degrees(0)), KeyFrame::Custom},
      {"tilted perspective", view(0.0, Angle::degrees(90), Angle::degrees(10)), KeyFrame::Custom},
      {"fisheye distance off", view(0.7, Angle::degrees(75), Angle::degrees(0)), KeyFrame::Custom},
  };
  for (const Case& c : cases) {
    KeyFrame k("k", 0, c.transform);
    EXPECT_EQ(k.panoViewMode(), c.mode) << c.what;
    // Pan and roll are not looked at.
    k.transform.pan = Angle::degrees(40);
    k.transform.roll = Angle::degrees(-12);
    EXPECT_EQ(k.panoViewMode(), c.mode) << c.what << ", panned and rolled";
  }
}

TEST(KeyFrameTest, PresetsAppliedAndTheirColumns) {
  // Modes 0 to 3 are the presets. The numbers 4, 5 and -1 are not, and get the fallback of tilt 0,
  // field of view 75 and distance 0.
  struct Case {
    int mode;
    double tilt, fov, distance;
  } cases[] = {{0, 0, 75, 0.6}, {1, -90, 137, 1.0}, {2, 0, 75, 1.8}, {3, 0, 90, 0}, {5, 0, 75, 0}, {4, 0, 75, 0},
               {-1, 0, 75, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(KeyFrame::presetTilt(c.mode), c.tilt) << c.mode;
    EXPECT_EQ(KeyFrame::presetFov(c.mode), c.fov) << c.mode;
    EXPECT_EQ(KeyFrame::presetDistance(c.mode), c.distance) << c.mode;
    KeyFrame k;
    // Pan and roll get different units on purpose: applying a preset must leave both value and
    // unit alone, while tilt and field of view are replaced in degrees.
    k.transform.pan = Angle::degrees(30);
    k.transform.roll = Angle::radians(0.25);
    k.applyPanoViewMode(static_cast<KeyFrame::PanoViewMode>(c.mode));
    EXPECT_EQ(k.transform.tilt.value, c.tilt);
    EXPECT_EQ(k.transform.tilt.inDegrees, 1);
    EXPECT_EQ(k.transform.fov.value, c.fov);
    EXPECT_EQ(k.transform.fov.inDegrees, 1);
    EXPECT_EQ(k.transform.distance, c.distance);
    EXPECT_EQ(k.transform.pan.value, 30);
    EXPECT_EQ(k.transform.pan.inDegrees, 1);
    EXPECT_EQ(k.transform.roll.value, 0.25);
    // Only real presets are recognised again; the fallback view, 75 degrees at distance 0, equals
    // none of the four.
    if (c.mode >= 0 && c.mode <= 3) {
      EXPECT_EQ(k.panoViewMode(), c.mode);
    }
  }
}

TEST(KeyFrameTest, CopiesAreFreeAssignmentsKeepTheLinks) {
  auto a = std::make_shared<KeyFrame>("a", 0, defaultCameraTransform());
  auto b = std::make_shared<KeyFrame>("b", 1000, defaultCameraTransform());
  // Both key frames see the same transition object, and its id joins the two ids in time order.
  auto link = a->connect(b);
  EXPECT_EQ(a->nextTransition(), link);
  EXPECT_EQ(b->prevTransition(), link);
  EXPECT_EQ(link->id, "a-b");

  // A copy carries id, time and view but no links, so it cannot reach into the chain of its
  // source.
  KeyFrame copy(*b);
  EXPECT_EQ(copy.id, "b");
  EXPECT_EQ(copy.time, 1000);
  EXPECT_FALSE(copy.prev.lock());
  EXPECT_FALSE(copy.next);

  KeyFrame assigned;
  // Assignment, unlike copying, takes over the links: from b the one leading in, from a the one
  // leading out.
  assigned = *b;
  EXPECT_EQ(assigned.prevTransition(), link);
  assigned = *a;
  EXPECT_EQ(assigned.nextTransition(), link);

  auto made = makeKeyFrame("m");
  EXPECT_EQ(made->id, "m");
  EXPECT_EQ(made->time, 0);
  EXPECT_EQ(made->transform.fov.value, 75);
}

TEST(KeyFrameTest, ConnectOrdersByTimeAndNeedsSharedOwnership) {
  auto early = std::make_shared<KeyFrame>("p0", 500, defaultCameraTransform());
  auto late = std::make_shared<KeyFrame>("p1", 1500, defaultCameraTransform());
  // Called on the later key frame on purpose: the direction comes from the times 500 and 1500, not
  // from which object is called.
  auto link = late->connect(early);
  EXPECT_EQ(link->id, "p0-p1");
  EXPECT_EQ(link->fromKeyFrame(), early);
  EXPECT_EQ(link->toKeyFrame(), late);
  EXPECT_EQ(early->nextTransition(), link);
  EXPECT_EQ(late->prevTransition(), link);
  // A new connection starts with type 0, the smooth function.
  EXPECT_EQ(link->func->type(), 0);

  // On equal times the key frame called counts as the earlier.
  auto same = std::make_shared<KeyFrame>("s", 500, defaultCameraTransform());
  EXPECT_EQ(same->connect(early)->id, "s-p0");

  // Disconnecting from the later side clears the links at both ends.
  late->disconnect(early);
  EXPECT_FALSE(early->next);
  EXPECT_FALSE(late->prev.lock());

  // This key frame is on the stack with no shared_ptr owning it, so asking for shared ownership of
  // it throws instead of leaving a dangling link.
  KeyFrame loose("loose", 0, defaultCameraTransform());
  EXPECT_THROW(loose.connect(late), std::bad_weak_ptr);
  EXPECT_THROW(loose.disconnect(late), std::bad_weak_ptr);
}

TEST(KeyFrameTest, FileFormStoresRadiansInTableOrder) {
  CameraTransform t;
  t.distance = 0.6;
  t.fov = Angle::degrees(75);
  t.tilt = Angle::degrees(0);
  // Degrees here and radians for roll: the file has one unit, so 180 is expected back as kPi.
  t.pan = Angle::degrees(180);
  t.roll = Angle::radians(-0.5);
  KeyFrame k("point0", 4200, t);
  QDomDocument doc;
  QDomNode root = doc.appendChild(doc.createElement("keyframes"));
  k.serialize(doc, root);
  const QDomElement e = root.firstChildElement("keyframe");
  ASSERT_FALSE(e.isNull());
  const QDomNamedNodeMap attributes = e.attributes();
  // Seven attributes: id, time, distance and the four angles. A new field has to raise this count.
  ASSERT_EQ(attributes.count(), 7);
  // Seventeen significant digits are enough to bring a double back bit for bit, which the exact
  // comparisons further down rely on.
  EXPECT_EQ(e.attribute("fov"), "1.3089969389957472");
  EXPECT_EQ(e.attribute("pan").toDouble(), kPi);
  EXPECT_EQ(e.attribute("time"), "4200");
  KeyFrame back;
  ASSERT_TRUE(back.deserialize(e));
  EXPECT_EQ(back.id, "point0");
  EXPECT_EQ(back.time, 4200);
  EXPECT_EQ(back.transform.fov.value, t.fov.toRadians());
  // The unit is not stored, so an angle written from degrees comes back in radians.
  EXPECT_EQ(back.transform.fov.inDegrees, 0);
  EXPECT_EQ(back.transform.pan.value, kPi);
  EXPECT_EQ(back.transform.pan.inDegrees, 0);
  // The mode check converts units, so the preset survives the change from degrees to radians.
  EXPECT_EQ(back.panoViewMode(), KeyFrame::Fisheye);

  // Null parents and nodes.
  QDomNode none;
  // Writing to a null parent must do nothing, and reading a null node must report failure.
  k.serialize(doc, none);
  EXPECT_FALSE(back.deserialize(QDomNode()));
}

TEST(KeyFrameTest, ReadingKeepsAbsentAndMalformedFieldsAndLogsTheMalformed) {
  // An absent attribute keeps the old value silently. A malformed one keeps it too but logs once:
  // "1.2.3", "3oo", an empty distance and "nan" all count, and "3oo" is not read as 3.
  struct Case {
    const char* xml;
    int64_t time;
    double fov;
    int fovInDegrees;
    double distance;
    int warnings;
  } cases[] = {
      {"<keyframe id='p' time='300'/>", 300, 75, 1, 0.6, 0},
      {"<keyframe id='p' time='300' fov='1.2.3' distance='0.8'/>", 300, 75, 1, 0.8, 1},
      {"<keyframe id='p' time='3oo' fov='1.5' distance=''/>", 0, 1.5, 0, 0.6, 2},
      {"<keyframe id='p' time='-20' fov='nan'/>", -20, 75, 1, 0.6, 1},
  };
  for (const Case& c : cases) {
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QString::fromUtf8(c.xml)));
    // A fresh key frame supplies the values kept: time 0, 75 degrees and distance 0.6.
    KeyFrame k;
    // The capture has to exist before the read, or the warnings counted below would be missed.
    testing::LogCapture log;
    ASSERT_TRUE(k.deserialize(doc.documentElement())) << c.xml;
    EXPECT_EQ(testing::occurrences(log.text(), "malformed number"), static_cast<size_t>(c.warnings)) << c.xml;
    EXPECT_EQ(k.time, c.time) << c.xml;
    EXPECT_EQ(k.transform.fov.value, c.fov) << c.xml;
    EXPECT_EQ(k.transform.fov.inDegrees, c.fovInDegrees) << c.xml;
    EXPECT_EQ(k.transform.distance, c.distance) << c.xml;
  }
}

TEST(KeyFrameTest, IdsAreUtf8) {
  KeyFrame k("Überblick-视角", 10, defaultCameraTransform());
  QDomDocument doc;
  QDomNode root = doc.appendChild(doc.createElement("r"));
  k.serialize(doc, root);
  // Goes through bytes and a second parse, as passing the element on directly would not show
  // whether the encoding survives.
  QDomDocument reread;
  ASSERT_TRUE(reread.setContent(doc.toByteArray()));
  KeyFrame back;
  ASSERT_TRUE(back.deserialize(reread.documentElement().firstChild()));
  EXPECT_EQ(back.id, "Überblick-视角");
}

}  // namespace
}  // namespace atelier
