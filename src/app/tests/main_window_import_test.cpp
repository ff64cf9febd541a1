// The main window's footage import: drops onto the real window (a folder
// with a camera video, a text file and a sub-folder; a lens pair given as
// both files; a low-resolution proxy), the counts in the status bar, the
// filter's log lines, Cancel in the progress dialog, busy drops and Seekline
// drags, the loader's thread ending with the load, a cancelled load's word
// on what it left out (its box and the status line), the keys that do and do
// not cancel a load, and the program importing every camera file it is
// started with. Fixtures come from the synthetic
// camera and our sample writer.
#include "app/corvana_atelier.h"
#include "app/atelier_application.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <functional>

#include <gtest/gtest.h>

#include "answer_next_box.h"
#include "answer_next_modal.h"
#include "atelier_testing/test_support.h"
#include "models/workspace_settings.h"
#include "sample_writer.h"
#include "synthcam/synth_camera.h"
#include "utilities/path_resolver.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/footage/footage_list_widget.h"
#include "widgets/import_progress_dialog.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
// Seekline mode is entered for real only over a previewed file (the edit
// command tests do that); these tests need the window's flag alone.
struct SeeklineFlagAccess {
  static void set(CorvanaAtelier& window, bool on) { window.seekline_mode_ = on; }
};

namespace {

using atelier::testing::LogCapture;
using atelier::testing::occurrences;

bool cameraVideo(const QString& path) {
  synthcam::Options options;
  options.frames = 1;
  std::string error;
  const int rc = synthcam::WriteCameraFile(options, (path + ".frames").toStdString(), path.toStdString(), nullptr,
                                           error);
  if (rc != 0) ADD_FAILURE() << error;
  return rc == 0;
}

bool sampleVideo(const QString& path, bool offset) {
  corv_sample::SampleOptions o;
  o.single_lens = true;
  o.camera = "Corvana Heron2";
  o.lens_size = 32;
  o.write_offset = offset;
  std::string error;
  const int rc = corv_sample::MakeVideo(path.toStdString(), o, error);
  if (rc != 0) ADD_FAILURE() << error;
  return rc == 0;
}

// drop/ (a camera video, a text file, a sub-folder with another video),
// pair/ (the two files of a lens pair and a low-resolution proxy).
struct Footage {
  QString drop, video, text, deepVideo;
  QString first, second, proxy;
};

Footage makeFootage() {
  Footage f;
  const QDir home(atelier::testing::testHome());
  f.drop = home.filePath("drop");
  QDir().mkpath(f.drop + "/deeper");
  QDir().mkpath(home.filePath("pair"));
  f.video = f.drop + "/CAM_SYNTH.corv";
  f.text = f.drop + "/notes.txt";
  f.deepVideo = f.drop + "/deeper/CAM_DEEP.corv";
  f.first = home.filePath("pair/VID_20240606_101010_00_010.corv");
  f.second = home.filePath("pair/VID_20240606_101010_10_010.corv");
  f.proxy = home.filePath("pair/LRV_20240606_101010_01_010.corv");
  WorkspaceSettings::instance().setAccessoryAutoDetection(false);
  if (!cameraVideo(f.video) || !atelier::testing::writeFile(f.text, "not footage\n") ||
      !QFile::copy(f.video, f.deepVideo) || !sampleVideo(f.first, true) || !sampleVideo(f.second, false) ||
      !sampleVideo(f.proxy, true))
    return {};
  return f;
}


// `act` once the window's progress dialog shows, polled by `poll`.
void whenProgressShows(CorvanaAtelier& window, QTimer& poll, std::function<void(ImportProgressDialog*)> act) {
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&window, &poll, act = std::move(act)] {
    ImportProgressDialog* dialog = window.importProgressDialog();
    if (dialog == nullptr || !dialog->isVisible()) return;
    poll.stop();
    act(dialog);
  });
  poll.start();
}

int listed(const CorvanaAtelier& window) { return window.footageListPanel()->treeList()->topLevelItemCount(); }

