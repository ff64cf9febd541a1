// The window as a person meets it, on the real window under the X display
// (Xvfb) with the program's own style sheet: text that can be read against
// its background (grabs judged by their contrast), a drag that turns the
// picture, a paused player that draws nothing, the task list's keys.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QQuickItem>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <functional>
#include <cstdio>
#include <ctime>
#include <cmath>
#include <map>
#include <set>
#include <unistd.h>
#include <memory>

#include <gtest/gtest.h>

#include "../../widgets/player/tests/player_fixture.h"
#include "Core/private/qt/OryolWidget.h"
#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "export_dialog_driver.h"
#include "grab_contrast.h"
#include "text_fit.h"
#include "docks/key_frame_pane.h"
#include "docks/key_frame_settings_dock.h"
#include "models/persistent_export_param.h"
#include "models/project_settings.h"
#include "models/timeline/key_frame.h"
#include "models/timeline/key_frame_track.h"
#include "models/workspace_settings.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "widgets/app_preference_dialog.h"
#include "widgets/batch_export_dialog.h"
#include "widgets/export_task_model.h"
#include "widgets/export_tasks_list.h"
#include "widgets/image_export_dialog.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/footage/footage_thumbnail_widget.h"
#include "widgets/player_canvas.h"
#include "widgets/player_switcher.h"
#include "widgets/rendering_widget.h"
#include "widgets/resolution_editor.h"
#include "widgets/video_export_settings.h"
#include "thumbnail/async_thumbnail_service.h"
#include "widgets/footage/footage_thumbnail_container.h"
#include "widgets/timeline/key_frame_model.h"
#include "widgets/timeline/thumbnail_view_provider.h"
#include "widgets/timeline/timeline_panel.h"
#include "widgets/timeline/timeline_quick_widget.h"
#include "llog_testing/wait_limit.h"
#include "window_test_fixture.h"

namespace atelier {
namespace {

using namespace player_testing;

// The grabs of a run, looked at by a person and kept by the run.
void keep(const QImage& image, const QString& name) { window_testing::keepGrab(image, "ATELIER_LOOK_GRABS", name); }

using testing::contrast;
using testing::Ink;
using testing::inkOf;
using testing::luminance;
constexpr double kReadable = testing::kReadableContrast;

// CPU seconds of every thread of this process.
double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec / 1e9;
}

class WindowLookTest : public window_testing::WindowTest {};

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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tasks, llog_testing::WaitLimitMs(5000)));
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
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tasks, llog_testing::WaitLimitMs(5000)));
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return hint->isVisible(); }, llog_testing::WaitLimitMs(kWaitMs)));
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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tasks, llog_testing::WaitLimitMs(5000)));
  expectReadableLabels(tasks, "dialog_export_tasks");
  tasks->hide();
  // A message box as the commands show them.
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Corvana Atelier"),
                  QStringLiteral("No permission to read the file"), QMessageBox::Ok, window.get());
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, llog_testing::WaitLimitMs(5000)));
  expectReadableLabels(&box, "dialog_message_box");
}

// A paused preview presents nothing: no new frame reaches the screen while
// nothing changes.
// The canvas at rest: once no frame has come for settleMs, the frames it
// presents over watchMs and the program's processor use meanwhile (cores).
// Processor ticks of each thread of this process, by thread id, with the
// thread's name.
std::map<int, std::pair<std::string, long long>> threadTicks() {
  std::map<int, std::pair<std::string, long long>> ticks;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat(tasks.filePath(id + "/stat"));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const std::string line = stat.readAll().toStdString();
    // "tid (name) state ..." where the name may hold spaces and brackets.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const QStringList fields = QString::fromStdString(line.substr(close + 2)).split(' ');
    if (fields.size() < 13) continue;
    ticks[id.toInt()] = {line.substr(open + 1, close - open - 1), fields[11].toLongLong() + fields[12].toLongLong()};
  }
  return ticks;
}

struct Rest {
  int frames = 0;
  double cores = 0;
  std::string busiest;  // the threads that took the most time, for a failure's message
};

Rest watchAtRest(Oryol::OryolWidget* gl, int settleMs, int watchMs) {
  QSignalSpy settled(gl, &Oryol::OryolWidget::contentUpdate);
  const bool quiet = window_testing::waitForQuiet(settled, settleMs, kWaitMs);
  EXPECT_TRUE(quiet) << "the paused canvas kept presenting frames: no " << settleMs << " ms without one";
  QSignalSpy presented(gl, &Oryol::OryolWidget::contentUpdate);
  const auto ticksBefore = threadTicks();
  const double cpuBefore = processCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  presented.wait(watchMs);
  Rest rest{int(presented.count()), (processCpuSeconds() - cpuBefore) / (wall.elapsed() / 1000.0), {}};
  std::vector<std::pair<long long, std::string>> spent;
  for (const auto& [id, named] : threadTicks()) {
    const auto before = ticksBefore.find(id);
    const long long used = named.second - (before == ticksBefore.end() ? 0 : before->second.second);
    if (used > 0) spent.push_back({used, named.first + (before == ticksBefore.end() ? " (new)" : "")});
  }
  std::sort(spent.rbegin(), spent.rend());
  const double tick = double(sysconf(_SC_CLK_TCK));
  for (size_t i = 0; i < spent.size() && i < 8; ++i)
    rest.busiest += (i ? ", " : "") + spent[i].second + " " + std::to_string(spent[i].first / tick).substr(0, 5) + " s";
  return rest;
}

