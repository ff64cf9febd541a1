// The key-frame settings dock, its pane and the view-preset strip as real
// widgets: the time boxes' ranges and clamping, view edits (same values save
// nothing, the preset row), presets, transitions and the player's view,
// wired as the main window and the timeline panel wire them, with the project
// saved through a real main window and read back with xmllint.
#include <gtest/gtest.h>
#include <QDir>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "docks/key_frame_pane.h"
#include "docks/key_frame_settings_dock.h"
#include "edited_footage.h"
#include "knifebase/Process.h"
#include "meta_data/metadata_cache.h"
#include "models/analytics/event_storage.h"
#include "models/analytics/event_tracker.h"
#include "models/project_settings.h"
#include "models/timeline/key_frame_track.h"
#include "models/timeline_settings.h"
#include "widgets/small_controls.h"
#include "widgets/timeline/key_frame_model.h"
#include "widgets/timeline/ruler.h"
#include "llog_testing/wait_limit.h"

Q_DECLARE_METATYPE(QListWidgetItem*)

namespace atelier {
namespace {

constexpr double kPi = 3.141592653589793;

CameraTransform degreesView(double distance, double fov, double pan, double tilt, double roll) {
  CameraTransform t;
  t.distance = distance;
  t.fov = Angle::degrees(fov);
  t.pan = Angle::degrees(pan);
  t.tilt = Angle::degrees(tilt);
  t.roll = Angle::degrees(roll);
  return t;
}

// The dock with its saves counted; each still goes to the main window.
class CountingDock : public KeyFrameSettingsDock {
 public:
  using KeyFrameSettingsDock::KeyFrameSettingsDock;
  int commits = 0;

 protected:
  void commitChange() override {
    ++commits;
    KeyFrameSettingsDock::commitChange();
  }
};

std::string lastEvent() {
  bool ok = false;
  return testing::runTool({"sqlite3", EventTracker::instance().storage().path(),
                           "SELECT data FROM events ORDER BY id DESC LIMIT 1;"},
                          ok);
}

// A previewed footage file with a project of 125 s (key frames a, b, c), the
// main window that saves it, the timeline's model and the dock, connected as
// the main window and the timeline panel connect them.
class KeyFrameDockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage = std::make_unique<testing::EditedFootage>(125000);
    project = stage->project;
    path = stage->projectFile;
    auto& track = project->timelineSettings()->recording;
    track.addKeyFrame(KeyFrame("a", 10000, degreesView(0.6, 75, 90, 0, 0)));
    track.addKeyFrame(KeyFrame("b", 70000, degreesView(1.8, 75, 0, 0, 10)));
    track.addKeyFrame(KeyFrame("c", 100000, degreesView(0.5, 80, -20, 5, 0)));
    track.setTransition(Transition("b-c", 3));
    ruler.applyZoomLevel(1);
    model.setProjectSettings(project);
    model.resetFromProject();
    dock = std::make_unique<CountingDock>(&model, project);
    // The main window's and the timeline panel's connections.
    QObject::connect(dock.get(), &KeyFrameSettingsDock::keyframeParamsChanged,
                     [this](const KeyFrame& k) { project->replaceKeyFrame(k); });
    QObject::connect(dock.get(), &KeyFrameSettingsDock::transitionParamsChanged,
                     [this](const Transition& t) { project->setTransition(t); });
    QObject::connect(dock.get(), &KeyFrameSettingsDock::keyframeMoved, &model,
                     &KeyFrameModel::onKeyFrameMoved);
    dock->resize(320, 360);
    dock->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dock.get(), llog_testing::WaitLimitMs(5000)));
  }
  void TearDown() override {
    dock.reset();
    stage.reset();
  }
  static AtelierApplication* app() { return AtelierApplication::instance(); }
  // A plain click on the row, then the dock shows it (as the panel does).
  void select(const char* name) {
    model.setSelected(name);
    dock->showSelected(project, name);
  }
  KeyFramePane& pane() { return *dock->pane(); }
  QListWidget& presets() { return *pane().presets().list(); }
  KeyFrame stored(const char* id) const { return project->keyFrameTrack().keyFrame(id); }

  std::unique_ptr<testing::EditedFootage> stage;
  std::shared_ptr<ProjectSettings> project;
  Ruler ruler;
  KeyFrameModel model{&ruler};
  std::unique_ptr<CountingDock> dock;
  QString path;
};

