// The application object: toast requests and their filter, the current
// preview with the state it owns, the project it leads to, the file-open
// event and the host identifier. The test program's application object is
// an AtelierApplication (made by the test main through the hook below).
#include "app/atelier_application.h"

#include <QFile>
#include <QFileOpenEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "app/custom_event_handler.h"
#include "app/custom_events.h"
#include "atelier_testing/test_support.h"
#include "meta_data/metadata_cache.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "utilities/path_resolver.h"
#include "widgets/toast_widget.h"
#include "llog_testing/wait_limit.h"

QApplication* atelier::testing::createTestApplication(int& argc, char** argv) {
  return new atelier::AtelierApplication(argc, argv);
}

namespace atelier {
namespace {

// A stand-in main window: what the real one does with toasts (its event
// filter, its ShowToast slot showing a toast widget).
class ToastWindow : public QWidget {
  Q_OBJECT

 public:
  ToastWindow() {
    resize(640, 360);
    installEventFilter(new CustomEventHandler(this));
  }
  QStringList shown;
  QList<Qt::HANDLE> threads;
  int dialogEvents = 0;

 public slots:
  void ShowToast(const QString& text, int durationMs) {
    shown << text;
    threads << QThread::currentThreadId();
    (new ToastWidget(this))->showText(text, durationMs);
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == DialogRequestEvent::kType) ++dialogEvents;
    return QWidget::event(e);
  }
};

// Counts the toast events Qt delivers to any object.
class ToastEventCounter : public QObject {
 public:
  ToastEventCounter() { qApp->installEventFilter(this); }
  ~ToastEventCounter() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == ToastRequestEvent::kType) ++count;
    return false;
  }
  int count = 0;
};

AtelierApplication& app() { return *AtelierApplication::instance(); }

QList<ToastWidget*> toastsOf(QWidget& window) { return window.findChildren<ToastWidget*>(); }

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(AtelierApplication::instance(), nullptr);
    app().setMainWindow(nullptr);
    app().setCurrentPreview(PreviewFilePath{});
    app().sourceGroupManager()->clear();
  }
  void TearDown() override { app().setMainWindow(nullptr); }
};

TEST_F(ApplicationTest, StartsWithTheDocumentedState) {
  EXPECT_EQ(app().mainWindow(), nullptr);
  EXPECT_TRUE(app().selectedKeyFrames().isEmpty());
  EXPECT_TRUE(app().copiedKeyFrame().isEmpty());
  EXPECT_EQ(app().previewerMode(), 0);
  EXPECT_EQ(app().currentPreviewType(), 0);
  EXPECT_EQ(app().currentFootageFilter(), 0);
  EXPECT_TRUE(app().pluginMarketingAllowed());
  EXPECT_TRUE(app().hardwareDecodingErrorDialogAllowed());
  ASSERT_NE(app().sourceGroupManager(), nullptr);
}

TEST_F(ApplicationTest, OnlyKindZeroToastsToARegisteredWindowArePosted) {
  ToastEventCounter counter;
  ToastWindow window;
  window.show();
  // No window registered yet: the request has no receiver.
  app().showToast({0, "before the window", 1000});
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.count, 0);

  app().setMainWindow(&window);
  app().showToast({1, "kind one", 1000});
  app().showToast({-1, "kind minus one", 1000});
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.count, 0);
  EXPECT_TRUE(window.shown.isEmpty());
  EXPECT_TRUE(toastsOf(window).isEmpty());

  app().showToast({0, "shown", 1000});
  QTRY_COMPARE_WITH_TIMEOUT(window.shown, QStringList{"shown"}, llog_testing::WaitLimitMs(5000));
  EXPECT_EQ(counter.count, 1);
}

TEST_F(ApplicationTest, AToastFromAWorkerThreadIsShownOnTheWindowByTheGuiThread) {
  ToastWindow window;
  window.show();
  app().setMainWindow(&window);
  std::atomic<bool> posted{false};
  std::thread worker([&] {
    app().showToast({0, "exported 3 files", 1500});
    posted = true;
  });
  worker.join();
  ASSERT_TRUE(posted);
  QTRY_COMPARE_WITH_TIMEOUT(window.shown.size(), 1, llog_testing::WaitLimitMs(5000));
  EXPECT_EQ(window.shown.first(), "exported 3 files");
  EXPECT_EQ(window.threads.first(), QThread::currentThreadId());
  const QList<ToastWidget*> toasts = toastsOf(window);
  ASSERT_EQ(toasts.size(), 1);
  EXPECT_EQ(toasts.first()->text(), "exported 3 files");
  QTRY_VERIFY_WITH_TIMEOUT(toasts.first()->isVisible(), llog_testing::WaitLimitMs(5000));
}

