// The window as a person meets it, on the real window under the X display
// (Xvfb) with the program's own style sheet: text that can be read against
// its background (grabs judged by their contrast), a drag that turns the
// picture, a paused player that draws nothing, the task list's keys.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QQuickItem>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cmath>
#include <map>
#include <set>
#include <memory>

#include <gtest/gtest.h>

#include "../../widgets/player/tests/player_fixture.h"
#include "Core/private/qt/OryolWidget.h"
#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "models/persistent_export_param.h"
#include "models/project_settings.h"
#include "models/timeline/key_frame.h"
#include "models/timeline/key_frame_track.h"
#include "models/workspace_settings.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "widgets/export_task_model.h"
#include "widgets/export_tasks_list.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/footage/footage_thumbnail_widget.h"
#include "widgets/player_canvas.h"
#include "widgets/player_switcher.h"
#include "widgets/rendering_widget.h"
#include "thumbnail/async_thumbnail_service.h"
#include "widgets/footage/footage_thumbnail_container.h"
#include "widgets/timeline/key_frame_model.h"
#include "widgets/timeline/thumbnail_view_provider.h"
#include "widgets/timeline/timeline_panel.h"
#include "widgets/timeline/timeline_quick_widget.h"

namespace atelier {
namespace {

using namespace player_testing;

// Where the grabs of a run go (looked at by a person, kept by the run).
QString grabFolder() {
  const QString folder = qEnvironmentVariable("ATELIER_LOOK_GRABS", testing::testHome() + "/grabs");
  QDir().mkpath(folder);
  return folder;
}

void keep(const QImage& image, const QString& name) { image.save(grabFolder() + "/" + name + ".png"); }

double luminance(QRgb c) {
  auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text in a grabbed area: the background is the area's
// most common colour, the text the pixels furthest from it; the ink is taken
// at the third strongest pixel so that one stray pixel does not decide.
struct Ink {
  double ratio = 1.0;
  int pixels = 0;  // pixels that differ from the background
};

Ink inkOf(const QImage& grab, const QRect& area) {
  const QImage image = grab.convertToFormat(QImage::Format_RGB32);
  const QRect r = area.intersected(image.rect());
  std::map<QRgb, int> counts;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) & 0xffffff];
  if (counts.empty()) return {};
  const QRgb background =
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  std::vector<double> ratios;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb c = image.pixel(x, y) & 0xffffff;
      if (c != background) ratios.push_back(contrast(c, background));
    }
  Ink ink;
  ink.pixels = static_cast<int>(ratios.size());
  if (ratios.empty()) return ink;
  std::sort(ratios.begin(), ratios.end(), std::greater<double>());
  ink.ratio = ratios[std::min<size_t>(2, ratios.size() - 1)];
  return ink;
}

constexpr double kReadable = 4.5;

// CPU seconds of every thread of this process.
double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec / 1e9;
}

class WindowLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "no X display for the window";
    // As the program does at start-up.
    util::Helpers::loadStyleSheet(QStringLiteral(":/style/default"));
    WorkspaceSettings::instance().setCheckUpdatesOnStartup(false);
    AtelierApplication::instance()->setPluginMarketingAllowed(false);
    AtelierApplication::instance()->setCurrentPreviewType(0);
  }
  void TearDown() override {
    window.reset();
    AtelierApplication::instance()->setPreviewerMode(0);
    AtelierApplication::instance()->setCurrentPreviewType(0);
  }
  void showWindow() {
    window = std::make_unique<CorvanaAtelier>();
    window->resize(1400, 900);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // The file previewed through the window, prepared and paused.
  void open(const QString& path) {
    PlayerCanvas* canvas = window->playerCanvas();
    QSignalSpy prepared(canvas, &PlayerCanvas::playerPrepareFinished);
    window->OnPreviewFile(previewOf(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count() == 1 && window->isEnabled(); }, kWaitMs));
    canvas->PauseIfPlaying();
  }
  std::unique_ptr<CorvanaAtelier> window;
};

TEST_F(WindowLookTest, TheStyleSheetIsBuiltIn) {
  QFile sheet(QStringLiteral(":/style/default"));
  ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(sheet.readAll());
  EXPECT_FALSE(text.isEmpty());
  EXPECT_EQ(qApp->styleSheet(), text);
  // The colours the panels are given.
  EXPECT_TRUE(text.contains("rgb(35, 35, 35)"));
  EXPECT_TRUE(text.contains("rgb(191, 191, 191)"));
  EXPECT_TRUE(text.contains("rgb(255, 210, 0)"));
  EXPECT_TRUE(text.contains("QFrame#footagePlaceHolder"));
}

