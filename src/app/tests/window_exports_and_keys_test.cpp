// The window as a user meets it, on the real window under the X display
// (Xvfb) with the program's own style sheet: the task list's Operation
// buttons (drawn in every state, their tips, a stop and an open-in-folder
// clicked), Escape on the task list, destination folders typed and
// remembered, undo and redo of key-frame edits by their keys and the Edit
// menu, the full-screen key, a click on the timeline's ruler, a folder named
// at start-up, and the texts beside values.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QQuickItem>
#include <QSignalSpy>
#include <QSlider>
#include <QStorageInfo>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUndoStack>
#include <QUrl>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "../../widgets/player/tests/player_fixture.h"
#include "answer_next_modal.h"
#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "export_dialog_driver.h"
#include "meta_data/metadata_cache.h"
#include "models/persistent_export_param.h"
#include "models/project_settings.h"
#include "models/timeline/key_frame_track.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "sample_writer.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "widgets/export_task_model.h"
#include "widgets/export_tasks_list.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/footage/footage_list_placeholder.h"
#include "widgets/image_export_dialog.h"
#include "widgets/item_delegates.h"
#include "widgets/player_canvas.h"
#include "widgets/timeline/key_frame_model.h"
#include "widgets/timeline/ruler.h"
#include "widgets/timeline/timeline_panel.h"
#include "widgets/timeline/timeline_quick_widget.h"
#include "widgets/video_export_settings.h"
#include "llog_testing/wait_limit.h"
#include "window_test_fixture.h"

namespace atelier {
namespace {

using namespace player_testing;

void keep(const QImage& image, const QString& name) { window_testing::keepGrab(image, "ATELIER_USER_GRABS", name); }

// Receives the URLs the window asks the desktop to open.
class UrlReceiver : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls.push_back(url); }
};

// Accepts the next message box (its accepting button) once it is the
// active modal widget; its text is kept.
void acceptNextBox(QObject* owner, QString* text) {
  auto* timer = new QTimer(owner);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    *text = box->text();
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QMessageBox::AcceptRole) return b->click();
    box->buttons().first()->click();
  });
  timer->start();
}

// Types the text into the widget one character at a time, as a keyboard
// does (letters of any script among them).
void typeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    const Qt::Key key = c.unicode() < 128 ? static_cast<Qt::Key>(c.toUpper().unicode()) : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), Qt::NoModifier);
  }
}

// A mouse move over the widget, delivered through the application.
void moveMouse(QWidget* widget, const QPoint& at) {
  QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

// The first item of that object name under the item, by the scene's own
// tree (delegates are not the QObject children of their view).
QQuickItem* findItem(QQuickItem* item, const QString& name) {
  if (item == nullptr || item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findItem(child, name)) return found;
  return nullptr;
}

std::string xpath(const QString& file, const std::string& expression) {
  bool ok = false;
  return testing::runTool({"xmllint", "--xpath", expression, file.toStdString()}, ok);
}

class UserWindowTest : public window_testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_FALSE(video().path.isEmpty());
  }
  // A video export of the test video into dest, as the export dialog makes
  // it.
  static std::shared_ptr<PersistentExportParam> videoExport(const QString& dest, int width) {
    auto param = std::make_shared<PersistentExportParam>(previewOf(video().path), false, QString(), 0.3f);
    param->exportKind = PersistentExportParam::Video;
    param->videoOutput = true;
    param->destFile = dest;
    param->outputDir = QFileInfo(dest).absolutePath();
    param->fileName = QFileInfo(dest).fileName();
    param->setResolution(width, width / 2);
    param->bitrate = 4000000;
    param->setProjectSettings(std::shared_ptr<ProjectSettings>(video().project->clone()));
    return param;
  }
  // The window shown with two video exports of that width listed and queued
  // (software codecs, two at a time); its task list.
  ExportTasksList* startTwoExports(const QString& first, const QString& second, int width) {
    WorkspaceSettings::instance().setHardwareEncodingExport(false);
    WorkspaceSettings::instance().setHardwareDecodingExport(false);
    WorkspaceSettings::instance().setMaxExporterThread(2);
    showWindow();
    ExportTasksList* tasks = window->exportTasksList();
    for (const QString& dest : {first, second}) {
      auto param = videoExport(dest, width);
      EXPECT_TRUE(tasks->addTask(param));
      window->queueExport(param);
    }
    return tasks;
  }
};

// --- The task list.

struct TaskRow {
  const char* name;
  const char* tips[2];  // the folder's and the stop/remove button's; "" none
};