// Work left running shows in every watch; a late moment of work on a
// crowded machine (a frame's seek that came after the settling, a thread's
// end) passes: up to three watches, the quietest counts. Each watch that
// was not quiet is printed.
Rest quietestRest(Oryol::OryolWidget* gl, int settleMs, int watchMs) {
  Rest best;
  for (int watch = 0; watch < 3; ++watch) {
    const Rest rest = watchAtRest(gl, settleMs, watchMs);
    const bool quiet = rest.frames == 0 && rest.cores < 0.5;
    if (watch == 0 || std::make_pair(rest.frames, rest.cores) < std::make_pair(best.frames, best.cores)) best = rest;
    if (quiet) break;
    std::printf("watch %d at rest: %d frames, %.3f cores; busiest threads: %s\n", watch + 1, rest.frames, rest.cores,
                rest.busiest.c_str());
  }
  return best;
}

TEST_F(WindowLookTest, APausedPreviewPresentsNoFrames) {
  ASSERT_FALSE(video().path.isEmpty());
  showWindow();
  open(video().path);
  auto* gl = window->playerCanvas()->findChild<Oryol::OryolWidget*>();
  ASSERT_NE(gl, nullptr);
  // The paused picture is drawn first: on a crowded machine one frame of
  // the software renderer can take several seconds, so a quiet spell before
  // it is no rest.
  ASSERT_TRUE(window_testing::waitUntil(
      [&] { return window_testing::showsDrawnPicture(gl->grabFramebuffer().convertToFormat(QImage::Format_RGB32)); },
      kWaitMs))
      << "the paused preview never showed its picture";
  // The pause settles (the seek's frame, a last repaint; on a crowded
  // machine these can come seconds apart, so the quiet spell asked for
  // follows the load).
  const int settleMs = static_cast<int>(1500 * llog_testing::WaitScale());
  const Rest rest = quietestRest(gl, settleMs, 2000);
  EXPECT_EQ(rest.frames, 0) << rest.frames << " frames presented while paused; busiest threads: " << rest.busiest;
  // The paused picture costs little: well under a core (drawing a
  // 1920 x 960 picture every frame took about two).
  std::printf("paused preview: %.3f cores\n", rest.cores);
  EXPECT_LT(rest.cores, 0.5) << "busiest threads: " << rest.busiest;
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return (tile = grid->thumbnailWidget(group)) != nullptr; }, llog_testing::WaitLimitMs(kWaitMs)));
  // The tile starts with the placeholder scaled to its picture.
  const QImage placeholder = QImage(":/panels/footage_thumbnail_placeholder")
                                 .scaled(tile->thumbnail()->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                 .convertToFormat(QImage::Format_RGB32);
  auto showsPicture = [&] {
    const QImage shown = tile->thumbnail()->image().convertToFormat(QImage::Format_RGB32);
    return shown != placeholder && colourCount(shown) > 4 * std::max(1, colourCount(placeholder));
  };
  EXPECT_TRUE(QTest::qWaitFor(showsPicture, llog_testing::WaitLimitMs(kWaitMs))) << "the tile kept its placeholder ("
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
      },llog_testing::WaitLimitMs(kWaitMs)))
      << "the timeline strip shows no picture";
  // And the strip is on the screen: the clip's cells show frames.
  auto* timeline = window->timelinePanel()->host();
  QQuickItem* strip = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (strip = findItem(timeline->rootObject(), "thumbnail_strip")) != nullptr; }, llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return strip->width() > 0; }, llog_testing::WaitLimitMs(kWaitMs))) << "the clip has no strip";
  auto stripColours = [&] {
    QApplication::processEvents();
    const QRectF area = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
    return colourCount(timeline->grab().toImage().copy(area.toRect()));
  };
  int shown = 0;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (shown = stripColours()) > 40; }, llog_testing::WaitLimitMs(kWaitMs)))
      << "the timeline's strip shows " << shown << " colours";
  keep(timeline->grab().toImage(), "timeline_with_strip");
  keep(window->grab().toImage(), "window_with_footage");
  WorkspaceSettings::instance().setThumbnailServiceEnabled(false);
}

