// The thumbnail service on the real worker thread, drawing under X (Xvfb)
// with Mesa: results and signals, the queue rules, stop, the render models
// chosen for the footage and the pictures against OpenCV's resizing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <iostream>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include "llog_testing/wait_limit.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "RenderModel/CompositeRenderModel.h"
#include "RenderModel/SphereRenderModel.h"
#include "Util/BaseCameraController.h"
#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "meta_data/metadata_cache.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/workspace_settings.h"
#include "thumbnail/async_thumbnail_service.h"
#include "thumbnail/frame_extractor.h"
#include "thumbnail_fixtures.h"
#include "thumbnail_service_fixture.h"
#include "llog_testing/scratch_folder.h"

namespace atelier {
namespace {

using namespace thumbnail_testing;

TEST_F(ThumbnailServiceTest, ServiceNeverStartedProducesNothing) {
  WorkspaceSettings::instance().setThumbnailServiceEnabled(false);
  EXPECT_FALSE(service().startIfEnabled());
  const std::string file = h264Clip(1);
  addGroup(QString::fromStdString(file), {QString::fromStdString(file)}, 0);
  QObject owner;
  Deliveries spy;
  service().addTask(task(file, 400, 400, 0, 1, &owner));
  // The same request on a second, running service would be answered within
  // this wait; this one stays queued.
  EXPECT_FALSE(spy.wait(3000));
  EXPECT_FALSE(service().takeThumbnail(QString::fromStdString(file), 0, 400, 400, 0));
  EXPECT_FALSE(service().isRunning());
}

TEST_F(ThumbnailServiceTest, ARequestWhoseOwnerIsGoneIsDropped) {
  WorkspaceSettings::instance().setThumbnailServiceEnabled(false);
  const std::string file = h264Clip(1);
  const int before = service().queuedTaskCount();
  auto gone = std::make_unique<QObject>();
  QObject kept;
  service().addTask(task(file, 400, 400, 0, 1, gone.get()));
  service().addTask(task(file, 400, 400, 0, 1, &kept));
  service().addTask(task(file, 200, 200, 0, 1, gone.get()));
  EXPECT_EQ(service().queuedTaskCount(gone.get()), 2);
  gone.reset();
  EXPECT_EQ(service().queuedTaskCount(), before + 1);
  EXPECT_EQ(service().queuedTaskCount(&kept), 1);
}

TEST_F(ThumbnailServiceTest, TwoIdenticalRequestsGiveTwoResultsEachTakenOnce) {
  const std::string file = h264Clip(1);
  const QString path = QString::fromStdString(file);
  addGroup(path, {path}, 0);
  ASSERT_TRUE(service().startIfEnabled());
  QObject owner;
  Deliveries spy;
  service().addTask(task(file, 400, 400, 0, 1, &owner, 1000));
  service().addTask(task(file, 400, 400, 0, 1, &owner, 1000));
  ASSERT_TRUE(waitSignals(spy, 2));
  for (const auto& args : spy) {
    EXPECT_EQ(args.at(0).toString(), path);
    EXPECT_EQ(args.at(1).toInt(), 0);
    EXPECT_EQ(args.at(2).value<QObject*>(), &owner);
    EXPECT_EQ(args.at(3).toInt(), 400);
    EXPECT_EQ(args.at(4).toInt(), 400);
    EXPECT_EQ(args.at(5).toLongLong(), 1000);
  }
  // Another key (time, size, clip, empty path, negative id) finds nothing.
  EXPECT_FALSE(service().takeThumbnail(path, 0, 400, 400, 0));
  EXPECT_FALSE(service().takeThumbnail(path, 0, 400, 300, 1000));
  EXPECT_FALSE(service().takeThumbnail(path, 1, 400, 400, 1000));
  EXPECT_FALSE(service().takeThumbnail(QString(), 0, 400, 400, 1000));
  EXPECT_FALSE(service().takeThumbnail(path, -1, 400, 400, 1000));
  const auto first = service().takeThumbnail(path, 0, 400, 400, 1000);
  const auto second = service().takeThumbnail(path, 0, 400, 400, 1000);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_FALSE(service().takeThumbnail(path, 0, 400, 400, 1000));
  // A plain video without a lens offset, not equirectangular: drawn flat.
  ASSERT_TRUE(waitModels(2));
  EXPECT_EQ(models()[0].type, orxrender::RenderModelType::PLANE);
  // The flat picture fills the 400 x 400 target with the 4:3 frame fitted in it.
  for (const auto& image : {first, second}) {
    EXPECT_EQ(image->format, AV_PIX_FMT_RGBA);
    EXPECT_EQ(image->width, 400);
    EXPECT_EQ(image->height, 400);
    EXPECT_EQ(image->linesize[0], 4 * 400);
  }
  EXPECT_EQ(frameMd5(*first), frameMd5(*second));
}

TEST_F(ThumbnailServiceTest, OtherOwnersResultsAreTheirs) {
  const std::string file = h264Clip(1);
  const QString path = QString::fromStdString(file);
  addGroup(path, {path}, 0);
  ASSERT_TRUE(service().startIfEnabled());
  QObject grid, strip;
  // A receiver as the widgets write it: only its own results are taken.
  std::vector<std::shared_ptr<AVFrame>> taken;
  QObject::connect(&service(), &AsyncThumbnailService::thumbnailReady, &grid,
                   [&](QString p, int clip, QObject* owner, int w, int h, qlonglong ms) {
                     if (owner != &grid) return;
                     if (auto image = service().takeThumbnail(p, clip, w, h, ms)) taken.push_back(image);
                   });
  Deliveries spy;
  service().addTask(task(file, 200, 200, 0, 0, &strip, 0));
  service().addTask(task(file, 200, 200, 0, 0, &grid, 40));
  ASSERT_TRUE(waitSignals(spy, 2));
  QCoreApplication::processEvents();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(service().takeThumbnail(path, 0, 200, 200, 0));  // the strip's is still there
}

TEST_F(ThumbnailServiceTest, ClearTimelineTasksKeepsGridAndStripRequestsInOrder) {
  const std::string a = h264Clip(1), b = otherClip();
  addGroup(QString::fromStdString(a), {QString::fromStdString(a)}, 0);
  addGroup(QString::fromStdString(b), {QString::fromStdString(b)}, 0);
  QObject owner;
  Deliveries spy;
  // Queued before the worker starts, so the clearing meets them all.
  service().addTask(task(a, 100, 100, 1, 0, &owner, 0, 1));
  service().addTask(task(b, 100, 100, 0, 0, &owner, 40));
  service().addTask(task(a, 100, 100, 1, 0, &owner, 80, 1));
  service().addTask(task(a, 100, 100, 0, 0, &owner, 120));
  service().addTask(task(b, 100, 100, 0, 1, &owner, 160));
  service().clearTimelineTasks();
  ASSERT_TRUE(service().startIfEnabled());
  ASSERT_TRUE(waitSignals(spy, 3));
  EXPECT_FALSE(spy.wait(2000));  // nothing else comes
  ASSERT_EQ(spy.count(), 3);
  const qlonglong expected[] = {40, 120, 160};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(spy[i].at(5).toLongLong(), expected[i]);
}

TEST_F(ThumbnailServiceTest, AfterStopNoSignalArrives) {
  const std::string file = h264Clip(1);
  addGroup(QString::fromStdString(file), {QString::fromStdString(file)}, 0);
  ASSERT_TRUE(service().startIfEnabled());
  QObject owner;
  Deliveries spy;
  service().addTask(task(file, 100, 100, 0, 0, &owner, 0));
  ASSERT_TRUE(waitSignals(spy, 1));
  service().stop();
  service().waitForWorker();
  EXPECT_TRUE(service().isStopped());
  service().addTask(task(file, 100, 100, 0, 0, &owner, 40));
  EXPECT_FALSE(service().startIfEnabled());  // a stopped service stays stopped
  EXPECT_FALSE(spy.wait(2000));
  EXPECT_EQ(spy.count(), 1);
}

TEST_F(ThumbnailServiceTest, StopDuringAnExtractionReturnsAfterIt) {
  // Twenty tasks on one file: each seeks and decodes in the extractor.
  const std::string file = h264Clip(1);
  addGroup(QString::fromStdString(file), {QString::fromStdString(file)}, 0);
  QObject owner;
  Deliveries spy;
  for (int i = 0; i < 20; ++i) service().addTask(task(file, 100, 100, 0, 0, &owner, 40 * i));
  ASSERT_TRUE(service().startIfEnabled());
  ASSERT_TRUE(waitSignals(spy, 1));
  // stop ends a running extraction at once (its readers stopped), after
  // which the worker takes at most the task it was on to the render step
  // (the model observer runs on the worker, after the extraction).
  service().stop();
  const size_t atStop = models().size();
  service().waitForWorker();
  EXPECT_LE(models().size(), atStop + 1);
  QTest::qWait(0);
  EXPECT_LT(spy.count(), 20);
}

// Whether a thread of this process waits in the open of a named pipe for a
// writer (the kernel's wait channel of that open).
bool aThreadWaitsInAPipesOpen() {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream wchan(task.path() / "wchan");
    std::string where;
    if (std::getline(wchan, where) && where == "wait_for_partner") return true;
  }
  return false;
}

// A two-file clip whose second file's open blocks in the kernel (a named
// pipe nobody writes, as a file on a share that stopped answering does): the
// service's stop and the wait for its worker, which the program's exit runs,
// end while that open still waits.
TEST_F(ThumbnailServiceTest, TheStopEndsWhileAFilesOpenStalls) {
  const std::string file = h264Clip(1);
  const std::string pipe = llog_testing::ScratchTempDir() + "/stalled_second_file.mp4";
  std::remove(pipe.c_str());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The unit of both files, known by its first (reading the pipe's own
  // facts would block here).
  auto group = std::make_shared<SourceGroup>();
  group->addPaths({QString::fromStdString(file), QString::fromStdString(pipe)});
  group->setFootageType(0);
  group->setGroupPath(QString::fromStdString(file));
  MetadataCache::instance().getMetadata(QString::fromStdString(file), true)->SetSourceGroup(group);
  AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(QString::fromStdString(file), group);
  QObject owner;
  service().addTask(task(file, 100, 100, 0, 0, &owner, 0));
  ASSERT_TRUE(service().startIfEnabled());
  ASSERT_TRUE(QTest::qWaitFor(aThreadWaitsInAPipesOpen, llog_testing::WaitLimitMs(30000)));
  auto stopped = std::async(std::launch::async, [] {
    service().stop();
    service().waitForWorker();
  });
  const bool ended = stopped.wait_for(std::chrono::milliseconds(llog_testing::WaitLimitMs(10000))) ==
                     std::future_status::ready;
  // A writer that comes and goes lets the open return (the file then holds
  // nothing), whatever waited on it.
  const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) ::close(writer);
  stopped.wait();
  EXPECT_TRUE(ended) << "the stop waited on the stalled open";
  EXPECT_TRUE(QTest::qWaitFor([] { return JoinAbandonedReaders() == 0; }, llog_testing::WaitLimitMs(30000)));
  std::remove(pipe.c_str());
}

TEST_F(ThumbnailServiceTest, ExtractorIsReusedOnlyForItsOwnFile) {
  const std::string a = h264Clip(1), bad = undecodableClip();
  ASSERT_FALSE(bad.empty());
  addGroup(QString::fromStdString(a), {QString::fromStdString(a)}, 0);
  addGroup(QString::fromStdString(bad), {QString::fromStdString(bad)}, 0);
  QObject owner;
  Deliveries spy;
  service().addTask(task(a, 160, 120, 0, 0, &owner, 1000));
  service().addTask(task(bad, 160, 120, 0, 0, &owner, 1000));  // builds its extractor, then fails
  service().addTask(task(a, 160, 120, 0, 0, &owner, 2000));
  ASSERT_TRUE(service().startIfEnabled());
  ASSERT_TRUE(waitSignals(spy, 2));
  EXPECT_FALSE(spy.wait(2000));
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy[1].at(0).toString(), QString::fromStdString(a));
  const auto one = service().takeThumbnail(QString::fromStdString(a), 0, 160, 120, 1000);
  const auto two = service().takeThumbnail(QString::fromStdString(a), 0, 160, 120, 2000);
  ASSERT_TRUE(one && two);
  // A's second picture is A's frame at 2000 ms, drawn flat at the frame's
  // own half size: it matches ffmpeg's frame resized, not the first picture.
  cv::Mat reference;
  const auto bgr = ffmpegFrameBgr(a, 2000.0, 320, 240);
  ASSERT_FALSE(bgr.empty());
  cv::resize(cv::Mat(240, 320, CV_8UC3, const_cast<unsigned char*>(bgr.data())), reference, cv::Size(160, 120), 0,
             0, cv::INTER_AREA);
  const double atTwo = cv::PSNR(bgrOf(*two), reference), atOne = cv::PSNR(bgrOf(*one), reference);
  EXPECT_GT(atTwo, 25.0);
  EXPECT_GT(atTwo, atOne + 3.0);
}

