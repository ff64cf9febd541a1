// The main window's life: its form facts, the close handler (the analysis
// question, the stored geometry, state and version, "close_app" in the
// event store read back with sqlite3, the shutdown line), drags refused in
// Seekline mode, termination signals that close the window, and the
// restart after exit code 42 with a script standing in for the program.
#include "app/corvana_atelier.h"
#include "answer_next_box.h"
#include "docks/stitching_control_panel.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/timeline/timeline_panel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "app/close_signals.h"
#include "app/main_window_form.h"
#include "app/program_restart.h"
#include "atelier_testing/pictures.h"
#include "atelier_testing/test_support.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "knifebase/AsideFile.h"
#include "models/workspace_settings.h"
#include "utilities/path_resolver.h"
#include "widgets/player_widget.h"
#include "app/platform_info.h"
#include "widgets/export_tasks_list.h"
#include "thumbnail/async_thumbnail_service.h"
#include "widgets/footage/footage_list_widget.h"
#include "widgets/player_canvas.h"
#include "widgets/timeline/timeline_quick_widget.h"
#include "widgets/waiting_spinner_widget.h"
#include "widgets/custom_button.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
// Seekline mode is entered for real only over a previewed file (the edit
// command tests do that); these tests need the window's flag alone.
struct SeeklineFlagAccess {
  // Only the flag changes: no signal is sent and no action is refreshed. The struct stands outside
  // the unnamed namespace because a friend declaration in the window's class has to name this same
  // type.
  static void set(CorvanaAtelier& window, bool on) { window.seekline_mode_ = on; }
};

namespace {

using testing::answerNextBox;

TEST(MainWindowTest, TheFormHasItsSizeTitleAndStatus) {
  CorvanaAtelier window;
  EXPECT_EQ(window.minimumSize(), QSize(1280, 800));
  EXPECT_EQ(window.windowTitle(), "Corvana Atelier 2020");
  EXPECT_EQ(window.statusBar()->currentMessage(), "Ready");
  EXPECT_TRUE(window.acceptDrops());
  ASSERT_NE(window.playerWidget(), nullptr);
  // Footage list, player (the one that stretches) and stitching settings in
  // a row, the timeline below.
  QWidget* central = window.centralWidget();
  ASSERT_NE(central, nullptr);
  // The casts give null if a layout is of another kind, and the ASSERT after each one stops the
  // test before the null is used.
  auto* column = qobject_cast<QVBoxLayout*>(central->layout());
  ASSERT_NE(column, nullptr);
  ASSERT_EQ(column->count(), 2);
  auto* row = qobject_cast<QHBoxLayout*>(column->itemAt(0)->layout());
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->count(), 3);
  EXPECT_EQ(row->itemAt(0)->widget(), static_cast<QWidget*>(window.footageListPanel()));
  EXPECT_EQ(row->itemAt(1)->widget(), static_cast<QWidget*>(window.playerWidget()));
  EXPECT_EQ(row->itemAt(2)->widget(), static_cast<QWidget*>(window.stitchingControlPanel()));
  // With a stretch of 1 against 0 for the footage list, the player takes the extra width when the
  // window grows.
  EXPECT_EQ(row->stretch(1), 1);
  EXPECT_EQ(row->stretch(0), 0);
  EXPECT_EQ(column->itemAt(1)->widget(), static_cast<QWidget*>(window.timelinePanel()));
  EXPECT_NE(window.exportTasksList(), nullptr);
}

// The entries of a menu as written names: an action's object name, "-" for a
// separator, ">name" for a submenu.
QStringList entriesOf(const QWidget* menu) {
  QStringList entries;
  for (const QAction* a : menu->actions()) {
    // A separator and a submenu are also actions in the list, so both are sorted out before the
    // plain case. A submenu is written with the name of its menu object, not with that of the
    // action that opens it.
    if (a->isSeparator())
      entries << "-";
    else if (a->menu() != nullptr)
      entries << ">" + a->menu()->objectName();
    else
      entries << a->objectName();
  }
  return entries;
}

