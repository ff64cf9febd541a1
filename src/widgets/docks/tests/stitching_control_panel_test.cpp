// The control panel: its export strip and tabs, the usage events of tab
// switches and calibration, the preview update, the Seekline cover, and,
// with a live preview under an X display, the pages' edits reaching the
// player's project render delegate and the calibration and reset reaching
// the canvas.
#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "dock_fixtures.h"
#include "docks/base_setting_tab_page.h"
#include "docks/logo_dock.h"
#include "docks/media_process_docks.h"
#include "docks/stabilization_dock.h"
#include "docks/stitching_control_panel.h"
#include "docks/stitching_docks.h"
#include "meta_data/metadata_cache.h"
#include "models/analytics/event_tracker.h"
#include "models/analytics/event_storage.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "project/rendering/project_render_delegate.h"
#include "widgets/custom_button.h"
#include "widgets/player_canvas.h"
#include "widgets/small_controls.h"
#include "widgets/toast_widget.h"
#include "widgets/waiting_spinner_widget.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

// The names of the last n usage events, oldest first.
std::vector<std::string> lastEvents(int n) {
  bool ok = false;
  const std::string path = EventTracker::instance().storage().path();
  // The inner SELECT takes the n highest ids, newest first, and the outer one turns them round.
  // With ids 7, 8 and 9 and n = 2 it picks 9 and 8 and returns 8, 9. A single ascending query with
  // the same LIMIT would return the oldest rows instead.
  const std::string sql =
      "SELECT json_extract(data, '$.data.#event_name') FROM (SELECT data, id FROM events ORDER BY id DESC LIMIT " +
      std::to_string(n) + ") ORDER BY id;";
  // The sqlite3 tool reads the storage's file, so an event counts only once it has been written
  // there.
  const QString out = QString::fromStdString(atelier::testing::runTool({"sqlite3", path, sql}, ok));
  std::vector<std::string> names;
  // The tool prints one row per line. Skipping empty parts drops the piece after the last newline,
  // which would otherwise be an extra name and fail every comparison.
  for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) names.push_back(line.toStdString());
  return names;
}

class ControlPanel : public ::testing::Test {
 protected:
  void SetUp() override { testing::ensureMainWindow(); }
  // Runs after a failed assertion too, so a preview set by one test does not carry over into the
  // next.
  void TearDown() override { testing::resetPreview(); }
};

