// The main window's project-change commit: the window slot, the project file
// written at once and read back, the title, saveIfModified, the speed-ramp
// track's holder and the toasts, on the offscreen platform.
#include "app/corvana_atelier.h"

#include <QApplication>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/timeline/main_window_hooks.h"
#include "utilities/path_resolver.h"
#include "widgets/toast_widget.h"
#include "llog_testing/wait_limit.h"

// QApplication keeps the reference to argc, so the caller's variable has to outlive the returned
// object. Building an AtelierApplication here is what lets the fixture's app() find one through
// instance().
QApplication* atelier::testing::createTestApplication(int& argc, char** argv) {
  return new atelier::AtelierApplication(argc, argv);
}

namespace atelier {
namespace {

// Each test starts with one hand-built source group for a scratch file. The group shares project_
// with the fixture, so a test edits the project in memory through project_ and checks the written
// result through offsetOnDisk().
class CommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    footage_ = dir_.filePath("clip.corv");
    // Plain text is enough here: the tests look at the project file, titles, messages and toasts,
    // not at decoded frames.
    ASSERT_TRUE(atelier::testing::writeFile(footage_, "not a camera file"));
    project_ = std::make_shared<ProjectSettings>();
    group_ = std::make_shared<SourceGroup>();
    group_->addPath(footage_);
    group_->setGroupPath(footage_);
    group_->setProjectSettings(project_);
    // The key is the same path that preview(footage_) makes current. A path without such an entry
    // is what the failed-save test uses.
    app()->sourceGroupManager()->addSourceGroup(footage_, group_);
  }
  // The application object outlives each test, so its preview and groups would leak into the next
  // one. Windows are locals of the test bodies and are already destroyed at this point.
  void TearDown() override {
    app()->setCurrentPreview(PreviewFilePath());
    app()->sourceGroupManager()->clear();
  }
  static AtelierApplication* app() { return AtelierApplication::instance(); }
  void preview(const QString& name) {
    PreviewFilePath request;
    // An empty name leaves the path list empty instead of holding one empty string.
    if (!name.isEmpty()) request.paths = QStringList{name};
    request.name = name;
    app()->setCurrentPreview(request);
  }
  // The offset text of the project file as a fresh document reads it.
  QString offsetOnDisk() const {
    // Reading into a new object, not project_, keeps an unsaved value in memory from passing as a
    // written one. A nonzero load result becomes a marker that equals none of the offsets the
    // tests set.
    ProjectSettings read;
    if (read.loadFromFile(util::PathResolver::getProjectFileFor(footage_)) != 0) return QStringLiteral("<unreadable>");
    return read.stitchingPrefs()->offset;
  }

  QTemporaryDir dir_;
  QString footage_;
  std::shared_ptr<ProjectSettings> project_;
  std::shared_ptr<SourceGroup> group_;
};

TEST_F(CommitTest, WithoutAWindowNothingIsWrittenAndSaveIfModifiedAnswersTrue) {
  // The rest of the test means something only if no earlier window is still registered.
  ASSERT_EQ(CorvanaAtelier::instance(), nullptr);
  preview(footage_);
  project_->stitchingPrefs()->offset = QStringLiteral("2_1_2_3");
  CorvanaAtelier::commitProjectChange(true);
  CorvanaAtelier::commitProjectChange(false);
  EXPECT_FALSE(QFile::exists(util::PathResolver::getProjectFileFor(footage_)));
  EXPECT_TRUE(CorvanaAtelier::saveIfModified());
  CorvanaAtelier::showPlayRateToast();  // no window: nothing to show on
}

TEST_F(CommitTest, ACommitWritesTheProjectFileAtOnceAndTitlesTheWindow) {
  CorvanaAtelier window;
  EXPECT_EQ(CorvanaAtelier::instance(), &window);
  EXPECT_EQ(app()->mainWindow(), &window);
  EXPECT_EQ(window.windowTitle(), "Corvana Atelier 2020");
  EXPECT_EQ(window.statusBar()->currentMessage(), "Ready");
  preview(footage_);

  project_->stitchingPrefs()->offset = QStringLiteral("2_1_2_3");
  CorvanaAtelier::commitProjectChange(false);
  // No event loop runs between the commit and this read, so the file must be written within the
  // call itself.
  EXPECT_EQ(offsetOnDisk(), "2_1_2_3");
  EXPECT_EQ(window.statusBar()->currentMessage(), footage_ + " saved");
  EXPECT_EQ(window.windowTitle(), footage_ + " - Corvana Atelier 2020");

  // Takes the footage name out of the title, so the check after the second commit cannot pass on
  // what the first one left.
  window.UpdateWindowTitle(QString());
  project_->stitchingPrefs()->offset = QStringLiteral("2_4_5_6");
  CorvanaAtelier::commitProjectChange(true);
  EXPECT_EQ(offsetOnDisk(), "2_4_5_6");
  EXPECT_EQ(window.windowTitle(), footage_ + " - Corvana Atelier 2020");
}

