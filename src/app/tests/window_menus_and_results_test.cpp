// The window as a person meets it, on the real window under the X display
// (Xvfb) with the program's style sheet: footage removed through a tile's
// own right-click menu while the menu's exec() runs (Remove on another tile
// and on the previewed one, Clear All), a snapshot over an older file that
// cannot be replaced (the writer's failure and its cause, not the older
// file, decides what the window says), the Clearix switch introduced through
// the window's own cover when a Clearix photo is previewed, the resolution
// editor given an aspect ratio with a zero side, and the status line once
// every footage is closed. The snapshot runs without the superuser's
// permission override.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QTreeWidget>
#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "../../models/tests/wide_angle_trailer.h"
#include "../../widgets/player/tests/player_fixture.h"
#include "answer_next_modal.h"
#include "answer_save_dialog.h"
#include "app/atelier_application.h"
#include "app/edit_command_refusals.h"
#include "atelier_testing/test_support.h"
#include "dialog_test_support.h"
#include "llog_testing/wait_limit.h"
#include "meta_data/metadata_cache.h"
#include "models/project_settings.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "utilities/path_resolver.h"
#include "widgets/custom_button.h"
#include "widgets/feature_introduction_widget.h"
#include "widgets/feature_widget.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/footage/footage_list_placeholder.h"
#include "widgets/footage/footage_list_widget.h"
#include "widgets/footage/footage_thumbnail_container.h"
#include "widgets/footage/footage_thumbnail_widget.h"
#include "widgets/player_canvas.h"
#include "widgets/player_tool_bar.h"
#include "widgets/player_widget.h"
#include "widgets/resolution_editor.h"
#include "widgets/toast_widget.h"
#include "window_test_fixture.h"

namespace atelier {
namespace {

using player_testing::kWaitMs;
using player_testing::previewOf;
using player_testing::Footage;
using player_testing::registered;
using player_testing::video;

QStringList toastTexts(const QWidget* window) {
  QStringList texts;
  for (const ToastWidget* toast : window->findChildren<ToastWidget*>()) texts << toast->text();
  return texts;
}

// --- Removal through a tile's own menu.

// Opens the widget's own context menu as a right-click at the point does
// (the menu's exec() runs inside) and, while it runs, clicks its entry of
// that text. False when the menu had no such entry (it is then closed).
bool chooseFromMenu(QWidget* target, const QPoint& at, const QString& entry) {
  // A disabled widget (the window prepares a preview) takes no right-click.
  EXPECT_TRUE(target->isEnabled());
  bool clicked = false;
  bool missing = false;
  QTimer driver;
  driver.setInterval(20);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->isVisible()) return;
    driver.stop();
    for (QAction* action : menu->actions()) {
      if (action->text() != entry) continue;
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
      clicked = true;
      return;
    }
    missing = true;
    menu->close();
  });
  driver.start();
  QCursor::setPos(target->mapToGlobal(at));
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
  QApplication::sendEvent(target, &event);
  driver.stop();
  EXPECT_FALSE(missing) << "the menu has no \"" << entry.toStdString() << "\"";
  return clicked;
}

// The tile's own menu, opened at its centre.
bool chooseFromTileMenu(FootageThumbnailWidget* tile, const QString& entry) {
  return chooseFromMenu(tile, tile->rect().center(), entry);
}

// Answers the next message box with its accepting button; keeps its text.
void acceptNextBox(QObject* owner, QString* text) {
  testing::answerNextModal<QMessageBox>(owner, [text](QMessageBox* box) {
    *text = box->text();
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QMessageBox::AcceptRole) return b->click();
    box->buttons().first()->click();
  });
}

// A desktop without any file manager to start for the test's span: no
// launcher on the search path (and no handler of file URLs).
class NoFileManager {
 public:
  NoFileManager() : path_(qgetenv("PATH")) {
    QDir().mkpath(empty_);
    qputenv("PATH", empty_.toLocal8Bit());
  }
  ~NoFileManager() { qputenv("PATH", path_); }
  NoFileManager(const NoFileManager&) = delete;
  NoFileManager& operator=(const NoFileManager&) = delete;