TEST(MainWindowTest, TheMenusComeInOrderWithAudioAndLanguagesAsSubmenus) {
  CorvanaAtelier window;
  EXPECT_EQ(window.objectName(), "CorvanaAtelierClass");
  EXPECT_EQ(window.menuBar()->objectName(), "menuBar");
  EXPECT_EQ(window.statusBar()->objectName(), "statusBar");
  EXPECT_EQ(entriesOf(window.menuBar()),
            QStringList({">fileMenu", ">editMenu", ">playMenu", ">settingsMenu", ">windowMenu", ">helpMenu"}));
  QStringList titles;
  // The texts are compared raw, with the ampersand that marks the mnemonic: "File(&F)" opens with
  // Alt+F.
  for (const QAction* a : window.menuBar()->actions()) titles << a->text();
  EXPECT_EQ(titles, QStringList({"File(&F)", "Edit(&E)", "Play", "Settings", "Window", "Help(&H)"}));
  EXPECT_EQ(window.form().menu(FormMenu::File)->statusTip(), "Files and projects");
  struct Case {
    FormMenu menu;
    QStringList entries;
  };
  // Each list fixes the order and the separators too, so moving an entry within its menu fails the
  // test. The leading "-" of the Help menu is part of what is expected.
  const Case cases[] = {
      {FormMenu::File,
       {"action_open_file", "action_open_folder", "-", "action_file_properties", "-", "action_export",
        "action_batch_exporting", "action_export_progress", "action_close_file", "-", "action_exit"}},
      {FormMenu::Edit,
       {"action_undo", "action_redo", "-", "action_add_keyframe", "action_copy_keyframe", "action_paste_keyframe", "action_delete_keyframe",
        "action_clear_all", "actionReset_play_rate", "-", "action_jump_to_start", "action_jump_to_end",
        "action_mark_as_trim_start", "action_mark_as_trim_end", "-", "action_zoom_in", "action_zoom_out", "-",
        "action_take_snapshot"}},
      {FormMenu::Play,
       {"action_play_pause", ">audioMenu", "action_loop_playback", "action_forward_one_frame",
        "action_back_one_frame", "action_forward_ten_frame", "action_back_ten_frame"}},
      {FormMenu::Audio, {"action_level_up", "action_level_down", "action_mute"}},
      {FormMenu::Settings,
       {"action_show_status_bar", ">languagesMenu", "action_preference_settings", "-", "action_log_directory"}},
      {FormMenu::Window,
       {"action_stitching_panel", "action_timeline_panel", "action_footages_panel", "-", "action_full_screen", "-",
        "action_no_active_project"}},
      {FormMenu::Help,
       {"-", "action_official_website", "action_recording_tutorial", "action_user_faq", "-", "action_about",
        "action_check_updates", "-", "action_report_problem"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(entriesOf(window.form().menu(c.menu)), c.entries) << window.form().menu(c.menu)->objectName().toStdString();
  EXPECT_EQ(window.form().menu(FormMenu::Audio)->title(), "Audio");
  EXPECT_EQ(window.form().menu(FormMenu::Languages)->title(), "Languages");
}

TEST(MainWindowTest, EveryActionHasTheTextShortcutTipsAndStatesOfTheTable) {
  // The form alone: the window's wiring then changes states (no active file,
  // dialogs to come).
  QMainWindow window;
  MainWindowForm form;
  form.setupUi(&window);
  int actions = 0;
  for (const FormActionRow& row : kFormActions) {
    // Rows of another kind describe no action and are passed over, so they do not count towards
    // the total checked after the loop.
    if (row.kind != FormRowKind::Action) continue;
    ++actions;
    // The action is looked up through Qt's object tree first. The form's own lookup must then
    // return the same object, not a second one of that name.
    const auto* a = window.findChild<QAction*>(row.objectName);
    ASSERT_NE(a, nullptr) << row.objectName;
    EXPECT_EQ(a->parent(), &window) << row.objectName;
    EXPECT_EQ(a, form.action(row.objectName));
    EXPECT_EQ(a->text(), row.text) << row.objectName;
    // A row with the full-screen flag takes the first key of the form's own list in place of the
    // shortcut text in the table.
    const QKeySequence key = (row.flags & kFormFullScreenKey) != 0 ? MainWindowForm::fullScreenKeys().first()
                                                                     : QKeySequence(row.shortcut);
    EXPECT_EQ(a->shortcut(), key) << row.objectName;
    EXPECT_EQ(a->statusTip(), row.statusTip) << row.objectName;
    EXPECT_EQ(a->whatsThis(), row.whatsThis) << row.objectName;
    EXPECT_EQ(a->isCheckable(), (row.flags & kFormCheckable) != 0) << row.objectName;
    EXPECT_EQ(a->isChecked(), (row.flags & kFormChecked) != 0) << row.objectName;
    // This flag works the other way round from the two before it: a row without it must be
    // enabled.
    EXPECT_EQ(a->isEnabled(), (row.flags & kFormDisabled) == 0) << row.objectName;
  }
  // The fixed total catches a row lost from the table, which the loop alone would not notice
  // because it checks only the rows that it finds.
  EXPECT_EQ(actions, 44);
  // A few rows written out, so that the table itself is checked too.
  struct Spot {
    const char* name;
    QKeySequence key;
    const char* tip;
  };
  // An empty tip and an empty key sequence are expected values as well: the action must have none.
  const Spot spots[] = {
      {"action_open_file", QKeySequence("Ctrl+O"), "Open media files or project files"},
      {"action_open_folder", QKeySequence("Ctrl+Shift+O"), ""},
      {"action_play_pause", QKeySequence(Qt::Key_Space), "play or pause player"},
      {"action_mark_as_trim_start", QKeySequence("Ctrl+["), "Mark as the beginning of trim range"},
      {"action_back_ten_frame", QKeySequence("Shift+Left"), ""},
      {"action_level_up", QKeySequence("Ctrl+Up"), ""},
      {"action_about", QKeySequence(), ""},
  };
  for (const Spot& s : spots) {
    const QAction* a = form.action(s.name);
    ASSERT_NE(a, nullptr) << s.name;
    EXPECT_EQ(a->shortcut(), s.key) << s.name;
    EXPECT_EQ(a->statusTip(), s.tip) << s.name;
  }
  EXPECT_EQ(form.action("action_batch_exporting")->whatsThis(), "Batch exporting for all selected footages");
  EXPECT_EQ(form.action("action_loop_playback")->isChecked(), true);
}

TEST(MainWindowTest, NoActiveProjectCannotBeTriggered) {
  CorvanaAtelier window;
  window.show();
  QAction* entry = window.form().action("action_no_active_project");
  ASSERT_NE(entry, nullptr);
  QSignalSpy triggered(entry, &QAction::triggered);
  QMenu* menu = window.form().menu(FormMenu::Window);
  menu->popup(window.mapToGlobal(QPoint(20, 20)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, llog_testing::WaitLimitMs(5000)));
  // A real click is sent to the middle of the entry, because calling the action from code would
  // not show what the open menu does with it.
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
  // Keyboard navigation passes over it: Up from no entry goes to the last
  // enabled one, never to this last, disabled entry.
  menu->setActiveAction(nullptr);
  QTest::keyClick(menu, Qt::Key_Up);
  EXPECT_NE(menu->activeAction(), entry);
  EXPECT_EQ(triggered.count(), 0);
  EXPECT_TRUE(entry->isChecked());
  EXPECT_FALSE(entry->isEnabled());
  // An open popup takes mouse and keyboard input for itself, so it is closed before the test ends.
  menu->hide();
}

TEST(MainWindowTest, TheConnectionsReachTheWindowAndThePanels) {
  CorvanaAtelier window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  PlayerCanvas* canvas = window.playerCanvas();
  ASSERT_NE(canvas, nullptr);
  // A file being prepared: the cover over the player, the panels and the
  // window disabled; the end (or a failure) gives them back.
  emit canvas->playerPrepareStarted();
  // The canvas's signals are emitted by the test in place of a real preview. The state is read on
  // the next line without an event loop between, so the window must have reacted by the time the
  // emit returns.
  EXPECT_TRUE(window.isBusy());
  EXPECT_FALSE(window.isEnabled());
  ASSERT_NE(window.busyOverlay(), nullptr);
  EXPECT_EQ(window.busyOverlay()->parentWidget(), static_cast<QWidget*>(window.playerWidget()));
  EXPECT_TRUE(window.busyOverlay()->isVisible());
  // The casts bring the three panel types to one pointer type, which the braced list needs.
  for (QWidget* panel : {static_cast<QWidget*>(window.footageListPanel()),
                         static_cast<QWidget*>(window.timelinePanel()),
                         static_cast<QWidget*>(window.stitchingControlPanel())})
    EXPECT_FALSE(panel->isEnabled());
  emit canvas->previewPrepared();
  EXPECT_FALSE(window.isBusy());
  EXPECT_TRUE(window.isEnabled());
  EXPECT_FALSE(window.busyOverlay()->isVisible());
  EXPECT_TRUE(window.footageListPanel()->isEnabled());
  EXPECT_TRUE(window.timelinePanel()->isEnabled());
  // A second preparation is started so that the failure has something to end. Without it the
  // window would already be enabled and the checks below would prove nothing.
  emit canvas->playerPrepareStarted();
  emit canvas->playerPrepareErrorOccured(-1);
  EXPECT_FALSE(window.isBusy());
  EXPECT_TRUE(window.isEnabled());
  // Leaving Seekline mode by exit or by cancel reaches the window last.
  for (const bool cancel : {false, true}) {
    // The flag is set again in each round, since the signal of the round before has cleared it.
    SeeklineFlagAccess::set(window, true);
    ASSERT_TRUE(window.seeklineMode());
    cancel ? emit canvas->cancelSeekline() : emit canvas->exitSeekline();
    EXPECT_FALSE(window.seeklineMode()) << cancel;
  }
  // An emptied footage list: no active project, the plain title, the file
  // actions off.
  window.UpdateWindowTitle("clip.corv");
  // The title and the entry are first moved away from their defaults, so that the reset by the
  // emptied list can be seen.
  window.form().action("action_no_active_project")->setText("clip.corv");
  emit window.footageListPanel()->footageListCleared();
  EXPECT_EQ(window.windowTitle(), "Corvana Atelier 2020");
  EXPECT_EQ(window.form().action("action_no_active_project")->text(), "No active project");
  EXPECT_FALSE(window.form().action("action_close_file")->isEnabled());
  EXPECT_FALSE(window.form().action("action_export")->isEnabled());
  // The tree's and the timeline's focus switch Delete Keyframe.
  QAction* del = window.form().action("action_delete_keyframe");
  // Focus in the tree switches the action on, and the timeline's loss of focus switches it off.
  // The signals are emitted directly, so no real focus change is needed.
  emit window.footageListPanel()->treeList()->focusIn();
  EXPECT_TRUE(del->isEnabled());
  emit window.timelinePanel()->host()->focusOut();
  EXPECT_FALSE(del->isEnabled());
}

TEST(MainWindowTest, AReplacedCentralWidgetLeavesTheServicesWorking) {
  // The player's and the docks' tests put their own widget in the middle:
  // the panels go with the old central widget.
  CorvanaAtelier window;
  window.setCentralWidget(new QWidget);
  // setCentralWidget only schedules the old widget for deletion. Its deferred delete event is
  // delivered here, so that the panels are really gone before the pointers are read.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window.timelinePanel(), nullptr);
  EXPECT_EQ(window.footageListPanel(), nullptr);
  EXPECT_EQ(window.stitchingControlPanel(), nullptr);
  // From here on each call meets a window without its panels and has to do without them. Reaching
  // the end without a crash is most of the test; the checks cover the busy state and the anchor.
  window.showBusyOverlay();
  EXPECT_TRUE(window.isBusy());
  window.hideBusyOverlay();
  window.setActiveFile(true, PreviewFilePath());
  window.refreshEditActions();
  // Without the panel there is nothing to anchor to, and the answer is a null point, (0, 0).
  EXPECT_EQ(window.exportProgressAnchor(), QPoint());
  window.setFullScreenMode(true);
  window.setFullScreenMode(false);
  emit window.exportTasksList()->finished(0);
  EXPECT_FALSE(window.isBusy());
}

TEST(MainWindowTest, NoPlatformThreadOnceCollectedAndNoThumbnailThreadWhileOff) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  // Both settings are stored before the window exists, because the checks look at what its
  // construction started or left out.
  settings.setPlatformDataCollected(true);
  settings.setThumbnailServiceEnabled(false);
  {
    CorvanaAtelier window;
    EXPECT_EQ(window.platformInfo(), nullptr);
    // Besides the accessor, the children are searched too, so an object created but not kept by
    // the window would be found.
    EXPECT_EQ(window.findChild<PlatformInfo*>(), nullptr);
    EXPECT_FALSE(AsyncThumbnailService::instance().isRunning());
  }
  settings.setPlatformDataCollected(false);
}

TEST(MainWindowTest, SettingsOlderThan340SwitchTheCodecsOnAndNewerOnesAreLeft) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  const QString stored = settings.version();
  struct Case {
    const char* version;
    bool switchedOn;
  };
  // The versions lie on both sides of the limit: 3.3.9 is the last one tested below it, and 3.4.0
  // itself already counts as new enough. Its switches must stay as the user left them.
  for (const Case c : {Case{"3.0.0", true}, Case{"3.3.9", true}, Case{"3.4.0", false}, Case{"3.5.1", false}}) {
    settings.setVersion(QString::fromLatin1(c.version));
    // All three start switched off, so a true afterwards comes from building the window, and a
    // false shows that the stored choice was left alone.
    settings.setHardwareDecodingExport(false);
    settings.setHardwareDecodingPreview(false);
    settings.setHardwareEncodingExport(false);
    { CorvanaAtelier window; }
    EXPECT_EQ(settings.hardwareDecodingExport(), c.switchedOn) << c.version;
    EXPECT_EQ(settings.hardwareDecodingPreview(), c.switchedOn) << c.version;
    EXPECT_EQ(settings.hardwareEncodingExport(), c.switchedOn) << c.version;
  }
  settings.setVersion(stored);
  settings.setHardwareDecodingExport(true);
  settings.setHardwareDecodingPreview(true);
  settings.setHardwareEncodingExport(true);
}

TEST(MainWindowTest, TheSavedGeometryIsRestoredAndAnUnreadableOneIgnored) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  {
    CorvanaAtelier first;
    // The size is larger than the window's minimum of 1280 by 800, so the second window can have
    // it only from the stored geometry.
    first.resize(1400, 900);
    settings.setGeometry(first.saveGeometry());
  }
  {
    CorvanaAtelier second;
    EXPECT_EQ(second.size(), QSize(1400, 900));
  }
  settings.setGeometry(QByteArray("not a geometry"));
  settings.setWindowState(QByteArray("not a state"));
  CorvanaAtelier third;
  // The unreadable bytes are passed over, and the window opens at 1280 by 800, the same as its
  // minimum size.
  EXPECT_EQ(third.size(), QSize(1280, 800));
  // The garbage is cleared from the shared settings, since later windows would read it too and the
  // next test expects an empty geometry.
  settings.setGeometry(QByteArray());
  settings.setWindowState(QByteArray());
}