TEST(MainWindowImportTest, ADroppedFolderPairAndProxyListTheVideoAndThePair) {
  // The first listed video is previewed; its plug-in offer would wait for an answer.
  AtelierApplication::instance()->setPluginMarketingAllowed(false);
  const Footage f = makeFootage();
  ASSERT_FALSE(f.drop.isEmpty());
  CorvanaAtelier window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  QSignalSpy messages(window.statusBar(), &QStatusBar::messageChanged);
  LogCapture log;
  // The folder with a trailing "/", as a file manager may give it.
  ASSERT_TRUE(testing::dropUrls(window, {QUrl::fromLocalFile(f.drop + "/"), QUrl::fromLocalFile(f.first),
                            QUrl::fromLocalFile(f.second), QUrl::fromLocalFile(f.proxy)}));
  const std::string& lines = log.text();

  FootageListPanel* panel = window.footageListPanel();
  EXPECT_TRUE(panel->containsFile(f.video));
  EXPECT_TRUE(panel->containsFile(f.first));
  EXPECT_FALSE(panel->containsFile(f.deepVideo));  // sub-folders are not entered
  EXPECT_FALSE(panel->containsFile(f.second));     // the pair is one item, under its first file
  EXPECT_EQ(listed(window), 2);
  QStringList shown;
  for (const QList<QVariant>& m : messages) shown << m.at(0).toString();
  EXPECT_TRUE(shown.contains("2 footage(s) imported, 2 footage(s) ignored")) << shown.join(" | ").toStdString();
  // The pair's second file is refused with a line; the proxy silently.
  EXPECT_EQ(occurrences(lines, f.second.toStdString() + " is ignored"), 1u) << lines;
  EXPECT_EQ(occurrences(lines, "LRV_"), 0u) << lines;
  EXPECT_EQ(occurrences(lines, "notes.txt"), 0u) << lines;  // the folder lists no text file

  // A picture of the window with its new footage, for a person to look at.
  EXPECT_TRUE(window.grab().save(QDir::current().filePath("main_window_import.png")));

  // The load's thread ended with it and is gone.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.footageLoaderThread() == nullptr; }, llog_testing::WaitLimitMs(60000)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.importProgressDialog() == nullptr; }, llog_testing::WaitLimitMs(60000)));

  // The first item's preview disables the window while it is prepared (a
  // drop then goes nowhere); the next drop waits for it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isEnabled(); }, llog_testing::WaitLimitMs(60000)));

  // What the list holds already is refused, logged, and starts no load.
  messages.clear();
  LogCapture again;
  ASSERT_TRUE(testing::dropUrls(window, {QUrl::fromLocalFile(f.drop)}));
  EXPECT_EQ(occurrences(again.text(), f.video.toStdString() + " is ignored"), 1u) << again.text();
  EXPECT_EQ(window.importProgressDialog(), nullptr);
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_EQ(messages.last().at(0).toString(), "0 footage(s) imported, 1 footage(s) ignored");
  EXPECT_EQ(listed(window), 2);
}

TEST(MainWindowImportTest, CancelInTheProgressDialogStopsTheLoader) {
  // The first listed video is previewed; its plug-in offer would wait for an answer.
  AtelierApplication::instance()->setPluginMarketingAllowed(false);
  const Footage f = makeFootage();
  ASSERT_FALSE(f.drop.isEmpty());
  // Enough footage for a load that outlasts the dialog's first moments.
  const int count = 12;
  const QString folder = QDir(atelier::testing::testHome()).filePath("many");
  QDir().mkpath(folder);
  for (int i = 0; i < count; ++i) ASSERT_TRUE(QFile::copy(f.video, folder + QString("/CAM_%1.corv").arg(i)));
  CorvanaAtelier window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));

  // Once the dialog shows, its Cancel button is clicked.
  bool clicked = false;
  int range = -1;
  QTimer poll;
  whenProgressShows(window, poll, [&](ImportProgressDialog* dialog) {
    range = dialog->maximum();
    auto* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_EQ(dialog->labelText().isEmpty(), false);
    QTest::mouseClick(cancel, Qt::LeftButton);
    clicked = dialog->wasCanceled();
  });
  // The box that follows says how many of the folder's files were left out,
  // and the status line says the same while it shows and after it.
  QString told, statusWhileTold;
  testing::answerNextModal<QMessageBox>(&window, [&](QMessageBox* box) {
    told = box->text();
    statusWhileTold = window.statusBar()->currentMessage();
    for (QAbstractButton* b : box->buttons())
      if (b->text() == "OK") b->click();
  });
  ASSERT_TRUE(testing::dropUrls(window, {QUrl::fromLocalFile(folder)}));
  EXPECT_TRUE(clicked);
  EXPECT_EQ(range, count);
  const int kept = listed(window);
  EXPECT_LT(kept, count);
  const QString expected =
      QString("The import was cancelled: %1 of %2 files were not imported.").arg(count - kept).arg(count);
  EXPECT_EQ(told, expected);
  EXPECT_EQ(statusWhileTold, expected);
  EXPECT_EQ(window.statusBar()->currentMessage(), expected);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.footageLoaderThread() == nullptr; }, llog_testing::WaitLimitMs(60000)));
}

