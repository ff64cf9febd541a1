// The project document: a full project saved and checked with xmllint, read
// back to every value and saved again to the same bytes; the reader's cases;
// played and source time against sums done by hand; saving that survives a
// kill at any moment; the area track used from three threads.
#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "atelier_testing/test_support.h"
#include "models/footage_type.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/workspace_settings.h"
#include <QFileInfo>
#include <typeinfo>
#include "sample_writer.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

// Runs projects through saving, loading, cloning and editing, and compares what comes out with
// constants or with a second calculation. The tests that need a rich document start from
// fullProject(), and those that read a file mostly load it into emptyWithRamps() or a new
// ProjectSettings, so that a value found there came from the file or is a default. Callers speak
// played time while the timeline stores source time; playedByHand() is the independent reference
// for the ramps of fullProject(), so changing those ramps means changing its numbers too. Files go
// into the test home under fixed names, and the kill test starts this same program again as its
// child.
constexpr double kPi = 3.141592653589793;

// Angles keep the unit they were made with, and the callers mix degrees and radians on purpose:
// the file must hold radians for both.
CameraTransform viewOf(double distance, Angle fov, Angle pan, Angle tilt) {
  CameraTransform t;
  t.distance = distance;
  t.fov = fov;
  t.pan = pan;
  t.tilt = tilt;
  return t;
}

// Makes one record each 250 ms from start to end inclusive: 4000 to 5000 gives five, with pan
// going from 0.4 to 0.5 rad. A span that is no multiple of 250 ends with a record before its end.
// The id is built from the start time, so areaOf(4000, 5000) is later deleted as
// "seeklineArea4000".
SeeklineArea areaOf(int64_t start, int64_t end) {
  std::vector<KeyFrame> records;
  for (int64_t t = start; t <= end; t += 250) records.emplace_back("", t, viewOf(0.9, Angle::radians(1.2), Angle::radians(t / 10000.0), Angle::radians(0)));
  SeeklineArea area("seeklineArea" + std::to_string(start), records);
  area.source_path = "/footage/VID_3.corv";
  return area;
}

// Nothing here removes these files, so a test that lists the folder by pattern needs a file name
// no other test begins with.
QString homeFile(const char* name) { return QDir(testing::testHome()).filePath(name); }

// A project with every part filled.
std::unique_ptr<ProjectSettings> fullProject() {
  auto project = std::make_unique<ProjectSettings>();
  auto prefs = project->stitchingPrefs();
  // The track has to be set before items are added, since playRateTrack() hands out the one set
  // here. The items leave 4000 to 6000 uncovered, which gives the time tests a gap at normal
  // speed.
  prefs->setPlayRateTrack(std::make_shared<play_rate::SrcTimePlayRateTrack>());
  prefs->playRateTrack()->addItem({1000, 2000}, play_rate::quarterRate());
  prefs->playRateTrack()->addItem({2000, 4000}, play_rate::doubleRate());
  prefs->playRateTrack()->addItem({6000, 7000}, play_rate::doubleRate());
  // The values from here on differ, where they can, from what a reader falls back to (volume 0.5,
  // accessory 100, both stitching switches on), so a value lost in the file shows up as a
  // difference and not as a lucky default.
  prefs->ai_raw = true;
  prefs->stabilization = true;
  prefs->directional_lock = true;
  prefs->dynamic_stitching = false;
  prefs->image_fusion = false;
  prefs->skykit = true;
  prefs->is_selfie = true;
  prefs->color_enhancement = true;
  prefs->volume = 0.75f;
  prefs->offset = "2_1000.5_1440_1440_0_0_0_1000.5_4320_1440_180_0_0_5760_2880_6";
  prefs->favourite = true;
  prefs->under_water_correction = true;
  prefs->motion_blur = true;
  prefs->projection = 1;
  prefs->accessory = 2;
  prefs->denoise_type = 2;
  prefs->stab_type = 1;
  prefs->selectItem(3);
  project->setBulletTimeFov(1.25);
  project->setBulletTimeDistance(0.5);
  auto group = std::make_shared<SourceFileGroup>();
  // Only the folder is set, no file names; the round trip compares the folder.
  group->folder = testing::testHome();
  group->footageType = FootageType::kVideoNormal;
  project->setSourceFileGroup(group);
  auto timeline = project->timelineSettings();
  // The duration runs past the last ramp, which ends at 7000, so the time after all items is
  // covered as well.
  timeline->duration = 12000;
  timeline->trim_start = 500;
  timeline->trim_end = 11000;
  timeline->aspect_type = 5;
  timeline->aspect_mode = 2;
  // 90 degrees is saved as 1.5707963267948966 and comes back as a radian value, no longer marked
  // as degrees.
  timeline->recording.addKeyFrame(KeyFrame("k1", 1500, viewOf(0.0, Angle::degrees(90), Angle::degrees(30), Angle::degrees(0))));
  timeline->recording.addKeyFrame(KeyFrame("k2", 3000, viewOf(1.0, Angle::radians(2.0), Angle::radians(-0.5), Angle::radians(-1.0))));
  timeline->recording.addKeyFrame(KeyFrame("k3", 9000, viewOf(1.8, Angle::degrees(75), Angle::degrees(-170), Angle::degrees(10))));
  timeline->recording.setTransition(Transition("k1-k2", 4));
  timeline->recording.setTransition(Transition("k2-k3", 5));
  timeline->recording.AddArea(areaOf(4000, 5000));
  timeline->recording.AddArea(areaOf(6000, 7000));
  project->farsightSettings()->setAspectType(2);
  // Each clip is an id, a start and an end; the length is derived, so clip 12 lasts 9000 - 5000 =
  // 4000 ms.
  project->farsightSettings()->setClips({{11, 1000, 4000}, {12, 5000, 9000}});
  // The pointer leads to the stored clip itself: the trims set through it appear in the saved file
  // without a call to updateClipConfig().
  auto clip = project->farsightSettings()->getClipConfig(12);
  clip->trim_start = 250;
  clip->trim_end = 3000;
  return project;
}

// The ramp track starts out empty, so items found in it after a load can only come from the file.
std::unique_ptr<ProjectSettings> emptyWithRamps() {
  auto project = std::make_unique<ProjectSettings>();
  project->stitchingPrefs()->setPlayRateTrack(std::make_shared<play_rate::SrcTimePlayRateTrack>());
  return project;
}

