/*
 * Brings the application's window up for a test, feeds it a file and waits on its signals with
 * time limits stretched for a loaded machine. SetUp and TearDown set process-wide settings, while
 * the window itself exists only from showWindow to TearDown. So showWindow has to run before open
 * or seek, which both reach the player through that window.
 */
#include "window_test_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "../../widgets/player/tests/player_fixture.h"
#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "llog_testing/wait_limit.h"
#include "models/workspace_settings.h"
#include "utilities/helpers.h"
#include "widgets/player_canvas.h"

namespace atelier::window_testing {

using player_testing::kWaitMs;

void WindowTest::SetUp() {
  // GTEST_SKIP returns from this function alone, so a derived SetUp has to check IsSkipped()
  // before it builds a window.
  if (!player_testing::haveDisplay()) GTEST_SKIP() << "no X display for the window";
  util::Helpers::loadStyleSheet(QStringLiteral(":/style/default"));
  WorkspaceSettings::instance().setCheckUpdatesOnStartup(false);
  WorkspaceSettings::instance().setPlaySound(false);
  AtelierApplication::instance()->setPluginMarketingAllowed(false);
  AtelierApplication::instance()->setCurrentPreviewType(0);
}

void WindowTest::TearDown() {
  window.reset();
  AtelierApplication::instance()->setPreviewerMode(0);
  AtelierApplication::instance()->setCurrentPreviewType(0);
}

void WindowTest::showWindow() {
  window = std::make_unique<CorvanaAtelier>();
  window->resize(1400, 900);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), llog_testing::WaitLimitMs(5000)));
}

void WindowTest::open(const QString& path) {
  PlayerCanvas* canvas = window->playerCanvas();
  // The spy is connected before the request, so a signal emitted during the call still counts.
  QSignalSpy prepared(canvas, &PlayerCanvas::playerPrepareFinished);
  window->OnPreviewFile(player_testing::previewOf(path));
  ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count() >= 1 && window->isEnabled(); },
                              llog_testing::WaitLimitMs(kWaitMs)))
      << "the preview of " << path.toStdString() << " was not prepared";
  canvas->PauseIfPlaying();
}

int64_t WindowTest::seek(int64_t ms) {
  PlayerCanvas* canvas = window->playerCanvas();
  QSignalSpy done(canvas, &PlayerCanvas::playerSeekCompleted);
  canvas->OnSeekPlayer(ms);
  // EXPECT, because gtest's ASSERT macros need a void function; after a timeout the current time
  // is still returned.
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.count() >= 1; }, llog_testing::WaitLimitMs(kWaitMs))) << ms;
  return canvas->getCurrentTimeInMs();
}

bool waitUntil(const std::function<bool()>& done, int quietMs) {
  return llog_testing::WaitFollowingLoad(done, quietMs, [](int ms) { QTest::qWait(ms); });
}

bool waitForQuiet(QSignalSpy& spy, int quietMs, int limitMs) {
  const int limit = llog_testing::WaitLimitMs(limitMs);
  QElapsedTimer clock;
  clock.start();
  // wait() returns false when quietMs passes without a signal, which is the success here. The
  // limit is checked only after a signal: with quietMs 200, signals every 150 ms run on until the
  // first one past the limit.
  while (spy.wait(quietMs)) {
    spy.clear();
    if (clock.elapsed() > limit) return false;
  }
  return true;
}

bool showsDrawnPicture(const QImage& image) {
  if (image.isNull()) return false;
  // One 32-bit layout lets each row be read as QRgb, whatever format came in.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const QRgb first = rgb.pixel(0, 0);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x)
      if (row[x] != first) return true;
  }
  return false;
}

QString grabFolder(const char* variable) {
  const QString folder = qEnvironmentVariable(variable, testing::testHome() + "/grabs");
  QDir().mkpath(folder);
  return folder;
}

bool makeActive(QWidget* w, int limitMs) {
  return QTest::qWaitFor(
      [&] {
        if (!w->isActiveWindow()) w->activateWindow();
        // Each try lasts up to 500 ms, then activation is requested again if still missing.
        return QTest::qWaitForWindowActive(w, 500);
      },
      llog_testing::WaitLimitMs(limitMs));
}

void keepGrab(const QImage& image, const char* variable, const QString& name) {
  image.save(grabFolder(variable) + "/" + name + ".png");
}

}  // namespace atelier::window_testing