TEST_F(ThumbnailServiceTest, TaskWhoseFramesGiveNoNewFrameIsDropped) {
  // A video whose unit lists only a file that cannot be opened: the
  // extractor has no reader and gives a group without samples, which the
  // frame source takes as no new frame.
  const std::string file = otherClip(), good = h264Clip(1);
  auto broken = std::make_shared<SourceGroup>();
  broken->addPaths({"/nonexistent/lens_0.mp4"});
  broken->setFootageType(0);
  MetadataCache::instance().getMetadata(QString::fromStdString(file), true)->SetSourceGroup(broken);
  addGroup(QString::fromStdString(good), {QString::fromStdString(good)}, 0);
  QObject owner;
  Deliveries spy;
  service().addTask(task(file, 160, 120, 0, 0, &owner, 0));
  service().addTask(task(good, 160, 120, 0, 0, &owner, 0));
  ASSERT_TRUE(service().startIfEnabled());
  ASSERT_TRUE(waitSignals(spy, 1));
  EXPECT_FALSE(spy.wait(2000));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0].at(0).toString(), QString::fromStdString(good));
  EXPECT_FALSE(service().takeThumbnail(QString::fromStdString(file), 0, 160, 120, 0));
}

TEST_F(ThumbnailServiceTest, ProgramEndsNormallyWhileTheWorkerRuns) {
  // Destroying a running QThread aborts the program; the service's end stops
  // and waits for its worker, whose GL context ends on its own thread. The
  // child is a fresh run of this program (its own X connection).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string file = h264Clip(1);
        addGroup(QString::fromStdString(file), {QString::fromStdString(file)}, 0);
        QObject owner;
        Deliveries spy;
        service().startIfEnabled();
        service().addTask(task(file, 100, 100, 0, 0, &owner, 0));
        const bool delivered = waitSignals(spy, 1);
        std::exit(delivered && service().isRunning() ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ThumbnailServiceTest, PanoramaOfACameraFileMatchesItsScene) {
  const std::string file = synthCameraFile(), scenePath = synthScene();
  ASSERT_FALSE(file.empty());
  const QString path = QString::fromStdString(file);
  addGroup(path, {path}, 0);
  ASSERT_TRUE(service().startIfEnabled());
  QObject owner;
  Deliveries spy;
  service().addTask(task(file, 800, 400, 0, 0, &owner, 0));
  ASSERT_TRUE(waitSignals(spy, 1));
  const auto image = service().takeThumbnail(path, 0, 800, 400, 0);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 800);
  ASSERT_EQ(image->height, 400);
  ASSERT_TRUE(waitModels(1));
  EXPECT_EQ(models()[0].type, orxrender::RenderModelType::PLANE_STITCHING);
  EXPECT_EQ(models()[0].imageLayout, 0);
  cv::Mat scene = cv::imread(scenePath, cv::IMREAD_COLOR), reference;
  ASSERT_FALSE(scene.empty());
  cv::resize(scene, reference, cv::Size(800, 400), 0, 0, cv::INTER_AREA);
  const cv::Mat ours = bgrOf(*image);
  const double score = cv::PSNR(ours, reference);
  std::cout << "panorama against the resized scene: " << score << " dB\n";
  if (score < 22.0) {
    cv::imwrite(llog_testing::ScratchTempDir() + "/panorama_ours.png", ours);
    cv::imwrite(llog_testing::ScratchTempDir() + "/panorama_reference.png", reference);
  }
  // Lens resampling, the seam blend and the video coding are all between
  // the scene and the picture.
  EXPECT_GT(score, 22.0);
}