// Blanks the one attribute that may differ between two saves of equal projects. Only a value made
// of digits matches; in any other form it would stay and make the comparison fail.
QByteArray withoutCreationTime(QByteArray bytes) {
  return QString::fromUtf8(bytes).replace(QRegularExpression("creation_time=\"\\d+\""), "creation_time=\"\"").toUtf8();
}

// Checks the same document three ways: as text and XPath answers on the file, as values in a
// second project, and as a second save. A field that is written but not read, or read but not
// written, fails at least one of them if the checks name it.
TEST(ProjectSettingsTest, FullProjectSavedCheckedAndLoaded) {
  const auto project = fullProject();
  const QString path = homeFile("full.corprj");
  ASSERT_TRUE(project->saveToFile(path));
  const QByteArray bytes = testing::readFile(path);
  EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<project"));
  // Four spaces per level: meta is one level down, rendering two.
  EXPECT_NE(bytes.indexOf("\n    <meta "), -1);
  EXPECT_NE(bytes.indexOf("\n        <rendering "), -1);

  // The concat() expression pins the order of the six children as well as their number. The pan of
  // k3 is -170 degrees in radians, written with enough digits to read back to the same double.
  testing::expectXml(path, {
      {"string(/project/@version)", "1.0.1"},
      {"string(/project/meta/@app)", "Corvana Atelier 2020 3.5.1"},
      {"string(/project/meta/@version)", "3.5.1"},
      {"concat(name(/project/*[1]),' ',name(/project/*[2]),' ',name(/project/*[3]),' ',name(/project/*[4]),' ',"
       "name(/project/*[5]),' ',name(/project/*[6]),' ',count(/project/*))",
       "meta bullet_time preference file_group timeline farsight 6"},
      {"string(//keyframe[@id='k1']/@fov)", "1.5707963267948966"},
      {"string(//keyframe[@id='k3']/@pan)", "-2.9670597283903604"},
      {"string(/project/bullet_time/@fov)", "1.25"},
      {"string(/project/preference/rendering/@dewarp)", "3"},
      {"string(/project/preference/rendering/@accessory)", "2"},
      {"string(/project/preference/audio/@volume)", "0.75"},
      {"count(/project/preference/rendering/play_rate/item)", "3"},
      {"string(/project/timeline/aspect_ratio/@width)", "4"},
      {"count(/project/timeline/recording/seekline_areas/seekline_area)", "2"},
      {"string(/project/farsight/config/aspect_ratio/@height)", "16"},
      {"string(/project/farsight/clips/clip[2]/@trim_end)", "3000"},
  });

  auto back = emptyWithRamps();
  ASSERT_EQ(back->loadFromFile(path), ProjectSettings::kReadOk);
  EXPECT_EQ(back->projectVersion(), "1.0.1");
  EXPECT_EQ(back->appName(), "Corvana Atelier 2020 3.5.1");
  EXPECT_FALSE(back->creationTime().isEmpty());
  const auto& p = *back->stitchingPrefs();
  const auto& q = *project->stitchingPrefs();
  EXPECT_EQ(std::make_tuple(p.ai_raw, p.stabilization, p.directional_lock, p.dynamic_stitching, p.image_fusion,
                            p.skykit, p.is_selfie, p.color_enhancement, p.favourite, p.under_water_correction,
                            p.motion_blur),
            std::make_tuple(q.ai_raw, q.stabilization, q.directional_lock, q.dynamic_stitching, q.image_fusion,
                            q.skykit, q.is_selfie, q.color_enhancement, q.favourite, q.under_water_correction,
                            q.motion_blur));
  EXPECT_EQ(std::make_tuple(p.volume, p.offset, p.projection, p.accessory, p.denoise_type, p.stab_type,
                            p.dewarpType()->type()),
            std::make_tuple(q.volume, q.offset, q.projection, q.accessory, q.denoise_type, q.stab_type, 3));
  EXPECT_EQ(p.playRateTrack()->itemCount(), 3u);
  EXPECT_EQ(p.playRateTrack()->getItemRate(0), play_rate::quarterRate());
  EXPECT_EQ(back->bulletTimeFov(), 1.25);
  EXPECT_EQ(back->bulletTimeDistance(), 0.5);
  EXPECT_EQ(back->sourceFileGroup()->folder, testing::testHome());
  const auto& t = *back->timelineSettings();
  EXPECT_EQ(std::make_tuple(t.duration, t.trim_start, t.trim_end, t.aspect_type, t.aspect_mode),
            std::make_tuple(int64_t{12000}, int64_t{500}, int64_t{11000}, 5, 2));
  // Three key frames were added; the fourth is the reserved one that the track holds itself. It
  // also accounts for the third transition, of which only two were set by hand.
  EXPECT_EQ(t.keyFrameCount(), 4);
  EXPECT_EQ(t.transitionCount(), 3);
  EXPECT_EQ(t.recording.transition("k1-k2").func->type(), 4);
  // Compared exactly, not within a tolerance: the text in the file must lose no digit of the
  // double.
  EXPECT_EQ(t.recording.keyFrame("k1").transform.fov.value, kPi / 2);
  EXPECT_EQ(t.recording.keyFrame("k1").transform.fov.inDegrees, 0);
  EXPECT_EQ(t.recording.seeklineAreaTrack.areas().size(), 2u);
  const auto& f = *back->farsightSettings();
  EXPECT_EQ(f.aspectType(), 2);
  ASSERT_EQ(f.clips().size(), 2u);
  EXPECT_EQ(f.getClipConfig(12)->trim_start, 250);
  EXPECT_EQ(f.getClipConfig(12)->clip_duration, 4000);
  // The played duration is 13500, so the last steps, up to 13974, also compare the view beyond the
  // end of the clip.
  for (int64_t played = 0; played < 14000; played += 137) {
    const CameraTransform a = back->transformAt(played), b = project->transformAt(played);
    // The areas are given in source time, so the played position is converted before it is tested
    // against them.
    const int64_t s = project->toSourceTime(played);
    if ((s >= 4000 && s <= 5000) || (s >= 6000 && s <= 7000)) continue;  // records stay in the tracking database
    EXPECT_DOUBLE_EQ(a.distance, b.distance) << played;
    EXPECT_DOUBLE_EQ(a.pan.toRadians(), b.pan.toRadians()) << played;
  }

  // Saving what was loaded must give the same bytes, which also catches differences in order,
  // number format or defaults that the value checks above do not look at.
  const QString again = homeFile("again.corprj");
  ASSERT_TRUE(back->saveToFile(again));
  EXPECT_EQ(withoutCreationTime(testing::readFile(again)), withoutCreationTime(bytes));
}

