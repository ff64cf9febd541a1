// The analytics session's file properties of footage that ffmpeg writes (a
// photo and videos in H.264, HEVC, ProRes and another codec, registered as
// the footage library registers them), its time marks, the user-event calls
// of the tracker, and the tracker's sender ending with the main window.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "dialog_test_support.h"
#include "meta_data/metadata_cache.h"
#include "models/analytics/event_sender.h"
#include "models/analytics/event_storage.h"
#include "models/analytics/event_tracker.h"
#include "models/analytics/track_event.h"
#include "models/footage_type.h"
#include "models/source_group_manager.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

AtelierApplication& app() { return *AtelierApplication::instance(); }

// One frame (or one picture) of ffmpeg's test pattern in the codec given.
QString ffmpegFile(const QString& path, int width, int height, const QStringList& codec) {
  QStringList args{"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                   QString("testsrc2=size=%1x%2:rate=30").arg(width).arg(height), "-frames:v", "1"};
  args << codec << path;
  return QProcess::execute("ffmpeg", args) == 0 ? path : QString();
}

TEST(AnalyticsSessionTest, FilePropertiesAsATable) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  struct Case {
    const char* name;
    int width, height;
    QStringList codec;
    int footageType;
    const char* mediaType;
    const char* encoding;
  };
  const Case cases[] = {
      {"photo.jpg", 640, 320, {}, FootageType::kPhotoNormal, "photo", "Jpeg"},
      {"wide.mp4", 5760, 2880, {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"},
       FootageType::kVideoNormal, "video", "H.264"},
      {"hevc.mp4", 320, 160, {"-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p"},
       FootageType::kVideoNormal, "video", "H.265"},
      {"prores.mov", 320, 160, {"-c:v", "prores_ks"}, FootageType::kVideoNormal, "video", "ProRes"},
      {"other.mp4", 320, 160, {"-c:v", "libvpx-vp9", "-deadline", "realtime"}, FootageType::kVideoNormal, "video", "Unknown"},
  };
  AnalyticsSession& session = AnalyticsSession::instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = ffmpegFile(folder.filePath(c.name), c.width, c.height, c.codec);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_NE(testing::registerFootage(path, {path}, c.footageType, folder.path()), nullptr);
    const EventPropertiesPtr properties = session.fileProperties(path);
    const nlohmann::json& json = properties->json();
    ASSERT_TRUE(json.is_object()) << json.dump();
    EXPECT_EQ(json["file_name"], path.toStdString());
    EXPECT_EQ(json["media_type"], c.mediaType);
    EXPECT_EQ(json["file_encoding_format"], c.encoding);
    EXPECT_EQ(json["file_resolution"], std::to_string(c.width) + "*" + std::to_string(c.height));
    EXPECT_EQ(json["file_source_type"], c.footageType);
    EXPECT_TRUE(json["file_size"].is_string());
    EXPECT_TRUE(std::regex_match(json["file_creation_time"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    const bool video = std::string(c.mediaType) == "video";
    if (video) {
      EXPECT_EQ(json["file_duration"], "0.03");  // one frame at 30 per second
      EXPECT_EQ(json["keyframes_count"], 0);
      EXPECT_EQ(json["transitions_count"], 0);
      EXPECT_TRUE(json.contains("trim_duration"));
    } else {
      EXPECT_EQ(json["file_duration"], "0.00");
      EXPECT_EQ(json["frame_rate"], 0.0);
      EXPECT_EQ(json["file_bitrate"], 0.0);
      EXPECT_FALSE(json.contains("keyframes_count"));
      EXPECT_FALSE(json.contains("transitions_count"));
      EXPECT_FALSE(json.contains("trim_duration"));
    }
    // Built once per run: the same object again.
    EXPECT_EQ(session.fileProperties(path), properties);
  }
  // An empty path or one that names no footage: an empty object, not kept.
  EXPECT_TRUE(session.fileProperties(QString())->json().is_null());
  EXPECT_NE(session.fileProperties(QString()), session.fileProperties(QString()));
  EXPECT_TRUE(session.fileProperties(folder.filePath("missing.mp4"))->json().is_null());
  app().sourceGroupManager()->clear();
  MetadataCache::instance().clear();
}

TEST(AnalyticsSessionTest, TimeMarksOfUnknownPathsAreZeros) {
  AnalyticsSession& session = AnalyticsSession::instance();
  EXPECT_EQ(session.fileTimes("/never/marked.mp4"), (std::pair<int64_t, int64_t>(0, 0)));
  EXPECT_EQ(session.fileTimes(QString()), (std::pair<int64_t, int64_t>(0, 0)));
  session.markFileTimeFirst(QString());
  EXPECT_EQ(session.fileTimes(QString()), (std::pair<int64_t, int64_t>(0, 0)));
  session.markFileTimeSecond("/clip.mp4");
  const auto marks = session.fileTimes("/clip.mp4");
  EXPECT_EQ(marks.first, 0);
  EXPECT_GT(marks.second, 0);
}

TEST(EventTrackerTest, UserEventsGoIntoTheStore) {
  EventTracker& tracker = EventTracker::instance();
  const int rows = tracker.storage().count();
  tracker.trackUserAdd("exports", 3);
  tracker.trackUserProperty("plan", "studio", kUserSetOnce);
  ASSERT_EQ(tracker.storage().count(), rows + 2);
  EventRecords records;
  tracker.storage().selectAllRecordsToSend(records);
  ASSERT_GE(records.size(), 2u);
  const auto add = nlohmann::json::parse(records[records.size() - 2].data);
  const auto set = nlohmann::json::parse(records.back().data);
  EXPECT_EQ(add["data"]["#type"], "user_add");
  EXPECT_EQ(add["data"]["properties"], (nlohmann::json{{"exports", 3}}));
  EXPECT_EQ(set["data"]["#type"], "user_setOnce");
  EXPECT_EQ(set["data"]["properties"], (nlohmann::json{{"plan", "studio"}}));
}

TEST(EventTrackerTest, TheWindowsCloseEndsTheSenderThread) {
  EventTracker& tracker = EventTracker::instance();
  tracker.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tracker.running(); }, llog_testing::WaitLimitMs(5000)));
  QThread* thread = tracker.sender()->thread();
  // Counted on the sender's thread as it ends (a QSignalSpy there would
  // append to its list on that thread, unordered with this one's reads); the
  // count goes with the sender, which that thread deletes.
  std::atomic<int> finished{0};
  QObject::connect(thread, &QThread::finished, tracker.sender(), [&finished] { ++finished; }, Qt::DirectConnection);
  app().setPluginMarketingAllowed(false);
  {
    CorvanaAtelier window;
    EXPECT_TRUE(tracker.running());
  }
  EXPECT_EQ(finished.load(), 1);
  EXPECT_FALSE(tracker.running());
  EXPECT_EQ(tracker.sender(), nullptr);
  // Recording goes on into the store for the next run.
  const int rows = tracker.storage().count();
  tracker.track(4);
  EXPECT_EQ(tracker.storage().count(), rows + 1);
}

}  // namespace
}  // namespace atelier
