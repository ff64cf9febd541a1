// The clip strip under the player: member-file tiles of a photo group, clip
// tiles of an analysed video with their subject icons and durations, clicks
// that check a tile 300 ms later, double clicks that preview it, Select All,
// the preview circle, and pictures from the thumbnail cache and service.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include "llog_testing/wait_limit.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "app/atelier_application.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "models/preview_file_path.h"
#include "thumbnail/async_thumbnail_service.h"
#include "thumbnail/thumbnail_cache_manager.h"
#include "widgets/circle_label.h"
#include "widgets/footage/clip_thumbnail_container.h"

namespace atelier {
namespace {

// A double click as the window system delivers it: a click, then the
// second press as a double-click event.
void DoubleClick(QWidget* widget, const QPoint& at) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
}

// Builds a clip with states 100 ms apart from its start: a start of 1000 gives 1000, 1100 and
// 1200. The end plays no part in this, so a clip of length zero has three states as well.
std::shared_ptr<DetectedObject> Clip(int id, const std::string& kind, int64_t start, int64_t end, int frames = 3) {
  auto clip = std::make_shared<DetectedObject>();
  clip->ti = id;
  clip->tn = kind;
  clip->st = start;
  clip->et = end;
  for (int i = 0; i < frames; ++i) {
    auto state = std::make_shared<ObjectState>();
    state->t = start + i * 100;
    clip->ss.push_back(state);
  }
  return clip;
}

// A solid RGBA frame, as the service hands out.
std::shared_ptr<AVFrame> Frame(int side, uint8_t red) {
  // av_frame_free() takes the address of the pointer, so the deleter passes that of its own
  // parameter.
  std::shared_ptr<AVFrame> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  frame->format = AV_PIX_FMT_RGBA;
  frame->width = side;
  frame->height = side;
  av_frame_get_buffer(frame.get(), 1);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // Rows are stepped by linesize, which may be larger than the 4 * side bytes of the pixels.
      uint8_t* p = frame->data[0] + y * frame->linesize[0] + 4 * x;
      // Only red differs between frames, so a test can tell by one pixel which frame a tile shows.
      p[0] = red, p[1] = 10, p[2] = 20, p[3] = 255;
    }
  return frame;
}

// Each test gets a new strip, shown and exposed before the test body runs, so that mouse events
// meet a real layout. The application, cache, service and task manager are singletons that outlive
// the strip, so a test sets the state it depends on itself.
class ClipStrip : public ::testing::Test {
 protected:
  void SetUp() override {
    strip_ = std::make_unique<ClipThumbnailContainer>();
    strip_->resize(700, 80);
    strip_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(strip_.get(), llog_testing::WaitLimitMs(5000)));
  }
  QPoint centreOf(int row) {
    // Item views put off their layout, so it is forced here; otherwise the rectangle could be
    // stale after tiles were added. The point is in viewport coordinates, which is why the clicks
    // go to the viewport and not to the list.
    strip_->tileList()->doItemsLayout();
    return strip_->tileList()->visualItemRect(strip_->tileList()->item(row)).center();
  }
  std::unique_ptr<ClipThumbnailContainer> strip_;
};

// The circle carries 1 for a photo group and 0 for clips. Empty lists are given under another path
// to show that neither setter drops the tiles or takes over the new source path.
TEST_F(ClipStrip, PhotoGroupGivesOneTilePerMemberAndAnEmptyListKeepsThem) {
  const QStringList members{"/g/IMG_0.jpg", "/g/IMG_1.jpg", "/g/IMG_2.jpg"};
  strip_->setFiles("/g/IMG_HDR", members);
  ASSERT_EQ(strip_->tileCount(), 3);
  EXPECT_EQ(strip_->sourcePath(), "/g/IMG_HDR");
  EXPECT_EQ(strip_->previewCircle()->data().toInt(), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(strip_->tile(i)->sourcePath(), members[i]);
    EXPECT_EQ(strip_->tile(i)->tileKind(), ClipThumbnailWidget::MemberFile);
    EXPECT_EQ(strip_->tile(i)->toolTip(), members[i]);
    EXPECT_EQ(strip_->tile(i)->durationLabel(), nullptr);
  }
  strip_->setFiles("/other", {});
  strip_->setClips("/other", {});
  EXPECT_EQ(strip_->tileCount(), 3);
  EXPECT_EQ(strip_->sourcePath(), "/g/IMG_HDR");
}

