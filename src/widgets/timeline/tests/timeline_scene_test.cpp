// The QML timeline in its host widget on a synthcam clip with a project,
// under the X display: the scene loads from the resources without one QML
// warning, the tracks and trims follow the ruler and the zoom, the play-head
// follows the player's time and loops at the trim end, and mouse gestures
// through QTest on the widget edit key frames and speed ramps. A grab of the
// timeline is kept beside the test's output.
#include <gtest/gtest.h>

#include <QDir>
#include <QMutex>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "edited_footage.h"
#include "exporter/road/ExportRoad.h"
#include "knifebase/Process.h"
#include "meta_data/metadata_cache.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "models/timeline/play_rate_track.h"
#include "models/timeline_settings.h"
#include "thumbnail/async_thumbnail_service.h"
#include "widgets/timeline/adjust_play_rate_session.h"
#include "widgets/timeline/key_frame_model.h"
#include "widgets/timeline/play_rate_list_model.h"
#include "widgets/timeline/ruler.h"
#include "models/workspace_settings.h"
#include "widgets/custom_button.h"
#include "widgets/timeline/timeline_panel.h"
#include "widgets/timeline/timeline_quick_widget.h"
#include "widgets/timeline/timeline_tracks_model.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

// Every QML warning or error while a test runs.
QMutex qmlMessagesLock;
QStringList qmlMessages;
QtMessageHandler previousHandler = nullptr;

void collectQmlMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const bool fromQml = (context.category && QByteArray(context.category).startsWith("qml")) ||
                       (context.category && QByteArray(context.category).startsWith("js")) ||
                       text.contains(".qml") || text.contains(".js:");
  if (type != QtDebugMsg && type != QtInfoMsg && fromQml) {
    QMutexLocker lock(&qmlMessagesLock);
    qmlMessages << text;
  }
  if (previousHandler) previousHandler(type, context, text);
}

template <typename Condition>
bool waitFor(Condition condition) {
  return QTest::qWaitFor(condition, llog_testing::WaitLimitMs(3000));
}

class TimelineSceneTest : public ::testing::Test {
 protected:
  // A 6 s camera video (12 frames at 2 fps).
  static void SetUpTestSuite() {
    clip_ = QDir(testing::testHome()).filePath("scene.corv");
    std::string output;
    ASSERT_TRUE(testing::EditedFootage::makeSceneClip(SYNTHCAM_PROGRAM, clip_, output)) << output;
  }
  static void TearDownTestSuite() { MetadataCache::instance().clear(); }

