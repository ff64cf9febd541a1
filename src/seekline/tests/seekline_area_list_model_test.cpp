// The timeline's list model of Seekline areas on the application object,
// under Qt's model checker: rows from the project's areas at their timeline
// positions (a 2x speed ramp), the bar of a tracking run, selection and
// deletion called as QML calls them (the project saved at once, the usage
// event stored in "cache.db" and read back with sqlite3), the visibility
// switch; then the bars on the real QML timeline under the X display.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "edited_footage.h"
#include "meta_data/metadata_cache.h"
#include "models/analytics/event_storage.h"
#include "models/analytics/event_tracker.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "models/timeline/play_rate_track.h"
#include "models/timeline_settings.h"
#include "seekline/seekline_area.h"
#include "seekline/seekline_area_list_model.h"
#include "utilities/path_resolver.h"
#include "widgets/timeline/ruler.h"
#include "widgets/timeline/timeline_quick_widget.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using Model = SeeklineAreaListModel;

SeeklineArea areaOf(int64_t start, int64_t end) {
  std::vector<KeyFrame> records;
  for (int64_t t = start; t <= end; t += 500) records.emplace_back(std::string(), t, defaultCameraTransform());
  return SeeklineArea("seeklineArea" + std::to_string(start), records);
}

std::string sqlite(const std::string& file, const std::string& command) {
  bool ok = false;
  const std::string out = testing::runTool({"sqlite3", file, command}, ok);
  EXPECT_TRUE(ok) << command << ": " << out;
  return out;
}

int deletedEvents() {
  return std::stoi(sqlite(EventTracker::instance().storage().path(),
                          "SELECT count(*) FROM events WHERE data LIKE '%\"seekline_deleted\"%';"));
}

// The selected flag of every row.
std::vector<bool> selection(const Model& model) {
  std::vector<bool> flags;
  for (int row = 0; row < model.rowCount(); ++row)
    flags.push_back(model.data(model.index(row), Model::SelectedRole).toBool());
  return flags;
}

class SeeklineModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qRegisterMetaType<QVector<int>>();
    stage = std::make_unique<testing::EditedFootage>(20000);
    project = stage->project;
    // Source 0 .. 4000 ms at twice the speed: 2000 ms on the timeline.
    project->stitchingPrefs()->setPlayRateTrack(std::make_shared<play_rate::SrcTimePlayRateTrack>());
    project->stitchingPrefs()->playRateTrack()->addItem({0, 4000}, play_rate::doubleRate());
    project->addSeeklineArea(areaOf(1000, 3000));  // timeline 500 .. 1500
    project->addSeeklineArea(areaOf(6000, 8000));  // timeline 4000 .. 6000
    model = std::make_unique<Model>();
    tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  void TearDown() override {
    tester.reset();
    model.reset();
    stage.reset();
  }
  QVariant data(int row, int role) const { return model->data(model->index(row), role); }
  QString idOf(int row) const { return data(row, Model::AreaIdRole).toString(); }

  std::unique_ptr<testing::EditedFootage> stage;
  std::shared_ptr<ProjectSettings> project;
  std::unique_ptr<Model> model;
  std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(SeeklineModelTest, RowsAtTheAreasTimelinePositions) {
  const QHash<int, QByteArray> roles = model->roleNames();
  EXPECT_EQ(roles, (QHash<int, QByteArray>{
                       {256, "StartTime"}, {257, "EndTime"}, {258, "TrackStatus"}, {259, "Selected"}, {260, "AreaId"}}));
  EXPECT_TRUE(model->visible());
  EXPECT_EQ(model->rowCount(), 0);
  model->refreshFromTrack(*project->seeklineAreaTrack());
  ASSERT_EQ(model->rowCount(), 2);
  const struct {
    qlonglong start, end, sourceStart, sourceEnd;
    const char* id;
  } expected[] = {{500, 1500, 1000, 3000, "seeklineArea1000"}, {4000, 6000, 6000, 8000, "seeklineArea6000"}};
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(data(row, 256).toLongLong(), expected[row].start) << row;
    EXPECT_EQ(data(row, 257).toLongLong(), expected[row].end) << row;
    EXPECT_EQ(data(row, 258).toInt(), 1) << row;
    EXPECT_FALSE(data(row, 259).toBool()) << row;
    EXPECT_EQ(idOf(row), expected[row].id) << row;
    EXPECT_EQ(model->rows()[row].sourceStart, expected[row].sourceStart) << row;
    EXPECT_EQ(model->rows()[row].sourceEnd, expected[row].sourceEnd) << row;
  }
  EXPECT_FALSE(data(0, 261).isValid());

  // Invisible: no rows, and a rebuild request changes nothing; visible
  // again: the project's areas.
  QSignalSpy visibleSignal(model.get(), &Model::visibleStatusChanged);
  model->setVisible(false);
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_FALSE(model->property("visible").toBool());
  QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
  QMetaObject::invokeMethod(model.get(), "ResetModel");
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(model->rowCount(), 0);
  model->setVisible(true);
  EXPECT_EQ(model->rowCount(), 2);
  QMetaObject::invokeMethod(model.get(), "ResetModel");
  EXPECT_EQ(model->rowCount(), 2);
  EXPECT_EQ(visibleSignal.count(), 0);
  // An observer's notice resets the model.
  resets.clear();
  static_cast<Observer*>(model.get())->update("changed", 0);
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(model->rowCount(), 2);
}

