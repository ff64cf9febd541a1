// The window as a new user meets it, on the real window under the X display
// (Xvfb) with the program's own style sheet and without the superuser's
// permission override: the folders the file and export dialogs propose, a
// missing name typed into Open Files, the feature's one name, the player's
// projection menu, Seekline's cancel button at the smallest window, the
// introductions of a first start one after the other, and the audio output
// of a machine without a sound card.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "llog_testing/log_capture.h"
#include "llog_testing/wait_limit.h"
#include "models/persistent_export_param.h"
#include "models/workspace_settings.h"
#include "player_fixture.h"
#include "text_fit.h"
#include "widgets/custom_combo_box.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/image_export_dialog.h"
#include "widgets/player_canvas.h"
#include "widgets/plugin_marketing_dialog.h"
#include "widgets/video_export_settings.h"
#include "widgets/waiting_spinner_widget.h"
#include "window_test_fixture.h"

namespace atelier {
namespace {

using namespace player_testing;

// Answers the modal windows as each becomes the active one: message boxes
// with their first button (their texts kept), other windows once each by
// the handler of the first class name they inherit.
class ModalHand : public QObject {
 public:
  using Handler = std::function<void(QWidget*)>;
  ModalHand() {
    connect(&timer_, &QTimer::timeout, this, &ModalHand::poll);
    timer_.start(10);
  }
  void on(const char* className, Handler handler) { handlers_.push_back({className, std::move(handler)}); }
  QStringList boxes;

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal == handled_) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes << box->text();
      box->buttons().first()->click();
      return;
    }
    for (const auto& [name, handler] : handlers_)
      if (modal->inherits(name)) {
        handled_ = modal;
        // Outside this timer's slot: a box the handler's click opens is
        // answered by the next polls (a timer never fires inside its own
        // slot).
        QTimer::singleShot(0, modal, [modal, handler = handler] { handler(modal); });
        return;
      }
  }
  std::vector<std::pair<const char*, Handler>> handlers_;
  QPointer<QWidget> handled_;
  QTimer timer_;
};

// A camera video copied into the folder under the name; its path.
QString copyVideo(const QString& folder, const QString& name) {
  EXPECT_TRUE(QDir().mkpath(folder));
  const QString path = QDir(folder).filePath(name);
  QFile::remove(path);
  EXPECT_TRUE(QFile::copy(video().path, path));
  return path;
}

// Waits until the file dialog lists the file (its folder is read on a
// thread of its own; until then the dialog offers no Open for a name).
bool waitUntilListed(QFileDialog* dialog, const QString& file) {
  auto* model = dialog->findChild<QFileSystemModel*>();
  return model != nullptr &&
         QTest::qWaitFor([&] { return model->index(file).isValid(); }, llog_testing::WaitLimitMs(10000));
}

// A dialog that did not take what it was given (it said why in a box,
// which was answered) is cancelled a little later: the test fails on what
// did not happen instead of waiting on the dialog.
void closeIfStillOpen(QDialog* dialog) {
  QTimer::singleShot(llog_testing::WaitLimitMs(5000), dialog, [dialog] { dialog->reject(); });
}

// The start folder of the Open Files dialog, which is cancelled.
QString openFilesStartFolder(CorvanaAtelier& window) {
  QString start;
  ModalHand hand;
  hand.on("QFileDialog", [&](QWidget* w) {
    auto* dialog = static_cast<QFileDialog*>(w);
    start = dialog->directory().absolutePath();
    dialog->reject();
  });
  window.OnOpenFile();
  return start;
}

// The widget's class and object names up to its window, for messages.
std::string widgetPath(const QWidget* w) {
  std::string path;
  for (; w != nullptr; w = w->parentWidget())
    path += std::string(" < ") + w->metaObject()->className() + " " + w->objectName().toStdString();
  return path;
}