TEST_F(ThumbnailServiceTest, RenderModelsByFootageAndRequest) {
  const std::string camera = synthCameraFile();
  ASSERT_FALSE(camera.empty());
  // A dual-file recording: two lens files in one unit.
  const auto copyOf = [&](const std::string& name) {
    return fixture(name, [&](const std::string& out) {
      return QFile::copy(QString::fromStdString(camera), QString::fromStdString(out));
    });
  };
  const std::string dualA = copyOf("synth/dual_0.corv"), dualB = copyOf("synth/dual_1.corv");
  const std::string equirect = fixture("equirect.jpg", [](const std::string& out) {
    return ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1024x512", "-frames:v", "1", out});
  });
  const std::string flat = fixture("flat.jpg", [](const std::string& out) {
    return ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x480", "-frames:v", "1", out});
  });
  ASSERT_FALSE(dualA.empty() || dualB.empty() || equirect.empty() || flat.empty());
  const QString cam = QString::fromStdString(camera);
  addGroup(cam, {cam}, 0);
  const QString dual = QString::fromStdString(dualA);
  addGroup(dual, {dual, QString::fromStdString(dualB)}, 0);
  addGroup(QString::fromStdString(equirect), {QString::fromStdString(equirect)}, 3);
  addGroup(QString::fromStdString(flat), {QString::fromStdString(flat)}, 3);
  struct Case {
    std::string path;
    int viewKind, square, w, h;
    int type, layout;
    float fov, distance;  // 0: not checked
  };
  using T = orxrender::RenderModelType;
  const std::vector<Case> cases = {
      {camera, 0, 1, 400, 400, T::SPHERE_STITCHING, 0, 1.1780972f, 1.8f},
      {camera, 1, 0, 320, 180, T::SPHERE_STITCHING, 0, 0.0f, 0.0f},
      {camera, 0, 0, 800, 400, T::PLANE_STITCHING, 0, 0.0f, 0.0f},
      // A dual-file recording: one sample per lens file, each in its own texture.
      {dualA, 0, 0, 800, 400, T::PLANE_STITCHING, 2, 0.0f, 0.0f},
      {equirect, 0, 1, 400, 400, T::SPHERE_EQUIRECTANGULAR, 0, 1.1780972f, 1.8f},
      {equirect, 0, 0, 400, 200, T::SPHERE_EQUIRECTANGULAR, 0, 1.1780972f, 1.8f},
      {flat, 0, 1, 400, 400, T::PLANE, 0, 0.0f, 0.0f},
  };
  ASSERT_TRUE(service().startIfEnabled());
  QObject owner;
  Deliveries spy;
  for (const Case& c : cases) service().addTask(task(c.path, c.w, c.h, c.viewKind, c.square, &owner));
  ASSERT_TRUE(waitSignals(spy, int(cases.size())));
  ASSERT_TRUE(waitModels(cases.size()));
  const auto chosen = models();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "case " << i << " " << cases[i].path);
    EXPECT_EQ(chosen[i].type, cases[i].type);
    EXPECT_EQ(chosen[i].imageLayout, cases[i].layout);
    if (cases[i].fov > 0.0f) {
      EXPECT_NEAR(chosen[i].fov, cases[i].fov, 1e-6);
      EXPECT_NEAR(chosen[i].distance, cases[i].distance, 1e-6);
    }
  }
}