TEST_F(UserWindowTest, TheOperationButtonsAreDrawnInEveryStateWithTheirTips) {
  showWindow();
  ExportTasksList* tasks = window->exportTasksList();
  const QString folder = testing::testHome() + "/task-states";
  ASSERT_TRUE(QDir().mkpath(folder));
  const TaskRow rows[] = {
      {"waiting", {"", ""}},
      {"running", {"Open in folder", "Stop"}},
      {"done", {"Open in folder", "Remove"}},
      {"failed", {"", ""}},
  };
  QStringList files;
  for (const TaskRow& row : rows) {
    files << folder + "/" + row.name + ".mp4";
    ASSERT_TRUE(tasks->addTask(videoExport(files.back(), 480)));
  }
  tasks->OnSingleTaskProgressChanged(files[1], 0.25);
  ASSERT_TRUE(testing::writeFile(files[2], QByteArray(200000, 'x')));
  tasks->onTaskFinished(files[2], cor::Exporter::kStateFinished, 0, QStringLiteral("Finished"));
  tasks->onTaskFinished(files[3], cor::Exporter::kStateError, 5, QStringLiteral("encoder failed"));

  tasks->resize(900, 400);
  tasks->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tasks));
  auto* table = tasks->findChild<QTableView*>("exportTasksTable");
  ASSERT_NE(table, nullptr);
  table->clearSelection();
  QApplication::processEvents();
  auto* delegate = tasks->delegate();
  const QImage grab = table->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  keep(grab, "task_operation_buttons");
  for (int r = 0; r < 4; ++r) {
    const QRect cell = table->visualRect(table->model()->index(r, ExportTaskModel::kOperationColumn));
    const QRgb background = grab.pixel(cell.left() + 2, cell.center().y());
    for (int i = 0; i < 2; ++i) {
      const QRect button = delegate->buttonRect(cell, i);
      int drawn = 0;
      for (int y = button.top(); y <= button.bottom(); ++y)
        for (int x = button.left(); x <= button.right(); ++x) drawn += grab.pixel(x, y) != background ? 1 : 0;
      // A 16 x 16 picture: a good part of it differs from the cell.
      EXPECT_GE(drawn, 40) << rows[r].name << " button " << i;
    }
  }

  // The tips, where the pointer rests on each button.
  for (int r = 0; r < 4; ++r) {
    const QRect cell = table->visualRect(table->model()->index(r, ExportTaskModel::kOperationColumn));
    for (int i = 0; i < 2; ++i) {
      QToolTip::hideText();
      ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, kWaitMs));
      moveMouse(table->viewport(), delegate->buttonRect(cell, i).center());
      const QString expected = QString::fromLatin1(rows[r].tips[i]);
      if (expected.isEmpty()) {
        EXPECT_FALSE(QToolTip::isVisible()) << rows[r].name << " " << i << ": " << QToolTip::text().toStdString();
      } else {
        EXPECT_TRUE(QToolTip::isVisible()) << rows[r].name << " " << i;
        EXPECT_EQ(QToolTip::text(), expected) << rows[r].name << " " << i;
      }
    }
  }
  QToolTip::hideText();

  // The folder button of the finished row opens its folder.
  UrlReceiver receiver;
  QDesktopServices::setUrlHandler("file", &receiver, "open");
  const QRect doneCell = table->visualRect(table->model()->index(2, ExportTaskModel::kOperationColumn));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, delegate->buttonRect(doneCell, 0).center());
  QDesktopServices::unsetUrlHandler("file");
  ASSERT_EQ(receiver.urls.size(), 1u);
  EXPECT_EQ(QDir(receiver.urls[0].toLocalFile()).absolutePath(), QDir(folder).absolutePath());
  // Its remove button takes the row away.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, delegate->buttonRect(doneCell, 1).center());
  EXPECT_FALSE(tasks->findTask(files[2]));
  EXPECT_EQ(tasks->model()->rowCount(), 3);
  tasks->hide();
}

// Where the desktop has no file manager to start, the folder button says so
// in the window and names the folder.
TEST_F(UserWindowTest, TheFolderButtonWithoutAFileManagerNamesTheFolder) {
  if (!QStandardPaths::findExecutable("xdg-open").isEmpty()) GTEST_SKIP() << "this desktop has a file manager launcher";
  showWindow();
  ExportTasksList* tasks = window->exportTasksList();
  const QString folder = testing::testHome() + "/no-file-manager";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + "/done.mp4";
  ASSERT_TRUE(tasks->addTask(videoExport(file, 480)));
  ASSERT_TRUE(testing::writeFile(file, QByteArray(200000, 'x')));
  tasks->onTaskFinished(file, cor::Exporter::kStateFinished, 0, QStringLiteral("Finished"));
  tasks->resize(900, 400);
  tasks->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tasks));
  auto* table = tasks->findChild<QTableView*>("exportTasksTable");
  ASSERT_NE(table, nullptr);
  int row = 0;
  ASSERT_TRUE(tasks->findTask(file, &row));
  const QRect cell = table->visualRect(table->model()->index(row, ExportTaskModel::kOperationColumn));
  QString text;
  acceptNextBox(window.get(), &text);
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, tasks->delegate()->buttonRect(cell, 0).center());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, llog_testing::WaitLimitMs(5000)))
      << "nothing in the window said that no file manager opened";
  EXPECT_TRUE(text.contains(QDir::toNativeSeparators(folder))) << text.toStdString();
  tasks->hide();
}