TEST_F(ControlPanel, ExportStripTabsAndTheirUsageEvents) {
  StitchingControlPanel panel;
  panel.resize(280, 700);
  panel.show();
  EXPECT_EQ(panel.objectName(), "stitching_control_panel");
  // The hint's height follows the panel's current height, so it is compared with height() and not
  // with a fixed 700.
  EXPECT_EQ(panel.sizeHint(), QSize(280, panel.height()));
  EXPECT_EQ(panel.exportButton()->objectName(), "startExport");
  EXPECT_EQ(panel.progressButton()->objectName(), "progressButton");
  EXPECT_EQ(panel.exportSection()->height(), 32);
  QTabWidget* tabs = panel.tabWidget();
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(0), "BaseSetting");
  EXPECT_EQ(tabs->tabText(1), "MediaProcess");
  EXPECT_EQ(tabs->tabText(2), "FileInfo");

  // QTabWidget signals only a real change of index, so each call has to move to another tab. The
  // order 2, 1, 0 leaves the first tab for last, when it is certain not to be the current one.
  tabs->setCurrentIndex(2);
  tabs->setCurrentIndex(1);
  tabs->setCurrentIndex(0);
  EXPECT_EQ(lastEvents(3),
            (std::vector<std::string>{"click_file_properties", "click_image_processing", "click_basic_settings"}));

  QSignalSpy exportClicked(&panel, &StitchingControlPanel::exportButtonClicked);
  QSignalSpy progressClicked(&panel, &StitchingControlPanel::progressButtonClicked);
  // A disabled button ignores mouse clicks, so without this the export spy could stay at 0.
  panel.setExportDisabled(false);
  QTest::mouseClick(panel.exportButton(), Qt::LeftButton);
  QTest::mouseClick(panel.progressButton(), Qt::LeftButton);
  EXPECT_EQ(exportClicked.count(), 1);
  EXPECT_EQ(progressClicked.count(), 1);
  panel.setExportProgress(2, 5);
  EXPECT_EQ(panel.progressButton()->done(), 2);
  EXPECT_EQ(panel.progressButton()->total(), 5);

  // One click on Calibration: recorded by the calibration dock and by the
  // panel, one rebuild request.
  QSignalSpy offset(&panel, &StitchingControlPanel::offsetNeedUpdate);
  // Both spies have to exist before the clicks below, since a spy sees only what is emitted after
  // its creation.
  QSignalSpy reset(&panel, &StitchingControlPanel::offsetReset);
  StitchingCalibrationDock* calibration = panel.baseSettingPage()->stitchingDock()->calibrationDock();
  // Emitting clicked() runs the connected slots once, whether or not the button is shown or
  // enabled.
  emit calibration->calibrationButton()->clicked();
  EXPECT_EQ(lastEvents(2), (std::vector<std::string>{"stitching_optimization", "stitching_optimization"}));
  // Fatal, because the next line reads the first recorded emission. Its argument is true for a
  // calibration, while the stitching switches further down send false.
  ASSERT_EQ(offset.count(), 1);
  EXPECT_TRUE(offset.at(0).at(0).toBool());
  // No canvas is connected to this panel, so Reset is enabled by the click on Calibration and not
  // by a finished result.
  EXPECT_TRUE(calibration->resetButton()->isEnabled());
  emit calibration->resetButton()->clicked();
  EXPECT_EQ(reset.count(), 1);
  EXPECT_FALSE(calibration->resetButton()->isEnabled());

  // The stitching switches ask for an offset update without calibration.
  offset.clear();
  emit panel.baseSettingPage()->dynamicStitchingToggled(true);
  emit panel.baseSettingPage()->optimizationTypeChanged();
  ASSERT_EQ(offset.count(), 2);
  // Index 1 is the request caused by optimizationTypeChanged, as the spy was cleared before the
  // two signals.
  EXPECT_FALSE(offset.at(1).at(0).toBool());
}

TEST_F(ControlPanel, PreviewUpdateAndSeeklineCover) {
  testing::FootageFolder folder;
  const QString path =
      folder.make({"pano.mp4", 640, 320, testing::cameraKeys("Corvana Heron2", testing::offsetWithLens(3))});
  testing::preview(path, 0);
  StitchingControlPanel panel;
  panel.resize(280, 600);
  panel.show();
  PreviewFilePath preview;
  preview.paths = QStringList{path};
  preview.name = path;
  preview.type = 2;  // an auto-framed sequence: no tabs, the export stays
  panel.updateForPreview(true, preview);
  EXPECT_FALSE(panel.tabWidget()->isVisible());
  EXPECT_TRUE(panel.exportButton()->isEnabled());
  // The dock is asked about relative to its page because the tabs are hidden at this point, and
  // isVisible() is false for any widget with a hidden ancestor.
  EXPECT_TRUE(panel.baseSettingPage()->logoDock()->isVisibleTo(panel.baseSettingPage()));
  preview.type = 0;
  // With false as the first argument, type 0 brings the tabs back but disabled, and the export
  // button changes its icon.
  panel.updateForPreview(false, preview);
  EXPECT_TRUE(panel.tabWidget()->isVisible());
  EXPECT_FALSE(panel.tabWidget()->isEnabled());
  EXPECT_EQ(panel.exportButton()->currentIconFile(), ":/base/exportd");

  // The cover is created on the first entry, so there is none before it.
  EXPECT_EQ(panel.seeklineOverlay(), nullptr);
  panel.OnEnterSeekline();
  SeeklineTransparentOverlay* cover = panel.seeklineOverlay();
  ASSERT_TRUE(cover);
  EXPECT_TRUE(cover->isVisible());
  EXPECT_EQ(cover->size(), panel.size());
  panel.OnExitSeekline();
  panel.OnEnterSeekline();
  EXPECT_EQ(panel.seeklineOverlay(), cover);  // one cover only
  // The cover has to follow a resize while it is up. The explicit 650 below proves that it really
  // grew, beyond merely matching the panel.
  panel.resize(300, 650);
  EXPECT_EQ(cover->size(), panel.size());
  EXPECT_EQ(cover->height(), 650);
  // Leaving hides the cover without deleting it, which is why the pointer can still be used on the
  // next line and a later entry can show it again.
  panel.OnExitSeekline();
  EXPECT_FALSE(cover->isVisible());
}

