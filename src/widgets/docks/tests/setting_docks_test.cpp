// The setting docks on footage of every kind: which docks and rows show
// (against the visibility table, and the table against what each kind must
// show), the edits written into the project file at once (read back with
// xmllint) with their signals, and nothing stored or emitted without a
// project.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "dock_fixtures.h"
#include "docks/base_setting_tab_page.h"
#include "docks/camera_accessory_dock.h"
#include "docks/dewarp_type_dock.h"
#include "docks/dock_tables.h"
#include "docks/file_info_dock.h"
#include "docks/media_process_docks.h"
#include "docks/projection_type_dock.h"
#include "docks/stabilization_dock.h"
#include "docks/stitching_docks.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "utilities/presets.h"
#include "widgets/small_controls.h"

namespace atelier {
namespace {

using extra_info::MetadataValue;
using testing::cameraKeys;
using testing::offsetWithLens;

// One kind of footage: how it is made and the group type it is previewed as.
struct Kind {
  const char* name;
  int footageType;
  // Docks and rows it must show and must not show, whatever the table says.
  std::set<std::string> mustShow;
  std::set<std::string> mustHide;
};

class SettingDocks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::ensureMainWindow();
    folder_ = new testing::FootageFolder();
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void TearDown() override { testing::resetPreview(); }

  // The footage of each kind, made once.
  static QString footage(const std::string& kind) {
    if (kind == "360 video") {
      const QString path = folder_->path("pano.corv");
      if (!QFileInfo::exists(path)) {
        bool ok = false;
        atelier::testing::runTool({CORV_SAMPLE, "video", path.toStdString(), "--camera", "Corvana Heron2", "--audio",
                                   "sine=frequency=440"},
                                  ok);
        EXPECT_TRUE(ok);
      }
      return path;
    }
    if (kind == "HeronR 360 video") {
      return folder_->make({"heronr.mp4", 640, 320, cameraKeys("Corvana HeronR", offsetWithLens(3)), true});
    }
    if (kind == "wide-angle video")
      return folder_->make({"wide.mp4", 2304, 1296, cameraKeys("Corvana HeronR", offsetWithLens(34)), true});
    if (kind == "VR180 video" || kind == "VR180 photo") {
      testing::Metadata keys = cameraKeys("Corvana ZEPHYR", offsetWithLens(3));
      keys["zephyr_status_mode"] = MetadataValue(int32_t(1));
      return folder_->make({kind == "VR180 video" ? "vr180.mp4" : "vr180.jpg", 640, 320, keys});
    }
    if (kind == "bullet-time video") {
      testing::Metadata keys = cameraKeys("Corvana Heron2", offsetWithLens(3));
      keys["sub_media_type"] = MetadataValue(int32_t(1));
      return folder_->make({"bullet.mp4", 640, 320, keys, true});
    }
    if (kind == "HDR photo") return folder_->make({"hdr.jpg", 640, 320, cameraKeys("Corvana Heron2", offsetWithLens(3))});
    if (kind == "Steadix-online video") {
      testing::Metadata keys = cameraKeys("Corvana HeronR", offsetWithLens(34));
      keys["is_steadix_online"] = MetadataValue(true);
      return folder_->make({"steadix.mp4", 2304, 1296, keys, true});
    }
    if (kind == "raw photo") return folder_->make({"raw.dng", 640, 320, cameraKeys("Corvana HeronR", offsetWithLens(34))});
    if (kind == "plain photo") return folder_->make({"plain.jpg", 320, 160, {}});
    ADD_FAILURE() << kind;
    return QString();
  }