// Finished and failed rows, none of them selected, and the keys that must
// not clear the list.
TEST_F(WindowLookTest, TaskRowsAreReadableAndKeepTheirRowsUnderTheKeys) {
  showWindow();
  ExportTasksList* tasks = window->exportTasksList();
  ASSERT_NE(tasks, nullptr);
  const QStringList files = {QDir::temp().filePath("look-finished.mp4"), QDir::temp().filePath("look-failed.mp4"),
                             QDir::temp().filePath("look-stopped.mp4")};
  for (const QString& file : files) {
    auto param = std::make_shared<PersistentExportParam>();
    param->filePath = video().path;
    param->destFile = file;
    param->width = 1920;
    param->height = 960;
    ASSERT_TRUE(tasks->addTask(param));
  }
  ASSERT_TRUE(testing::writeFile(files[0], QByteArray(300000, 'x')));
  tasks->onTaskFinished(files[0], cor::Exporter::kStateFinished, 0, QStringLiteral("Finished"));
  tasks->onTaskFinished(files[1], cor::Exporter::kStateError, 12, QStringLiteral("encoder failed"));
  auto* table = tasks->findChild<QTableView*>("exportTasksTable");
  ASSERT_NE(table, nullptr);
  auto* model = qobject_cast<QAbstractItemModel*>(table->model());
  ASSERT_EQ(model->rowCount(), 3);
  // The third is exporting when the user stops it.
  tasks->OnSingleTaskProgressChanged(files[2], 0.4);
  ASSERT_EQ(model->index(2, ExportTaskModel::kStatusColumn).data().toString(), "40.00%");
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QMessageBox::AcceptRole) return b->click();
    box->buttons().first()->click();
  });
  answer.start(20);
  tasks->OnDeleteTaskClicked(model->index(2, 0));
  answer.stop();
  EXPECT_EQ(model->index(2, ExportTaskModel::kStatusColumn).data().toString(), "Canceled");

  tasks->resize(900, 400);
  tasks->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tasks));
  table->clearSelection();
  table->setCurrentIndex(QModelIndex());
  QApplication::processEvents();
  const QImage grab = table->viewport()->grab().toImage();
  keep(grab, "task_rows");
  for (int row = 0; row < 3; ++row)
    for (int column : {ExportTaskModel::kFileColumn, ExportTaskModel::kSizeColumn, ExportTaskModel::kStatusColumn}) {
      const QRect cell = table->visualRect(model->index(row, column));
      const Ink ink = inkOf(grab, cell);
      EXPECT_GT(ink.pixels, 5) << row << "," << column;
      EXPECT_GE(ink.ratio, kReadable) << "row " << row << " column " << column << ": "
                                      << model->index(row, column).data().toString().toStdString();
    }

  // Return, Space and Escape where the user types them: on the list and on
  // the dialog.
  for (QWidget* target : {static_cast<QWidget*>(table), static_cast<QWidget*>(tasks)}) {
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape}) {
      if (!tasks->isVisible()) {
        tasks->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tasks));
      }
      tasks->activateWindow();
      target->setFocus();
      QTest::keyClick(target, static_cast<Qt::Key>(key));
      QApplication::processEvents();
      EXPECT_EQ(model->rowCount(), 3) << "key " << key;
    }
  }
  tasks->hide();
  for (const QString& file : files) QFile::remove(file);
}

TEST_F(WindowLookTest, TheEmptyLibrarysHintIsReadable) {
  showWindow();
  auto* hint = window->findChild<QWidget*>("footageListPlaceHolder");
  ASSERT_NE(hint, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return hint->isVisible(); }, kWaitMs));
  auto* text = hint->findChild<QLabel*>("image");
  ASSERT_NE(text, nullptr);
  const QImage grab = window->grab().toImage();
  keep(grab, "window_empty");
  const QRect area(text->mapTo(window.get(), QPoint(0, 0)), text->size());
  const Ink ink = inkOf(grab, area);
  EXPECT_GT(ink.pixels, 50);
  EXPECT_GE(ink.ratio, kReadable);
  // The hint's text fits its panel at the window's size.
  EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text().section('\n', 0, 0)), hint->width());
}

