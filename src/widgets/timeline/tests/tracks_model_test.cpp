// The timeline's tracks model on a synthcam clip: the tracks area's pixel
// length from the ruler and the project's speed ramps at every zoom level,
// the trims in seconds written into the project file (read back with
// xmllint) and what other preview kinds store, the rows and their roles.
#include <gtest/gtest.h>
#include <QDir>
#include <QSignalSpy>

#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "edited_footage.h"
#include "knifebase/Process.h"
#include "meta_data/metadata_cache.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "models/timeline/play_rate_track.h"
#include "models/timeline_settings.h"
#include "widgets/timeline/ruler.h"
#include "widgets/timeline/timeline_tracks_model.h"

namespace atelier {
namespace {

// The model with its commits counted; each still goes to the main window.
class CountingTracks : public TimelineTracksModel {
 public:
  using TimelineTracksModel::TimelineTracksModel;
  int commits = 0;

 protected:
  void commitTrim() override {
    ++commits;
    TimelineTracksModel::commitTrim();
  }
};

class TracksModelTest : public ::testing::Test {
 protected:
  // A 2 s camera video (20 frames at 10 fps).
  static void SetUpTestSuite() {
    clip_ = QDir(testing::testHome()).filePath("tracks.corv");
    const knife::ProcessResult made = knife::RunProcess(
        {SYNTHCAM_PROGRAM, "--offset",
         "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_"
         "1920_960_528",
         "--out", QDir(testing::testHome()).filePath("tracks_frames").toStdString(), "--frames",
         "20", "--fps", "10", "--corv", clip_.toStdString()});
    ASSERT_TRUE(made.Succeeded()) << made.output;
  }
  static void TearDownTestSuite() { MetadataCache::instance().clear(); }

  void SetUp() override {
    durationMs = MetadataCache::instance().getMetadata(clip_, true)->GetDurationMs();
    ASSERT_GT(durationMs, 1900);
    stage = std::make_unique<testing::EditedFootage>(durationMs, clip_);
    project = stage->project;
    project->timelineSettings()->trim_start = 200;
    project->timelineSettings()->trim_end = 1800;
    ruler.applyZoomLevel(1);
  }
  void TearDown() override {
    tracks.reset();
    stage.reset();
  }
  PreviewFilePath preview() const {
    PreviewFilePath p;
    p.paths = QStringList{clip_};
    p.name = clip_;
    return p;
  }
  play_rate::SrcTimePlayRateTrack& ramps() {
    const auto prefs = project->stitchingPrefs();
    if (!prefs->playRateTrack())
      prefs->setPlayRateTrack(std::make_shared<play_rate::SrcTimePlayRateTrack>());
    return *prefs->playRateTrack();
  }

