// The play-head's loop at the trim end: back to the trim start while playing,
// but never when the trim start does not lie before the trim end (a seek there
// would land outside the range again at once, and loop for ever).
#include <gtest/gtest.h>
#include <QSignalSpy>

#include "edited_footage.h"
#include "models/project_settings.h"
#include "models/timeline_settings.h"
#include "widgets/timeline/timeline_quick_widget.h"
#include "widgets/timeline/timeline_tracks_model.h"

namespace atelier {
namespace {

TEST(TrimLoopTest, APlayHeadPastTheTrimLoopsOnlyOverASoundRange) {
  testing::EditedFootage stage(2000);
  testing::EditedFootage::preview(stage.footage);
  TimelineQuickWidget widget;
  QSignalSpy loop(&widget, &TimelineQuickWidget::loopPlayback);
  struct Case {
    const char* what;
    int64_t start, end, at;
    int loops;
  } const cases[] = {
      {"a sound range, played past its end", 500, 1000, 1500, 1},
      {"a reversed range, played from its start", 1900, 100, 1900, 0},
      {"an empty range", 1000, 1000, 1500, 0},
  };
  for (const Case& c : cases) {
    stage.project->timelineSettings()->trim_start = c.start;
    stage.project->timelineSettings()->trim_end = c.end;
    loop.clear();
    for (int i = 0; i < 3; ++i) widget.OnTimeCodeChanged(c.at, true);
    EXPECT_EQ(loop.count(), c.loops * 3) << c.what;
  }
}

}  // namespace
}  // namespace atelier
