// The reframing and speed-ramp data in a project file: written, checked with
// xmllint, read back to the same views and written again to the same bytes.
#include <QDir>
#include <QDomDocument>
#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "models/timeline/composite_track.h"
#include "models/timeline/play_rate_track.h"

namespace atelier {
namespace {

// Takes the angles in degrees. Using both this and radiansView in one project shows that the unit
// of the input does not affect what is saved.
CameraTransform degreesView(double distance, double fov, double pan, double tilt, double roll) {
  CameraTransform t;
  t.distance = distance;
  t.fov = Angle::degrees(fov);
  t.pan = Angle::degrees(pan);
  t.tilt = Angle::degrees(tilt);
  t.roll = Angle::degrees(roll);
  return t;
}

CameraTransform radiansView(double distance, double fov, double pan, double tilt, double roll) {
  CameraTransform t;
  t.distance = distance;
  t.fov = Angle::radians(fov);
  t.pan = Angle::radians(pan);
  t.tilt = Angle::radians(tilt);
  t.roll = Angle::radians(roll);
  return t;
}

// Makes a record every 100 ms with both ends included, so 5000 to 6000 gives 11 records. The
// distance rises from 0.8 by 0.2 for each 1000 ms, ending at 1.0 there and at 0.94 for 6500 to
// 7200. The start and end views therefore differ, and mixing them up would show.
SeeklineArea areaOf(int64_t start, int64_t end) {
  std::vector<KeyFrame> records;
  for (int64_t t = start; t <= end; t += 100)
    records.emplace_back("", t, radiansView(0.8 + (t - start) / 5000.0, 1.4, (t - start) / 3000.0, -0.1, 0.0));
  SeeklineArea area("seeklineArea" + std::to_string(start), records);
  area.source_path = "/footage/VID_20260101_120000_00_001.corv";
  return area;
}

// Seven key frames (degrees and radians) with transitions of every type,
// two areas, three ramps.
struct Project {
  CompositeTrack timeline;
  std::shared_ptr<play_rate::SrcTimePlayRateTrack> ramps = std::make_shared<play_rate::SrcTimePlayRateTrack>();

