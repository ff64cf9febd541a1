// The composite track around Seekline areas, and the areas themselves.
#include <QDomDocument>
#include <gtest/gtest.h>

#include "models/timeline/composite_track.h"

namespace atelier {
namespace {

constexpr double kPi = 3.141592653589793;

CameraTransform viewOf(double distance, double panRadians = 0) {
  CameraTransform t;
  t.distance = distance;
  t.pan = Angle::radians(panRadians);
  t.fov = Angle::radians(1.0);
  return t;
}

// An area with one record every 250 ms from start to end.
SeeklineArea areaOf(int64_t start, int64_t end, double distance) {
  std::vector<KeyFrame> records;
  // Distance grows by 1 and pan by 0.25 radians per second: an area from 1000 with distance 1.0
  // has distance 1.5 and pan 0.125 at 1500. The end gets a record only if the length is a multiple
  // of 250.
  for (int64_t t = start; t <= end; t += 250)
    records.emplace_back("", t, viewOf(distance + (t - start) / 1000.0, (t - start) / 4000.0));
  return SeeklineArea("seeklineArea" + std::to_string(start), records);
}

// Angles are compared in radians, so a view held in degrees equals the same view held in radians.
void expectSameView(const CameraTransform& a, const CameraTransform& b, const std::string& what) {
  EXPECT_DOUBLE_EQ(a.distance, b.distance) << what;
  EXPECT_DOUBLE_EQ(a.fov.toRadians(), b.fov.toRadians()) << what;
  EXPECT_DOUBLE_EQ(a.pan.toRadians(), b.pan.toRadians()) << what;
  EXPECT_DOUBLE_EQ(a.tilt.toRadians(), b.tilt.toRadians()) << what;
  EXPECT_DOUBLE_EQ(a.roll.toRadians(), b.roll.toRadians()) << what;
}

TEST(SeeklineAreaTest, ViewsAlongTheRecords) {
  const SeeklineArea area = areaOf(1000, 2000, 1.0);
  EXPECT_EQ(area.start_time, 1000);
  EXPECT_EQ(area.end_time, 2000);
  EXPECT_EQ(area.start_key_frame.transform.distance, 1.0);
  EXPECT_EQ(area.end_key_frame.transform.distance, 2.0);
  // 1375 lies midway between the records at 1250 and 1500, hence 1.375. Both ends belong to the
  // area; one millisecond outside either end the default distance 0.6 is expected.
  struct Case {
    int64_t t;
    double distance;
  } cases[] = {{1000, 1.0}, {1250, 1.25}, {1375, 1.375}, {2000, 2.0}, {999, 0.6}, {2001, 0.6}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(area.transformAt(c.t).distance, c.distance) << c.t;
  // Outside the area the default view comes back unconverted, still in degrees.
  EXPECT_EQ(area.transformAt(500).fov.value, 75);
  EXPECT_EQ(area.transformAt(500).fov.inDegrees, 1);
  // Exactly at a record: the record as stored.
  EXPECT_DOUBLE_EQ(area.transformAt(1500).pan.value, 0.125);
  // An area without records answers with the default view too.
  EXPECT_EQ(SeeklineArea().transformAt(0).distance, 0.6);
}

TEST(SeeklineAreaTest, TrackCopiesMapsAndRemoves) {
  SeeklineAreaTrack track;
  const SeeklineArea first = areaOf(1000, 2000, 1.0);
  const int32_t firstId = first.database_id;
  // Ids are drawn from a running counter, so no other area may be constructed between these two or
  // the difference would no longer be 1.
  EXPECT_EQ(areaOf(0, 250, 1.0).database_id, firstId + 1);
  track.AddArea(first);
  track.AddArea(areaOf(3000, 3500, 1.0));
  ASSERT_EQ(track.areas().size(), 2u);
  // The track keeps its own copy, not the caller's object.
  EXPECT_NE(track.areas()[0].get(), &first);

  const SeeklineAreaTrack copy(track);
  EXPECT_NE(copy.areas()[0], track.areas()[0]);
  // The mapping changes only the mapped times: 3000 becomes 1500 and 3500 becomes 1750, while
  // start_time stays 3000. The source track's areas are expected to carry the mapped times as
  // well.
  const auto mapped = track.Clone([](int64_t t) { return t / 2; });
  EXPECT_EQ(mapped->areas()[1]->mapped_start_time, 1500);
  EXPECT_EQ(track.areas()[1]->mapped_end_time, 1750);
  EXPECT_EQ(mapped->areas()[1]->start_time, 3000);
  EXPECT_NE(mapped->areas()[1], track.areas()[1]);

  // Removing an unknown id changes nothing.
  track.RemoveArea("nobody");
  EXPECT_EQ(track.areas().size(), 2u);
  track.RemoveArea("seeklineArea1000");
  ASSERT_EQ(track.areas().size(), 1u);
  EXPECT_EQ(track.areas()[0]->id, "seeklineArea3000");
}

TEST(SeeklineAreaTest, FileFormAndDatabaseIds) {
  SeeklineAreaTrack track;
  SeeklineArea area = areaOf(1000, 2000, 1.0);
  area.source_path = "/footage/VID_1.corv";
  // Puts the stored id well ahead of the counter, so the check after reading can tell a raised
  // counter from one that merely moved on by one.
  area.database_id = SeeklineArea::lastDatabaseId() + 40;
  track.AddArea(area);
  QDomDocument doc;
  QDomNode root = doc.appendChild(doc.createElement("recording"));
  track.serialize(doc, root);
  const QDomElement element = root.firstChildElement("seekline_areas").firstChildElement("seekline_area");
  ASSERT_FALSE(element.isNull());
  EXPECT_EQ(element.attribute("start_time"), "1000");
  EXPECT_EQ(element.attribute("end_time"), "2000");
  // The area was built from five records, but only its start and end key frames go into the file.
  EXPECT_EQ(element.elementsByTagName("keyframe").count(), 2);

  // Reading raises the process's database ids above the stored one.
  SeeklineAreaTrack back;
  ASSERT_TRUE(back.deserialize(root.firstChildElement("seekline_areas")));
  ASSERT_EQ(back.areas().size(), 1u);
  const auto& read = *back.areas()[0];
  EXPECT_EQ(read.id, "seeklineArea1000");
  EXPECT_EQ(read.source_path, "/footage/VID_1.corv");
  EXPECT_EQ(read.database_id, area.database_id);
  EXPECT_EQ(read.start_key_frame.transform.distance, 1.0);
  EXPECT_EQ(read.end_key_frame.transform.distance, 2.0);
  // The next new area must follow the id just read, or two areas could end up with the same id.
  EXPECT_EQ(areaOf(0, 250, 1.0).database_id, area.database_id + 1);

  // A child that is no readable key frame makes the track unreadable from
  // that area on; the areas before it stay.
  QDomDocument bad;
  ASSERT_TRUE(bad.setContent(QStringLiteral(
      "<seekline_areas><seekline_area id='a' start_time='0' end_time='10'/>"
      "<seekline_area id='b' start_time='20' end_time='30'><!-- x --></seekline_area>"
      "<seekline_area id='c'/></seekline_areas>")));
  EXPECT_FALSE(back.deserialize(bad.documentElement()));
  // The track held seeklineArea1000 before this read, so finding only "a" also shows that a failed
  // read drops the former content.
  ASSERT_EQ(back.areas().size(), 1u);
  EXPECT_EQ(back.areas()[0]->id, "a");
}

TEST(CompositeTrackTest, WithoutAreasTheKeyFramesDecide) {
  CompositeTrack track;
  track.addKeyFrame(KeyFrame("p0", 800, viewOf(1.4, 0.5)));
  track.addKeyFrame(KeyFrame("p1", 2400, viewOf(0.2, -0.5)));
  track.setTransition(Transition("p0-p1", 3));
  // Steps of 61 from -100 cover the time before, between and after the key frames without landing
  // exactly on 800 or 2400.
  for (int64_t t = -100; t < 3000; t += 61)
    expectSameView(track.transformAt(t), track.keyFrameTrack.transformAt(t), std::to_string(t));
  EXPECT_TRUE(track.hasKeyFrameAfter(2399));
  // The comparison is strict: a key frame at 2400 is not after 2400.
  EXPECT_FALSE(track.hasKeyFrameAfter(2400));
}

TEST(CompositeTrackTest, ViewsAroundAnArea) {
  CompositeTrack track;
  track.addKeyFrame(KeyFrame("point0", 4000, viewOf(1.6, 0.4)));
  const SeeklineArea area = areaOf(1000, 2000, 1.0);
  track.AddArea(area);
  const CameraTransform def = defaultCameraTransform();
  const CameraTransform start = area.start_key_frame.transform;
  const CameraTransform end = area.end_key_frame.transform;
  const CameraTransform p0 = track.keyFrame("point0").transform;
  // Expected values are worked out in radians, as the default view is in degrees and the area's
  // views are in radians.
  const auto lerp = [](const CameraTransform& a, const CameraTransform& b, double f) {
    CameraTransform out;
    out.distance = a.distance + (b.distance - a.distance) * f;
    out.fov = Angle::radians(a.fov.toRadians() + (b.fov.toRadians() - a.fov.toRadians()) * f);
    out.pan = Angle::radians(a.pan.toRadians() + (b.pan.toRadians() - a.pan.toRadians()) * f);
    out.tilt = Angle::radians(a.tilt.toRadians() + (b.tilt.toRadians() - a.tilt.toRadians()) * f);
    out.roll = Angle::radians(a.roll.toRadians() + (b.roll.toRadians() - a.roll.toRadians()) * f);
    return out;
  };
  expectSameView(track.transformAt(1500), area.transformAt(1500), "inside");
  expectSameView(track.transformAt(1000), start, "at the start");
  expectSameView(track.transformAt(2000), end, "at the end");
  // The default view counts from time 0 and the area starts at 1000, so 500 is halfway: distance
  // (0.6 + 1.0) / 2 = 0.8.
  expectSameView(track.transformAt(500), lerp(def, start, 0.5), "before");
  // Halfway from the area's end at 2000 to point0 at 4000: distance (2.0 + 1.6) / 2 = 1.8.
  expectSameView(track.transformAt(3000), lerp(end, p0, 0.5), "after");
  expectSameView(track.transformAt(9000), p0, "after everything");
  EXPECT_TRUE(track.hasKeyFrameAfter(3999));
  EXPECT_FALSE(track.hasKeyFrameAfter(4000));

  // An area that only overlaps the stretch between two key frames does not
  // count: their own transition answers.
  CompositeTrack overlapping;
  overlapping.addKeyFrame(KeyFrame("point0", 4000, viewOf(1.6, 0.4)));
  overlapping.AddArea(areaOf(3000, 5000, 1.0));
  expectSameView(overlapping.transformAt(2000), overlapping.keyFrameTrack.transformAt(2000), "overlap");
  // The overlapping area does not shape the view at 2000, yet its end at 5000 still counts as
  // something after 4500.
  EXPECT_TRUE(overlapping.hasKeyFrameAfter(4500));
}

TEST(CompositeTrackTest, AreasWithoutKeyFrames) {
  CompositeTrack track;
  const SeeklineArea area = areaOf(1000, 2000, 1.0);
  track.AddArea(area);
  const CameraTransform at500 = track.transformAt(500);
  const CameraTransform start = area.start_key_frame.transform;
  // With no key frame added, the view still moves from the default at time 0 to the area's start
  // at 1000.
  EXPECT_DOUBLE_EQ(at500.distance, (0.6 + start.distance) / 2);
  EXPECT_DOUBLE_EQ(at500.fov.value, (75 * kPi / 180 + start.fov.toRadians()) / 2);
  // Blending gives radians even though the default view's 75 is in degrees.
  EXPECT_EQ(at500.fov.inDegrees, 0);
  // With nothing after the area, its end view is held.
  expectSameView(track.transformAt(3000), area.end_key_frame.transform, "after");
  EXPECT_TRUE(track.hasKeyFrameAfter(1999));
  EXPECT_FALSE(track.hasKeyFrameAfter(2000));
  // Copies are independent.
  CompositeTrack copy(track);
  copy.RemoveArea(area.id);
  EXPECT_EQ(track.seeklineAreaTrack.areas().size(), 1u);
  // Without its area the copy falls back to the default view, while the source track keeps its own
  // area.
  EXPECT_EQ(copy.transformAt(500).distance, 0.6);
}

}  // namespace
}  // namespace atelier