 private:
  const QByteArray path_;
  const QString empty_ = testing::testHome() + "/no-programs";
};

class TileMenuTest : public window_testing::WindowTest {
 protected:
  FootageListPanel* panel() const { return window->footageListPanel(); }
  FootageThumbnailContainer* grid() const { return panel()->thumbnailGrid(); }
  // The window takes clicks: no preview being prepared (which disables the
  // window and its panels).
  bool ready() const { return window->isEnabled() && panel()->isEnabled(); }
  // The tile of the path, selected alone, as a click on it leaves it.
  FootageThumbnailWidget* selectedTile(const QString& path) {
    grid()->setAllSelected(false);
    grid()->selectFiles({path}, true);
    EXPECT_EQ(grid()->selectedFiles(), QStringList{path});
    FootageThumbnailWidget* tile = grid()->thumbnailWidget(path);
    EXPECT_NE(tile, nullptr) << path.toStdString();
    return tile;
  }
  // What the tree and the grid list, which must agree.
  QStringList listed() const {
    QStringList paths;
    for (int i = 0; i < grid()->count(); ++i) paths << grid()->item(i)->data(Qt::UserRole + 1).toString();
    EXPECT_EQ(panel()->treeList()->topLevelItemCount(), grid()->count());
    return paths;
  }
};

TEST_F(TileMenuTest, RemoveAndClearAllThroughATilesOwnMenuLeaveTheProgramRunningAndTheListRight) {
  const QString first = video().path, second = player_testing::secondVideo().path, photo = player_testing::photo().path;
  ASSERT_FALSE(first.isEmpty() || second.isEmpty() || photo.isEmpty());
  showWindow();
  window->importPaths({first, second, photo}, {});
  // The first video listed is previewed; the window takes clicks once it is.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return grid()->count() == 3 && !AtelierApplication::instance()->currentPreview().name.isEmpty() && ready();
      },
      llog_testing::WaitLimitMs(kWaitMs)));
  ASSERT_EQ(panel()->viewStack()->currentWidget(), static_cast<QWidget*>(grid()));
  const QString previewed = AtelierApplication::instance()->currentPreview().name;
  ASSERT_FALSE(previewed.isEmpty());
  QString other;
  for (const QString& path : listed())
    if (path != previewed) other = path;

  // Remove on a tile that is not previewed, then on the previewed one: each
  // tile lives until its menu has returned, and goes after.
  for (const QString& path : {other, previewed}) {
    SCOPED_TRACE(path.toStdString());
    QPointer<FootageThumbnailWidget> tile = selectedTile(path);
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(chooseFromTileMenu(tile, "Remove"));
    EXPECT_FALSE(listed().contains(path));
    EXPECT_FALSE(panel()->containsFile(path));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tile.isNull(); }, llog_testing::WaitLimitMs(5000)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready(); }, llog_testing::WaitLimitMs(kWaitMs)));
  }
  ASSERT_EQ(listed().size(), 1);
  window_testing::keepGrab(window->grab().toImage(), "ATELIER_USER_GRABS", "tile_menu_after_removals");

  // Clear All on the last tile.
  QPointer<FootageThumbnailWidget> last = selectedTile(listed().first());
  ASSERT_NE(last, nullptr);
  ASSERT_TRUE(chooseFromTileMenu(last, "Clear All"));
  EXPECT_TRUE(listed().isEmpty());
  EXPECT_EQ(panel()->viewStack()->currentWidget(), static_cast<QWidget*>(panel()->placeHolder()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return last.isNull(); }, llog_testing::WaitLimitMs(5000)));
  // Still a working window: the footage comes back.
  window->importPaths({first}, {});
  EXPECT_TRUE(QTest::qWaitFor([&] { return grid()->count() == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
}

// --- Reveal in Shell and Log Directory without a file manager.

// Where no file manager can be started, the tile's and the row's Reveal in
// Shell and Settings > Log Directory say so in a box that names the folder,
// instead of doing nothing.
TEST_F(TileMenuTest, RevealInShellAndLogDirectoryWithoutAFileManagerNameTheFolder) {
  const QString clip = video().path;
  ASSERT_FALSE(clip.isEmpty());
  const QString folder = QDir::toNativeSeparators(QFileInfo(clip).absolutePath());
  showWindow();
  window->importPaths({clip}, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid()->count() == 1 && ready(); }, llog_testing::WaitLimitMs(kWaitMs)));
  NoFileManager none;

  // The tile's menu.
  QString text;
  acceptNextBox(window.get(), &text);
  ASSERT_TRUE(chooseFromTileMenu(selectedTile(clip), "Revel in Shell"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, llog_testing::WaitLimitMs(5000)))
      << "nothing said that no file manager opened";
  EXPECT_TRUE(text.startsWith("No file manager could be opened")) << text.toStdString();
  EXPECT_TRUE(text.contains(folder)) << text.toStdString();

  // The row's menu in the list view.
  panel()->listModeButton()->click();
  FootageTreeWidget* tree = panel()->treeList();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->isVisible() && tree->topLevelItemCount() == 1; },
                              llog_testing::WaitLimitMs(5000)));
  QTreeWidgetItem* row = tree->topLevelItem(0);
  tree->setCurrentItem(row);
  row->setSelected(true);
  // A right-click on the row reaches the list's viewport.
  text.clear();
  acceptNextBox(window.get(), &text);
  ASSERT_TRUE(chooseFromMenu(tree->viewport(), tree->visualItemRect(row).center(), "Revel in Shell"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, llog_testing::WaitLimitMs(5000)))
      << "nothing said that no file manager opened";
  EXPECT_TRUE(text.contains(folder)) << text.toStdString();
  window_testing::keepGrab(window->grab().toImage(), "ATELIER_USER_GRABS", "reveal_without_file_manager");

  // Settings > Log Directory names the program's data folder.
  auto* logDirectory = window->findChild<QAction*>("action_log_directory");
  ASSERT_NE(logDirectory, nullptr);
  text.clear();
  acceptNextBox(window.get(), &text);
  logDirectory->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, llog_testing::WaitLimitMs(5000)))
      << "nothing said that no file manager opened";
  EXPECT_TRUE(text.contains(QDir::toNativeSeparators(util::PathResolver::getAppDataLocation()))) << text.toStdString();
}