class WindowRoadTest : public window_testing::WindowTest {
 protected:
  static void SetUpTestSuite() {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    ASSERT_TRUE(testing::dropPermissionOverride());
  }
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_FALSE(video().path.isEmpty());
    // A fresh home: no folder remembered.
    for (FolderPurpose purpose : {FolderPurpose::Import, FolderPurpose::VideoExport, FolderPurpose::PhotoExport})
      WorkspaceSettings::instance().setLastFolder(purpose, QString());
  }
  void TearDown() override {
    if (window && window->seeklineMode()) emit window->playerCanvas()->cancelSeekline();
    WindowTest::TearDown();
  }
  // The file imported through the Open Files dialog, chosen in it.
  void openFiles(const QString& file) {
    ModalHand hand;
    hand.on("QFileDialog", [&](QWidget* w) {
      auto* dialog = static_cast<QFileDialog*>(w);
      dialog->setDirectory(QFileInfo(file).absolutePath());
      EXPECT_TRUE(waitUntilListed(dialog, file));
      // The name as typed into the name field (selectFile leaves a field
      // that has the focus alone).
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QFileInfo(file).fileName());
      // What the Open button does.
      QMetaObject::invokeMethod(dialog, "accept");
      closeIfStillOpen(dialog);
    });
    window->OnOpenFile();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->footageListPanel()->containsFile(file); },
                                llog_testing::WaitLimitMs(kWaitMs)))
        << file.toStdString();
  }
  // The point of the widget's centre in its window, for events that go the
  // window system's road (popups see them as the user's).
  static QPoint inWindow(QWidget* w, QPoint at = {}) {
    return w->mapTo(w->window(), at.isNull() ? w->rect().center() : at);
  }
};

// --- Folders.