// Spies on the dock's four spies.
struct DockSignals {
  explicit DockSignals(KeyFrameSettingsDock* dock)
      : params(dock, &KeyFrameSettingsDock::keyframeParamsChanged),
        transitions(dock, &KeyFrameSettingsDock::transitionParamsChanged),
        modes(dock, &KeyFrameSettingsDock::panoModeChanged),
        moved(dock, &KeyFrameSettingsDock::keyframeMoved) {}
  int total() const { return params.count() + transitions.count() + modes.count() + moved.count(); }
  QSignalSpy params, transitions, modes, moved;
};

TEST(ProjectionModeDockTest, StripPresetsAndClicks) {
  QWidget host;
  ProjectionModeDock strip(&host);
  QListWidget* list = strip.list();
  EXPECT_EQ(list->parent(), &host);
  EXPECT_EQ(list->objectName(), "KeyframeProjectionsListWidget");
  EXPECT_EQ(list->count(), 4);
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(list->height(), 25);
  EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(list->viewMode(), QListView::IconMode);
  const char* names[] = {"fisheye", "asteroid", "crystalball", "perspective"};
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(list->item(row)->data(Qt::UserRole + 1).toInt(), row);
    EXPECT_EQ(list->item(row)->data(Qt::UserRole + 2).toString(), names[row]);
  }
  qRegisterMetaType<QListWidgetItem*>();
  QSignalSpy changed(&strip, &ProjectionModeDock::ProjectionChanged);
  EventStorage& storage = EventTracker::instance().storage();
  const int events = storage.count();
  strip.setCurrentMode(2);
  strip.clearSelection();
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(storage.count(), events);
  EXPECT_TRUE(list->selectedItems().isEmpty());

  host.resize(200, 40);
  list->resize(200, 25);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, llog_testing::WaitLimitMs(5000)));
  for (int click = 0; click < 2; ++click) {  // also on the icon already selected
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    ASSERT_EQ(changed.count(), click + 1);
    EXPECT_EQ(changed.last()[0].value<QListWidgetItem*>(), list->item(1));
  }
  EXPECT_EQ(storage.count(), events + 2);
  const std::string record = lastEvent();
  EXPECT_NE(record.find("\"#event_name\":\"set_keyframe_param\""), std::string::npos) << record;
  EXPECT_NE(record.find("\"preset_mode\":\"asteroid\""), std::string::npos) << record;
}

TEST_F(KeyFrameDockTest, PaneShowsKeyFramesWithoutSignals) {
  DockSignals spies(dock.get());
  QSignalSpy paneMinute(&pane(), &KeyFramePane::MinuteChanged);
  QSignalSpy paneSecond(&pane(), &KeyFramePane::SecondChanged);
  QSignalSpy panePan(&pane(), &KeyFramePane::PanChanged);
  QSignalSpy paneFov(&pane(), &KeyFramePane::FovChanged);
  struct Case {
    int64_t time;
    double minute, second;
  };
  for (const Case& c : {Case{125500, 2, 5.5}, Case{3725000, 62, 5.0}, Case{59999, 0, 59.999}}) {
    pane().showKeyFrame(KeyFrame("x", c.time, degreesView(0.6, 75, 0, 0, 0)));
    EXPECT_EQ(pane().minute(), c.minute) << c.time;
    EXPECT_DOUBLE_EQ(pane().second(), c.second) << c.time;
  }
  EulerForm& form = pane().eulerForm();
  CameraTransform radians = degreesView(0.6, 75, 0, 0, 0);
  radians.pan = Angle::radians(1.5707963267948966);
  radians.fov = Angle::radians(1.3089969389957472);
  pane().showKeyFrame(KeyFrame("x", 0, radians));
  EXPECT_EQ(form.pan()->text(), "90.0");
  EXPECT_EQ(form.fov()->text(), "75.0");
  pane().showKeyFrame(KeyFrame("x", 0, degreesView(0.6, 75, 90, 0, 0)));
  EXPECT_EQ(form.pan()->text(), "90.0");

  // The preset that the view matches is highlighted; none for another view.
  pane().showKeyFrame(KeyFrame("x", 0, degreesView(1.8, 75, 0, 0, 0)));
  ASSERT_EQ(presets().selectedItems().size(), 1);
  EXPECT_EQ(presets().currentRow(), 2);
  pane().showKeyFrame(KeyFrame("x", 0, degreesView(1.8, 80, 0, 0, 0)));
  EXPECT_TRUE(presets().selectedItems().isEmpty());

  EXPECT_EQ(paneMinute.count() + paneSecond.count() + panePan.count() + paneFov.count(), 0);
  EXPECT_EQ(spies.total(), 0);
  EXPECT_EQ(dock->commits, 0);
}