TEST(MainWindowTest, AnUnfinishedAnalysisIsAskedAboutAndNoKeepsTheWindow) {
  auto window = std::make_unique<CorvanaAtelier>();
  window->show();
  // A task that has just been made and not finished is enough to count as unfinished. No real
  // analysis runs.
  auto task = std::make_shared<AnalysisTask>();
  AnalysisTaskManager::instance().registerTask(QStringLiteral("/footage/running.corv"), task);
  QString text;
  // The answer is arranged before close() is called, because the question box holds that call up
  // until somebody answers.
  answerNextBox(window.get(), "No", &text);
  EXPECT_FALSE(window->close());
  EXPECT_EQ(text, "The project has an unfinished Auto Framing analysis task.\nDo you want to abort?");
  EXPECT_TRUE(window->isVisible());
  // An empty geometry shows that the handler stopped at the question, before the layout was
  // stored. This relies on the geometry being empty when the test starts.
  EXPECT_TRUE(WorkspaceSettings::instance().geometry().isEmpty());  // nothing more ran
  answerNextBox(window.get(), "Yes", &text);
  EXPECT_TRUE(window->close());
  // Yes does more than let the window go: no unfinished task may be left with the manager.
  EXPECT_FALSE(AnalysisTaskManager::instance().hasUnfinishedTask());
}