// Each case gives the result code together with the values left in the project, because a failed
// read may already have changed some of them.
TEST(ProjectSettingsTest, ReaderCases) {
  // A preference without children stops the read, so the timeline after it is not reached and the
  // duration stays 0. A timeline without children also gives 3, but its own duration of 5 is
  // already taken. Repeated elements are applied one after another: fov 0.5 from the first
  // bullet_time survives the second, which only sets the distance, while the later timeline's 9
  // replaces 7.
  struct Case {
    const char* what;
    const char* xml;
    // 0 is a good read, 3 an element that lacks the children it needs, 4 a document that cannot be
    // read as a project. A malformed number does not change the result.
    int result;
    // Where the file gives no usable number, this is the default: '1,5' is refused and
    // 1.0421360963658142 stays, while the distance beside it is still read.
    double fov;
    double distance;
    int64_t duration;
    // W and E lines together. The cases with result 4 expect none, so the code alone reports them.
    int warnings;
  } cases[] = {
      {"any root tag with a version", "<anything version='9'/>", 0, 1.0421360963658142, 0.8125, 0, 0},
      {"no version", "<project/>", 4, 1.0421360963658142, 0.8125, 0, 0},
      {"empty project", "<project version='1.0.1'></project>", 0, 1.0421360963658142, 0.8125, 0, 0},
      {"preference without children",
       "<project version='1'><preference favourite='1'/><timeline duration_ms='5'><trim/></timeline></project>", 3,
       1.0421360963658142, 0.8125, 0, 1},
      {"bare bullet_time", "<project version='1'><bullet_time/></project>", 0, 1.0421360963658142, 0.8125, 0, 0},
      {"unknown tag", "<project version='1'><gadget/><bullet_time fov='0.5'/></project>", 0, 0.5, 0.8125, 0, 1},
      {"repeated elements in turn",
       "<project version='1'><bullet_time fov='0.5'/><bullet_time distance='2'/>"
       "<timeline duration_ms='7'><trim/></timeline><timeline duration_ms='9'><trim/></timeline></project>",
       0, 0.5, 2.0, 9, 0},
      {"malformed numbers",
       "<project version='1'><bullet_time fov='1,5' distance='0.25'/><timeline duration_ms='1e'><trim/></timeline>"
       "</project>",
       0, 1.0421360963658142, 0.25, 0, 2},
      {"timeline without children", "<project version='1'><timeline duration_ms='5'/></project>", 3,
       1.0421360963658142, 0.8125, 5, 1},
      {"not XML", "<project version='1'><bullet_time></project>", 4, 1.0421360963658142, 0.8125, 0, 0},
  };
  for (const Case& c : cases) {
    // A new project per case, so no value read by one case can satisfy the next.
    auto project = emptyWithRamps();
    const QString path = homeFile("case.corprj");
    ASSERT_TRUE(testing::writeFile(path, c.xml));
    testing::LogCapture log;
    EXPECT_EQ(project->loadFromFile(path), c.result) << c.what;
    const std::string text = log.text();
    EXPECT_EQ(testing::occurrences(text, " W ") + testing::occurrences(text, " E "), static_cast<size_t>(c.warnings))
        << c.what << "\n" << text;
    EXPECT_EQ(project->bulletTimeFov(), c.fov) << c.what;
    EXPECT_EQ(project->bulletTimeDistance(), c.distance) << c.what;
    EXPECT_EQ(project->timelineSettings()->duration, c.duration) << c.what;
    // No case sets the accessory or the aspect ratio, so both must keep their defaults, even after
    // a read that fails.
    EXPECT_EQ(project->stitchingPrefs()->accessory, 100) << c.what;
    EXPECT_EQ(project->timelineSettings()->aspect_type, 3) << c.what;
  }
  // No file, no path and no device all give the code of an unreadable document, and an empty path
  // also makes a save answer false.
  ProjectSettings project;
  EXPECT_EQ(project.loadFromFile(homeFile("missing.corprj")), 4);
  EXPECT_EQ(project.loadFromFile(QString()), 4);
  EXPECT_EQ(project.deserialize(nullptr), 4);
  EXPECT_FALSE(project.saveToFile(QString()));
}

