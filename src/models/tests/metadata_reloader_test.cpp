// The lens-combination reload on a camera file of our sample writer: the
// offset is stored again (listeners hear it once) and the file gets a new
// stabiliser; other previews only signal; nothing previewed, nothing at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "atelier_testing/test_support.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/metadata_reloader.h"
#include "project/stabilizer_cache.h"
#include "Source/VideoAsset.h"
#include "sample_writer.h"
#include "llog_testing/wait_limit.h"
#include "llog_testing/scratch_folder.h"

namespace atelier {
namespace {

namespace fs = std::filesystem;

// Runs a metadata reload on a generated video, first by calling the worker object directly and
// then through a reloader thread. A callback supplies the previewed request, signal spies count
// the start and the finish, and a listener on the cached metadata counts offset changes. The
// metadata and stabiliser caches are process-wide, so each test gives SampleFile a file name of
// its own. A failed write is only an EXPECT here, so the path is returned even then.
QString SampleFile(const std::string& name) {
  const std::string dir = llog_testing::ScratchFolder().string();
  corv_sample::SampleOptions o;
  o.camera = "Corvana Heron2";
  o.lens_size = 320;
  std::string error;
  EXPECT_EQ(corv_sample::MakeVideo(dir + "/" + name, o, error), 0) << error;
  return QString::fromStdString(dir + "/" + name);
}

TEST(MetadataReload, TheSelfieFlagGivesANewOffsetAndStabiliser) {
  const QString path = SampleFile("VID_reload.corv");
  // The listener sits on the object held by the cache, so heard rises only if the reload reaches
  // that same object.
  const auto metadata = MetadataCache::instance().getMetadata(path, true);
  int heard = 0;
  int owner = 0;
  metadata->AddOffsetChangedCallback(&owner, [&heard](int) { ++heard; });
  orxrender::VideoAsset asset(path.toStdString(), orxrender::kNoNetworkId);
  ASSERT_TRUE(asset.Parse(29));
  // The stabiliser is fetched before the reload so that there is an earlier one to compare with.
  const auto before = StabilizerCache::instance().getStabilizer(&asset, true);
  ASSERT_NE(before, nullptr);
  PreviewFilePath request;
  request.name = path;
  request.paths = QStringList{path};
  MetadataReloaderObject worker(1, [request] { return request; });
  QSignalSpy started(&worker, &MetadataReloaderObject::reloadStarted);
  QSignalSpy finished(&worker, &MetadataReloaderObject::reloadFinished);
  // The call runs on this thread and the spies are connected directly, so the counts can be read
  // as soon as it returns.
  worker.reloadMetadata();
  EXPECT_EQ(started.count(), 1);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(heard, 1);
  EXPECT_FALSE(metadata->GetStoredOffset().empty());
  const auto after = StabilizerCache::instance().getStabilizer(&asset, true);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  // The callback refers to a local of this test, while the metadata comes from a process-wide
  // cache and may outlive it, so the callback is removed before returning.
  metadata->ClearOffsetChangedCallbacks();
}

TEST(MetadataReload, OtherPreviewsOnlySignalAndNothingPreviewedIsSilent) {
  const QString path = SampleFile("VID_group.corv");
  const auto metadata = MetadataCache::instance().getMetadata(path, true);
  int heard = 0;
  int owner = 0;
  metadata->AddOffsetChangedCallback(&owner, [&heard](int) { ++heard; });
  // The request names a real video with a listener attached, so heard staying at 0 comes from the
  // type and not from a file that could not be read.
  for (int type : {1, 2}) {
    PreviewFilePath request;
    request.name = path;
    request.type = type;
    MetadataReloaderObject worker(1, [request] { return request; });
    QSignalSpy started(&worker, &MetadataReloaderObject::reloadStarted);
    QSignalSpy finished(&worker, &MetadataReloaderObject::reloadFinished);
    worker.reloadMetadata();
    EXPECT_EQ(started.count(), 1) << type;
    EXPECT_EQ(finished.count(), 1) << type;
  }
  EXPECT_EQ(heard, 0);
  MetadataReloaderObject idle(1, [] { return PreviewFilePath(); });
  QSignalSpy idleStarted(&idle, &MetadataReloaderObject::reloadStarted);
  QSignalSpy idleFinished(&idle, &MetadataReloaderObject::reloadFinished);
  idle.reloadMetadata();
  // Counts cannot be negative, so a sum of 0 means that neither signal was sent.
  EXPECT_EQ(idleStarted.count() + idleFinished.count(), 0);
  metadata->ClearOffsetChangedCallbacks();
}

// The reloader's thread reports both signals to the GUI thread and then
// ends; with nothing previewed it ends too.
TEST(MetadataReload, TheThreadEndsAfterItsReload) {
  const QString path = SampleFile("VID_thread.corv");
  PreviewFilePath request;
  request.name = path;
  MetadataReloaderThread reloader(0, [request] { return request; });
  QSignalSpy started(&reloader, &MetadataReloaderThread::reloadStarted);
  QSignalSpy finished(&reloader, &MetadataReloaderThread::reloadFinished);
  reloader.start();
  // The wait runs this thread's event loop until the finish signal arrives, within the limit.
  EXPECT_TRUE(finished.wait(llog_testing::WaitLimitMs(20000)));
  EXPECT_EQ(started.count(), 1);
  // The finish signal can arrive while run() is still returning, so the end of the thread is
  // polled separately. It must have ended before reloader is destroyed.
  QTRY_VERIFY_WITH_TIMEOUT(!reloader.isRunning(), llog_testing::WaitLimitMs(5000));
  MetadataReloaderThread idle(0, [] { return PreviewFilePath(); });
  idle.start();
  QTRY_VERIFY_WITH_TIMEOUT(!idle.isRunning(), llog_testing::WaitLimitMs(5000));
  // Without an application object nothing is previewed.
  MetadataReloaderThread plain(0);
  QSignalSpy plainStarted(&plain, &MetadataReloaderThread::reloadStarted);
  plain.start();
  QTRY_VERIFY_WITH_TIMEOUT(!plain.isRunning(), llog_testing::WaitLimitMs(5000));
  // A signal queued by the ended thread would still be waiting here; delivering pending events
  // first keeps the zero below from passing too early.
  QCoreApplication::processEvents();
  EXPECT_EQ(plainStarted.count(), 0);
}

}  // namespace
}  // namespace atelier
