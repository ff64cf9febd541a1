// Saved preview pictures: the file of each request, quality 100 in the
// suffix's format, and the panorama metadata only for a 2:1 picture of the
// equirectangular view, read back by the exiv2 program and ffprobe.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <QThread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "atelier_testing/test_support.h"
#include "knifebase/AsideFile.h"
#include "llog_testing/small_disk.h"
#include "llog_testing/wait_limit.h"
#include "meta_data/metadata_cache.h"
#include "models/project_settings.h"
#include "models/timeline_settings.h"
#include "project/rendering/preview_screenshot.h"
#include "project/rendering/project_render_delegate.h"
#include "sample_writer.h"

namespace atelier {
namespace {

// An RGBA frame with a horizontal gradient.
std::shared_ptr<AVFrame> RgbaFrame(int width, int height) {
  std::shared_ptr<AVFrame> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  frame->format = AV_PIX_FMT_RGBA;
  frame->width = width;
  frame->height = height;
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = frame->data[0] + y * frame->linesize[0];
    for (int x = 0; x < width; ++x) {
      row[4 * x] = uint8_t(x * 255 / width);
      row[4 * x + 1] = uint8_t(y * 255 / height);
      row[4 * x + 2] = 128;
      row[4 * x + 3] = 255;
    }
  }
  return frame;
}

std::string Exiv2Tags(const QString& path) {
  bool ok = false;
  const std::string text = atelier::testing::runTool({"exiv2", "-pa", path.toStdString()}, ok);
  return text;
}

std::string ProbedSize(const QString& path) {
  bool ok = false;
  const std::string text = atelier::testing::runTool(
      {"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", path.toStdString()}, ok);
  EXPECT_TRUE(ok);
  return text;
}

TEST(PreviewScreenShotTest, PanoramaMetadataOnlyForTwoToOneInTheEquirectangularView) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    const char* name;
    int width, height, mode;
    bool gpano;
    const char* size;
  };
  const Case cases[] = {
      {"pano4.jpg", 512, 256, 4, true, "512,256"},
      {"pano3.jpg", 512, 256, 3, false, "512,256"},
      {"flat4.jpg", 320, 240, 4, false, "320,240"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(c.name);
    ASSERT_TRUE(savePreviewScreenShot(RgbaFrame(c.width, c.height), path, c.mode));
    EXPECT_EQ(ProbedSize(path), c.size);
    const std::string tags = Exiv2Tags(path);
    EXPECT_EQ(tags.find("Xmp.GPano.ProjectionType") != std::string::npos, c.gpano) << tags;
    if (c.gpano) {
      EXPECT_NE(tags.find("equirectangular"), std::string::npos) << tags;
      EXPECT_NE(tags.find("Xmp.GPano.FullPanoWidthPixels"), std::string::npos) << tags;
      EXPECT_NE(tags.find("Xmp.GPano.CroppedAreaImageHeightPixels"), std::string::npos) << tags;
    }
  }
}

TEST(PreviewScreenShotTest, EachRequestKeepsItsOwnFileAndFailuresAreReported) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString first = dir.filePath("first.png"), second = dir.filePath("second.png");
  // Two pictures in a row: each goes to the name it was asked for.
  ASSERT_TRUE(savePreviewScreenShot(RgbaFrame(64, 32), first, 3));
  ASSERT_TRUE(savePreviewScreenShot(RgbaFrame(48, 48), second, 3));
  EXPECT_EQ(ProbedSize(first), "64,32");
  EXPECT_EQ(ProbedSize(second), "48,48");

  atelier::testing::LogCapture log;
  EXPECT_FALSE(savePreviewScreenShot(nullptr, dir.filePath("none.png"), 4));
  EXPECT_FALSE(savePreviewScreenShot(RgbaFrame(8, 4), dir.filePath("missing/folder/x.png"), 4));
  EXPECT_EQ(atelier::testing::occurrences(log.text(), "Failed to save screen shot: "), 2);
  EXPECT_FALSE(QFile::exists(dir.filePath("none.png")));
}