TEST(ProjectSettingsTest, PartsReadTheirElements) {
  struct Case {
    const char* what;
    const char* xml;
    // A plain function pointer, so the lambdas in the table cannot capture and have to find
    // everything they check in the project.
    bool (*check)(const ProjectSettings&);
  } cases[] = {
      {"rendering without accessory asks for the case detection again",
       "<preference><rendering stabilization='1'/></preference>",
       [](const ProjectSettings& p) { return p.stitchingPrefs()->accessory == 100 && p.stitchingPrefs()->stabilization; }},
      {"stitching without its switches turns both on",
       "<preference><optimization><stitching skykit='1'/></optimization></preference>",
       [](const ProjectSettings& p) {
         // Both switches are absent from the element and count as on, while the absent selfie flag
         // counts as off: the default belongs to each attribute.
         const auto& s = *p.stitchingPrefs();
         return s.dynamic_stitching && s.image_fusion && s.skykit && !s.is_selfie;
       }},
      {"booleans are any non-zero integer", "<preference><rendering ai_raw='7' motion_blur='0'/></preference>",
       [](const ProjectSettings& p) { return p.stitchingPrefs()->ai_raw && !p.stitchingPrefs()->motion_blur; }},
      {"audio volume absent", "<preference><audio denoise_type='1'/></preference>",
       [](const ProjectSettings& p) { return p.stitchingPrefs()->volume == 0.5f && p.stitchingPrefs()->denoise_type == 1; }},
      {"aspect pairs the writer makes for 1:2, 3:4, 3:2 read as 16:9",
       "<timeline><aspect_ratio width='3' height='4'/></timeline>",
       [](const ProjectSettings& p) { return p.timelineSettings()->aspect_type == 7 && p.timelineSettings()->aspect_mode == 0; }},
      {"aspect 235:100", "<timeline><aspect_ratio width='235' height='100' mode='2'/></timeline>",
       [](const ProjectSettings& p) { return p.timelineSettings()->aspect_type == 4 && p.timelineSettings()->aspect_mode == 2; }},
      {"trim without attributes resets both", "<timeline><trim/></timeline>",
       [](const ProjectSettings& p) { return p.trimStart() == 0 && p.trimEnd() == 0; }},
      {"a repeated clip id keeps the first place and the last values",
       "<farsight><clips><clip id='1' trim_end='5'/><clip id='2'/><clip id='1' trim_end='9'/></clips></farsight>",
       [](const ProjectSettings& p) {
         // The second entry with id 1 overwrites the first in place, 5 becoming 9, and adds no
         // third clip.
         const auto& clips = p.farsightSettings()->clips();
         return clips.size() == 2 && clips[0]->id == 1 && clips[0]->trim_end == 9;
       }},
      {"farsight 3:2 reads as 16:9", "<farsight><config><aspect_ratio width='3' height='2'/></config></farsight>",
       [](const ProjectSettings& p) { return p.farsightSettings()->aspectType() == 7; }},
  };
  for (const Case& c : cases) {
    auto project = emptyWithRamps();
    // Trims other than 0 are set before the load, so the case with an empty trim element passes
    // only if the reader writes the zeros itself.
    project->timelineSettings()->trim_start = 40;
    project->timelineSettings()->trim_end = 80;
    const QByteArray xml = QByteArray("<project version='1'>") + c.xml + "</project>";
    const QString path = homeFile("part.corprj");
    ASSERT_TRUE(testing::writeFile(path, xml));
    EXPECT_EQ(project->loadFromFile(path), 0) << c.what;
    EXPECT_TRUE(c.check(*project)) << c.what;
  }
  // The dewarp value read equal to the holder's calls no listener; another
  // one does.
  auto project = emptyWithRamps();
  // Counts one kind of call only, so changes of other preferences made by the same read do not
  // disturb the number.
  int calls = 0;
  project->stitchingPrefs()->addListener([&calls](int kind) { calls += kind == 1; });
  QDomDocument doc;
  ASSERT_TRUE(doc.setContent(QStringLiteral("<preference><rendering dewarp='0'/></preference>")));
  EXPECT_TRUE(project->stitchingPrefs()->deserialize(doc.documentElement()));
  EXPECT_EQ(calls, 0);
  // A missing dewarp attribute does not mean "leave it": it reads as 1, so the holder goes from 0
  // to 1 and the listener is called once.
  ASSERT_TRUE(doc.setContent(QStringLiteral("<preference><rendering/></preference>")));
  EXPECT_TRUE(project->stitchingPrefs()->deserialize(doc.documentElement()));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(project->stitchingPrefs()->dewarpType()->type(), 1);
  // setClips twice doubles the list; the first of each id answers.
  FarsightSettings farsight;
  // setClips() appends, so the list now holds two clips with id 5, 100 and 300 ms long, and a
  // lookup stops at the first.
  farsight.setClips({{5, 0, 100}});
  farsight.setClips({{5, 0, 300}});
  EXPECT_EQ(farsight.clips().size(), 2u);
  EXPECT_EQ(farsight.getClipConfig(5)->clip_duration, 100);
  // A copy is edited, since the pointer from getClipConfig() would change the stored clip before
  // updateClipConfig() is called.
  auto changed = std::make_shared<FarsightSettings::FarsightClipConfig>(*farsight.getClipConfig(5));
  changed->trim_start = 20;
  farsight.updateClipConfig(changed);
  // The update reaches each clip with the id, not just the first that a lookup would return.
  EXPECT_EQ(farsight.clips()[1]->trim_start, 20);
  changed->id = 77;
  changed->trim_start = 30;
  // No clip has id 77, so nothing changes and nothing is added. That the first clip still says 20,
  // not 30, also shows that the list took the values of the earlier update and does not share the
  // object.
  farsight.updateClipConfig(changed);
  EXPECT_EQ(farsight.clips()[0]->trim_start, 20);
  testing::LogCapture log;
  EXPECT_FALSE(farsight.getClipConfig(6));
  EXPECT_NE(log.text().find("get clip config failed, clip id 6 doesn't even exist!!!"), std::string::npos);
}

// Played time by hand over 1/4 on [1000, 2000], 2x on [2000, 4000], a gap
// and 2x on [6000, 7000].
int64_t playedByHand(int64_t s) {
  // The sums add up the lengths before each ramp: 1000 ms at a quarter rate play for 4000, so
  // source 2000 is played 5000; the next 2000 at double rate play for 1000, giving 6000; the gap
  // adds 2000, giving 8000; the last item adds 500, giving 8500.
  if (s <= 1000) return s;
  if (s <= 2000) return 1000 + (s - 1000) * 4;
  if (s <= 4000) return 5000 + (s - 2000) / 2;
  if (s <= 6000) return 6000 + (s - 4000);
  if (s <= 7000) return 8000 + (s - 6000) / 2;
  return 8500 + (s - 7000);
}

