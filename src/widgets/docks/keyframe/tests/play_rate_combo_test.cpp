// The play-rate combo box: the rates of the footage's policy (through the
// file's source group and project), silent filling and selection, one signal
// per pick.
#include <gtest/gtest.h>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QWidget>

#include "docks/play_rate_combo_box.h"
#include "meta_data/metadata_cache.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/stitching_prefs.h"
#include "models/timeline/video_play_rate.h"
#include "widgets/small_controls.h"

namespace atelier {
namespace {

QStringList texts(const ::ComboBox& box) {
  QStringList list;
  for (int i = 0; i < box.count(); ++i) list << box.itemText(i);
  return list;
}

TEST(PlayRateComboBoxTest, PolicyRatesSilentFillAndPicks) {
  QWidget host;
  auto* layout = new QHBoxLayout(&host);
  PlayRateComboBox combo(layout);
  ::ComboBox& box = *combo.box();
  EXPECT_EQ(box.parentWidget(), &host);
  EXPECT_EQ(box.objectName(), "play_rate_combo_box");
  EXPECT_EQ(box.minimumWidth(), 80);
  QSignalSpy picked(&combo, &PlayRateComboBox::playRateChanged);

  // The policy of the file's project, through the file's source group.
  const auto metadata = MetadataCache::instance().getMetadata("/nowhere/clip.corv", true);
  ASSERT_TRUE(metadata);
  auto project = std::make_shared<ProjectSettings>();
  auto group = std::make_shared<SourceGroup>();
  group->setProjectSettings(project);
  metadata->SetSourceGroup(group);
  project->stitchingPrefs()->setPlayRatePolicy(
      std::make_shared<play_rate::UnsupportedVideoPlayRate>());
  combo.reloadRates(*metadata);
  EXPECT_EQ(box.count(), 0);
  project->stitchingPrefs()->setPlayRatePolicy(
      std::make_shared<play_rate::NoLowRateVideoPlayRate>());
  combo.reloadRates(*metadata);
  ASSERT_GE(box.count(), 3);
  EXPECT_EQ(box.itemText(0), "None");
  EXPECT_EQ(box.itemData(0).toDouble(), 1.0);
  EXPECT_EQ(box.itemText(1), "2x");
  EXPECT_EQ(box.itemData(2).toDouble(), 4.0);
  EXPECT_EQ(picked.count(), 0);

  EXPECT_EQ(combo.selectRate(4.0), box.count());
  EXPECT_EQ(box.currentIndex(), 2);
  combo.selectRate(3.0);  // no such rate
  EXPECT_EQ(box.currentIndex(), 2);
  combo.fillRates({play_rate::doubleRate(), play_rate::rate4x()});  // reloaded while selected
  EXPECT_EQ(texts(box), (QStringList{"2x", "4x"}));
  EXPECT_EQ(box.currentIndex(), 0);
  EXPECT_EQ(picked.count(), 0);

  box.setCurrentIndex(1);  // the user picks "4x"
  ASSERT_EQ(picked.count(), 1);
  EXPECT_EQ(picked[0][0].toDouble(), 4.0);
  combo.setEnabled(false);
  EXPECT_FALSE(box.isEnabled());
  MetadataCache::instance().clear();
}

}  // namespace
}  // namespace atelier