// The footage panel's tiles: the caption of an unselected and of a selected
// tile can be read on its tile, and a long name keeps to two lines of its
// box that break between words (a name of words, and a camera's name of
// parts joined by "_"), never inside one.
TEST_F(WindowLookTest, TileCaptionsAreReadableAndBreakBetweenWords) {
  const QString folder = testing::testHome() + "/captions";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QStringList names = {"Evening light over the harbour with the whole family.corp",
                             "IMG_20261230_071500_00_0042_harbour_panorama_final.corp", "still.corp"};
  QStringList files;
  for (const QString& name : names) {
    files << QDir(folder).filePath(name);
    bool made = false;
    const std::string log = testing::runTool({CORV_SAMPLE, "photo", files.last().toStdString()}, made);
    ASSERT_TRUE(made) << log;
  }
  showWindow();
  window->importPaths(files, {});
  FootageThumbnailContainer* grid = window->footageListPanel()->thumbnailGrid();
  ASSERT_NE(grid, nullptr);
  std::vector<FootageThumbnailWidget*> tiles;
  for (const QString& file : files) {
    const QString group = util::PathResolver::resolveInputFileNames(file).value(0, file);
    FootageThumbnailWidget* tile = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tile = grid->thumbnailWidget(group)) != nullptr && tile->isVisible(); },llog_testing::WaitLimitMs(kWaitMs)))
        << file.toStdString();
    tiles.push_back(tile);
  }
  // The last one selected, the others not.
  grid->setAllSelected(false);
  grid->selectFiles({tiles[2]->filePath()}, true);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return tiles[2]->isSelected() && !tiles[0]->isSelected() && !tiles[1]->isSelected(); }, llog_testing::WaitLimitMs(kWaitMs)))
      << tiles[0]->isSelected() << tiles[1]->isSelected() << tiles[2]->isSelected();
  QApplication::processEvents();
  keep(window->grab().toImage(), "window_tiles");

  for (size_t i = 0; i < tiles.size(); ++i) {
    FootageThumbnailWidget* tile = tiles[i];
    const std::string which = std::string(tile->isSelected() ? "selected " : "unselected ") +
                              (tile->isPreviewing() ? "previewed " : "") + names[i].toStdString();
    const QImage grab = tile->grab().toImage();
    keep(grab, QString("tile_%1").arg(tile->isSelected() ? "selected" : QString("unselected_%1").arg(i)));
    // The frame shows the selection: the accent on a selected tile only.
    const QRgb frame = grab.pixel(grab.width() / 2, 1) & 0xffffff;
    EXPECT_EQ(frame == (qRgb(255, 210, 0) & 0xffffffu), tile->isSelected()) << which << ": frame " << std::hex << frame;
    QPlainTextEdit* box = tile->nameBox();
    const Ink ink = inkOf(grab, box->geometry());
    EXPECT_GT(ink.pixels, 30) << which;
    EXPECT_GE(ink.ratio, kReadable) << which;

    // Each line the box shows is one of the caption's lines, fits the box
    // and ends between words; together they are the name, or the name with
    // its middle elided.
    const QStringList lines = box->toPlainText().split('\n');
    EXPECT_LE(lines.size(), 2) << which;
    const int room = box->viewport()->width();
    const QFontMetrics metrics(box->font());
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
      ASSERT_NE(block.layout(), nullptr);
      EXPECT_EQ(block.layout()->lineCount(), 1) << which << ": \"" << block.text().toStdString() << "\" wraps";
      EXPECT_LE(metrics.horizontalAdvance(block.text()), room) << which << ": \"" << block.text().toStdString() << "\"";
    }
    const QString& name = names[i];
    const QString shown = lines.join(name.contains(' ') ? " " : "");
    const QString ellipsis = QString(QChar(0x2026));
    if (!shown.contains(ellipsis)) {
      EXPECT_EQ(shown, name) << which;
    } else {
      EXPECT_TRUE(name.startsWith(shown.section(ellipsis, 0, 0))) << which << ": " << shown.toStdString();
      EXPECT_TRUE(name.endsWith(shown.section(ellipsis, -1))) << which << ": " << shown.toStdString();
    }
    if (lines.size() == 2) {
      // The break is between words: the first line is a whole start of the
      // name, followed there by a space or after a "_" or "-".
      const QString& first = lines[0];
      ASSERT_TRUE(name.startsWith(first)) << which << ": " << first.toStdString();
      const QChar next = name.at(first.size());
      EXPECT_TRUE(next == ' ' || first.endsWith('_') || first.endsWith('-'))
          << which << ": breaks inside a word after \"" << first.toStdString() << "\"";
    }
  }
  // The long names need their two lines.
  EXPECT_EQ(tiles[0]->nameBox()->toPlainText().split('\n').size(), 2);
  EXPECT_EQ(tiles[1]->nameBox()->toPlainText().split('\n').size(), 2);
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