#ifdef COR_FOOTAGE
TEST(CorFootageThumb, WritesEachPictureInOrderAndFailsOnAMissingOne) {
  const std::string video = h264Clip(1), camera = synthCameraFile();
  ASSERT_FALSE(video.empty() || camera.empty());
  const QString dir = QString::fromStdString(llog_testing::ScratchTempDir()) + "/cor_footage_thumb";
  QDir().mkpath(dir);
  const std::string a = (dir + "/a.png").toStdString(), b = (dir + "/b.png").toStdString();
  bool ok = false;
  atelier::testing::runTool({COR_FOOTAGE, "thumb", video, a, "--size", "320x240", "--time", "1000", camera, b,
                             "--square"},
                            ok);
  ASSERT_TRUE(ok);
  const cv::Mat first = cv::imread(a, cv::IMREAD_COLOR), second = cv::imread(b, cv::IMREAD_COLOR);
  ASSERT_EQ(first.cols, 320);
  ASSERT_EQ(first.rows, 240);
  EXPECT_EQ(second.cols, 400);
  EXPECT_EQ(second.rows, 400);
  // The flat picture of the video at 1000 ms is ffmpeg's frame there (the
  // graphics card's chroma interpolation and colour matrix against swscale's).
  const auto bgr = ffmpegFrameBgr(video, 1000.0, 320, 240);
  ASSERT_FALSE(bgr.empty());
  EXPECT_GT(cv::PSNR(first, cv::Mat(240, 320, CV_8UC3, const_cast<unsigned char*>(bgr.data()))), 25.0);
  // A file that gives no picture: the others are written, the status is 1.
  const std::string c = (dir + "/c.png").toStdString(), d = (dir + "/d.png").toStdString();
  atelier::testing::runTool({COR_FOOTAGE, "thumb", "/nonexistent/clip.mp4", c, video, d}, ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(c)));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(d)));
  // Bad arguments.
  atelier::testing::runTool({COR_FOOTAGE, "thumb", video}, ok);
  EXPECT_FALSE(ok);
}
#endif

}  // namespace
}  // namespace atelier