// With the player's live preview (an X display with Mesa).
class ControlPanelLive : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves out the test body, but TearDown still runs, with window_ still null.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == "offscreen" || qEnvironmentVariableIsEmpty("DISPLAY"))
      GTEST_SKIP() << "no X display for the live preview";
    folder_ = std::make_unique<testing::FootageFolder>();
    // synthcam's dual-fisheye scene, which the stitching calibration can
    // work on.
    path_ = folder_->path("live.corv");
    bool ok = false;
    atelier::testing::runTool({SYNTHCAM_PROGRAM, "--offset",
                               "2_240.000_240.000_240.000_0.000_0.000_0.000_240.000_720.000_240.000_0.000_0.000_"
                               "180.000_960_480_528",
                               "--out", folder_->path("live-frames").toStdString(), "--frames", "30", "--fps", "30",
                               "--corv", path_.toStdString()},
                              ok);
    ASSERT_TRUE(ok);
    project_ = testing::preview(path_, 0);
    window_ = std::make_unique<CorvanaAtelier>();
    // Created without a parent; setCentralWidget hands it to the window, which then deletes it.
    canvas_ = new PlayerCanvas;
    window_->setCentralWidget(canvas_);
    window_->setPlayerCanvas(canvas_);
    panel_ = new StitchingControlPanel(window_.get());
    panel_->setPlayerCanvas(canvas_);
    // The main window's connections to the canvas.
    QObject::connect(panel_, &StitchingControlPanel::offsetNeedUpdate, canvas_, &PlayerCanvas::OnOffsetCalibration);
    QObject::connect(panel_, &StitchingControlPanel::offsetReset, canvas_, &PlayerCanvas::OnOffsetReset);
    window_->resize(1280, 800);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), llog_testing::WaitLimitMs(5000)));
    canvas_->setRenderSize(640, 320);
    // Created before SetPreviewPath so that a signal sent during that call is counted too.
    QSignalSpy prepared(canvas_, &PlayerCanvas::playerPrepareFinished);
    PreviewFilePath request;
    request.paths = QStringList{path_};
    request.name = path_;
    canvas_->SetPreviewPath(request, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count() >= 1; }, llog_testing::WaitLimitMs(60000)));
    ASSERT_TRUE(canvas_->projectRenderDelegate());
    panel_->show();
    panel_->updateForPreview(true, request);
  }
  void TearDown() override {
    // The window deletes the canvas and the panel, so they are gone before the preview they work
    // on is reset.
    window_.reset();
    testing::resetPreview();
  }

  QString path_;
  // Outlives the window, which TearDown destroys before the fixture's members go.
  std::unique_ptr<testing::FootageFolder> folder_;
  std::shared_ptr<ProjectSettings> project_;
  std::unique_ptr<CorvanaAtelier> window_;
  // This pointer and panel_ do not own their widgets; both belong to window_ and dangle once it is
  // reset.
  PlayerCanvas* canvas_ = nullptr;
  StitchingControlPanel* panel_ = nullptr;
};

