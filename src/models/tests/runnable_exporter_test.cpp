// The export thread on footage made for the test (a 2 s synthcam camera
// video, a group of ffmpeg photos): a video through the real project
// exporter with a speed ramp, read back by ffprobe; the software-encoder
// restart forced through the encoder settings; a merged photo group; cancel;
// the jobs that end at once (unknown kinds, a missing tracked subject, kinds
// whose path is not there, a source without clips); the source preparation
// and the writer settings taken from the record.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>
#include "llog_testing/wait_limit.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/rational.h>
}

#include "av_toolbox/codec_util.h"
#include "knifebase/Process.h"
#include "llog_testing/log_capture.h"
#include "meta_data/metadata_cache.h"
#include "models/persistent_export_param.h"
#include "models/preview_file_path.h"
#include "models/project_settings.h"
#include "models/runnable_exporter.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "project/rendering/project_source.h"

namespace atelier {
namespace {

using Report = std::tuple<int, int, QString>;

// What one job reported: the end reports (on the exporter's thread) and the
// progress (on this thread, queued).
struct Watcher {
  // Guards finished_ and paths_, which the export thread fills while the test may read them. The
  // progress list needs no lock because its handler runs on the test's own thread.
  std::mutex mutex;
  std::vector<Report> finished_;
  // Filled together with finished_, so index i in both lists describes the same end report.
  std::vector<QString> paths_;
  std::vector<double> progress;
  int softwareDecoding = 0;

  // Returns a copy made under the lock, so a caller never holds a reference into a list that the
  // export thread could still grow.
  std::vector<Report> finished() {
    std::lock_guard<std::mutex> lock(mutex);
    return finished_;
  }
  std::vector<QString> finishedPaths() {
    std::lock_guard<std::mutex> lock(mutex);
    return paths_;
  }

