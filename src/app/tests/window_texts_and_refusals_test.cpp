// The window as a new user meets it, on the real window under the X display
// (Xvfb) with the program's own style sheet: every button and label shows
// its whole text (in the empty window, with a video shown, in Seekline
// mode); where the window turns a request down it says why, in the status
// bar, the toast or the import's message box.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "dialog_test_support.h"
#include "app/main_window_form.h"
#include "player_fixture.h"
#include "text_fit.h"
#include "llog_testing/wait_limit.h"
#include "utilities/helpers.h"
#include "models/workspace_settings.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/player_canvas.h"
#include "widgets/plugin_marketing_dialog.h"
#include "widgets/toast_widget.h"
#include "window_test_fixture.h"

namespace atelier {
namespace {

using namespace player_testing;

QString grabPath(const QString& name) { return QDir::current().filePath(name + ".png"); }

class WindowUserTest : public window_testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    showWindow();
  }
  void TearDown() override {
    if (window && window->seeklineMode()) emit window->playerCanvas()->cancelSeekline();
    WindowTest::TearDown();
    removeFixtures();
  }
  // The texts of the window's buttons and labels on the screen that do not
  // fit (one scrolled out of its panel's view is not on the screen).
  std::string cutTexts() const {
    QApplication::processEvents();
    const auto onScreen = [](const QWidget* w) { return w->isVisible() && !w->visibleRegion().isEmpty(); };
    std::string cut;
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
      if (onScreen(button) && !button->text().isEmpty())
        if (const std::string why = testing::cutText(button); !why.empty())
          cut += "\n  " + std::string(button->metaObject()->className()) + " " + button->objectName().toStdString() +
                 ": " + why;
    for (const QLabel* label : window->findChildren<QLabel*>())
      if (onScreen(label) && !label->text().isEmpty() && label->pixmap(Qt::ReturnByValue).isNull())
        if (const std::string why = testing::cutText(label); !why.empty())
          cut += "\n  QLabel " + label->objectName().toStdString() + ": " + why;
    return cut;
  }
  // The text of a toast the window shows now, waiting for it.
  bool toastSays(const QString& words) const {
    return QTest::qWaitFor(
        [&] {
          for (const ToastWidget* toast : window->findChildren<ToastWidget*>())
            if (toast->text().contains(words)) return true;
          return false;
        },
        kWaitMs);
  }
};

TEST_F(WindowUserTest, ButtonsAndLabelsShowTheirWholeTexts) {
  ASSERT_FALSE(video().path.isEmpty());
  struct Step {
    const char* name;
    std::function<void()> act;
  } steps[] = {
      {"empty", [] {}},
      {"video", [&] { open(video().path); }},
      {"seekline", [&] {
         window->OnEnterSeekline();
         ASSERT_TRUE(window->seeklineMode());
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    if (::testing::Test::HasFatalFailure()) return;
    window->grab().save(grabPath(QStringLiteral("user_fit_%1").arg(step.name)));
    EXPECT_EQ(cutTexts(), "") << step.name;
  }
}

// A photo that is not from a camera this program knows: shown, with Export
// off and the status bar saying why.
TEST_F(WindowUserTest, ExportOffForAPhotoSaysWhy) {
  const QString plain = QDir(testing::testHome()).filePath("plain_photo.jpg");
  bool ok = false;
  const std::string out = testing::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                            "testsrc=size=640x320:rate=1", "-frames:v", "1", plain.toStdString()},
                                           ok);
  ASSERT_TRUE(ok) << out;
  PreviewFilePath item;
  item.paths = QStringList{plain};
  item.name = plain;
  window->setActiveFile(true, item);
  EXPECT_FALSE(window->form().action("action_export")->isEnabled());
  const QString said = window->statusBar()->currentMessage();
  EXPECT_TRUE(said.contains("cannot be exported")) << said.toStdString();
  EXPECT_TRUE(said.contains("360-degree camera")) << said.toStdString();
  // A video can be exported: nothing to explain.
  window->statusBar()->clearMessage();
  item.paths = QStringList{video().path};
  item.name = video().path;
  window->setActiveFile(true, item);
  EXPECT_TRUE(window->form().action("action_export")->isEnabled());
  EXPECT_EQ(window->statusBar()->currentMessage(), "");
}