TEST_F(UserWindowTest, StopEndsThatExportAloneAndTheOthersGoOn) {
  const QString folder = testing::testHome() + "/task-stop";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString stopped = folder + "/stopped.mp4";
  const QString kept = folder + "/kept.mp4";
  ExportTasksList* tasks = startTwoExports(stopped, kept, 1920);
  tasks->resize(900, 400);
  tasks->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tasks));
  auto* table = tasks->findChild<QTableView*>("exportTasksTable");
  // Stopped while it runs.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return testing::exportTaskStatus(*tasks, stopped).contains('%'); }, testing::kExportWaitMs))
      << testing::exportTaskStatus(*tasks, stopped).toStdString();
  QString question;
  acceptNextBox(tasks, &question);
  const QRect cell = table->visualRect(table->model()->index(0, ExportTaskModel::kOperationColumn));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, tasks->delegate()->buttonRect(cell, 1).center());
  EXPECT_EQ(question, "The task is not finished yet, are you sure you want to cancel?");
  EXPECT_EQ(testing::waitForExportEnd(*tasks, stopped), "Canceled");
  EXPECT_EQ(testing::waitForExportEnd(*tasks, kept), "Done");
  keep(tasks->grab().toImage(), "task_list_after_stop");
  // Nothing of the stopped export is left in its folder; the other's file
  // is whole.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.mp4"});
  bool ok = false;
  const std::string frames = testing::runTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                               "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                                               kept.toStdString()},
                                              ok);
  EXPECT_TRUE(ok) << frames;
  EXPECT_EQ(std::stoi("0" + frames), 60);
  tasks->hide();
}

// A done export beside one that failed, as the window runs them: the
// summary counts one done of two with the failure apart, and its bar is not
// full.
TEST_F(UserWindowTest, TheSummaryCountsAFailedExportApartAndItsBarIsNotFull) {
  const QString folder = testing::testHome() + "/summary-failed";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString done = folder + "/summary_done.mp4";
  // A folder nobody can make: the export ends in an error.
  const QString failed = "/proc/atelier-no-folder/summary_failed.mp4";
  ExportTasksList* tasks = startTwoExports(done, failed, 480);
  tasks->resize(900, 400);
  tasks->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tasks));
  EXPECT_EQ(testing::waitForExportEnd(*tasks, done), "Done");
  EXPECT_TRUE(testing::waitForExportEnd(*tasks, failed).startsWith("Error: "))
      << testing::exportTaskStatus(*tasks, failed).toStdString();
  auto* bar = tasks->findChild<QProgressBar*>("totalProgress");
  ASSERT_NE(bar, nullptr);
  auto* counter = tasks->findChild<QLabel*>("taskCounter");
  EXPECT_EQ(counter->text(), "1/2, 1 failed");
  EXPECT_EQ(tasks->findChild<QLabel*>("progressPercentage")->text(), "50.00%");
  EXPECT_LT(bar->value(), bar->maximum());
  // Each text of the summary shown whole once its layout has taken them.
  for (const char* name : {"taskCounter", "totalFileSize", "progressPercentage"}) {
    auto* label = tasks->findChild<QLabel*>(name);
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->width() >= label->sizeHint().width(); },
                                llog_testing::WaitLimitMs(5000)))
        << name << ": " << label->width() << " of " << label->sizeHint().width();
  }
  keep(tasks->grab().toImage(), "task_list_with_a_failed_row");
  tasks->hide();
}

TEST_F(UserWindowTest, EscapeClosesTheTaskListLikeItsCloseButton) {
  showWindow();
  ExportTasksList* tasks = window->exportTasksList();
  ASSERT_TRUE(tasks->addTask(videoExport(testing::testHome() + "/escape.mp4", 480)));
  for (const char* how : {"escape", "close"}) {
    bool met = false;
    bool stayed = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (QApplication::activeModalWidget() != tasks || !tasks->isVisible()) return;
      if (met) {
        // Still open after the key: closed here so that the test goes on.
        stayed = true;
        tasks->reject();
        return;
      }
      met = true;
      if (std::string(how) == "escape") {
        // Where the list's keys go: its table.
        QWidget* table = tasks->findChild<QTableView*>("exportTasksTable");
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Escape);
      } else {
        tasks->close();
      }
    });
    poll.start();
    window->OnViewTaskLists();
    poll.stop();
    EXPECT_TRUE(met) << how;
    EXPECT_FALSE(stayed) << how;
    EXPECT_FALSE(tasks->isVisible()) << how;
    EXPECT_EQ(tasks->model()->rowCount(), 1) << how;
  }
}

// --- The export dialogs' destination.

struct DialogCase {
  const char* name;
  std::function<std::unique_ptr<QDialog>(QWidget*)> open;
  const char* okButton;
};

