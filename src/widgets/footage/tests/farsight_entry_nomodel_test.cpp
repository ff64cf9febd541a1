// The auto-framing entry buttons of a program without the detector model
// (its folder has no data folder): the feature is off and says why; footage
// analysed earlier still shows its done state.
#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "utilities/path_resolver.h"
#include "widgets/farsight_entry_button.h"
#include "widgets/footage/farsight_entry_manager.h"

namespace atelier {
namespace {

TEST(FarsightEntriesWithoutModel, TheButtonsAreDisabledWithTheReason) {
  ASSERT_FALSE(AnalysisTaskManager::hasDetectorModel());
  const QString fresh = testing::testHome() + "/footage/fresh.mp4";
  const QString analysed = testing::testHome() + "/footage/analysed.mp4";
  auto multi = std::make_shared<DetectedObjects>();
  auto sequence = std::make_shared<DetectedObject>();
  sequence->ti = 1;
  sequence->et = 1000;
  sequence->ss.push_back(std::make_shared<ObjectState>());
  multi->sequences.push_back(sequence);
  ASSERT_TRUE(DetectedObjectsSerializer::saveTracksModel(analysed, multi, nullptr, nullptr, nullptr));
  FarsightEntryManager& entries = FarsightEntryManager::instance();
  struct Case {
    QString path;
    int state;
  } cases[] = {{fresh, FarsightEntryManager::Idle}, {analysed, FarsightEntryManager::Done}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    entries.addEntry(c.path);
    for (int kind : {0, 1}) {
      auto* button = qobject_cast<FarsightEntryButton*>(entries.entryWidget(c.path, kind));
      ASSERT_NE(button, nullptr);
      EXPECT_FALSE(button->isEnabled());
      EXPECT_EQ(button->toolTip(), "Auto Framing needs its detection model, which is not installed");
      EXPECT_EQ(button->status(), c.state);
    }
    entries.removeEntry(c.path);
  }
  // The clips of the analysed file are still there to play.
  EXPECT_NE(AnalysisTaskManager::getSequence(analysed, 1), nullptr);
}

}  // namespace
}  // namespace atelier