TEST_F(ControlPanelLive, EditsReachTheRenderDelegateAndCalibrationTheCanvas) {
  const auto delegate = canvas_->projectRenderDelegate();
  QSignalSpy posted(delegate.get(), &ProjectRenderDelegate::commandPosted);
  // Returns the distinct command codes posted since the last call and empties the spy, so each
  // check sees just its own edit. Order and repeats do not count. Nothing waits for events, so an
  // edit has to post its commands before it returns.
  const auto codes = [&] {
    std::set<int> out;
    for (const auto& args : posted) out.insert(args.at(0).toInt());
    posted.clear();
    return out;
  };
  BaseSettingTabPage* base = panel_->baseSettingPage();
  MediaProcessTabPage* media = panel_->mediaProcessPage();
  using D = ProjectRenderDelegate;

  // Uses the opposite of the project's current value, because setChecked with an unchanged value
  // emits no signal and no command would follow.
  base->stabilizationDock()->useBox()->setChecked(!project_->stitchingPrefs()->stabilization);
  EXPECT_EQ(codes(), std::set<int>{D::kStabilization});
  EXPECT_EQ(lastEvents(1), std::vector<std::string>{"toggle_stabilization"});
  base->onToggleLockDirection(true);
  EXPECT_EQ(codes(), std::set<int>{D::kLockDirection});
  // Choosing a stabilization mode posts the same code as the switch above. The group's signal is
  // emitted by hand, so the buttons' own checked state stays as it was.
  emit base->stabilizationDock()->steadixButton()->group()->buttonClicked(base->stabilizationDock()->fpvButton());
  EXPECT_EQ(codes(), std::set<int>{D::kStabilization});
  media->onColorEnhancementStatusChanged(true);
  EXPECT_EQ(codes(), std::set<int>{D::kColorEnhancement});
  media->onUnderWaterCorrectionChanged(true);
  EXPECT_EQ(codes(), std::set<int>{D::kUnderWater});
  LogoDock* logo = base->logoDock();
  logo->onLogoSelectStatedChanged(QVariant(logo->cells().first()->cellId()));
  // Picking a logo cell posts three commands at once; the path has a code of its own, checked
  // next.
  EXPECT_EQ(codes(), (std::set<int>{D::kLogoEnabled, D::kLogoSize, D::kLogoLocation}));
  emit base->logoPathChanged();
  EXPECT_EQ(codes(), std::set<int>{D::kLogoPath});
  emit base->projectionTypeChanged();
  EXPECT_EQ(codes(), std::set<int>{D::kProjectionType});
  // Stitching switches: the canvas asks the delegate for the offset again.
  base->stitchingDock()->optimizationDock()->imageFusionBox()->toggle();
  EXPECT_EQ(codes(), std::set<int>{D::kOffsetUpdate});
  base->stitchingDock()->onProtectionCaseChanged(1);
  EXPECT_EQ(codes(), std::set<int>{D::kOffsetUpdate});

  // Calibration reaches the canvas, which stores the result for the file;
  // Reset empties it again.
  const auto metadata = MetadataCache::instance().getMetadata(path_, true);
  QSignalSpy calibrated(canvas_, &PlayerCanvas::offsetCalibrated);
  StitchingCalibrationDock* calibration = base->stitchingDock()->calibrationDock();
  ASSERT_TRUE(calibration->isVisible());
  canvas_->PauseIfPlaying();
  // Unlike an emitted clicked(), click() does nothing on a disabled button, so this also requires
  // Calibration to be enabled. The same holds for Reset below, which the calibration has to have
  // enabled.
  calibration->calibrationButton()->click();
  EXPECT_TRUE(window_->isBusy());  // the canvas's optimisation has started
  ASSERT_TRUE(QTest::qWaitFor([&] { return calibrated.count() == 1; }, llog_testing::WaitLimitMs(240000)));
  // The signal's second argument is the new offset, and the file's metadata has to hold the same
  // text.
  EXPECT_EQ(metadata->GetProjectOffset(), calibrated.first().at(1).toString().toStdString());
  calibration->resetButton()->click();
  // Read without waiting, so the reset has to reach the metadata within the click itself.
  EXPECT_TRUE(metadata->GetProjectOffset().empty());
}

}  // namespace
}  // namespace atelier