// An import from a card that may not be written, then an export: each
// purpose proposes its own last folder, an export never one it cannot
// write while a writable one is known, and Open Files a folder that exists.
TEST_F(WindowRoadTest, EachPurposeProposesItsOwnLastFolderAndNeverAnUnwritableDestination) {
  showWindow();
  const QString home = testing::testHome();
  const QString card = home + "/card/DCIM";
  const QString file = copyVideo(card, "VID_20260101_card_00_001.corv");
  const QString videos = home + "/exported-videos";
  const QString photos = home + "/exported-photos";
  ASSERT_TRUE(QDir().mkpath(videos));
  ASSERT_TRUE(QDir().mkpath(photos));
  ASSERT_TRUE(QFile::setPermissions(card, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
  ASSERT_FALSE(QFileInfo(card).isWritable()) << "the permission override is still in force";

  // A fresh home has no desktop folder: Open Files starts in one that exists.
  EXPECT_FALSE(QFileInfo(QDir::homePath() + "/Desktop").exists());
  const QString firstStart = openFilesStartFolder(*window);
  EXPECT_TRUE(QFileInfo(firstStart).isDir()) << firstStart.toStdString();

  openFiles(file);
  if (HasFatalFailure()) return;
  EXPECT_EQ(QDir(WorkspaceSettings::instance().lastFolder(FolderPurpose::Import)).absolutePath(), QDir(card).absolutePath());

  // The photo export's folder was chosen before.
  WorkspaceSettings::instance().setLastFolder(FolderPurpose::PhotoExport, photos);
  {
    VideoExportSettings dialog(previewOf(file), window.get());
    auto* folder = dialog.findChild<QLineEdit*>("filePath");
    ASSERT_NE(folder, nullptr);
    // Not the card the footage came from.
    EXPECT_NE(QDir(folder->text()).absolutePath(), QDir(card).absolutePath());
    EXPECT_TRUE(QFileInfo(folder->text()).isDir() && QFileInfo(folder->text()).isWritable()) << folder->text().toStdString();
    folder->setText(videos);
    dialog.findChild<QLineEdit*>("fileName")->setText("trip");
    ModalHand hand;
    dialog.show();
    dialog.findChild<QAbstractButton*>("videoOkButton")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << hand.boxes.join(" | ").toStdString();
  }
  // Each proposes its own again: the video export its folder, the photo
  // export the photos' folder, Open Files the card.
  EXPECT_EQ(VideoExportSettings(previewOf(file), window.get()).findChild<QLineEdit*>("filePath")->text(), videos);
  EXPECT_EQ(ImageExportDialog(photo().path, window.get()).findChild<QLineEdit*>("filePath")->text(), photos);
  EXPECT_EQ(openFilesStartFolder(*window), QDir(card).absolutePath());

  // A last video folder that may no longer be written gives way to a
  // writable one.
  WorkspaceSettings::instance().setLastFolder(FolderPurpose::VideoExport, card);
  EXPECT_EQ(VideoExportSettings(previewOf(file), window.get()).findChild<QLineEdit*>("filePath")->text(), photos);
  QFile::setPermissions(card, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A "(1)" the export dialog proposes because its folder holds the name
// already stays with that folder: with another folder typed into the field
// or chosen with the folder button, the name proposed is the one that is free
// there, and the record writes it; a name the user typed stays as typed.
TEST_F(WindowRoadTest, TheProposedNamesNumberFollowsTheFolderFinallyChosen) {
  ASSERT_FALSE(photo().path.isEmpty());
  showWindow();
  const QString home = testing::testHome() + "/proposal";
  const QString taken = home + "/taken";
  ASSERT_TRUE(QDir().mkpath(taken));
  const QString videoBase = QFileInfo(video().path).completeBaseName();
  const QString photoBase = QFileInfo(photo().path).completeBaseName();
  for (const QString& name : {videoBase + ".mp4", photoBase + ".jpg"})
    ASSERT_TRUE(testing::writeFile(taken + "/" + name, "an earlier export"));
  struct Case {
    const char* name;
    bool photoDialog;
    bool withButton;  // else typed into the field
    const char* typedName;  // typed into the name field first; "" none
  };
  const Case cases[] = {
      {"video_typed", false, false, ""},
      {"video_button", false, true, ""},
      {"photo_typed", true, false, ""},
      {"photo_button", true, true, ""},
      {"video_own_name", false, false, "mine(1).mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkspaceSettings::instance().setLastFolder(c.photoDialog ? FolderPurpose::PhotoExport : FolderPurpose::VideoExport,
                                                taken);
    const QString fresh = home + "/fresh-" + c.name;
    QDir(fresh).removeRecursively();
    if (c.withButton) {
      ASSERT_TRUE(QDir().mkpath(fresh));
    }
    std::unique_ptr<QDialog> dialog;
    if (c.photoDialog)
      dialog = std::make_unique<ImageExportDialog>(photo().path, window.get());
    else
      dialog = std::make_unique<VideoExportSettings>(previewOf(video().path), window.get());
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    auto* folder = dialog->findChild<QLineEdit*>("filePath");
    auto* name = dialog->findChild<QLineEdit*>("fileName");
    ASSERT_TRUE(folder != nullptr && name != nullptr);
    const QString base = c.photoDialog ? photoBase + ".jpg" : videoBase + ".mp4";
    const QString numbered = QFileInfo(base).completeBaseName() + "(1)." + QFileInfo(base).suffix();
    EXPECT_EQ(folder->text(), taken);
    EXPECT_EQ(name->text(), numbered);
    if (*c.typedName != 0) {
      name->setFocus();
      name->selectAll();
      QTest::keyClicks(name, c.typedName);
    }
    if (c.withButton) {
      ModalHand hand;
      hand.on("QFileDialog", [&](QWidget* w) {
        auto* chooser = static_cast<QFileDialog*>(w);
        chooser->setDirectory(fresh);
        QMetaObject::invokeMethod(chooser, "accept");
        closeIfStillOpen(chooser);
      });
      dialog->findChild<QAbstractButton*>(c.photoDialog ? "changeImageDirectory" : "changeVideoDirectory")->click();
    } else {
      folder->setFocus();
      folder->selectAll();
      QTest::keyClicks(folder, fresh);
      name->setFocus();
    }
    EXPECT_EQ(QDir(folder->text()).absolutePath(), fresh);
    const QString expected = *c.typedName != 0 ? QString(c.typedName) : base;
    EXPECT_EQ(name->text(), expected);
    window_testing::keepGrab(dialog->grab().toImage(), "ATELIER_USER_GRABS", QString("proposed_name_%1").arg(c.name));
    ModalHand hand;
    dialog->findChild<QAbstractButton*>(c.photoDialog ? "imageOkButton" : "videoOkButton")->click();
    ASSERT_EQ(dialog->result(), QDialog::Accepted) << hand.boxes.join(" | ").toStdString();
    std::shared_ptr<PersistentExportParam> record;
    if (auto* v = qobject_cast<VideoExportSettings*>(dialog.get())) record = v->exportParam();
    if (auto* p = qobject_cast<ImageExportDialog*>(dialog.get())) record = p->exportParam();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->destFile, fresh + "/" + expected);
  }
}

// Several names typed into the Open Files dialog, one of them not there:
// the import's message names it; the other is imported.
// Pastes the names into the Open Files dialog's name field in the folder
// (once the file there is listed) and clicks Open; *typed once pasted.
void pasteNamesAndOpen(QFileDialog* dialog, const QString& folder, const QString& listed, const QString& names,
                       bool* typed) {
  dialog->setDirectory(folder);
  EXPECT_TRUE(waitUntilListed(dialog, listed));
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  // Pasted as a person pastes, into the field that has the focus: without
  // it the dialog writes its list's selection over the field as it
  // changes. (Typed a key at a time, the names reach the dialog's list
  // through its completer's folder queries, which on a loaded machine can
  // leave the list without the name that is there.)
  ASSERT_TRUE(window_testing::makeActive(dialog, kWaitMs));
  name->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, llog_testing::WaitLimitMs(10000)));
  QApplication::clipboard()->setText(names);
  QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(name->text(), names);
  *typed = true;
  // The list selects the name that is there, and Open offers itself then.
  QAbstractButton* openButton = dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
  EXPECT_TRUE(QTest::qWaitFor([&] { return openButton->isEnabled(); }, llog_testing::WaitLimitMs(10000)));
  openButton->click();
  closeIfStillOpen(dialog);
}

TEST_F(WindowRoadTest, AMissingNameTypedAmongSeveralInOpenFilesIsReported) {
  showWindow();
  const QString folder = testing::testHome() + "/typed";
  const QString file = copyVideo(folder, "VID_20260101_typed_00_001.corv");
  QFile::remove(folder + "/nothere.corv");
  bool typed = false;
  ModalHand hand;
  hand.on("QFileDialog", [&](QWidget* w) {
    pasteNamesAndOpen(static_cast<QFileDialog*>(w), folder, file,
                      "\"VID_20260101_typed_00_001.corv\" \"nothere.corv\"", &typed);
  });
  window->OnOpenFile();
  ASSERT_TRUE(typed);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->footageListPanel()->containsFile(file); },
                              llog_testing::WaitLimitMs(kWaitMs)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !hand.boxes.isEmpty(); }, llog_testing::WaitLimitMs(5000)))
      << "no message about the missing name";
  EXPECT_TRUE(hand.boxes.first().contains("nothere.corv: the file is not there")) << hand.boxes.first().toStdString();
}

