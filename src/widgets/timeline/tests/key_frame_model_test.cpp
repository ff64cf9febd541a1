// The key-frame strip's model under Qt's model checker (fatal mode) through
// every edit: rows and roles, the selection through the model, add, paste,
// delete, drag and drop, with the project saved by a stand-in main window's
// commit and read back from disk with xmllint.
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "edited_footage.h"
#include "models/analytics/event_storage.h"
#include "models/analytics/event_tracker.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "models/timeline/play_rate_track.h"
#include "models/timeline_settings.h"
#include "seekline/seekline_area.h"
#include "widgets/timeline/key_frame_model.h"
#include "widgets/timeline/ruler.h"

namespace atelier {
namespace {

CameraTransform viewOf(double distance, double fovDegrees, double panDegrees) {
  CameraTransform t;
  t.distance = distance;
  t.fov = Angle::degrees(fovDegrees);
  t.pan = Angle::degrees(panDegrees);
  return t;
}

// The project's speed-ramp track, made on first use.
play_rate::SrcTimePlayRateTrack& rampTrack(ProjectSettings& project) {
  const auto prefs = project.stitchingPrefs();
  if (!prefs->playRateTrack())
    prefs->setPlayRateTrack(std::make_shared<play_rate::SrcTimePlayRateTrack>());
  return *prefs->playRateTrack();
}

// The model with its commits counted; each still goes to the main window.
class CountingModel : public KeyFrameModel {
 public:
  using KeyFrameModel::KeyFrameModel;
  int commits = 0;

 protected:
  void commitChange() override {
    ++commits;
    KeyFrameModel::commitChange();
  }
};

// A footage file previewed with its project, and the main window that saves
// the project file on every commit.
class KeyFrameModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage = std::make_unique<testing::EditedFootage>(60000);
    project = stage->project;
    path = stage->projectFile;
    ruler.applyZoomLevel(1);
    model.setProjectSettings(project);
  }
  void TearDown() override { stage.reset(); }
  static AtelierApplication* app() { return AtelierApplication::instance(); }

  // Key frames at source times (as the project file stores them).
  void addKeyFrames(std::initializer_list<std::pair<const char*, int64_t>> frames) {
    for (const auto& [id, time] : frames)
      project->timelineSettings()->recording.addKeyFrame(
          KeyFrame(id, time, defaultCameraTransform()));
    model.resetFromProject();
  }
  QString name(int row) const {
    return model.data(model.index(row, 0), KeyFrameModel::NameRole).toString();
  }
  int type(int row) const {
    return model.data(model.index(row, 0), KeyFrameModel::TypeRole).toInt();
  }
  qint64 start(int row) const {
    return model.data(model.index(row, 0), KeyFrameModel::StartRole).toLongLong();
  }
  qint64 end(int row) const {
    return model.data(model.index(row, 0), KeyFrameModel::EndRole).toLongLong();
  }
  QColor color(int row) const {
    return model.data(model.index(row, 0), KeyFrameModel::ColorRole).value<QColor>();
  }
  QStringList names() const {
    QStringList list;
    for (int r = 0; r < model.rowCount(); ++r) list << name(r);
    return list;
  }
  int64_t storedTime(const char* id) const {
    return project->timelineSettings()->recording.keyFrameTrack.keyFrame(id).time;
  }

  std::unique_ptr<testing::EditedFootage> stage;
  std::shared_ptr<ProjectSettings> project;
  Ruler ruler;
  CountingModel model{&ruler};
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
  QString path;
  const int& commits = model.commits;
};

