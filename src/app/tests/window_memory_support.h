// What the window's memory tests and the window's export-peak benchmark
// share: the process's own memory figures from /proc/self/status, the
// window shown at the session's size, and a session's settings (exports into
// one folder, software encoding, one export at a time, no update check).
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <memory>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "atelier_testing/process_memory.h"
#include "app/corvana_atelier.h"
#include "llog_testing/wait_limit.h"
#include "models/workspace_settings.h"
#include "player_fixture.h"
#include "utilities/helpers.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/player_canvas.h"

namespace atelier::testing {

// The window at the size the session uses, shown and exposed.
inline bool shown(CorvanaAtelier& window) {
  window.resize(1400, 900);
  window.show();
  return QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(10000));
}

inline void setUpSession(const QString& out) {
  util::Helpers::loadStyleSheet(QStringLiteral(":/style/default"));
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  settings.setCheckUpdatesOnStartup(false);
  settings.setHardwareEncodingExport(false);
  settings.setHardwareDecodingExport(false);
  settings.setMaxExporterThread(1);
  for (FolderPurpose purpose : {FolderPurpose::Import, FolderPurpose::VideoExport, FolderPurpose::PhotoExport})
    settings.setLastFolder(purpose, out);
  AtelierApplication::instance()->setPluginMarketingAllowed(false);
  AtelierApplication::instance()->setPreviewerMode(0);
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

// A window exporting into `out` showing the camera file `path`; `prepared`
// counts the canvas's preparations from the window's start.
struct PlayingWindow {
  QString out, path;
  std::unique_ptr<CorvanaAtelier> window;
  std::unique_ptr<QSignalSpy> prepared;
};

// Makes the window of `s`, imports and previews its file and plays it from
// `playedMs` on (the session set up for its folder beforehand).
inline void showPlayingFile(qlonglong playedMs, PlayingWindow& s) {
  using player_testing::kWaitMs;
  s.window = std::make_unique<CorvanaAtelier>();
  CorvanaAtelier& window = *s.window;
  ASSERT_TRUE(shown(window));
  PlayerCanvas* canvas = window.playerCanvas();
  s.prepared = std::make_unique<QSignalSpy>(canvas, &PlayerCanvas::playerPrepareFinished);
  window.importPaths({s.path}, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.footageListPanel()->containsFile(s.path); }, llog_testing::WaitLimitMs(kWaitMs)));
  window.OnPreviewFile(player_testing::previewOf(s.path));
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.prepared->count() > 0 && window.isEnabled(); }, llog_testing::WaitLimitMs(kWaitMs)));
  if (!canvas->isPlaying()) canvas->OnPlayClicked();
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->getCurrentTimeInMs() >= playedMs; }, llog_testing::WaitLimitMs(kWaitMs)));
}

}  // namespace atelier::testing
