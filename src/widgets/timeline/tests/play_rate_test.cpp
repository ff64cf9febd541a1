// The speed-ramp strip's list model and edit session over a speed-ramp
// track at 100 px a second: rows in timeline pixels with their colours and
// drag bounds, the pending row, and the gestures of adding, selecting,
// escaping, edge moves, rate changes and deletion.
#include <gtest/gtest.h>
#include <QSignalSpy>

#include "atelier_testing/test_support.h"
#include "models/analytics/event_storage.h"
#include "models/analytics/event_tracker.h"
#include "models/preview_file_path.h"
#include "widgets/timeline/adjust_play_rate_session.h"
#include "widgets/timeline/play_rate_list_model.h"
#include "widgets/timeline/ruler.h"
#include "widgets/timeline/timeline_tracks_model.h"

namespace play_rate {
namespace {

// The session with the player's rebuilds counted (no player here).
class CountingSession : public AdjustPlayRateSession {
 public:
  using AdjustPlayRateSession::AdjustPlayRateSession;
  int rebuilds = 0;
  void applyToPlayer() override { ++rebuilds; }
};

class PlayRateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ruler.setTickInterval(100);
    ruler.setTickTimeFactor(1.0);
    // A 10 s auto-framed stretch: a tracks area of 1000 px.
    PreviewFilePath stretch;
    stretch.paths = QStringList{"stretch.corv"};
    stretch.type = 2;
    stretch.endMs = 10000;
    tracks.appendTrack(stretch);
    ASSERT_EQ(tracks.tracksAreaLength(), 1000);
  }
  int role(int row, int r) const { return list.data(list.index(row), r).toInt(); }
  bool adding() const { return dynamic_cast<AddingItemStatus*>(session.status().get()) != nullptr; }
  bool idle() const { return dynamic_cast<IdleStatus*>(session.status().get()) != nullptr; }
  ItemSelectedStatus* selected() const {
    return dynamic_cast<ItemSelectedStatus*>(session.status().get());
  }

  atelier::Ruler ruler;
  atelier::TimelineTracksModel tracks{&ruler};
  std::shared_ptr<SrcTimePlayRateTrack> track = std::make_shared<SrcTimePlayRateTrack>();
  PlayRateListModel list{track, &ruler, &tracks};
  CountingSession session{track, &ruler, nullptr, &list};
};

TEST_F(PlayRateTest, RowsInTimelinePixels) {
  EXPECT_EQ(list.rowCount(), 0);
  track->addItem({1000, 3000}, halfRate());
  ASSERT_EQ(list.rowCount(), 1);
  EXPECT_EQ(role(0, PlayRateListModel::StartPosRole), 100);
  EXPECT_EQ(role(0, PlayRateListModel::EndPosRole), 500);  // 2000 ms of source play 4000 ms
  EXPECT_EQ(list.data(list.index(0), PlayRateListModel::ColorRole).value<QColor>(),
            QColor(71, 149, 233, 255));
  EXPECT_EQ(list.data(list.index(0), PlayRateListModel::TextRole).toString(), "1/2");
  EXPECT_EQ(role(0, PlayRateListModel::LeftBoundaryRole), 0);
  EXPECT_EQ(role(0, PlayRateListModel::RightBoundaryRole), 1000);
  EXPECT_FALSE(list.data(list.index(0), Qt::DisplayRole).isValid());
  EXPECT_EQ(list.roleNames().value(256), "StartPos");

  track->clearItems();
  track->addItem({1000, 2000}, doubleRate());
  track->addItem({4000, 5000}, rate4x());
  ASSERT_EQ(list.rowCount(), 2);
  // 2x: [1000, 2000] plays [1000, 1500]; 4x: [4000, 5000] plays [3500, 3750].
  EXPECT_EQ(role(0, PlayRateListModel::EndPosRole), 150);
  EXPECT_EQ(role(1, PlayRateListModel::StartPosRole), 350);
  EXPECT_EQ(role(0, PlayRateListModel::RightBoundaryRole), 350);
  EXPECT_EQ(role(1, PlayRateListModel::LeftBoundaryRole), 150);
  for (int row : {0, 1})
    EXPECT_EQ(list.data(list.index(row), PlayRateListModel::ColorRole).value<QColor>(),
              QColor(241, 54, 73, 255));

  QSignalSpy visible(&list, &PlayRateListModel::visibleStatusChanged);
  list.setVisible(true);
  list.setVisible(true);
  EXPECT_EQ(visible.count(), 2);
  EXPECT_TRUE(list.visible());
}