  // Call this before the job starts, otherwise early signals are missed. The handlers keep a bare
  // pointer to this Watcher, so it has to stay alive for as long as the job can deliver signals.
  void watch(RunnableExporter& job) {
    // The direct connection runs the handler on the thread that emits, so an end report is
    // recorded even if this thread's event loop is not running. The state is stored as a plain
    // number: the tests expect 2 for a finished export, 1 for a cancelled one and 0 for an error.
    QObject::connect(
        &job, &RunnableExporter::exportFinished, &job,
        [this](QString dest, cor::Exporter::State s, int code, QString desc) {
          std::lock_guard<std::mutex> lock(mutex);
          finished_.emplace_back(int(s), code, desc);
          paths_.push_back(dest);
        },
        Qt::DirectConnection);
    // The context object is the job, which lives in the test's thread, so the queued handler runs
    // there. Values therefore arrive only while that thread handles events, which is what runJob
    // does.
    QObject::connect(&job, &RunnableExporter::progressChanged, &job,
                     [this](QString, double p) { progress.push_back(p); }, Qt::QueuedConnection);
    QObject::connect(&job, &RunnableExporter::switchToSoftwareDecoding, &job, [this] { ++softwareDecoding; });
  }
};

// Runs the job and this thread's event loop until the thread has ended (at
// most the timeout), then delivers what is still queued.
bool runJob(RunnableExporter& job, int timeoutMs = 240000) {
  QEventLoop loop;
  // Connected before start so that a job which ends at once is not missed. Being queued, the quit
  // is handled inside exec; a quit called directly before exec had begun would have no effect, and
  // the loop would then run until the timeout.
  QObject::connect(&job, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  // The timeout only ends the waiting and does not stop the job. With the loop as context object,
  // the timer does nothing if the loop is destroyed first.
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
  // The finished signal is sent while the thread is still winding down, so wait joins it before
  // anything it wrote is read. QThread::wait also returns true for a thread that was never
  // started, so hasRunEnded has to confirm that the run took place.
  const bool ended = job.wait(llog_testing::WaitLimitMs(1000)) && job.hasRunEnded();
  // Progress reports queued behind the quit are still pending here. Without this delivery the last
  // value, 1.0, could be missing from the Watcher's list.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  return ended;
}

// Returns a null JSON value when ffprobe fails, so callers check is_null before they index into
// the result. The option -count_frames makes ffprobe decode the whole stream and fill
// nb_read_frames, which the photo group test compares with its number of photos.
nlohmann::json probe(const std::string& path) {
  const knife::ProcessResult r = knife::RunProcess(
      {"ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_format", "-of", "json", path});
  if (!r.Succeeded()) return {};
  return nlohmann::json::parse(r.output);
}

// The footage is made once for the whole suite and shared, so tests must not alter shot.corv or
// the photos. Exports go to the same folder under names of their own, which keeps the checks for
// an absent file meaningful.
class ExportThread : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<QTemporaryDir>();
    // 60 frames at 30 fps give the 2 s that the trim range of 0 to 2000 ms in VideoRecord relies
    // on. Changing either number also changes the expected durations and segments.
    const knife::ProcessResult cam =
        knife::RunProcess({SYNTHCAM_PROGRAM, "--offset", kOffset, "--out", Path("frames"), "--frames", "60", "--fps",
                           "30", "--rotate", "0,0,1,20", "--corv", Path("shot.corv")});
    ASSERT_TRUE(cam.Succeeded()) << cam.output;
    // ffmpeg numbers image files from 1, so the 30 frames become IMG_01.jpg to IMG_30.jpg, the
    // names that the photo group test builds again.
    const knife::ProcessResult photos =
        knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x160:rate=12",
                           "-frames:v", "30", "-q:v", "2", Path("IMG_%02d.jpg")});
    ASSERT_TRUE(photos.Succeeded()) << photos.output;
  }
  static void TearDownTestSuite() {
    // The cache is one instance for the whole process, so it is emptied together with the folder
    // and keeps no entries for footage that is about to be deleted.
    MetadataCache::instance().clear();
    dir_.reset();
  }
  // The settings are a process-wide singleton and some tests switch them on. Resetting them before
  // each test is what lets the others expect the software encoder and decoder whatever the order
  // of the tests.
  void SetUp() override {
    WorkspaceSettings::instance().setHardwareEncodingExport(false);
    WorkspaceSettings::instance().setHardwareDecodingExport(false);
  }
  // Valid only between SetUpTestSuite and TearDownTestSuite, because it reads the shared folder
  // through dir_.
  static std::string Path(const std::string& name) {
    return dir_->filePath(QString::fromStdString(name)).toStdString();
  }
  static QString QPath(const std::string& name) { return QString::fromStdString(Path(name)); }

  // The video dialog's record of the camera file: 2 s, a 2x ramp over the
  // second half, H.264 at half size.
  static std::shared_ptr<PersistentExportParam> VideoRecord(const std::string& dest) {
    PreviewFilePath request;
    request.paths = QStringList{QPath("shot.corv")};
    request.name = QPath("shot.corv");
    auto param = std::make_shared<PersistentExportParam>(request, false, QString(), 0.3f);
    param->exportKind = PersistentExportParam::Video;
    param->videoOutput = true;
    param->destFile = QPath(dest);
    param->outputDir = dir_->path();
    param->fileName = QString::fromStdString(dest);
    param->setResolution(960, 480);
    param->bitrate = 4000000;
    // The range of 0 to 2000 ms keeps the whole clip. The track covers only 1000 to 2000 ms, and
    // the time before it plays at 1x, so the output lasts 1000 + 1000 / 2 = 1500 ms.
    auto project = std::make_shared<ProjectSettings>();
    project->timelineSettings()->trim_start = 0;
    project->timelineSettings()->trim_end = 2000;
    auto track = std::make_shared<play_rate::SrcTimePlayRateTrack>();
    track->addItem({1000, 2000}, play_rate::doubleRate());
    project->stitchingPrefs()->setPlayRateTrack(track);
    param->setProjectSettings(project);
    return param;
  }

  static constexpr const char* kOffset =
      "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";
  static inline std::unique_ptr<QTemporaryDir> dir_;
};