// The GL surface's picture once it has settled: a drawn picture, the same
// over two settled grabs (on a loaded machine the window's layout and a
// switched view can still arrive after a quiet half second, and two blank
// grabs before the first frame would look settled). Null when it does not
// settle.
QImage settledPicture(Oryol::OryolWidget* gl, QSignalSpy& settled) {
  QImage last;
  const bool done = QTest::qWaitFor(
      [&] {
        if (!window_testing::waitForQuiet(settled, 500, kWaitMs)) return false;
        const QImage now = gl->grabFramebuffer();
        if (!window_testing::showsDrawnPicture(now)) {
          last = QImage();
          return false;
        }
        const bool same = !last.isNull() && difference(last, now) < 0.5;
        last = now;
        return same;
      },
      llog_testing::WaitLimitMs(kWaitMs));
  return done ? last : QImage();
}

// The tool bar's fifth view, the flat equirectangular panorama: the canvas
// takes it as view mode 4 (the key frames' modes stop at Perspective). It is
// drawn by the plane-stitching model, which has no camera controller: it
// shows the whole sphere and does not turn by design.
constexpr int kEquirectangularView = 4;

struct ModeCase {
  const char* name;
  bool capture;      // Capture Mode (else Pano Mode)
  int panoView;      // Pano Mode's view (KeyFrame::PanoViewMode), -1 to keep it
  bool turns = true;  // the view has a camera that a drag turns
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
    (void)QTest::qWaitFor([&] { return prepared.count() >= 1 && window->isEnabled(); }, llog_testing::WaitLimitMs(20000));
    canvas->PauseIfPlaying();
  } else if (mode.panoView >= 0) {
    canvas->OnPanoModeChanged(static_cast<KeyFrame::PanoViewMode>(mode.panoView));
  }
  auto* surface = canvas->findChild<RenderingWidget*>();
  ASSERT_NE(surface, nullptr);
  auto* gl = static_cast<Oryol::OryolWidget*>(surface);
  QSignalSpy settled(gl, &Oryol::OryolWidget::contentUpdate);
  // The picture before the drag.
  const QImage before = settledPicture(gl, settled);
  ASSERT_FALSE(before.isNull()) << mode.name
                                << ": the picture before the drag did not settle (two grabs half a second apart the same)";
  const double panBefore = canvas->currentCameraTransform().pan.toRadians() * 180.0 / M_PI;
  keep(before, QString("drag_%1_before").arg(mode.name));
  const QPoint centre(surface->width() / 2, surface->height() / 2);
  drag(surface, centre - QPoint(100, 0), QPoint(10, 0), 20);
  if (!mode.turns) {
    // The flat panorama shows the whole sphere: there is no view to turn,
    // and the drag leaves the picture as it was.
    EXPECT_TRUE(window_testing::waitForQuiet(settled, llog_testing::WaitLimitMs(500), kWaitMs))
        << mode.name << ": the picture kept changing after the drag";
    const QImage after = gl->grabFramebuffer();
    keep(after, QString("drag_%1_after").arg(mode.name));
    EXPECT_LT(difference(before, after), 2.0) << mode.name;
    return;
  }
  // The fling settles, the picture follows.
  EXPECT_TRUE(QTest::qWaitFor([&] { return difference(before, gl->grabFramebuffer()) > 2.0; }, llog_testing::WaitLimitMs(kWaitMs))) << mode.name;
  EXPECT_TRUE(window_testing::waitForQuiet(settled, llog_testing::WaitLimitMs(500), kWaitMs))
      << mode.name << ": the fling did not settle";
  const QImage after = gl->grabFramebuffer();
  keep(after, QString("drag_%1_after").arg(mode.name));
  EXPECT_GT(difference(before, after), 2.0) << mode.name;
  // The camera's pan as the window reads it (the report reaches it after
  // the frame on a crowded machine).
  auto pan = [&] { return canvas->currentCameraTransform().pan.toRadians() * 180.0 / M_PI; };
  // In Pano Mode the window does not read the view back (only Capture
  // Mode's key frames store it), so there the picture is what turns.
  if (!mode.capture) return;
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(pan() - panBefore) > 5.0; }, llog_testing::WaitLimitMs(kWaitMs)))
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
                         // The views of the tool bar, each switched to from
                         // the equirectangular view the window opens with.
                         ::testing::Values(ModeCase{"pano_fisheye", false, KeyFrame::Fisheye},
                                           ModeCase{"pano_asteroid", false, KeyFrame::Asteroid},
                                           ModeCase{"pano_crystal_ball", false, KeyFrame::CrystalBall},
                                           ModeCase{"pano_perspective", false, KeyFrame::Perspective},
                                           ModeCase{"pano_equirectangular", false, kEquirectangularView, false},
                                           ModeCase{"capture", true, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A 360 clip stored turned (the picture re-encoded a quarter turn round, the
// turn that shows it upright kept in its display matrix, as phones write
// their clips) is seen upright in Capture Mode: the view the window opens
// shows what it shows of the same clip stored upright.
TEST_F(WindowLookTest, ATurned360ClipInCaptureModeShowsTheUprightView) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string upright = dir.filePath("pano.mp4").toStdString(), stored = dir.filePath("stored.mp4").toStdString(),
                    turned = dir.filePath("pano_turned.mp4").toStdString();
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 "nullsrc=size=960x480:rate=30,format=yuv420p,geq=lum='40+0.12*X+0.1*Y+40*sin(X/7)*"
                                 "sin(Y/5)':cb='128+50*sin(X/40)':cr='128+50*cos(Y/30+X/90)'",
                                 "-t", "4", "-c:v", "libx264", "-crf", "12", upright},
        std::vector<std::string>{"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", upright, "-vf", "transpose=clock",
                                 "-c:v", "libx264", "-crf", "12", stored},
        std::vector<std::string>{"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", stored, "-c", "copy",
                                 "-metadata:s:v:0", "rotate=90", turned}}) {
    bool ok = false;
    const std::string out = atelier::testing::runTool(argv, ok);
    ASSERT_TRUE(ok) << out;
  }
  showWindow();
  PlayerCanvas* canvas = window->playerCanvas();
  auto* switcher = window->findChild<PlayerSwitcher*>();
  ASSERT_NE(switcher, nullptr);
  auto* gl = static_cast<Oryol::OryolWidget*>(canvas->findChild<RenderingWidget*>());
  ASSERT_NE(gl, nullptr);
  const auto captured = [&](const std::string& clip, const char* name) {
    const QString path = QString::fromStdString(clip);
    registered(path, 0);
    open(path);
    QSignalSpy settled(gl, &Oryol::OryolWidget::contentUpdate);
    switcher->onCaptureModeClicked();
    EXPECT_EQ(AtelierApplication::instance()->previewerMode(), 1);
    canvas->PauseIfPlaying();
    // Both clips at the same frame (the switch of a clip that is no camera
    // file prepares nothing again: the seek is what is waited for).
    seek(1000);
    const QImage picture = settledPicture(gl, settled);
    EXPECT_FALSE(picture.isNull()) << name << ": the picture did not settle";
    keep(picture, QString("capture_mode_%1").arg(name));
    return bgr(picture);
  };
  const cv::Mat shownUpright = captured(upright, "upright_360");
  const cv::Mat shownTurned = captured(turned, "turned_360");
  ASSERT_FALSE(shownUpright.empty());
  ASSERT_EQ(shownTurned.size(), shownUpright.size());
  const double psnr = cv::PSNR(shownTurned, shownUpright);
  std::printf("Capture Mode: the clip stored turned against the clip stored upright %.1f dB\n", psnr);
  EXPECT_GE(psnr, 30.0) << "the turned clip is not seen upright in Capture Mode";
}

}  // namespace
}  // namespace atelier