// Keys pressed on the progress window while it shows, as a stray key meant
// for the window lands there: Enter, Return and Space leave the load to its
// end; Escape cancels it as the button does.
TEST(MainWindowImportTest, OnlyEscapeAmongTheKeysCancelsTheLoad) {
  AtelierApplication::instance()->setPluginMarketingAllowed(false);
  const Footage f = makeFootage();
  ASSERT_FALSE(f.drop.isEmpty());
  struct Case {
    const char* name;
    Qt::Key key;
    bool cancels;
  };
  const Case cases[] = {{"return", Qt::Key_Return, false},
                        {"enter", Qt::Key_Enter, false},
                        {"space", Qt::Key_Space, false},
                        {"escape", Qt::Key_Escape, true}};
  // Enough footage for a load that outlasts the dialog's first second.
  const int count = 40;
  CorvanaAtelier window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  int before = listed(window);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = QDir(atelier::testing::testHome()).filePath(QString("keys_") + c.name);
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) ASSERT_TRUE(QFile::copy(f.video, folder + QString("/CAM_%1_%2.corv").arg(c.name).arg(i)));
    // Once the dialog shows, the key goes where the keyboard's keys go.
    bool pressed = false, cancelled = false;
    QTimer poll;
    whenProgressShows(window, poll, [&](ImportProgressDialog* dialog) {
      QWidget* target = QApplication::focusWidget();
      if (target == nullptr || target->window() != dialog) target = dialog;
      QTest::keyClick(target, c.key);
      pressed = true;
      cancelled = dialog->wasCanceled();
    });
    QString told;
    if (c.cancels) testing::answerNextBox(&window, "OK", &told);
    // A drop on a busy window (the first listed file being previewed) imports nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isBusy() && window.isEnabled(); }, llog_testing::WaitLimitMs(60000)));
    ASSERT_TRUE(testing::dropUrls(window, {QUrl::fromLocalFile(folder)}));
    ASSERT_TRUE(pressed) << "the progress window did not show";
    EXPECT_EQ(cancelled, c.cancels);
    const int now = listed(window);
    if (c.cancels) {
      EXPECT_LT(now - before, count);
      EXPECT_EQ(told, QString("The import was cancelled: %1 of %2 files were not imported.")
                          .arg(count - (now - before))
                          .arg(count));
    } else {
      EXPECT_EQ(now - before, count);
    }
    before = now;
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.footageLoaderThread() == nullptr; }, llog_testing::WaitLimitMs(60000)));
  }
}

