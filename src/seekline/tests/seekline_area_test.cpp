// Seekline areas and their track with the result store: the camera inside
// and outside an area, the project saved and loaded through its footage's
// source group (records in the footage's "seekline.db", read back with the
// sqlite3 program; the project file read with Python's xml.etree), database
// ids after a load, removal, an unreadable area, and a project saved while
// another footage is previewed.
#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>

#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "models/project_settings.h"
#include "models/seekline/seekline_db.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/timeline/transition.h"
#include "models/timeline_settings.h"
#include "seekline/seekline_area.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

CameraTransform viewOf(double distance, Angle fov, double pan, double tilt) {
  CameraTransform view;
  view.distance = distance;
  view.fov = fov;
  view.pan = Angle::radians(pan);
  view.tilt = Angle::radians(tilt);
  return view;
}

// Records every 500 ms from start to end; the odd ones carry their field of
// view in degrees.
std::vector<KeyFrame> recordsOf(int64_t start, int64_t end) {
  std::vector<KeyFrame> records;
  int i = 0;
  for (int64_t t = start; t <= end; t += 500, ++i)
    records.emplace_back(std::string(), t,
                         viewOf(0.5 + 0.05 * i, i % 2 ? Angle::degrees(75.0) : Angle::radians(1.1), 0.2 * i, -0.1 * i));
  return records;
}

SeeklineArea areaOf(int64_t start, int64_t end) {
  return SeeklineArea("seeklineArea" + std::to_string(start), recordsOf(start, end));
}

QString footageFile(const char* name) { return QDir(testing::testHome()).filePath(name); }

std::string databaseOf(const QString& footage) { return util::PathResolver::getSeeklineDatabasePath(footage); }

std::string sqlite(const QString& footage, const std::string& command) {
  bool ok = false;
  const std::string out = testing::runTool({"sqlite3", databaseOf(footage), command}, ok);
  EXPECT_TRUE(ok) << command << ": " << out;
  return out;
}

void preview(const QString& path) {
  PreviewFilePath request;
  if (!path.isEmpty()) request.paths = QStringList{path};
  request.name = path;
  AtelierApplication::instance()->setCurrentPreview(request);
}

// A footage unit registered with the application: its project, saved into
// its own project file by its group.
struct Footage {
  explicit Footage(const char* name) : path(footageFile(name)), project(std::make_shared<ProjectSettings>()) {
    testing::writeFile(path, "not a camera file");
    project->timelineSettings()->duration = 20000;
    project->timelineSettings()->trim_end = 20000;
    group = std::make_shared<SourceGroup>();
    group->addPath(path);
    group->setGroupPath(path);
    group->setProjectSettings(project);
    AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(path, group);
  }
  ~Footage() {
    preview(QString());
    AtelierApplication::instance()->sourceGroupManager()->clear();
  }
  QString projectFile() const { return util::PathResolver::getProjectFileFor(path); }
  std::string rowsById() const {
    return sqlite(path, "SELECT databaseid,count(*) FROM seekline_areas GROUP BY databaseid ORDER BY databaseid;");
  }
  SeeklineAreaTrack::Areas areas() const { return project->timelineSettings()->recording.seeklineAreaTrack.areas(); }

  QString path;
  std::shared_ptr<ProjectSettings> project;
  std::shared_ptr<SourceGroup> group;
};

bool sameView(const CameraTransform& a, const CameraTransform& b) {
  return a.distance == b.distance && a.fov.value == b.fov.value && a.fov.inDegrees == b.fov.inDegrees &&
         a.pan.value == b.pan.value && a.tilt.value == b.tilt.value && a.roll.value == b.roll.value;
}