  Project() {
    timeline.addKeyFrame(KeyFrame("k1", 1000, degreesView(0, 90, 30, 0, 0)));
    timeline.addKeyFrame(KeyFrame("k2", 2000, radiansView(1.0, 2.3911010752322315, -0.5, -1.5707963267948966, 0.2)));
    timeline.addKeyFrame(KeyFrame("k3", 3000, degreesView(1.8, 75, 170, 0, 10)));
    timeline.addKeyFrame(KeyFrame("k4", 4500, radiansView(0.6, 1.2, 2.0, 0.3, -0.2)));
    timeline.addKeyFrame(KeyFrame("k5", 8000, degreesView(0.4, 100, -170, 20, 0)));
    timeline.addKeyFrame(KeyFrame("k6", 9000, degreesView(0.7, 80, -90, -30, 5)));
    // Each id joins the ids of two neighbouring key frames with a hyphen. The link at position
    // type - 1 gets that type, so k3-k4 has type 3, which the XPath checks below rely on.
    const char* links[] = {"k1-k2", "k2-k3", "k3-k4", "k4-k5", "k5-k6"};
    for (int type = 1; type <= 5; ++type) timeline.setTransition(Transition(links[type - 1], type));
    // Both areas lie between k4 at 4500 and k5 at 8000, so a single transition is interrupted
    // twice.
    timeline.AddArea(areaOf(5000, 6000));
    timeline.AddArea(areaOf(6500, 7200));
    ramps->addItem({500, 1500}, play_rate::doubleRate());
    ramps->addItem({2500, 4000}, play_rate::eighthRate());
    ramps->addItem({7000, 9500}, play_rate::rate6x());
  }
};

// Builds the document in a fixed order with a fixed indent, because the test compares the output
// of two calls byte for byte. serialize() adds the play_rate and recording elements under the
// nodes passed to it.
QByteArray write(const CompositeTrack& timeline, const play_rate::SrcTimePlayRateTrack& ramps) {
  QDomDocument doc;
  QDomElement root = doc.createElement("project");
  doc.appendChild(root);
  QDomNode preference = root.appendChild(doc.createElement("preference"));
  ramps.serialize(doc, preference);
  QDomNode element = root.appendChild(doc.createElement("timeline"));
  timeline.serialize(doc, element);
  return doc.toByteArray(2);
}

// Follows the same element path as write(). The result reports whether the XML parsed and the
// timeline loaded. The ramps are not part of it, so the test checks them through the rewritten
// bytes and the item count.
bool read(const QByteArray& bytes, CompositeTrack& timeline, play_rate::SrcTimePlayRateTrack& ramps) {
  QDomDocument doc;
  if (!doc.setContent(bytes)) return false;
  const QDomElement root = doc.documentElement();
  ramps.deserialize(root.firstChildElement("preference").firstChildElement("play_rate"));
  return timeline.deserialize(root.firstChildElement("timeline").firstChildElement("recording"));
}

// Compares in radians, so an angle made from degrees can equal the one read from the file. The
// equality is exact, with no tolerance, which requires that the written digits restore the same
// double.
bool sameView(const CameraTransform& a, const CameraTransform& b) {
  return a.distance == b.distance && a.fov.toRadians() == b.fov.toRadians() &&
         a.pan.toRadians() == b.pan.toRadians() && a.tilt.toRadians() == b.tilt.toRadians() &&
         a.roll.toRadians() == b.roll.toRadians();
}

TEST(ProjectFileTest, WrittenCheckedAndReadBack) {
  const Project project;
  const QByteArray bytes = write(project.timeline, *project.ramps);
  const QString path = QDir(testing::testHome()).filePath("timeline.corprj");
  ASSERT_TRUE(testing::writeFile(path, bytes));

  // Angles are written in radians with enough digits to restore them: 90 degrees for k1 becomes
  // 1.5707963267948966. Key frames with the id default and transitions whose connection starts
  // with default- are left out of the file, leaving the 6 key frames and 5 transitions added in
  // Project.
  testing::expectXml(path, {
      {"string(/project/timeline/recording/keyframes/keyframe[@id='k1']/@fov)", "1.5707963267948966"},
      {"string(//keyframe[@id='k1']/@pan)", "0.52359877559829882"},
      {"string(//keyframe[@id='k2']/@tilt)", "-1.5707963267948966"},
      {"string(//keyframe[@id='k5']/@pan)", "-2.9670597283903604"},
      {"count(//keyframes/keyframe[@id='default'])", "0"},
      {"count(//keyframes/keyframe)", "6"},
      {"count(//transitions/transition)", "5"},
      {"string(//transition[@connection='k3-k4']/@easing_func)", "3"},
      {"count(//transition[starts-with(@connection,'default-')])", "0"},
      {"count(//recording/seekline_areas/seekline_area)", "2"},
      {"count(//recording/*)", "3"},
      {"count(//play_rate/item[@start and @end and @rate])", "3"},
      {"string(//play_rate/item[2]/@start)", "2500"},
      {"string(//play_rate/item[2]/@end)", "4000"},
      {"string(//play_rate/item[2]/@rate)", "0.125"},
  });

  CompositeTrack back;
  play_rate::SrcTimePlayRateTrack ramps;
  ASSERT_TRUE(read(bytes, back, ramps));
  const QByteArray again = write(back, ramps);
  // Equal bytes show that reading loses nothing that write() puts out, including the last digit of
  // each number.
  EXPECT_EQ(again, bytes);
  // A second read-back gives the views inside the areas something to be compared with.
  CompositeTrack backAgain;
  play_rate::SrcTimePlayRateTrack rampsAgain;
  ASSERT_TRUE(read(again, backAgain, rampsAgain));

  // The read-back views at 200 times. The areas' per-frame records stay in
  // the tracking database, so inside an area the two read-backs agree with
  // each other; everywhere else the original answers the same.
  const auto inArea = [](int64_t t) { return (t >= 5000 && t <= 6000) || (t >= 6500 && t <= 7200); };
  int outside = 0;
  for (int i = 0; i < 200; ++i) {
    // Runs from -200 to 10347, so it covers the time before k1 at 1000 and after k6 at 9000. The
    // step of 53 ms mostly lands between the key frames, where the transitions shape the view.
    const int64_t t = -200 + i * 53;
    const CameraTransform read = back.transformAt(t);
    // Checked before the areas are skipped, so the two read-backs must agree at all 200 times.
    EXPECT_TRUE(sameView(read, backAgain.transformAt(t))) << t;
    if (inArea(t)) continue;
    if (t >= 0) {
      // Angles read from the file are held in radians, even for key frames that were created in
      // degrees.
      for (const Angle* a : {&read.fov, &read.pan, &read.tilt, &read.roll}) EXPECT_EQ(a->inDegrees, 0) << t;
    }
    ++outside;
    EXPECT_TRUE(sameView(read, project.timeline.transformAt(t))) << t;
  }
  // 31 of the 200 times fall inside an area, which leaves 169. The check keeps the comparison from
  // passing because nearly every time was skipped.
  EXPECT_GT(outside, 150);
  for (const auto& t : project.timeline.transitions())
    EXPECT_EQ(back.transition(t->id).func->type(), t->func->type()) << t->id;
  EXPECT_EQ(ramps.itemCount(), 3u);
  // Index 2 is the last ramp, 7000 to 9500, so the order of the ramps is checked as well.
  EXPECT_EQ(ramps.getItemRate(2), play_rate::rate6x());
  // The area ends survive: their views bound the straight moves around them.
  ASSERT_EQ(back.seeklineAreaTrack.areas().size(), 2u);
  EXPECT_TRUE(sameView(back.seeklineAreaTrack.areas()[0]->end_key_frame.transform,
                       project.timeline.seeklineAreaTrack.areas()[0]->end_key_frame.transform));
}

// The XML comment stands between two key frames, and the areas come later in the document.
TEST(ProjectFileTest, ACommentInTheKeyFramesStillReadsTheAreas) {
  const QByteArray xml =
      "<recording><keyframes><keyframe id='a' time='400' distance='1.2'/><!-- edited by hand -->"
      "<keyframe id='b' time='900'/></keyframes><transitions/>"
      "<seekline_areas><seekline_area id='seeklineArea1000' start_time='1000' end_time='2000' database_id='3'>"
      "<keyframe id='' time='1000' distance='0.9'/><keyframe id='' time='2000' distance='1.5'/>"
      "</seekline_area></seekline_areas></recording>";
  QDomDocument doc;
  ASSERT_TRUE(doc.setContent(xml));
  CompositeTrack track;
  EXPECT_TRUE(track.deserialize(doc.documentElement()));
  EXPECT_EQ(track.keyFrameTrack.keyFrames().size(), 2u);
  // Key frame a, before the comment, is found and b, after it, is not. The areas are read all the
  // same, as the checks below show.
  EXPECT_NE(track.find("a"), track.keyFrameTrack.end());
  EXPECT_EQ(track.find("b"), track.keyFrameTrack.end());
  const auto areas = track.seeklineAreaTrack.areas();
  // Stops the test on a wrong count, since areas[0] would be out of range on an empty list.
  ASSERT_EQ(areas.size(), 1u);
  // The start and end views come from the two keyframe elements inside the area, which have empty
  // ids.
  EXPECT_EQ(areas[0]->start_key_frame.transform.distance, 0.9);
  EXPECT_EQ(areas[0]->end_key_frame.transform.distance, 1.5);
  // After the area its end view holds.
  EXPECT_EQ(track.transformAt(3000).distance, 1.5);
  // A null node is reported as a failure. The call comes last, so nothing it may do to the track
  // can affect the checks above.
  EXPECT_FALSE(track.deserialize(QDomNode()));
}

}  // namespace
}  // namespace atelier