TEST_F(ApplicationTest, TheFilterConsumesOnlyToastRequestsToTheMainWindow) {
  ToastWindow window;
  ToastWindow other;
  app().setMainWindow(&window);
  CustomEventHandler filter;
  using Make = std::function<QEvent*()>;
  const Make toast = [] { return new ToastRequestEvent("text", 1000); };
  struct Case {
    const char* what;
    QObject* watched;
    Make make;
    bool consumed;
  };
  const Case cases[] = {
      {"toast to the main window", &window, toast, true},
      {"toast to another widget", &other, toast, false},
      {"toast to no object", nullptr, toast, false},
      {"dialog request to the main window", &window, [] { return new DialogRequestEvent; }, false},
      {"a plain event of type 1001", &window, [] { return new QEvent(ToastRequestEvent::kType); }, false},
      {"a show event", &window, [] { return new QEvent(QEvent::Show); }, false},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<QEvent> event(c.make());
    EXPECT_EQ(filter.eventFilter(c.watched, event.get()), c.consumed) << c.what;
  }
  // The consumed request reached the window's ShowToast.
  EXPECT_EQ(window.shown, QStringList{"text"});
  // A dialog request posted to the window passes the window's own filter.
  QCoreApplication::postEvent(&window, new DialogRequestEvent);
  QTRY_COMPARE_WITH_TIMEOUT(window.dialogEvents, 1, llog_testing::WaitLimitMs(5000));
}

// The current preview and the state that belongs to the item shown.
class PreviewTest : public ApplicationTest {
 protected:
  void SetUp() override {
    ApplicationTest::SetUp();
    first_.paths = QStringList{"/footage/VID_A_00_001.insv", "/footage/VID_A_10_001.insv"};
    first_.name = "/footage/VID_A_00_001.insv";
    first_.clipId = 2;
    first_.startMs = 1000;
    first_.endMs = 9000;
    first_.type = PreviewKind::kFile;
    group_ = std::make_shared<SourceGroup>();
    group_->addPaths(first_.paths);
    project_ = std::make_shared<ProjectSettings>();
    group_->setProjectSettings(project_);
    app().sourceGroupManager()->addSourceGroup(first_.name, group_);
  }
  // Opens the first item and gives it key frames, a stitching listener and an
  // offset callback, as the player and the docks do.
  void openFirstWithState() {
    app().setCurrentPreview(PreviewFilePath{});
    app().setCurrentPreview(first_);
    app().setCopiedKeyFrame("kf-2");
    app().setSelectedKeyFrames({"kf-1", "kf-2"});
    project_->stitchingPrefs()->removeAllListeners();
    project_->stitchingPrefs()->addListener([](int) {});
    metadata_ = MetadataCache::instance().getMetadata(first_.paths.first(), true);
    ASSERT_NE(metadata_, nullptr);
    metadata_->ClearOffsetChangedCallbacks();
    metadata_->AddOffsetChangedCallback([](int) {});
  }

  PreviewFilePath first_;
  std::shared_ptr<SourceGroup> group_;
  std::shared_ptr<ProjectSettings> project_;
  std::shared_ptr<CorvaMetaData> metadata_;
};

TEST_F(PreviewTest, TheSameClipWithAnotherPathListKeepsTheKeyFramesAndListeners) {
  openFirstWithState();
  PreviewFilePath same = first_;
  same.paths = QStringList{"/elsewhere/copy.insv"};
  app().setCurrentPreview(same);
  EXPECT_EQ(app().copiedKeyFrame(), "kf-2");
  EXPECT_EQ(app().selectedKeyFrames(), (QSet<QString>{"kf-1", "kf-2"}));
  EXPECT_EQ(project_->stitchingPrefs()->listenerCount(), 1u);
  EXPECT_EQ(metadata_->OffsetChangedCallbackCount(), 1u);
  // Nothing was stored: the path list is still the first one.
  EXPECT_EQ(app().currentPreview().paths, first_.paths);
  EXPECT_EQ(app().currentProjectSettings(), project_);
}