  static testing::FootageFolder* folder_;
};
testing::FootageFolder* SettingDocks::folder_ = nullptr;

// The names of the docks and rows that show on the pages.
std::set<std::string> shownNames(const std::vector<QWidget*>& pages) {
  std::set<std::string> out;
  for (const docks::VisibilityRule& rule : docks::visibilityRules()) {
    for (QWidget* page : pages) {
      auto* w = page->findChild<QWidget*>(QString::fromLatin1(rule.name));
      if (w && w->isVisibleTo(page)) out.insert(rule.name);
    }
  }
  return out;
}

std::set<std::string> expectedNames(const docks::FootageFacts& facts) {
  std::set<std::string> out;
  for (const docks::VisibilityRule& rule : docks::visibilityRules())
    if (rule.rule(facts)) out.insert(rule.name);
  return out;
}

TEST_F(SettingDocks, EachFootageKindShowsTheDocksOfTheTable) {
  const std::vector<Kind> kinds = {
      {"360 video", 0, {"StabilizationDock", "stabilization_use", "stabilization_direction", "StitchingDock", "LogoDock", "StitchingCalibrationDock", "StitchingOptimizationDock",
                        "CameraAccessoryDock"},
       {"PlayRateDock", "ProjectTypeDock", "ImageProcessDock", "drone_mount"}},
      {"HeronR 360 video", 0, {"drone_mount", "StitchingOptimizationDock", "AudioProcessDock"}, {"PlayRateDock"}},
      {"wide-angle video", 0, {"PlayRateDock", "ImageProcessDock", "under_water_correction", "AudioProcessDock"},
       {"StitchingDock", "LogoDock", "ProjectTypeDock", "color_enhancement"}},
      {"VR180 video", 0, {"ProjectTypeDock"}, {"LogoDock", "PlayRateDock", "CameraAccessoryDock"}},
      {"VR180 photo", 3, {"ProjectTypeDock", "ImageProcessDock", "color_enhancement"},
       {"StabilizationDock", "LogoDock", "AudioProcessDock"}},
      {"bullet-time video", 1, {"LogoDock"}, {"stabilization_direction", "AudioProcessDock"}},
      {"HDR photo", 4, {"LogoDock", "color_enhancement"}, {"AudioProcessDock", "under_water_correction"}},
      {"Steadix-online video", 0, {"FileInfoDock"},
       {"StabilizationDock", "StitchingDock", "LogoDock", "ProjectTypeDock", "PlayRateDock"}},
      {"raw photo", 1000, {"FileInfoDock"}, {"LogoDock", "color_enhancement", "StitchingOptimizationDock"}},
  };
  BaseSettingTabPage base;
  MediaProcessTabPage media;
  FileInfoTabPage facts;
  base.show();
  media.show();
  facts.show();
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const QString path = footage(kind.name);
    testing::preview(path, kind.footageType);
    base.updateForFile(true, path);
    media.updateForFile(true, path);
    facts.updateForFile(true, path);
    const std::set<std::string> shown = shownNames({&base, &media, &facts});
    EXPECT_EQ(shown, expectedNames(docks::footageFacts(true, path)));
    for (const std::string& name : kind.mustShow) EXPECT_TRUE(shown.count(name)) << name << " hidden";
    for (const std::string& name : kind.mustHide) EXPECT_FALSE(shown.count(name)) << name << " shown";
  }
  // A disabled panel hides every dock of the base page.
  const QString path = footage("360 video");
  testing::preview(path, 0);
  base.updateForFile(false, path);
  for (const char* name : {"StabilizationDock", "StitchingDock", "LogoDock", "ProjectTypeDock", "PlayRateDock"})
    EXPECT_FALSE(base.findChild<QWidget*>(name)->isVisibleTo(&base)) << name;
}

// Reads one attribute of the project file of the footage.
void expectStored(const QString& footagePath, const char* xpath, const char* value) {
  atelier::testing::expectXml(testing::projectFileOf(footagePath), {{xpath, value}});
}