TEST_F(CommitTest, WithoutACurrentFileTheTitleIsTheProductAloneAndNothingIsSaved) {
  CorvanaAtelier window;
  // Puts a name in the title that the commit has to remove; no preview is set in this test.
  window.UpdateWindowTitle("elsewhere");
  atelier::testing::LogCapture log;
  CorvanaAtelier::commitProjectChange(true);
  EXPECT_EQ(window.windowTitle(), "Corvana Atelier 2020");
  EXPECT_EQ(atelier::testing::occurrences(log.text(), "No active asset in player."), 1);
}

TEST_F(CommitTest, AFailedSaveSaysSoAndKeepsTheTitle) {
  CorvanaAtelier window;
  // This path lies in the scratch folder but was never added to the source group manager, so no
  // group stands behind it.
  const QString stray = dir_.filePath("unknown.corv");
  preview(stray);
  window.UpdateWindowTitle("kept");
  window.OnSaveChanges();
  EXPECT_EQ(window.statusBar()->currentMessage(), "Failed to save project for " + stray);
  EXPECT_EQ(window.windowTitle(), "kept - Corvana Atelier 2020");
}

TEST_F(CommitTest, SaveIfModifiedSavesOnlyAModifiedWindow) {
  CorvanaAtelier window;
  preview(footage_);
  // The project differs from the disk, yet the window is not marked modified. The flag decides:
  // the call answers true and writes no file until setWindowModified(true).
  project_->stitchingPrefs()->offset = QStringLiteral("2_7_8_9");
  EXPECT_TRUE(CorvanaAtelier::saveIfModified());
  EXPECT_FALSE(QFile::exists(util::PathResolver::getProjectFileFor(footage_)));
  window.setWindowModified(true);
  EXPECT_TRUE(CorvanaAtelier::saveIfModified());
  EXPECT_EQ(offsetOnDisk(), "2_7_8_9");
}

TEST_F(CommitTest, TheSpeedRampHolderCommitsAndToastsThroughTheWindow) {
  {
    // The window lives in an inner scope so that the checks after it see the state its destructor
    // leaves.
    CorvanaAtelier window;
    window.resize(1280, 800);
    preview(footage_);
    MainWindowHooks& hooks = mainWindowHooks();
    // An assertion, because both hooks are called below and an unset one must stop the test first.
    ASSERT_TRUE(hooks.commitProjectChange && hooks.showPlayRateToast);
    project_->stitchingPrefs()->offset = QStringLiteral("2_3_3_3");
    hooks.commitProjectChange(false);  // the holder always refreshes the title
    EXPECT_EQ(offsetOnDisk(), "2_3_3_3");
    EXPECT_EQ(window.windowTitle(), footage_ + " - Corvana Atelier 2020");

    hooks.showPlayRateToast();
    CorvanaAtelier::showAiRawToast();
    CorvanaAtelier::showMotionBlurToast();
    QStringList texts;
    for (const ToastWidget* toast : window.findChildren<ToastWidget*>()) texts << toast->text();
    EXPECT_EQ(texts, QStringList({"Due to the difference of computer performance, the play rate may not reach the rate "
                                  "set. It will take effect after exporting.",
                                  "AI Raw turned on.",
                                  "Motion blur turned on. Only support high play rate and will take effect after "
                                  "exported."}));
    // A toast request from the application reaches the window's ShowToast.
    app()->showToast({0, QStringLiteral("from the application"), 2000});
    // The three toasts above and this one make 4, so the earlier ones must still exist when it
    // arrives.
    QTRY_COMPARE_WITH_TIMEOUT(window.findChildren<ToastWidget*>().size(), 4, llog_testing::WaitLimitMs(5000));
  }
  // The window is gone: the slot and the holder no longer point at it.
  EXPECT_EQ(CorvanaAtelier::instance(), nullptr);
  EXPECT_FALSE(mainWindowHooks().commitProjectChange);
  // With no window the static call still answers, with a distance of exactly 0.6, as EXPECT_EQ
  // allows no tolerance.
  EXPECT_EQ(CorvanaAtelier::currentCameraTransform().distance, 0.6);
}

}  // namespace
}  // namespace atelier
