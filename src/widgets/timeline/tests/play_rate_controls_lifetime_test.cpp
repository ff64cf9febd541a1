// The speed-ramp buttons over the timeline's edit session: the timeline frees
// the session of the file bound last when the next file is bound, before the
// buttons are set up again, so the buttons must never reach the freed one.
#include <gtest/gtest.h>
#include <QHBoxLayout>
#include <QWidget>

#include "meta_data/corva_metadata.h"
#include "widgets/timeline/adjust_play_rate_session.h"
#include "widgets/timeline/play_rate_list_model.h"
#include "widgets/timeline/ruler.h"
#include "widgets/timeline/timeline_panel.h"
#include "widgets/timeline/timeline_tracks_model.h"

namespace atelier {
namespace {

TEST(PlayRateControlsLifetimeTest, ASessionFreedByTheTimelineIsForgotten) {
  Ruler ruler;
  TimelineTracksModel tracks{&ruler};
  auto track = std::make_shared<play_rate::SrcTimePlayRateTrack>();
  play_rate::PlayRateListModel list{track, &ruler, &tracks};
  QWidget panel;
  auto* header = new QHBoxLayout(&panel);
  PlayRateControls controls(&panel, header);
  const auto video = CorvaMetaData::Create("no_such_clip.mp4");
  const auto photo = CorvaMetaData::Create("no_such_photo.jpg");

  auto* first = new play_rate::AdjustPlayRateSession(track, &ruler, nullptr, &list);
  controls.setup(*video, first);
  EXPECT_EQ(controls.session(), first);
  EXPECT_TRUE(first->hasObserver(&controls));

  // The switch to a photo: the old session goes, a new one comes, then the
  // buttons are set up over it.
  delete first;
  EXPECT_EQ(controls.session(), nullptr);
  auto* second = new play_rate::AdjustPlayRateSession(track, &ruler, nullptr, &list);
  controls.setup(*photo, second);
  EXPECT_EQ(controls.session(), second);
  EXPECT_TRUE(second->hasObserver(&controls));

  // Notices still reach the buttons from the live session.
  second->notifyObservers("begin_add", 0);
  second->notifyObservers("escape_add", 0);
  delete second;
  EXPECT_EQ(controls.session(), nullptr);
  controls.setup(*photo, nullptr);
  EXPECT_EQ(controls.session(), nullptr);
}

}  // namespace
}  // namespace atelier