namespace atelier {
namespace {

using namespace player_testing;

// ---- texts that fit their fields

using testing::coveredBy;
using testing::cutText;
using testing::shownRect;

// The width a line edit gives its text, as its paint code lays it out: the
// style's contents rectangle (frame, padding) less the text margins and the
// 2 pixels kept on each side; cut to what of the field is on the screen.
int textRoom(const QLineEdit* edit) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  const QRect contents = edit->style()
                             ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                             .marginsRemoved(edit->textMargins())
                             .intersected(shownRect(edit));
  return contents.width() - 4;
}

// An empty text when the field shows its whole text, else what is cut.
std::string cutText(const QLineEdit* edit) {
  const int needed = edit->fontMetrics().horizontalAdvance(edit->text()) + 1;  // and the cursor
  const int room = textRoom(edit);
  const std::string covered = coveredBy(edit);
  if (edit->isVisible() && needed <= room && covered.empty()) return {};
  return QString("\"%1\" needs %2 px, has %3").arg(edit->text()).arg(needed).arg(room).toStdString() + covered;
}
std::string cutText(const QAbstractSpinBox* box) {
  const auto* edit = box->findChild<QLineEdit*>();
  return edit == nullptr ? std::string("no line edit") : cutText(edit);
}
// The rows of a list whose text is cut.
std::string cutRows(const QListWidget* list) {
  std::string cut;
  const QFontMetrics metrics = list->fontMetrics();
  for (int row = 0; row < list->count(); ++row) {
    const QListWidgetItem* item = list->item(row);
    const QRect shown = list->visualItemRect(item).intersected(list->viewport()->rect());
    if (metrics.horizontalAdvance(item->text()) > shown.width()) cut += " \"" + item->text().toStdString() + "\"";
  }
  return cut;
}

void resizeAndSettle(QWidget* top, const QSize& size) {
  top->resize(size);
  ASSERT_TRUE(QTest::qWaitFor([&] { return top->size() == size; }, llog_testing::WaitLimitMs(kWaitMs)))
      << size.width() << " x " << size.height() << " became " << top->width() << " x " << top->height();
  QApplication::processEvents();
}

// The window's sizes a person meets: as it first shows (no saved layout)
// and the smallest it can be made.
std::vector<std::pair<std::string, QSize>> windowSizes(const QWidget* window) {
  return {{"default", window->size()}, {"smallest", window->minimumSize()}};
}

TEST_F(WindowLookTest, TextsFitTheWindowsFieldsAtItsDefaultAndSmallestSizes) {
  ASSERT_FALSE(video().path.isEmpty());
  video().project->clearKeyFrames();
  window = std::make_unique<CorvanaAtelier>();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), llog_testing::WaitLimitMs(5000)));
  const auto sizes = windowSizes(window.get());

  // The empty library's hint, after the panel is hidden and shown again.
  auto* panelToggle = window->findChild<QAction*>("action_footages_panel");
  ASSERT_NE(panelToggle, nullptr);
  auto* hint = window->footageListPanel()->findChild<QLabel*>("image");
  ASSERT_NE(hint, nullptr);
  for (const auto& [name, size] : sizes) {
    resizeAndSettle(window.get(), size);
    panelToggle->trigger();
    QApplication::processEvents();
    ASSERT_FALSE(hint->isVisible()) << name;
    panelToggle->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hint->isVisible(); }, llog_testing::WaitLimitMs(kWaitMs))) << name;
    QApplication::processEvents();
    EXPECT_EQ(cutText(hint), "") << name;
    keep(window->grab().toImage(), QString::fromStdString("fit_window_empty_" + name));
  }

  // The key-frame dock with a key frame whose pan is 90 degrees.
  open(video().path);
  PlayerCanvas* canvas = window->playerCanvas();
  QSignalSpy prepared(canvas, &PlayerCanvas::playerPrepareFinished);
  auto* switcher = window->findChild<PlayerSwitcher*>();
  ASSERT_NE(switcher, nullptr);
  switcher->onCaptureModeClicked();
  ASSERT_EQ(AtelierApplication::instance()->previewerMode(), 1);
  (void)QTest::qWaitFor([&] { return prepared.count() >= 1 && window->isEnabled(); }, llog_testing::WaitLimitMs(20000));
  canvas->PauseIfPlaying();
  window->OnAddKeyFrame();
  KeyFrame added;
  const auto keyFrames = video().project->keyFrameTrack().keyFrames();
  for (const auto& keyFrame : keyFrames)
    if (keyFrame->id != KeyFrameTrack::kReservedId) added = *keyFrame;
  ASSERT_FALSE(added.id.empty());
  CameraTransform turned = added.transform;
  turned.pan = Angle::degrees(90.0);
  turned.tilt = Angle::degrees(-45.0);
  video().project->updateKeyFrame(added.id, turned);
  KeyFrameSettingsDock* dock = window->timelinePanel()->dock();
  ASSERT_NE(dock, nullptr);
  window->timelinePanel()->host()->keyFrameModel()->setSelected(QString::fromStdString(added.id));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dock->pane()->isVisible(); }, llog_testing::WaitLimitMs(kWaitMs)));
  auto* pan = dock->findChild<QAbstractSpinBox*>("pan_angle");
  ASSERT_NE(pan, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pan->text() == "90.0"; }, llog_testing::WaitLimitMs(kWaitMs))) << pan->text().toStdString();
  for (const auto& [name, size] : sizes) {
    resizeAndSettle(window.get(), size);
    for (const char* box : {"pan_angle", "tilt_angle", "roll_angle", "fov", "distance", "minute_time", "second_time"}) {
      auto* field = dock->findChild<QAbstractSpinBox*>(box);
      ASSERT_NE(field, nullptr) << box;
      EXPECT_EQ(cutText(field), "") << name << ": " << box;
    }
    for (QLabel* label : dock->pane()->findChildren<QLabel*>())
      if (label->isVisible() && !label->text().isEmpty()) {
        EXPECT_EQ(cutText(label), "") << name;
      }
    keep(dock->grab().toImage(), QString::fromStdString("fit_key_frame_dock_" + name));
    keep(window->grab().toImage(), QString::fromStdString("fit_window_key_frame_" + name));
  }
  video().project->clearKeyFrames();
}

