// Closing the window when its changes cannot be written: a project save that
// fails at close asks (Retry, Close without saving, Cancel) instead of
// closing as if it had been saved, and a settings file that cannot be written
// is logged as an error. Real window on the X display; the project or
// settings folder made to take no file (an immutable folder for root, one
// without write permission otherwise), as a full disk refuses it.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "dialog_test_support.h"
#include "meta_data/metadata_cache.h"
#include "models/footage_type.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/workspace_settings.h"
#include "synthcam/synth_camera.h"
#include "utilities/path_resolver.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

AtelierApplication& app() { return *AtelierApplication::instance(); }

// Paths that take no write while the guard lives (and again after): for
// root immutable, otherwise without write permission. A folder and the file
// in it together refuse every write, as a full disk does.
class Unwritable {
 public:
  explicit Unwritable(QStringList paths) : paths_(std::move(paths)) {
    ok_ = true;
    for (const QString& path : paths_) ok_ = set(path, false) && ok_;
  }
  ~Unwritable() { release(); }
  bool ok() const { return ok_; }
  void release() {
    if (released_) return;
    for (const QString& path : paths_) set(path, true);
    released_ = true;
  }

 private:
  static bool set(const QString& path, bool writable) {
    if (geteuid() == 0) {
      bool ok = false;
      testing::runTool({"chattr", writable ? "-i" : "+i", path.toStdString()}, ok);
      return ok;
    }
    QFile::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    if (writable) permissions |= QFileDevice::WriteOwner;
    return QFile::setPermissions(path, permissions);
  }
  QStringList paths_;
  bool ok_ = false;
  bool released_ = false;
};

// Answers each message box as it becomes the active modal widget: the
// handler gets the box's number (from 0) and text and returns the caption of
// the button to click.
class BoxDriver : public QObject {
 public:
  using Handler = std::function<QString(int, const QString&)>;
  explicit BoxDriver(Handler handler) : handler_(std::move(handler)) {
    connect(&timer_, &QTimer::timeout, this, &BoxDriver::poll);
    timer_.start(10);
  }
  QStringList texts;
  QStringList buttons;  // the captions of the first box

 private:
  void poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || box == last_) return;
    last_ = box;
    if (texts.isEmpty())
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
    const QString answer = handler_(texts.size(), box->text());
    texts << box->text();
    for (QAbstractButton* b : box->buttons())
      if (b->text() == answer) {
        b->click();
        return;
      }
    box->reject();
  }
  Handler handler_;
  QTimer timer_;
  QPointer<QMessageBox> last_;
};

// A key's value as the file on disk holds it (a QSettings object of this
// process would answer from Qt's shared copy, with what is not yet written).
QString iniValue(const QString& file, const QString& key) {
  for (const QByteArray& line : testing::readFile(file).split('\n'))
    if (line.startsWith(key.toUtf8() + "=")) return QString::fromUtf8(line.mid(key.size() + 1)).trimmed();
  return {};
}

// A window that closed asked the application to quit; a short run of the
// loop takes the request, so that later modal runs do not end at once.
void takeQuitRequest() {
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  QCoreApplication::exec();
}

class CloseSaveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    synthcam::Options options;
    options.frames = 2;
    options.fps = 30.0;
    options.sceneWidth = 512;
    camera_ = new synthcam::ScratchCameraFile("close-save", options);
  }
  static void TearDownTestSuite() {
    delete camera_;
    camera_ = nullptr;
  }
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "the window needs an X display";
    ASSERT_TRUE(scratch_.isValid());
    app().setPluginMarketingAllowed(false);
    video_ = QString::fromStdString(camera_->Path());
    group_ = testing::registerFootage(video_, {video_}, FootageType::kVideoNormal, scratch_.path());
    ASSERT_NE(group_, nullptr);
    PreviewFilePath preview;
    preview.paths = QStringList{video_};
    preview.name = video_;
    app().setCurrentPreview(preview);
    window_ = std::make_unique<CorvanaAtelier>();
    window_->resize(1280, 800);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), llog_testing::WaitLimitMs(5000)));
  }
  void TearDown() override {
    window_.reset();
    app().setCurrentPreview(PreviewFilePath());
    app().sourceGroupManager()->clear();
    MetadataCache::instance().clear();
  }
  // The project file on disk with the offset "stored", and "edited" in
  // memory with the window marked modified, as the canvas leaves it.
  QString editedProject() {
    group_->projectSettings()->stitchingPrefs()->offset = "stored";
    EXPECT_TRUE(group_->saveProjectSettings());
    group_->projectSettings()->stitchingPrefs()->offset = "edited";
    window_->setWindowModified(true);
    return util::PathResolver::getProjectFileFor(video_);
  }
  std::string offsetOnDisk(const QString& file) {
    auto reread = ProjectSettings::Load(*group_, file);
    return reread != nullptr ? reread->stitchingPrefs()->offset.toStdString() : std::string("(unreadable)");
  }

  static synthcam::ScratchCameraFile* camera_;
  QTemporaryDir scratch_;
  QString video_;
  std::shared_ptr<SourceGroup> group_;
  std::unique_ptr<CorvanaAtelier> window_;
};