TEST_F(SettingDocks, EditsAreWrittenToTheProjectFileAtOnceAndSignalled) {
  BaseSettingTabPage base;
  MediaProcessTabPage media;
  base.show();
  media.show();

  // Stabilisation and direction lock on a 360 video.
  const QString pano = footage("HeronR 360 video");
  auto project = testing::preview(pano, 0);
  base.updateForFile(true, pano);
  media.updateForFile(true, pano);
  StabilizationDock* stab = base.stabilizationDock();
  QSignalSpy stabilized(&base, &BaseSettingTabPage::useStabilizationToggled);
  QSignalSpy locked(&base, &BaseSettingTabPage::useLockDirectionToggled);
  stab->useBox()->setChecked(true);  // as a click: the box's toggled reaches the dock
  ASSERT_EQ(stabilized.count(), 1);
  EXPECT_TRUE(stabilized.at(0).at(0).toBool());
  expectStored(pano, "string(//preference/rendering/@stabilization)", "1");
  stab->directionBox()->setChecked(true);
  ASSERT_EQ(locked.count(), 1);
  expectStored(pano, "string(//preference/rendering/@directional_lock)", "1");
  // Switching stabilisation off clears the lock.
  stab->useBox()->setChecked(false);
  expectStored(pano, "string(//preference/rendering/@stabilization)", "0");
  expectStored(pano, "string(//preference/rendering/@directional_lock)", "0");
  EXPECT_FALSE(stab->directionBox()->isChecked());

  // Stabilisation style: stored and announced as stabilisation on.
  stabilized.clear();
  emit stab->steadixButton()->group()->buttonClicked(stab->fpvButton());
  expectStored(pano, "string(//preference/rendering/@stab_type)", "1");
  ASSERT_EQ(stabilized.count(), 1);
  EXPECT_TRUE(stabilized.at(0).at(0).toBool());

  // Stitching: dynamic stitching, image fusion, drone mount, lens placement.
  StitchingOptimizationDock* opt = base.stitchingDock()->optimizationDock();
  QSignalSpy dynamic(&base, &BaseSettingTabPage::dynamicStitchingToggled);
  QSignalSpy fusion(&base, &BaseSettingTabPage::imageFusionToggled);
  QSignalSpy skykit(&base, &BaseSettingTabPage::skykitToggled);
  QSignalSpy selfie(&base, &BaseSettingTabPage::lensCombinationChanged);
  QTest::mouseClick(opt->dynamicStitchingBox(), Qt::LeftButton, {}, QPoint(5, 5));
  expectStored(pano, "string(//optimization/stitching/@dynamic_stitching)", "0");
  ASSERT_EQ(dynamic.count(), 1);
  QTest::mouseClick(opt->imageFusionBox(), Qt::LeftButton, {}, QPoint(5, 5));
  expectStored(pano, "string(//optimization/stitching/@image_fusion)", "0");
  ASSERT_EQ(fusion.count(), 1);
  // The drone mount with dynamic stitching off is stored but not announced.
  ASSERT_TRUE(opt->droneMountBox()->isVisible());
  QTest::mouseClick(opt->droneMountBox(), Qt::LeftButton, {}, QPoint(5, 5));
  expectStored(pano, "string(//optimization/stitching/@skykit)", "1");
  EXPECT_EQ(skykit.count(), 0);
  EXPECT_TRUE(opt->placementContainer()->isVisible());
  QTest::mouseClick(opt->reversePlacement(), Qt::LeftButton, {}, QPoint(5, 5));
  expectStored(pano, "string(//optimization/stitching/@is_selfie)", "1");
  ASSERT_EQ(selfie.count(), 1);
  EXPECT_TRUE(selfie.at(0).at(0).toBool());

  // Accessory: the HeronR offers lens guards; a click stores the kind.
  CameraAccessoryDock* accessory = base.stitchingDock()->accessoryDock();
  ASSERT_TRUE(accessory->isVisible());
  EXPECT_EQ(accessory->button(1)->text(), "Lens Guards");
  QSignalSpy optimization(&base, &BaseSettingTabPage::optimizationTypeChanged);
  QTest::mouseClick(accessory->button(2), Qt::LeftButton, {}, QPoint(5, 5));
  expectStored(pano, "string(//preference/rendering/@accessory)", "2");
  EXPECT_EQ(optimization.count(), 1);

  // Denoise: off, vocal, background noise.
  AudioProcessDock* audio = media.audioDock();
  ASSERT_TRUE(audio->isVisible());
  QSignalSpy denoise(&media, &MediaProcessTabPage::audioDenoiseTypeChanged);
  for (int type : {1, 2, 0}) {
    QTest::mouseClick(audio->button(type), Qt::LeftButton, {}, QPoint(5, 5));
    expectStored(pano, "string(//preference/audio/@denoise_type)", std::to_string(type).c_str());
  }
  EXPECT_EQ(denoise.count(), 3);
  QTest::mouseClick(audio->button(0), Qt::LeftButton, {}, QPoint(5, 5));  // already checked
  EXPECT_EQ(denoise.count(), 3);

  // Dewarp type and underwater correction on a wide-angle video.
  const QString wide = footage("wide-angle video");
  project = testing::preview(wide, 0);
  project->stitchingPrefs()->setDewarpType(makeNormalDewarpType());
  base.updateForFile(true, wide);
  media.updateForFile(true, wide);
  RadioButtonDewarpTypeDock* dewarp = base.dewarpTypeDock();
  ASSERT_TRUE(dewarp->isVisible());
  QTest::mouseClick(dewarp->button(3), Qt::LeftButton, {}, QPoint(5, 5));
  expectStored(wide, "string(//preference/rendering/@dewarp)", "3");
  EXPECT_TRUE(dewarp->button(3)->isChecked());
  QSignalSpy underWater(&media, &MediaProcessTabPage::underWaterCorrectionToggled);
  QTest::mouseClick(media.imageDock()->underWaterBox(), Qt::LeftButton, {}, QPoint(5, 5));
  expectStored(wide, "string(//optimization/stitching/@under_water_correction)", "1");
  ASSERT_EQ(underWater.count(), 1);

  // Projection layout of a stereo video.
  const QString stereo = footage("VR180 video");
  project = testing::preview(stereo, 0);
  project->stitchingPrefs()->projection = 16;
  QSignalSpy projection(&base, &BaseSettingTabPage::projectionTypeChanged);
  base.updateForFile(true, stereo);
  ProjectionTypeDock* layouts = base.projectionTypeDock();
  EXPECT_EQ(layouts->layoutBox()->currentText(), "VR360 3D(LR)");
  EXPECT_EQ(projection.count(), 0);  // filling writes and emits nothing
  layouts->layoutBox()->setCurrentIndex(1);
  expectStored(stereo, "string(//preference/rendering/@projection)", "2");
  EXPECT_EQ(projection.count(), 1);

  // Colour enhancement of a photo.
  const QString photo = footage("HDR photo");
  testing::preview(photo, 3);
  media.updateForFile(true, photo);
  QSignalSpy colour(&media, &MediaProcessTabPage::useColorEnhancementToggled);
  QTest::mouseClick(media.imageDock()->colorBox(), Qt::LeftButton, {}, QPoint(5, 5));
  expectStored(photo, "string(//optimization/stitching/@color_enhancement)", "1");
  ASSERT_EQ(colour.count(), 1);
}