std::vector<DialogCase> exportDialogs() {
  return {
      {"video", [](QWidget* parent) { return std::make_unique<VideoExportSettings>(previewOf(video().path), parent); },
       "videoOkButton"},
      {"photo", [](QWidget* parent) { return std::make_unique<ImageExportDialog>(photo().path, parent); },
       "imageOkButton"},
  };
}

TEST_F(UserWindowTest, ATypedFolderIsTakenAsTypedAndProposedNextTime) {
  ASSERT_FALSE(photo().path.isEmpty());
  showWindow();
  for (const DialogCase& d : exportDialogs()) {
    // An export to the source's folder was the last one.
    for (FolderPurpose purpose : {FolderPurpose::VideoExport, FolderPurpose::PhotoExport})
      WorkspaceSettings::instance().setLastFolder(purpose, QFileInfo(video().path).absolutePath());
    const QString typed = testing::testHome() + "/Mes vidéos/été 2026 片段-" + d.name;
    {
      std::unique_ptr<QDialog> dialog = d.open(window.get());
      dialog->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << d.name;
      auto* folder = dialog->findChild<QLineEdit*>("filePath");
      ASSERT_NE(folder, nullptr);
      EXPECT_EQ(folder->text(), QFileInfo(video().path).absolutePath()) << d.name;
      folder->setFocus();
      folder->selectAll();
      QTest::keyClick(folder, Qt::Key_Backspace);
      typeText(folder, typed);
      EXPECT_EQ(folder->text(), typed) << d.name;
      // Leaving the field keeps it.
      dialog->findChild<QLineEdit*>("fileName")->setFocus();
      EXPECT_EQ(folder->text(), typed) << d.name;
      keep(dialog->grab().toImage(), QString("typed_folder_%1").arg(d.name));
      dialog->findChild<QAbstractButton*>(d.okButton)->click();
      EXPECT_EQ(dialog->result(), QDialog::Accepted) << d.name;
      EXPECT_TRUE(QFileInfo(typed).isDir()) << d.name;
      std::shared_ptr<PersistentExportParam> record;
      if (auto* v = qobject_cast<VideoExportSettings*>(dialog.get())) record = v->exportParam();
      if (auto* p = qobject_cast<ImageExportDialog*>(dialog.get())) record = p->exportParam();
      ASSERT_NE(record, nullptr);
      EXPECT_TRUE(record->destFile.startsWith(typed + "/")) << record->destFile.toStdString();
    }
    // The next export proposes the folder the last one used.
    std::unique_ptr<QDialog> next = d.open(window.get());
    EXPECT_EQ(next->findChild<QLineEdit*>("filePath")->text(), typed) << d.name;
  }
}

// --- Undo and redo.

TEST_F(UserWindowTest, TheStandardKeysUndoAndRedoKeyFrameEdits) {
  const auto project = video().project;
  project->clearKeyFrames();
  showWindow();
  open(video().path);
  AtelierApplication::instance()->setPreviewerMode(1);
  const QString projectFile = util::PathResolver::getProjectFileFor(video().path);
  KeyFrameModel* model = window->timelinePanel()->host()->keyFrameModel();
  auto ids = [&] {
    QStringList names;
    const KeyFrameTrack track = project->keyFrameTrack();
    for (const auto& keyFrame : track.keyFrames())
      if (keyFrame->id != KeyFrameTrack::kReservedId) names << QString::fromStdString(keyFrame->id);
    return names;
  };
  auto storedTime = [&](const QString& id) {
    return xpath(projectFile, "string(//keyframe[@id='" + id.toStdString() + "']/@time)");
  };
  auto press = [&](const QKeySequence& keys) {
    ASSERT_FALSE(keys.isEmpty());
    ASSERT_TRUE(window_testing::makeActive(window.get(), kWaitMs));
    // Windows of other programs on a shared display may take the focus in
    // between: the keys are typed into this window as the active one.
    QApplication::setActiveWindow(window.get());
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window.get();
    const int combined = keys[0];
    QTest::keyClick(target, static_cast<Qt::Key>(combined & ~Qt::KeyboardModifierMask),
                    static_cast<Qt::KeyboardModifiers>(combined & Qt::KeyboardModifierMask));
  };
  // The keys this desktop uses: Ctrl+Z and Ctrl+Shift+Z.
  EXPECT_EQ(QKeySequence(QKeySequence::Undo), QKeySequence("Ctrl+Z"));
  EXPECT_TRUE(QKeySequence::keyBindings(QKeySequence::Redo).contains(QKeySequence("Ctrl+Shift+Z")));

  seek(600);
  window->findChild<QAction*>("action_add_keyframe")->trigger();
  ASSERT_EQ(ids().size(), 1);
  const QString added = ids().first();
  const std::string addedAt = storedTime(added);
  ASSERT_FALSE(addedAt.empty());

  press(QKeySequence("Ctrl+Z"));
  EXPECT_TRUE(ids().isEmpty());
  EXPECT_EQ(model->nodeCount(), 0);
  EXPECT_EQ(storedTime(added), "");
  press(QKeySequence("Ctrl+Shift+Z"));
  EXPECT_EQ(ids(), QStringList{added});
  EXPECT_EQ(model->nodeCount(), 1);
  EXPECT_EQ(storedTime(added), addedAt);

  // A move, undone and redone through the Edit menu's entries.
  QMenu* edit = window->findChild<QMenu*>("editMenu");
  ASSERT_NE(edit, nullptr);
  QAction* undo = nullptr;
  QAction* redo = nullptr;
  for (QAction* a : edit->actions()) {
    if (a->objectName() == "action_undo") undo = a;
    if (a->objectName() == "action_redo") redo = a;
  }
  ASSERT_NE(undo, nullptr);
  ASSERT_NE(redo, nullptr);
  EXPECT_EQ(undo->shortcut(), QKeySequence(QKeySequence::Undo));
  EXPECT_EQ(redo->shortcut(), QKeySequence(QKeySequence::Redo));
  Ruler* ruler = window->timelinePanel()->host()->ruler();
  model->endMoveKeyFrame(added, static_cast<uint>(ruler->millisecond2PixelFloor(1500)));
  const std::string movedTo = storedTime(added);
  ASSERT_NE(movedTo, addedAt);
  EXPECT_TRUE(undo->isEnabled());
  undo->trigger();
  EXPECT_EQ(storedTime(added), addedAt);
  EXPECT_TRUE(redo->isEnabled());
  redo->trigger();
  EXPECT_EQ(storedTime(added), movedTo);
  // Back to the add and before it, by the keys again.
  press(QKeySequence("Ctrl+Z"));
  press(QKeySequence("Ctrl+Z"));
  EXPECT_TRUE(ids().isEmpty());
  EXPECT_EQ(storedTime(added), "");
  EXPECT_FALSE(undo->isEnabled());
  project->clearKeyFrames();
}

