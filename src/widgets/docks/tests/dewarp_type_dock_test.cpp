// The dewarp type docks: the combo box of the batch export dialog (offered
// types, selection, the combo's own index signals) and the base settings
// page's radio buttons bound to the project's dewarp holder.
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "dock_fixtures.h"
#include "docks/base_setting_tab_page.h"
#include "docks/dewarp_type_dock.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "utilities/presets.h"

namespace atelier {
namespace {

using testing::FootageSpec;

// Lists the entries in display order, so comparisons check the order as well as the texts.
QStringList itemTexts(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

TEST(ComboBoxDewarpTypeDock, OffersUltraWidePlusFirstAndKeepsOnlyAdjacentDuplicatesOut) {
  QWidget owner;
  auto* row = new QHBoxLayout(&owner);
  ComboBoxDewarpTypeDock dock(row);
  EXPECT_EQ(dock.label()->objectName(), "dewarp_type_label");
  EXPECT_EQ(dock.label()->text(), "Dewarp type: ");
  EXPECT_EQ(dock.label()->size(), QSize(120, 25));
  EXPECT_EQ(dock.comboBox()->objectName(), "dewarp_type_box");
  EXPECT_EQ(dock.label()->parentWidget(), &owner);
  EXPECT_EQ(row->indexOf(dock.label()), 0);
  EXPECT_EQ(row->indexOf(dock.comboBox()), 1);
  // The initial list stands in code order 4, 0, 1, 2, 3, so the first entry makes currentType() 4
  // and not 0.
  EXPECT_EQ(itemTexts(dock.comboBox()), (QStringList{"Ultra Wide+", "Ultra Wide", "Wide", "Linear", "Narrow"}));
  EXPECT_EQ(dock.currentType(), 4);

  // Attached after the constructor's own fill, so the counts below cover just what the test
  // triggers.
  QSignalSpy changed(&dock, &DewarpTypeDock::dewarpTypeChanged);
  // The second 1 equals its predecessor and is dropped. The last 1 follows a 2 and stays, so Wide
  // appears twice.
  dock.setSupportedTypes({1, 1, 2, 1});
  EXPECT_EQ(itemTexts(dock.comboBox()), (QStringList{"Wide", "Linear", "Wide"}));
  // Clearing and refilling: the combo's own index changes, -1 then 0.
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed.at(0).at(0).toInt(), -1);
  EXPECT_EQ(changed.at(1).at(0).toInt(), 0);

  changed.clear();
  dock.setCurrentType(5);  // not offered
  EXPECT_EQ(dock.comboBox()->currentIndex(), 0);
  EXPECT_EQ(changed.count(), 0);
  // Code 2 is Linear, at index 1 of Wide, Linear, Wide: currentType() answers 2 while the signal
  // carries 1.
  dock.setCurrentType(2);
  EXPECT_EQ(dock.comboBox()->currentIndex(), 1);
  EXPECT_EQ(dock.currentType(), 2);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toInt(), 1);  // the index, not the code

  // Code 9 has no entry and is left out without an error, so two of the three codes remain.
  dock.setSupportedTypes({5, 9, 0});
  EXPECT_EQ(itemTexts(dock.comboBox()), (QStringList{"Original Fov", "Ultra Wide"}));
  dock.setSupportedTypes({});
  // An empty combo has no current entry, and the type then falls back to 0.
  EXPECT_EQ(dock.currentType(), 0);

  // isVisible() needs every ancestor to be shown. With a hidden owner the two checks for false
  // would pass whatever setVisible did.
  owner.show();
  dock.setVisible(false);
  EXPECT_FALSE(dock.label()->isVisible());
  EXPECT_FALSE(dock.comboBox()->isVisible());
  dock.setVisible(true);
  EXPECT_TRUE(dock.label()->isVisible());
  EXPECT_TRUE(dock.comboBox()->isVisible());
}

// The footage folder is created once for the suite, and make() returns a file that already exists,
// so a clip encoded for one test serves the next. The preview, in contrast, is reset after each
// test so that no project carries over.
class RadioDewarpDock : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { folder_ = new testing::FootageFolder(); }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void TearDown() override { testing::resetPreview(); }

  // The basic sample, for which the dock is expected to show. widePhoto differs from it in the
  // file type and steadixWide in one added key, so a hidden dock can be put down to that
  // difference.
  static QString wideVideo() {
    return folder_->make({"wide.mp4", 2304, 1296, testing::cameraKeys("Corvana HeronR", testing::offsetWithLens(34))});
  }
  static QString panorama() {
    return folder_->make({"pano.mp4", 640, 320, testing::cameraKeys("Corvana Heron2", testing::offsetWithLens(3))});
  }
  static QString widePhoto() {
    return folder_->make({"wide.jpg", 2304, 1296, testing::cameraKeys("Corvana HeronR", testing::offsetWithLens(34))});
  }
  static QString steadixWide() {
    testing::Metadata keys = testing::cameraKeys("Corvana HeronR", testing::offsetWithLens(34));
    keys["is_steadix_online"] = extra_info::MetadataValue(true);
    // Needs a name of its own: make() looks up existing files by name and would otherwise return
    // the clip without the extra key.
    return folder_->make({"steadix_wide.mp4", 2304, 1296, keys});
  }

  static testing::FootageFolder* folder_;
};
testing::FootageFolder* RadioDewarpDock::folder_ = nullptr;

// Walks the codes in display order, with 4 (Ultra Wide+) first. isVisibleTo(&dock) asks whether a
// button would show if the dock did, so the result does not depend on the page being on screen.
QStringList visibleButtons(const RadioButtonDewarpTypeDock& dock) {
  QStringList out;
  for (int code : {4, 0, 1, 2, 3})
    if (dock.button(code)->isVisibleTo(&dock)) out << dock.button(code)->text();
  return out;
}