  void SetUp() override {
    {
      QMutexLocker lock(&qmlMessagesLock);
      qmlMessages.clear();
    }
    previousHandler = qInstallMessageHandler(collectQmlMessages);
    durationMs = MetadataCache::instance().getMetadata(clip_, true)->GetDurationMs();
    ASSERT_GT(durationMs, 5000);
    stage = std::make_unique<testing::EditedFootage>(durationMs, clip_);
    project = stage->project;
    if (!project->stitchingPrefs()->playRateTrack())
      project->stitchingPrefs()->setPlayRateTrack(std::make_shared<play_rate::SrcTimePlayRateTrack>());
    widget = std::make_unique<TimelineQuickWidget>();
    widget->resize(1200, 250);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get(), llog_testing::WaitLimitMs(5000)));
  }
  // Keys reach the scene only through the focused widget (the gesture tests
  // that need it run alone on the display).
  bool focusWidget() {
    widget->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
    return waitFor([&] { return widget->hasFocus(); });
  }

  void TearDown() override {
    widget.reset();
    stage.reset();
    qInstallMessageHandler(previousHandler);
    QMutexLocker lock(&qmlMessagesLock);
    EXPECT_TRUE(qmlMessages.isEmpty()) << qmlMessages.join("\n").toStdString();
  }

  // The clip bound and shown as the panel does for a video.
  void loadClip() {
    PreviewFilePath preview;
    preview.paths = QStringList{clip_};
    preview.name = clip_;
    widget->RemoveAllClips();
    widget->bindActiveFile();
    widget->AddClip(preview);
    widget->OnTimelineZoomed(1);
  }

  // The first item of the name in the visual tree (delegates have no
  // QObject parent to search through).
  QQuickItem* item(const char* name) const { return findItem(widget->rootObject(), name); }
  static QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
      if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
  }
  static int countItems(QQuickItem* from, const QString& name) {
    if (!from) return 0;
    int count = from->objectName() == name ? 1 : 0;
    for (QQuickItem* child : from->childItems()) count += countItems(child, name);
    return count;
  }
  // The widget point of a scene item's local point.
  QPoint at(QQuickItem* target, QPointF local) const {
    return target->mapToScene(local).toPoint();
  }
  // The widget point of a timeline pixel at the height of an item's middle.
  QPoint atPixel(QQuickItem* row, int pixel) const {
    const QPointF origin = row->mapToScene(QPointF(0, row->height() / 2));
    return QPoint(static_cast<int>(origin.x()) + pixel, static_cast<int>(origin.y()));
  }
  // Mouse events go straight to the widget, one after the other without the
  // event loop between them, so that the display's own pointer cannot
  // interleave its events.
  void send(QEvent::Type type, QPoint pos, Qt::MouseButtons buttons, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget.get(), &event);
  }
  void hoverTo(QPoint to) {
    send(QEvent::MouseMove, to - QPoint(20, 0), Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::NoButton);
  }
  void click(QPoint at) {
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
  }
  void key(Qt::Key code) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QCoreApplication::sendEvent(widget.get(), &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
    QCoreApplication::sendEvent(widget.get(), &release);
  }
  // A left-button drag in steps of 10 px.
  void drag(QPoint from, QPoint to) {
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    const QPoint step = to - from;
    const int steps = std::max(1, std::max(std::abs(step.x()), std::abs(step.y())) / 10);
    for (int i = 1; i <= steps; ++i) send(QEvent::MouseMove, from + step * i / steps, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  Ruler& ruler() const { return *widget->ruler(); }
  play_rate::SrcTimePlayRateTrack& ramps() const { return *project->stitchingPrefs()->playRateTrack(); }

  static inline QString clip_;
  int64_t durationMs = 0;
  std::unique_ptr<testing::EditedFootage> stage;
  std::shared_ptr<ProjectSettings> project;
  std::unique_ptr<TimelineQuickWidget> widget;
};

TEST_F(TimelineSceneTest, SceneLoadsReadyWithItsContext) {
  EXPECT_EQ(widget->status(), QQuickWidget::Ready);
  EXPECT_EQ(widget->source(), QUrl("qrc:/script/qml/timeline.qml"));
  EXPECT_EQ(widget->resizeMode(), QQuickWidget::SizeRootObjectToView);
  EXPECT_EQ(widget->objectName(), "TimelineQuickWidget");
  ASSERT_NE(widget->rootObject(), nullptr);
  EXPECT_EQ(widget->rootObject()->objectName(), "root_rect");
  EXPECT_EQ(widget->rootObject()->width(), 1200);
  ASSERT_NE(item("tracks scroll view"), nullptr);
  EXPECT_NE(item("timelineRow"), nullptr);
  EXPECT_NE(item("play_rate_root_rect"), nullptr);
  EXPECT_NE(item("cursor_item"), nullptr);
  QQmlContext* context = widget->rootContext();
  for (const char* name : {"view", "TimelineQuickWidget", "TimelineModel", "KeyFrameModel", "SeeklineAreaModel",
                           "TimeRuler", "CursorPointer", "PlayRateListModel"})
    EXPECT_NE(context->contextProperty(name).value<QObject*>(), nullptr) << name;
  EXPECT_EQ(context->contextProperty("TimelineModel").value<QObject*>(), widget->tracksModel());
  EXPECT_EQ(context->contextProperty("TimeRuler").value<QObject*>(), widget->ruler());
  // A bound file names its live speed-ramp session.
  EXPECT_EQ(context->contextProperty("AdjustPlayRateSession").value<QObject*>(), nullptr);
  loadClip();
  ASSERT_NE(widget->playRateSection().session, nullptr);
  EXPECT_EQ(context->contextProperty("AdjustPlayRateSession").value<QObject*>(), widget->playRateSection().session);
  widget->bindActiveFile();
  EXPECT_EQ(context->contextProperty("AdjustPlayRateSession").value<QObject*>(), widget->playRateSection().session);

  // Shown again: the scene stays and the root signals are connected anew.
  widget->OnVisibilityChanged(false);
  widget->OnVisibilityChanged(true);
  EXPECT_EQ(widget->status(), QQuickWidget::Ready);
}

// A project without a speed-ramp track (the import always makes one; other
// callers may not) binds with the strip hidden over an empty track, and the
// project keeps having none.
TEST_F(TimelineSceneTest, AProjectWithoutASpeedRampTrackBindsWithTheStripHidden) {
  project->stitchingPrefs()->setPlayRateTrack(nullptr);
  loadClip();
  const auto& section = widget->playRateSection();
  EXPECT_FALSE(section.playRateListModel->visible());
  ASSERT_NE(section.playRateListModel->track(), nullptr);
  EXPECT_TRUE(section.playRateListModel->track()->items().empty());
  EXPECT_NE(section.session, nullptr);
  EXPECT_EQ(project->stitchingPrefs()->playRateTrack(), nullptr);
  // Bound again, and taken down with the widget (TearDown), without a track.
  widget->bindActiveFile();
  EXPECT_FALSE(section.playRateListModel->visible());
}

TEST_F(TimelineSceneTest, TracksAndTrimsFollowTheZoom) {
  loadClip();
  QQuickItem* track = item("track");
  ASSERT_NE(track, nullptr);
  QQuickItem* trimOut = item("trim_out");
  QQuickItem* trimIn = item("trim_in");
  ASSERT_NE(trimOut, nullptr);
  ASSERT_NE(trimIn, nullptr);
  for (int level = 1; level <= 10; ++level) {
    widget->OnTimelineZoomed(level);
    const int length = ruler().millisecond2PixelFloor(durationMs);
    EXPECT_EQ(widget->tracksModel()->tracksAreaLength(), length) << level;
    EXPECT_EQ(track->width(), length) << level;
    const int end = ruler().millisecond2PixelCeil(static_cast<qlonglong>(widget->tracksModel()->trimOut() * 1000));
    EXPECT_TRUE(waitFor([&] { return trimOut->x() == end; })) << level << " " << trimOut->x() << " " << end;
    EXPECT_TRUE(waitFor([&] { return trimIn->x() == -8; })) << level;
  }
}

TEST_F(TimelineSceneTest, TrimHandlesDragIntoTheProject) {
  loadClip();
  widget->OnTimelineZoomed(1);  // 50 px a second
  QQuickItem* trimIn = item("trim_in");
  ASSERT_NE(trimIn, nullptr);
  ASSERT_TRUE(waitFor([&] { return trimIn->x() == -8; }));
  widget->OnTimeCodeChanged(4000, false);  // the play-head away from the handle
  QSignalSpy changed(widget->tracksModel(), &TimelineTracksModel::trimInChanged);
  const QPoint grip = at(trimIn, QPointF(4, 24));
  drag(grip, grip + QPoint(100, 0));
  ASSERT_TRUE(waitFor([&] { return changed.count() > 0; }));
  const double seconds = widget->tracksModel()->trimIn();
  // The handle's point follows the mouse: 100 px at 50 px a second.
  EXPECT_DOUBLE_EQ(seconds, 2.0);
  bool ok = false;
  const std::string stored = testing::runTool(
      {"xmllint", "--xpath", "string(//*[@trim_start]/@trim_start)", stage->projectFile.toStdString()}, ok);
  EXPECT_TRUE(ok) << stored;
  EXPECT_EQ(project->timelineSettings()->trim_start, static_cast<int64_t>(std::llround(seconds * 1000)));
}

TEST_F(TimelineSceneTest, PlayHeadFollowsTheTimeAndLoopsAtTheTrimEnd) {
  loadClip();
  widget->tracksModel()->setTrimIn(2.0);
  widget->tracksModel()->setTrimOut(4.0);
  QQuickItem* head = item("cursor_item");
  ASSERT_NE(head, nullptr);
  QSignalSpy cursor(widget.get(), &TimelineQuickWidget::updateTimelineCursor);
  QSignalSpy loop(widget.get(), &TimelineQuickWidget::loopPlayback);
  QSignalSpy seek(widget.get(), &TimelineQuickWidget::positionChanged);
  widget->OnTimeCodeChanged(2500, true);
  ASSERT_EQ(cursor.count(), 1);
  EXPECT_EQ(cursor.last()[0].toDouble(), ruler().millisecond2PixelFloor(2500));
  EXPECT_EQ(head->x(), ruler().millisecond2PixelFloor(2500) - head->width() / 2 + 24);
  EXPECT_EQ(loop.count(), 0);
  // Paused past the end: no loop; playing: back to the trim start.
  widget->OnTimeCodeChanged(4100, false);
  EXPECT_EQ(loop.count(), 0);
  widget->OnTimeCodeChanged(4100, true);
  ASSERT_EQ(loop.count(), 1);
  EXPECT_EQ(loop.last()[0].value<int64_t>(), project->playedTrimStart());
  EXPECT_EQ(loop.last()[0].value<int64_t>(), 2000);
  EXPECT_EQ(seek.last()[0].toLongLong(), ruler().pixel2Millisecond(ruler().millisecond2PixelCeil(2000)));
  // Up to a second before the trim start still counts as inside.
  widget->OnTimeCodeChanged(1000, true);
  EXPECT_EQ(loop.count(), 1);
  widget->OnTimeCodeChanged(990, true);
  EXPECT_EQ(loop.count(), 2);
}

TEST_F(TimelineSceneTest, SpeedRampDrawnAndEditedWithTheMouse) {
  ASSERT_TRUE(focusWidget());
  loadClip();
  widget->OnTimelineZoomed(1);  // 50 px a second
  auto* session = widget->playRateSection().session;
  ASSERT_NE(session, nullptr);
  QQuickItem* strip = item("play_rate_root_rect");
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(strip->isVisible());
  ASSERT_TRUE(waitFor([&] { return strip->width() == widget->tracksModel()->tracksAreaLength(); }));
  // Started at the player's time of 1000 ms, drawn to 3000 ms and ended by a
  // click on the background.
  session->beginAddPlayRateItem(1000);
  const QPoint end = atPixel(strip, ruler().millisecond2PixelFloor(3000));
  hoverTo(end);
  click(end + QPoint(0, 40));
  ASSERT_EQ(ramps().itemCount(), 1u);
  EXPECT_EQ(ramps().getItemRange(0), (play_rate::Range{1000, 3000}));
  EXPECT_EQ(ramps().getItemRate(0).text, "2x");
  ASSERT_TRUE(waitFor([&] { return countItems(strip, "resize_rectangle") == 1; }));

  // Pressing on the item selects it; a new rate re-rates it; Delete removes it.
  QSignalSpy selected(widget.get(), &TimelineQuickWidget::playRateItemSelected);
  // The 2x item plays [1000, 2000] ms of the timeline.
  click(atPixel(strip, ruler().millisecond2PixelFloor(1500)));
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected.last()[0].toDouble(), 2.0);
  widget->OnPlayRateChanged(4.0);
  EXPECT_EQ(ramps().getItemRate(0).text, "4x");
  key(Qt::Key_Delete);
  EXPECT_EQ(ramps().itemCount(), 0u);
}