synthcam::ScratchCameraFile* CloseSaveTest::camera_ = nullptr;

TEST_F(CloseSaveTest, AFailedSaveAtCloseAsksAndEachAnswerDoesWhatItSays) {
  struct Case {
    const char* what;
    QStringList answers;   // one per box, in order
    bool writableAtLast;   // the folder takes files again before the last answer
    bool closed;
    const char* onDisk;
  } const cases[] = {
      {"cancel", {"Cancel"}, false, false, "stored"},
      {"close without saving", {"Close without saving"}, false, true, "stored"},
      {"retry once the folder takes files", {"Retry"}, true, true, "edited"},
      {"retry that fails again, then cancel", {"Retry", "Cancel"}, false, false, "stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (window_ == nullptr) {
      window_ = std::make_unique<CorvanaAtelier>();
      window_->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), llog_testing::WaitLimitMs(5000)));
    }
    const QString file = editedProject();
    ASSERT_EQ(offsetOnDisk(file), "stored");
    Unwritable folder({QFileInfo(file).absolutePath()});
    ASSERT_TRUE(folder.ok()) << "cannot make the project folder read-only";
    BoxDriver driver([&](int index, const QString&) {
      if (c.writableAtLast && index + 1 == c.answers.size()) folder.release();
      return c.answers.value(index, "Cancel");
    });
    testing::LogCapture log;
    const bool closed = window_->close();
    const std::string lines = log.text();
    folder.release();
    EXPECT_EQ(closed, c.closed);
    EXPECT_EQ(driver.texts.size(), c.answers.size());
    ASSERT_FALSE(driver.texts.isEmpty());
    EXPECT_EQ(driver.texts.first(), "The changes to " + video_ + " could not be saved.\nDo you want to try again?");
    // (in the order of their roles on this platform)
    QStringList buttons = driver.buttons;
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({"Cancel", "Close without saving", "Retry"}));
    EXPECT_EQ(offsetOnDisk(file), c.onDisk);
    // The edit is kept in memory whatever the answer.
    EXPECT_EQ(group_->projectSettings()->stitchingPrefs()->offset, "edited");
    EXPECT_EQ(window_->isVisible(), !c.closed);
    if (c.answers.last() == "Close without saving") {
      EXPECT_NE(lines.find("closing without saving the project of " + video_.toStdString()), std::string::npos)
          << lines;
    }
    if (closed) {
      takeQuitRequest();
      window_.reset();
    }
  }
}

TEST_F(CloseSaveTest, ASavedProjectClosesWithoutAQuestion) {
  const QString file = editedProject();
  BoxDriver driver([](int, const QString&) { return QString("Cancel"); });
  EXPECT_TRUE(window_->close());
  takeQuitRequest();
  EXPECT_TRUE(driver.texts.isEmpty()) << driver.texts.join("|").toStdString();
  EXPECT_EQ(offsetOnDisk(file), "edited");
}

TEST_F(CloseSaveTest, ASettingsFileThatCannotBeWrittenAtCloseIsLogged) {
  const QString folder = util::PathResolver::getAppConfigLocation();
  const QString ini = QDir(folder).filePath("startup.ini");
  WorkspaceSettings::instance().setVersion("3.0.0");
  ASSERT_TRUE(WorkspaceSettings::instance().sync());
  ASSERT_TRUE(QFileInfo(ini).isFile());
  {
    Unwritable readOnly({folder, ini});
    ASSERT_TRUE(readOnly.ok());
    testing::LogCapture log;
    EXPECT_TRUE(window_->close());
    takeQuitRequest();
    readOnly.release();
    const std::string& lines = log.text();
    EXPECT_NE(lines.find(" E "), std::string::npos) << lines;
    EXPECT_NE(lines.find("settings not written to " + ini.toStdString()), std::string::npos) << lines;
    EXPECT_EQ(iniValue(ini, "version"), "3.0.0");
  }
  // Once the folder takes files again the next sync writes them and says so.
  testing::LogCapture log;
  EXPECT_TRUE(WorkspaceSettings::instance().sync());
  EXPECT_EQ(log.text().find("settings not written"), std::string::npos) << log.text();
  EXPECT_EQ(iniValue(ini, "version"), "3.5.1");
}

TEST(WorkspaceSettingsSyncTest, AFolderThatTakesNoFileFailsTheSyncWithAnErrorLine) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  WorkspaceSettings settings(scratch.path());
  settings.setLanguage("de");
  ASSERT_TRUE(settings.sync());
  settings.setLanguage("fr");
  {
    Unwritable readOnly({scratch.path(), settings.fileName()});
    ASSERT_TRUE(readOnly.ok());
    testing::LogCapture log;
    EXPECT_FALSE(settings.sync());
    EXPECT_NE(log.text().find("settings not written to " + settings.fileName().toStdString()), std::string::npos)
        << log.text();
  }
  EXPECT_EQ(iniValue(settings.fileName(), "lang"), "de");
  EXPECT_TRUE(settings.sync());
  EXPECT_EQ(iniValue(settings.fileName(), "lang"), "fr");
}

}  // namespace
}  // namespace atelier