TEST_F(ExportThread, AVideoWithASpeedRampThroughTheProjectExporter) {
  auto param = VideoRecord("video.mp4");
  // VideoRecord never sets a frame rate, so the 30 here shows what the record got when it was
  // built for the camera file. The later check for 30/1 depends on it.
  ASSERT_DOUBLE_EQ(param->frameRate, 30.0);
  param->wideroamMode = true;  // "is spherical" off although the record's flag is on
  ASSERT_TRUE(param->spherical);
  RunnableExporter job(std::make_shared<ProjectSource>(), param);
  // The clip is already there before the thread starts, so the source is prepared when the job is
  // constructed.
  ASSERT_EQ(job.source()->count(), 1);
  Watcher w;
  w.watch(job);
  // Kept outside the block so that the text outlives the capture, which covers just the run. The
  // failure messages below can then print it.
  std::string log;
  {
    llog_testing::LogCapture capture;
    ASSERT_TRUE(runJob(job));
    log = capture.text();
  }
  ASSERT_EQ(w.finished().size(), 1u) << log;
  EXPECT_EQ(w.finished()[0], Report(2, 0, "Finished"));
  EXPECT_EQ(w.finishedPaths()[0], param->destFile);
  EXPECT_EQ(job.encoderRetries(), 0);
  ASSERT_FALSE(w.progress.empty());
  // Starts at 1 because each value is compared with the one before it. Equal neighbours are
  // allowed, a step backwards is not.
  for (size_t i = 1; i < w.progress.size(); ++i) EXPECT_GE(w.progress[i], w.progress[i - 1]) << i;
  EXPECT_DOUBLE_EQ(w.progress.back(), 1.0);

  // The info record the thread made and logged.
  const auto info = param->exporterInfo;
  // The thread sets this field on the shared record. Reading it here without a lock works because
  // runJob has already joined the thread.
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->destFile, Path("video.mp4"));
  EXPECT_EQ(info->width, 960);
  EXPECT_EQ(info->height, 480);
  EXPECT_EQ(info->bitrate, 4000000);
  EXPECT_EQ(info->jobQueueSize, 2);  // one unit rendered, one waiting
  EXPECT_EQ(info->writerQueueSize, 5);
  EXPECT_TRUE(info->softwareEncoder);
  EXPECT_TRUE(info->softwareDecoder);
  // The record's own flag is still true, so the false here comes from wideroamMode alone.
  EXPECT_FALSE(info->spherical);
  ASSERT_NE(info->frameRate, nullptr);
  EXPECT_EQ(info->frameRate->num, 30);
  EXPECT_EQ(info->frameRate->den, 1);
  for (const char* line :
       {">>>>>>>>>>>>>video exporter info<<<<<<<<<<<<<<<<<<", "bitrate: 4000000", "output width: 960",
        "output height: 480", "software encoder: 1", "software decoder: 1", "is spherical: 0"}) {
    EXPECT_EQ(llog_testing::occurrences(log, line), 1u) << line;
  }
  EXPECT_EQ(llog_testing::occurrences(log, "dest file: " + Path("video.mp4")), 1u);
  EXPECT_EQ(llog_testing::occurrences(log, "Exporter thread finished: " + Path("video.mp4")), 1u);

  // ffprobe: H.264 at the record's size and rate; 1 s at 1x and 1 s at 2x
  // play for 1.5 s (within one frame); the bit rate within half of the
  // target (a short synthetic clip).
  const auto j = probe(Path("video.mp4"));
  ASSERT_FALSE(j.is_null());
  const auto& video = j["streams"][0];
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["width"], 960);
  EXPECT_EQ(video["height"], 480);
  EXPECT_EQ(video["r_frame_rate"], "30/1");
  // ffprobe writes duration and bit_rate as JSON strings, so they are converted by hand, while
  // width and height are numbers.
  const double duration = std::stod(video["duration"].get<std::string>());
  // One frame at 30 fps is about 0.0333 s. The extra 1e-6 absorbs the rounding of the decimal text
  // that ffprobe prints.
  EXPECT_NEAR(duration, 1.5, 1.0 / 30.0 + 1e-6);
  const double bitrate = std::stod(video["bit_rate"].get<std::string>());
  EXPECT_NEAR(bitrate, 4000000.0, 2000000.0);
}