// Names of pictures and videos of other types typed into Open Files among
// camera files (the dialog's filter hides them, and it hands none of them
// back): each is named in the box with its cause, beside a missing one, and
// the camera file is imported.
TEST_F(WindowRoadTest, TypedNamesOfOtherTypesInOpenFilesAreNamedWithTheirCause) {
  ASSERT_FALSE(photo().path.isEmpty());
  showWindow();
  const QString folder = testing::testHome() + "/typed-other-types";
  ASSERT_TRUE(QDir().mkpath(folder));
  QImage scene(64, 32, QImage::Format_RGB32);
  scene.fill(Qt::darkCyan);
  ASSERT_TRUE(scene.save(folder + "/scene.png"));
  bool made = false;
  const std::string ffmpeg = testing::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                               "testsrc=size=64x48:rate=10:duration=0.5", "-c:v", "mjpeg",
                                               (folder + "/vtest.avi").toStdString()},
                                              made);
  ASSERT_TRUE(made) << ffmpeg;
  QFile::remove(folder + "/nothere.corv");
  struct Case {
    const char* photoName;
    const char* names;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {"photo.corp", R"("photo.corp" "nothere.corv" "scene.png" "vtest.avi")",
       {"nothere.corv: the file is not there", "scene.png: not a type this program opens",
        "vtest.avi: not a type this program opens"}},
      {"person_photo.corp", R"("scene.png" "vtest.avi" "person_photo.corp")",
       {"scene.png: not a type this program opens", "vtest.avi: not a type this program opens"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    const QString photoFile = folder + "/" + c.photoName;
    QFile::remove(photoFile);
    ASSERT_TRUE(QFile::copy(photo().path, photoFile));
    bool typed = false;
    ModalHand hand;
    hand.on("QFileDialog", [&](QWidget* w) {
      pasteNamesAndOpen(static_cast<QFileDialog*>(w), folder, photoFile, c.names, &typed);
    });
    window->OnOpenFile();
    ASSERT_TRUE(typed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->footageListPanel()->containsFile(photoFile); },
                                llog_testing::WaitLimitMs(kWaitMs)))
        << hand.boxes.join(" | ").toStdString();
    ASSERT_EQ(hand.boxes.size(), 1) << hand.boxes.join(" | ").toStdString();
    for (const char* line : c.lines) EXPECT_TRUE(hand.boxes.first().contains(line)) << hand.boxes.first().toStdString();
    window_testing::keepGrab(window->grab().toImage(), "ATELIER_USER_GRABS",
                             QString("open_files_other_types_%1").arg(c.photoName));
  }
}