TEST_F(PlayRateTest, PendingRowIsCutAtTheTracksArea) {
  atelier::EventStorage& storage = atelier::EventTracker::instance().storage();
  const int events = storage.count();
  const int row = list.addPendingRow({200, 200}, doubleRate());
  EXPECT_EQ(row, 0);
  EXPECT_EQ(storage.count(), events + 1);
  bool ok = false;
  const std::string record = atelier::testing::runTool(
      {"sqlite3", storage.path(), "SELECT data FROM events ORDER BY id DESC LIMIT 1;"}, ok);
  EXPECT_NE(record.find("\"#event_name\":\"speed_adjustment_added\""), std::string::npos) << record;
  EXPECT_NE(record.find("\"speed\":\"2x\""), std::string::npos) << record;
  list.setRowRange(row, {200, 1400});
  EXPECT_EQ(role(0, PlayRateListModel::EndPosRole), 1000);
  list.refresh();
  EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(PlayRateTest, PressDragReleaseAddsA2xItem) {
  session.beginAddPlayRateItem(1000);
  EXPECT_TRUE(adding());
  EXPECT_EQ(list.rowCount(), 1);  // the pending row
  session.changingItemRange(2500);
  EXPECT_EQ(role(0, PlayRateListModel::EndPosRole), 250);
  session.endAddPlayRateItem(3000);
  ASSERT_EQ(track->itemCount(), 1u);
  EXPECT_EQ(track->getItemRange(0), (Range{1000, 3000}));
  EXPECT_EQ(track->getItemRate(0), doubleRate());
  EXPECT_EQ(session.rebuilds, 1);
  EXPECT_TRUE(idle());
  EXPECT_EQ(list.rowCount(), 1);

  // Against an existing item: cut at its start. [1000, 3000] at 2x plays
  // [1000, 2000]; 2500 ms of the timeline is source 3500, past the item.
  session.beginAddPlayRateItem(500);
  session.endAddPlayRateItem(2500);
  ASSERT_EQ(track->itemCount(), 2u);
  EXPECT_EQ(track->getItemRange(0), (Range{500, 1000}));
}

TEST_F(PlayRateTest, AddingNextToAnItemEndsAtIt) {
  track->addItem({2000, 4000}, doubleRate());
  session.beginAddPlayRateItem(1000);
  session.endAddPlayRateItem(5000);  // source 6000
  ASSERT_EQ(track->itemCount(), 2u);
  EXPECT_EQ(track->getItemRange(0), (Range{1000, 2000}));
}

TEST_F(PlayRateTest, PressInsideAnItemSelectsEscapeAndZeroLengthStoreNothing) {
  track->addItem({2000, 4000}, doubleRate());
  session.beginAddPlayRateItem(2500);  // source 3000: inside
  EXPECT_TRUE(idle());
  EXPECT_EQ(list.rowCount(), 1);
  session.selectPlayRateItem(250);  // 2500 ms
  ASSERT_NE(selected(), nullptr);
  EXPECT_EQ(selected()->index, 0);
  EXPECT_TRUE(track->isItemSelected(0));
  session.selectPlayRateItem(50);  // outside: deselected, idle
  EXPECT_TRUE(idle());
  EXPECT_FALSE(track->isItemSelected(0));

  session.beginAddPlayRateItem(500);
  EXPECT_EQ(list.rowCount(), 2);
  session.escapeChangingItemRange();
  EXPECT_TRUE(idle());
  EXPECT_EQ(list.rowCount(), 1);
  session.beginAddPlayRateItem(500);
  session.endAddPlayRateItem(500);  // zero length
  EXPECT_EQ(track->itemCount(), 1u);
  EXPECT_EQ(list.rowCount(), 1);
  EXPECT_EQ(session.rebuilds, 0);
  EXPECT_TRUE(session.isFreeAt(50));
  EXPECT_FALSE(session.isFreeAt(250));
}

TEST_F(PlayRateTest, EdgesRatesAndDeletion) {
  track->addItem({1000, 2000}, doubleRate());  // plays [1000, 1500]
  track->addItem({3000, 4000}, doubleRate());  // plays [2000, 2500]
  // The second item's left edge dragged to 500 ms of the timeline stops at
  // the first item's end.
  session.changeLeftRangeOfItem(1, 500);
  EXPECT_EQ(rangeMin(track->getItemRange(1)), 2000);  // ranges are unordered pairs
  EXPECT_EQ(rangeMax(track->getItemRange(1)), 4000);
  EXPECT_EQ(session.rebuilds, 1);
  session.changeRightRangeOfItem(0, 5000);  // pulled into the neighbour: stops at it
  EXPECT_EQ(rangeMax(track->getItemRange(0)), 2000);
  session.changeLeftRangeOfItem(7, 500);  // no such item
  session.selectPlayRateItem(120);        // 1200 ms of the timeline: source 1400
  ASSERT_NE(selected(), nullptr);
  session.changeRateOfItem(32);
  EXPECT_EQ(track->getItemRate(0), rate32x());
  ASSERT_NE(selected(), nullptr);
  session.deletePlayRateItem();
  EXPECT_EQ(track->itemCount(), 1u);
  EXPECT_TRUE(idle());
  session.clearAll();
  EXPECT_EQ(track->itemCount(), 0u);
  EXPECT_EQ(list.rowCount(), 0);
}

}  // namespace
}  // namespace play_rate