// The window takes a picture's file appearing for the picture saved: it
// must appear whole, and a failed save leaves an older file of that name.
TEST(PreviewScreenShotTest, ThePictureAppearsWholeAndAFailedSaveKeepsTheOlderFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("large.jpg");
  // Large enough that writing it takes a while: seen half written, it would
  // be smaller when first seen than when done.
  const auto frame = RgbaFrame(6000, 3000);
  std::atomic<bool> done{false};
  std::atomic<qint64> firstSeen{-1};
  std::thread watcher([&] {
    while (!done.load()) {
      const QFileInfo info(path);
      if (info.exists()) {
        firstSeen = info.size();
        return;
      }
    }
  });
  const bool saved = savePreviewScreenShot(frame, path, 3);
  done = true;
  watcher.join();
  ASSERT_TRUE(saved);
  const qint64 size = QFileInfo(path).size();
  if (firstSeen.load() >= 0) {
    EXPECT_EQ(firstSeen.load(), size);
  }
  EXPECT_EQ(ProbedSize(path), "6000,3000");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"large.jpg"});
}

QByteArray contentsOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A save that cannot be written whole (a small disk that fills up at the
// start, in the middle or just before the end of the picture) fails, says
// why, and leaves the older picture of that name as it was, with nothing
// beside it.
TEST(PreviewScreenShotTest, ASaveOnAFullDiskRefusesAndKeepsTheOlderPicture) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The picture's whole size, saved where there is room.
  const auto frame = RgbaFrame(300, 150);
  ASSERT_TRUE(savePreviewScreenShot(frame, dir.filePath("whole.jpg"), 3));
  const qint64 whole = QFileInfo(dir.filePath("whole.jpg")).size();
  ASSERT_GT(whole, 8192);
  llog_testing::SmallDisk disk(dir.filePath("disk").toStdString(), "1m");
  if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (the test needs root)";
  const QString path = QString::fromStdString(disk.path) + "/snapshot.jpg";
  ASSERT_TRUE(savePreviewScreenShot(RgbaFrame(64, 32), path, 3));
  const QByteArray older = contentsOf(path);
  const uint64_t page = 4096, shortOfWhole = (static_cast<uint64_t>(whole) - 1) / page * page;
  for (const uint64_t free : {uint64_t{0}, page, shortOfWhole}) {
    SCOPED_TRACE(free);
    QFile::remove(QString::fromStdString(disk.path) + "/filler");
    ASSERT_TRUE(disk.LeaveFree(free));
    atelier::testing::LogCapture log;
    EXPECT_FALSE(savePreviewScreenShot(frame, path, 3, true));
    EXPECT_EQ(atelier::testing::occurrences(log.text(), "Failed to save screen shot: "), 1) << log.text();
    EXPECT_NE(log.text().find("No space left on device"), std::string::npos) << log.text();
    EXPECT_EQ(contentsOf(path), older);
    EXPECT_EQ(QDir(QString::fromStdString(disk.path)).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"filler", "snapshot.jpg"}));
  }
}

// A legal name of 255 bytes saves under that name (its file beside it while
// it is written takes a shortened name).
TEST(PreviewScreenShotTest, AScreenShotNamed255BytesLongSaves) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = QString(251, 'n') + ".jpg";
  ASSERT_EQ(name.toUtf8().size(), 255);
  ASSERT_TRUE(savePreviewScreenShot(RgbaFrame(512, 256), dir.filePath(name), 4));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
  EXPECT_EQ(ProbedSize(dir.filePath(name)), "512,256");
  EXPECT_NE(Exiv2Tags(dir.filePath(name)).find("Xmp.GPano.ProjectionType"), std::string::npos);
}

// A save killed midway (SIGKILL while it writes) leaves its file beside the
// older picture; the next save of that name removes it.
TEST(PreviewScreenShotTest, WhatAKilledSaveLeavesTheNextSaveSweeps) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("killed.jpg");
  ASSERT_TRUE(savePreviewScreenShot(RgbaFrame(64, 32), path, 3));
  const std::string destination = QFile::encodeName(path).toStdString();
  const auto large = RgbaFrame(6000, 3000);
  // The kill may land just after a save renamed its file into place (the
  // aside seen, then gone); the child is started again until a kill lands
  // inside a save.
  for (int attempt = 0; attempt < 10 && knife::AsidesOf(destination).empty(); ++attempt) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      while (true) savePreviewScreenShot(large, path, 3);
    }
    const bool seen = llog_testing::WaitFollowingLoad([&] { return !knife::AsidesOf(destination).empty(); },
                                                      60000, [](int ms) { QThread::msleep(ms); });
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(seen);
  }
  ASSERT_FALSE(knife::AsidesOf(destination).empty()) << "ten killed saves left nothing to sweep";
  ASSERT_TRUE(savePreviewScreenShot(RgbaFrame(48, 48), path, 3));
  EXPECT_TRUE(knife::AsidesOf(destination).empty());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"killed.jpg"});
  EXPECT_EQ(ProbedSize(path), "48,48");
}