TEST_F(TimelineSceneTest, SpeedRampStopsAtItsNeighbour) {
  loadClip();
  ramps().addItem({2000, 4000}, play_rate::doubleRate());
  widget->playRateSection().playRateListModel->refresh();
  QQuickItem* strip = item("play_rate_root_rect");
  ASSERT_NE(strip, nullptr);
  widget->playRateSection().session->beginAddPlayRateItem(1000);
  const QPoint end = atPixel(strip, ruler().millisecond2PixelFloor(3000));
  hoverTo(end);
  click(end + QPoint(0, 40));
  ASSERT_EQ(ramps().itemCount(), 2u);
  EXPECT_EQ(ramps().getItemRange(0), (play_rate::Range{1000, 2000}));
  EXPECT_EQ(ramps().getItemRange(1), (play_rate::Range{2000, 4000}));
}

TEST_F(TimelineSceneTest, KeyFramesDragWithinTheClip) {
  loadClip();
  AtelierApplication::instance()->setPreviewerMode(1);
  widget->OnPreviewerModeChanged();
  KeyFrameModel* keys = widget->keyFrameModel();
  keys->addKeyFrameAt(1000, QString());
  keys->addKeyFrameAt(2000, QString());
  keys->addKeyFrameAt(3000, QString());
  ASSERT_EQ(keys->rowCount(), 5);
  QQuickItem* middle = nullptr;
  ASSERT_TRUE(waitFor([&] { return (middle = item("point1")) != nullptr; }));
  // 20 px at 50 px a second: later by up to 400 ms, saved at once.
  QPoint grip = at(middle, QPointF(4, middle->height() / 2));
  drag(grip, grip + QPoint(20, 0));
  const int64_t moved = project->keyFrameTrack().keyFrame("point1").time;
  EXPECT_GT(moved, 2000);
  EXPECT_LE(moved, 2400);
  bool ok = false;
  EXPECT_EQ(testing::runTool({"xmllint", "--xpath", "string(//keyframe[@id='point1']/@time)",
                              stage->projectFile.toStdString()},
                             ok),
            std::to_string(moved));
  // Past the end of the clip it stops at the clip's last pixel.
  QQuickItem* last = nullptr;
  ASSERT_TRUE(waitFor([&] { return (last = item("point2")) != nullptr; }));
  grip = at(last, QPointF(4, last->height() / 2));
  drag(grip, grip + QPoint(400, 0));
  EXPECT_EQ(project->keyFrameTrack().keyFrame("point2").time,
            ruler().pixel2Millisecond(ruler().millisecond2PixelFloor(durationMs)));
  AtelierApplication::instance()->setPreviewerMode(0);
}

