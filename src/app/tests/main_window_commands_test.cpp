// The main window's file, export, language, help and view commands on the
// real window with its panels, driven as the user drives them: the modal
// dialogs and boxes they open are answered by a driver that waits for each
// one to become the active modal widget. Fixtures: synthcam camera files,
// ffmpeg pictures and videos without camera metadata, photo groups
// registered in the application's registry.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <functional>
#include <memory>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "app/command_messages.h"
#include "app/corvana_atelier.h"
#include "app/main_window_form.h"
#include "app/taskbar_progress.h"
#include "atelier_testing/test_support.h"
#include "dialog_test_support.h"
#include "docks/stitching_control_panel.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "Source/AssetInfo.h"
#include "models/footage_type.h"
#include "models/persistent_export_param.h"
#include "models/project_settings.h"
#include "models/metadata_reloader.h"
#include "models/runnable_exporter.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/workspace_settings.h"
#include "synthcam/synth_camera.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "widgets/about_atelier.h"
#include "widgets/batch_export_dialog.h"
#include "widgets/export_task_model.h"
#include "widgets/export_tasks_list.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/image_export_dialog.h"
#include "widgets/player_canvas.h"
#include "widgets/properties_dialog.h"
#include "widgets/custom_button.h"
#include "widgets/timeline/timeline_panel.h"
#include "widgets/video_export_settings.h"
#include "widgets/waiting_spinner_widget.h"
#include "llog_testing/wait_limit.h"

namespace atelier {

// The export queue, for these tests.
struct MainWindowCommandsAccess {
  // The reference is to the window's own deque, so a test can replace the whole queue by
  // assignment, as the cancel test does. Nothing here calls the window, so such a change goes in
  // without any of the checks a submitted export passes.
  static std::deque<std::shared_ptr<PersistentExportParam>>& pending(CorvanaAtelier& w) { return w.pending_exports_; }
  // The map holds raw pointers. Tests enter exporters that they own themselves, so they must clear
  // the map before those exporters are destroyed; the window outlives the test body and would
  // otherwise keep dangling pointers into its teardown.
  static std::map<QString, RunnableExporter*>& running(CorvanaAtelier& w) { return w.running_exports_; }
};

namespace {

using Access = MainWindowCommandsAccess;
using testing::child;

// Dereferenced without a check: the application object has to exist before the first test calls
// this.
AtelierApplication& app() { return *AtelierApplication::instance(); }

// Answers the modal windows that the commands open, one after another, as
// each becomes the active modal widget: a handler per class name (the first
// whose class the window inherits), message boxes from a list of buttons
// (the last repeats). Records what it saw: the class names and the boxes'
// texts.
class ModalDriver : public QObject {
 public:
  using Handler = std::function<void(QWidget*)>;
  // Must be constructed before the command under test. The command blocks in the nested event loop
  // of its dialog, and it is that loop which delivers this timer's ticks, so a driver made
  // afterwards would never get its turn.
  explicit ModalDriver(QList<QMessageBox::StandardButton> answers = {QMessageBox::Ok}) : answers_(std::move(answers)) {
    connect(&timer_, &QTimer::timeout, this, &ModalDriver::poll);
    timer_.start(5);
  }
  // Handlers are tried in the order they were added and the first match wins, so a derived class
  // has to be added before its base. The name is kept as a pointer, not copied; string literals
  // fit.
  void on(const char* className, Handler handler) { handlers_.push_back({className, std::move(handler)}); }
  // Left to run (a progress dialog that closes itself); not recorded.
  void ignore(const char* className) { ignored_.push_back(className); }

  // One entry per window handled, in order, message boxes included. Tests compare the whole list,
  // so a window that nobody expected shows up as a difference.
  QStringList seen;
  QStringList boxTexts;

 private:
  // Handles at most one window per tick. Message boxes are taken first, so neither an ignored name
  // nor a handler can catch one; then come the ignored classes, the handlers, and last the refusal
  // of whatever is left.
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // A dialog that has been answered is hidden at once, but may still be the one reported until
    // its own loop has returned. The visibility check keeps it from being answered and recorded
    // twice.
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen << "QMessageBox";
      boxTexts << box->text();
      // With the answers Yes and No, the first box takes Yes off the list; then one entry is left,
      // which is read without being removed, so the second box and those after it get No. An empty
      // list means Ok.
      const QMessageBox::StandardButton answer =
          answers_.isEmpty() ? QMessageBox::Ok : answers_.size() > 1 ? answers_.takeFirst() : answers_.first();
      // button() gives null when the box has no such standard button, and the search by caption
      // below takes over.
      if (QAbstractButton* button = box->button(answer)) {
        button->click();
        return;
      }
      // Boxes with buttons of their own: the button whose text is the
      // standard button's caption.
      const QString caption = answer == QMessageBox::Yes ? "Yes" : answer == QMessageBox::No ? "No" : "OK";
      // The comparison is exact, so a caption with a mnemonic mark or in another language does not
      // match. The fixture sets the language to English before each window is made.
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == caption) {
          button->click();
          return;
        }
      }
      // No button fitted. Closing the box anyway ends its nested loop, so the command returns and
      // the test fails on its expectations instead of hanging.
      box->reject();
      return;
    }
    // Leaving without a record lets the dialog go on running. It is met again at each tick, every
    // 5 ms, until it closes itself.
    for (const char* name : ignored_)
      if (modal->inherits(name)) return;
    for (const auto& [name, handler] : handlers_) {
      if (modal->inherits(name)) {
        // Records the name that was registered, not the window's actual class: a subclass of
        // QFileDialog is listed as "QFileDialog".
        seen << QString::fromLatin1(name);
        // Runs inside the dialog's own event loop. A handler is expected to close the window,
        // since one left visible is found by the next tick, recorded again and handed to the
        // handler once more.
        handler(modal);
        return;
      }
    }
    // No handler: the window is recorded under its real class name and refused. Tests use this on
    // purpose, either to prove that nothing opened or, as with the image dialog, to see which
    // dialog did.
    seen << QString::fromLatin1(modal->metaObject()->className());
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  }

  QList<QMessageBox::StandardButton> answers_;
  std::vector<std::pair<const char*, Handler>> handlers_;
  std::vector<const char*> ignored_;
  // A member, so polling ends with the driver. Tests that need several drivers in turn give each a
  // scope of its own, so that two never compete for one window.
  QTimer timer_;
};

// The cast is unchecked, so this may be registered only for classes derived from QDialog.
void reject(QWidget* w) { static_cast<QDialog*>(w)->reject(); }

// A window that closed asked the application to quit, which without a
// running loop would end every later modal run at once: a short run of the
// application's loop takes the request.
void takeQuitRequest() {
  // Queued before the loop starts, so that the loop ends even when no quit request is waiting;
  // without it exec() could run forever.
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  QCoreApplication::exec();
}
// The button is looked up by object name and clicked without a null check, so the name must be
// that of a QPushButton somewhere below the window.
void clickOk(QWidget* w, const char* name) { w->findChild<QPushButton*>(QLatin1String(name))->click(); }

// An ffmpeg picture (frames 0) or video without any camera metadata.
QString plainFile(const QString& path, int width, int height, int frames) {
  // "-y" overwrites a file left at the path instead of asking, and "-nostdin" keeps ffmpeg from
  // reading the test program's input. The picture is generated by ffmpeg itself, so no sample file
  // is needed.
  QStringList args{"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                   QString("testsrc2=size=%1x%2:rate=30").arg(width).arg(height)};
  if (frames > 0)
    args << "-frames:v" << QString::number(frames) << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt"
         << "yuv420p";
  else
    args << "-frames:v" << "1";
  // The output path goes last because ffmpeg applies the options before it to that file. With
  // frames 0 no codec is named, and the file's extension decides the picture format.
  args << path;
  // execute() also returns a negative number when ffmpeg cannot be started or crashes, so 0 alone
  // counts as success. Failure gives an empty string, which the callers check before they use the
  // path.
  return QProcess::execute("ffmpeg", args) == 0 ? path : QString();
}

// The event store as sqlite3 dumps it, once it holds the text (a failed
// check after 10 s otherwise).
std::string eventStoreDumpWith(const std::string& text) {
  bool ok = false;
  // The home folder is passed as the shell's $0 instead of being pasted into the script, so spaces
  // or quotes in it do no harm. If several stores are found, the first one listed is read.
  const std::string store = testing::runTool(
      {"sh", "-c", "find \"$0\" -name cache.db | head -1", testing::testHome().toStdString()}, ok);
  // EXPECT and not ASSERT, because googletest's fatal checks return without a value and cannot be
  // used in a function that returns one.
  EXPECT_FALSE(store.empty());
  std::string dump;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // Each attempt dumps the store afresh, so an event that is written some time after the
        // command returned is still found. The wait processes events between the attempts.
        dump = testing::runTool({"sqlite3", store, ".dump"}, ok);
        return dump.find(text) != std::string::npos;
      },llog_testing::WaitLimitMs(10000)))
      << text << " not in " << dump;
  // After a wait that ran out, this is the last dump taken, so a caller's own searches still run
  // on real content.
  return dump;
}