  static inline QString clip_;
  int64_t durationMs = 0;
  std::unique_ptr<testing::EditedFootage> stage;
  std::shared_ptr<ProjectSettings> project;
  Ruler ruler;
  std::unique_ptr<CountingTracks> tracks = std::make_unique<CountingTracks>(&ruler);
};

TEST_F(TracksModelTest, LengthFollowsTheRulerAndTheRamps) {
  QSignalSpy length(tracks.get(), &TimelineTracksModel::tracksAreaLengthChanged);
  tracks->addClip(preview());
  ASSERT_EQ(tracks->rowCount(), 1);
  EXPECT_EQ(tracks->data(tracks->index(0, 0), TimelineTracksModel::NameRole).toString(), clip_);
  for (int level = 1; level <= kRulerZoomLevelCount; ++level) {
    tracks->applyZoomLevel(level);
    EXPECT_DOUBLE_EQ(ruler.pixelsPerSecond(), kRulerZoomLevels[level - 1].tickInterval *
                                                  kRulerZoomLevels[level - 1].tickTimeFactor)
        << level;
    EXPECT_EQ(tracks->tracksAreaLength(), ruler.millisecond2PixelFloor(durationMs)) << level;
    EXPECT_EQ(tracks->data(tracks->index(0, 0), TimelineTracksModel::LengthRole).toUInt(),
              static_cast<uint>(tracks->tracksAreaLength()));
  }
  // Beyond the last level only the interval is set.
  tracks->applyZoomLevel(12);
  EXPECT_EQ(ruler.tickInterval(), 30);
  EXPECT_EQ(ruler.tickTimeFactor(), 0.00625);

  // A ramp that doubles the speed over the whole clip halves the length.
  tracks->applyZoomLevel(1);
  const int source = tracks->tracksAreaLength();
  QSignalSpy data(tracks.get(), &QAbstractItemModel::dataChanged);
  const int before = length.count();
  ramps().addItem({0, durationMs}, play_rate::doubleRate());
  EXPECT_GT(length.count(), before);
  EXPECT_GE(data.count(), 1);
  EXPECT_NEAR(tracks->tracksAreaLength(), source / 2, 1);
  EXPECT_EQ(tracks->tickTimeCode(45), "00:00:45");
}

TEST_F(TracksModelTest, TrimsInSecondsAreSavedAtOnce) {
  tracks->addClip(preview());
  EXPECT_DOUBLE_EQ(tracks->trimIn(), 0.2);
  EXPECT_DOUBLE_EQ(tracks->trimOut(), 1.8);
  QSignalSpy in(tracks.get(), &TimelineTracksModel::trimInChanged);
  QSignalSpy out(tracks.get(), &TimelineTracksModel::trimOutChanged);
  tracks->setTrimIn(0.5);
  tracks->setTrimIn(0.5);  // the same value: nothing
  tracks->setProperty("trimOut", 1.25);
  EXPECT_EQ(in.count(), 1);
  EXPECT_EQ(out.count(), 1);
  EXPECT_EQ(tracks->commits, 2);
  EXPECT_EQ(project->timelineSettings()->trim_start, 500);
  EXPECT_EQ(project->timelineSettings()->trim_end, 1250);
  testing::expectXml(stage->projectFile, {{"string(//timeline/trim/@start)", "500"},
                                          {"string(//timeline/trim/@end)", "1250"}});
  // A time not exact in binary keeps its millisecond: 1.001 s times 1000 is
  // 1000.9999... in a double, which a cut-off would store as 1000.
  tracks->setTrimIn(1.001);
  EXPECT_EQ(project->timelineSettings()->trim_start, 1001);

  // With a speed ramp the trims are played time: 1 s of source at half
  // rate plays 2 s, so the trim end at 1250 ms of source shows 1.5 s later.
  ramps().addItem({0, 1000}, play_rate::halfRate());
  EXPECT_DOUBLE_EQ(tracks->trimOut(), 2.25);
  tracks->setTrimIn(1.5);  // played 1500 ms = source 750 ms
  EXPECT_EQ(project->timelineSettings()->trim_start, 750);

  // A photo group's preview kind stores nothing, yet commits and notifies.
  AtelierApplication::instance()->setCurrentPreviewType(1);
  const int notified = in.count();
  tracks->setTrimIn(0.25);
  EXPECT_EQ(project->timelineSettings()->trim_start, 750);
  EXPECT_EQ(in.count(), notified + 1);
  EXPECT_EQ(tracks->commits, 5);
  AtelierApplication::instance()->setCurrentPreviewType(0);
}

TEST_F(TracksModelTest, RowsAndRemoval) {
  tracks->appendTrack(preview());
  PreviewFilePath sequence = preview();
  sequence.type = 2;
  sequence.startMs = 100;
  sequence.endMs = 900;
  tracks->appendTrack(sequence);
  ASSERT_EQ(tracks->rowCount(), 2);
  // Each track lists its one clip (the track's view shows it), with the
  // track's name; a clip has nothing below it.
  const QModelIndex clip = tracks->index(0, 0, tracks->index(1, 0));
  ASSERT_TRUE(clip.isValid());
  EXPECT_EQ(tracks->rowCount(tracks->index(0, 0)), 1);
  EXPECT_EQ(tracks->rowCount(clip), 0);
  EXPECT_EQ(tracks->parent(clip), tracks->index(1, 0));
  EXPECT_EQ(tracks->data(clip, TimelineTracksModel::NameRole), tracks->data(tracks->index(1, 0), TimelineTracksModel::NameRole));
  EXPECT_FALSE(tracks->index(1, 0, tracks->index(0, 0)).isValid());
  EXPECT_FALSE(tracks->data(QModelIndex(), TimelineTracksModel::NameRole).isValid());
  EXPECT_FALSE(tracks->data(tracks->index(0, 0), Qt::DisplayRole).isValid());
  EXPECT_EQ(tracks->roleNames().value(258), "Length");
  QSignalSpy removed(tracks.get(), &QAbstractItemModel::rowsRemoved);
  tracks->removeAllTracks();
  EXPECT_EQ(removed.count(), 2);
  EXPECT_EQ(tracks->rowCount(), 0);
  EXPECT_EQ(tracks->tracksAreaLength(), 0);
}

}  // namespace
}  // namespace atelier