TEST_F(TimelineSceneTest, WheelScalesOnlyWithCtrl) {
  QSignalSpy scale(widget.get(), &TimelineQuickWidget::shouldScaleTimeline);
  QSignalSpy scroll(widget.get(), &TimelineQuickWidget::shouldScrollTimeline);
  const struct {
    Qt::KeyboardModifiers modifiers;
    int scales;
    int scrolls;
  } cases[] = {{Qt::ControlModifier, 1, 0}, {Qt::NoModifier, 0, 1}, {Qt::ControlModifier | Qt::ShiftModifier, 0, 0}};
  for (const auto& c : cases) {
    scale.clear();
    scroll.clear();
    QWheelEvent wheel(QPointF(100, 100), widget->mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, c.modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget.get(), &wheel);
    EXPECT_EQ(scale.count(), c.scales);
    EXPECT_EQ(scroll.count(), c.scrolls);
    if (c.scales) { EXPECT_EQ(scale.last()[0].toInt(), 15); }
  }
}

// Where the OpenGL driver rasterises on the CPU (llvmpipe under Xvfb) Qt
// Quick's software scene graph draws the timeline, elsewhere the OpenGL one.
// Either way the marks show as the OpenGL scene graph shows them: the
// play-head, centred on its time's pixel edge, shows its line half on that
// pixel and half on the one before (sampled between two of its pixels), and
// the hover line, snapped onto the play-head's time, shows through it on its
// own pixel; the hover line away from it in its own colour, whole. The
// pointer is moved on the ruler beside the play-head, as a user points.
TEST_F(TimelineSceneTest, MarksShowAsTheOpenGLSceneGraphShowsThemOnEitherBackend) {
  // Without an OpenGL renderer to ask Qt Quick keeps its own choice.
  const cor::RendererFacts facts = cor::ProbeRenderer();
  const QSGRendererInterface::GraphicsApi api = widget->quickWindow()->rendererInterface()->graphicsApi();
  if (facts.found && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
    EXPECT_EQ(api, facts.software ? QSGRendererInterface::Software : QSGRendererInterface::OpenGL)
        << "renderer " << facts.renderer;
  }
  loadClip();  // 50 px a second
  QObject* pointer = widget->rootContext()->contextProperty("CursorPointer").value<QObject*>();
  QQuickItem* head = item("play_head");
  QQuickItem* hover = item("cursor_pointer");
  QQuickItem* background = item("background_area");
  ASSERT_NE(pointer, nullptr);
  ASSERT_NE(head, nullptr);
  ASSERT_NE(hover, nullptr);
  ASSERT_NE(background, nullptr);
  const int padding = widget->rootObject()->property("trackPadding").toInt();
  widget->OnTimeCodeChanged(2000, false);
  const int playPixel = ruler().millisecond2PixelFloor(2000);
  // The play-head's line lies over [edge - 0.5, edge + 0.5).
  const double edge = head->mapToScene(QPointF(head->width() / 2, 0)).x();
  ASSERT_DOUBLE_EQ(edge, background->mapToScene(QPointF(padding + playPixel, 0)).x());
  const int column = static_cast<int>(edge);
  const int row = widget->height() - 8;  // under the tracks: the scene's ground
  const struct {
    const char* what;
    int pointedPixel;  // on the timeline
    int hoverPixel;
    bool snapped;
  } cases[] = {{"hover line snapped onto the play-head", playPixel + 8, playPixel, true},
               {"hover line away from the play-head", playPixel + 125, playPixel + 125, false}};
  const auto mix = [](QColor a, QColor b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
  };
  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
  };
  const auto name = [](QColor c) { return c.name().toStdString(); };
  for (const auto& c : cases) {
    hoverTo(background->mapToScene(QPointF(padding + c.pointedPixel, 10)).toPoint());
    ASSERT_EQ(pointer->property("cursorPixelPosition").toInt(), c.hoverPixel) << c.what;
    ASSERT_EQ(pointer->property("status").toInt() != 0, c.snapped) << c.what;
    const int hoverColumn = static_cast<int>(hover->mapToScene(QPointF(0, 0)).x());
    ASSERT_EQ(hoverColumn, column + c.hoverPixel - playPixel) << c.what;
    const QColor line = hover->property("color").value<QColor>();
    const QColor headColour = head->property("color").value<QColor>();
    QColor ground, before, on, hoverShown;
    // The picture as the scene holds it now: drawn within a frame or two.
    const bool drawn = waitFor([&] {
      const QImage picture = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
      ground = picture.pixelColor(column + 40, row);
      before = picture.pixelColor(column - 1, row);
      on = picture.pixelColor(column, row);
      hoverShown = picture.pixelColor(hoverColumn, row);
      const QColor under = c.snapped ? line : ground;
      return near(before, mix(headColour, ground)) && near(on, mix(headColour, under)) &&
             (c.snapped || near(hoverShown, line));
    });
    EXPECT_TRUE(drawn) << c.what << ": before the play-head's pixel " << name(before) << " for "
                       << name(mix(headColour, ground)) << ", on it " << name(on) << " for "
                       << name(mix(headColour, c.snapped ? line : ground)) << ", the hover line "
                       << name(hoverShown) << " for " << name(line) << " (ground " << name(ground) << ")";
  }
}