TEST_F(RadioDewarpDock, ShowsTheHolderSupportedTypesAndFollowsTheStoredValue) {
  QWidget page;
  auto* dock = new RadioButtonDewarpTypeDock(&page);
  EXPECT_EQ(dock->objectName(), "PlayRateDock");
  EXPECT_EQ(dock->buttonGroup()->checkedButton(), nullptr);
  page.show();

  const QString path = wideVideo();
  // Comes before updateForFile, because it makes this project the current one, whose prefs the
  // dock then reads.
  auto project = testing::preview(path, 0);
  ASSERT_TRUE(project);
  auto prefs = project->stitchingPrefs();
  // Sets the holder explicitly so that the test does not depend on the file defaults applied by
  // preview().
  prefs->setDewarpType(makeNormalDewarpType());
  prefs->dewarpType()->setType(2);
  QSignalSpy clicked(dock, &RadioButtonDewarpTypeDock::dewarpTypeChanged);
  dock->updateForFile(true, path);
  EXPECT_TRUE(dock->isVisible());
  EXPECT_EQ(visibleButtons(*dock), (QStringList{"Ultra Wide", "Wide", "Linear", "Narrow"}));
  EXPECT_TRUE(dock->button(2)->isChecked());

  // A change made elsewhere (selectItem) re-checks without a click signal.
  prefs->selectItem(3);
  EXPECT_TRUE(dock->button(3)->isChecked());
  EXPECT_EQ(clicked.count(), 0);
  // Updating again registers no second listener.
  const size_t listeners = prefs->listenerCount();
  // The dock listens to the prefs to follow outside changes. A listener added per update would
  // pile up with each file shown, which the unchanged count rules out.
  dock->updateForFile(true, path);
  EXPECT_EQ(prefs->listenerCount(), listeners);

  // This holder supports code 4 as well, so the next update shows five buttons instead of four.
  prefs->setDewarpType(makePovDewarpType());
  dock->updateForFile(true, path);
  EXPECT_EQ(visibleButtons(*dock), (QStringList{"Ultra Wide+", "Ultra Wide", "Wide", "Linear", "Narrow"}));

  // A real click does emit, and with the type code: Wide is the third visible button but reports
  // 1.
  QTest::mouseClick(dock->button(1), Qt::LeftButton);
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);
}

TEST_F(RadioDewarpDock, HiddenForOtherFootageAndForAProjectWithoutHolder) {
  QWidget page;
  auto* dock = new RadioButtonDewarpTypeDock(&page);
  page.show();
  struct Case {
    const char* what;
    QString path;
    bool enabled;
  };
  for (const Case& c : {Case{"360 video", panorama(), true}, Case{"wide photo, not raw", widePhoto(), true},
                        Case{"steadix online", steadixWide(), true}, Case{"disabled panel", wideVideo(), false},
                        Case{"no file", folder_->path("missing.mp4"), true}}) {
    SCOPED_TRACE(c.what);
    testing::preview(c.path, 0);
    // Shown by hand before each case, so a hidden dock is the work of this updateForFile and not a
    // leftover of the previous case.
    dock->show();
    dock->updateForFile(c.enabled, c.path);
    EXPECT_FALSE(dock->isVisible());
  }
  // A project that carries no dewarp holder hides the dock instead of
  // reading through nothing.
  const QString path = wideVideo();
  auto project = testing::preview(path, 0);
  project->stitchingPrefs()->setDewarpType(nullptr);
  dock->show();
  dock->updateForFile(true, path);
  EXPECT_FALSE(dock->isVisible());
  // The page's handler of a click leaves such a project alone as well.
  testing::ensureMainWindow();
  BaseSettingTabPage base;
  base.OnDewarpTypeChanged(2);
  // A committed edit would have created the project file, so its absence shows that nothing was
  // stored.
  EXPECT_FALSE(QFileInfo::exists(testing::projectFileOf(path)));
}

TEST_F(RadioDewarpDock, ThePageStoresAClickedTypeOnceAndTheButtonsFollow) {
  testing::ensureMainWindow();
  const QString path = wideVideo();
  auto project = testing::preview(path, 0);
  project->stitchingPrefs()->setDewarpType(makePovDewarpType());
  // Starts from code 4, so the first click below repeats the stored type and the second one
  // changes it.
  project->stitchingPrefs()->dewarpType()->setType(4);
  BaseSettingTabPage base;
  base.show();
  base.updateForFile(true, path);
  RadioButtonDewarpTypeDock* dock = base.dewarpTypeDock();
  ASSERT_TRUE(dock->isVisible());
  EXPECT_TRUE(dock->button(4)->isChecked());
  // The stored type again: nothing is written.
  QFile::remove(testing::projectFileOf(path));
  // mouseClick aims at the centre by default, which can miss the clickable part of a radio button
  // stretched by its layout. A point near the left edge hits it. As the project file was removed
  // just before, any file found afterwards was written by this click.
  QTest::mouseClick(dock->button(4), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(QFileInfo::exists(testing::projectFileOf(path)));
  QTest::mouseClick(dock->button(0), Qt::LeftButton, {}, QPoint(5, 5));
  atelier::testing::expectXml(testing::projectFileOf(path), {{"string(//preference/rendering/@dewarp)", "0"}});
  EXPECT_EQ(project->stitchingPrefs()->dewarpType()->type(), 0);
  // -1 matches no type and is ignored, so the 0 stored by the last click stays.
  base.OnDewarpTypeChanged(-1);
  EXPECT_EQ(project->stitchingPrefs()->dewarpType()->type(), 0);
}

}  // namespace
}  // namespace atelier