TEST(MainWindowImportTest, ABusyDropSavesFirstImportsNothingAndIsAccepted) {
  const Footage f = makeFootage();
  ASSERT_FALSE(f.drop.isEmpty());
  CorvanaAtelier window;
  window.show();
  QSignalSpy messages(window.statusBar(), &QStatusBar::messageChanged);
  window.showBusyOverlay();
  // A modified window saves first, busy or not (no file is shown: the save
  // says so).
  window.setWindowModified(true);
  LogCapture log;
  EXPECT_TRUE(testing::dropUrls(window, {QUrl::fromLocalFile(f.drop), QUrl::fromLocalFile(f.first)}));
  EXPECT_EQ(occurrences(log.text(), "No active asset in player."), 1u) << log.text();
  window.setWindowModified(false);
  EXPECT_EQ(listed(window), 0);
  EXPECT_EQ(window.footageLoaderThread(), nullptr);
  for (const QList<QVariant>& m : messages) EXPECT_FALSE(m.at(0).toString().contains("imported"));
  window.hideBusyOverlay();
  EXPECT_TRUE(testing::dropUrls(window, {QUrl::fromLocalFile(f.first)}));
  EXPECT_EQ(listed(window), 1);
}

TEST(MainWindowImportTest, DragsAreRefusedInSeeklineModeAndAcceptedOtherwise) {
  CorvanaAtelier window;
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/footage/a.corv")});
  const auto send = [&](QEvent&& event, bool before) {
    event.setAccepted(before);  // the handler decides, whatever it finds
    QApplication::sendEvent(&window, &event);
    return event.isAccepted();
  };
  const auto enter = [&] {
    return send(QDragEnterEvent(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier), false);
  };
  const auto move = [&](bool before) {
    return send(QDragMoveEvent(QPoint(12, 12), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier), before);
  };
  const auto leave = [&](bool before) { return send(QDragLeaveEvent(), before); };

  // Outside Seekline mode the window takes the drag, its moves and its leave.
  EXPECT_TRUE(enter());
  EXPECT_TRUE(move(false));
  EXPECT_TRUE(leave(false));
  // In Seekline mode it is refused at drag enter; moves and the leave of a
  // drag that came in before are refused too.
  EXPECT_TRUE(enter());
  SeeklineFlagAccess::set(window, true);
  EXPECT_FALSE(move(true));
  EXPECT_FALSE(leave(true));
  EXPECT_FALSE(enter());
  window.OnExitSeekline();
  EXPECT_TRUE(enter());
}

TEST(MainWindowImportTest, TheFilterAcceptsProjectFilesAsTheyAreAndCountsTheRest) {
  const Footage f = makeFootage();
  ASSERT_FALSE(f.drop.isEmpty());
  CorvanaAtelier window;
  QSignalSpy messages(window.statusBar(), &QStatusBar::messageChanged);
  EXPECT_TRUE(window.FilterFootagePaths({}).isEmpty());
  EXPECT_TRUE(messages.isEmpty());  // no report for nothing

  const QString project = "C:\\Projects\\missing.corprj";  // not looked for on disk
  const QString missing = QDir(atelier::testing::testHome()).filePath("gone.corv");
  LogCapture log;
  const QStringList accepted =
      window.FilterFootagePaths({project, f.text, f.proxy, missing, f.second, f.first, f.video});
  const std::string& lines = log.text();
  EXPECT_EQ(accepted, QStringList({project, f.first, f.video}));
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_EQ(messages.last().at(0).toString(), "3 footage(s) imported, 4 footage(s) ignored");
  // A file of a type the program does not open is refused with its cause.
  EXPECT_EQ(occurrences(lines, f.text.toStdString() + " is refused: notes.txt: not a type this program opens"), 1u)
      << lines;
  EXPECT_EQ(occurrences(lines, missing.toStdString() + " is refused: gone.corv: the file is not there"), 1u) << lines;
  // The second file of the pair names the first; the first is then refused
  // as one already taken.
  EXPECT_EQ(occurrences(lines, f.first.toStdString() + " is ignored"), 1u) << lines;
  EXPECT_EQ(occurrences(lines, f.proxy.toStdString()), 0u) << lines;
  EXPECT_EQ(occurrences(lines, "is ignored"), 1u) << lines;
}