TEST_F(PreviewTest, AnotherClipClearsTheKeyFramesTheOffsetCallbacksAndTheListeners) {
  struct Case {
    const char* what;
    void (*change)(PreviewFilePath&);
  };
  const Case cases[] = {
      {"source path", [](PreviewFilePath& p) { p.name = "/footage/VID_B_00_001.insv"; }},
      {"clip id", [](PreviewFilePath& p) { p.clipId = 3; }},
      {"start", [](PreviewFilePath& p) { p.startMs = 1001; }},
      {"end", [](PreviewFilePath& p) { p.endMs = 8000; }},
      {"type", [](PreviewFilePath& p) { p.type = PreviewKind::kFarsightClip; }},
  };
  for (const Case& c : cases) {
    openFirstWithState();
    PreviewFilePath other = first_;
    other.paths = QStringList{"/footage/VID_B_00_001.insv"};
    c.change(other);
    app().setCurrentPreview(other);
    EXPECT_TRUE(app().copiedKeyFrame().isEmpty()) << c.what;
    EXPECT_TRUE(app().selectedKeyFrames().isEmpty()) << c.what;
    EXPECT_EQ(project_->stitchingPrefs()->listenerCount(), 0u) << c.what;
    EXPECT_EQ(metadata_->OffsetChangedCallbackCount(), 0u) << c.what;
    EXPECT_EQ(app().currentPreview().paths, other.paths) << c.what;
    EXPECT_EQ(app().currentPreview(), other) << c.what;
  }
}

TEST_F(PreviewTest, TheProjectIsTheCurrentSourceGroupsDocumentOrEmpty) {
  // Nothing previewed.
  EXPECT_EQ(app().currentSourceGroup(), nullptr);
  EXPECT_EQ(app().currentProjectSettings(), nullptr);
  // A registered item.
  app().setCurrentPreview(first_);
  EXPECT_EQ(app().currentSourceGroup(), group_);
  EXPECT_EQ(app().currentProjectSettings(), project_);
  // A registered item without a document, and an unregistered one.
  auto bare = std::make_shared<SourceGroup>();
  bare->addPath("/footage/IMG_C.insp");
  app().sourceGroupManager()->addSourceGroup("/footage/IMG_C.insp", bare);
  PreviewFilePath photo;
  photo.paths = QStringList{"/footage/IMG_C.insp"};
  photo.name = "/footage/IMG_C.insp";
  app().setCurrentPreview(photo);
  EXPECT_EQ(app().currentSourceGroup(), bare);
  EXPECT_EQ(app().currentProjectSettings(), nullptr);
  photo.name = "/footage/unknown.insp";
  app().setCurrentPreview(photo);
  EXPECT_EQ(app().currentSourceGroup(), nullptr);
  EXPECT_EQ(app().currentProjectSettings(), nullptr);
}

TEST_F(ApplicationTest, SelectingKeyFramesAsksTheWindowToRefresh) {
  QSignalSpy refresh(&app(), &AtelierApplication::selectedKeyFramesChanged);
  app().setSelectedKeyFrames({"a", "b"});
  app().setSelectedKeyFrames({});
  EXPECT_EQ(refresh.count(), 2);
  EXPECT_TRUE(app().selectedKeyFrames().isEmpty());
}

TEST_F(ApplicationTest, AFileOpenEventEmitsTheLocalPathAndGoesOnToTheBaseClass) {
  QSignalSpy opened(&app(), &AtelierApplication::prepareOpenFile);
  const QString path = "/footage/a folder/VID ü.insv";
  QFileOpenEvent event(QUrl::fromLocalFile(path));
  // QApplication leaves a file-open event unhandled, so the answer is the
  // base class's false rather than a consumed event.
  EXPECT_FALSE(QCoreApplication::sendEvent(&app(), &event));
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened.first().first().toString(), path);
}

TEST_F(ApplicationTest, TheHostIdentifierIsReadOnceAndKept) {
  const QByteArray first = app().hostId();
  EXPECT_EQ(first.size(), 36);
  const QString file = util::PathResolver::getEventFolder() + "/hostid";
  EXPECT_EQ(testing::readFile(file), first);
  // The cache holds even when the file changes.
  ASSERT_TRUE(testing::writeFile(file, "00000000-0000-0000-0000-000000000000"));
  EXPECT_EQ(app().hostId(), first);
}

}  // namespace
}  // namespace atelier

#include "atelier_application_test.moc"