TEST_F(TimelineSceneTest, GrabKeptForAPerson) {
  loadClip();
  widget->tracksModel()->setTrimIn(1.0);
  ramps().addItem({2000, 4000}, play_rate::doubleRate());
  widget->playRateSection().playRateListModel->refresh();
  widget->OnTimeCodeChanged(2500, false);
  QTest::qWait(0);
  const QImage picture = widget->grab().toImage();
  ASSERT_FALSE(picture.isNull());
  const QString file = QDir(TIMELINE_ARTEFACT_DIR).filePath("timeline_scene.png");
  EXPECT_TRUE(picture.save(file)) << file.toStdString();
}

// The panel around the scene, set up as the main window does for a video.
class TimelinePanelTest : public TimelineSceneTest {
 protected:
  void SetUp() override {
    TimelineSceneTest::SetUp();
    widget.reset();
    panel = std::make_unique<TimelinePanel>();
    panel->resize(1200, 250);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), llog_testing::WaitLimitMs(5000)));
    PreviewFilePath preview;
    preview.paths = QStringList{clip_};
    preview.name = clip_;
    panel->OnActiveFileChanged();
    panel->setActive(true, preview);
    panel->loadClip(preview);
  }
  void TearDown() override {
    panel.reset();
    AtelierApplication::instance()->setPreviewerMode(0);
    TimelineSceneTest::TearDown();
  }
  template <typename T = QWidget>
  T* child(const char* name) const {
    return panel->findChild<T*>(name);
  }
  std::unique_ptr<TimelinePanel> panel;
};