// --- Full screen.

TEST_F(UserWindowTest, TheFullScreenKeyEntersFullScreenAndTheMenuShowsIt) {
  showWindow();
  QAction* full = window->findChild<QAction*>("action_full_screen");
  ASSERT_NE(full, nullptr);
  const QList<QKeySequence> standard = QKeySequence::keyBindings(QKeySequence::FullScreen);
  const QKeySequence expected = standard.isEmpty() ? QKeySequence(Qt::Key_F11) : standard.first();
  EXPECT_EQ(full->shortcut(), expected);
  EXPECT_EQ(full->shortcut().toString(QKeySequence::NativeText), "F11");
  ASSERT_TRUE(window_testing::makeActive(window.get(), kWaitMs));
  QApplication::setActiveWindow(window.get());
  QSignalSpy triggered(full, &QAction::triggered);
  QTest::keyClick(window.get(), static_cast<Qt::Key>(expected[0]));
  EXPECT_EQ(triggered.count(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->isFullScreen(); }, kWaitMs));
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isFullScreen(); }, kWaitMs));

  // The Window menu shows the key beside the entry.
  QMenu* menu = window->findChild<QMenu*>("windowMenu");
  ASSERT_NE(menu, nullptr);
  menu->popup(window->mapToGlobal(QPoint(100, 30)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  keep(menu->grab().toImage(), "window_menu");
  menu->hide();
}

// --- The timeline's ruler.

TEST_F(UserWindowTest, AClickOnTheRulerSeeksAsOneOnTheClipDoes) {
  showWindow();
  open(video().path);
  TimelineQuickWidget* view = window->timelinePanel()->host();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->rootObject() != nullptr; }, kWaitMs));
  QQuickItem* row = findItem(view->rootObject(), "timelineRow");
  ASSERT_NE(row, nullptr);
  QQuickItem* track = findItem(view->rootObject(), "track");
  ASSERT_NE(track, nullptr);
  Ruler* ruler = view->ruler();
  PlayerCanvas* canvas = window->playerCanvas();
  keep(view->grab().toImage(), "timeline");
  const double trackY = track->mapToItem(row, QPointF(0, track->height() / 2)).y();
  // The pointer comes to the point, then clicks there; the time the
  // timeline sent the player to (-1 for none).
  auto clickAt = [&](int64_t ms, double y) -> int64_t {
    const QPoint at = row->mapToScene(QPointF(24 + ruler->millisecond2PixelFloor(ms), y)).toPoint();
    QSignalSpy seeks(view, &TimelineQuickWidget::positionChanged);
    moveMouse(view, at);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    return seeks.isEmpty() ? -1 : seeks.last().at(0).toLongLong();
  };
  for (const int64_t ms : {1400, 700}) {
    const int64_t onClip = clickAt(ms, trackY);
    EXPECT_NEAR(static_cast<double>(onClip), static_cast<double>(ms), 200.0);
    for (const double y : {4.0, 15.0, 26.0}) EXPECT_EQ(clickAt(ms, y), onClip) << ms << " on the ruler at y " << y;
  }
  // And the player follows a click on the ruler.
  QSignalSpy seeked(canvas, &PlayerCanvas::playerSeekCompleted);
  const int64_t asked = clickAt(1000, 15.0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return seeked.count() >= 1 && canvas->getCurrentTimeInMs() == asked; }, kWaitMs))
      << canvas->getCurrentTimeInMs() << " for " << asked;
}