TEST_F(SeeklineModelTest, RunningBarGrowsAlone) {
  model->setVisible(true);
  model->OnAddSeeklineArea(12000);
  ASSERT_EQ(model->rowCount(), 3);
  EXPECT_EQ(data(2, Model::StartTimeRole).toLongLong(), 12000);
  EXPECT_EQ(data(2, Model::EndTimeRole).toLongLong(), 12000);
  EXPECT_EQ(data(2, Model::TrackStatusRole).toInt(), 0);
  EXPECT_TRUE(idOf(2).isEmpty());
  QSignalSpy grew(model.get(), &Model::updateTrackProcess);
  QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
  for (const qlonglong t : {12040, 12080}) {
    model->updateRunningBar(t);
    EXPECT_EQ(data(2, Model::EndTimeRole).toLongLong(), t);
  }
  EXPECT_EQ(grew.count(), 2);
  for (const auto& signal : changed) {
    EXPECT_EQ(signal[0].toModelIndex().row(), 2);
    EXPECT_EQ(signal[1].toModelIndex().row(), 2);
  }
  EXPECT_EQ(data(1, Model::EndTimeRole).toLongLong(), 6000);
  EXPECT_EQ(data(2, Model::StartTimeRole).toLongLong(), 12000);
  // The run ends too short: the rebuild drops the provisional bar.
  model->refreshFromTrack(*project->seeklineAreaTrack());
  EXPECT_EQ(model->rowCount(), 2);
  // Without a project nothing is added or stretched.
  testing::EditedFootage::preview(QString());
  model->OnAddSeeklineArea(13000);
  model->updateRunningBar(13040);
  EXPECT_EQ(model->rowCount(), 2);
  EXPECT_EQ(grew.count(), 2);
}

TEST_F(SeeklineModelTest, SelectionAsQmlAsksForIt) {
  model->setVisible(true);
  ASSERT_EQ(model->rowCount(), 2);
  QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
  const struct {
    const char* what;
    const char* method;
    QString area;
    int pos;
    std::vector<bool> selected;
    std::vector<int> changedRows;
  } cases[] = {
      {"select the first bar", "SeletecdSeeklineArea", idOf(0), 0, {true, false}, {0}},
      {"select the second bar", "SeletecdSeeklineArea", idOf(1), 0, {false, true}, {0, 1}},
      {"a click inside the selected bar", "ChangeSeeklineAreaSelectStatus", {}, 4500, {false, true}, {}},
      {"a click on its end", "ChangeSeeklineAreaSelectStatus", {}, 6000, {false, true}, {}},
      {"a click outside it", "ChangeSeeklineAreaSelectStatus", {}, 1000, {false, false}, {1}},
      {"a click with nothing selected", "ChangeSeeklineAreaSelectStatus", {}, 1000, {false, false}, {}},
  };
  for (const auto& c : cases) {
    changed.clear();
    const bool called = c.area.isNull() ? QMetaObject::invokeMethod(model.get(), c.method, Q_ARG(int, c.pos))
                                        : QMetaObject::invokeMethod(model.get(), c.method, Q_ARG(QString, c.area));
    ASSERT_TRUE(called) << c.what;
    EXPECT_EQ(selection(*model), c.selected) << c.what;
    std::vector<int> rows;
    for (const auto& signal : changed) {
      rows.push_back(signal[0].toModelIndex().row());
      EXPECT_EQ(signal[2].value<QVector<int>>(), QVector<int>{Model::SelectedRole}) << c.what;
    }
    EXPECT_EQ(rows, c.changedRows) << c.what;
  }
}

