// Auto framing as a person meets it in the window: a camera file with a
// moving disc dropped on the real window, its analysis started from the
// footage list's button; the clips the analysis made show under the player
// as soon as it ends, and each tile's duration reads against its band in
// every state (grabs judged by their contrast). Under X (Xvfb), from the
// program folder whose data folder holds the generated models.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "farsight_fixtures.h"
#include "grab_contrast.h"
#include "models/workspace_settings.h"
#include "task_fixtures.h"
#include "utilities/helpers.h"
#include "widgets/footage/clip_thumbnail_container.h"
#include "widgets/footage/farsight_entry_manager.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/player_canvas.h"
#include "widgets/player_widget.h"

namespace atelier {
namespace {

using namespace farsight_testing;

constexpr int kWaitMs = 240000;  // hang guard only


QString grabPath(const QString& name) { return QDir::current().filePath(name + ".png"); }

TEST(FarsightClipsWindow, TheClipsShowWhenTheAnalysisEndsAndTheirDurationsRead) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY) for OpenGL";
  ASSERT_TRUE(AnalysisTaskManager::hasDetectorModel()) << "the generated detector is not in the program's data folder";
  util::Helpers::loadStyleSheet(QStringLiteral(":/style/default"));
  WorkspaceSettings::instance().setCheckUpdatesOnStartup(false);
  AtelierApplication::instance()->setPluginMarketingAllowed(false);
  const QString path = footageCopy(discClip(45, 45, 0, 0, 4), "window_clips.corv");
  ASSERT_FALSE(path.isEmpty());

  auto window = std::make_unique<CorvanaAtelier>();
  window->resize(1400, 900);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  PlayerCanvas* canvas = window->playerCanvas();
  QSignalSpy prepared(canvas, &PlayerCanvas::playerPrepareFinished);
  ASSERT_TRUE(atelier::testing::dropUrls(*window, {QUrl::fromLocalFile(path)}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->footageListPanel()->containsFile(path); }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count() >= 1 && window->isEnabled(); }, kWaitMs));
  canvas->PauseIfPlaying();

  // The footage list's auto-framing button starts the analysis.
  FarsightEntryManager& entries = FarsightEntryManager::instance();
  // The button of the view the list shows (tiles or rows).
  QAbstractButton* start = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (int kind : {0, 1})
          if (auto* b = qobject_cast<QAbstractButton*>(entries.entryWidget(path, kind)); b && b->isVisible()) start = b;
        return start != nullptr;
      },
      20000));
  start->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return entries.state(path) == FarsightEntryManager::Done; }, kWaitMs))
      << entries.state(path);
  const auto task = AnalysisTaskManager::instance().getAnalysisTask(path);
  ASSERT_NE(task, nullptr);
  const size_t clips = AnalysisTaskManager::instance().tracksOf(task).size();
  ASSERT_GT(clips, 0u);

  // Without a restart: the strip under the player holds one tile a clip.
  ClipThumbnailContainer* strip = window->playerWidget()->clipStrip();
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return strip->isVisible() && strip->tileCount() == int(clips); }, 20000))
      << strip->isVisible() << " " << strip->tileCount() << " of " << clips;
  window->grab().save(grabPath("farsight_clips_window"));
  ASSERT_GT(strip->tileCount(), 0);

  // The first tile's duration in each state it can be in.
  ClipThumbnailWidget* tile = strip->tile(0);
  ASSERT_NE(tile, nullptr);
  QLabel* duration = tile->durationLabel();
  ASSERT_NE(duration, nullptr);
  ASSERT_FALSE(duration->text().isEmpty());
  struct State {
    const char* name;
    bool checked, previewing;
  } states[] = {{"unselected", false, false}, {"checked", true, false}, {"previewing", true, true},
                {"unselected_again", false, false}};
  for (const State& s : states) {
    SCOPED_TRACE(s.name);
    tile->setChecked(s.checked);
    tile->setPreviewing(s.previewing);
    QApplication::processEvents();
    const QImage grab = tile->grab().toImage();
    grab.save(grabPath(QStringLiteral("farsight_clip_tile_%1").arg(s.name)));
    const QRect area = duration->geometry();
    const testing::Ink ink = testing::inkOf(grab, area);
    EXPECT_GT(ink.pixels, 10) << "no text drawn in the duration band";
    EXPECT_GE(ink.ratio, testing::kReadableContrast) << duration->text().toStdString();
  }
  AnalysisTaskManager::instance().abortAllTasks();
  entries.removeEntry(path);
  window.reset();
}

}  // namespace
}  // namespace atelier