TEST(MainWindowImportTest, ALoadThatEndsShortOfTheDialogsRangeStillClosesIt) {
  // A project file passes the filter but is not loaded: the dialog's range
  // counts it, the loader's last progress does not.
  const QString project = QDir(atelier::testing::testHome()).filePath("saved/clip.corprj");
  ASSERT_TRUE(atelier::testing::writeFile(project, "<project/>"));
  CorvanaAtelier window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  QSignalSpy messages(window.statusBar(), &QStatusBar::messageChanged);
  // A dialog still open long after its load ended is cancelled here, and
  // counts as a failure.
  bool stuck = false;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  watchdog.setInterval(llog_testing::WaitLimitMs(20000));
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    if (ImportProgressDialog* dialog = window.importProgressDialog(); dialog != nullptr && dialog->isVisible()) {
      stuck = true;
      dialog->cancel();
    }
  });
  watchdog.start();
  ASSERT_TRUE(testing::dropUrls(window, {QUrl::fromLocalFile(project)}));
  EXPECT_FALSE(stuck);
  QStringList shown;
  for (const QList<QVariant>& m : messages) shown << m.at(0).toString();
  EXPECT_EQ(shown.mid(0, 2), QStringList({"1 footage(s) imported, 0 footage(s) ignored",
                                          "Incomplete files and low resolution files are ignored."}))
      << shown.join(" | ").toStdString();
  EXPECT_EQ(listed(window), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.footageLoaderThread() == nullptr; }, llog_testing::WaitLimitMs(60000)));
}

TEST(MainWindowImportTest, FoldersExpandToTheirFootageFilesInNameOrder) {
  const QDir home(atelier::testing::testHome());
  const QString folder = home.filePath("names");
  for (const char* name : {"b.mp4", "a.corv", "c.jpg", "d.dng", "e.corp", "f.txt", "g.corprj", "sub/h.corv"})
    ASSERT_TRUE(atelier::testing::writeFile(folder + "/" + name, "x"));
  const QStringList names{"a.corv", "b.mp4", "c.jpg", "d.dng", "e.corp"};
  struct Case {
    QString given;
    QString joined;
  };
  for (const Case& c : {Case{folder, folder + "/"}, Case{folder + "/", folder + "/"}}) {
    QStringList expected;
    for (const QString& name : names) expected << c.joined + name;
    EXPECT_EQ(CorvanaAtelier::expandFolders({c.given}), expected) << c.given.toStdString();
  }
  EXPECT_EQ(CorvanaAtelier::expandFolders({folder, home.filePath("none"), folder}).size(), 2 * names.size());
  EXPECT_TRUE(CorvanaAtelier::expandFolders({}).isEmpty());
}

TEST(ImportProgressDialogTest, AThinBarWithoutTextWhoseRangeGrowsWithoutMovingTheValue) {
  QWidget parent;
  ImportProgressDialog dialog("Loading files...", "Cancel", 0, 12, &parent);
  EXPECT_EQ(dialog.windowTitle(), "Processing");
  EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
  EXPECT_EQ(dialog.minimumDuration(), 1000);
  EXPECT_EQ(dialog.labelText(), "Loading files...");
  ASSERT_NE(dialog.progressBar(), nullptr);
  EXPECT_EQ(dialog.findChild<QProgressBar*>(), dialog.progressBar());
  EXPECT_FALSE(dialog.progressBar()->isTextVisible());
  EXPECT_EQ(dialog.progressBar()->height(), 5);
  EXPECT_EQ(dialog.progressBar()->minimum(), 0);
  EXPECT_EQ(dialog.progressBar()->maximum(), 12);
  dialog.OnProgressChanged(3, "Loading file...(4/12)");
  dialog.OnProgressRangeChanged(20);
  EXPECT_EQ(dialog.maximum(), 20);
  EXPECT_EQ(dialog.value(), 3);
  EXPECT_EQ(dialog.labelText(), "Loading file...(4/12)");
  QSignalSpy resized(&dialog, &ImportProgressDialog::resized);
  dialog.show();
  dialog.resize(dialog.width() + 40, dialog.height() + 10);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !resized.isEmpty(); }, llog_testing::WaitLimitMs(5000)));
}