TEST_F(ExportThread, AnEncoderThatCannotOpenRestartsOnceWithTheSoftwareEncoder) {
  // SetUp switched this off. Without it the first attempt would already use the software encoder
  // and there would be nothing to restart.
  WorkspaceSettings::instance().setHardwareEncodingExport(true);
  struct Case {
    const char* what;
    bool failSoftwareToo;
    Report report;
    bool file;
  };
  const std::vector<Case> cases = {
      {"second attempt works", false, Report(2, 0, "Finished"), true},
      {"both fail", true,
       Report(0, -1, "Failed to switch to software encoder, please check source path or destination path!"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own file name. With a shared name, the file left by the first case would
    // break the second case's check that no file exists.
    const std::string dest = std::string(c.failSoftwareToo ? "failed" : "restarted") + ".mp4";
    auto param = VideoRecord(dest);
    // A machine whose hardware encoder opens when asked, and fails in the
    // export.
    cor::SetHardwareEncoderAnswer(AV_CODEC_ID_H264, "h264_nvenc");
    RunnableExporter job(std::make_shared<ProjectSource>(), param);
    std::mutex mutex;
    // One entry per attempt: the address of its info record, used only for comparison, and whether
    // it asked for the software encoder.
    std::vector<std::pair<const cor::ExporterInfo*, bool>> attempts;
    // Set before the job starts so that it sees the first attempt. It captures the locals by
    // reference, so they have to outlive the run.
    job.setEncoderSettingsHook([&](cor::InputSettings& settings, const cor::ExporterInfo& info) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        attempts.emplace_back(&info, info.softwareEncoder);
      }
      // A codec id of none makes the attempt fail to open. In the first case attempt 1 (hardware)
      // is broken and attempt 2 (software) is left alone, so the export succeeds. In the second
      // case both are broken, and the job reports the failed switch.
      if (!info.softwareEncoder || c.failSoftwareToo) {
        cor::SetSetting<cor::InputSettingKey::kCodecID>(settings, AV_CODEC_ID_NONE);
      }
    });
    Watcher w;
    w.watch(job);
    ASSERT_TRUE(runJob(job));
    ASSERT_EQ(w.finished().size(), 1u);
    EXPECT_EQ(w.finished()[0], c.report);
    std::lock_guard<std::mutex> lock(mutex);
    // Exactly one retry in both cases: a software encoder that fails as well does not lead to a
    // third attempt.
    EXPECT_EQ(job.encoderRetries(), 1);
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_FALSE(attempts[0].second);
    EXPECT_TRUE(attempts[1].second);
    EXPECT_NE(attempts[0].first, attempts[1].first) << "the second exporter has an info record of its own";
    EXPECT_EQ(param->exporterInfo.get(), attempts[1].first);
    // The failed attempt changes the stored answer for the codec, and that outlasts the job. This
    // is why the loop sets the answer again for each case.
    EXPECT_EQ(cor::ProbeHardwareEncoder(AV_CODEC_ID_H264), "") << "later exports do not try it again";
    // The hardware setting is still on here, so a new info record asks for software only because
    // of the changed answer.
    EXPECT_TRUE(RunnableExporter::makeExporterInfo(*param)->softwareEncoder);
    EXPECT_EQ(QFileInfo::exists(param->destFile), c.file);
    if (c.file) {
      const auto j = probe(Path(dest));
      ASSERT_FALSE(j.is_null());
      EXPECT_EQ(j["streams"][0]["codec_name"], "h264");
    }
  }
}

// A destination in a "folder" that is a file: the job is told the file
// system's cause with the destination's name, and no other encoder is tried
// (none could make the file).
TEST_F(ExportThread, ADestinationThatCannotBeMadeIsNamedWithItsCause) {
  // shot.corv is an ordinary file, so using it as a folder makes the system refuse the path with
  // ENOTDIR.
  auto param = VideoRecord("shot.corv/out.mp4");
  RunnableExporter job(std::make_shared<ProjectSource>(), param);
  Watcher w;
  w.watch(job);
  ASSERT_TRUE(runJob(job, 60000));
  ASSERT_EQ(w.finished().size(), 1u);
  // The code is the negated errno that AVERROR produces, not the plain -1 of the other errors, and
  // the text ends with the system's own wording for it.
  EXPECT_EQ(w.finished()[0], Report(0, AVERROR(ENOTDIR), "cannot write " + param->destFile + ": Not a directory"));
  EXPECT_EQ(job.encoderRetries(), 0);
  EXPECT_FALSE(QFileInfo::exists(param->destFile));
}