// --- Words.

// The feature has one name wherever the window speaks of it: the question
// when the window closes during an analysis, and the Open Folder dialog's
// title when footage is opened.
TEST_F(WindowRoadTest, TheWindowCallsTheFeatureAutoFramingAndOpenFolderOpensFootage) {
  showWindow();
  QString title;
  {
    ModalHand hand;
    hand.on("QFileDialog", [&](QWidget* w) {
      title = w->windowTitle();
      static_cast<QDialog*>(w)->reject();
    });
    window->OnOpenFolder();
  }
  EXPECT_EQ(title, "Open Folder");

  AnalysisTaskManager::instance().registerTask(QStringLiteral("/footage/running.corv"), std::make_shared<AnalysisTask>());
  QString question;
  {
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      question = box->text();
      for (QAbstractButton* button : box->buttons())
        if (button->text() == "No") return button->click();
    });
    answer.start(10);
    EXPECT_FALSE(window->close());
  }
  AnalysisTaskManager::instance().abortAllTasks();
  EXPECT_TRUE(question.contains("Auto Framing")) << question.toStdString();
  EXPECT_FALSE(question.contains("FarSight", Qt::CaseInsensitive)) << question.toStdString();
}

// --- The player's projection menu.

// A click opens it, a second click on its button or Escape closes it, a
// choice in it is taken; the pointer resting on the button opens nothing.
TEST_F(WindowRoadTest, TheProjectionMenuOpensOnAClickAndClosesOnASecondClickOrEscape) {
  showWindow();
  open(video().path);
  auto* button = window->findChild<CustomComboBox*>("projection_type");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible());
  QMenu* menu = button->itemMenu();
  QWindow* handle = window->windowHandle();
  const QPoint at = inWindow(button);
  QSignalSpy chosen(button, &CustomComboBox::selectedItemChanged);

  // What to do once the menu shows (the button's press runs the menu's own
  // loop until it closes); a guard closes a menu nobody asked for.
  std::function<void()> whenOpen;
  bool opened = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!menu->isVisible()) return;
    opened = true;
    if (whenOpen) {
      auto act = std::move(whenOpen);
      whenOpen = nullptr;
      act();
    } else {
      menu->close();
    }
  });
  poll.start(20);

  // Resting on the button.
  QTest::mouseMove(handle, at);
  QTest::qWait(300);
  EXPECT_FALSE(opened) << "the menu opened on hover";
  QTest::mouseMove(handle, inWindow(window->playerCanvas()));

  struct Step {
    const char* name;
    std::function<void()> close;
  } steps[] = {
      {"second click", [&] { QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, at); }},
      {"escape", [&] { QTest::keyClick(menu, Qt::Key_Escape); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    opened = false;
    bool closedBy = false;
    whenOpen = [&] {
      step.close();
      closedBy = window_testing::waitUntil([&] { return !menu->isVisible(); }, 3000);
    };
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(window_testing::waitUntil([&] { return opened; }, 3000)) << "a click did not open it";
    EXPECT_TRUE(window_testing::waitUntil([&] { return closedBy && !menu->isVisible(); }, 3000));
    EXPECT_EQ(chosen.count(), 0);
  }

  // Click, then choose.
  whenOpen = [&] {
    QAction* second = menu->actions().at(1);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(second).center());
  };
  QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_TRUE(window_testing::waitUntil([&] { return chosen.count() == 1; }, 3000));
  if (!chosen.isEmpty()) {
    EXPECT_EQ(chosen.first().first().toInt(), 1);
  }
  EXPECT_FALSE(menu->isVisible());
}