// Screenshot sizes by footage, against the video's size read by ffprobe.
TEST(PreviewScreenShotTest, SizesFollowTheFootage) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string error;
  // One lens per file, square frames, a dual-lens recording's name: the two
  // lenses side by side.
  corv_sample::SampleOptions lens;
  lens.single_lens = true;
  lens.camera = "Corvana Heron2";
  lens.lens_size = 64;
  const QString dual = dir.filePath("VID_20240606_101010_00_010.corv");
  ASSERT_EQ(corv_sample::MakeVideo(dual.toStdString(), lens, error), 0) << error;
  // The same frames under another name stay as they are.
  const QString plain = dir.filePath("square.corv");
  ASSERT_EQ(corv_sample::MakeVideo(plain.toStdString(), lens, error), 0) << error;
  corv_sample::SampleOptions zephyr;
  zephyr.camera = "Corvana ZEPHYR";
  zephyr.lens_size = 64;
  const QString wide = dir.filePath("zephyr.corv");
  ASSERT_EQ(corv_sample::MakeVideo(wide.toStdString(), zephyr, error), 0) << error;

  EXPECT_EQ(ProbedSize(dual), "64,64");
  EXPECT_EQ(ProbedSize(wide), "128,64");
  struct Case {
    QString path;
    uint32_t projection;
    std::pair<int, int> size;
  };
  const std::vector<Case> cases = {
      {dual, 64, {128, 64}},
      {plain, 64, {64, 64}},
      {wide, 0x10, {128, 128}},
      {wide, 0x4, {64, 128}},
      {wide, 64, {128, 64}},
  };
  for (const Case& c : cases) {
    const auto metadata = MetadataCache::instance().getMetadata(c.path, true);
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(ProjectRenderDelegate::ResolveScreenShotSize(metadata, c.projection, 0), c.size)
        << c.path.toStdString() << " projection " << c.projection;
  }
  MetadataCache::instance().clear();
}

// A Quill picture takes the size of the project's aspect type (its video or
// photo row); a Quill video above 90 fps keeps its own size; in capture
// mode 1 every footage takes the screen-capture size of the aspect type.
TEST(PreviewScreenShotTest, CaptureModeAndQuillSizesFollowTheAspectType) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string error;
  corv_sample::SampleOptions quill;
  quill.single_lens = true;
  quill.camera = "Corvana Quill";
  quill.lens_size = 64;
  const QString video = dir.filePath("quill.corv");
  ASSERT_EQ(corv_sample::MakeVideo(video.toStdString(), quill, error), 0) << error;
  quill.fps = 120;
  const QString fast = dir.filePath("quill120.corv");
  ASSERT_EQ(corv_sample::MakeVideo(fast.toStdString(), quill, error), 0) << error;
  const QString photo = dir.filePath("quill.corp");
  ASSERT_EQ(corv_sample::MakePhoto(photo.toStdString(), quill, error), 0) << error;
  corv_sample::SampleOptions heron;
  heron.camera = "Corvana Heron2";
  heron.lens_size = 64;
  const QString pano = dir.filePath("heron.corv");
  ASSERT_EQ(corv_sample::MakeVideo(pano.toStdString(), heron, error), 0) << error;

  struct Case {
    const char* what;
    QString path;
    int aspectType;
    int captureMode;
    std::pair<int, int> size;
  };
  const std::vector<Case> cases = {
      {"Quill video 16:9", video, 7, 0, {1920, 1080}},
      {"Quill video 4:3", video, 5, 0, {1440, 1080}},
      {"Quill photo 16:9", photo, 7, 0, {2560, 1440}},
      {"Quill video at 120 fps", fast, 7, 0, {64, 64}},
      {"capture mode, Quill", video, 5, 1, {1440, 1080}},
      {"capture mode, panorama 4:3", pano, 5, 1, {1440, 1080}},
      {"capture mode, panorama 9:16", pano, 2, 1, {1080, 1920}},
      {"panorama outside capture mode", pano, 5, 0, {128, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto metadata = MetadataCache::instance().getMetadata(c.path, true);
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(ProjectRenderDelegate::ResolveScreenShotSize(metadata, 64u, c.aspectType, c.captureMode), c.size);
    // The same through the project's timeline.
    auto project = std::make_shared<ProjectSettings>();
    project->timelineSettings()->aspect_type = c.aspectType;
    EXPECT_EQ(ProjectRenderDelegate::ResolveScreenShotSize(metadata, project, c.captureMode), c.size);
  }
  MetadataCache::instance().clear();
}

}  // namespace
}  // namespace atelier