// --- A folder named at start-up.

TEST_F(UserWindowTest, AFolderNamedAtStartUpIsImportedAsOpenFolderImportsIt) {
  const QString folder = testing::testHome() + "/startup folder";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString inside = folder + "/VID_STARTUP.corv";
  QFile::remove(inside);
  ASSERT_TRUE(QFile::copy(video().path, inside));
  showWindow();
  window->SetStartupFootage({folder + "/"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->footageListPanel()->containsFile(inside); }, kWaitMs));
}

// --- Texts.

TEST_F(UserWindowTest, TextsSayWhatTheirValuesAre) {
  showWindow();
  // The library's hint names the kinds the window opens, and fits.
  auto* hint = window->findChild<FootageListPlaceHolder*>("footageListPlaceHolder");
  ASSERT_NE(hint, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return hint->isVisible(); }, kWaitMs));
  const QString text = hint->hintLabel()->text();
  for (const char* kind : {".corv", ".corp", ".mp4", ".mov", ".jpg", ".dng"}) EXPECT_TRUE(text.contains(kind)) << kind;
  EXPECT_FALSE(text.contains("mp3"));
  for (const QString& line : text.split('\n'))
    EXPECT_LE(hint->hintLabel()->fontMetrics().horizontalAdvance(line), hint->width()) << line.toStdString();
  keep(window->grab().toImage(), "library_hint");

  // The bit rate's label and value name the unit the record is written in.
  VideoExportSettings dialog(previewOf(video().path), window.get());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* slider = dialog.findChild<QSlider*>("bitrateSlider");
  slider->setValue(24);
  const QString title = dialog.findChild<QLabel*>("bitrateLabelTitle")->text();
  const QString value = dialog.findChild<QLabel*>("bitrateLabel")->text();
  EXPECT_FALSE(title.contains("MB")) << title.toStdString();
  EXPECT_EQ(value, "24(Mbps)");
  keep(dialog.grab().toImage(), "video_export_bitrate");
  const QString folder = testing::testHome() + "/bitrate";
  dialog.findChild<QLineEdit*>("filePath")->setText(folder);
  dialog.findChild<QLineEdit*>("fileName")->setText("rate.mp4");
  dialog.findChild<QAbstractButton*>("videoOkButton")->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.exportParam()->bitrate, 24 * 1000 * 1000);
}