// Records the URLs the desktop is asked to open.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // The slot is given by name and called through the meta-object, which is why the class needs
  // Q_OBJECT, a public slot called "handle" and the moc file included at the end.
  UrlCatcher() {
    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::setUrlHandler(scheme, this, "handle");
  }
  // URL handlers belong to the whole process, so they are given back here; a later test then
  // starts from the desktop's normal handling. For the same reason two catchers must not live at
  // once.
  ~UrlCatcher() override {
    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(scheme);
  }
  QList<QUrl> urls;

 public slots:
  void handle(const QUrl& url) { urls << url; }
};

// Builds a real main window for each test on top of application-wide singletons. The camera file
// is made once per suite; the settings, the current preview, the registry and the metadata cache
// are shared by all tests, so SetUp and TearDown put back what a test may have changed.
class MainWindowCommandsTest : public ::testing::Test {
 protected:
  // Each fixture derived from this one is a suite of its own and runs this again. googletest runs
  // suites one after another, so one static pointer serves them all, and the teardown deletes the
  // file in between.
  static void SetUpTestSuite() {
    synthcam::Options options;
    // Two frames at 30 fps are about 0.07 s of video, enough for previews and exports to be set
    // up. The properties test relies on the rate and expects "30".
    options.frames = 2;
    options.fps = 30.0;
    options.sceneWidth = 1024;
    camera_ = new synthcam::ScratchCameraFile("window-commands", options);
  }
  static void TearDownTestSuite() {
    delete camera_;
    camera_ = nullptr;
  }

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can count on the
    // folder and the paths set here.
    ASSERT_TRUE(scratch_.isValid());
    video_ = QString::fromStdString(camera_->Path());
    output_ = scratch_.filePath("out");
    ASSERT_TRUE(QDir().mkpath(output_));
    // The dialogs start from these folders: the video export test expects its file under output_,
    // and the open-files test expects the dialog to begin there.
    for (FolderPurpose purpose : {FolderPurpose::Import, FolderPurpose::VideoExport, FolderPurpose::PhotoExport})
      WorkspaceSettings::instance().setLastFolder(purpose, output_);
    // The setting lives in a singleton and outlasts the window. A language test leaves "de" behind
    // and a help page test other codes, so each test starts again from "en", which the expected
    // texts need.
    WorkspaceSettings::instance().setLanguage("en");
    app().setPreviewerMode(0);
    // The plug-in advertisement of the first panoramic preview stays away.
    app().setPluginMarketingAllowed(false);
    // Made after the settings above, so the window is constructed with the language and mode of
    // this test and not of the one before.
    window_ = std::make_unique<CorvanaAtelier>();
    // These tests read the queue as the commands leave it; the queue's own
    // tick (which would start the exports while a dialog runs) is the export
    // tests'.
    if (QTimer* tick = window_->exportQueueTimer()) tick->stop();
  }
  void TearDown() override {
    // The window goes first, so that the clearing below does not reach a live one. googletest
    // calls TearDown even when SetUp ended early, as on a skip without a display; the pointer is
    // then empty and reset() does nothing.
    window_.reset();
    app().setCurrentPreview(PreviewFilePath());
    app().sourceGroupManager()->clear();
    app().setPreviewerMode(0);
    // The suite shares one camera file, hence one cache key. The offset that the first preview
    // test changes in the cached metadata would otherwise still be there for the next test.
    MetadataCache::instance().clear();
  }

  // A group of one file whose key path is the file itself, so the same string serves as footage
  // path, preview name and export source. Callers check the result for null.
  std::shared_ptr<SourceGroup> registerVideo() {
    return testing::registerFootage(video_, {video_}, FootageType::kVideoNormal, scratch_.path());
  }
  // Makes a new object at each call, so two submissions of one destination are two distinct
  // records with equal paths, as two export commands would give. The source is the camera video
  // whatever the kind, since these tests look only at how the destination is handled.
  std::shared_ptr<PersistentExportParam> record(const QString& dest, int kind) {
    auto param = std::make_shared<PersistentExportParam>();
    param->filePath = video_;
    param->destFile = dest;
    param->outputDir = QFileInfo(dest).absolutePath();
    param->exportKind = kind;
    return param;
  }
  // Reads what the user sees, column 0 of each row in order. Tests compare it with pendingPaths()
  // because the list and the queue are filled together and must agree.
  QStringList taskPaths() {
    QStringList paths;
    ExportTaskModel* model = window_->exportTasksList()->model();
    for (int row = 0; row < model->rowCount(); ++row) paths << model->item(row, 0)->text();
    return paths;
  }
  // Gives the destinations in queue order. A withdrawn record would be listed too, as the flag is
  // not looked at.
  QStringList pendingPaths() {
    QStringList paths;
    for (const auto& param : Access::pending(*window_)) paths << param->destFile;
    return paths;
  }
  // An accepted video export opens two modal windows in turn: the settings, confirmed by their
  // button, and then the task list, which has to be closed before the command returns.
  static void acceptVideoDialog(ModalDriver& driver) {
    driver.on("atelier::VideoExportSettings", [](QWidget* w) { clickOk(w, "videoOkButton"); });
    driver.on("atelier::ExportTasksList", reject);
  }

  static synthcam::ScratchCameraFile* camera_;
  // googletest builds a new fixture object for each test, so each test has an empty folder of its
  // own, removed when the object goes.
  QTemporaryDir scratch_;
  QString video_;
  QString output_;
  std::unique_ptr<CorvanaAtelier> window_;
};

synthcam::ScratchCameraFile* MainWindowCommandsTest::camera_ = nullptr;

// ---- previews

// The window shown on the X display, the canvas at a small render size.
class PreviewCommandsTest : public MainWindowCommandsTest {
 protected:
  void SetUp() override {
    // Comes before the base SetUp, so without a display no window is built at all. The skip also
    // keeps the test body from running.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display for the player";
    MainWindowCommandsTest::SetUp();
    window_->resize(1280, 800);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), llog_testing::WaitLimitMs(5000)));
  }
  // Previews the request through the window and waits for the player.
  void preview(const PreviewFilePath& request) {
    // The spy is connected before the request, so a signal sent during the call itself is counted
    // as well.
    QSignalSpy prepared(window_->playerCanvas(), &PlayerCanvas::playerPrepareFinished);
    window_->OnPreviewFile(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count() >= 1; }, llog_testing::WaitLimitMs(30000)));
  }
  static PreviewFilePath requestOf(const QString& path) {
    PreviewFilePath request;
    request.paths = QStringList{path};
    // The name is what the window puts into its title and what the tests read back from
    // currentPreview(), so it is the full path.
    request.name = path;
    return request;
  }
};