// Every text label of a shown top-level widget, judged on its own grab.
void expectReadableLabels(QWidget* top, const QString& name) {
  const QImage grab = top->grab().toImage();
  keep(grab, name);
  int judged = 0;
  for (QWidget* w : top->findChildren<QWidget*>()) {
    if (w->window() != top || !w->isVisibleTo(top) || w->width() < 8 || w->height() < 8) continue;
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    else if (auto* c = qobject_cast<QCheckBox*>(w)) text = c->text();
    else if (auto* r = qobject_cast<QRadioButton*>(w)) text = r->text();
    else continue;
    if (text.trimmed().isEmpty() || text.startsWith('<')) continue;
    const QRect area(w->mapTo(top, QPoint(0, 0)), w->size());
    const Ink ink = inkOf(grab, area);
    if (ink.pixels < 10) continue;  // no glyphs drawn (an icon label, an empty cell)
    ++judged;
    EXPECT_GE(ink.ratio, kReadable) << name.toStdString() << ": \"" << text.toStdString() << "\" ("
                                    << w->metaObject()->className() << " " << w->objectName().toStdString() << ")";
  }
  EXPECT_GT(judged, 0) << name.toStdString();
}

TEST_F(WindowLookTest, TheMainWindowsAndDialogsLabelsAreReadable) {
  showWindow();
  QApplication::processEvents();
  expectReadableLabels(window.get(), "window");
  ExportTasksList* tasks = window->exportTasksList();
  tasks->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tasks));
  expectReadableLabels(tasks, "dialog_export_tasks");
  tasks->hide();
  // A message box as the commands show them.
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Corvana Atelier"),
                  QStringLiteral("No permission to read the file"), QMessageBox::Ok, window.get());
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  expectReadableLabels(&box, "dialog_message_box");
}

// A paused preview presents nothing: no new frame reaches the screen while
// nothing changes.
TEST_F(WindowLookTest, APausedPreviewPresentsNoFrames) {
  ASSERT_FALSE(video().path.isEmpty());
  showWindow();
  open(video().path);
  auto* gl = window->playerCanvas()->findChild<Oryol::OryolWidget*>();
  ASSERT_NE(gl, nullptr);
  // The pause settles (the seek's frame, a last repaint; on a crowded
  // machine these can come a second apart).
  QSignalSpy settled(gl, &Oryol::OryolWidget::contentUpdate);
  while (settled.wait(1500)) settled.clear();
  QSignalSpy presented(gl, &Oryol::OryolWidget::contentUpdate);
  const double cpuBefore = processCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  EXPECT_FALSE(presented.wait(2000)) << presented.count() << " frames presented while paused";
  EXPECT_EQ(presented.count(), 0);
  // The paused picture costs little: well under a core (drawing a
  // 1920 x 960 picture every frame took about two).
  const double cores = (processCpuSeconds() - cpuBefore) / (wall.elapsed() / 1000.0);
  std::printf("paused preview: %.3f cores\n", cores);
  EXPECT_LT(cores, 0.5);
  // The last picture stays on the screen.
  const QImage still = gl->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  keep(still, "paused_picture");
  keep(window->grab().toImage(), "window_paused");
  std::set<QRgb> colours;
  for (int y = 0; y < still.height(); y += 4)
    for (int x = 0; x < still.width(); x += 4) colours.insert(still.pixel(x, y));
  EXPECT_GT(colours.size(), 16u) << "the paused picture is gone";
}

// How many distinct colours an image has (a placeholder or an empty cell
// has few; a rendered frame many).
int colourCount(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  std::set<QRgb> colours;
  for (int y = 0; y < rgb.height(); y += 2)
    for (int x = 0; x < rgb.width(); x += 2) colours.insert(rgb.pixel(x, y) & 0xfcfcfc);
  return static_cast<int>(colours.size());
}

// A QML item by object name among the visual descendants.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
  if (item == nullptr) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findItem(child, name)) return found;
  return nullptr;
}