TEST_F(TimelinePanelTest, ButtonsEmitTheirSignals) {
  const struct {
    const char* button;
    void (TimelinePanel::*signal)();
  } cases[] = {{"trim_left", &TimelinePanel::trimLeftClicked},
               {"trim_begin", &TimelinePanel::seekToTrimBegin},
               {"trim_right", &TimelinePanel::trimRightClicked},
               {"trim_end", &TimelinePanel::seekToTrimEnd},
               {"seekline", &TimelinePanel::enterSeekline}};
  for (const auto& c : cases) {
    QPushButton* button = child<QPushButton>(c.button);
    ASSERT_NE(button, nullptr) << c.button;
    EXPECT_TRUE(button->isEnabled()) << c.button;
    QSignalSpy spy(panel.get(), c.signal);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1) << c.button;
  }
}

TEST_F(TimelinePanelTest, AbsorbSwitchIsStored) {
  QPushButton* absorb = child<QPushButton>("absorb_btn");
  ASSERT_NE(absorb, nullptr);
  ASSERT_TRUE(absorb->isVisible());
  const bool before = absorb->isChecked();
  EXPECT_EQ(WorkspaceSettings::instance().enableAbsorb(), before);
  QTest::mouseClick(absorb, Qt::LeftButton);
  EXPECT_EQ(absorb->isChecked(), !before);
  EXPECT_EQ(WorkspaceSettings::instance().enableAbsorb(), !before);
  EXPECT_EQ(panel->host()->rootContext()->contextProperty("CursorPointer").value<QObject*>()->property("active").toBool(),
            !before);
  QTest::mouseClick(absorb, Qt::LeftButton);
  EXPECT_EQ(WorkspaceSettings::instance().enableAbsorb(), before);
}