TEST_F(KeyFrameDockTest, BoxLimits) {
  EulerForm& form = pane().eulerForm();
  struct Case {
    CustomDoubleSpinBox* box;
    double typed, kept;
  };
  const Case cases[] = {
      {form.fov(), 200, 179},      {form.fov(), 0, 1},
      {form.distance(), 2, 1.8},   {form.distance(), -1, 0},
      {form.pan(), 1e6, 1e6},      {form.tilt(), -1e6, -1e6},
      {form.roll(), 720.5, 720.5}, {pane().timeEditor().secondBox(), 75, 59.999},
  };
  for (const Case& c : cases) {
    c.box->setValue(c.typed);
    EXPECT_DOUBLE_EQ(c.box->value(), c.kept) << c.box->objectName().toStdString() << " " << c.typed;
  }
  EXPECT_EQ(form.distance()->singleStep(), 0.05);
  EXPECT_EQ(form.distance()->decimals(), 2);
  EXPECT_EQ(pane().timeEditor().minuteBox()->decimals(), 0);
  EXPECT_EQ(pane().timeEditor().secondBox()->decimals(), 3);
  for (QWidget* box :
       std::initializer_list<QWidget*>{form.pan(), form.fov(), pane().timeEditor().minuteBox()})
    EXPECT_EQ(box->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(KeyFrameDockTest, TimeRangesAndClamping) {
  select("b");  // 70000 ms: minute 1, second 10
  EXPECT_EQ(dock->currentIndex(), 0);
  EXPECT_TRUE(dock->isTabEnabled(0));
  EXPECT_FALSE(dock->isTabEnabled(1));
  struct Case {
    double minute, second;
    std::pair<double, double> minutes, seconds;
  };
  // A played duration of 125000 ms.
  for (const Case& c : {Case{2, 3, {0, 2}, {0, 5.0}}, Case{1, 10, {0, 1}, {0, 59.999}},
                        Case{1, 3, {0, 2}, {0, 59.999}}, Case{0, 5, {0, 2}, {0, 59.999}}}) {
    pane().setMinuteRange(0, 1000);
    pane().setSecondRange(0, 60);
    pane().setMinute(c.minute);
    pane().setSecond(c.second);
    EXPECT_EQ(dock->minuteRange(), c.minutes) << c.minute << ":" << c.second;
    EXPECT_EQ(dock->secondRange(), c.seconds) << c.minute << ":" << c.second;
  }

  select("b");
  DockSignals spies(dock.get());
  QSignalSpy seek(&model, &KeyFrameModel::playerShouldSeek);
  // Minute 3 at second 10 would pass the end: the time becomes the duration.
  dock->OnMinuteChanged(3);
  EXPECT_EQ(pane().minute(), 2);
  EXPECT_DOUBLE_EQ(pane().second(), 5.0);
  EXPECT_EQ(pane().timeEditor().secondBox()->maximum(), 5.0);
  ASSERT_EQ(spies.params.count(), 1);
  EXPECT_EQ(spies.params[0][0].value<KeyFrame>().time, 125000);
  ASSERT_EQ(spies.moved.count(), 1);
  EXPECT_EQ(spies.moved[0][0].toString(), "b");
  EXPECT_EQ(spies.moved[0][1].toUInt(), 125000u);
  EXPECT_EQ(seek.count(), 1);
  EXPECT_EQ(stored("b").time, 125000);
  EXPECT_EQ(dock->commits, 1);
  testing::expectXml(path, {{"string(//keyframe[@id='b']/@time)", "125000"}});

  // A second past the end at the last minute: the remainder of the duration.
  select("a");  // 10000 ms
  pane().setMinuteRange(0, 1000);
  pane().setMinute(2);
  dock->OnSecondChanged(30);
  EXPECT_EQ(spies.params.last()[0].value<KeyFrame>().time, 125000);
  EXPECT_EQ(pane().minute(), 2);
  EXPECT_DOUBLE_EQ(pane().second(), 5.0);
  // Before the start: the minute's start.
  pane().setMinute(0);
  dock->OnSecondChanged(-5);
  EXPECT_EQ(spies.params.last()[0].value<KeyFrame>().time, 0);
  EXPECT_EQ(pane().minute(), 0);
  EXPECT_EQ(pane().second(), 0);
  dock->OnSecondChanged(12.5);
  EXPECT_EQ(stored("a").time, 12500);
  testing::expectXml(path, {{"string(//keyframe[@id='a']/@time)", "12500"}});
  EXPECT_EQ(dock->commits, 4);
}

TEST_F(KeyFrameDockTest, ViewEditsSaveOnlyChangesAndClearThePresetButForRoll) {
  select("b");  // the crystal-ball view, rolled by 10 degrees
  ASSERT_EQ(presets().currentRow(), 2);
  DockSignals spies(dock.get());
  // The stored values typed again, in degrees: nothing.
  dock->OnFovChanged(75);
  dock->OnDistanceChanged(1.8);
  dock->OnRollChanged(10);
  dock->OnPanChanged(0);
  EXPECT_EQ(spies.total(), 0);
  EXPECT_EQ(dock->commits, 0);
  // A pan stored in radians, typed in degrees.
  project->updateKeyFrame("b", [] {
    CameraTransform t = degreesView(1.8, 75, 0, 0, 10);
    t.pan = Angle::radians(kPi / 2);
    return t;
  }());
  dock->OnPanChanged(90);
  EXPECT_EQ(spies.total(), 0);

  struct Case {
    const char* what;
    void (KeyFrameSettingsDock::*slot)(double);
    double value;
    bool keepsPreset;
    double CameraTransform::*plain;  // distance
    Angle CameraTransform::*angle;
  };
  const Case cases[] = {
      {"roll", &KeyFrameSettingsDock::OnRollChanged, 25, true, nullptr, &CameraTransform::roll},
      {"pan", &KeyFrameSettingsDock::OnPanChanged, -45, false, nullptr, &CameraTransform::pan},
      {"tilt", &KeyFrameSettingsDock::OnTiltChanged, 12, false, nullptr, &CameraTransform::tilt},
      {"fov", &KeyFrameSettingsDock::OnFovChanged, 100, false, nullptr, &CameraTransform::fov},
      {"distance", &KeyFrameSettingsDock::OnDistanceChanged, 0.75, false,
       &CameraTransform::distance, nullptr},
  };
  int commits = dock->commits;
  for (const Case& c : cases) {
    pane().presets().setCurrentMode(2);
    const int params = spies.params.count();
    (dock.get()->*c.slot)(c.value);
    EXPECT_EQ(spies.params.count(), params + 1) << c.what;
    EXPECT_EQ(dock->commits, ++commits) << c.what;
    EXPECT_EQ(!presets().selectedItems().isEmpty(), c.keepsPreset) << c.what;
    const KeyFrame b = stored("b");
    if (c.plain)
      EXPECT_EQ(b.transform.*(c.plain), c.value) << c.what;
    else
      EXPECT_DOUBLE_EQ((b.transform.*(c.angle)).toRadians(), c.value * kPi / 180) << c.what;
  }
  testing::expectXml(path, {{"string(//keyframe[@id='b']/@distance)", "0.75"},
                            {"string(//keyframe[@id='b']/@fov)", "1.7453292519943295"}});
}

TEST_F(KeyFrameDockTest, PresetsSetTheirViewAndRecordTheClick) {
  select("c");
  DockSignals spies(dock.get());
  struct Case {
    int row;
    const char* name;
    double tilt, fov, distance;  // radians
  };
  const Case cases[] = {
      {1, "asteroid", -1.5707963267948966, 2.3911010752322315, 1.0},
      {2, "crystalball", 0, 1.3089969389957472, 1.8},
      {3, "perspective", 0, 1.5707963267948966, 0},
      {0, "fisheye", 0, 1.3089969389957472, 0.6},
  };
  int commits = 0;
  for (const Case& c : cases) {
    QListWidgetItem* item = presets().item(c.row);
    QTest::mouseClick(presets().viewport(), Qt::LeftButton, {},
                      presets().visualItemRect(item).center());
    ASSERT_EQ(spies.modes.count(), ++commits) << c.name;
    EXPECT_EQ(spies.modes.last()[0].value<KeyFrame::PanoViewMode>(), c.row) << c.name;
    EXPECT_EQ(dock->commits, commits) << c.name;
    const KeyFrame k = stored("c");
    EXPECT_NEAR(k.transform.tilt.toRadians(), c.tilt, 1e-12) << c.name;
    EXPECT_NEAR(k.transform.fov.toRadians(), c.fov, 1e-12) << c.name;
    EXPECT_NEAR(k.transform.distance, c.distance, 1e-12) << c.name;
    EXPECT_NEAR(k.transform.pan.toRadians(), -20 * kPi / 180, 1e-12) << c.name;  // pan stays
    EXPECT_EQ(k.panoViewMode(), c.row) << c.name;
    const std::string record = lastEvent();
    EXPECT_NE(record.find("\"#event_name\":\"set_keyframe_param\""), std::string::npos) << record;
    EXPECT_NE(record.find(std::string("\"preset_mode\":\"") + c.name + "\""), std::string::npos)
        << record;
  }
  EXPECT_EQ(spies.params.count(), 0);
  // The last preset, fisheye, levelled the view that was tilted by 5 degrees.
  testing::expectXml(path, {{"string(//keyframe[@id='c']/@tilt)", "0"}});
}

TEST_F(KeyFrameDockTest, TransitionCurves) {
  QListWidget& list = *dock->transitionList();
  ASSERT_EQ(list.count(), 6);
  EXPECT_EQ(list.item(4)->text(), "Fade-In Fade-Out");
  EXPECT_EQ(list.item(4)->data(Qt::UserRole + 1).toInt(), 4);
  EXPECT_FALSE(list.item(0)->icon().isNull());

  DockSignals spies(dock.get());
  select("b-c");  // Slip-In Slip-Out
  EXPECT_EQ(dock->currentIndex(), 1);
  EXPECT_FALSE(dock->isTabEnabled(0));
  EXPECT_EQ(list.currentRow(), 3);
  select("a-b");  // the smooth curve: row 0, silently
  EXPECT_EQ(list.currentRow(), 0);
  EXPECT_EQ(spies.total(), 0);

  model.addSelected("b-c");
  const int events = EventTracker::instance().storage().count();
  list.setCurrentRow(4);  // "Fade-In Fade-Out"
  ASSERT_EQ(spies.transitions.count(), 2);
  QSet<QString> ids;
  for (const auto& call : spies.transitions) {
    const Transition t = call[0].value<Transition>();
    EXPECT_EQ(t.func->type(), 4);
    ids.insert(QString::fromStdString(t.id));
  }
  EXPECT_EQ(ids, (QSet<QString>{"a-b", "b-c"}));
  EXPECT_EQ(dock->commits, 2);
  EXPECT_EQ(EventTracker::instance().storage().count(), events + 1);
  const std::string record = lastEvent();
  EXPECT_NE(record.find("\"#event_name\":\"set_transition_param\""), std::string::npos) << record;
  EXPECT_NE(record.find("\"preset_transition_func\":4"), std::string::npos) << record;
  testing::expectXml(path, {{"string(//transition[@connection='a-b']/@easing_func)", "4"},
                            {"string(//transition[@connection='b-c']/@easing_func)", "4"}});
  model.clearSelected();
  list.setCurrentRow(1);
  EXPECT_EQ(spies.transitions.count(), 2);
}

TEST_F(KeyFrameDockTest, ThePlayersViewGoesIntoTheOneSelectedKeyFrame) {
  select("a");
  DockSignals spies(dock.get());
  // A view made from an older state of the key frames is not written.
  const uint64_t older = project->keyFrameRevision();
  project->replaceKeyFrame(stored("a"));
  ASSERT_NE(project->keyFrameRevision(), older);
  dock->OnCameraTransformChanged(degreesView(1.25, 110, 33, -12, 0), older);
  EXPECT_EQ(stored("a").transform.distance, 0.6);
  EXPECT_EQ(dock->commits, 0);
  // One made from the present state is, and the state stays the one the
  // next report is made from.
  const uint64_t present = project->keyFrameRevision();
  dock->OnCameraTransformChanged(degreesView(1.25, 110, 33, -12, 0), present);
  EXPECT_EQ(project->keyFrameRevision(), present);
  EXPECT_EQ(stored("a").transform.distance, 1.25);
  EXPECT_EQ(pane().eulerForm().pan()->text(), "33.0");
  EXPECT_EQ(pane().eulerForm().tilt()->text(), "-12.0");
  EXPECT_EQ(pane().eulerForm().fov()->text(), "110.0");
  EXPECT_EQ(dock->commits, 1);
  EXPECT_EQ(spies.total(), 0);
  testing::expectXml(path, {{"string(//keyframe[@id='a']/@distance)", "1.25"}});

  model.addSelected("c");
  dock->OnCameraTransformChanged(degreesView(0.2, 60, 0, 0, 0), project->keyFrameRevision());
  EXPECT_EQ(stored("a").transform.distance, 1.25);
  EXPECT_EQ(stored("c").transform.distance, 0.5);
  EXPECT_EQ(dock->commits, 1);
}

TEST_F(KeyFrameDockTest, EditsOfAStaleSelectionChangeNothing) {
  select("a");
  project->deleteKeyFrame("a");  // gone from the project, still selected
  DockSignals spies(dock.get());
  QSignalSpy seek(&model, &KeyFrameModel::playerShouldSeek);
  dock->OnMinuteChanged(1);
  dock->OnSecondChanged(20);
  dock->OnPanChanged(12);
  dock->OnDistanceChanged(1.0);
  dock->OnProjectionChanged(presets().item(1));
  dock->OnCameraTransformChanged(degreesView(1.1, 110, 33, -12, 0), project->keyFrameRevision());
  EXPECT_EQ(spies.total(), 0);
  EXPECT_EQ(seek.count(), 0);
  EXPECT_EQ(dock->commits, 0);
  EXPECT_EQ(project->keyFrameTrack().keyFrames().size(), 3u);
  model.clearSelected();
  dock->OnMinuteChanged(1);
  EXPECT_EQ(spies.total(), 0);
}

TEST_F(KeyFrameDockTest, TabStates) {
  dock->resetPanes();
  EXPECT_FALSE(dock->isTabEnabled(0));
  EXPECT_FALSE(dock->isTabEnabled(1));
  EXPECT_FALSE(pane().isVisible());
  dock->showSelected(project, "");
  EXPECT_FALSE(dock->isTabEnabled(0));
  select("c");
  EXPECT_TRUE(pane().isVisible());
  EXPECT_TRUE(dock->isTabEnabled(0));
  dock->setInactive(true);
  EXPECT_FALSE(dock->isEnabled());
  EXPECT_DOUBLE_EQ(dock->windowOpacity(), 0.8);
  dock->setInactive(false);
  EXPECT_TRUE(dock->isEnabled());
}

// One click on the second box's arrows moves a key frame by one frame of the
// previewed footage (a 30 fps synthcam clip).
TEST_F(KeyFrameDockTest, SecondStepIsOneFrame) {
  const QString clip = QDir(testing::testHome()).filePath("shot.corv");
  const knife::ProcessResult made =
      knife::RunProcess({SYNTHCAM_PROGRAM, "--offset",
                         "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0."
                         "000_0.000_180.000_1920_960_528",
                         "--out", QDir(testing::testHome()).filePath("frames").toStdString(),
                         "--frames", "10", "--fps", "30", "--corv", clip.toStdString()});
  ASSERT_TRUE(made.Succeeded()) << made.output;
  testing::EditedFootage::preview(clip);
  ASSERT_NEAR(MetadataCache::instance().getMetadata(clip, true)->GetFrameRate(), 30.0, 1e-6);
  pane().showKeyFrame(KeyFrame("x", 1000, defaultCameraTransform()));
  CustomDoubleSpinBox* second = pane().timeEditor().secondBox();
  EXPECT_NEAR(second->singleStep(), 1.0 / 30, 1e-9);
  second->stepUp();
  EXPECT_EQ(second->text(), "1.033");
  // A file without a video frame rate keeps the step.
  testing::EditedFootage::preview(QString());
  pane().showKeyFrame(KeyFrame("x", 0, defaultCameraTransform()));
  EXPECT_NEAR(second->singleStep(), 1.0 / 30, 1e-9);
  MetadataCache::instance().clear();
}

}  // namespace
}  // namespace atelier