// ---- an export through the window, and the window after it

// Tells when a widget has painted since it was last asked.
class PaintSpy : public QObject {
 public:
  explicit PaintSpy(QWidget* w) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && loop != nullptr) loop->quit();
    return false;
  }
  QEventLoop* loop = nullptr;
};

// The time from a menu's popup at its title (what a click on the title
// does) to the menu painted on the screen, the lower quartile over all menus
// of the menu bar in a few rounds (the first, which makes their windows, not
// counted), in milliseconds. A slower window slows every opening; a busy
// machine delays some of them, which the lower quartile leaves out.
double menuOpenMs(CorvanaAtelier* window) {
  QMenuBar* bar = window->menuBar();
  std::vector<double> times;
  for (int round = 0; round < 4; ++round)
    for (QAction* title : bar->actions()) {
      QMenu* menu = title->menu();
      if (menu == nullptr || !title->isVisible()) continue;
      PaintSpy spy(menu);
      QEventLoop loop;
      spy.loop = &loop;
      QTimer guard;  // hang guard only
      guard.setSingleShot(true);
      QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
      QElapsedTimer clock;
      clock.start();
      menu->popup(bar->mapToGlobal(bar->actionGeometry(title).bottomLeft()));
      guard.start(llog_testing::WaitLimitMs(10000));
      loop.exec();
      if (round > 0) times.push_back(clock.nsecsElapsed() / 1e6);
      EXPECT_TRUE(menu->isVisible()) << title->text().toStdString();
      menu->hide();
      EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, llog_testing::WaitLimitMs(5000))) << title->text().toStdString();
    }
  std::sort(times.begin(), times.end());
  return times.empty() ? 0.0 : times[times.size() / 4];
}