// Durations here are cut to whole seconds and never fall below one: 59,900 ms reads "00:59", while
// 400 and 0 both read "00:01". Minutes do not roll over into hours, so 3,600,000 ms reads "60:00".
// A kind without an icon, here "tree", still gets its tile.
TEST_F(ClipStrip, ClipTilesShowSubjectAndDuration) {
  struct Case {
    const char* kind;
    int64_t lengthMs;
    const char* text;
    bool icon;
  } cases[] = {{"person", 59900, "00:59", true},
               {"dog", 400, "00:01", true},
               {"car", 61000, "01:01", true},
               {"building", 0, "00:01", true},
               {"tree", 3600000, "60:00", false}};
  std::vector<std::shared_ptr<DetectedObject>> clips;
  int id = 1;
  // Clips start at 1000 and not at 0, so a duration taken from the end time alone would fail the
  // test.
  for (const Case& c : cases) clips.push_back(Clip(id++, c.kind, 1000, 1000 + c.lengthMs));
  strip_->setClips("/v/VID.corv", clips);
  ASSERT_EQ(strip_->tileCount(), 5);
  EXPECT_EQ(strip_->previewCircle()->data().toInt(), 0);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(cases[i].kind);
    ClipThumbnailWidget* tile = strip_->tile(i);
    EXPECT_EQ(tile->tileKind(), ClipThumbnailWidget::Clip);
    EXPECT_EQ(tile->durationLabel()->text(), cases[i].text);
    EXPECT_EQ(ClipThumbnailWidget::durationText(cases[i].lengthMs), cases[i].text);
    EXPECT_EQ(!ClipThumbnailWidget::subjectIcon(cases[i].kind).isEmpty(), cases[i].icon);
    // Tiles are square: the height asked for equals the width offered.
    EXPECT_EQ(tile->sizeHint(), QSize(60, 60));
    EXPECT_EQ(tile->heightForWidth(44), 44);
  }
}

