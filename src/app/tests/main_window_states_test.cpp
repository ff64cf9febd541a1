// The main window's action states for what it shows (a video, a bullet-time
// video, an auto-framed clip, an interval and an HDR photo group), the
// language menu, the edit actions in both previewer modes, undo and redo,
// full-screen mode with its keys, and Ctrl+A, on camera files made by our
// sample writer.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoCommand>
#include <QUndoStack>
#include <iostream>
#include <memory>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "app/main_window_form.h"
#include "atelier_testing/test_support.h"
#include "docks/stitching_control_panel.h"
#include "meta_data/metadata_cache.h"
#include "models/footage_type.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/workspace_settings.h"
#include "sample_writer.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/plugin_marketing_dialog.h"
#include "widgets/player_canvas.h"
#include "meta_data/corva_metadata.h"
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include "widgets/timeline/timeline_panel.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

// The length of 4 is given because the value holds zero bytes: Word(1) is the bytes 1, 0, 0, 0 on
// a little-endian machine, and a string built up to the first zero would keep one of them.
std::string Word(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// The suite shares one temporary directory with two sample videos, while each test builds its own
// window. The settings, the metadata cache and the application object are process-wide, so a test
// that changes them has to think of the tests that run after it.
class WindowStates : public ::testing::Test {
 protected:
  // The directory has to exist before anything else here, since Path() resolves names against it.
  // The project location is moved into it and accessory detection is switched off before a window
  // is built.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<QTemporaryDir>();
    WorkspaceSettings::instance().setProjectLocation(dir_->filePath("projects"));
    WorkspaceSettings::instance().setAccessoryAutoDetection(false);
    Video("clip.corv", -1);
    Video("bullet.corv", 1);
  }
  // Cached metadata describes files in the temporary directory, so the cache is emptied first and
  // the directory is removed after it.
  static void TearDownTestSuite() {
    MetadataCache::instance().clear();
    dir_.reset();
  }
  // Listed footage is previewed: the plug-in offer of a first preview is
  // its own test's.
  void SetUp() override { AtelierApplication::instance()->setPluginMarketingAllowed(false); }
  // A negative subMediaType leaves the metadata entry out altogether, which is not the same as
  // storing 0. The function returns void because ASSERT_EQ needs that, and a failed assertion
  // leaves this helper only, not its caller.
  static void Video(const char* name, int subMediaType) {
    corv_sample::SampleOptions o;
    o.camera = "Corvana Heron2";
    o.lens_size = 64;
    if (subMediaType >= 0) o.extra_metadata["sub_media_type"] = Word(static_cast<uint32_t>(subMediaType));
    std::string error;
    ASSERT_EQ(corv_sample::MakeVideo(Path(name).toStdString(), o, error), 0) << error;
  }
  static QString Path(const char* name) { return dir_->filePath(QString::fromLatin1(name)); }
  // The path serves as the item's name as well. With another type the same file can stand for
  // something else, as the auto-framed clip case does.
  static PreviewFilePath Item(const QString& path, int type = PreviewKind::kFile) {
    PreviewFilePath item;
    item.paths = QStringList{path};
    item.name = path;
    item.type = type;
    return item;
  }
  // A photo group the registry knows, of that footage type.
  static PreviewFilePath Group(const QString& name, int footageType) {
    // The group is registered under the same name that the preview item carries, so that the
    // window can find the group, and with it the footage type, from the item. The photo path is
    // only a name: no such file is written here.
    auto group = std::make_shared<SourceGroup>();
    group->addPath(name + "/1.corp");
    group->setFootageType(footageType);
    group->setGroupPath(name);
    AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(name, group);
    PreviewFilePath item;
    item.name = name;
    item.paths = group->paths();
    item.type = PreviewKind::kPhotoGroup;
    return item;
  }

  // A pointer, so that the directory is made in SetUpTestSuite and removed in TearDownTestSuite,
  // not during the program's static initialisation and exit.
  static inline std::unique_ptr<QTemporaryDir> dir_;
};