TEST(MainWindowTest, ClosingStoresTheLayoutRecordsTheEventAndLogsTheEnd) {
  // Collecting user data is switched on before the window closes, as the close event is looked for
  // in the store below.
  WorkspaceSettings::instance().setCollectUserData(true);
  atelier::testing::LogCapture log;
  {
    CorvanaAtelier window;
    window.resize(1300, 820);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
    EXPECT_TRUE(window.close());
  }
  const std::string& lines = log.text();
  EXPECT_NE(lines.rfind("Corvana Atelier is shutting down..."), std::string::npos);
  // The values are read by their written keys from startup.ini, which fixes the file's name and
  // its keys along with the values.
  QSettings ini(QDir(util::PathResolver::getAppConfigLocation()).filePath("startup.ini"), QSettings::IniFormat);
  EXPECT_FALSE(ini.value("ui/geometry").toByteArray().isEmpty());
  EXPECT_FALSE(ini.value("ui/window_state").toByteArray().isEmpty());
  EXPECT_EQ(ini.value("version").toString(), "3.5.1");
  // The event store, read by sqlite3 itself.
  const QString store = QDir(atelier::testing::testHome()).filePath(".");
  bool ok = false;
  // The first argument after the script text becomes $0 in sh -c. The path is handed over that way
  // and quoted, so spaces in it do no harm. head keeps the first match.
  const std::string found = atelier::testing::runTool({"sh", "-c", "find \"$0\" -name cache.db | head -1", store.toStdString()}, ok);
  ASSERT_FALSE(found.empty());
  // The events may reach the file some time after the window has closed. The store is therefore
  // polled, first until its schema lists a table and then until the event itself is in the dump.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const std::string rows =
            atelier::testing::runTool({"sqlite3", found, "SELECT * FROM sqlite_master;"}, ok);
        return rows.find("TABLE") != std::string::npos || rows.find("table") != std::string::npos;
      },llog_testing::WaitLimitMs(10000)));
  // Declared outside the lambda, so that the last dump read can be printed on failure and searched
  // again below.
  std::string dump;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        dump = atelier::testing::runTool({"sqlite3", found, ".dump"}, ok);
        return dump.find("close_app") != std::string::npos;
      },llog_testing::WaitLimitMs(10000)))
      << dump;
  // The names of two settings must be in the store as well, so the close event alone does not
  // pass.
  EXPECT_NE(dump.find("enable_CUDA"), std::string::npos);
  EXPECT_NE(dump.find("export_concurrent_tasks"), std::string::npos);
}