// Setters and queries of the project take played time, while timelineSettings() shows the source
// time that was stored; the test reads both sides of each call.
TEST(ProjectSettingsTest, PlayedAndSourceTime) {
  const auto project = fullProject();
  for (int64_t s = 0; s <= 12000; s += 7) {
    const int64_t played = project->toPlayedTime(s);
    EXPECT_EQ(played, playedByHand(s)) << s;
    // The way back may lose a little where the rate is 2, as halving drops the odd millisecond:
    // source 2009 plays at 5004, which leads back to 2008. It must never land after the starting
    // point.
    const int64_t back = project->toSourceTime(played);
    EXPECT_LE(back, s) << s;
    EXPECT_LT(s - back, 2 + 1) << s;
  }
  // 3000 lies 2000 played ms into the quarter-rate item, which is 500 of source after 1000. 5500
  // lies 500 into the double-rate item, which is 1000 after 2000.
  EXPECT_EQ(project->toSourceTime(3000), 1500);
  EXPECT_EQ(project->toSourceTime(5500), 3000);
  // The whole clip, 13500 ms, although trims are set: they do not shorten the played duration.
  EXPECT_EQ(project->playedDuration(), playedByHand(12000));
  // On the boundary between two items: the earlier one.
  EXPECT_EQ(project->playRateAt(5000), 0.25);
  // playRateAt() takes played time. 7000 falls in the gap, which plays from 6000 to 8000 at normal
  // speed.
  EXPECT_EQ(project->playRateAt(5001), 2.0);
  EXPECT_EQ(project->playRateAt(7000), 1.0);
  EXPECT_EQ(ProjectSettings().playRateAt(10), 1.0);
  // Trims and key frames in played time.
  EXPECT_EQ(project->playedTrimStart(), 500);
  // The setter returns the source time it stored, here 1000 + 2000 / 4 = 1500.
  EXPECT_EQ(project->setTrimStart(3000), 1500);
  EXPECT_EQ(project->trimStart(), 1500);
  EXPECT_EQ(project->playedTrimStart(), 3000);
  EXPECT_EQ(project->setTrimEnd(8500), 7000);
  // Handed over in played time and stored in source time: 5500 becomes 3000.
  project->addKeyFrame(KeyFrame("p", 5500, defaultCameraTransform()));
  EXPECT_EQ(project->timelineSettings()->recording.keyFrame("p").time, 3000);
  // The track returned here is a copy whose times are played times; it is matched by id with the
  // stored one, which stays in source time.
  const KeyFrameTrack played = project->keyFrameTrack();
  for (const auto& k : played.keyFrames())
    EXPECT_EQ(k->time, playedByHand(project->timelineSettings()->recording.keyFrame(k->id).time)) << k->id;
  // Played 6500 is 500 into the gap, which starts at played 6000 and source 4000, so the key frame
  // moves to 4500.
  project->moveKeyFrame("p", 6500);
  EXPECT_EQ(project->timelineSettings()->recording.keyFrame("p").time, 4500);
  project->replaceKeyFrame(KeyFrame("p", 3000, viewOf(1.5, Angle::degrees(60), Angle::degrees(0), Angle::degrees(0))));
  EXPECT_EQ(project->timelineSettings()->recording.keyFrame("p").time, 1500);
  // The key frame k3 sits at source 9000, played 10500; the question is asked from 10499, one
  // millisecond before it.
  EXPECT_TRUE(project->hasKeyFrameAfter(playedByHand(8999)));
  const int before = project->timelineSettings()->keyFrameCount();
  // The reserved key frame cannot be deleted by its id, and the call is simply ignored.
  // clearKeyFrames() below does remove it, which is why the count ends at 0 and not at 1.
  project->deleteKeyFrame("default");
  EXPECT_EQ(project->timelineSettings()->keyFrameCount(), before);
  project->deleteKeyFrame("p");
  EXPECT_EQ(project->timelineSettings()->keyFrameCount(), before - 1);
  // Areas: the copy for readers carries played times.
  const auto areas = project->seeklineAreaTrack();
  // The mapped start is played time, 6000 for the area that starts at source 4000.
  ASSERT_EQ(areas->areas().size(), 2u);
  EXPECT_EQ(areas->areas()[0]->mapped_start_time, playedByHand(4000));
  project->deleteSeeklineArea("seeklineArea4000");
  EXPECT_EQ(project->timelineSettings()->recording.seeklineAreaTrack.areas().size(), 1u);
  project->clearKeyFrames();
  EXPECT_EQ(project->timelineSettings()->keyFrameCount(), 0);
}

// An editor that only knows the interface: it trims and adds a key frame
// in played time, saves, and reads the file into another document.
int editThroughInterface(IProjectSettings& project, IProjectSettings& reader, const QString& path) {
  project.setTrimStart(1500);
  // The played duration does not depend on the trim start set just before. 13500 - 1000 = 12500
  // leads back to source 11000.
  project.setTrimEnd(project.playedDuration() - 1000);
  project.addKeyFrame(KeyFrame("edited", 2500, viewOf(0.7, Angle::radians(1.1), Angle::radians(0.2), Angle::radians(0.1))));
  project.setBulletTimeFov(0.9);
  // -1 is none of the reader's results, so a failed save cannot be taken for a failed load.
  if (!project.saveToFile(path)) return -1;
  return reader.loadFromFile(path);
}

TEST(ProjectSettingsTest, CallersWorkThroughTheInterface) {
  auto project = fullProject();
  auto reader = emptyWithRamps();
  const QString path = homeFile("through_interface.corprj");
  ASSERT_EQ(editThroughInterface(*project, *reader, path), ProjectSettings::kReadOk);
  // The document stored source times: 1500 ms played lies 500 ms into the
  // quarter-rate item [1000, 2000], which is 125 ms of source.
  EXPECT_EQ(project->trimStart(), 1125);
  EXPECT_EQ(project->trimEnd(), project->toSourceTime(project->playedDuration() - 1000));
  EXPECT_EQ(reader->trimStart(), 1125);
  EXPECT_EQ(reader->trimEnd(), project->trimEnd());
  EXPECT_EQ(reader->bulletTimeFov(), 0.9);
  const KeyFrame edited = reader->timelineSettings()->recording.keyFrameTrack.keyFrame("edited");
  EXPECT_EQ(edited.id, "edited");
  // 2500 lies 1500 played ms into the quarter-rate item, so the stored time is 1000 + 375 = 1375.
  EXPECT_EQ(edited.time, project->toSourceTime(2500));
  // A copy made through the interface is deep and owned by the caller.
  const IProjectSettings& view = *project;
  std::unique_ptr<ProjectSettings> copy(view.clone());
  // The copy is changed to show that the two share no timeline: the original keeps its 1125.
  copy->setTrimStart(0);
  EXPECT_EQ(project->trimStart(), 1125);
  EXPECT_EQ(copy->keyFrameTrack().keyFrames().size(), project->keyFrameTrack().keyFrames().size());
}

// A one-second camera file made by the sample writer.
QString sampleVideo(const char* name, const std::string& camera = {}, int fps = 30) {
  const QString path = homeFile(name);
  corv_sample::SampleOptions o;
  o.lens_size = 64;
  o.camera = camera;
  o.fps = fps;
  std::string error;
  // EXPECT, not ASSERT: an ASSERT can only stand in a function that returns nothing. If the writer
  // fails, the path is still returned and the failure is reported with the writer's text.
  EXPECT_EQ(corv_sample::MakeVideo(path.toStdString(), o, error), 0) << error;
  return path;
}