// One window goes through all the cases in turn, so each case must also undo what the one before
// it left: the bullet-time video has to switch off the play rate reset that the plain video
// switched on.
TEST_F(WindowStates, WhatIsShownSetsTheFileActionsResetPlayRateAndExport) {
  CorvanaAtelier window;
  const MainWindowForm& form = window.form();
  struct Case {
    const char* what;
    PreviewFilePath item;
    bool resetPlayRate;
    bool exportable;
  };
  // The plain video and the auto-framed clip use the same file, so their different results can
  // come only from the item's type. The HDR group follows the interval group, which shows that
  // export comes back on after having been off.
  const Case cases[] = {
      {"a video", Item(Path("clip.corv")), true, true},
      {"a bullet-time video", Item(Path("bullet.corv")), false, true},
      {"an auto-framed clip of a video", Item(Path("clip.corv"), PreviewKind::kFarsightClip), false, true},
      {"an interval group", Group("/groups/interval", FootageType::kPhotoInterval), false, false},
      {"an HDR group", Group("/groups/hdr", FootageType::kPhotoHdr), false, true},
      {"a night group", Group("/groups/night", FootageType::kPhotoSuperNight), false, true},
  };
  for (const Case& c : cases) {
    window.setActiveFile(true, c.item);
    EXPECT_EQ(form.action("actionReset_play_rate")->isEnabled(), c.resetPlayRate) << c.what;
    EXPECT_EQ(form.action("action_export")->isEnabled(), c.exportable) << c.what;
    // The stitching panel goes with export, not with the play rate reset: for the bullet-time
    // video the reset is off and the panel still on.
    EXPECT_EQ(window.stitchingControlPanel()->isEnabled(), c.exportable) << c.what;
    for (const char* name : {"action_export_progress", "action_batch_exporting", "action_play_pause",
                             "action_loop_playback", "action_file_properties", "action_close_file",
                             "action_take_snapshot"})
      EXPECT_TRUE(form.action(name)->isEnabled()) << c.what << " " << name;
    EXPECT_TRUE(form.menu(FormMenu::Edit)->isEnabled()) << c.what;
    EXPECT_TRUE(form.menu(FormMenu::Audio)->isEnabled()) << c.what;
  }
  // No active file: all of them off, the stitching panel too.
  window.setActiveFile(false, Item(Path("clip.corv")));
  for (const char* name : {"action_export_progress", "action_batch_exporting", "action_play_pause",
                           "action_loop_playback", "action_file_properties", "action_close_file",
                           "action_take_snapshot", "actionReset_play_rate", "action_export"})
    EXPECT_FALSE(form.action(name)->isEnabled()) << name;
  EXPECT_FALSE(form.menu(FormMenu::Edit)->isEnabled());
  EXPECT_FALSE(window.stitchingControlPanel()->isEnabled());

  // Something that is not a video: the playback actions and the audio menu.
  window.setActiveFile(true, Item(Path("clip.corv")));
  // The active file set just before has turned play/pause on again, so finding it off here is the
  // work of this call and not a rest of the inactive state above.
  window.setPlaybackActionsDisabled(true);
  const char* const playback[] = {"action_play_pause",    "action_loop_playback", "action_zoom_in",
                                  "action_zoom_out",      "action_jump_to_start", "action_jump_to_end",
                                  "action_mark_as_trim_end", "action_mark_as_trim_start"};
  for (const char* name : playback) EXPECT_FALSE(form.action(name)->isEnabled()) << name;
  EXPECT_FALSE(form.menu(FormMenu::Audio)->isEnabled());
  window.setPlaybackActionsDisabled(false);
  for (const char* name : playback) EXPECT_TRUE(form.action(name)->isEnabled()) << name;
}