// --- Seekline.

// At the window's smallest size the cancel button is on the screen whole,
// not under a neighbouring panel, and a click on it ends the mode.
TEST_F(WindowRoadTest, SeeklinesCancelButtonIsWholeAndClickableAtTheSmallestWindow) {
  window = std::make_unique<CorvanaAtelier>();
  window->resize(window->minimumSize());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), llog_testing::WaitLimitMs(5000)));
  ASSERT_EQ(window->size(), window->minimumSize());
  open(video().path);
  window->OnEnterSeekline();
  ASSERT_TRUE(window->seeklineMode());
  auto* cancel = window->findChild<QPushButton*>("CancelTrackBtn");
  ASSERT_NE(cancel, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return cancel->isVisible(); }, llog_testing::WaitLimitMs(5000)));
  QApplication::processEvents();
  window_testing::keepGrab(window->grab().toImage(), "ATELIER_USER_GRABS", "seekline_smallest_window");
  EXPECT_EQ(testing::cutText(cancel), "");
  // Every part of it is the button's to the pointer.
  const QRect inside = cancel->rect().adjusted(2, 2, -2, -2);
  for (const QPoint corner : {inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight(), inside.center()}) {
    QWidget* under = QApplication::widgetAt(cancel->mapToGlobal(corner));
    EXPECT_EQ(under, cancel) << "at " << corner.x() << "," << corner.y() << ": "
                             << (under ? under->metaObject()->className() : "nothing") << " "
                             << (under ? under->objectName().toStdString() : "") << widgetPath(under);
  }
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    inWindow(cancel, QPoint(cancel->width() - 6, cancel->height() / 2)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->seeklineMode(); }, llog_testing::WaitLimitMs(5000)));
}

// --- The first start's introductions.