// The same small lens size as the videos, but no camera or frame rate is set.
QString samplePhoto(const char* name) {
  const QString path = homeFile(name);
  corv_sample::SampleOptions o;
  o.lens_size = 64;
  std::string error;
  EXPECT_EQ(corv_sample::MakePhoto(path.toStdString(), o, error), 0) << error;
  return path;
}

// Compares the exact type of the policy object, so a class derived from Policy does not count. A
// project without a policy answers false before the pointer is followed. Each instance is an
// ordinary function, which lets the case table store it.
template <typename Policy>
bool policyIs(const ProjectSettings& project) {
  const auto& policy = project.stitchingPrefs()->playRatePolicy();
  return policy && typeid(*policy) == typeid(Policy);
}

TEST(ProjectSettingsTest, PerFileDefaults) {
  // Workspace choices that the camera rules override.
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  // The workspace settings are one object for the whole process, so the values are kept and put
  // back at the end for the tests that follow.
  const int oldType = settings.aspectRatioType();
  const int oldMode = settings.aspectRatioMode();
  // The pair 5 and 0 differs from the 7 and 1 of the camera rules and from the 3 of a new
  // timeline, so each result tells which source it came from.
  settings.setAspectRatioType(5);
  settings.setAspectRatioMode(0);
  // The rows sit on both sides of the limits: 60 fps is still low and 61 already middle. Two rows
  // share 100 fps and differ only in the camera name, which alone decides between the middle and
  // the bullet policy. One camera gets its own aspect at 100 fps but keeps the workspace's at 60.
  struct Case {
    const char* what;
    QString path;
    bool (*policy)(const ProjectSettings&);
    size_t rampItems;
    int64_t duration;
    int aspectType;
    int aspectMode;
  } cases[] = {
      {"30 fps", sampleVideo("VID_30.corv"), policyIs<play_rate::LowFpsVideoPlayRate>, 0, 1000, 5, 0},
      {"60 fps", sampleVideo("VID_60.corv", {}, 60), policyIs<play_rate::LowFpsVideoPlayRate>, 0, 1000, 5, 0},
      {"61 fps", sampleVideo("VID_61.corv", {}, 61), policyIs<play_rate::MiddleFpsVideoPlayRate>, 0, 1000, 5, 0},
      {"240 fps", sampleVideo("VID_240.corv", {}, 240), policyIs<play_rate::HighFpsVideoPlayRate>, 0, 1000, 5, 0},
      {"Quill at 100 fps", sampleVideo("VID_quill.corv", "Corvana Quill", 100),
       policyIs<play_rate::MiddleFpsVideoPlayRate>, 0, 1000, 7, 1},
      {"Quill at 60 fps", sampleVideo("VID_quill60.corv", "Corvana Quill", 60),
       policyIs<play_rate::LowFpsVideoPlayRate>, 0, 1000, 5, 0},
      {"bullet time", sampleVideo("VID_bullet.corv", "Corvana Heron", 100), policyIs<play_rate::BulletVideoPlayRate>,
       1, 1000, 7, 1},
      {"photo", samplePhoto("IMG_1.corp"), policyIs<play_rate::UnsupportedVideoPlayRate>, 0, 0, 5, 0},
  };
  for (const Case& c : cases) {
    ProjectSettings project;
    auto group = std::make_shared<SourceFileGroup>();
    group->folder = QFileInfo(c.path).absolutePath();
    group->fileNames = QStringList{QFileInfo(c.path).fileName()};
    // The group must be in place before initDefaultsFromSource(), which derives everything from
    // the group's files; the listener is added before it too, or the ramp's call would be missed.
    project.setSourceFileGroup(group);
    // -1 is no kind of change, so it can only stay if no call came.
    int heard = -1;
    project.stitchingPrefs()->addListener([&heard](int kind) { heard = kind; });
    project.initDefaultsFromSource();
    EXPECT_TRUE(c.policy(project)) << c.what;
    const auto& track = project.stitchingPrefs()->playRateTrack();
    ASSERT_NE(track, nullptr) << c.what;
    ASSERT_EQ(track->items().size(), c.rampItems) << c.what;
    if (c.rampItems) {
      // One quarter-rate item over the whole clip, and the listeners heard it.
      EXPECT_EQ(track->items()[0]->range.first, 0) << c.what;
      EXPECT_EQ(track->items()[0]->range.second, c.duration) << c.what;
      EXPECT_EQ(track->items()[0]->rate.rate, 0.25) << c.what;
      EXPECT_EQ(heard, StitchingPrefs::kPlayRateChanged) << c.what;
      // One second at a quarter rate plays for four.
      EXPECT_EQ(project.playedDuration(), 4 * c.duration) << c.what;
    }
    const auto timeline = project.timelineSettings();
    EXPECT_EQ(timeline->duration, c.duration) << c.what;
    EXPECT_EQ(timeline->trim_start, 0) << c.what;
    EXPECT_EQ(timeline->trim_end, c.duration) << c.what;
    EXPECT_EQ(timeline->aspect_type, c.aspectType) << c.what;
    EXPECT_EQ(timeline->aspect_mode, c.aspectMode) << c.what;
  }
  // Without file names nothing is derived.
  ProjectSettings bare;
  // The group has no file names, so the aspect stays at 3 and does not even take the workspace's
  // 5.
  bare.setSourceFileGroup(std::make_shared<SourceFileGroup>());
  bare.initDefaultsFromSource();
  EXPECT_EQ(bare.stitchingPrefs()->playRatePolicy(), nullptr);
  EXPECT_EQ(bare.timelineSettings()->aspect_type, 3);
  settings.setAspectRatioType(oldType);
  settings.setAspectRatioMode(oldMode);
}