TEST_F(TimelinePanelTest, CaptureModeShowsTheReframingWidgets) {
  QPushButton* add = child<QPushButton>("add_key_frame_btn");
  QPushButton* del = child<QPushButton>("del_key_frame_btn");
  ASSERT_NE(add, nullptr);
  ASSERT_NE(del, nullptr);
  for (const int mode : {1, 0, 1}) {
    panel->applyPreviewerMode(mode);
    EXPECT_EQ(panel->settingsContainer()->isVisible(), mode == 1) << mode;
    EXPECT_EQ(del->isVisible(), mode == 1) << mode;
    EXPECT_EQ(add->isEnabled(), mode == 1) << mode;
  }
  // The add button, as the main window connects it, puts a key frame into
  // the project file.
  QObject::connect(panel.get(), &TimelinePanel::AddKeyframeBtnClicked, panel.get(),
          [this] { panel->host()->keyFrameModel()->addKeyFrameAt(1000, QString()); });
  QTest::mouseClick(add, Qt::LeftButton);
  testing::expectXml(stage->projectFile, {{"count(//keyframes/keyframe)", "1"}});
}

TEST_F(TimelinePanelTest, ZoomSliderScalesTheTracks) {
  TimelineZoomer* zoomer = panel->zoomer();
  ASSERT_TRUE(zoomer->isEnabled());
  QSlider* slider = zoomer->slider();
  for (int level = 1; level <= 10; ++level) {
    slider->setValue(level);
    EXPECT_EQ(panel->host()->tracksModel()->tracksAreaLength(),
              panel->host()->ruler()->millisecond2PixelFloor(durationMs))
        << level;
  }
  slider->setValue(1);
  const int closest = panel->host()->tracksModel()->tracksAreaLength();
  slider->setValue(4);
  const double factor = panel->host()->ruler()->pixelsPerSecond();
  EXPECT_NEAR(panel->host()->tracksModel()->tracksAreaLength(), closest * factor / 50.0, 1.0);
  // Ctrl + wheel steps the zoom.
  panel->OnScaleTimeline(15);
  EXPECT_EQ(zoomer->value(), 5);
  panel->OnScaleTimeline(-15);
  EXPECT_EQ(zoomer->value(), 4);
}