TEST_F(KeyFrameModelTest, RowsAndRolesAtTwoZoomLevels) {
  // 2000..4000 ms of source at double rate: played time runs half as long
  // there, so positions are pixels of played time.
  rampTrack(*project).addItem({2000, 4000}, play_rate::doubleRate());
  for (int level : {1, 7}) {
    ruler.applyZoomLevel(level);
    project->clearKeyFrames();
    model.resetFromProject();
    EXPECT_EQ(model.rowCount(), 0) << level;
    addKeyFrames({{"a", 1000}});
    ASSERT_EQ(model.rowCount(), 1) << level;
    EXPECT_EQ(name(0), "a");
    addKeyFrames({{"b", 3000}, {"c", 5000}});
    ASSERT_EQ(model.rowCount(), 5) << level;
    EXPECT_EQ(names(), (QStringList{"a", "a-b", "b", "b-c", "c"}));
    const int64_t played[] = {1000, 2500, 4000};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(project->toPlayedTime(std::array<int64_t, 3>{1000, 3000, 5000}[i]), played[i]);
      EXPECT_EQ(start(2 * i), ruler.millisecond2PixelFloor(played[i])) << level << " " << i;
      EXPECT_EQ(end(2 * i), start(2 * i));
      EXPECT_EQ(type(2 * i), 0);
      EXPECT_EQ(model.data(model.index(2 * i, 0), KeyFrameModel::HeightRole).toInt(), 8);
      EXPECT_EQ(model.data(model.index(2 * i, 0), KeyFrameModel::RadiusRole).toInt(), 4);
      EXPECT_EQ(color(2 * i), QColor(112, 112, 112, 255));
    }
    for (int line : {1, 3}) {
      EXPECT_EQ(type(line), 1);
      EXPECT_EQ(start(line), start(line - 1));
      EXPECT_EQ(end(line), start(line + 1));
      EXPECT_EQ(model.data(model.index(line, 0), KeyFrameModel::HeightRole).toInt(), 2);
      EXPECT_EQ(model.data(model.index(line, 0), KeyFrameModel::RadiusRole).toInt(), 0);
    }
  }
  EXPECT_FALSE(model.data(model.index(0, 0), Qt::DisplayRole).isValid());
  EXPECT_FALSE(model.index(0, 1).isValid());
  EXPECT_FALSE(model.index(5, 0).isValid());
  EXPECT_EQ(model.index(0, 0).internalId(), static_cast<quintptr>(-1));
  const auto roles = model.roleNames();
  EXPECT_EQ(roles.value(257), "name");
  EXPECT_EQ(roles.value(263), "color");
  EXPECT_EQ(roles.size(), 7);
  EXPECT_EQ(commits, 0);
}

TEST_F(KeyFrameModelTest, SelectionThroughTheModel) {
  addKeyFrames({{"a", 1000}, {"b", 2000}, {"c", 3000}});
  QSignalSpy selected(&model, &KeyFrameModel::keyframeSelected);
  QSignalSpy single(&model, &KeyFrameModel::singleSelected);
  QSignalSpy colours(&model, &QAbstractItemModel::dataChanged);
  EXPECT_TRUE(model.isSingleSelected());

  model.setSelected("b-c");
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected[0][0].value<QSet<QString>>(), QSet<QString>{"b-c"});
  EXPECT_EQ(selected[0][1].value<int64_t>(), 2000);  // a line reports its left point
  EXPECT_EQ(AtelierApplication::instance()->selectedKeyFrames(), QSet<QString>{"b-c"});
  ASSERT_EQ(colours.count(), 1);
  EXPECT_EQ(colours[0][0].toModelIndex().row(), 0);
  EXPECT_EQ(colours[0][1].toModelIndex().row(), 4);
  EXPECT_EQ(colours[0][2].value<QVector<int>>(), QVector<int>{263});
  EXPECT_EQ(color(3), QColor(255, 209, 0, 255));

  model.setSelected("a");
  model.addSelected("c");
  EXPECT_FALSE(model.isSingleSelected());
  EXPECT_EQ(model.selectedKeyframes(), (QSet<QString>{"a", "c"}));
  model.selectSection("b");  // anchored at c: b and c
  EXPECT_EQ(model.selectedKeyframes(), (QSet<QString>{"b", "c"}));
  EXPECT_EQ(single.count(), 4);  // after every change, so the Copy item follows

  // A name that is no row changes nothing and tells nobody.
  for (const char* stale : {"gone", "a_substitute", ""}) {
    model.setSelected(stale);
    model.addSelected(stale);
    model.selectSection(stale);
  }
  EXPECT_EQ(model.selectedKeyframes(), (QSet<QString>{"b", "c"}));
  EXPECT_EQ(single.count(), 4);
  EXPECT_EQ(selected.count(), 4);

  model.clearSelected();
  EXPECT_TRUE(model.selectedKeyframes().isEmpty());
  EXPECT_TRUE(AtelierApplication::instance()->selectedKeyFrames().isEmpty());
  EXPECT_EQ(selected.last()[1].value<int64_t>(), 0);
  EXPECT_EQ(single.count(), 5);
}