// --- The status line once everything is closed.

// A photo of no 360-degree camera says on the status line why it cannot be
// exported; with every footage closed the word goes with it.
TEST_F(TileMenuTest, TheStatusLineDropsAnExportRefusalOnceEveryFootageIsClosed) {
  const QString plain = testing::testHome() + "/plain.jpg";
  bool ok = false;
  const std::string made = testing::runTool(
      {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x320", "-frames:v", "1", plain.toStdString()},
      ok);
  ASSERT_TRUE(ok) << made;
  showWindow();
  window->importPaths({plain}, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid()->count() == 1 && ready(); }, llog_testing::WaitLimitMs(kWaitMs)));
  window->setActiveFile(true, previewOf(plain));
  ASSERT_TRUE(window->statusBar()->currentMessage().startsWith("This photo cannot be exported"))
      << window->statusBar()->currentMessage().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ready(); }, llog_testing::WaitLimitMs(kWaitMs)));
  // Everything selected and taken away with the list's trash button.
  panel()->selectAll();
  panel()->deleteButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid()->count() == 0; }, llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_EQ(window->statusBar()->currentMessage(), QString());
}

// --- The snapshot's result from its writer.

class SnapshotResultTest : public window_testing::WindowTest {
 protected:
  static void SetUpTestSuite() {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Permissions as a user meets them: a folder without write permission
    // keeps what is in it.
    ASSERT_TRUE(testing::dropPermissionOverride());
  }
};