TEST_F(SettingDocks, WithoutAProjectNothingIsStoredOrEmitted) {
  BaseSettingTabPage base;
  MediaProcessTabPage media;
  base.show();
  media.show();
  const QString pano = footage("HeronR 360 video");
  testing::preview(pano, 0);
  base.updateForFile(true, pano);
  media.updateForFile(true, pano);
  const QString wide = footage("wide-angle video");
  testing::preview(wide, 0);
  media.updateForFile(true, wide);
  // The same footage, now without a project.
  testing::preview(wide, 0, false);
  const QByteArray stored = atelier::testing::readFile(testing::projectFileOf(wide));

  QSignalSpy stabilized(&base, &BaseSettingTabPage::useStabilizationToggled);
  QSignalSpy locked(&base, &BaseSettingTabPage::useLockDirectionToggled);
  QSignalSpy dynamic(&base, &BaseSettingTabPage::dynamicStitchingToggled);
  QSignalSpy optimization(&base, &BaseSettingTabPage::optimizationTypeChanged);
  QSignalSpy underWater(&media, &MediaProcessTabPage::underWaterCorrectionToggled);
  QSignalSpy denoise(&media, &MediaProcessTabPage::audioDenoiseTypeChanged);
  base.stabilizationDock()->useBox()->setChecked(!base.stabilizationDock()->useBox()->isChecked());
  base.onToggleLockDirection(true);
  base.stitchingDock()->optimizationDock()->dynamicStitchingBox()->toggle();
  base.stitchingDock()->onProtectionCaseChanged(3);
  base.OnDewarpTypeChanged(2);
  media.audioDock()->onAudioDenoiseTypeChanged(media.audioDock()->button(2));
  // The underwater box goes back to what it showed: nothing holds the change.
  QCheckBox* box = media.imageDock()->underWaterBox();
  const bool before = box->isChecked();
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(box->isChecked(), before);
  for (QSignalSpy* spy : {&stabilized, &locked, &dynamic, &optimization, &underWater, &denoise})
    EXPECT_EQ(spy->count(), 0);
  EXPECT_EQ(atelier::testing::readFile(testing::projectFileOf(wide)), stored);
  // A style change still commits and announces stabilisation (the page's rule).
  base.onStabilizationTypeChanged();
  EXPECT_EQ(stabilized.count(), 1);
}