TEST_F(KeyFrameModelTest, AddAndPaste) {
  QSignalSpy changed(&model, &KeyFrameModel::keyframesChanged);
  EXPECT_TRUE(model.canAddKeyFrameAt(0));
  EXPECT_FALSE(model.canAddKeyFrameAt(-1));
  model.addKeyFrameAt(1000, QString());
  model.addKeyFrameAt(3010, QString());
  EXPECT_EQ(names(), (QStringList{"point0", "point0-point1", "point1"}));
  EXPECT_EQ(model.selectedKeyframes(), QSet<QString>{"point1"});
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(commits, 2);
  // The view the player shows now, at the time of its pixel.
  const KeyFrame added = project->keyFrameTrack().keyFrame("point1");
  EXPECT_EQ(added.time, 3000);
  EXPECT_EQ(added.transform.distance, CorvanaAtelier::currentCameraTransform().distance);
  EXPECT_EQ(added.transform.fov.toRadians(),
            CorvanaAtelier::currentCameraTransform().fov.toRadians());

  // Taken: any time on a key frame's pixel; a line's end does not count.
  EXPECT_FALSE(model.canAddKeyFrameAt(3019));
  EXPECT_FALSE(model.canAddKeyFrameAt(1000));
  EXPECT_TRUE(model.canAddKeyFrameAt(3020));
  EXPECT_FALSE(model.canAddKeyFrameAt(-5));
  // Two key frames on one pixel are both shown.
  addKeyFrames({{"twin", 1010}});
  EXPECT_EQ(model.rowCount(), 5);

  // Paste: the copied key frame's view; a source that is gone gives the
  // default view. The first free name is taken.
  project->updateKeyFrame("point0", viewOf(0.3, 120, -30));
  model.addKeyFrameAt(5000, "point0");
  const KeyFrame pasted = project->keyFrameTrack().keyFrame("point2");
  EXPECT_EQ(pasted.time, 5000);
  EXPECT_EQ(pasted.transform.distance, 0.3);
  EXPECT_EQ(pasted.transform.fov.toRadians(), Angle::degrees(120).toRadians());
  model.addKeyFrameAt(7000, "no-such");
  EXPECT_EQ(project->keyFrameTrack().keyFrame("point3").transform.distance,
            defaultCameraTransform().distance);

  bool ok = false;
  EXPECT_EQ(
      testing::runTool(
          {"xmllint", "--xpath", "string(//keyframe[@id='point2']/@time)", path.toStdString()}, ok),
      "5000");
  EXPECT_TRUE(ok);
}

TEST_F(KeyFrameModelTest, AddSnapsToThePixelGrid) {
  ruler.setTickInterval(10);
  ruler.setTickTimeFactor(1.0);  // 10 px a second
  model.addKeyFrameAt(1234, QString());
  EXPECT_EQ(project->keyFrameTrack().keyFrame("point0").time, ruler.pixel2Millisecond(12));
  EXPECT_EQ(project->keyFrameTrack().keyFrame("point0").time, 1200);
}