// A small file system of its own: a tmpfs of 640 KB (or `kilobytes`)
// mounted on a folder of the test's home for the test's span (empty where
// it cannot be mounted).
class SmallFileSystem {
 public:
  explicit SmallFileSystem(int64_t kilobytes = 640) : folder_(testing::testHome() + "/small-disk") {
    QDir().mkpath(folder_);
    bool ok = false;
    why_ = testing::runTool(
        {"mount", "-t", "tmpfs", "-o", "size=" + std::to_string(kilobytes) + "k", "tmpfs", folder_.toStdString()}, ok);
    mounted_ = ok;
  }
  ~SmallFileSystem() {
    bool ok = false;
    if (mounted_) testing::runTool({"umount", folder_.toStdString()}, ok);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const QString& folder() const { return folder_; }

 private:
  QString folder_;
  std::string why_;
  bool mounted_ = false;
};

// An export whose expected size is more than its destination's free space
// is told before it starts, naming both sizes and the folder: Cancel keeps
// the dialog open with nothing started, OK goes on. A destination with room
// asks nothing.
TEST_F(UserWindowTest, AnExportLargerThanTheDestinationsFreeSpaceIsToldBeforeItStarts) {
  SmallFileSystem disk;
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted here: " << disk.why();
  showWindow();
  struct Row {
    const char* name;
    QString folder;
    QMessageBox::StandardButton answer;  // NoButton: no question expected
    bool accepted;
  };
  const Row rows[] = {
      {"too small, cancelled", disk.folder(), QMessageBox::Cancel, false},
      {"too small, gone on", disk.folder(), QMessageBox::Ok, true},
      {"room enough", testing::testHome() + "/roomy", QMessageBox::NoButton, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VideoExportSettings dialog(previewOf(video().path), window.get());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.findChild<QSlider*>("bitrateSlider")->setValue(24);
    dialog.findChild<QLineEdit*>("filePath")->setText(row.folder);
    dialog.findChild<QLineEdit*>("fileName")->setText("large.mp4");
    const QString expected = dialog.findChild<QLabel*>("expectFileSize")->text();
    QString asked;
    testing::answerNextModal<QMessageBox>(&dialog, [&](QMessageBox* box) {
      asked = box->text();
      keep(box->grab().toImage(), "export_free_space_question");
      box->button(row.answer == QMessageBox::NoButton ? QMessageBox::Ok : row.answer)->click();
    });
    dialog.findChild<QAbstractButton*>("videoOkButton")->click();
    if (row.answer == QMessageBox::NoButton) {
      EXPECT_EQ(asked, QString());
    } else {
      ASSERT_FALSE(asked.isEmpty()) << "the export of " << expected.toStdString() << " was not told";
      EXPECT_TRUE(asked.contains(expected)) << asked.toStdString();
      EXPECT_TRUE(asked.contains(QDir::toNativeSeparators(row.folder))) << asked.toStdString();
      EXPECT_TRUE(asked.contains("0.6") && asked.contains("MB are free")) << asked.toStdString();
    }
    EXPECT_EQ(dialog.result() == QDialog::Accepted, row.accepted);
    EXPECT_EQ(dialog.isVisible(), !row.accepted);
    dialog.close();
  }
}

// An export of a picture of noise (the grainy video) at 60 Mbit/s: what
// our export writes (cor_export, the window's export road) is more than the
// bit rate times the length (the encoder spends its rate buffer on the hard
// pictures; the sound comes beside them).
// On a disk that holds the rate times the length but not what is written,
// the export is asked about, the estimate named as one and at least what
// is written.
TEST_F(UserWindowTest, AnExportThatFitsOnlyAtTheBareRateIsAskedAbout) {
  constexpr int kMbps = 60;
  const Footage& noisy = noisyVideo();
  ASSERT_FALSE(noisy.path.isEmpty());
  const double seconds = (noisy.project->trimEnd() - noisy.project->trimStart()) / 1000.0;
  ASSERT_DOUBLE_EQ(seconds, 2.0);
  const QString exported = testing::testHome() + "/noisy-export.mp4";
  bool ok = false;
  const std::string log = testing::runTool({COR_EXPORT_PROGRAM, "--size", "1920x960", "--bitrate",
                                            std::to_string(kMbps * 1000000), noisy.path.toStdString(),
                                            exported.toStdString()},
                                           ok);
  ASSERT_TRUE(ok) << log;
  const int64_t written = QFileInfo(exported).size();
  QFile::remove(exported);
  const int64_t atTheRate = int64_t(kMbps * 1e6 / 8 * seconds);
  std::printf("%.1f s of noise at %d Mbit/s: %lld bytes at the rate, %lld written\n", seconds, kMbps,
              static_cast<long long>(atTheRate), static_cast<long long>(written));
  ASSERT_GT(written, atTheRate + 8192) << "the export wrote no more than the rate times the length";
  SmallFileSystem disk((atTheRate + written) / 2 / 1024);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted here: " << disk.why();
  const qint64 free = QStorageInfo(disk.folder()).bytesAvailable();
  ASSERT_GT(free, atTheRate);
  ASSERT_LT(free, written);
  showWindow();
  VideoExportSettings dialog(previewOf(noisy.path), window.get());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.findChild<QSlider*>("bitrateSlider")->setValue(kMbps);
  dialog.findChild<QLineEdit*>("filePath")->setText(disk.folder());
  dialog.findChild<QLineEdit*>("fileName")->setText("noise.mp4");
  const QString expected = dialog.findChild<QLabel*>("expectFileSize")->text();
  EXPECT_GE(expected.chopped(2).toDouble() * 1048576, double(written)) << expected.toStdString();
  QString asked;
  testing::answerNextModal<QMessageBox>(&dialog, [&](QMessageBox* box) {
    asked = box->text();
    keep(box->grab().toImage(), "export_free_space_estimate");
    box->button(QMessageBox::Cancel)->click();
  });
  dialog.findChild<QAbstractButton*>("videoOkButton")->click();
  ASSERT_FALSE(asked.isEmpty()) << "the export of " << expected.toStdString() << " was not asked about";
  EXPECT_TRUE(asked.contains("estimated to take up to " + expected)) << asked.toStdString();
  EXPECT_TRUE(asked.contains("the sound")) << asked.toStdString();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(dialog.isVisible());
  dialog.close();
}

// A camera DNG of the test's two lenses (480 x 480 each, lens 0 above lens
// 1, as the camera's raw holds them) in the given TIFF orientation: a
// mosaic through our DNG script, then the camera's trailer.
constexpr char kRawOffset[] =
    "2_240.000_240.000_240.000_0.000_0.000_0.000_240.000_240.000_720.000_0.000_0.000_180.000_480_960_528";

QString cameraDng(const QString& name, int orientation) {
  const QString path = testing::testHome() + "/" + name;
  const std::string mosaicFile = path.toStdString() + ".mosaic";
  {
    cv::Mat mosaic(960, 480, CV_16UC1);
    cv::randu(mosaic, 64, 4000);
    std::ofstream out(mosaicFile, std::ios::binary);
    out.write(reinterpret_cast<const char*>(mosaic.data), static_cast<std::streamsize>(mosaic.total() * 2));
  }
  bool ok = false;
  const std::string made = testing::runTool({"/usr/bin/python3", MAKE_MOSAIC_DNG, path.toStdString(), mosaicFile,
                                             "480", "960", std::string("offset=") + kRawOffset,
                                             "orientation=" + std::to_string(orientation)},
                                            ok);
  std::remove(mosaicFile.c_str());
  if (!ok) {
    ADD_FAILURE() << made;
    return {};
  }
  corv_sample::SampleOptions trailer;
  trailer.camera = "Corvana Heron2";
  trailer.offset = kRawOffset;
  trailer.lens_size = 480;
  trailer.write_gyro = false;
  std::string error;
  if (corv_sample::AppendTrailer(path.toStdString(), trailer, false, error) != 0) {
    ADD_FAILURE() << error;
    return {};
  }
  return path;
}

// The picture size of a written photo: a JPEG's by Qt's reader, a DNG's by
// LibRaw's ("Image size" is the picture as it is shown).
QSize writtenSize(const QString& file) {
  if (!file.endsWith(".dng")) return QImage(file).size();
  bool ok = false;
  const std::string identify = testing::runTool({"raw-identify", "-v", file.toStdString()}, ok);
  int width = 0, height = 0;
  const size_t at = identify.find("Image size:");
  if (!ok || at == std::string::npos ||
      std::sscanf(identify.c_str() + at, "Image size: %d x %d", &width, &height) != 2) {
    ADD_FAILURE() << identify;
    return {};
  }
  return {width, height};
}

// A photo exported through the window: its task's summary gives the size
// of the picture written.
TEST_F(UserWindowTest, APhotoExportsSummaryShowsTheSizeItWrites) {
  ASSERT_FALSE(photo().path.isEmpty());
  struct PhotoCase {
    const char* name;
    std::function<QString()> source;
    const char* fileName;  // the name typed into the dialog
    int width;             // typed into the dialog's width; 0 the size it proposes
  };
  const PhotoCase cases[] = {
      {"camera JPEG", [] { return photo().path; }, "summary.jpg", 0},
      {"camera JPEG, another width", [] { return photo().path; }, "summary_wide.jpg", 1280},
      {"camera DNG", [] { return cameraDng("IMG_summary.dng", 1); }, "summary.dng", 0},
      {"camera DNG, another width", [] { return cameraDng("IMG_summary_wide.dng", 1); }, "summary_wide.dng", 1280},
      {"turned camera DNG", [] { return cameraDng("IMG_summary_turned.dng", 6); }, "summary_turned.dng", 0},
  };
  for (const PhotoCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString source = c.source();
    ASSERT_FALSE(source.isEmpty());
    // Each photo in a window of its own, as a person opens one to export.
    window.reset();
    showWindow();
    if (source != photo().path) registered(source, 3);
    open(source);
    const QString folder = testing::testHome() + "/photo-summary";
    QString written;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible()) return;
      if (auto* box = qobject_cast<QMessageBox*>(modal)) return box->buttons().first()->click();
      if (auto* dialog = qobject_cast<ImageExportDialog*>(modal)) {
        dialog->findChild<QLineEdit*>("filePath")->setText(folder);
        dialog->findChild<QLineEdit*>("fileName")->setText(c.fileName);
        if (c.width > 0) {
          auto* width = dialog->findChild<QLineEdit*>("line_edit_width");
          width->setFocus();
          width->selectAll();
          QTest::keyClick(width, Qt::Key_Backspace);
          typeText(width, QString::number(c.width));
          dialog->findChild<QLineEdit*>("fileName")->setFocus();
        }
        keep(dialog->grab().toImage(), QString("photo_export_dialog_%1").arg(c.fileName));
        dialog->findChild<QAbstractButton*>("imageOkButton")->click();
        if (dialog->result() == QDialog::Accepted) written = dialog->exportParam()->destFile;
        return;
      }
      if (auto* other = qobject_cast<QDialog*>(modal)) other->reject();
    });
    driver.start();
    window->OnExportClicked();
    driver.stop();
    ASSERT_FALSE(written.isEmpty());
    ExportTasksList* tasks = window->exportTasksList();
    ASSERT_EQ(testing::waitForExportEnd(*tasks, written), "Done");
    const QSize size = writtenSize(written);
    ASSERT_FALSE(size.isEmpty());
    int row = 0;
    ASSERT_TRUE(tasks->findTask(written, &row));
    const QString summary = tasks->model()->item(row, ExportTaskModel::kFileColumn)->toolTip();
    std::printf("%s: summary: %s; written %d x %d\n", c.name, qPrintable(summary), size.width(), size.height());
    EXPECT_TRUE(summary.contains(QString("<b>Resolution:</b> %1x%2<").arg(size.width()).arg(size.height())))
        << summary.toStdString() << " for " << size.width() << " x " << size.height();
  }
}

}  // namespace
}  // namespace atelier

#include "window_exports_and_keys_test.moc"