TEST(MainWindowTest, DragsAreRefusedInSeeklineMode) {
  CorvanaAtelier window;
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/footage/a.corv")});
  struct Case {
    bool seekline;
    bool accepted;
  };
  // Both rounds send the same local file, so only the flag can make the difference between
  // accepted and refused.
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SeeklineFlagAccess::set(window, c.seekline);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The event starts out refused, so an accepted one has been accepted by a handler.
    enter.setAccepted(false);
    QApplication::sendEvent(&window, &enter);
    EXPECT_EQ(enter.isAccepted(), c.accepted) << c.seekline;
  }
}

// Every image button of the window finds its icon in each look it can draw
// (an absent one paints nothing: the button would be invisible), and the
// icons of the other buttons draw something.
TEST(MainWindowTest, EveryButtonOfTheWindowHasItsIcons) {
  using testing::drawnShare;
  CorvanaAtelier window;
  window.show();
  const QList<CustomButton*> imageButtons = window.findChildren<CustomButton*>();
  // Without a lower bound, a window that had lost its buttons would pass, as the loop would have
  // nothing to check.
  ASSERT_GT(imageButtons.size(), 10);
  for (CustomButton* button : imageButtons) {
    const QString base = button->iconPath();
    if (base.isEmpty()) continue;
    // Each look is a letter added to the end of the icon path, and the empty one is the path
    // itself. The "c" look is asked for only where the button can be checked.
    QStringList looks{"", "p", "h", "d"};
    if (button->isCheckable()) looks << "c";
    for (const QString& look : looks)
      EXPECT_GT(drawnShare(QImage(base + look)), 0.02) << button->objectName().toStdString() << " " << (base + look).toStdString();
  }
  int iconButtons = 0;
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    // CustomButton objects were checked above by their paths. The others are checked through their
    // QIcon, and buttons without one have nothing to draw.
    if (qobject_cast<CustomButton*>(button) || button->icon().isNull()) continue;
    ++iconButtons;
    EXPECT_GT(drawnShare(button->icon().pixmap(24, 24).toImage()), 0.02)
        << button->metaObject()->className() << " " << button->objectName().toStdString() << " "
        << button->text().toStdString() << " in " << button->parent()->metaObject()->className();
  }
  // At least one such button must have been met, or the loop has proved nothing.
  EXPECT_GT(iconButtons, 0);
}