TEST_F(SnapshotResultTest, ASnapshotOverAFileThatCannotBeReplacedIsReportedAsFailedWithItsCause) {
  ASSERT_FALSE(video().path.isEmpty());
  const QString folder = testing::testHome() + "/locked";
  const QString older = folder + "/shot.jpg";
  ASSERT_TRUE(testing::writeFile(older, "an older picture"));
  const QFile::Permissions writable = QFile::permissions(folder);
  ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
  showWindow();
  open(video().path);
  QString proposed;
  testing::answerSaveDialog(window.get(), older, &proposed);
  // The save dialog asks before it takes the name of a file that exists.
  testing::BoxAnswerer replace({QMessageBox::Yes});
  testing::LogCapture log;
  window->OnTakeSnapshot();
  const QString failed =
      QCoreApplication::translate(kEditRefusalContext, editRefusal(EditRefusal::kSnapshotMissing).text);
  const auto shown = [&](const QString& start) {
    for (const QString& text : toastTexts(window.get()))
      if (text.startsWith(start)) return text;
    return QString();
  };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !shown(failed).isEmpty() || !shown("Screen shot saved successfully").isEmpty(); },
      llog_testing::WaitLimitMs(kWaitMs)));
  // The capture ends here, so that what fails below is printed.
  const std::string lines = log.text();
  window_testing::keepGrab(window->grab().toImage(), "ATELIER_USER_GRABS", "snapshot_not_replaced");
  EXPECT_EQ(shown("Screen shot saved successfully"), QString());
  // The file and the cause the system gave.
  EXPECT_TRUE(shown(failed).contains(older + ": Permission denied")) << shown(failed).toStdString();
  EXPECT_EQ(testing::occurrences(lines, "Failed to save screen shot: " + older.toStdString() + ": Permission denied"),
            1u)
      << lines;
  EXPECT_EQ(replace.texts.size(), 1) << replace.texts.join(" | ").toStdString();
  // The older picture stays as it was.
  EXPECT_EQ(testing::readFile(older), QByteArray("an older picture"));
  QFile::setPermissions(folder, writable);
}

// A footage in a folder that cannot be written (a card): the snapshot's
// save dialog proposes its name in the folder photos are exported to, which
// can be, not beside the footage.
TEST_F(SnapshotResultTest, TheSnapshotOfAFootageInAFolderThatCannotBeWrittenIsProposedWhereItCanBe) {
  ASSERT_FALSE(video().path.isEmpty());
  const QString card = testing::testHome() + "/card";
  ASSERT_TRUE(QDir().mkpath(card));
  const QString clip = card + "/clip.corv";
  ASSERT_TRUE(QFile::copy(video().path, clip));
  const Footage footage = registered(clip, 0);
  footage.project->timelineSettings()->duration = 2000;
  footage.project->timelineSettings()->trim_end = 2000;
  const QFile::Permissions writable = QFile::permissions(card);
  ASSERT_TRUE(QFile::setPermissions(card, QFile::ReadOwner | QFile::ExeOwner));
  const QString photos = WorkspaceSettings::instance().lastFolder(FolderPurpose::PhotoExport);
  ASSERT_TRUE(QFileInfo(photos).isWritable()) << photos.toStdString();
  showWindow();
  open(clip);
  QString proposed;
  const QString target = photos + "/taken.jpg";
  testing::answerSaveDialog(window.get(), target, &proposed);
  window->OnTakeSnapshot();
  EXPECT_EQ(QFileInfo(proposed).absolutePath(), QFileInfo(photos).absoluteFilePath()) << proposed.toStdString();
  EXPECT_TRUE(QFileInfo(proposed).fileName().startsWith("clip_")) << proposed.toStdString();
  EXPECT_TRUE(QFileInfo(proposed).fileName().endsWith("_screenshot.jpg")) << proposed.toStdString();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (const QString& text : toastTexts(window.get()))
          if (text.startsWith("Screen shot saved successfully")) return true;
        return false;
      },
      llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_TRUE(QFileInfo::exists(target));
  QFile::setPermissions(card, writable);
  QFile::remove(target);
}