// With the thumbnail service on (the preference's check box; the service
// starts with the program), an imported video's tile and the timeline's
// strip show pictures of the footage, not their placeholders.
TEST_F(WindowLookTest, TheTileAndTheTimelineStripShowPictures) {
  ASSERT_FALSE(video().path.isEmpty());
  WorkspaceSettings::instance().setThumbnailServiceEnabled(true);
  showWindow();
  ASSERT_TRUE(AsyncThumbnailService::instance().isRunning());
  window->importPaths({video().path}, {});
  FootageThumbnailContainer* grid = window->footageListPanel()->thumbnailGrid();
  ASSERT_NE(grid, nullptr);
  const QString group = util::PathResolver::resolveInputFileNames(video().path).value(0, video().path);
  FootageThumbnailWidget* tile = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (tile = grid->thumbnailWidget(group)) != nullptr; }, kWaitMs));
  // The tile starts with the placeholder scaled to its picture.
  const QImage placeholder = QImage(":/panels/footage_thumbnail_placeholder")
                                 .scaled(tile->thumbnail()->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                 .convertToFormat(QImage::Format_RGB32);
  auto showsPicture = [&] {
    const QImage shown = tile->thumbnail()->image().convertToFormat(QImage::Format_RGB32);
    return shown != placeholder && colourCount(shown) > 4 * std::max(1, colourCount(placeholder));
  };
  EXPECT_TRUE(QTest::qWaitFor(showsPicture, kWaitMs)) << "the tile kept its placeholder ("
                                                      << colourCount(placeholder) << " colours)";
  keep(tile->grab().toImage(), "tile_with_thumbnail");

  // The timeline asks for its strip once the video is previewed.
  open(video().path);
  ThumbnailViewprovider* provider = window->timelinePanel()->host()->thumbnailProvider();
  ASSERT_NE(provider, nullptr);
  const QString cell = QString("0_1000_0_%1_%1").arg(ThumbnailViewprovider::kThumbnailSize);
  QSize size;
  QImage frame;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        frame = provider->requestImage(cell, &size, QSize());
        return !frame.isNull() && colourCount(frame) > 16;
      },
      kWaitMs))
      << "the timeline strip shows no picture";
  // And the strip is on the screen: the clip's cells show frames.
  auto* timeline = window->timelinePanel()->host();
  QQuickItem* strip = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (strip = findItem(timeline->rootObject(), "thumbnail_strip")) != nullptr; }, kWaitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return strip->width() > 0; }, kWaitMs)) << "the clip has no strip";
  auto stripColours = [&] {
    QApplication::processEvents();
    const QRectF area = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
    return colourCount(timeline->grab().toImage().copy(area.toRect()));
  };
  int shown = 0;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (shown = stripColours()) > 40; }, kWaitMs))
      << "the timeline's strip shows " << shown << " colours";
  keep(timeline->grab().toImage(), "timeline_with_strip");
  keep(window->grab().toImage(), "window_with_footage");
  WorkspaceSettings::instance().setThumbnailServiceEnabled(false);
}

// Every language the Languages menu offers has its catalogue in the
// resources; switched to (the setting, then the translations loaded as at
// start-up), the window's menu bar shows the catalogue's texts.
TEST_F(WindowLookTest, EachOfferedLanguageShowsItsCatalogueInTheMenuBar) {
  showWindow();
  auto* languages = window->findChild<QMenu*>("languagesMenu");
  ASSERT_NE(languages, nullptr);
  QStringList codes;
  for (QAction* entry : languages->actions()) codes << entry->data().toString();
  window.reset();
  ASSERT_EQ(codes.size(), 11);
  const QString before = WorkspaceSettings::instance().language();
  const char* const titles[] = {"File(&F)", "Edit(&E)", "Play", "Settings", "Window", "Help(&H)"};
  for (const QString& code : codes) {
    QTranslator catalogue;
    ASSERT_TRUE(catalogue.load(":/translations/atelier_" + code + ".qm")) << code.toStdString();
    WorkspaceSettings::instance().setLanguage(code);
    util::Helpers::loadLanguageFile();
    showWindow();
    QStringList shown;
    for (QAction* menu : window->menuBar()->actions()) shown << menu->text();
    QStringList expected;
    for (const char* title : titles) {
      const QString text = catalogue.translate("CorvanaAtelierClass", title);
      EXPECT_FALSE(text.isEmpty()) << code.toStdString() << ": no \"" << title << "\"";
      expected << text;
    }
    EXPECT_EQ(shown, expected) << code.toStdString();
    if (code == "de") keep(window->menuBar()->grab().toImage(), "menu_bar_de");
    if (code == "ja") keep(window->menuBar()->grab().toImage(), "menu_bar_ja");
    window.reset();
  }
  WorkspaceSettings::instance().setLanguage(before.isEmpty() ? QStringLiteral("en") : before);
  util::Helpers::loadLanguageFile();
}