#ifdef CORVANA_ATELIER_PROGRAM
TEST(MainWindowImportProgramTest, TheProgramImportsItsArgumentAndEndsWithZeroOnSigterm) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "the program needs an X display";
  const QDir home(atelier::testing::testHome() + "/program-home");
  ASSERT_TRUE(QDir().mkpath(home.path()));
  const QString clip = home.filePath("CAM_START.corv");
  ASSERT_TRUE(cameraVideo(clip));
  const QProcessEnvironment env = atelier::testing::programEnvironment(home.path());
  // The project of a footage item lives in the folder named by the MD5 of
  // its path, under the documents folder's project root.
  bool ok = false;
  const std::string md5 = atelier::testing::runTool(
      {"sh", "-c", "printf %s \"$0\" | md5sum | cut -d' ' -f1", clip.toStdString()}, ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(md5, QCryptographicHash::hash(clip.toLocal8Bit(), QCryptographicHash::Md5).toHex().toStdString());
  const QString projectFolder = home.filePath("Documents/Corvana/Atelier/Project/" + QString::fromStdString(md5));
  const QString projectFile = projectFolder + "/CAM_START.corv.corprj";

  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  QByteArray output;
  QObject::connect(&program, &QProcess::readyRead, [&] { output += program.readAll(); });
  program.start(CORVANA_ATELIER_PROGRAM, {clip});
  ASSERT_TRUE(program.waitForStarted(llog_testing::WaitLimitMs(10000)));
  const bool imported = QTest::qWaitFor(
      [&] { return !QDir(projectFolder).entryList({"*.corprj"}, QDir::Files).isEmpty(); }, llog_testing::WaitLimitMs(60000));
  if (!imported) program.kill();
  ASSERT_TRUE(imported) << output.toStdString();
  EXPECT_TRUE(QFile::exists(projectFile)) << QDir(projectFolder).entryList().join(" ").toStdString();
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  const bool ended = program.waitForFinished(llog_testing::WaitLimitMs(30000));
  if (!ended) program.kill();
  ASSERT_TRUE(ended) << output.toStdString();
  output += program.readAll();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("Corvana Atelier is shutting down...")) << output.toStdString();
}

// Every name the program is started with is imported, as one drop of them
// all: two camera files both get their projects.
TEST(MainWindowImportProgramTest, EveryFileNamedOnTheCommandLineIsImported) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "the program needs an X display";
  const QDir home(atelier::testing::testHome() + "/two-files-home");
  ASSERT_TRUE(QDir().mkpath(home.path()));
  const QStringList clips{home.filePath("CAM_FIRST.corv"), home.filePath("CAM_SECOND.corv")};
  for (const QString& clip : clips) ASSERT_TRUE(cameraVideo(clip));
  // Each footage's project lives in the folder named by the MD5 of its path.
  QStringList projects;
  for (const QString& clip : clips)
    projects << home.filePath("Documents/Corvana/Atelier/Project/" +
                              QCryptographicHash::hash(clip.toLocal8Bit(), QCryptographicHash::Md5).toHex() + "/" +
                              QFileInfo(clip).fileName() + ".corprj");
  QProcess program;
  program.setProcessEnvironment(atelier::testing::programEnvironment(home.path()));
  program.setProcessChannelMode(QProcess::MergedChannels);
  QByteArray output;
  QObject::connect(&program, &QProcess::readyRead, [&] { output += program.readAll(); });
  program.start(CORVANA_ATELIER_PROGRAM, clips);
  ASSERT_TRUE(program.waitForStarted(llog_testing::WaitLimitMs(10000)));
  const bool imported = QTest::qWaitFor([&] { return QFile::exists(projects[0]) && QFile::exists(projects[1]); },
                                        llog_testing::WaitLimitMs(60000));
  const bool ended = atelier::testing::endsAtSigterm(program, 30000);
  output += program.readAll();
  EXPECT_TRUE(imported) << "projects: " << QFile::exists(projects[0]) << " " << QFile::exists(projects[1]) << "\n"
                        << output.toStdString();
  EXPECT_TRUE(ended) << output.toStdString();
  for (const QString& clip : clips)
    EXPECT_TRUE(output.contains(("start-up footage: " + clip).toLocal8Bit())) << output.toStdString();
}
#endif

}  // namespace
}  // namespace atelier