// A snapshot into a folder whose path is wider than the window, where it
// cannot be written: the failure toast stays inside the window, the path
// elided in its middle (its start and its file name in sight), every word
// within the toast's width.
TEST_F(SnapshotResultTest, TheFailureToastOfALongPathFitsTheWindow) {
  ASSERT_FALSE(video().path.isEmpty());
  QString folder = testing::testHome();
  for (int i = 0; i < 4; ++i) folder += "/a_folder_with_a_rather_long_name_for_the_snapshot_failure_" + QString::number(i);
  ASSERT_TRUE(QDir().mkpath(folder));
  const QFile::Permissions writable = QFile::permissions(folder);
  ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
  const QString target = folder + "/shot.jpg";
  showWindow();
  open(video().path);
  QString proposed;
  testing::answerSaveDialog(window.get(), target, &proposed);
  window->OnTakeSnapshot();
  const QString failed =
      QCoreApplication::translate(kEditRefusalContext, editRefusal(EditRefusal::kSnapshotMissing).text);
  ToastWidget* toast = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (ToastWidget* t : window->findChildren<ToastWidget*>())
          if (t->isVisible() && t->text().startsWith(failed)) toast = t;
        return toast != nullptr;
      },
      llog_testing::WaitLimitMs(kWaitMs)));
  QFile::setPermissions(folder, writable);
  window_testing::keepGrab(toast->grab().toImage(), "ATELIER_USER_GRABS", "snapshot_failure_toast");
  const QRect inside = window->frameGeometry();
  EXPECT_TRUE(inside.contains(toast->frameGeometry())) << "the toast at " << toast->frameGeometry().x() << ", "
                                                       << toast->frameGeometry().y() << " " << toast->width() << " x "
                                                       << toast->height() << " runs out of the window";
  auto* label = toast->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  const QFontMetrics metrics(label->font());
  for (const QString& line : toast->text().split('\n'))
    for (const QString& word : line.split(' '))
      EXPECT_LE(metrics.horizontalAdvance(word), label->contentsRect().width()) << word.toStdString();
  const QString shown = toast->text();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(testing::testHome().left(8))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("shot.jpg: Permission denied")) << shown.toStdString();
}

// --- The Clearix introduction.