// Tracking that ends by itself at a key frame or at an area tracked before
// says so; one the user stops says nothing.
TEST_F(WindowUserTest, ATrackThatStopsByItselfSaysWhy) {
  ASSERT_FALSE(video().path.isEmpty());
  open(video().path);
  struct Case {
    int code;
    const char* words;  // nullptr: no toast
  } cases[] = {{2, "key frame"}, {3, "tracked"}, {0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    for (ToastWidget* toast : window->findChildren<ToastWidget*>()) delete toast;
    window->OnEnterSeekline();
    ASSERT_TRUE(window->seeklineMode());
    for (ToastWidget* toast : window->findChildren<ToastWidget*>()) delete toast;
    // As the previewer reports the end of a run.
    window->playerCanvas()->OnSeeklineFinished(c.code);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->seeklineMode(); }, kWaitMs));
    if (c.words != nullptr) {
      EXPECT_TRUE(toastSays(c.words)) << c.words;
      window->grab().save(grabPath(QStringLiteral("user_track_stopped_%1").arg(c.code)));
    } else {
      QCoreApplication::sendPostedEvents(window.get());
      for (const ToastWidget* toast : window->findChildren<ToastWidget*>())
        EXPECT_FALSE(toast->text().startsWith("Tracking")) << toast->text().toStdString();
    }
  }
}

// Several names opened, one of them no longer there: the import's message
// names it and says what became of it; the others are imported.
TEST_F(WindowUserTest, AMissingFileAmongSeveralIsNamed) {
  ASSERT_FALSE(video().path.isEmpty());
  const QString gone = QDir(testing::testHome()).filePath("VID_gone_00_001.corv");
  QFile::remove(gone);
  testing::BoxAnswerer boxes;
  window->importPaths({video().path, gone}, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->footageListPanel()->containsFile(video().path); }, kWaitMs));
  ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join(" | ").toStdString();
  EXPECT_TRUE(boxes.texts.first().contains("VID_gone_00_001.corv: the file is not there"))
      << boxes.texts.first().toStdString();
}

// The plug-in page a first start shows over the window while a camera video
// prepares: the video waits behind it, paused at its start, and starts
// playing once the page is closed.
TEST_F(WindowUserTest, AVideoStartsPlayingOnceTheFirstStartPageCloses) {
  ASSERT_FALSE(video().path.isEmpty());
  WorkspaceSettings::instance().setShowPluginMarketingDialog(true);
  AtelierApplication::instance()->setPluginMarketingAllowed(true);
  PlayerCanvas* canvas = window->playerCanvas();
  QSignalSpy prepared(canvas, &PlayerCanvas::playerPrepareFinished);
  bool pageShown = false, closed = false, playingBehindThePage = false;
  QTimer driver;
  driver.setInterval(20);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* page = qobject_cast<PluginMarketingDialog*>(QApplication::activeModalWidget());
    if (page == nullptr || !page->isVisible()) return;
    pageShown = true;
    // The video prepared behind the page.
    if (prepared.isEmpty()) return;
    playingBehindThePage = canvas->isPlaying();
    window->grab().save(grabPath(QStringLiteral("user_first_start_page")));
    driver.stop();
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
      if (button->text() == "Got it") {
        button->click();
        closed = true;
      }
  });
  driver.start();
  window->OnPreviewFile(previewOf(video().path));
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, llog_testing::WaitLimitMs(kWaitMs)))
      << (pageShown ? "the video was not prepared behind the page, or the page has no \"Got it\""
                    : "the first-start page was not shown");
  EXPECT_FALSE(playingBehindThePage) << "the video played behind the page that covered it";
  EXPECT_TRUE(QTest::qWaitFor([&] { return canvas->isPlaying(); }, llog_testing::WaitLimitMs(kWaitMs)))
      << "the video did not start once the page closed";
  canvas->PauseIfPlaying();
  WorkspaceSettings::instance().setShowPluginMarketingDialog(false);
  AtelierApplication::instance()->setPluginMarketingAllowed(false);
}

}  // namespace
}  // namespace atelier