TEST_F(PreviewCommandsTest, AVideoGetsTheTitleTheElidedNameAndTheStoredOffset) {
  auto group = registerVideo();
  ASSERT_NE(group, nullptr);
  auto metadata = MetadataCache::instance().getMetadata(video_, true);
  ASSERT_NE(metadata, nullptr);
  // The project's own offset: the camera's, with the first lens's centre
  // moved by one pixel.
  std::string offset = metadata->GetStoredOffset();
  // An empty offset would leave nothing to move; stopping here shows that the camera file is at
  // fault and not the preview.
  ASSERT_FALSE(offset.empty());
  const QStringList fields = QString::fromStdString(offset).split('_');
  ASSERT_GE(fields.size(), 3);
  QStringList moved = fields;
  // Three decimals, so a field of 500.25 becomes "501.250". Only this field differs; the others
  // are joined again as they were.
  moved[1] = QString::number(fields[1].toDouble() + 1.0, 'f', 3);
  const QString projectOffset = moved.join('_');
  // Guards the test itself: if both offsets were equal, the checks after the preview would pass
  // even if nothing had been applied.
  ASSERT_NE(projectOffset.toStdString(), offset);
  // Set before the preview, because the checks below expect the preview to bring the project's
  // offset into the metadata.
  group->projectSettings()->stitchingPrefs()->offset = projectOffset;
  preview(requestOf(video_));
  EXPECT_EQ(window_->windowTitle(), video_ + " - Corvana Atelier 2020");
  EXPECT_EQ(app().currentPreview().name, video_);
  const QString elided = util::Helpers::elideText(video_, window_->menuBar()->font(), 220);
  EXPECT_EQ(window_->form().action("action_no_active_project")->text(), elided);
  // The text above is compared with a second call of the same function, which proves nothing about
  // its width; this measures the result on its own in the menu bar's font.
  EXPECT_LE(window_->menuBar()->fontMetrics().horizontalAdvance(elided), 220);
  // Read through the pointer obtained before the preview: the window has to change the cached
  // object itself, not a copy of it.
  EXPECT_EQ(QString::fromStdString(metadata->GetStoredOffset()), projectOffset);
  EXPECT_EQ(QString::fromStdString(metadata->GetProjectOffset()), projectOffset);
  for (const char* name : {"action_play_pause", "action_loop_playback", "action_mark_as_trim_start"})
    EXPECT_TRUE(window_->form().action(name)->isEnabled()) << name;
}

TEST_F(PreviewCommandsTest, ACancelledExportDialogSetsThePlayerPlaying) {
  ASSERT_NE(registerVideo(), nullptr);
  preview(requestOf(video_));
  PlayerCanvas* canvas = window_->playerCanvas();
  // Paused first and waited for, so that playing at the end can come only from the cancelled
  // dialog and not from the preview that started the player.
  canvas->PauseIfPlaying();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->isPlaying(); }, llog_testing::WaitLimitMs(10000)));
  ModalDriver driver;
  // The task list has no handler here. Were it opened after the cancel, it would be recorded and
  // the comparison of the seen windows would fail.
  driver.on("atelier::VideoExportSettings", reject);
  window_->ExportFile(video_);
  EXPECT_EQ(driver.seen, QStringList({"atelier::VideoExportSettings"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return canvas->isPlaying(); }, llog_testing::WaitLimitMs(10000)));
  EXPECT_EQ(window_->pendingExportCount(), 0u);
}

TEST_F(PreviewCommandsTest, APhotoIsPreviewedWithoutAClip) {
  std::string error;
  const QString photo = testing::writeCameraPhoto(scratch_.path(), "camera.jpg", error);
  ASSERT_FALSE(photo.isEmpty()) << error;
  ASSERT_NE(testing::registerFootage(photo, {photo}, FootageType::kPhotoNormal, scratch_.path()), nullptr);
  ASSERT_NE(registerVideo(), nullptr);
  // The video comes first so that its controls are on. The checks after the photo then show that
  // the change of preview switched them off, not that they had never been enabled.
  preview(requestOf(video_));
  preview(requestOf(photo));
  EXPECT_EQ(window_->windowTitle(), photo + " - Corvana Atelier 2020");
  EXPECT_EQ(app().currentPreview().name, photo);
  // The timeline shows no clip: its trim buttons are off; so are the
  // playback actions and the audio menu.
  EXPECT_FALSE(window_->timelinePanel()->trimControls().trimLeft->isEnabled());
  EXPECT_FALSE(window_->form().action("action_play_pause")->isEnabled());
  EXPECT_FALSE(window_->form().menu(FormMenu::Audio)->isEnabled());
}

// ---- handing exports to the task list and the queue

TEST_F(MainWindowCommandsTest, ASingleExportAgainAsksAndRenamesUntilTheListTakesIt) {
  const QString dest = QDir(output_).filePath("a.mp4");
  ModalDriver driver;
  driver.on("atelier::ExportTasksList", reject);
  window_->SubmitExport(record(dest, PersistentExportParam::Video));
  EXPECT_TRUE(driver.boxTexts.isEmpty());
  EXPECT_EQ(driver.seen, QStringList({"atelier::ExportTasksList"}));
  window_->SubmitExport(record(dest, PersistentExportParam::Video));
  window_->SubmitExport(record(dest, PersistentExportParam::Video));
  const QString asked = commandMessageText(CommandMessageId::TaskExists);
  // The text is also written out here. Comparing boxes only with the function that supplies them
  // would let a changed wording pass.
  EXPECT_EQ(asked, "The task already exists! Do you want to export again?");
  // Two questions for three submissions: the first finds no rival, and the third asks once
  // although it has to be renamed twice.
  EXPECT_EQ(driver.boxTexts, QStringList({asked, asked}));
  // The copy mark is added to the name that was just tried, not counted up: the third submission
  // finds a.mp4 taken, then a(1).mp4, and ends as a(1)(1).mp4 instead of a(2).mp4.
  const QStringList expected{dest, QDir(output_).filePath("a(1).mp4"), QDir(output_).filePath("a(1)(1).mp4")};
  EXPECT_EQ(taskPaths(), expected);
  EXPECT_EQ(pendingPaths(), expected);
}

TEST_F(MainWindowCommandsTest, CancelToTheQuestionQueuesNothing) {
  const QString dest = QDir(output_).filePath("a.mp4");
  ModalDriver driver({QMessageBox::Cancel});
  driver.on("atelier::ExportTasksList", reject);
  window_->SubmitExport(record(dest, PersistentExportParam::Video));
  window_->SubmitExport(record(dest, PersistentExportParam::Video));
  // One question for two submissions, after which the list and the queue still hold the first
  // export alone.
  EXPECT_EQ(driver.boxTexts.size(), 1);
  EXPECT_EQ(taskPaths(), QStringList({dest}));
  EXPECT_EQ(window_->pendingExportCount(), 1u);
  // An empty record changes nothing.
  window_->SubmitExport(nullptr);
  EXPECT_EQ(window_->pendingExportCount(), 1u);
}

TEST_F(MainWindowCommandsTest, AFolderOutputGetsTheCopyNameWithoutSuffixAndItsFolder) {
  struct Case {
    int kind;
    bool folder;
  };
  const Case cases[] = {{PersistentExportParam::IntervalSequence, true},
                        {PersistentExportParam::BurstSequence, true},
                        {PersistentExportParam::GroupAllExposures, true},
                        {PersistentExportParam::GroupMerged, false}};
  // Every case submits one destination twice, with a driver of its own that answers Ok, and looks
  // at what became of the second record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The ".seq" ending tells the two rules apart: a folder kind loses it, "kindN.seq" becoming
    // "kindN(1)", while the merged group writes a file and keeps it, "kindN(1).seq".
    const QString dest = QDir(output_).filePath(QString("kind%1.seq").arg(c.kind));
    ModalDriver driver;
    driver.on("atelier::ExportTasksList", reject);
    window_->SubmitExport(record(dest, c.kind));
    // Kept in a variable because the submission renames the record in place, and the new paths are
    // read from it afterwards.
    auto again = record(dest, c.kind);
    window_->SubmitExport(again);
    const QString copy = QDir(output_).filePath(QString("kind%1(1)").arg(c.kind)) + (c.folder ? "" : ".seq");
    EXPECT_EQ(again->destFile, copy);
    // For a folder output the folder is itself the destination, so outputDir has to follow the
    // copy; for a file it stays the parent folder.
    EXPECT_EQ(again->outputDir, c.folder ? copy : output_);
    // The copy's folder exists as soon as the export is submitted, before anything is written to
    // it. For the file kind nothing of that name is a folder.
    EXPECT_EQ(QFileInfo(copy).isDir(), c.folder);
  }
}