TEST_F(ExportThread, APhotoGroupMergesIntoAVideo) {
  auto registry = std::make_shared<SourceGroupManager>();
  auto group = std::make_shared<SourceGroup>();
  for (int k = 1; k <= 30; ++k) {
    char name[32];
    std::snprintf(name, sizeof(name), "IMG_%02d.jpg", k);
    group->addPath(QPath(name));
  }
  group->setFootageType(5);
  // The group is registered under its first path, and the record below gets the same path. That
  // shared key is how the job finds the group; without a registered group it ends with "Source
  // group is empty."
  registry->addSourceGroup(group->paths().first(), group);
  auto param = std::make_shared<PersistentExportParam>();
  param->setFilePath(group->paths().first());
  param->exportKind = PersistentExportParam::MergeToVideo;
  param->destFile = QPath("merged.mp4");
  param->setResolution(320, 160);
  // The record was built without a video, so size, rate and bit rate are set by hand. Each photo
  // becomes one frame, so 30 photos at 25 fps play for 1.2 s.
  param->frameRate = 25;
  param->bitrate = 2000000;
  RunnableExporter job(std::make_shared<ProjectSource>(), param, registry);
  EXPECT_EQ(job.source()->count(), 0) << "photos give the source no clip";
  Watcher w;
  w.watch(job);
  ASSERT_TRUE(runJob(job));
  ASSERT_EQ(w.finished().size(), 1u);
  EXPECT_EQ(w.finished()[0], Report(2, 0, "Finished"));
  ASSERT_NE(param->exporterInfo, nullptr);
  EXPECT_TRUE(param->exporterInfo->softwareEncoder);
  EXPECT_TRUE(param->exporterInfo->softwareDecoder);
  EXPECT_FALSE(param->exporterInfo->spherical) << "flat photos";
  const auto j = probe(Path("merged.mp4"));
  ASSERT_FALSE(j.is_null());
  EXPECT_EQ(j["streams"][0]["codec_name"], "h264");
  // A string in ffprobe's output, and a count of decoded frames, so a dropped or repeated photo
  // would show here.
  EXPECT_EQ(j["streams"][0]["nb_read_frames"], "30");
  EXPECT_EQ(j["streams"][0]["r_frame_rate"], "25/1");
}

TEST_F(ExportThread, CancelEndsWithOneReportAndNoFile) {
  auto param = VideoRecord("cancelled.mp4");
  RunnableExporter job(std::make_shared<ProjectSource>(), param);
  Watcher w;
  w.watch(job);
  // Cancel on the GUI thread at the first progress report.
  QObject::connect(&job, &RunnableExporter::progressChanged, &job, [&job] { job.cancel(); }, Qt::QueuedConnection);
  // The queued cancel runs inside runJob's event loop, while the export is under way. Further
  // progress reports may call cancel again, and there must still be just one end report.
  ASSERT_TRUE(runJob(job));
  ASSERT_EQ(w.finished().size(), 1u);
  // State 1 with code 0 sets a cancel apart from both success (2) and an error (0 with a non-zero
  // code).
  EXPECT_EQ(w.finished()[0], Report(1, 0, "Cancel"));
  EXPECT_TRUE(job.isCancelled());
  EXPECT_FALSE(QFileInfo::exists(param->destFile));
}