TEST(MainWindowTest, ATerminationSignalClosesTheWindowThroughItsHandler) {
  auto window = std::make_unique<CorvanaAtelier>();
  window->show();
  // The handlers are installed once and must serve both signals, so the second round also shows
  // that the first one did not use them up.
  ASSERT_TRUE(closeWindowOnTerminationSignals(window.get()));
  for (const int signal : {SIGTERM, SIGINT}) {
    // Closing hides the window but does not destroy it, as the test owns it. It can therefore be
    // shown again for the next signal.
    window->show();
    ASSERT_TRUE(window->isVisible());
    ::raise(signal);
    // The window is waited for with the event loop running, so that the closing can be done there
    // and not inside the signal handler.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, llog_testing::WaitLimitMs(10000))) << signal;
  }
  EXPECT_EQ(WorkspaceSettings::instance().version(), "3.5.1");
}

TEST(ProgramRestartTest, TheProgramIsStartedOnceWithoutArgumentsAndAFailureSaysSo) {
  const QDir home(atelier::testing::testHome());
  const QString marker = home.filePath("started.txt");
  const QString script = home.filePath("program.sh");
  // The script appends the number of its arguments to the marker. One start without arguments
  // leaves "0" on one line, a second start would add another line, and an argument would change
  // the number.
  ASSERT_TRUE(atelier::testing::writeFile(
      script, QStringLiteral("#!/bin/sh\necho \"$#\" >> '%1'\n").arg(marker).toUtf8()));
  // Without the execute permission the script could not be started as a program.
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(restartProgram(script), 0);
  // The 0 returned above tells of a start, not of a finished script, so the marker is waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return atelier::testing::readFile(marker) == "0\n"; }, llog_testing::WaitLimitMs(10000)))
      << atelier::testing::readFile(marker).toStdString();

  ::testing::internal::CaptureStderr();
  // No such file has been written, so the start must fail: the code is 1 and the message on stderr
  // names the program.
  const int code = restartProgram(home.filePath("missing-program"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("missing-program"), std::string::npos) << err;
  EXPECT_EQ(atelier::testing::readFile(marker), "0\n");  // started once
}

TEST(ProgramRestartTest, ALoopEndedByTheWindowWith42StartsTheProgramOnce) {
  const QDir home(atelier::testing::testHome());
  // The marker has a name of its own, so that the line left by the test before cannot be taken for
  // a restart.
  const QString marker = home.filePath("restarted.txt");
  const QString script = home.filePath("restarted.sh");
  ASSERT_TRUE(atelier::testing::writeFile(
      script, QStringLiteral("#!/bin/sh\necho \"$#\" >> '%1'\n").arg(marker).toUtf8()));
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  struct Case {
    int windowCode;
    int programCode;
    const char* started;
  };
  // The language switch leaves 42; a plain close 0.
  for (const Case c : {Case{0, 0, ""}, Case{42, 0, "0\n"}}) {
    CorvanaAtelier window;
    window.show();
    window.setExitCode(c.windowCode);
    // The close is queued to run once the event loop is going. If the window were closed before
    // exec(), there would be no loop yet for it to end.
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    const int loop = QApplication::exec();
    EXPECT_EQ(loop, c.windowCode);
    // A loop code of 0 is passed on and starts nothing. A code of 42 starts the script, and the
    // program's own code is then 0, that of a successful restart, not 42.
    EXPECT_EQ(exitCodeAfterLoop(loop, script), c.programCode);
    // Only the restart has to be waited for, since the script writes its line in another process.
    // The plain close runs as the first case, while the marker is still empty.
    if (c.windowCode == 42)
      { EXPECT_TRUE(QTest::qWaitFor([&] { return atelier::testing::readFile(marker) == c.started; }, llog_testing::WaitLimitMs(10000))); }
    EXPECT_EQ(atelier::testing::readFile(marker), c.started) << c.windowCode;
  }
}

TEST(ProgramTest, SigtermEndsTheProgramWithZeroAfterItsCloseSteps) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "the program needs an X display";
  const QDir home(atelier::testing::testHome() + "/program-home");
  // The program gets a home directory of its own, so the startup.ini found afterwards is the one
  // written by this run.
  ASSERT_TRUE(QDir().mkpath(home.path()));
  QProcess program;
  program.setProcessEnvironment(atelier::testing::programEnvironment(home.path()));
  // Both output streams are joined, so the lines looked for are found whichever stream the program
  // writes them to.
  program.setProcessChannelMode(QProcess::MergedChannels);
  QByteArray output;
  QObject::connect(&program, &QProcess::readyRead, [&] { output += program.readAll(); });
  program.start(CORVANA_ATELIER_PROGRAM, {home.filePath("clip.corv")});
  ASSERT_TRUE(program.waitForStarted(llog_testing::WaitLimitMs(10000)));
  // The window is up once the event loop is about to run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return output.contains("start-up footage"); }, llog_testing::WaitLimitMs(60000))) << output.toStdString();
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(llog_testing::WaitLimitMs(30000)));
  // Whatever arrived between the last readyRead and the end is fetched here, as the shutdown line
  // comes late and could be missed.
  output += program.readAll();
  // Qt reports a process killed by a signal as a crash. A normal exit therefore shows that SIGTERM
  // was handled and did not simply end the program.
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(output.contains("Corvana Atelier is shutting down...")) << output.toStdString();
  bool ok = false;
  const std::string found = atelier::testing::runTool(
      {"sh", "-c", "find \"$0\" -name startup.ini | head -1", home.filePath(".config").toStdString()}, ok);
  ASSERT_FALSE(found.empty());
  QSettings ini(QString::fromStdString(found), QSettings::IniFormat);
  EXPECT_EQ(ini.value("version").toString(), "3.5.1") << found;
  EXPECT_FALSE(ini.value("ui/geometry").toByteArray().isEmpty());
}