TEST_F(MainWindowCommandsTest, ABatchRenamesSilentlyAndLeavesTheListClosed) {
  const QString dest = QDir(output_).filePath("b.mp4");
  const QString folder = QDir(output_).filePath("burst");
  // Has no handlers on purpose: a question or a task list would be recorded, and the batch must
  // open neither.
  ModalDriver driver;
  // The duplicates sit inside the batch itself, so each record has to be compared with those
  // submitted just before it. The null record at the end is passed over.
  window_->SubmitExportBatch({record(dest, PersistentExportParam::Video), record(dest, PersistentExportParam::Video),
                              record(folder, PersistentExportParam::BurstSequence),
                              record(folder, PersistentExportParam::BurstSequence), nullptr});
  // Gives the driver, which polls every 5 ms, several turns, so that a window opened without
  // blocking would be noticed as well.
  QTest::qWait(30);
  EXPECT_TRUE(driver.seen.isEmpty());
  const QStringList expected{dest, QDir(output_).filePath("b(1).mp4"), folder, folder + "(1)"};
  EXPECT_EQ(taskPaths(), expected);
  EXPECT_EQ(pendingPaths(), expected);
  EXPECT_TRUE(QFileInfo(folder + "(1)").isDir());
  EXPECT_FALSE(window_->exportTasksList()->isVisible());
}

// ---- the Export command

TEST_F(MainWindowCommandsTest, ExportingAVideoOpensTheVideoDialogAndAddsOneTask) {
  ASSERT_NE(registerVideo(), nullptr);
  ModalDriver driver;
  acceptVideoDialog(driver);
  window_->ExportFile(video_);
  EXPECT_EQ(driver.seen, QStringList({"atelier::VideoExportSettings", "atelier::ExportTasksList"}));
  ASSERT_EQ(window_->pendingExportCount(), 1u);
  // completeBaseName() cuts at the last dot only, so a source name with further dots keeps them in
  // the proposed output name.
  const QString base = QFileInfo(video_).completeBaseName();
  EXPECT_EQ(taskPaths(), QStringList({QDir(output_).filePath(base + ".mp4")}));
  EXPECT_EQ(Access::pending(*window_).front()->filePath, video_);
  // The same export again asks, and Ok gives the copy name.
  window_->ExportFile(video_);
  EXPECT_EQ(driver.boxTexts, QStringList({commandMessageText(CommandMessageId::TaskExists)}));
  // value(1) gives an empty string when there is no second entry, so a missing export fails the
  // comparison instead of stopping the program.
  EXPECT_EQ(pendingPaths().value(1), QDir(output_).filePath(base + "(1).mp4"));
  // Both exports recorded the click and the start, the start with the
  // file's properties (sqlite3 reads the event store).
  const std::string dump = eventStoreDumpWith("export_started");
  EXPECT_NE(dump.find("click_export"), std::string::npos);
  EXPECT_NE(dump.find(QFileInfo(video_).fileName().toStdString()), std::string::npos);
}

TEST_F(MainWindowCommandsTest, RefusedExportsShowTheirBoxAndQueueNothing) {
  // 640 by 360 is 16:9 and breaks the 2:1 rule of screen capture. The photo below is 640 by 320,
  // exactly 2:1, so its shape gives no reason to refuse it and the lack of metadata is what
  // counts.
  const QString wide = plainFile(scratch_.filePath("wide.mp4"), 640, 360, 2);
  const QString photo = plainFile(scratch_.filePath("flat.jpg"), 640, 320, 0);
  ASSERT_FALSE(wide.isEmpty());
  ASSERT_FALSE(photo.isEmpty());
  struct Case {
    QString path;
    int mode;
    CommandMessageId message;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {wide, 1, CommandMessageId::NoScreenCapture, QMessageBox::Warning},
      {photo, 0, CommandMessageId::NoExtraMetadata, QMessageBox::Warning},
  };
  EXPECT_EQ(commandMessageText(CommandMessageId::NoScreenCapture),
            "This file doesn't support screen capture\n as its aspect ratio doesn't equal 2:1.");
  EXPECT_EQ(commandMessageText(CommandMessageId::NoExtraMetadata),
            "The file can't be exported\n as it doesn't contain extra metadata!");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // The mode decides which check applies: the wide video is tried in mode 1, the photo in mode
    // 0. The last case leaves mode 0 for the rest of the test.
    app().setPreviewerMode(c.mode);
    testing::BoxAnswerer boxes;
    window_->ExportFile(c.path);
    EXPECT_EQ(boxes.texts, QStringList({commandMessageText(c.message)}));
    EXPECT_EQ(boxes.icons, QList<QMessageBox::Icon>({c.icon}));
    EXPECT_EQ(boxes.titles, QStringList({QCoreApplication::applicationName()}));
  }
  EXPECT_EQ(window_->pendingExportCount(), 0u);
  // A path that is neither a file nor a registered photo group: nothing.
  ModalDriver driver;
  window_->ExportFile(scratch_.filePath("nothing-here"));
  QTest::qWait(30);
  EXPECT_TRUE(driver.seen.isEmpty());
}

TEST_F(MainWindowCommandsTest, ARegisteredPhotoGroupOpensTheImageDialog) {
  std::string error;
  const QString folder = scratch_.filePath("hdr");
  ASSERT_TRUE(QDir().mkpath(folder));
  QStringList photos;
  for (const char* name : {"p1.jpg", "p2.jpg", "p3.jpg"}) photos << testing::writeCameraPhoto(folder, name, error);
  // A photo that could not be written comes back as an empty string, so one search of the list
  // covers all three.
  ASSERT_FALSE(photos.contains(QString())) << error;
  ASSERT_NE(testing::registerFootage(folder, photos, FootageType::kPhotoHdr, scratch_.path()), nullptr);
  ModalDriver driver;
  window_->ExportFile(folder);
  // No handler was given, so the driver records the dialog's own class and refuses it. That is
  // also why nothing is queued.
  EXPECT_EQ(driver.seen, QStringList({"atelier::ImageExportDialog"}));
  EXPECT_EQ(window_->pendingExportCount(), 0u);
}

TEST_F(MainWindowCommandsTest, ExportWithNothingSelectedTakesTheCurrentGroupsKeyPath) {
  // Nothing selected, nothing previewed, no clip: nothing happens.
  {
    ModalDriver driver;
    window_->OnExportClicked();
    QTest::qWait(30);
    EXPECT_TRUE(driver.seen.isEmpty());
  }
  ASSERT_NE(registerVideo(), nullptr);
  PreviewFilePath preview;
  preview.paths = QStringList{video_};
  preview.name = video_;
  // Sets the application's current preview directly, without the player, so the export command
  // finds its file there while the footage list has no selection.
  app().setCurrentPreview(preview);
  ModalDriver driver;
  driver.on("atelier::VideoExportSettings", reject);
  window_->OnExportClicked();
  EXPECT_EQ(driver.seen, QStringList({"atelier::VideoExportSettings"}));
  EXPECT_EQ(window_->pendingExportCount(), 0u);
}

TEST_F(MainWindowCommandsTest, OnlyPreviewableFilesAndFilledGroupsAreExported) {
  const QString photo = plainFile(scratch_.filePath("flat.jpg"), 640, 320, 0);
  ASSERT_FALSE(photo.isEmpty());
  std::string error;
  const QString cameraPhoto = testing::writeCameraPhoto(scratch_.path(), "camera.jpg", error);
  ASSERT_FALSE(cameraPhoto.isEmpty()) << error;
  const QString group = scratch_.filePath("interval");
  const QString emptyGroup = scratch_.filePath("empty-group");
  ASSERT_NE(testing::registerFootage(group, {cameraPhoto}, FootageType::kPhotoInterval, scratch_.path()), nullptr);
  // Registered under its path but without a file in it, which differs from a path the registry
  // does not know. Both must be left out.
  auto empty = std::make_shared<SourceGroup>();
  app().sourceGroupManager()->addSourceGroup(emptyGroup, empty);
  // Three of the six are dropped: the photo without metadata, the missing file and the empty
  // group. The rest keep their order. The video and the camera photo are not registered here, so
  // single files are judged by themselves, not by the registry.
  EXPECT_EQ(window_->GetFiles2Export({photo, video_, scratch_.filePath("missing.mp4"), group, cameraPhoto, emptyGroup}),
            QStringList({video_, group, cameraPhoto}));
}