TEST_F(ClipStrip, SingleClickChecksLaterDoubleClickPreviewsWithoutToggling) {
  // Set to another type first, so the later check proves that the double click changed it.
  AtelierApplication::instance()->setCurrentPreviewType(0);
  strip_->setClips("/v/VID.corv", {Clip(7, "person", 2000, 9000), Clip(8, "dog", 10000, 15000)});
  QSignalSpy preview(strip_.get(), &ClipThumbnailContainer::previewingClipChanged);
  QSignalSpy selection(strip_.get(), &ClipThumbnailContainer::clipSelectionChanged);
  QWidget* viewport = strip_->tileList()->viewport();

  QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(1));
  // The selection signal comes with the click itself, before the delayed check has changed the
  // tile.
  EXPECT_EQ(selection.count(), 1);
  EXPECT_FALSE(strip_->tile(1)->isChecked());  // not yet
  QTRY_VERIFY_WITH_TIMEOUT(strip_->tile(1)->isChecked(), llog_testing::WaitLimitMs(2000));
  EXPECT_FALSE(strip_->selectAllBox()->isChecked());

  // A double click on the first tile previews its clip and leaves only it
  // checked; the timers of its clicks toggle nothing.
  DoubleClick(viewport, centreOf(0));
  // Two clicks in one gesture still give one preview. Its arguments are the path, then the clip's
  // id, start and end, then the preview type.
  ASSERT_EQ(preview.count(), 1);
  EXPECT_EQ(preview[0][0].toString(), "/v/VID.corv");
  EXPECT_EQ(preview[0][1].toULongLong(), 7u);
  EXPECT_EQ(preview[0][2].toULongLong(), 2000u);
  EXPECT_EQ(preview[0][3].toULongLong(), 9000u);
  EXPECT_EQ(preview[0][4].toInt(), PlayerPreviewType::kFarsightClip);
  EXPECT_EQ(AtelierApplication::instance()->currentPreviewType(), PlayerPreviewType::kFarsightClip);
  EXPECT_TRUE(strip_->tile(0)->isPreviewing());
  EXPECT_TRUE(strip_->tile(0)->isChecked());
  EXPECT_FALSE(strip_->tile(1)->isChecked());
  QTest::qWait(400);  // past both click timers
  EXPECT_TRUE(strip_->tile(0)->isChecked());
  EXPECT_FALSE(strip_->tile(1)->isChecked());

  // The tile already previewed: nothing.
  DoubleClick(viewport, centreOf(0));
  EXPECT_EQ(preview.count(), 1);
  // Lets the click timers of this double click run out before the next click and the count below.
  QTest::qWait(400);

  // Checking the second tile checks every tile: Select All follows quietly.
  const int before = selection.count();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(1));
  QTRY_VERIFY_WITH_TIMEOUT(strip_->selectAllBox()->isChecked(), llog_testing::WaitLimitMs(2000));
  // One signal for the click; the Select All box that ticks itself adds none.
  EXPECT_EQ(selection.count(), before + 1);
  // The first tile is still checked from its double click, which makes two. Clips are reported
  // here, and the file list stays empty.
  EXPECT_EQ(strip_->selectedClips().size(), 2u);
  EXPECT_TRUE(strip_->selectedFiles().isEmpty());
}

// Select All sends one signal for all four tiles, not one for each, and selectedFiles() keeps the
// order of the strip. Clearing from code sends none, so the count stays at 1.
TEST_F(ClipStrip, SelectAllChecksEveryTileAndClearingUnchecksQuietly) {
  strip_->setFiles("/g/IMG_BURST", {"/g/a.jpg", "/g/b.jpg", "/g/c.jpg", "/g/d.jpg"});
  QSignalSpy selection(strip_.get(), &ClipThumbnailContainer::clipSelectionChanged);
  QTest::mouseClick(strip_->selectAllBox(), Qt::LeftButton);
  EXPECT_EQ(selection.count(), 1);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(strip_->tile(i)->isChecked()) << i;
  EXPECT_EQ(strip_->selectedFiles(), (QStringList{"/g/a.jpg", "/g/b.jpg", "/g/c.jpg", "/g/d.jpg"}));
  strip_->clearClipSelection();
  EXPECT_EQ(selection.count(), 1);
  EXPECT_FALSE(strip_->selectAllBox()->isChecked());
  EXPECT_TRUE(strip_->selectedFiles().isEmpty());
}

// A member's double click previews that member's own path, while the circle goes back to the path
// of the whole group.
TEST_F(ClipStrip, MemberDoubleClickAndPreviewCircle) {
  strip_->setFiles("/g/IMG_HDR", {"/g/a.jpg", "/g/b.jpg"});
  QSignalSpy preview(strip_.get(), &ClipThumbnailContainer::previewingClipChanged);
  DoubleClick(strip_->tileList()->viewport(), centreOf(1));
  ASSERT_EQ(preview.count(), 1);
  EXPECT_EQ(preview[0][0].toString(), "/g/b.jpg");
  EXPECT_EQ(preview[0][4].toInt(), PlayerPreviewType::kPhotoGroupItem);
  EXPECT_TRUE(strip_->tile(1)->isPreviewing());
  EXPECT_FALSE(strip_->tile(0)->isPreviewing());

  QTest::mouseDClick(strip_->previewCircle(), Qt::LeftButton);
  ASSERT_EQ(preview.count(), 2);
  EXPECT_EQ(preview[1][0].toString(), "/g/IMG_HDR");
  // The same 1 that the circle carries as its data for a photo group.
  EXPECT_EQ(preview[1][4].toInt(), 1);
  EXPECT_EQ(AtelierApplication::instance()->currentPreviewType(), 1);
  EXPECT_TRUE(strip_->tile(1)->isPreviewing());  // the tiles keep their marks
}