// The program started after a run that a kill ended during an export (the
// settings still have the export on record, its partial file lies beside
// its destination): it removes the file and says which export did not
// finish, and SIGTERM then ends it with 0.
TEST(ProgramTest, AStartAfterAKilledExportRemovesItsPartialFileAndSaysWhichExportItWas) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "the program needs an X display";
  const QDir home(atelier::testing::testHome() + "/killed-export-home");
  const QString videos = home.filePath("Videos");
  ASSERT_TRUE(QDir().mkpath(videos));
  const QString dest = videos + "/trip.mp4";
  // The name is built by AsideFile itself from the destination's name and an identifier, so the
  // test follows the naming rule without spelling it out.
  const QString partial = videos + "/" + QString::fromStdString(knife::AsideFile::AsideName("trip.mp4", "a1b2c3d4e5f6"));
  ASSERT_TRUE(atelier::testing::writeFile(partial, QByteArray(40000, 'f')));
  // The process that ran it has ended.
  QProcess gone;
  qint64 killed = 0;
  // The process id is taken when the process starts, because QProcess no longer gives it once the
  // process has ended.
  QObject::connect(&gone, &QProcess::started, [&] { killed = gone.processId(); });
  // The command ends at once, which gives the id of a process that really existed and is no longer
  // running.
  gone.start("true", QStringList());
  ASSERT_TRUE(gone.waitForFinished(llog_testing::WaitLimitMs(10000)));
  {
    // The settings are written where the program looks for them with this home directory. The
    // object lives in its own block and is synced, so the file is complete before the program
    // starts.
    WorkspaceSettings settings(home.filePath(".config/Corvana/Corvana Atelier"));
    // An entry is the process id, one space and the destination: process 4321 would give "4321 "
    // followed by the full path of trip.mp4.
    settings.setUnfinishedExports({QString::number(killed) + ' ' + dest});
    ASSERT_TRUE(settings.sync());
  }
  QByteArray output;
  QProcess program;
  ASSERT_TRUE(atelier::testing::startProgram(program, output, CORVANA_ATELIER_PROGRAM, {}, home.path()));
  const QByteArray said = "the export of " + dest.toLocal8Bit() +
                          " did not finish when the program last ended; its partial file was removed";
  EXPECT_TRUE(QTest::qWaitFor([&] { return output.contains(said); }, llog_testing::WaitLimitMs(60000)))
      << output.right(4000).toStdString();
  EXPECT_FALSE(QFileInfo::exists(partial));
  // The destination was never written, and clearing up must not create it, for instance by
  // renaming the partial file.
  EXPECT_FALSE(QFileInfo::exists(dest));
  // The result is kept and asserted only after the remaining output has been read, so that a
  // failure message can show the program's last lines.
  const bool ended = atelier::testing::endsAtSigterm(program, 30000);
  output += program.readAll();
  ASSERT_TRUE(ended) << output.right(4000).toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(output.count(said), 1) << "said once";
  // The settings are read anew from the file. The entry must be gone, or the next start would
  // report the same export again.
  WorkspaceSettings after(home.filePath(".config/Corvana/Corvana Atelier"));
  EXPECT_TRUE(after.unfinishedExports().isEmpty());
}

}  // namespace
}  // namespace atelier