TEST_F(PreviewCommandsTest, OneSelectedFileGoesToItsOwnExport) {
  auto video = registerVideo();
  ASSERT_NE(video, nullptr);
  FootageListPanel* list = window_->footageListPanel();
  {
    // The list previews the first footage it gets.
    ModalDriver driver;
    // The driver above stands by for this call, since a dialog opened by the first preview would
    // otherwise block it with nobody to answer.
    list->addSourceGroups({video});
  }
  list->selectAll();
  ASSERT_EQ(list->selectedFiles(), QStringList({video_}));
  ModalDriver driver;
  driver.on("atelier::VideoExportSettings", reject);
  window_->OnExportClicked();
  // The filter keeps only names that contain "Export", so other windows that the preview may open
  // do not disturb the comparison. An export task list would still show up.
  EXPECT_EQ(driver.seen.filter("Export"), QStringList({"atelier::VideoExportSettings"}));
}

TEST_F(MainWindowCommandsTest, ACancelledBatchDialogGivesNoParameters) {
  ModalDriver driver;
  driver.on("atelier::BatchExportDialog", reject);
  // Null tells the caller that the dialog was refused, for chosen files here and for clips in the
  // next call.
  EXPECT_EQ(window_->RunBatchExportDialog({video_}), nullptr);
  EXPECT_EQ(window_->RunClipBatchExportDialog(1), nullptr);
  EXPECT_EQ(driver.seen, QStringList({"atelier::BatchExportDialog", "atelier::BatchExportDialog"}));
}

TEST_F(MainWindowCommandsTest, ALensChangeReloadsBehindTheBusyCoverAndEnds) {
  ASSERT_NE(registerVideo(), nullptr);
  PreviewFilePath preview;
  preview.paths = QStringList{video_};
  preview.name = video_;
  app().setCurrentPreview(preview);
  window_->onLensCombinationChanged(true);
  // The reloader is a child of the window while it works, so finding it shows that the reload has
  // begun, and its disappearance below is what marks the end.
  auto* reloader = window_->findChild<MetadataReloaderThread*>();
  ASSERT_NE(reloader, nullptr);
  QSignalSpy started(reloader, &MetadataReloaderThread::reloadStarted);
  QSignalSpy finished(reloader, &MetadataReloaderThread::reloadFinished);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->findChild<MetadataReloaderThread*>() == nullptr; }, llog_testing::WaitLimitMs(30000)));
  EXPECT_EQ(started.count(), 1);
  EXPECT_EQ(finished.count(), 1);
  // The cover came and went.
  EXPECT_NE(window_->findChild<SemiTransparentOverlay*>(), nullptr);
  EXPECT_FALSE(window_->isBusy());
}

// ---- cancelled tasks and progress

TEST_F(MainWindowCommandsTest, ADestinationRunningAndQueuedIsCancelledAndFlagged) {
  const QString dest = QDir(output_).filePath("c.mp4");
  const QString other = QDir(output_).filePath("d.mp4");
  // These exporters are never started. They are there to receive the cancel request, and the test
  // stays their owner.
  auto running = std::make_unique<RunnableExporter>(nullptr, record(dest, PersistentExportParam::Video));
  auto untouched = std::make_unique<RunnableExporter>(nullptr, record(other, PersistentExportParam::Video));
  Access::running(*window_)[dest] = running.get();
  Access::running(*window_)[other] = untouched.get();
  auto queued = record(dest, PersistentExportParam::Video);
  auto otherQueued = record(other, PersistentExportParam::Video);
  // Differs from the cancelled path in one capital letter: destinations are compared exactly, as
  // on a file system that tells "C.mp4" from "c.mp4".
  auto caseDiffers = record(QDir(output_).filePath("C.mp4"), PersistentExportParam::Video);
  Access::pending(*window_) = {queued, otherQueued, caseDiffers};
  window_->OnTaskCanceled({dest});
  EXPECT_TRUE(running->isCancelled());
  EXPECT_FALSE(untouched->isCancelled());
  // The record is shared with the queue, so the flag set through the window is visible on the
  // test's own pointer.
  EXPECT_TRUE(queued->withdrawn);
  EXPECT_FALSE(otherQueued->withdrawn);
  EXPECT_FALSE(caseDiffers->withdrawn);
  // The exporters are destroyed at the end of this body, before TearDown destroys the window, so
  // the map must let go of them first.
  Access::running(*window_).clear();
}

TEST_F(MainWindowCommandsTest, ProgressOf100HidesTheTaskbarIndicatorAndLessShowsIt) {
  // The indicator does not exist until the first progress report makes it.
  EXPECT_EQ(window_->taskbarProgress(), nullptr);
  struct Step {
    int percentage;
    bool visible;
  };
  // The steps are a sequence, not separate cases: 40 shows the indicator, 100 hides it, 20 must
  // bring the hidden one back, and 130 hides it again with its value held at 100.
  for (const Step& s : {Step{40, true}, Step{100, false}, Step{20, true}, Step{130, false}}) {
    window_->OnExportProgressChanged(2, 3, s.percentage);
    ASSERT_NE(window_->taskbarProgress(), nullptr);
    EXPECT_EQ(window_->taskbarProgress()->isVisible(), s.visible) << s.percentage;
    EXPECT_EQ(window_->taskbarProgress()->value(), std::min(s.percentage, 100));
  }
  EXPECT_EQ(window_->taskbarProgress()->minimum(), 0);
  EXPECT_EQ(window_->taskbarProgress()->maximum(), 100);
}

TEST_F(MainWindowCommandsTest, TheTaskListShownAlreadyIsRaisedNotRunAgain) {
  window_->show();
  // Shown without exec(), so the list is open but not modal when the command arrives. A second,
  // modal run would be caught by the driver and recorded.
  window_->exportTasksList()->show();
  ModalDriver driver;
  window_->OnViewTaskLists();
  EXPECT_TRUE(driver.seen.isEmpty());
  EXPECT_TRUE(window_->exportTasksList()->isVisible());
  window_->exportTasksList()->hide();
}

// ---- the File menu

TEST_F(MainWindowCommandsTest, TheFileMenuFollowsTheSelectionOrThePreview) {
  const MainWindowForm& form = window_->form();
  QAction* exportAction = form.action("action_export");
  QAction* properties = form.action("action_file_properties");
  QAction* batch = form.action("action_batch_exporting");
  // Called directly, as the opening menu would do. The states are worked out at this moment and do
  // not follow later changes until the next call.
  window_->OnFileAboutToShow();
  EXPECT_FALSE(exportAction->isEnabled());
  EXPECT_FALSE(properties->isEnabled());
  EXPECT_FALSE(batch->isEnabled());

  const QString photo = plainFile(scratch_.filePath("flat.jpg"), 640, 320, 0);
  ASSERT_FALSE(photo.isEmpty());
  const QString folder = scratch_.filePath("interval");
  struct Case {
    QString previewed;
    bool exportOn;
    bool propertiesOn;
  };
  // Covers three outcomes: a camera video allows both commands, a photo without metadata has
  // properties but no export, and a folder can be exported but has no file properties. Batch
  // export stays off throughout, since nothing is selected.
  const Case cases[] = {{video_, true, true}, {photo, false, true}, {folder, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.previewed.toStdString());
    PreviewFilePath preview;
    preview.name = c.previewed;
    app().setCurrentPreview(preview);
    window_->OnFileAboutToShow();
    EXPECT_EQ(exportAction->isEnabled(), c.exportOn);
    EXPECT_EQ(properties->isEnabled(), c.propertiesOn);
    EXPECT_FALSE(batch->isEnabled());
  }
}