TEST_F(SeeklineModelTest, DeletionSavesTheProjectAndRecordsIt) {
  model->setVisible(true);
  CorvanaAtelier::commitProjectChange(false);  // the records reach the footage's database
  const std::string database = util::PathResolver::getSeeklineDatabasePath(stage->footage);
  const int firstId = project->seeklineAreaTrack()->areas()[0]->database_id;
  const int secondId = project->seeklineAreaTrack()->areas()[1]->database_id;
  EXPECT_EQ(sqlite(database, "SELECT count(DISTINCT databaseid) FROM seekline_areas;"), "2");
  const int eventsBefore = deletedEvents();

  ASSERT_TRUE(QMetaObject::invokeMethod(model.get(), "DeleteSeeklineArea", Q_ARG(QString, idOf(1))));
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(idOf(0), "seeklineArea1000");
  testing::expectXml(stage->projectFile, {{"count(//seekline_areas/seekline_area)", "1"},
                                          {"string(//seekline_area/@id)", "seeklineArea1000"}});
  EXPECT_EQ(sqlite(database, "SELECT DISTINCT databaseid FROM seekline_areas;"), std::to_string(firstId));
  EXPECT_EQ(deletedEvents(), eventsBefore + 1);
  EXPECT_EQ(sqlite(database, "SELECT count(*) FROM seekline_areas WHERE databaseid = " + std::to_string(secondId) + ";"),
            "0");

  // The Delete key's way: every selected bar.
  ASSERT_TRUE(QMetaObject::invokeMethod(model.get(), "SeletecdSeeklineArea", Q_ARG(QString, idOf(0))));
  ASSERT_TRUE(QMetaObject::invokeMethod(model.get(), "DeleteSeletecdSeeklineArea"));
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_TRUE(project->seeklineAreaTrack()->areas().empty());
  testing::expectXml(stage->projectFile, {{"count(//seekline_areas/seekline_area)", "0"}});
  EXPECT_EQ(sqlite(database, "SELECT count(*) FROM seekline_areas;"), "0");
  EXPECT_EQ(deletedEvents(), eventsBefore + 2);
  // Nothing selected: nothing deleted, nothing recorded.
  ASSERT_TRUE(QMetaObject::invokeMethod(model.get(), "DeleteSeletecdSeeklineArea"));
  EXPECT_EQ(deletedEvents(), eventsBefore + 2);
  // An id the project does not have still commits and is recorded.
  ASSERT_TRUE(QMetaObject::invokeMethod(model.get(), "DeleteSeeklineArea", Q_ARG(QString, "seeklineArea42")));
  EXPECT_EQ(deletedEvents(), eventsBefore + 3);
  testing::expectXml(stage->projectFile, {{"count(//seekline_areas/seekline_area)", "0"}});
  // Without a project nothing happens.
  testing::EditedFootage::preview(QString());
  ASSERT_TRUE(QMetaObject::invokeMethod(model.get(), "DeleteSeeklineArea", Q_ARG(QString, "seeklineArea42")));
  EXPECT_EQ(deletedEvents(), eventsBefore + 3);
}

// The bars on the QML timeline of a synthcam clip.
class SeeklineTimelineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clip_ = QDir(testing::testHome()).filePath("seekline_scene.corv");
    std::string output;
    ASSERT_TRUE(testing::EditedFootage::makeSceneClip(SYNTHCAM_PROGRAM, clip_, output)) << output;
  }
  static void TearDownTestSuite() { MetadataCache::instance().clear(); }

  void SetUp() override {
    const int64_t duration = MetadataCache::instance().getMetadata(clip_, true)->GetDurationMs();
    ASSERT_GT(duration, 5000);
    stage = std::make_unique<testing::EditedFootage>(duration, clip_);
    project = stage->project;
    project->stitchingPrefs()->setPlayRateTrack(std::make_shared<play_rate::SrcTimePlayRateTrack>());
    project->stitchingPrefs()->playRateTrack()->addItem({0, 2000}, play_rate::doubleRate());
    project->addSeeklineArea(areaOf(1000, 2000));  // timeline 500 .. 1000
    project->addSeeklineArea(areaOf(3000, 4500));  // timeline 2000 .. 3500
    widget = std::make_unique<TimelineQuickWidget>();
    widget->resize(1200, 250);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get(), llog_testing::WaitLimitMs(5000)));
    PreviewFilePath preview;
    preview.paths = QStringList{clip_};
    preview.name = clip_;
    widget->RemoveAllClips();
    widget->bindActiveFile();
    widget->AddClip(preview);
    widget->OnTimelineZoomed(1);
    AtelierApplication::instance()->setPreviewerMode(1);
    widget->OnPreviewerModeChanged();
  }
  void TearDown() override {
    AtelierApplication::instance()->setPreviewerMode(0);
    if (HasFailure() && widget) widget->grab().save(QDir(SEEKLINE_ARTEFACT_DIR).filePath("seekline_failed.png"));
    widget.reset();
    stage.reset();
  }
  std::vector<QQuickItem*> bars() const {
    std::vector<QQuickItem*> found;
    collect(widget->rootObject(), found);
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
    return found;
  }
  static void collect(QQuickItem* from, std::vector<QQuickItem*>& found) {
    if (!from) return;
    if (from->objectName() == "seekline_area_bar" && from->isVisible()) found.push_back(from);
    for (QQuickItem* child : from->childItems()) collect(child, found);
  }
  void send(QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget.get(), &event);
  }

  static inline QString clip_;
  std::unique_ptr<testing::EditedFootage> stage;
  std::shared_ptr<ProjectSettings> project;
  std::unique_ptr<TimelineQuickWidget> widget;
};