// One ffprobe entry of the video stream.
std::string probeVideo(const QString& file, const char* entry) {
  bool ok = false;
  const std::string out = testing::runTool(
      {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", entry, "-of", "default=nw=1:nk=1",
       file.toStdString()},
      ok);
  EXPECT_TRUE(ok) << out;
  return out;
}

// A short, small export through the window at a bit rate chosen in its
// dialog: the file keeps that bit rate; the window's menus open as quickly
// after the export as before it.
TEST_F(WindowLookTest, AnExportKeepsTheDialogsBitRateAndLeavesTheMenusQuick) {
  ASSERT_FALSE(video().path.isEmpty());
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  settings.setHardwareEncodingExport(false);
  settings.setHardwareDecodingExport(false);
  settings.setMaxExporterThread(1);
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  const QString out = testing::testHome() + "/exports";
  ASSERT_TRUE(QDir().mkpath(out));
  // A grainy 1 s camera video (a real camera's sensor noise is what costs
  // bits); short, so that the export ends well inside the wait on a loaded
  // machine.
  const QString grainy = testing::testHome() + "/VID_GRAINY.corv";
  bool made = false;
  const std::string log = testing::runTool(
      {SYNTHCAM_PROGRAM, "--offset",
       "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528",
       "--out", (testing::testHome() + "/grainy-frames").toStdString(), "--frames", "30", "--fps", "30", "--rotate",
       "0,0,1,30", "--noise", "10", "--corv", grainy.toStdString()},
      made);
  ASSERT_TRUE(made) << log;
  showWindow();
  window->importPaths({grainy}, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->footageListPanel()->containsFile(grainy); }, llog_testing::WaitLimitMs(kWaitMs)));
  open(grainy);
  window->activateWindow();
  const double before = menuOpenMs(window.get());

  constexpr int kMbps = 12;
  int mbps = 0;  // the bit rate the dialog's slider was left at
  testing::ExportDialogDriver driver(out, "look_bitrate", [&](VideoExportSettings& dialog) {
    auto* editor = dialog.findChild<resolution_editor::ResolutionEditor*>();
    editor->findChild<QLineEdit*>("line_edit_width")->setText("1920");
    auto* slider = dialog.findChild<QSlider*>("bitrateSlider");
    slider->setValue(kMbps);
    mbps = slider->value();
    keep(dialog.grab().toImage(), "dialog_video_export");
  });
  window->OnExportClicked();
  ASSERT_TRUE(driver.seen.contains("atelier::VideoExportSettings")) << driver.seen.join(" | ").toStdString();
  ASSERT_EQ(mbps, kMbps);
  const QString dest = QDir(out).filePath("look_bitrate.mp4");
  ASSERT_EQ(testing::waitForExportEnd(*window->exportTasksList(), dest), "Done")
      << driver.seen.join(" | ").toStdString();

  // The bit rate as ffprobe reads it from the file.
  EXPECT_EQ(probeVideo(dest, "stream=width"), std::to_string(driver.size.width()));
  const double rate = std::stod("0" + probeVideo(dest, "stream=bit_rate"));
  std::printf("dialog %d Mbit/s, file %.2f Mbit/s (%d x %d)\n", kMbps, rate / 1e6, driver.size.width(),
              driver.size.height());
  EXPECT_NEAR(rate / 1e6, kMbps, 0.1 * kMbps);

  // The task list after the export, and the window.
  ExportTasksList* tasks = window->exportTasksList();
  tasks->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tasks, llog_testing::WaitLimitMs(5000)));
  keep(tasks->grab().toImage(), "task_list_after_export");
  tasks->hide();
  window->activateWindow();
  QApplication::processEvents();
  keep(window->grab().toImage(), "window_after_export");

  // Nothing is left running by the export: the paused picture presents no
  // frames and the window costs little while nothing changes. (On a loaded
  // machine the clip's own start of play can come after the pause that
  // followed its preparation: the player is paused again here.)
  window->playerCanvas()->PauseIfPlaying();
  auto* gl = window->playerCanvas()->findChild<Oryol::OryolWidget*>();
  ASSERT_NE(gl, nullptr);
  const Rest rest = quietestRest(gl, 1000, 1500);
  EXPECT_EQ(rest.frames, 0) << rest.frames << " frames presented after the export; busiest threads: " << rest.busiest;
  std::printf("after the export, at rest: %.3f cores\n", rest.cores);
  EXPECT_LT(rest.cores, 0.5) << "busiest threads: " << rest.busiest;

  // A lasting slowdown shows in every measurement; a busy moment of a
  // crowded machine passes: up to four more measurements, the best counts.
  // The allowance of 50 ms is far below what a user notices as a slow menu
  // and above what a machine with ten times more work than cores adds to a
  // quick one (23.5 ms seen after 1.4 ms before, at a load of 150 on 15
  // cores).
  const double allowed = 2.5 * before + 50.0;
  double after = menuOpenMs(window.get());
  for (int again = 0; again < 4 && !(after < allowed); ++again) after = std::min(after, menuOpenMs(window.get()));
  std::printf("menus open in %.1f ms before the export, %.1f ms after it\n", before, after);
  EXPECT_LT(after, allowed) << "before " << before << " ms";
  QFile::remove(dest);
}