// A wide-angle raw photo that offers Clearix: a linear DNG of our script and
// its JPEG companion, both with the wide-angle trailer, the companion's
// recording mode 3. Empty when it was made, else why not.
std::string makeClearixPhoto(const QString& dng) {
  const std::string raw = dng.toStdString();
  const std::string jpg = util::PathResolver::removeSuffix(dng).toStdString() + ".jpg";
  bool ok = false;
  std::string out = testing::runTool({"/usr/bin/python3", MAKE_LINEAR_DNG, raw, "320", "240"}, ok);
  if (!ok) return "no DNG: " + out;
  out = testing::runTool(
      {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1", jpg}, ok);
  if (!ok) return "no companion picture: " + out;
  corv_sample::SampleOptions o = testing::WideAngleTrailer();
  std::string error;
  if (corv_sample::AppendTrailer(raw, o, false, error) != 0) return raw + ": " + error;
  const int32_t mode = 3;
  o.extra_metadata["sub_media_type"] = std::string(reinterpret_cast<const char*>(&mode), sizeof mode);
  if (corv_sample::AppendTrailer(jpg, o, false, error) != 0) return jpg + ": " + error;
  return {};
}

QString introductionsFile() { return util::PathResolver::getProjectRootLocation() + "/new_feature.ini"; }

class ClearixIntroductionTest : public window_testing::WindowTest {};

TEST_F(ClearixIntroductionTest, AClearixPhotoPreviewedBringsTheCalloutOverTheSwitchOnce) {
  const QString dng = testing::testHome() + "/clearix.dng";
  const std::string failure = makeClearixPhoto(dng);
  ASSERT_TRUE(failure.empty()) << failure;
  const auto metadata = MetadataCache::instance().getMetadata(dng, true);
  ASSERT_NE(metadata, nullptr);
  ASSERT_TRUE(metadata->SupportsClearix()) << "the fixture offers no Clearix";
  QFile::remove(introductionsFile());
  showWindow();
  FeatureIntroductionWidget* cover = window->featureIntroduction();
  ASSERT_NE(cover, nullptr);
  // Registered by the player's toolbar through the window.
  ASSERT_EQ(cover->features().size(), 1);
  EXPECT_EQ(cover->features().first()->title(), "Clearix");
  EXPECT_EQ(cover->features().first()->description(),
            "Clearix's AI algorithm enhances your photo's dynamic range and reduces noise automatically, resulting "
            "in a clearer, brighter shot.");
  EXPECT_FALSE(cover->isVisible());

  window->importPaths({dng}, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->footageListPanel()->containsFile(dng); },
                              llog_testing::WaitLimitMs(kWaitMs)));
  window->OnPreviewFile(previewOf(dng, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return cover->isVisible() && cover->popup() != nullptr; },
                              llog_testing::WaitLimitMs(kWaitMs)))
      << "no callout for the Clearix switch";
  window_testing::keepGrab(window->grab().toImage(), "ATELIER_USER_GRABS", "clearix_introduction");
  auto* button = window->playerWidget()->toolBar()->findChild<QPushButton*>("ai_raw");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  // Its arrow over the switch's middle, its bottom 8 pixels above it.
  IntroductionPopup* popup = cover->popup();
  const QPoint at = button->mapTo(window.get(), QPoint(0, 0));
  EXPECT_EQ(popup->x() + 24, at.x() + button->width() / 2);
  EXPECT_EQ(popup->y() + popup->height() + 8, at.y());
  EXPECT_TRUE(popup->isVisible());
  popup->gotItButton()->click();
  EXPECT_FALSE(cover->isVisible());
  EXPECT_TRUE(QSettings(introductionsFile(), QSettings::IniFormat).value("Clearix").toBool());

  // Shown again, the switch brings no callout.
  window->setActiveFile(false, PreviewFilePath());
  window->setActiveFile(true, previewOf(dng, 0));
  EXPECT_TRUE(button->isVisible());
  QTest::qWait(50);
  EXPECT_FALSE(cover->isVisible());
}

// --- The resolution editor over an aspect with a zero side.

TEST(ResolutionEditorZeroAspectTest, AnAspectWithAZeroSideGivesWayToTheSizesOwn) {
  if (!player_testing::haveDisplay()) GTEST_SKIP() << "no X display";
  struct Case {
    std::pair<int, int> aspect;
    QSize size;
    QString height;  // after 1600 typed as the width
  };
  const Case cases[] = {
      {{4000, 0}, {1920, 1080}, "900"},
      {{0, 4000}, {1920, 1080}, "900"},
      {{0, 0}, {1920, 1080}, "900"},
      {{0, 0}, {0, 0}, "1600"},  // nothing to go by: 1:1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.aspect.first) + ":" + std::to_string(c.aspect.second));
    resolution_editor::ResolutionEditor editor;
    editor.initialize(1, c.aspect, c.size, c.size);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor, llog_testing::WaitLimitMs(5000)));
    auto* width = editor.findChild<QLineEdit*>("line_edit_width");
    auto* height = editor.findChild<QLineEdit*>("line_edit_height");
    ASSERT_NE(width, nullptr);
    ASSERT_NE(height, nullptr);
    testing::BoxAnswerer boxes;
    width->selectAll();
    QTest::keyClick(width, Qt::Key_Backspace);
    QTest::keyClicks(width, "1600");
    EXPECT_EQ(width->text(), "1600");
    EXPECT_EQ(height->text(), c.height);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(" | ").toStdString();
    EXPECT_GT(editor.height(), 0);
  }
}

}  // namespace
}  // namespace atelier