TEST_F(ClipStrip, CachedPictureShowsAtOnceAndMissesAreRequestedOncePerTile) {
  AsyncThumbnailService& service = AsyncThumbnailService::instance();
  ThumbnailCacheEntry entry;
  // Pictures of member files are looked up under clip id 0, those of clips under the clip's own
  // id.
  entry.clipId = 0;
  entry.image = Frame(8, 200);
  ThumbnailCacheManager::instance().addThumbnail("/cached/a.jpg", entry);
  entry.clipId = 5;
  entry.image = Frame(8, 90);
  ThumbnailCacheManager::instance().addThumbnail("/cached/VID.corv", entry);

  strip_->setFiles("/cached/IMG_HDR", {"/cached/a.jpg", "/cached/b.jpg"});
  // The count is kept per owner, here the strip. a.jpg comes from the cache and asks for nothing.
  EXPECT_EQ(service.queuedTaskCount(strip_.get()), 1);  // b.jpg only
  EXPECT_EQ(strip_->tile(0)->image().pixelColor(2, 2), QColor(200, 10, 20));
  EXPECT_NE(strip_->tile(1)->image().pixelColor(2, 2), QColor(200, 10, 20));

  strip_->setClips("/cached/VID.corv", {Clip(5, "car", 0, 1000), Clip(6, "car", 0, 1000)});
  // The request for b.jpg is still counted although its tile has been replaced: one from before
  // plus clip 6 makes two.
  EXPECT_EQ(service.queuedTaskCount(strip_.get()), 2);  // clip 6 as well
  EXPECT_EQ(strip_->tile(0)->image().pixelColor(2, 2), QColor(90, 10, 20));

  // Results for other owners, or for a tile the strip does not hold, change
  // nothing; a delivery with nothing to take leaves the placeholder.
  const QImage before = strip_->tile(1)->image();
  // Three deliveries in turn: another owner, a clip id without a tile, and the right tile while
  // the service has no finished picture to hand over.
  strip_->onThumbnailImageReady("/cached/VID.corv", 6, nullptr, 400, 400, 0);
  strip_->onThumbnailImageReady("/cached/VID.corv", 99, strip_.get(), 400, 400, 0);
  strip_->onThumbnailImageReady("/cached/VID.corv", 6, strip_.get(), 400, 400);
  EXPECT_EQ(strip_->tile(1)->image(), before);
}

// Clips reach the strip through the task registered under the video's path. A path without a task
// leaves the two tiles in place.
TEST_F(ClipStrip, LoadClipDataTakesTheAnalysisTask) {
  auto task = std::make_shared<AnalysisTask>();
  task->finished = true;
  task->tracks = {Clip(1, "person", 0, 12000), Clip(2, "dog", 12000, 13000)};
  AnalysisTaskManager::instance().registerTask("/v/ANALYSED.corv", task);
  // Hidden beforehand, so the check below shows that loading clips brings the circle back.
  strip_->setPreviewVisible(false);
  strip_->loadClipData("/v/ANALYSED.corv");
  EXPECT_EQ(strip_->tileCount(), 2);
  EXPECT_TRUE(strip_->previewCircle()->isVisible());
  strip_->loadClipData("/v/NOT_ANALYSED.corv");
  EXPECT_EQ(strip_->tileCount(), 2);
  // The manager outlives the test, so the task is taken out again.
  AnalysisTaskManager::instance().removeAnalysisTask("/v/ANALYSED.corv");
}

}  // namespace
}  // namespace atelier