TEST_F(KeyFrameModelTest, DeleteSelection) {
  addKeyFrames({{"a", 1000}, {"b", 2000}, {"c", 3000}});
  AtelierApplication::instance()->setCopiedKeyFrame("b");
  EventStorage& storage = EventTracker::instance().storage();
  const int events = storage.count();

  model.deleteSelected();  // nothing selected: still recorded, rebuilt and saved
  EXPECT_EQ(storage.count(), events + 1);
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(model.rowCount(), 5);

  model.setSelected("b");
  model.addSelected("c");
  QSignalSpy changed(&model, &KeyFrameModel::keyframesChanged);
  model.deleteSelected();
  EXPECT_EQ(storage.count(), events + 2);
  bool ok = false;
  const std::string record = testing::runTool(
      {"sqlite3", storage.path(), "SELECT data FROM events ORDER BY id DESC LIMIT 1;"}, ok);
  EXPECT_NE(record.find("\"#event_name\":\"delete_keyframe\""), std::string::npos) << record;
  EXPECT_EQ(names(), QStringList{"a"});
  EXPECT_TRUE(model.selectedKeyframes().isEmpty());
  EXPECT_TRUE(AtelierApplication::instance()->copiedKeyFrame().isEmpty());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(commits, 2);
  const KeyFrameTrack track = project->keyFrameTrack();
  ASSERT_EQ(track.keyFrames().size(), 2u);
  EXPECT_EQ(track.keyFrames()[0]->id, KeyFrameTrack::kReservedId);
  testing::expectXml(path, {{"count(//keyframes/keyframe)", "1"}, {"string(//keyframe/@id)", "a"}});

  // A line's name is passed on and deletes nothing.
  addKeyFrames({{"d", 4000}});
  model.setSelected("a-d");
  model.deleteSelected();
  EXPECT_EQ(names(), (QStringList{"a", "a-d", "d"}));
}

TEST_F(KeyFrameModelTest, RemovalAnnouncements) {
  // The substitute point of a drag goes out as the point of rows 0, 2 or 4.
  struct Case {
    const char* what;
    uint dragTo;  // the substitute's pixel
    int removedFirst, removedLast;
    int inserted;  // -1: none
  };
  const Case cases[] = {
      {"first row", 10, 0, 1, -1},
      {"middle row", 75, 1, 3, 1},
      {"last row", 150, 3, 4, -1},
  };
  for (const Case& c : cases) {
    project->clearKeyFrames();
    addKeyFrames({{"a", 1000}, {"b", 2000}});  // pixels 50 and 100
    model.moveKeyFrame("a", c.dragTo);
    ASSERT_EQ(model.rowCount(), 5) << c.what;
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.moveKeyFrame("a", c.dragTo);  // out and in again at the same place
    ASSERT_GE(removed.count(), 1) << c.what;
    EXPECT_EQ(removed[0][1].toInt(), c.removedFirst) << c.what;
    EXPECT_EQ(removed[0][2].toInt(), c.removedLast) << c.what;
    if (c.inserted >= 0) {
      ASSERT_GE(inserted.count(), 2) << c.what;
      EXPECT_EQ(inserted[0][1].toInt(), c.inserted) << c.what;
      EXPECT_EQ(inserted[0][2].toInt(), c.inserted) << c.what;
    }
    EXPECT_EQ(model.rowCount(), 5) << c.what;
  }
}

TEST_F(KeyFrameModelTest, DragShowsASubstituteAndDropMovesAndSaves) {
  addKeyFrames({{"a", 1000}, {"b", 2000}, {"c", 3000}});  // pixels 50, 100, 150
  model.setSelected("b");
  model.moveKeyFrame("b", 125);
  EXPECT_EQ(names(), (QStringList{"a", "a-b", "b", "b-b_substitute", "b_substitute",
                                  "b_substitute-c", "c"}));
  EXPECT_EQ(type(4), 2);
  EXPECT_EQ(start(4), 125);
  EXPECT_EQ(color(4), QColor(255, 209, 0, 89));
  EXPECT_EQ(model.data(model.index(4, 0), KeyFrameModel::HeightRole).toInt(), 8);
  EXPECT_TRUE(model.selectedKeyframes().isEmpty());  // a drag step resets the selection
  model.moveKeyFrame("b", 20);                       // past a: one substitute still, now first
  EXPECT_EQ(names(), (QStringList{"b_substitute", "b_substitute-a", "a", "a-b", "b", "b-c", "c"}));
  EXPECT_EQ(storedTime("b"), 2000);  // the project changes only on the drop

  QSignalSpy changed(&model, &KeyFrameModel::keyframesChanged);
  QSignalSpy refused(&model, &KeyFrameModel::showMoveKeyFrameErrorMessageBox);
  const int before = commits;
  model.endMoveKeyFrame("b", 130);  // 2600 ms
  EXPECT_EQ(refused.count(), 0);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(names(), (QStringList{"a", "a-b", "b", "b-c", "c"}));
  EXPECT_EQ(start(2), 130);
  EXPECT_EQ(storedTime("b"), 2600);
  EXPECT_EQ(model.selectedKeyframes(), QSet<QString>{"b"});
  // Saved after the project changed (not only by the drag steps before).
  EXPECT_GE(commits, before + 2);
  testing::expectXml(path, {{"string(//keyframe[@id='b']/@time)", "2600"}});
}