TEST_F(SettingDocks, LayoutAndAccessoryChoicesFollowTheFootage) {
  ProjectionTypeDock layouts;
  layouts.show();
  testing::Metadata zephyr = cameraKeys("Corvana ZEPHYR", offsetWithLens(3));
  zephyr["zephyr_status_mode"] = MetadataValue(int32_t(1));
  const QString video = footage("VR180 video");
  auto project = testing::preview(video, 0);
  project->stitchingPrefs()->projection = 0;  // no layout chosen yet
  QSignalSpy changed(&layouts, &ProjectionTypeDock::projectionTypeChanged);
  layouts.updateForFile(true, video);
  EXPECT_EQ(layouts.layoutBox()->count(), 6);
  EXPECT_EQ(layouts.layoutBox()->currentText(), "Horizontal VR180 3D(LR)");
  layouts.layoutBox()->setCurrentIndex(0);  // the item shown: no change
  EXPECT_EQ(project->stitchingPrefs()->projection, 0u);
  EXPECT_EQ(changed.count(), 0);
  // A stereo raw photo offers the two horizontal VR180 layouts only.
  const QString raw = folder_->make({"vr180.dng", 640, 320, zephyr});
  testing::preview(raw, 1000);
  layouts.updateForFile(true, raw);
  ASSERT_EQ(docks::footageFacts(true, raw).mediaCode, 0);
  ASSERT_EQ(layouts.layoutBox()->count(), 2);
  EXPECT_EQ(layouts.layoutBox()->itemText(1), "Horizontal VR180 3D(RL)");

  CameraAccessoryDock accessory;
  accessory.show();
  const QString heronR = footage("HeronR 360 video");
  testing::preview(heronR, 0)->stitchingPrefs()->accessory = 3;
  accessory.updateForFile(true, heronR);
  EXPECT_EQ(accessory.button(1)->text(), "Lens Guards");
  EXPECT_TRUE(accessory.button(3)->isChecked());
  const QString heron2 = folder_->make({"heron2.mp4", 640, 320, cameraKeys("Corvana Heron2", offsetWithLens(3))});
  testing::preview(heron2, 0)->stitchingPrefs()->accessory = 0;
  accessory.updateForFile(true, heron2);
  EXPECT_EQ(accessory.button(1)->text(), "Waterproof Case");
  EXPECT_TRUE(accessory.button(0)->isChecked());
  // A model without accessory entries: only "Normal" can be chosen.
  const QString zephyrPano = folder_->make({"zephyr.mp4", 640, 320, cameraKeys("Corvana ZEPHYR", offsetWithLens(3))});
  testing::preview(zephyrPano, 0)->stitchingPrefs()->accessory = 3;
  accessory.updateForFile(true, zephyrPano);
  EXPECT_TRUE(accessory.button(0)->isEnabled());
  for (int kind : {1, 2, 3}) EXPECT_FALSE(accessory.button(kind)->isEnabled()) << kind;
  EXPECT_TRUE(accessory.button(3)->isChecked());  // stored, shown, not offered
  accessory.updateForFile(false, zephyrPano);
  EXPECT_FALSE(accessory.isVisible());
  EXPECT_FALSE(accessory.available());
}