TEST_F(PreviewCommandsTest, TwoSelectedItemsEnableBatchExportAndAFolderExport) {
  std::string error;
  const QString photo = testing::writeCameraPhoto(scratch_.path(), "camera.jpg", error);
  ASSERT_FALSE(photo.isEmpty()) << error;
  const QString folder = scratch_.filePath("interval");
  auto video = registerVideo();
  auto group = testing::registerFootage(folder, {photo}, FootageType::kPhotoInterval, scratch_.path());
  ASSERT_NE(video, nullptr);
  ASSERT_NE(group, nullptr);
  FootageListPanel* list = window_->footageListPanel();
  // The list previews the first footage it gets.
  ModalDriver driver;
  // One item first: a selected folder must enable the single export and nothing else, before the
  // second item makes it a batch.
  list->addSourceGroups({group});
  list->selectAll();
  ASSERT_EQ(list->selectedFiles(), QStringList({folder}));
  window_->OnFileAboutToShow();
  const MainWindowForm& form = window_->form();
  EXPECT_TRUE(form.action("action_export")->isEnabled());
  EXPECT_FALSE(form.action("action_file_properties")->isEnabled());
  EXPECT_FALSE(form.action("action_batch_exporting")->isEnabled());
  list->addSourceGroups({video});
  // Selected again, because the item added just now is not part of the earlier selection.
  list->selectAll();
  ASSERT_EQ(list->selectedFiles().size(), 2);
  // The actions still show the state for one item; they change when the menu is about to open
  // again.
  window_->OnFileAboutToShow();
  EXPECT_TRUE(form.action("action_batch_exporting")->isEnabled());
}

// ---- open, properties, save

TEST_F(PreviewCommandsTest, TheOpenFilesDialogsFolderBecomesTheLastVisitedOne) {
  const QString folder = scratch_.filePath("camera");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = QDir(folder).filePath(QFileInfo(video_).fileName());
  // The copy lies in a folder other than output_, where SetUp pointed the setting, so the new last
  // visited folder can be told from the old one.
  ASSERT_TRUE(QFile::copy(video_, file));
  QString caption;
  QString startFolder;
  {
    ModalDriver driver;
    driver.on("QFileDialog", [&](QWidget* w) {
      auto* dialog = static_cast<QFileDialog*>(w);
      caption = dialog->windowTitle();
      startFolder = dialog->directory().absolutePath();
      dialog->selectFile(file);
      // accept() is protected in QFileDialog, so it is called by name through the meta-object.
      QMetaObject::invokeMethod(dialog, "accept");
    });
    // The import goes on after the file dialog has closed, and refusing its progress window would
    // cut it short. The driver therefore also stays alive until the file has arrived in the list.
    driver.ignore("atelier::ImportProgressDialog");
    window_->OnOpenFile();
    EXPECT_EQ(driver.seen, QStringList({"QFileDialog"}));
    // The chosen file is imported.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->footageListPanel()->containsFile(file); }, llog_testing::WaitLimitMs(30000)));
  }
  EXPECT_EQ(caption, "Open Files");
  EXPECT_EQ(startFolder, QDir(output_).absolutePath());
  EXPECT_EQ(WorkspaceSettings::instance().lastVisitDir(), QFileInfo(folder).absoluteFilePath());
  // A cancelled dialog keeps the folder.
  for (void (CorvanaAtelier::*command)() : {&CorvanaAtelier::OnOpenFile, &CorvanaAtelier::OnOpenFolder}) {
    ModalDriver cancel;
    cancel.on("QFileDialog", reject);
    (window_.get()->*command)();
    EXPECT_EQ(cancel.seen, QStringList({"QFileDialog"}));
  }
  EXPECT_EQ(WorkspaceSettings::instance().lastVisitDir(), QFileInfo(folder).absoluteFilePath());
}

TEST_F(MainWindowCommandsTest, TheOpenFolderAnswerIsTheNewLastVisitedFolder) {
  const QString folder = scratch_.filePath("interval");
  ASSERT_TRUE(QDir().mkpath(folder));
  QString caption;
  ModalDriver driver;
  driver.on("QFileDialog", [&](QWidget* w) {
    auto* dialog = static_cast<QFileDialog*>(w);
    caption = dialog->windowTitle();
    // Entering the folder and also selecting it makes the answer the folder itself, not an entry
    // inside it.
    dialog->setDirectory(folder);
    dialog->selectFile(folder);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  window_->OnOpenFolder();
  EXPECT_EQ(caption, "Open Folder");
  // Both sides go through QDir, so a trailing slash in the stored setting makes no difference.
  EXPECT_EQ(QDir(WorkspaceSettings::instance().lastVisitDir()).absolutePath(), QDir(folder).absolutePath());
}

TEST_F(MainWindowCommandsTest, SaveReportsInTheStatusBarAndAFailedSaveKeepsTheOldFile) {
  auto group = registerVideo();
  ASSERT_NE(group, nullptr);
  PreviewFilePath preview;
  preview.paths = QStringList{video_};
  preview.name = video_;
  app().setCurrentPreview(preview);
  // A marker, not a usable offset. It can be found again in the file, and "second" below can be
  // told from it.
  group->projectSettings()->stitchingPrefs()->offset = "first";
  window_->OnSaveChanges();
  EXPECT_EQ(window_->statusBar()->currentMessage(), video_ + " saved");
  EXPECT_EQ(window_->windowTitle(), video_ + " - Corvana Atelier 2020");
  const QString file = util::PathResolver::getProjectFileFor(video_);
  ASSERT_TRUE(QFileInfo(file).isFile());
  // The bytes of the good save, against which the file is compared after the failed one.
  const QByteArray saved = testing::readFile(file);
  // Read back by the project reader.
  auto reread = ProjectSettings::Load(*group, file);
  ASSERT_NE(reread, nullptr);
  EXPECT_EQ(reread->stitchingPrefs()->offset, "first");

  // The project folder that can take no new file (for root an immutable
  // folder; otherwise one without write permission).
  const QString folder = QFileInfo(file).absolutePath();
  bool ok = false;
  // Permission bits do not stop root, so under root the folder is made immutable instead. Both
  // ways leave the old file itself writable: a save that overwrote it in place would succeed, and
  // the failure expected here comes from the attempt to make a new file beside it.
  const bool root = geteuid() == 0;
  if (root)
    testing::runTool({"chattr", "+i", folder.toStdString()}, ok);
  else
    ok = QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  ASSERT_TRUE(ok) << "cannot make the project folder read-only";
  group->projectSettings()->stitchingPrefs()->offset = "second";
  // Clears the name from the title, so that the last check can show that a failed save does not
  // put it back.
  window_->UpdateWindowTitle(QString());
  window_->OnSaveChanges();
  // Message and bytes are taken now but compared after the folder has been unlocked. No fatal
  // check stands in between, so the test cannot end with the folder still locked.
  const QString message = window_->statusBar()->currentMessage();
  const QByteArray after = testing::readFile(file);
  if (root)
    testing::runTool({"chattr", "-i", folder.toStdString()}, ok);
  else
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(message, "Failed to save project for " + video_);
  EXPECT_EQ(after, saved);
  EXPECT_EQ(window_->windowTitle(), "Corvana Atelier 2020");
}

// ---- the properties and About dialogs

TEST(PropertiesDialogTest, SizesAreShownInKiloMegaOrGigabytes) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  // The middle rows fix the borders: 512 / 1024 is 0.50, 2^20 bytes already count as megabytes,
  // exactly 2^30 is still shown as 1024.00MB, and 3 * 2^29, which is 1.5 * 2^30, is past the
  // border and becomes 1.50GB.
  const Case cases[] = {{512, "0.50KB"},
                        {1 << 20, "1.00MB"},
                        {int64_t(1) << 30, "1024.00MB"},
                        {int64_t(3) << 29, "1.50GB"},
                        {0, "0.00KB"}};
  for (const Case& c : cases) EXPECT_EQ(PropertiesDialog::sizeText(c.bytes), c.text) << c.bytes;
}

TEST_F(MainWindowCommandsTest, ThePropertiesOfAVideoAPhotoAndAFileWithoutCamera) {
  const QString small = scratch_.filePath("small.jpg");
  // 512 bytes that are no picture despite the name. Size and name can still be shown, while the
  // camera fields fall back to "Unknown" and the rates to "0".
  ASSERT_TRUE(testing::writeFile(small, QByteArray(512, 'x')));
  const QString photo = plainFile(scratch_.filePath("flat.jpg"), 640, 320, 0);
  ASSERT_FALSE(photo.isEmpty());
  struct Fields {
    QString fileName, fileSize, fileResolution, cameraModel, frameRate, bitrate, serialNumber, firmware;
  };
  // Copies the texts out, so that the values outlive the dialog. The modal run below needs this,
  // as its checks come after the dialog has closed.
  auto read = [](QWidget& dialog) {
    auto text = [&](const char* name) { return child<QLineEdit>(dialog, name)->text(); };
    return Fields{text("fileName"),  text("fileSize"), text("fileResolution"), text("cameraModel"),
                  text("frameRate"), text("bitrate"),  text("serialNumber"),   text("firmware")};
  };
  {
    PropertiesDialog dialog(small);
    const Fields f = read(dialog);
    EXPECT_EQ(f.fileName, "small.jpg");
    EXPECT_EQ(f.fileSize, "0.50KB");
    EXPECT_EQ(f.cameraModel, "Unknown");
    EXPECT_EQ(f.serialNumber, "Unknown");
    EXPECT_EQ(f.firmware, "Unknown");
    EXPECT_EQ(f.frameRate, "0");
    EXPECT_EQ(f.bitrate, "0");
    EXPECT_EQ(dialog.windowTitle(), "File Properties");
    EXPECT_EQ(dialog.objectName(), "propertiesDialog");
    EXPECT_EQ(dialog.minimumWidth(), 340);
    EXPECT_EQ(dialog.height(), 230);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
  }
  {
    // The creation field is the modification time; a missing file leaves
    // name, size and time empty.
    PropertiesDialog dialog(scratch_.filePath("missing.jpg"));
    EXPECT_TRUE(child<QLineEdit>(dialog, "fileName")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>(dialog, "fileSize")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>(dialog, "creationTime")->text().isEmpty());
    PropertiesDialog present(photo);
    EXPECT_EQ(child<QLineEdit>(present, "creationTime")->text(),
              QFileInfo(photo).lastModified().toString("yyyy-MM-dd hh:mm:ss"));
  }
  // The camera video through the window's command: run modally, OK closes.
  auto metadata = MetadataCache::instance().getMetadata(video_, true);
  ASSERT_NE(metadata, nullptr);
  ASSERT_TRUE(metadata->IsVideo());
  Fields video;
  ModalDriver driver;
  driver.on("atelier::PropertiesDialog", [&](QWidget* w) {
    video = read(*w);
    // Every value fits its field (these are short enough), shows from its
    // start and whole in its tip.
    for (QLineEdit* edit : w->findChildren<QLineEdit*>()) {
      // Position 0 shows the beginning of a value that is too long for its field; with the cursor
      // at the end, the field would scroll and hide it.
      EXPECT_EQ(edit->cursorPosition(), 0) << edit->objectName().toStdString();
      EXPECT_EQ(edit->toolTip(), edit->text()) << edit->objectName().toStdString();
      EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(edit->text()) + 4)
          << edit->objectName().toStdString() << " cuts \"" << edit->text().toStdString() << "\"";
    }
    w->grab().save(QDir::current().filePath("properties_dialog.png"));  // for a person to look at
    clickOk(w, "propertiesOk");
  });
  window_->OnFileProperties(video_);
  EXPECT_EQ(driver.seen, QStringList({"atelier::PropertiesDialog"}));
  EXPECT_EQ(video.fileName, QFileInfo(video_).fileName());
  EXPECT_EQ(video.frameRate, "30");
  // Decimal megabits, not steps of 1024: a rate of 12 345 678 bits per second reads "12.35Mbps".
  const double mbps = util::Helpers::getFileBitrate(video_) / 1000.0 / 1000.0;
  EXPECT_EQ(video.bitrate, QString::asprintf("%.2fMbps", mbps));
  const auto info = metadata->GetAssetInfo();
  ASSERT_NE(info, nullptr);
  // A missing width or height is expected to show as 0, the same fallback as in the dialog's text.
  EXPECT_EQ(video.fileResolution, QString("%1x%2").arg(info->width.value_or(0)).arg(info->height.value_or(0)));
  EXPECT_EQ(video.cameraModel.isEmpty(), false);
  EXPECT_NE(video.cameraModel, "Unknown");
}