TEST_F(TimelinePanelTest, ResetForNoFileHidesTheFileWidgets) {
  panel->zoomer()->setValue(6);
  panel->applyPreviewerMode(1);
  panel->resetForNoFile();
  EXPECT_EQ(panel->zoomer()->value(), 1);
  EXPECT_FALSE(panel->zoomer()->isEnabled());
  EXPECT_FALSE(panel->host()->isEnabled());
  EXPECT_FALSE(panel->settingsContainer()->isVisible());
  for (const char* name : {"absorb_btn", "start_adjust_play_rate", "motion_blur", "del_key_frame_btn"})
    EXPECT_FALSE(child<QPushButton>(name)->isVisible()) << name;
  EXPECT_EQ(panel->host()->tracksModel()->rowCount(), 0);
}

// The speed-ramp buttons over the edit session: a ramp begun at the play
// head and ended (as the Pacewarp button and a click on the strip do) turns
// the MotionBlur button on when it is the first, and with it the project's
// motion blur, which a click on the button turns off and on again; deleting
// the last ramp turns both off and the button away.
TEST_F(TimelinePanelTest, TheFirstSpeedRampTurnsMotionBlurOnAndTheLastRemovedTurnsItOff) {
  panel->applyPreviewerMode(1);
  auto* blur = child<QPushButton>("motion_blur");
  ASSERT_NE(blur, nullptr);
  EXPECT_FALSE(blur->isChecked());
  EXPECT_FALSE(project->stitchingPrefs()->motionBlur());
  auto* session = panel->host()->playRateSection().session;
  ASSERT_NE(session, nullptr);

  session->beginAddPlayRateItem(1000);
  session->endAddPlayRateItem(3000);
  ASSERT_EQ(ramps().itemCount(), 1u);
  EXPECT_TRUE(blur->isEnabled());
  EXPECT_TRUE(blur->isChecked());
  EXPECT_TRUE(project->stitchingPrefs()->motionBlur());
  QTest::mouseClick(blur, Qt::LeftButton);
  EXPECT_FALSE(project->stitchingPrefs()->motionBlur());
  QTest::mouseClick(blur, Qt::LeftButton);
  EXPECT_TRUE(project->stitchingPrefs()->motionBlur());

  // A second ramp leaves the button as the user set it.
  QTest::mouseClick(blur, Qt::LeftButton);
  session->beginAddPlayRateItem(4000);
  session->endAddPlayRateItem(5000);
  ASSERT_EQ(ramps().itemCount(), 2u);
  EXPECT_FALSE(blur->isChecked());
  EXPECT_FALSE(project->stitchingPrefs()->motionBlur());

  session->clearAll();
  ASSERT_EQ(ramps().itemCount(), 0u);
  EXPECT_FALSE(blur->isChecked());
  EXPECT_FALSE(blur->isEnabled());
  EXPECT_FALSE(project->stitchingPrefs()->motionBlur());
}

TEST_F(TimelinePanelTest, GrabKeptForAPerson) {
  panel->applyPreviewerMode(1);
  ramps().addItem({2000, 4000}, play_rate::doubleRate());
  panel->host()->playRateSection().playRateListModel->refresh();
  panel->host()->OnTimeCodeChanged(2500, false);
  QTest::qWait(0);
  const QImage picture = panel->grab().toImage();
  ASSERT_FALSE(picture.isNull());
  const QString file = QDir(TIMELINE_ARTEFACT_DIR).filePath("timeline_panel.png");
  EXPECT_TRUE(picture.save(file)) << file.toStdString();
}

}  // namespace
}  // namespace atelier