TEST_F(SeeklineTimelineTest, BarsSpanTheirTimelineTimesAndDeleteRemovesTheSelected) {
  std::vector<QQuickItem*> shown;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = bars()).size() == 2; }, llog_testing::WaitLimitMs(3000)));
  const Ruler& ruler = *widget->ruler();
  const qlonglong spans[][2] = {{500, 1000}, {2000, 3500}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(shown[i]->x(), ruler.millisecond2PixelFloor(spans[i][0])) << i;
    EXPECT_EQ(shown[i]->width(), ruler.millisecond2PixelFloor(spans[i][1] - spans[i][0])) << i;
  }
  // The grab: the bar's translucent yellow over the clip, none beside it.
  // The scene draws (and lays its items out) on its own update timer after
  // the clip came in, later on a busy machine: wait for the frame that
  // shows the bar, as a user would look before clicking it.
  QImage picture;
  const auto pixelAt = [&](QQuickItem* bar, qreal x) {
    const QPointF p = bar->mapToScene(QPointF(x, bar->height() / 2));
    return picture.pixelColor(static_cast<int>(p.x() * picture.devicePixelRatio()),
                              static_cast<int>(p.y() * picture.devicePixelRatio()));
  };
  const auto showsBar = [&] {
    picture = widget->grab().toImage();
    if (picture.isNull()) return false;
    const QColor c = pixelAt(shown[1], shown[1]->width() / 2);
    return c.red() > 120 && c.red() > c.blue() + 60;
  };
  EXPECT_TRUE(QTest::qWaitFor(showsBar, llog_testing::WaitLimitMs(5000))) << "the timeline never drew the bar";
  ASSERT_FALSE(picture.isNull());
  const QColor inside = pixelAt(shown[1], shown[1]->width() / 2);
  EXPECT_GT(inside.red(), 120) << inside.name().toStdString();
  EXPECT_GT(inside.red(), inside.blue() + 60) << inside.name().toStdString();
  const QColor before = pixelAt(shown[1], -shown[1]->width() / 4);
  EXPECT_NE(before, inside) << before.name().toStdString();
  picture.save(QDir(SEEKLINE_ARTEFACT_DIR).filePath("seekline_bars.png"));

  // A click selects the bar; Delete removes it from the project, saved.
  const QPoint middle = shown[1]->mapToScene(QPointF(shown[1]->width() / 2, shown[1]->height() / 2)).toPoint();
  widget->activateWindow();
  widget->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return widget->hasFocus(); }, llog_testing::WaitLimitMs(3000)));
  send(QEvent::MouseMove, middle - QPoint(20, 0), Qt::NoButton);
  send(QEvent::MouseMove, middle, Qt::NoButton);
  send(QEvent::MouseButtonPress, middle, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, middle, Qt::NoButton);
  SeeklineAreaListModel* model = widget->seeklineAreaModel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 2 && model->rows()[1].selected; }, llog_testing::WaitLimitMs(3000)));
  EXPECT_FALSE(model->rows()[0].selected);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(widget.get(), &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(widget.get(), &release);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bars().size() == 1; }, llog_testing::WaitLimitMs(3000)));
  EXPECT_EQ(bars()[0]->x(), ruler.millisecond2PixelFloor(500));
  ASSERT_EQ(project->seeklineAreaTrack()->areas().size(), 1u);
  EXPECT_EQ(project->seeklineAreaTrack()->areas()[0]->id, "seeklineArea1000");
  testing::expectXml(stage->projectFile, {{"count(//seekline_areas/seekline_area)", "1"}});
}

}  // namespace
}  // namespace atelier