TEST_F(WindowStates, TheStoredLanguageIsTheOnlyOneChecked) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  const QString stored = settings.language();
  struct Case {
    const char* code;
    const char* checked;  // null: none
  };
  // The code "zh" is a prefix of both zh_CN and zh_TW but equal to neither, so no entry may be
  // checked. A match by prefix would fail this case.
  for (const Case c : {Case{"pt", "Portuguese"}, Case{"zh_TW", "Chinese-Traditional"}, Case{"zh", nullptr}}) {
    settings.setLanguage(QString::fromLatin1(c.code));
    // The language is stored before the window is built, and a new window is built for each code,
    // because the check mark is read straight after construction.
    CorvanaAtelier window;
    QStringList checked;
    QStringList codes;
    for (const QAction* a : window.languageGroup()->actions()) {
      codes << a->data().toString();
      if (a->isChecked()) checked << a->text();
    }
    EXPECT_EQ(checked, c.checked != nullptr ? QStringList{c.checked} : QStringList()) << c.code;
    // Lists are compared, so the order of the languages counts as well as their presence.
    EXPECT_EQ(codes, QStringList({"zh_CN", "zh_TW", "en", "de", "es", "ru", "fr", "ja", "pt", "ko", "it"}));
    // The menu holds the very action objects of the group, in the same order. An entry added to
    // the menu alone would escape the group's exclusive checking.
    EXPECT_EQ(window.form().menu(FormMenu::Languages)->actions(), window.languageGroup()->actions());
    EXPECT_TRUE(window.languageGroup()->isExclusive());
  }
  // The settings object outlives this test, so the language found at the start is put back.
  settings.setLanguage(stored);
}

TEST_F(WindowStates, EditActionsFollowThePreviewerModeAndTheCopiedKeyFrame) {
  CorvanaAtelier window;
  AtelierApplication* app = AtelierApplication::instance();
  const MainWindowForm& form = window.form();
  const char* const five[] = {"action_paste_keyframe", "action_clear_all", "action_add_keyframe",
                              "action_delete_keyframe", "action_copy_keyframe"};
  // Reframing mode: paste only with a copied key frame; delete and copy keep
  // their state while nothing is selected.
  app->setPreviewerMode(1);
  for (const bool copied : {false, true}) {
    app->setCopiedKeyFrame(copied ? QStringLiteral("kf-1") : QString());
    // Delete and copy get opposite states before the refresh, and the states swap between the
    // rounds: off and on without a copied key frame, on and off with one. A refresh that wrote a
    // fixed value to either would fail in one of the rounds.
    form.action("action_delete_keyframe")->setEnabled(copied);
    form.action("action_copy_keyframe")->setEnabled(!copied);
    window.refreshEditActions();
    EXPECT_EQ(form.action("action_paste_keyframe")->isEnabled(), copied);
    EXPECT_TRUE(form.action("action_clear_all")->isEnabled());
    EXPECT_TRUE(form.action("action_add_keyframe")->isEnabled());
    EXPECT_EQ(form.action("action_delete_keyframe")->isEnabled(), copied);
    EXPECT_EQ(form.action("action_copy_keyframe")->isEnabled(), !copied);
  }
  // Plain preview: all five off, a copied key frame or not.
  app->setPreviewerMode(0);
  // All five are switched on by hand first, so that finding them off can only be the refresh's
  // doing.
  for (const char* name : five) form.action(name)->setEnabled(true);
  window.refreshEditActions();
  for (const char* name : five) EXPECT_FALSE(form.action(name)->isEnabled()) << name;
  app->setCopiedKeyFrame(QString());
}

// A command without effect, enough to move the stack's count and index. The stack takes ownership
// of a pushed command, hence the plain new at the calls.
class Edit : public QUndoCommand {
 public:
  void undo() override {}
  void redo() override {}
};