TEST_F(KeyFrameModelTest, DropInsideASeeklineAreaIsRefused) {
  addKeyFrames({{"a", 1000}, {"b", 4000}});
  std::vector<KeyFrame> records;
  for (int64_t t = 2000; t <= 3000; t += 500) records.emplace_back("", t, defaultCameraTransform());
  project->addSeeklineArea(SeeklineArea("seeklineArea2000", records));
  QSignalSpy refused(&model, &KeyFrameModel::showMoveKeyFrameErrorMessageBox);
  model.moveKeyFrame("b", 125);
  const int before = commits;
  model.endMoveKeyFrame("b", 125);  // 2500 ms: inside
  EXPECT_EQ(refused.count(), 1);
  EXPECT_EQ(storedTime("b"), 4000);
  EXPECT_EQ(names(), (QStringList{"a", "a-b", "b"}));
  EXPECT_EQ(start(2), 200);
  EXPECT_EQ(commits, before);
  model.endMoveKeyFrame("b", 150);  // 3000 ms: the area's end is inside too
  EXPECT_EQ(refused.count(), 2);
  model.endMoveKeyFrame("b", 151);
  EXPECT_EQ(refused.count(), 2);
  EXPECT_EQ(storedTime("b"), 3020);
}

TEST_F(KeyFrameModelTest, DropCommitsWhenOnlyTheStoredTimeChanged) {
  // At 4x, source 8000 ms and 8002 ms both play at 2000 ms: the time read back
  // equals the requested one although the file's time changed.
  rampTrack(*project).addItem({0, 40000}, play_rate::rate4x());
  addKeyFrames({{"a", 1000}, {"b", 8002}});
  ASSERT_EQ(ruler.millisecond2PixelFloor(project->keyFrameTrack().keyFrame("b").time), 100);
  model.endMoveKeyFrame("b", 100);  // 2000 ms
  EXPECT_EQ(project->keyFrameTrack().keyFrame("b").time, 2000);
  EXPECT_EQ(storedTime("b"), 8000);
  EXPECT_EQ(commits, 1);
  testing::expectXml(path, {{"string(//keyframe[@id='b']/@time)", "8000"}});
}

TEST_F(KeyFrameModelTest, NamesThatAreNoRowsAreIgnoredByDragAndDrop) {
  addKeyFrames({{"a", 1000}, {"b", 2000}});
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  for (const char* stale : {"gone", "a-b_substitute", ""}) {
    model.moveKeyFrame(stale, 70);
    model.endMoveKeyFrame(stale, 70);
  }
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(inserted.count(), 0);
  EXPECT_EQ(commits, 0);
  EXPECT_EQ(names(), (QStringList{"a", "a-b", "b"}));
}

TEST_F(KeyFrameModelTest, MovedFromTheDockClearAndBoundaries) {
  addKeyFrames({{"a", 1000}, {"b", 2000}});
  QSignalSpy seek(&model, &KeyFrameModel::playerShouldSeek);
  model.onKeyFrameMoved("a", 2500);
  EXPECT_EQ(names(), (QStringList{"b", "b-a", "a"}));
  ASSERT_EQ(seek.count(), 1);
  EXPECT_EQ(seek[0][0].value<int64_t>(), 2500);
  EXPECT_EQ(model.getLeftBoundary("a"), 0u);
  EXPECT_EQ(model.getRightBoundary("a"), 0u);  // no video previewed
  model.setSelected("a");
  model.clearAllKeyFrames();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_TRUE(model.selectedKeyframes().isEmpty());
  EXPECT_EQ(commits, 0);
  addKeyFrames({{"c", 1000}});
  model.clearRows();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(project->keyFrameTrack().keyFrames().size(), 2u);
}

}  // namespace
}  // namespace atelier
