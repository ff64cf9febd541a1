// A damaged usage-event queue: random bytes, a database cut in half, a
// folder, a table without its column. Each is moved aside once with one
// line, a new queue is made and the events after it are kept (read back with
// the sqlite3 program).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <random>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "models/analytics/event_sender.h"
#include "models/analytics/event_storage.h"
#include "models/analytics/track_event.h"
#include "models/workspace_settings.h"

namespace atelier {
namespace {

std::string sqlite(const std::string& path, const std::string& sql, bool& ok) {
  return testing::runTool({"sqlite3", path, sql}, ok);
}

// A sound queue of `records` events, closed.
void makeQueue(const std::string& path, int records) {
  EventStorage store(path);
  ASSERT_TRUE(store.isOpen());
  for (int i = 0; i < records; ++i) EventSender::storeEvent(store, makeTrackEvent(i % 62));
  ASSERT_EQ(store.count(), records);
}

TEST(EventQueueDamage, ADamagedQueueIsMovedAsideOnceAndANewOneKeepsTheEvents) {
  WorkspaceSettings::instance().setCollectUserData(true);
  struct Case {
    const char* what;
    std::function<void(const std::string&)> damage;
  };
  const Case cases[] = {
      {"random bytes",
       [](const std::string& path) {
         std::mt19937 random(7);
         QByteArray bytes(64 * 1024, '\0');
         for (char& b : bytes) b = static_cast<char>(random());
         ASSERT_TRUE(testing::writeFile(QString::fromStdString(path), bytes));
       }},
      {"half a database",
       [](const std::string& path) {
         makeQueue(path, 400);
         bool ok = false;
         sqlite(path, "PRAGMA wal_checkpoint(TRUNCATE);", ok);
         ASSERT_TRUE(ok);
         QFile file(QString::fromStdString(path));
         ASSERT_GT(file.size(), 8192);
         ASSERT_TRUE(file.resize(file.size() / 2));
       }},
      {"a folder", [](const std::string& path) { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path))); }},
      {"a table without its column",
       [](const std::string& path) {
         bool ok = false;
         sqlite(path, "CREATE TABLE events(id INTEGER PRIMARY KEY AUTOINCREMENT, other TEXT);", ok);
         ASSERT_TRUE(ok);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath("cache.db").toStdString();
    c.damage(path);
    testing::LogCapture log;
    {
      EventStorage store(path);
      ASSERT_TRUE(store.isOpen());
      for (int i = 0; i < 3; ++i) EventSender::storeEvent(store, makeTrackEvent(i));
      EventRecords records;
      store.selectAllRecordsToSend(records);
      EXPECT_EQ(records.size(), 3u);
      EXPECT_EQ(store.count(), 3);
    }
    // Opened again: the new queue is sound and is kept.
    {
      EventStorage again(path);
      ASSERT_TRUE(again.isOpen());
      EXPECT_EQ(again.count(), 3);
    }
    const std::string text = log.text();
    EXPECT_EQ(testing::occurrences(text, "moved aside"), 1u) << text;
    EXPECT_EQ(testing::occurrences(text, "event_storage.cpp"), 1u) << text;  // that line alone
    bool ok = false;
    EXPECT_EQ(sqlite(path, "SELECT count(*) FROM events;", ok), "3");
    EXPECT_TRUE(ok);
    EXPECT_EQ(sqlite(path, "PRAGMA integrity_check;", ok), "ok");
    // The damaged one is kept aside, as it was.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path + ".damaged")));
  }
}

TEST(EventQueueDamage, AQueueThatCannotBeMadeIsLeftAndSaysSo) {
  // A folder that takes no file: nothing to move aside, nothing made.
  testing::LogCapture log;
  EventStorage store("/proc/self/cache.db");
  EXPECT_FALSE(store.isOpen());
  EXPECT_EQ(store.insertRecord(std::make_shared<EventPayload>(EventPayload{"{}"})), -1);
  EXPECT_EQ(testing::occurrences(log.text(), "moved aside"), 0u) << log.text();
}

}  // namespace
}  // namespace atelier