TEST_F(WindowStates, UndoAndRedoFollowTheStack) {
  CorvanaAtelier window;
  ASSERT_NE(window.undoAction(), nullptr);
  EXPECT_EQ(window.undoAction()->shortcut(), QKeySequence(QKeySequence::Undo));
  EXPECT_EQ(window.redoAction()->shortcut(), QKeySequence(QKeySequence::Redo));
  EXPECT_FALSE(window.undoAction()->isEnabled());
  EXPECT_FALSE(window.redoAction()->isEnabled());
  // A null command must be dropped before it reaches the stack: the count stays 0.
  window.pushUndoCommand(nullptr);
  EXPECT_EQ(window.undoStack()->count(), 0);
  window.pushUndoCommand(new Edit);
  EXPECT_EQ(window.undoStack()->count(), 1);
  EXPECT_TRUE(window.undoAction()->isEnabled());
  window.undoStack()->undo();
  EXPECT_FALSE(window.undoAction()->isEnabled());
  EXPECT_TRUE(window.redoAction()->isEnabled());
  // One trigger of an action moves the stack one step, not two.
  window.undoStack()->redo();
  // The index goes from 1 after the first command, through 0 after undo and 1 after redo, to 2
  // with this push. Two steps are needed below it: if an action were connected twice, one trigger
  // would take the index from 2 to 0 instead of 1.
  window.pushUndoCommand(new Edit);
  ASSERT_EQ(window.undoStack()->index(), 2);
  window.undoAction()->trigger();
  EXPECT_EQ(window.undoStack()->index(), 1);
  window.redoAction()->trigger();
  EXPECT_EQ(window.undoStack()->index(), 2);
}

// Whether the window took a key release.
bool released(QWidget& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent event(QEvent::KeyRelease, key, modifiers);
  // Qt creates events as accepted. The flag is cleared before sending, so that true afterwards
  // means that a handler accepted the key.
  event.setAccepted(false);
  QApplication::sendEvent(&window, &event);
  return event.isAccepted();
}

TEST_F(WindowStates, FullScreenHidesTheVisiblePanelsAndEscapeBringsThemBack) {
  CorvanaAtelier window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  const MainWindowForm& form = window.form();
  // Only the timeline shows.
  window.footageListPanel()->hide();
  window.stitchingControlPanel()->hide();
  // The spies count the triggers of the panel actions, through which full-screen mode hides and
  // shows the panels. They are made after the two hide() calls, so they record only what
  // full-screen mode does.
  QSignalSpy footage(form.action("action_footages_panel"), &QAction::triggered);
  QSignalSpy timeline(form.action("action_timeline_panel"), &QAction::triggered);
  QSignalSpy stitching(form.action("action_stitching_panel"), &QAction::triggered);
  EXPECT_FALSE(released(window, Qt::Key_Escape));  // not full screen: passed on
  form.action("action_full_screen")->trigger();
  // The window manager may carry out the change later than the call, so the state is waited for
  // and not read at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isFullScreen(); }, llog_testing::WaitLimitMs(5000)));
  EXPECT_EQ(timeline.count(), 1);
  EXPECT_EQ(footage.count(), 0);
  EXPECT_EQ(stitching.count(), 0);
  EXPECT_FALSE(form.action("action_timeline_panel")->isChecked());
  EXPECT_FALSE(window.menuBar()->isVisible());
  EXPECT_FALSE(window.statusBar()->isVisible());
  form.action("action_full_screen")->trigger();  // already full screen: nothing
  EXPECT_EQ(timeline.count(), 1);
  EXPECT_TRUE(released(window, Qt::Key_Escape));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isFullScreen(); }, llog_testing::WaitLimitMs(5000)));
  // One trigger hid the timeline and a second one brought it back. The footage list was hidden
  // before full screen, so its action stays at 0 and the list is not opened by the return.
  EXPECT_EQ(timeline.count(), 2);
  EXPECT_EQ(footage.count(), 0);
  EXPECT_TRUE(form.action("action_timeline_panel")->isChecked());
  EXPECT_TRUE(window.menuBar()->isVisible());
  EXPECT_TRUE(window.statusBar()->isVisible());
}

TEST_F(WindowStates, CtrlASelectsEveryFootageAndOtherKeysPassOn) {
  CorvanaAtelier window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  QVector<std::shared_ptr<SourceGroup>> groups;
  for (const char* name : {"clip.corv", "bullet.corv"}) {
    auto group = std::make_shared<SourceGroup>();
    group->addPath(Path(name));
    group->setFootageType(FootageType::kVideoNormal);
    group->setGroupPath(Path(name));
    groups << group;
  }
  window.footageListPanel()->addSourceGroups(groups);
  // Fewer than two files are selected beforehand, so a selection of both afterwards must come from
  // the key.
  ASSERT_TRUE(window.footageListPanel()->selectedFiles().size() < 2);
  // Shift is held as well: the handler has to look for Control among the modifiers, not for
  // Control alone.
  EXPECT_TRUE(released(window, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier));
  QStringList selected = window.footageListPanel()->selectedFiles();
  // The order of the selection is not what is tested, so the names are sorted: bullet.corv comes
  // before clip.corv.
  selected.sort();
  EXPECT_EQ(selected, QStringList({Path("bullet.corv"), Path("clip.corv")}));
  EXPECT_FALSE(released(window, Qt::Key_A));
  EXPECT_FALSE(released(window, Qt::Key_B, Qt::ControlModifier));
}

