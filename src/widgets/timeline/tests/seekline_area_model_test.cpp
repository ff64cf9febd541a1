// The timeline's list model of Seekline areas: the tracked area growing with
// the player's time, the project's areas in timeline time, selection, and
// deletion saved to the project file (read back with xmllint).
#include <gtest/gtest.h>
#include <QSignalSpy>

#include "atelier_testing/test_support.h"
#include "edited_footage.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "models/timeline/play_rate_track.h"
#include "seekline/seekline_area.h"
#include "seekline/seekline_area_list_model.h"

namespace atelier {
namespace {

SeeklineArea areaOf(int64_t start, int64_t end) {
  std::vector<KeyFrame> records;
  for (int64_t t = start; t <= end; t += 500) records.emplace_back("", t, defaultCameraTransform());
  return SeeklineArea("seeklineArea" + std::to_string(start), records);
}

TEST(SeeklineAreaListModelTest, TrackedAreaProjectAreasSelectionAndDeletion) {
  testing::EditedFootage stage(20000);
  // 0..4000 ms of source at half rate: timeline times run twice as long.
  stage.project->stitchingPrefs()->setPlayRateTrack(
      std::make_shared<play_rate::SrcTimePlayRateTrack>());
  stage.project->stitchingPrefs()->playRateTrack()->addItem({0, 4000}, play_rate::halfRate());
  stage.project->addSeeklineArea(areaOf(2000, 3000));  // given in timeline time
  stage.project->addSeeklineArea(areaOf(10000, 12000));  // timeline 14000 .. 16000
  SeeklineAreaListModel model;
  const auto data = [&](int row, int role) { return model.data(model.index(row), role); };

  QSignalSpy visible(&model, &SeeklineAreaListModel::visibleStatusChanged);
  model.setVisible(true);
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(visible.count(), 0);  // declared for QML, not emitted
  EXPECT_EQ(data(0, SeeklineAreaListModel::StartTimeRole).toLongLong(), 4000);
  EXPECT_EQ(data(0, SeeklineAreaListModel::EndTimeRole).toLongLong(), 6000);
  EXPECT_EQ(data(1, SeeklineAreaListModel::EndTimeRole).toLongLong(), 16000);
  EXPECT_EQ(data(1, SeeklineAreaListModel::TrackStatusRole).toInt(), 1);
  const QString second = data(1, SeeklineAreaListModel::AreaIdRole).toString();
  EXPECT_EQ(model.roleNames().value(SeeklineAreaListModel::StartTimeRole), "StartTime");

  // A new area grows with the player's time while it is tracked.
  QSignalSpy progress(&model, &SeeklineAreaListModel::updateTrackProcess);
  model.OnAddSeeklineArea(17000);
  model.updateRunningBar(17500);
  model.updateRunningBar(18000);
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(data(2, SeeklineAreaListModel::TrackStatusRole).toInt(), 0);
  EXPECT_EQ(data(2, SeeklineAreaListModel::EndTimeRole).toLongLong(), 18000);
  EXPECT_EQ(progress.count(), 2);

  model.SeletecdSeeklineArea(second);
  model.ChangeSeeklineAreaSelectStatus(15000);  // inside: stays selected
  EXPECT_TRUE(data(1, SeeklineAreaListModel::SelectedRole).toBool());
  EXPECT_FALSE(data(0, SeeklineAreaListModel::SelectedRole).toBool());
  model.SeletecdSeeklineArea(data(0, SeeklineAreaListModel::AreaIdRole).toString());
  EXPECT_TRUE(data(0, SeeklineAreaListModel::SelectedRole).toBool());
  EXPECT_FALSE(data(1, SeeklineAreaListModel::SelectedRole).toBool());

  model.DeleteSeeklineArea(second);
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(stage.project->seeklineAreaTrack()->areas().size(), 1u);
  testing::expectXml(stage.projectFile, {{"count(//seekline_areas/seekline_area)", "1"}});
  model.SeletecdSeeklineArea(data(0, SeeklineAreaListModel::AreaIdRole).toString());
  model.DeleteSeletecdSeeklineArea();
  EXPECT_EQ(model.rowCount(), 0);
  testing::expectXml(stage.projectFile, {{"count(//seekline_areas/seekline_area)", "0"}});

  model.setVisible(true);
  model.setVisible(false);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(visible.count(), 0);
}

}  // namespace
}  // namespace atelier