// On a first start the plug-in page opens over a long camera video; the
// auto-framing callout waits until the page is closed, then shows.
TEST_F(WindowRoadTest, TheAutoFramingCalloutWaitsUntilThePluginPageIsClosed) {
  // Auto framing is offered for videos longer than ten seconds.
  const QString longVideo = testing::testHome() + "/VID_20260101_long_00_001.corv";
  bool made = false;
  const std::string log = testing::runTool(
      {SYNTHCAM_PROGRAM, "--offset",
       "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528",
       "--out", (testing::testHome() + "/long-frames").toStdString(), "--frames", "60", "--fps", "5", "--corv",
       longVideo.toStdString()},
      made);
  ASSERT_TRUE(made) << log;
  showWindow();
  window->importPaths({longVideo}, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->footageListPanel()->containsFile(longVideo); },
                              llog_testing::WaitLimitMs(kWaitMs)));
  WorkspaceSettings::instance().setShowPluginMarketingDialog(true);
  WorkspaceSettings::instance().setIntroduceFarsight(true);
  AtelierApplication::instance()->setPluginMarketingAllowed(true);
  const auto callout = [&]() -> IntroductionWidget* {
    for (IntroductionWidget* w : window->findChildren<IntroductionWidget*>())
      if (w->isVisible()) return w;
    return nullptr;
  };
  PlayerCanvas* canvas = window->playerCanvas();
  QSignalSpy prepared(canvas, &PlayerCanvas::previewPrepared);
  bool pageShown = false, closed = false, calloutUnderThePage = false;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* page = qobject_cast<PluginMarketingDialog*>(QApplication::activeModalWidget());
    if (page == nullptr || !page->isVisible()) return;
    pageShown = true;
    // The file prepared behind the page.
    if (prepared.isEmpty()) return;
    calloutUnderThePage = callout() != nullptr;
    window_testing::keepGrab(window->grab().toImage(), "ATELIER_USER_GRABS", "first_start_page_and_callout");
    driver.stop();
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
      if (button->text() == "Got it") {
        button->click();
        closed = true;
      }
  });
  driver.start(20);
  window->OnPreviewFile(previewOf(longVideo));
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, llog_testing::WaitLimitMs(kWaitMs)))
      << (pageShown ? "the page has no \"Got it\" or the file did not prepare" : "the plug-in page was not shown");
  EXPECT_FALSE(calloutUnderThePage) << "the callout opened together with the page";
  EXPECT_TRUE(QTest::qWaitFor([&] { return callout() != nullptr; }, llog_testing::WaitLimitMs(5000)))
      << "the callout did not follow the page";
  if (IntroductionWidget* shown = callout()) shown->okButton()->click();
  canvas->PauseIfPlaying();
  WorkspaceSettings::instance().setShowPluginMarketingDialog(false);
  AtelierApplication::instance()->setPluginMarketingAllowed(false);
}

// --- Sound.

// A video playing on a machine without a sound card: the audio output asks
// the sound system for its device again at most every few seconds (each
// ask writes the sound system's lines to the terminal) and the log says so
// once.
TEST_F(WindowRoadTest, WithoutASoundCardTheAudioOutputAsksAgainOnlyEveryFewSecondsAndSaysItOnce) {
  if (QFileInfo::exists("/dev/snd")) GTEST_SKIP() << "this machine has a sound card";
  showWindow();
  open(video().path);
  PlayerCanvas* canvas = window->playerCanvas();
  QElapsedTimer played;
  std::string said;
  {
    llog_testing::LogCapture capture;
    played.start();
    canvas->OnPlayClicked();
    // Four seconds of playing (the two-second clip loops).
    int64_t last = canvas->getCurrentTimeInMs(), total = 0;
    const bool playedLongEnough = QTest::qWaitFor(
        [&] {
          const int64_t now = canvas->getCurrentTimeInMs();
          total += now >= last ? now - last : now;
          last = now;
          return total >= 4000;
        },
        llog_testing::WaitLimitMs(kWaitMs));
    canvas->PauseIfPlaying();
    said = capture.text();
    EXPECT_TRUE(playedLongEnough) << "the video did not play for four seconds";
  }
  const double seconds = played.elapsed() / 1000.0;
  // One "Unknown PCM" line per ask of the sound system.
  const size_t asks = llog_testing::occurrences(said, "Unknown PCM default");
  EXPECT_LE(asks, static_cast<size_t>(seconds / 3.0) + 2) << asks << " asks in " << seconds << " s";
  EXPECT_LE(llog_testing::occurrences(said, "no audio output device could be opened"), 1u);
}

}  // namespace
}  // namespace atelier