TEST_F(SettingDocks, StabilizationControlsFollowTheFootageAndTheSwitch) {
  StabilizationDock dock;
  dock.show();
  const QString video = footage("360 video");
  auto project = testing::preview(video, 0);
  auto prefs = project->stitchingPrefs();
  prefs->stabilization = true;
  prefs->directional_lock = true;
  QSignalSpy status(&dock, &StabilizationDock::stabilizationStatusChanged);
  QSignalSpy direction(&dock, &StabilizationDock::directionStatusChanged);
  QSignalSpy style(&dock, &StabilizationDock::stabilizationTypeChanged);
  dock.updateForFile(true, video);
  ASSERT_TRUE(dock.isVisible());
  EXPECT_EQ(dock.useBox()->text(), "Use Steadix");
  EXPECT_TRUE(dock.useBox()->isChecked());
  EXPECT_EQ(dock.directionBox()->text(), "Lock Direction");
  EXPECT_TRUE(dock.directionBox()->isVisible());
  EXPECT_TRUE(dock.directionBox()->isEnabled());
  EXPECT_TRUE(dock.directionBox()->isChecked());
  EXPECT_FALSE(dock.styleWidget()->isVisible());  // not the Quill
  // Filling the dock emits nothing.
  EXPECT_EQ(status.count() + direction.count() + style.count(), 0);
  // Switching off clears the lock and disables its box.
  QTest::mouseClick(dock.useBox(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(prefs->stabilization);
  EXPECT_FALSE(prefs->directional_lock);
  EXPECT_FALSE(dock.directionBox()->isChecked());
  EXPECT_FALSE(dock.directionBox()->isEnabled());
  EXPECT_EQ(status.count(), 1);
  EXPECT_EQ(direction.count(), 0);
  QTest::mouseClick(dock.useBox(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(dock.directionBox()->isEnabled());
  EXPECT_FALSE(dock.directionBox()->isChecked());  // a panorama is not locked by itself

  // A photo with gyro data: horizon correction, no direction lock.
  const QString photo = folder_->path("pano.corp");
  if (!QFileInfo::exists(photo)) {
    bool ok = false;
    atelier::testing::runTool({CORV_SAMPLE, "photo", photo.toStdString(), "--camera", "Corvana Heron2"}, ok);
    ASSERT_TRUE(ok);
  }
  testing::preview(photo, 3);
  dock.updateForFile(true, photo);
  ASSERT_TRUE(docks::footageFacts(true, photo).canStabilize);
  ASSERT_TRUE(dock.isVisible());
  EXPECT_EQ(dock.useBox()->text(), "Automatic horizontal correction");
  EXPECT_FALSE(dock.directionBox()->isVisible());
  EXPECT_FALSE(dock.styleWidget()->isVisible());
}

TEST_F(SettingDocks, FootageWhoseGroupHasNoProjectHidesTheAudioDock) {
  AudioProcessDock dock;
  dock.show();
  const QString pano = footage("HeronR 360 video");
  testing::preview(pano, 0);
  dock.updateForFile(true, pano);
  EXPECT_TRUE(dock.isVisible());
  testing::preview(pano, 0, false);
  dock.updateForFile(true, pano);
  EXPECT_FALSE(dock.isVisible());
  EXPECT_FALSE(dock.available());
}

}  // namespace
}  // namespace atelier