// The dialogs at the size they open with and at their smallest.
std::vector<std::pair<std::string, QSize>> dialogSizes(const QWidget* dialog) {
  const QSize smallest = dialog->minimumSize().expandedTo(dialog->minimumSizeHint());
  return {{"default", dialog->size()}, {"smallest", smallest}};
}

TEST_F(WindowLookTest, TextsFitTheDialogsFields) {
  ASSERT_FALSE(video().path.isEmpty());
  showWindow();
  // A destination a person keeps exports in.
  const QString exports = testing::testHome() + "/Videos/Corvana Atelier exports";
  ASSERT_TRUE(QDir().mkpath(exports));
  for (FolderPurpose purpose : {FolderPurpose::Import, FolderPurpose::VideoExport, FolderPurpose::PhotoExport})
    WorkspaceSettings::instance().setLastFolder(purpose, exports);
  // The three export dialogs and their destination folder fields.
  struct Destination {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> open;
    const char* field;
  };
  const Destination destinations[] = {
      {"batch_dialog", [&] { return std::make_unique<BatchExportDialog>(QStringList{video().path}, window.get()); },
       "videoDestDir"},
      {"video_export", [&] { return std::make_unique<VideoExportSettings>(previewOf(video().path), window.get()); },
       "filePath"},
      {"image_export", [&] { return std::make_unique<ImageExportDialog>(photo().path, window.get()); }, "filePath"},
  };
  for (const Destination& d : destinations) {
    std::unique_ptr<QDialog> dialog = d.open();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), llog_testing::WaitLimitMs(5000))) << d.name;
    auto* destination = dialog->findChild<QLineEdit*>(d.field);
    ASSERT_NE(destination, nullptr) << d.name;
    ASSERT_EQ(destination->text(), exports) << d.name;
    for (const auto& [name, size] : dialogSizes(dialog.get())) {
      resizeAndSettle(dialog.get(), size);
      EXPECT_EQ(cutText(destination), "") << d.name << ", " << name;
      keep(dialog->grab().toImage(), QString("fit_%1_%2").arg(d.name).arg(QString::fromStdString(name)));
    }
  }
  AppPreferenceDialog preferences(AppPreferenceDialog::kPerformancePage, window.get());
  preferences.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&preferences, llog_testing::WaitLimitMs(5000)));
  auto* note = preferences.findChild<QLabel*>("label_4");
  ASSERT_NE(note, nullptr);
  ASSERT_TRUE(note->text().startsWith("Note: This option will be applied on Huelift and"));
  ASSERT_TRUE(note->wordWrap());
  for (const auto& [name, size] : dialogSizes(&preferences)) {
    resizeAndSettle(&preferences, size);
    EXPECT_EQ(cutText(note), "") << name;
    EXPECT_EQ(cutText(preferences.findChild<QLabel*>("label_3")), "") << name;
    EXPECT_EQ(cutRows(preferences.pageList()), "") << name;
    keep(preferences.grab().toImage(), QString::fromStdString("preferences_" + name));
  }
}

}  // namespace
}  // namespace atelier