// Load() applies the defaults of the footage first and the project file over them. The camera file
// lasts 1000 ms and the project says 400, so the two can be told apart.
TEST(ProjectSettingsTest, LoadedValuesOverrideTheFileDefaults) {
  const QString footage = sampleVideo("VID_bullet_load.corv", "Corvana Heron", 100);
  const QString file = homeFile("bullet_load.corprj");
  ASSERT_TRUE(testing::writeFile(file, "<project version='1'><timeline duration_ms='400'><trim/></timeline></project>"));
  SourceGroupManager registry;
  auto group = std::make_shared<SourceGroup>();
  group->addPath(footage);
  // Load() finds the footage through the registry, so the group has to be registered under the
  // same path.
  registry.addSourceGroup(footage, group);
  const std::shared_ptr<ProjectSettings> project = ProjectSettings::Load(registry, footage, file);
  ASSERT_NE(project, nullptr);
  // The file's duration wins; the ramps and policy it does not hold stay.
  EXPECT_EQ(project->timelineSettings()->duration, 400);
  EXPECT_TRUE(policyIs<play_rate::BulletVideoPlayRate>(*project));
  ASSERT_EQ(project->stitchingPrefs()->playRateTrack()->items().size(), 1u);
  EXPECT_EQ(project->playRateAt(10), 0.25);
}

// A load fails with a null pointer and a log line, never with a half-filled project. Three
// different faults of the project file share one message; the footage path in the log tells which
// load it was.
TEST(ProjectSettingsTest, LoadCases) {
  const QString footage = sampleVideo("VID_load.corv");
  const QString good = homeFile("load_good.corprj");
  ASSERT_TRUE(testing::writeFile(good, "<project version='1.0.1'><bullet_time fov='0.5'/></project>"));
  const QString notXml = homeFile("load_bad.corprj");
  ASSERT_TRUE(testing::writeFile(notXml, "<project version='1'><bullet_time></project>"));
  const QString empty = homeFile("load_empty.corprj");
  ASSERT_TRUE(testing::writeFile(empty, ""));
  struct Case {
    const char* what;
    bool registered;
    bool withPaths;
    QString projectFile;
    bool loads;
    // Null where the load succeeds, in which case the log is not examined.
    const char* logged;
  } cases[] = {
      {"unregistered footage", false, true, good, false, "source group is empty when load project for: "},
      {"group without files", true, false, good, false, "group source paths is empty when load project for: "},
      {"missing project file", true, true, homeFile("load_missing.corprj"), false, ", may be the project file is empty!"},
      {"empty project file", true, true, empty, false, ", may be the project file is empty!"},
      {"not XML", true, true, notXml, false, ", may be the project file is empty!"},
      {"a project file", true, true, good, true, nullptr},
  };
  for (const Case& c : cases) {
    SourceGroupManager registry;
    auto group = std::make_shared<SourceGroup>();
    // The group path is set in each case, so the list of files is the only thing that differs in
    // "group without files".
    group->setGroupPath(footage);
    if (c.withPaths) group->addPath(footage);
    if (c.registered) registry.addSourceGroup(footage, group);
    testing::LogCapture log;
    const std::shared_ptr<ProjectSettings> project = ProjectSettings::Load(registry, footage, c.projectFile);
    EXPECT_EQ(project != nullptr, c.loads) << c.what;
    if (c.logged) {
      EXPECT_NE(log.text().find(std::string(c.logged)), std::string::npos) << c.what << "\n" << log.text();
      EXPECT_NE(log.text().find(footage.toStdString()), std::string::npos) << c.what;
    }
    if (project) { EXPECT_EQ(project->bulletTimeFov(), 0.5) << c.what; }
    // Loading never registers anything.
    EXPECT_EQ(registry.getSourceGroup(footage) != nullptr, c.registered) << c.what;
  }
}

TEST(ProjectSettingsTest, CopiesAndListeners) {
  // A clone is not a full copy of the preferences: colour enhancement, favourite, underwater
  // correction and volume go back to their defaults, although the original has them set.
  // Stabilization, accessory and the ramps are carried over, the ramps in a track of the clone's
  // own.
  const auto project = fullProject();
  std::unique_ptr<ProjectSettings> copy(project->clone());
  const auto& p = *copy->stitchingPrefs();
  EXPECT_FALSE(p.color_enhancement);
  EXPECT_FALSE(p.favourite);
  EXPECT_FALSE(p.under_water_correction);
  EXPECT_EQ(p.volume, 0.5f);
  EXPECT_TRUE(p.stabilization);
  EXPECT_EQ(p.accessory, 2);
  EXPECT_NE(p.playRateTrack(), project->stitchingPrefs()->playRateTrack());
  EXPECT_EQ(p.playRateTrack()->itemCount(), 3u);
  EXPECT_EQ(copy->timelineSettings()->keyFrameCount(), 4);
  EXPECT_NE(copy->timelineSettings(), project->timelineSettings());

  StitchingPrefs& prefs = *copy->stitchingPrefs();
  std::vector<int> kinds;
  // One named object is passed to both addListener() calls and to removeListener(), because a
  // listener is recognised as the one already there.
  const auto listener = [&kinds](int kind) { kinds.push_back(kind); };
  prefs.addListener(listener);
  prefs.addListener(listener);
  EXPECT_EQ(prefs.listenerCount(), 1u);
  prefs.selectItem(3);  // unchanged
  prefs.selectItem(1);
  prefs.selectItem(9);  // not offered
  prefs.setBlendAngle(12.0);
  prefs.playRateTrack()->selectItemAt(1500);
  prefs.playRateTrack()->changeItemRate(0, play_rate::halfRate());
  // Three calls out of six actions: choosing item 1, the blend angle and the changed rate.
  // Choosing the present item, one that is not offered, or a position on the ramp track calls
  // nobody.
  EXPECT_EQ(kinds, (std::vector<int>{1, 2, 0}));
  prefs.removeListener(listener);
  EXPECT_EQ(prefs.listenerCount(), 0u);
  // The listener empties the list while it is being called, so notifying must cope with a list
  // that changes under it.
  prefs.addListener([&prefs](int) { prefs.removeAllListeners(); });
  prefs.setBlendAngle(1.0);
  EXPECT_EQ(prefs.listenerCount(), 0u);
}