TEST_F(WindowStates, ThePlugInOfferOfAPreparedVideoCanBeAnswered) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  // Both this setting and the application's flag are opened for the offer. SetUp has just switched
  // the flag off, so it is switched on again after that and before the window is built.
  settings.setShowPluginMarketingDialog(true);
  AtelierApplication* app = AtelierApplication::instance();
  app->setPluginMarketingAllowed(true);
  CorvanaAtelier window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  const PreviewFilePath previous = app->currentPreview();
  app->setCurrentPreview(Item(Path("clip.corv")));
  const auto metadata = MetadataCache::instance().getMetadata(Path("clip.corv"), true);
  ASSERT_NE(metadata, nullptr);
  if (metadata->SourceKind() != 1) GTEST_SKIP() << "the sample's source kind is " << metadata->SourceKind();
  bool offered = false;
  bool enabled = false;
  QTimer answer;
  // The offer is modal and holds up the emit below until it is answered, so the answer has to come
  // from a timer that runs inside the dialog's own event loop. Ticks that find no such dialog do
  // nothing.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<PluginMarketingDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    offered = true;
    // The enabled states are taken while the dialog is open, since it has been closed by the time
    // the emit returns.
    enabled = dialog->isEnabled() && dialog->okButton()->isEnabled();
    QTest::mouseClick(dialog->dontRemindBox(), Qt::LeftButton);
    dialog->reject();
  });
  answer.start(10);
  emit window.playerCanvas()->playerPrepareStarted();
  answer.stop();
  EXPECT_TRUE(offered);
  EXPECT_TRUE(enabled);  // the window is disabled while the file is prepared, the offer is not
  EXPECT_FALSE(app->pluginMarketingAllowed());  // once per run
  EXPECT_FALSE(settings.showPluginMarketingDialog());  // the click on the box reached it
  EXPECT_FALSE(window.isEnabled());
  emit window.playerCanvas()->previewPrepared();
  EXPECT_TRUE(window.isEnabled());
  app->setCurrentPreview(previous);
  // The click on the box switched this stored setting off, so it is switched on again for whatever
  // runs next.
  settings.setShowPluginMarketingDialog(true);
}

TEST_F(WindowStates, AScreenshotOfTheWindowIsSavedForAPerson) {
  CorvanaAtelier window;
  window.resize(1280, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  auto group = std::make_shared<SourceGroup>();
  group->addPath(Path("clip.corv"));
  group->setFootageType(FootageType::kVideoNormal);
  group->setGroupPath(Path("clip.corv"));
  window.footageListPanel()->addSourceGroups({group});
  window.setActiveFile(true, Item(Path("clip.corv")));
  // Pending layout and paint events are worked off first, so that the picture shows the footage
  // and the active file just set.
  QApplication::processEvents();
  const QImage shot = window.grab().toImage();
  // The grabbed image is measured in device pixels: at a pixel ratio of 2, a window of 1280 by 800
  // gives an image of 2560 by 1600.
  ASSERT_EQ(shot.size(), window.size() * window.devicePixelRatioF());
  // The picture goes to the working directory and not to the suite's temporary one, which is
  // removed at the end.
  const QString file = QDir::current().filePath("main_window_screenshot.png");
  ASSERT_TRUE(shot.save(file));
  std::cout << "screenshot of the main window: " << file.toStdString() << std::endl;
  RecordProperty("screenshot", file.toStdString());
}

}  // namespace
}  // namespace atelier