TEST(SeeklineAreaStoreTest, CameraAtRecordsBetweenThemAndOutside) {
  const SeeklineArea area = areaOf(0, 2000);
  ASSERT_EQ(area.records.size(), 5u);
  for (const KeyFrame& record : area.records)
    EXPECT_TRUE(sameView(area.transformAt(record.time), record.transform)) << record.time;
  // Halfway: the transition between the two records.
  const Transition between(std::string(), std::make_shared<KeyFrame>(area.records[1]),
                           std::make_shared<KeyFrame>(area.records[2]));
  EXPECT_TRUE(sameView(area.transformAt(750), between.transformAt(750)));
  EXPECT_NE(area.transformAt(750).pan.value, area.records[1].transform.pan.value);
  for (const int64_t t : {int64_t(-1), int64_t(2001)}) {
    const CameraTransform outside = area.transformAt(t);
    EXPECT_EQ(outside.distance, 0.6) << t;
    EXPECT_EQ(outside.fov.value, 75.0) << t;
    EXPECT_NE(outside.fov.inDegrees, 0) << t;
  }
}

TEST(SeeklineAreaStoreTest, SavedOnceInTheFootagesDatabaseAndReadBack) {
  Footage clip("saved.corv");
  preview(clip.path);
  clip.project->addSeeklineArea(areaOf(0, 2000));
  clip.project->addSeeklineArea(areaOf(5000, 6000));
  const SeeklineAreaTrack::Areas areas = clip.areas();
  ASSERT_EQ(areas.size(), 2u);
  const int first = areas[0]->database_id;
  const int second = areas[1]->database_id;

  ASSERT_TRUE(clip.group->saveProjectSettings());
  ASSERT_TRUE(clip.group->saveProjectSettings());
  EXPECT_EQ(clip.rowsById(), std::to_string(first) + "|5\n" + std::to_string(second) + "|3");

  // The project file: each area with its five attributes and its two ends.
  bool ok = false;
  const std::string form = testing::runPython(
      "import sys, xml.etree.ElementTree as ET\n"
      "for a in ET.parse(sys.argv[1]).getroot().iter('seekline_area'):\n"
      "    print(','.join(sorted(a.attrib)), a.get('id'), a.get('start_time'), a.get('end_time'),\n"
      "          a.get('database_id'), a.get('source_path') == sys.argv[2], [k.get('time') for k in a])\n",
      {clip.projectFile().toStdString(), clip.path.toStdString()}, ok);
  ASSERT_TRUE(ok) << form;
  EXPECT_EQ(form, "database_id,end_time,id,source_path,start_time seeklineArea0 0 2000 " + std::to_string(first) +
                      " True ['0', '2000']\n"
                      "database_id,end_time,id,source_path,start_time seeklineArea5000 5000 6000 " +
                      std::to_string(second) + " True ['5000', '6000']\n");

  // Reading the project takes the records from the database.
  ProjectSettings back;
  ASSERT_EQ(back.loadFromFile(clip.projectFile()), ProjectSettings::kReadOk);
  const SeeklineAreaTrack::Areas read = back.timelineSettings()->recording.seeklineAreaTrack.areas();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0]->source_path, clip.path.toStdString());
  ASSERT_EQ(read[0]->records.size(), 5u);
  ASSERT_EQ(read[1]->records.size(), 3u);
  for (size_t i = 0; i < 5; ++i) {
    const CameraTransform& saved = areas[0]->records[i].transform;
    const CameraTransform& loaded = read[0]->records[i].transform;
    EXPECT_EQ(read[0]->records[i].time, areas[0]->records[i].time);
    EXPECT_EQ(loaded.fov.inDegrees, 0);
    EXPECT_EQ(loaded.fov.value, static_cast<double>(static_cast<float>(SeeklineDB::storedValue(saved.fov.toRadians()))));
    EXPECT_EQ(loaded.pan.value, static_cast<double>(static_cast<float>(SeeklineDB::storedValue(saved.pan.value))));
  }
  EXPECT_TRUE(sameView(read[0]->transformAt(1000), read[0]->records[2].transform));
}