TEST_F(ExportThread, JobsThatCannotRunEndWithOneError) {
  struct Case {
    const char* what;
    int kind;
    std::string source;  // empty: the camera video
    const char* desc;    // nullptr: any text
    bool descIsPrefix = false;  // the text goes on with the reader's own cause
  };
  const std::vector<Case> cases = {
      {"kind 10", 10, "", "Unknown export kind 10"},
      {"kind -1", -1, "", "Unknown export kind -1"},
      {"auto-framing clip without its tracked subject", PersistentExportParam::AutoFramingClip, "",
       "The tracked subject of this clip is missing, please analyse the footage again"},
      {"DNG photo of a JPEG", PersistentExportParam::DngImage, "IMG_01.jpg", "failed to export dng image: <source>: ",
       true},
      {"HDR group, every exposure, not registered", PersistentExportParam::GroupAllExposures, "IMG_01.jpg",
       "Source group is empty."},
      {"HDR group merged, not registered", PersistentExportParam::GroupMerged, "IMG_01.jpg", "Source group is empty."},
      {"a photo that is not a picture", PersistentExportParam::SingleImage, "shot.corv",
       "Failed to export image: <source> holds no picture its decoder reads"},
      {"video of a missing file: no clips", PersistentExportParam::Video, "missing.corv", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto param = VideoRecord("never.mp4");
    // Only the path is replaced; the other fields still describe the camera video. Each case
    // therefore differs from a working job in no more than its kind and its path.
    if (!c.source.empty()) param->filePath = QPath(c.source);
    param->exportKind = c.kind;
    param->clipId = 3;
    // No registry is passed, so the two group kinds find no group and report it as empty.
    RunnableExporter job(std::make_shared<ProjectSource>(), param);
    Watcher w;
    w.watch(job);
    ASSERT_TRUE(runJob(job, 60000));
    ASSERT_EQ(w.finished().size(), 1u);
    EXPECT_EQ(std::get<0>(w.finished()[0]), 0);
    // Where no text is given, just the error state is checked, and the code and the wording are
    // left open.
    if (c.desc) {
      EXPECT_EQ(std::get<1>(w.finished()[0]), -1);
      // The temporary folder has a different name on each run, so the table holds a placeholder
      // that is replaced by the real path.
      const QString desc = QString(c.desc).replace("<source>", param->filePath);
      if (c.descIsPrefix) {
        EXPECT_TRUE(std::get<2>(w.finished()[0]).startsWith(desc)) << std::get<2>(w.finished()[0]).toStdString();
        // A bare prefix is not enough: the reader's cause has to follow it.
        EXPECT_GT(std::get<2>(w.finished()[0]).size(), desc.size());
      } else {
        EXPECT_EQ(std::get<2>(w.finished()[0]), desc);
      }
    }
    EXPECT_EQ(w.finishedPaths()[0], param->destFile);
    EXPECT_FALSE(QFileInfo::exists(param->destFile));
  }
}

TEST_F(ExportThread, TheSourceTakesTheRoundedRangeAndTheSpeedRamp) {
  struct Case {
    const char* what;
    std::string file;
    // Seconds as float, while the expected trims are whole milliseconds. The nearest float to
    // 1.234 is slightly smaller, about 1.23399997, so cutting off the decimals of 1233.99997 would
    // give 1233, and rounding gives 1234.
    float start, end;
    int clips;
    int64_t trimStart, trimEnd;
  };
  const std::vector<Case> cases = {
      {"whole clip", "shot.corv", 0.0f, 2.0f, 1, 0, 2000},
      {"1.234 s is 1234 ms, not 1233", "shot.corv", 1.234f, 1.999f, 1, 1234, 1999},
      {"a photo", "IMG_01.jpg", 0.0f, 2.0f, 0, 0, 0},
      {"a missing file", "missing.corv", 0.0f, 2.0f, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto param = VideoRecord("unused.mp4");
    param->setFilePath(QPath(c.file));
    param->startTime = c.start;
    param->endTime = c.end;
    RunnableExporter job(std::make_shared<ProjectSource>(), param);
    ASSERT_EQ(job.source()->count(), c.clips);
    // Photos and missing files give no clip, so there is no first item to look at.
    if (c.clips == 0) continue;
    const auto& item = job.source()->items()[0];
    EXPECT_EQ(item->trimStart(), c.trimStart);
    EXPECT_EQ(item->trimEnd(), c.trimEnd);
    EXPECT_EQ(item->filePaths(), std::vector<std::string>{Path(c.file)});
  }
  // The ramp's segments over the whole clip: 1x to 1000 ms, then 2x.
  auto param = VideoRecord("unused.mp4");
  param->endTime = 2.0f;
  RunnableExporter job(std::make_shared<ProjectSource>(), param);
  ASSERT_EQ(job.source()->count(), 1);
  const auto segments = job.source()->items()[0]->segments();
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_DOUBLE_EQ(segments[0].scaleStartTimeMs, 0.0);
  EXPECT_DOUBLE_EQ(segments[0].scaleEndTimeMs, 1000.0);
  EXPECT_DOUBLE_EQ(segments[1].scaleStartTimeMs, 1000.0);
  EXPECT_DOUBLE_EQ(segments[1].scaleEndTimeMs, 2000.0);
  EXPECT_DOUBLE_EQ(segments[0].factor, 1.0);
  // The factor scales duration, not speed, so 2x is stored as 0.5. The second segment's 1000 ms of
  // footage then take 500 ms in the output.
  EXPECT_DOUBLE_EQ(segments[1].factor, 0.5);
}

TEST_F(ExportThread, WriterSettingsFromTheRecord) {
  struct Case {
    double fps;
    int num, den;
  };
  for (const Case& c : std::vector<Case>{{25.0, 25, 1}, {30.0, 30, 1}, {60.0, 60, 1}}) {
    PersistentExportParam p;
    p.frameRate = c.fps;
    const auto info = RunnableExporter::makeExporterInfo(p);
    ASSERT_NE(info->frameRate, nullptr);
    EXPECT_EQ(info->frameRate->num, c.num) << c.fps;
    EXPECT_EQ(info->frameRate->den, c.den) << c.fps;
  }
  // The rate is rounded to float first: 29.97 as a float is not 2997/100.
  PersistentExportParam p;
  p.frameRate = 29.97;
  // The expected fraction comes from the same conversion, with both parts limited to 120000,
  // instead of a literal. Changing the limit or leaving out the float step in the exporter would
  // need the same change here.
  const AVRational expected = av_d2q(double(float(29.97)), 120000);
  const auto info = RunnableExporter::makeExporterInfo(p);
  EXPECT_EQ(info->frameRate->num, expected.num);
  EXPECT_EQ(info->frameRate->den, expected.den);
  // Bit rates beyond 32 bits saturate.
  p.bitrate = int64_t(3) * 1000 * 1000 * 1000;
  // 3,000,000,000 is above the 32-bit limit of 2,147,483,647. A plain cast would wrap to a
  // negative rate, so the value is clamped to the limit. In the test, the first factor is an
  // int64_t so that the product itself does not overflow.
  EXPECT_EQ(RunnableExporter::makeExporterInfo(p)->bitrate, std::numeric_limits<int32_t>::max());
  p.bitrate = 120000000;
  EXPECT_EQ(RunnableExporter::makeExporterInfo(p)->bitrate, 120000000);
  // Hardware settings on: no software flags where the hardware encoder
  // opens, the software encoder where none does; a merged group forces both.
  WorkspaceSettings::instance().setHardwareEncodingExport(true);
  WorkspaceSettings::instance().setHardwareDecodingExport(true);
  cor::SetHardwareEncoderAnswer(AV_CODEC_ID_H264, "h264_nvenc");
  // Each call builds a new info record from the current settings and encoder answer, so the same p
  // can be used again after either has changed.
  EXPECT_FALSE(RunnableExporter::makeExporterInfo(p)->softwareEncoder);
  EXPECT_FALSE(RunnableExporter::makeExporterInfo(p)->softwareDecoder);
  cor::SetHardwareEncoderAnswer(AV_CODEC_ID_H264, "");
  EXPECT_TRUE(RunnableExporter::makeExporterInfo(p)->softwareEncoder);
  p.exportKind = PersistentExportParam::MergeToVideo;
  EXPECT_TRUE(RunnableExporter::makeExporterInfo(p)->softwareEncoder);
  // With the same settings the decoder flag was false a few lines above, so the change to true is
  // due to the export kind alone.
  EXPECT_TRUE(RunnableExporter::makeExporterInfo(p)->softwareDecoder);
  // "is spherical": the record's flag unless the capture mode was on.
  for (bool wideroam : {false, true}) {
    PersistentExportParam q;
    q.spherical = true;
    q.wideroamMode = wideroam;
    EXPECT_EQ(RunnableExporter::makeExporterInfo(q)->spherical, !wideroam);
  }
  // No record, no log.
  llog_testing::LogCapture capture;
  // A null record has to be accepted without a crash, and the capture then shows that not even the
  // heading was logged.
  RunnableExporter::dumpVideoExporterInfo(nullptr);
  EXPECT_EQ(llog_testing::occurrences(capture.text(), "video exporter info"), 0u);
}

}  // namespace
}  // namespace atelier