TEST_F(MainWindowCommandsTest, TheAboutBoxShowsVersionBuildStampAndRevision) {
  EXPECT_EQ(AboutAtelier::buildStampText("Sep 14 2020", "21:51:21", 86), "Build at: Sep 14 2020 21:51:21(Build 86)");
  QMap<QString, QString> labels;
  QString title;
  ModalDriver driver;
  driver.on("atelier::AboutAtelier", [&](QWidget* w) {
    title = w->windowTitle();
    // Collected by object name. Labels without a name share the empty key and overwrite one
    // another, which does no harm as that key is not read.
    for (QLabel* label : w->findChildren<QLabel*>()) labels[label->objectName()] = label->text();
    w->grab().save(QDir::current().filePath("about_dialog.png"));  // for a person to look at
    reject(w);
  });
  window_->OnAboutAtelier();
  EXPECT_EQ(driver.seen, QStringList({"atelier::AboutAtelier"}));
  EXPECT_EQ(title, "About");
  EXPECT_EQ(labels.value("versionLabel"), "Version: 3.5.1");
  EXPECT_EQ(labels.value("product_application_label"), "Corvana Atelier 2020");
  EXPECT_TRUE(QRegularExpression("^Commit: [0-9a-f]{40}$").match(labels.value("commitLabel")).hasMatch())
      << labels.value("commitLabel").toStdString();
  // The day may be padded with a space, as the compiler's date macro does for days below 10, "Sep
  // 4 2020"; hence a space or a digit in its first place.
  EXPECT_TRUE(QRegularExpression(R"(^Build at: [A-Z][a-z]{2} [ 0-9]\d \d{4} \d\d:\d\d:\d\d\(Build \d+\)$)")
                  .match(labels.value("buildTimeLabel"))
                  .hasMatch())
      << labels.value("buildTimeLabel").toStdString();
  EXPECT_FALSE(labels.value("copyright_label").isEmpty());
}

// ---- exit, undo, toggles

TEST_F(MainWindowCommandsTest, ExitSetsCodeZeroAndClosesTheWindow) {
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), llog_testing::WaitLimitMs(5000)));
  // Any value other than 0 would do: it shows that the command sets the code and does not just
  // leave the initial one.
  window_->setExitCode(7);
  window_->OnExitProgram();
  EXPECT_EQ(window_->exitCode(), 0);
  EXPECT_FALSE(window_->isVisible());
  takeQuitRequest();
}

TEST_F(MainWindowCommandsTest, UndoAndRedoActOnlyWhenTheStackCan) {
  QUndoStack* stack = window_->undoStack();
  ASSERT_NE(stack, nullptr);
  // The stack is still empty, so both calls must pass without effect.
  window_->OnUndo();
  window_->OnRedo();
  int value = 0;
  struct Step : QUndoCommand {
    explicit Step(int* v) : v_(v) {}
    void redo() override { ++*v_; }
    void undo() override { --*v_; }
    int* v_;
  };
  // push() runs redo() at once, which makes the value 1, and the stack takes ownership of the
  // command. From here the value goes 0, 0, 1, 1: every second call finds nothing left to undo or
  // redo.
  stack->push(new Step(&value));
  ASSERT_EQ(value, 1);
  window_->OnUndo();
  EXPECT_EQ(value, 0);
  window_->OnUndo();
  EXPECT_EQ(value, 0);
  window_->OnRedo();
  EXPECT_EQ(value, 1);
  window_->OnRedo();
  EXPECT_EQ(value, 1);
}

TEST_F(MainWindowCommandsTest, TheStatusBarAndPanelTogglesAndLoopPlayback) {
  // A child of a hidden window never counts as visible, so the checks of the panels need the
  // window on the screen.
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), llog_testing::WaitLimitMs(5000)));
  struct Toggle {
    std::function<void(bool)> slot;
    QWidget* widget;
  };
  const Toggle toggles[] = {
      {[this](bool on) { window_->OnShowStatusBar(on); }, window_->statusBar()},
      {[this](bool on) { window_->OnFootageListToggle(on); }, window_->footageListPanel()},
      {[this](bool on) { window_->OnTimelineToggle(on); }, window_->timelinePanel()},
      {[this](bool on) { window_->OnStitchingSettingsToggle(on); }, window_->stitchingControlPanel()},
  };
  for (const Toggle& t : toggles) {
    SCOPED_TRACE(t.widget->metaObject()->className());
    // Off first, since the panel may be visible already; the later change to on is then a real
    // one.
    t.slot(false);
    EXPECT_FALSE(t.widget->isVisible());
    t.slot(true);
    EXPECT_TRUE(t.widget->isVisible());
  }
  // Ends with true, so both directions are seen whatever value was stored before.
  for (bool on : {false, true}) {
    window_->OnLoopPlayback(on);
    EXPECT_EQ(WorkspaceSettings::instance().loopPlayback(), on);
  }
}