// A press, moves and a release on the picture, as the mouse gives them.
void drag(QWidget* surface, QPoint from, QPoint step, int steps) {
  QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, from);
  QPoint at = from;
  for (int i = 0; i < steps; ++i) {
    at += step;
    QMouseEvent move(QEvent::MouseMove, at, surface->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    QApplication::processEvents();
  }
  QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, at);
}

double difference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size()) return 255.0;
  double sum = 0;
  for (int r = 0; r < x.height(); r += 2)
    for (int c = 0; c < x.width(); c += 2) {
      const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * (x.width() / 2) * (x.height() / 2));
}

struct ModeCase {
  const char* name;
  bool capture;   // Capture Mode (else Pano Mode)
  int panoView;   // Pano Mode's view (KeyFrame::PanoViewMode), -1 to keep it
};

class WindowDragTest : public WindowLookTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(WindowDragTest, ADragOnThePictureTurnsTheView) {
  ASSERT_FALSE(video().path.isEmpty());
  const ModeCase mode = GetParam();
  video().project->clearKeyFrames();
  showWindow();
  open(video().path);
  PlayerCanvas* canvas = window->playerCanvas();
  // The mode chosen as the user does: the switch, the view of the menu.
  QSignalSpy prepared(canvas, &PlayerCanvas::playerPrepareFinished);
  if (mode.capture) {
    auto* switcher = window->findChild<PlayerSwitcher*>();
    ASSERT_NE(switcher, nullptr);
    switcher->onCaptureModeClicked();
    ASSERT_EQ(AtelierApplication::instance()->previewerMode(), 1);
    QTest::qWaitFor([&] { return prepared.count() >= 1 && window->isEnabled(); }, 20000);
    canvas->PauseIfPlaying();
  } else if (mode.panoView >= 0) {
    canvas->OnPanoModeChanged(static_cast<KeyFrame::PanoViewMode>(mode.panoView));
  }
  auto* surface = canvas->findChild<RenderingWidget*>();
  ASSERT_NE(surface, nullptr);
  auto* gl = static_cast<Oryol::OryolWidget*>(surface);
  QSignalSpy settled(gl, &Oryol::OryolWidget::contentUpdate);
  while (settled.wait(500)) settled.clear();
  const double panBefore = canvas->currentCameraTransform().pan.toRadians() * 180.0 / M_PI;
  const QImage before = gl->grabFramebuffer();
  keep(before, QString("drag_%1_before").arg(mode.name));
  const QPoint centre(surface->width() / 2, surface->height() / 2);
  drag(surface, centre - QPoint(100, 0), QPoint(10, 0), 20);
  // The fling settles, the picture follows.
  EXPECT_TRUE(QTest::qWaitFor([&] { return difference(before, gl->grabFramebuffer()) > 2.0; }, kWaitMs)) << mode.name;
  while (settled.wait(500)) settled.clear();
  const QImage after = gl->grabFramebuffer();
  keep(after, QString("drag_%1_after").arg(mode.name));
  EXPECT_GT(difference(before, after), 2.0) << mode.name;
  // The camera's pan as the window reads it (the report reaches it after
  // the frame on a crowded machine).
  auto pan = [&] { return canvas->currentCameraTransform().pan.toRadians() * 180.0 / M_PI; };
  // In Pano Mode the window does not read the view back (only Capture
  // Mode's key frames store it), so there the picture is what turns.
  if (!mode.capture) return;
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(pan() - panBefore) > 5.0; }, kWaitMs))
      << mode.name << ": the pan stayed " << panBefore;
  if (!mode.capture) return;
  // Capture Mode: Add Keyframe stores the dragged view.
  const double dragged = canvas->currentCameraTransform().pan.toRadians() * 180.0 / M_PI;
  window->OnAddKeyFrame();
  const auto keyFrames = video().project->keyFrameTrack().keyFrames();
  bool stored = false;
  for (const auto& keyFrame : keyFrames)
    if (keyFrame->id != KeyFrameTrack::kReservedId) {
      stored = true;
      EXPECT_NEAR(keyFrame->transform.pan.toRadians() * 180.0 / M_PI, dragged, 0.5);
    }
  EXPECT_TRUE(stored);
  video().project->clearKeyFrames();
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowDragTest,
                         ::testing::Values(ModeCase{"pano_perspective", false, KeyFrame::Perspective},
                                           ModeCase{"capture", true, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace atelier