TEST(ProjectSettingsTest, SavingKeepsTheOldFileWhenItFails) {
  const auto project = fullProject();
  // A missing folder makes the save fail; the save does not create it.
  EXPECT_FALSE(project->saveToFile(homeFile("no/such/folder/p.corprj")));
  EXPECT_FALSE(QFile::exists(homeFile("no/such/folder/p.corprj")));

  // A write that fails half way (the file-size limit stands in for a full
  // disk): false, and the old file stays as it was.
  const QString full = homeFile("full-disk.corprj");
  ASSERT_TRUE(testing::writeFile(full, "old"));
  {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the save can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, since a process may raise that again but not a lowered hard
    // limit. 512 bytes are too few for the full project.
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved_ok = project->saveToFile(full);
    // The limit and the signal handler are put back before any check, so that output of the test
    // itself cannot run into them.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved_ok);
  }
  EXPECT_EQ(testing::readFile(full), "old");
  // The pattern would also match a temporary file beside the target; none may be left after a
  // failed write.
  EXPECT_EQ(QDir(testing::testHome()).entryList({"full-disk.corprj*"}, QDir::Files), QStringList{"full-disk.corprj"});
}

TEST(ProjectSettingsTest, SavingIntoAReadOnlyFolderFails) {
  const auto project = fullProject();
  if (geteuid() == 0) GTEST_SKIP() << "running as root: a read-only folder does not stop root from writing";
  const QString folder = homeFile("locked");
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath("p.corprj");
  ASSERT_TRUE(testing::writeFile(path, "old"));
  // Without write permission no new file can be made in the folder, while the execute bit still
  // lets the old file be reached. The file's own permissions stay as they were, so the failure
  // comes from the folder.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  EXPECT_FALSE(project->saveToFile(path));
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(testing::readFile(path), "old");
}

// The child of the kill test: saves one big project after another, each with
// its number as the bullet-time distance, and says so after each save.
TEST(ProjectSaverChild, Run) {
  // The path comes from the parent in the environment, and the child does not work it out for
  // itself. In an ordinary run the variable is missing and the test skips, so the endless loop
  // below is not entered.
  const QByteArray target = qgetenv("ATELIER_PROJECT_SAVER");
  if (target.isEmpty()) GTEST_SKIP() << "only run as the child of SavingSurvivesAKill";
  auto project = fullProject();
  // The 3000 extra key frames make each save take longer, so a kill is more likely to hit it half
  // way.
  for (int i = 0; i < 3000; ++i)
    project->timelineSettings()->recording.addKeyFrame(KeyFrame("n" + std::to_string(i), 10000 + i * 3, defaultCameraTransform()));
  // Ends only by the parent's kill or by a save that fails.
  for (int round = 1;; ++round) {
    project->setBulletTimeDistance(round);
    if (!project->saveToFile(QString::fromLocal8Bit(target))) return;
    printf("saved %d\n", round);
    // Output to a pipe is buffered in blocks, so without the flush the parent would not see the
    // line until much later.
    fflush(stdout);
  }
}

TEST(ProjectSettingsTest, SavingSurvivesAKill) {
  const QString path = homeFile("killed.corprj");
  auto old = fullProject();
  // A whole number, like each round the child writes, so the check below holds for the old file as
  // well as for a new one.
  old->setBulletTimeDistance(0.0);
  ASSERT_TRUE(old->saveToFile(path));
  // A fixed seed gives the same series of save counts in each run of the test; where exactly the
  // kill lands still varies.
  std::mt19937 random(99);
  for (int run = 0; run < 12; ++run) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ATELIER_PROJECT_SAVER", path);
    child.setProcessEnvironment(env);
    // Starts this very program again with a filter that leaves only the child's test.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ProjectSaverChild.Run"});
    ASSERT_TRUE(child.waitForStarted(llog_testing::WaitLimitMs(30000)));
    // Kill after a random number of finished saves (0 to 2), in the middle of
    // the next one.
    const int saves = static_cast<int>(random() % 3);
    int seen = 0;
    // Stops as soon as enough saves are counted, or when nothing arrives in time or the child has
    // ended. Only complete lines are read, and the test framework's own output does not start with
    // "saved". With 0 saves the kill follows at once, perhaps before the child has written
    // anything.
    while (seen < saves && child.waitForReadyRead(llog_testing::WaitLimitMs(30000))) {
      while (child.canReadLine())
        if (child.readLine().startsWith("saved")) ++seen;
    }
    child.kill();
    // The child must be gone before the file is read, or it could still replace it during the
    // load.
    child.waitForFinished(llog_testing::WaitLimitMs(30000));
    auto read = emptyWithRamps();
    ASSERT_EQ(read->loadFromFile(path), ProjectSettings::kReadOk) << "run " << run;
    const double distance = read->bulletTimeDistance();
    // The distance is 0 or a round number. A file that lost its bullet_time would read as the
    // default 0.8125, which is no whole number.
    EXPECT_EQ(distance, std::floor(distance)) << "run " << run;
    // The old project has four key frames and the child's many more, so fewer than four means a
    // document that lost some.
    EXPECT_GE(read->timelineSettings()->keyFrameCount(), 4) << "run " << run;
  }
  // No temporary files are left beside it but QSaveFile's own.
  for (const QString& name : QDir(testing::testHome()).entryList({"killed.corprj*"}, QDir::Files))
    EXPECT_TRUE(name == "killed.corprj" || name.startsWith("killed.corprj.")) << name.toStdString();
}

// The threads add, remove and copy the same areas at once, without any agreed order, so the track
// has to do its own locking.
TEST(ProjectSettingsTest, AreaTrackFromThreeThreads) {
  SeeklineAreaTrack track;
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < 200; ++i) track.AddArea(areaOf(i * 10, i * 10 + 500));
  });
  threads.emplace_back([&] {
    // The remover may be ahead of the adder, so removing an id that is not there must do nothing.
    for (int i = 0; i < 200; ++i) track.RemoveArea("seeklineArea" + std::to_string(i * 10));
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 200; ++i) {
      // The copy belongs to this thread alone, so it can be walked without a lock; its areas must
      // carry mapped times that fit their own start times, whatever the other threads are doing.
      const auto copy = track.Clone([](int64_t t) { return t * 2; });
      for (const auto& area : copy->areas()) EXPECT_EQ(area->mapped_start_time, area->start_time * 2);
    }
  });
  for (auto& t : threads) t.join();
  // How many areas remain depends on timing, so only the upper bound of 200 additions is certain.
  // The live track's list is read here only after all threads have been joined.
  EXPECT_LE(track.areas().size(), 200u);
}

}  // namespace
}  // namespace atelier