// ---- language and help pages

class LanguageSwitchTest : public MainWindowCommandsTest {
 protected:
  void SetUp() override {
    MainWindowCommandsTest::SetUp();
    ASSERT_NE(window_->languageGroup(), nullptr);
    QAction* english = languageAction("en");
    ASSERT_NE(english, nullptr);
    // setChecked() does not emit triggered(), so the starting state is set without the restart
    // question being asked.
    english->setChecked(true);
  }
  // Gives null for a code that the menu does not offer; the tests that use the result directly
  // rely on "en" and "de" being there.
  QAction* languageAction(const QString& code) {
    for (QAction* action : window_->languageGroup()->actions())
      if (action->data().toString() == code) return action;
    return nullptr;
  }
  QString checkedCode() {
    QAction* checked = window_->languageGroup()->checkedAction();
    return checked != nullptr ? checked->data().toString() : QString();
  }
};

TEST_F(LanguageSwitchTest, TheLanguageInUseAsksNothing) {
  ModalDriver driver;
  window_->OnLanguageTriggered(languageAction("en"));
  QTest::qWait(30);
  EXPECT_TRUE(driver.seen.isEmpty());
  EXPECT_EQ(window_->exitCode(), 0);
}

TEST_F(LanguageSwitchTest, NoMovesTheCheckMarkBackAndKeepsTheSetting) {
  window_->show();
  QAction* german = languageAction("de");
  ASSERT_NE(german, nullptr);
  // Chosen in the Languages menu: the group checks it and asks the window.
  ModalDriver driver({QMessageBox::No});
  // trigger() checks the German entry before the window hears of it, so a refusal has to move the
  // mark back actively. Calling the slot alone would not show that.
  german->trigger();
  EXPECT_EQ(driver.boxTexts,
            QStringList({"You must restart Corvana Atelier to switch to the new language.\nDo you want to restart now?"}));
  EXPECT_EQ(WorkspaceSettings::instance().language(), "en");
  EXPECT_EQ(checkedCode(), "en");
  EXPECT_EQ(window_->exitCode(), 0);
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(LanguageSwitchTest, YesStoresTheCodeAndClosesWithTheRestartCode) {
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), llog_testing::WaitLimitMs(5000)));
  ModalDriver driver({QMessageBox::Yes});
  languageAction("de")->trigger();
  EXPECT_EQ(driver.boxTexts.size(), 1);
  EXPECT_EQ(WorkspaceSettings::instance().language(), "de");
  EXPECT_EQ(window_->exitCode(), 42);
  EXPECT_FALSE(window_->isVisible());
  // Closing also gives up the task list, and the accessor then returns null. The refused closing
  // in the next test has to leave it in place.
  EXPECT_EQ(window_->exportTasksList(), nullptr);
  takeQuitRequest();
  // "language_changed" with the new code, in the event store (sqlite3).
  const std::string dump = eventStoreDumpWith("language_changed");
  EXPECT_NE(dump.find(R"("language_name":"de")"), std::string::npos) << dump;
}

TEST_F(LanguageSwitchTest, AClosingRefusedKeepsTheWindowAndItsTaskList) {
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), llog_testing::WaitLimitMs(5000)));
  // A running export makes the close handler ask; No keeps the window.
  const QString dest = QDir(output_).filePath("running.mp4");
  auto running = std::make_unique<RunnableExporter>(nullptr, record(dest, PersistentExportParam::Video));
  Access::running(*window_)[dest] = running.get();
  // Two questions in a row: Yes agrees to the restart, and No answers the one about the running
  // export that closing raises.
  ModalDriver driver({QMessageBox::Yes, QMessageBox::No});
  languageAction("de")->trigger();
  // Cleared before the checks, so that none of them can leave the window with a pointer to an
  // exporter that is about to be destroyed.
  Access::running(*window_).clear();
  EXPECT_EQ(driver.boxTexts.size(), 2);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_NE(window_->exportTasksList(), nullptr);
  EXPECT_FALSE(running->isCancelled());
}

class HelpPagesTest : public MainWindowCommandsTest {
 protected:
  // The hosts are read from the environment, so these tests set names of their own and can compare
  // whole addresses.
  void SetUp() override {
    MainWindowCommandsTest::SetUp();
    qputenv("ATELIER_SUPPORT_HOST", "support.example.test");
    qputenv("ATELIER_WEBSITE_HOST", "www.example.test");
  }
  void TearDown() override {
    qunsetenv("ATELIER_SUPPORT_HOST");
    qunsetenv("ATELIER_WEBSITE_HOST");
    // The base teardown runs last, after the variables are gone, so later suites do not inherit
    // the hosts.
    MainWindowCommandsTest::TearDown();
  }
};

TEST_F(HelpPagesTest, TheTutorialAndFaqPagesFollowTheLanguage) {
  const QString tutorial = "https://support.example.test/support/supportcourse?post_id=%1&activity=corva";
  struct Case {
    const char* language;
    std::function<void(CorvanaAtelier&)> command;
    QString url;
  };
  // The tutorial has two pages: "zh_TW" and "zh_CN" lead to 11137, while plain "zh" goes with the
  // others to 11139, so the whole code is compared and not its first part. The FAQ keeps one page
  // and passes the code on as locale.
  const Case cases[] = {
      {"zh_TW", [](CorvanaAtelier& w) { w.OnWideroamTutorial(); }, tutorial.arg(11137)},
      {"zh_CN", [](CorvanaAtelier& w) { w.OnWideroamTutorial(); }, tutorial.arg(11137)},
      {"zh", [](CorvanaAtelier& w) { w.OnWideroamTutorial(); }, tutorial.arg(11139)},
      {"en", [](CorvanaAtelier& w) { w.OnWideroamTutorial(); }, tutorial.arg(11139)},
      {"en", [](CorvanaAtelier& w) { w.onUserFAQ(); },
       "https://support.example.test/support/supportcourse?post_id=18191&locale=en"},
      {"zh_CN", [](CorvanaAtelier& w) { w.onUserFAQ(); },
       "https://support.example.test/support/supportcourse?post_id=18191&locale=zh_CN"},
      {"en", [](CorvanaAtelier& w) { w.OnCorvanaWebsite(); }, "http://www.example.test/"},
      {"en", [](CorvanaAtelier& w) { w.OnFeedback(); }, "http://www.example.test/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    WorkspaceSettings::instance().setLanguage(c.language);
    // A new catcher for each case starts with an empty list, so exactly one opened address can be
    // required.
    UrlCatcher catcher;
    c.command(*window_);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.first().toString(), c.url);
  }
}

TEST_F(HelpPagesTest, WithoutAHostThePageIsNotConfiguredAndNothingOpens) {
  // Set to empty rather than removed: an empty host has to count as none at all, or an address
  // without a host would be opened.
  qputenv("ATELIER_SUPPORT_HOST", "");
  qputenv("ATELIER_WEBSITE_HOST", "");
  for (auto command : {&CorvanaAtelier::OnWideroamTutorial, &CorvanaAtelier::onUserFAQ,
                       &CorvanaAtelier::OnCorvanaWebsite, &CorvanaAtelier::OnFeedback}) {
    UrlCatcher catcher;
    testing::BoxAnswerer boxes;
    (window_.get()->*command)();
    EXPECT_TRUE(catcher.urls.isEmpty());
    EXPECT_EQ(boxes.texts, QStringList({"This page is not configured in this build."}));
  }
}

TEST_F(HelpPagesTest, TheLogFolderOpensInTheFileBrowser) {
  // The folder the program logs into (made by its first log line).
  const QString folder = QStandardPaths::standardLocations(QStandardPaths::AppLocalDataLocation).first();
  // Only the "log" folder inside is created here, yet the address expected below is that of its
  // parent, which is what the command opens.
  ASSERT_TRUE(QDir().mkpath(QDir(folder).filePath("log")));
  UrlCatcher catcher;
  window_->OnOpenLogDirectory();
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls.first().toString(), QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()).toString());
}

}  // namespace
}  // namespace atelier

#include "main_window_commands_test.moc"