TEST(SeeklineAreaStoreTest, LoadedIdsRaiseTheNextId) {
  const int before = SeeklineArea::lastDatabaseId();
  ProjectSettings project;
  project.addSeeklineArea(areaOf(0, 1000));
  project.addSeeklineArea(areaOf(3000, 4000));
  const SeeklineAreaTrack::Areas areas = project.timelineSettings()->recording.seeklineAreaTrack.areas();
  areas[0]->database_id = 7;
  areas[1]->database_id = 3;
  const QString file = footageFile("ids.corprj");
  ASSERT_TRUE(project.saveToFile(file));
  ProjectSettings loaded;
  ASSERT_EQ(loaded.loadFromFile(file), ProjectSettings::kReadOk);
  // A fresh process (as CTest runs each test) has handed out two ids so far.
  const int expected = std::max(before + 2, 7) + 1;
  EXPECT_EQ(areaOf(6000, 7000).database_id, expected);
  if (before == 0) { EXPECT_EQ(expected, 8); }
}

TEST(SeeklineAreaStoreTest, RemovalDeletesTheAreasRowsOnly) {
  Footage clip("removed.corv");
  preview(clip.path);
  clip.project->addSeeklineArea(areaOf(0, 2000));
  clip.project->addSeeklineArea(areaOf(5000, 6000));
  ASSERT_TRUE(clip.group->saveProjectSettings());
  const int kept = clip.areas()[1]->database_id;

  // An unknown id opens no database at all: another footage without one
  // keeps having none.
  const QString other = footageFile("untouched.corv");
  preview(other);
  clip.project->deleteSeeklineArea("seeklineArea42");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(databaseOf(other))));
  EXPECT_EQ(clip.areas().size(), 2u);

  preview(clip.path);
  clip.project->deleteSeeklineArea("seeklineArea0");
  ASSERT_EQ(clip.areas().size(), 1u);
  EXPECT_EQ(clip.rowsById(), std::to_string(kept) + "|3");
}

TEST(SeeklineAreaStoreTest, UnreadableKeyFrameEndsTheTrackThere) {
  QDomDocument document;
  ASSERT_TRUE(document.setContent(QStringLiteral(
      "<seekline_areas>"
      "<seekline_area id='a' start_time='0' end_time='10' database_id='1' source_path=''>"
      "<keyframe id='' time='0'/><keyframe id='' time='10'/></seekline_area>"
      "<seekline_area id='b' start_time='20' end_time='30' database_id='2' source_path=''>"
      "<keyframe id='' time='20'/><!-- not a key frame --><keyframe id='' time='30'/></seekline_area>"
      "<seekline_area id='c' start_time='40' end_time='50' database_id='3' source_path=''/>"
      "</seekline_areas>")));
  SeeklineAreaTrack track;
  EXPECT_FALSE(track.deserialize(document.documentElement()));
  ASSERT_EQ(track.areas().size(), 1u);
  EXPECT_EQ(track.areas()[0]->id, "a");
  // A key frame starts from the default view: a missing field of view reads
  // as 75 degrees.
  EXPECT_EQ(track.areas()[0]->start_key_frame.transform.fov.value, 75.0);
}

// A batch saves every selected project while another footage is previewed:
// each project's records and "source_path" stay with its own footage.
TEST(SeeklineAreaStoreTest, ProjectSavedWhileAnotherFootageIsPreviewed) {
  Footage a("batch_a.corv");
  Footage b("batch_b.corv");
  a.project->addSeeklineArea(areaOf(0, 2000));
  const int id = a.areas()[0]->database_id;
  preview(b.path);
  ASSERT_TRUE(a.group->saveProjectSettings());
  EXPECT_EQ(a.rowsById(), std::to_string(id) + "|5");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(databaseOf(b.path))));
  testing::expectXml(a.projectFile(), {{"string(//seekline_area/@source_path)", a.path.toUtf8().constData()}});

  ProjectSettings back;
  ASSERT_EQ(back.loadFromFile(a.projectFile()), ProjectSettings::kReadOk);
  ASSERT_EQ(back.timelineSettings()->recording.seeklineAreaTrack.areas().size(), 1u);
  EXPECT_EQ(back.timelineSettings()->recording.seeklineAreaTrack.areas()[0]->records.size(), 5u);
}

}  // namespace
}  // namespace atelier
