// The grid's pictures from the running thumbnail service (drawn under X):
// a tile's picture arrives with thumbnailReady and goes into the cache, and a
// grid made afterwards shows it at once without asking the service again.
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "footage_fixture.h"
#include "models/source_group.h"
#include "models/workspace_settings.h"
#include "thumbnail/async_thumbnail_service.h"
#include "thumbnail/thumbnail_cache_manager.h"
#include "widgets/footage/footage_thumbnail_container.h"
#include "widgets/footage/footage_thumbnail_widget.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using footage_testing::library;

TEST(FootageThumbnails, TilesTakeTheServicesPicturesAndLaterGridsTheCachedOnes) {
  ASSERT_EQ(library().groups.size(), 6);
  footage_testing::resetApplication();
  WorkspaceSettings::instance().setThumbnailServiceEnabled(true);
  AsyncThumbnailService& service = AsyncThumbnailService::instance();
  ASSERT_TRUE(service.startIfEnabled());
  const QVector<std::shared_ptr<SourceGroup>> groups{library().group(library().synthCamera),
                                                     library().group(library().jpeg)};
  {
    FootageThumbnailContainer grid;
    grid.resize(300, 400);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid, llog_testing::WaitLimitMs(5000)));
    QSignalSpy ready(&service, &AsyncThumbnailService::thumbnailReady);
    grid.addSourceGroups(groups);
    for (const auto& group : groups) {
      SCOPED_TRACE(group->groupPath().toStdString());
      FootageThumbnailWidget* tile = grid.thumbnailWidget(group->groupPath());
      ASSERT_NE(tile, nullptr);
      // The placeholder (the tile's size) until then, then the service's picture.
      EXPECT_EQ(tile->thumbnail()->image().width(), 110);
      QTRY_VERIFY_WITH_TIMEOUT(tile->thumbnail()->image().width() == 400, llog_testing::WaitLimitMs(120000));
      ThumbnailCacheEntry entry;
      EXPECT_TRUE(ThumbnailCacheManager::instance().getThumbnail(group->groupPath(), entry));
    }
    EXPECT_GE(ready.count(), 2);
  }
  FootageThumbnailContainer later;
  later.addSourceGroups(groups);
  EXPECT_EQ(service.queuedTaskCount(&later), 0);
  for (const auto& group : groups)
    EXPECT_EQ(later.thumbnailWidget(group->groupPath())->thumbnail()->image().width(), 400);
  service.stop();
  service.waitForWorker();
}

}  // namespace
}  // namespace atelier
