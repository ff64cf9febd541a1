// Usage-event records and their store, checked against independent readers:
// every record text against Python's own compact, sorted dump of it; user
// events with their operation texts; the store through the sqlite3 program
// (limits, ids, deletes, restarts and the bound on its size).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "atelier_testing/test_support.h"
#include "models/analytics/event_storage.h"
#include "models/analytics/track_event.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

// Python's compact, key-sorted, unescaped form of a JSON text.
std::string pythonDump(const std::string& text) {
  bool ok = false;
  const std::string dumped = testing::runPython(
      "import json, sys\n"
      "sys.stdout.write(json.dumps(json.loads(sys.argv[1]), separators=(',', ':'), sort_keys=True, "
      "ensure_ascii=False))\n",
      {text}, ok);
  EXPECT_TRUE(ok) << text;
  return dumped;
}

std::string sqlite(const std::string& path, const std::string& sql) {
  bool ok = false;
  const std::string out = testing::runTool({"sqlite3", path, sql}, ok);
  EXPECT_TRUE(ok) << sql;
  return out;
}

TEST(EventRecordTest, EveryRecordIsPythonsOwnCompactSortedText) {
  auto properties = makeEventProperties();
  properties->addProperty("zeta", 1);
  properties->addProperty("alpha", std::string("Z\xc3\xbcrich \xe6\xb8\x85\xe6\x99\xb0"));  // non-ASCII, unescaped
  properties->addProperty("rate", 29.97f);
  properties->addProperty("#duration", 12);
  properties->addProperty("list", std::vector<std::string>{"b", "a"});
  auto data = makeEventProperties();
  data->addProperty("file_name", std::string("/m\xc3\xa9" "dia/clip.mp4"));
  auto track = makeTrackEvent(22);
  track->setProperties(properties);
  track->setData(data);
  auto user = makeUserEvent(kUserSet);
  auto userProperties = makeEventProperties();
  userProperties->addProperty("plan", std::string("studio"));
  user->setProperties(userProperties);
  const std::string texts[] = {track->serializeToJson(), makeTrackEvent(0)->serializeToJson(),
                               user->serializeToJson(), makeUserEvent(kUserUnset)->serializeToJson()};
  for (const std::string& text : texts) {
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text, pythonDump(text));
  }
  EXPECT_NE(texts[0].find("Z\xc3\xbcrich"), std::string::npos);
  // "#duration" sorts between "#app_version" and "#os".
  EXPECT_LT(texts[0].find("\"#app_version\""), texts[0].find("\"#duration\""));
  EXPECT_LT(texts[0].find("\"#duration\""), texts[0].find("\"#os\""));
}

TEST(EventRecordTest, UserEventsCarryTheirOperationAndNullWhenEmpty) {
  const char* expected[] = {"user_add", "user_set", "user_setOnce", "user_del", "user_append", "user_unset"};
  for (int op = 0; op < 6; ++op) {
    EXPECT_EQ(UserEvent::operationText(op), expected[op]);
    const auto json = nlohmann::json::parse(makeUserEvent(op)->serializeToJson());
    EXPECT_EQ(json["data"]["#type"], expected[op]);
    EXPECT_TRUE(json["data"]["properties"].is_null()) << json.dump();
    EXPECT_FALSE(json["data"].contains("#event_name"));
    std::vector<std::string> keys;
    for (auto it = json["data"].begin(); it != json["data"].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"#distinct_id", "#time", "#type", "#uuid", "properties"}));
  }
  EXPECT_EQ(UserEvent::operationText(6), "");
  EXPECT_EQ(UserEvent::operationText(-1), "");
  EXPECT_EQ(nlohmann::json::parse(makeUserEvent(9)->serializeToJson())["data"]["#type"], "");
  // A missing properties object: the empty record and the header logged.
  auto broken = makeUserEvent(kUserAdd);
  broken->setProperties(nullptr);
  testing::LogCapture log;
  EXPECT_EQ(broken->serializeToJson(), "");
  EXPECT_NE(log.text().find("user properties is empty: {\"#distinct_id\""), std::string::npos) << log.text();
}

TEST(EventRecordTest, EventsOfOneSecondShareTheTimeNotTheUuidAndCarryTheHostId) {
  // Made back to back until two fall into the same second (at most a few
  // tries: a pair straddles a second boundary rarely).
  nlohmann::json a;
  nlohmann::json b;
  for (int attempt = 0; attempt < 5; ++attempt) {
    a = nlohmann::json::parse(makeTrackEvent(1)->serializeToJson());
    b = nlohmann::json::parse(makeUserEvent(kUserAdd)->serializeToJson());
    if (a["data"]["#time"] == b["data"]["#time"]) break;
  }
  EXPECT_EQ(a["data"]["#time"], b["data"]["#time"]);
  EXPECT_NE(a["data"]["#uuid"], b["data"]["#uuid"]);
  const QByteArray hostId = testing::readFile(util::PathResolver::getEventFolder() + "/hostid");
  ASSERT_FALSE(hostId.isEmpty());
  EXPECT_EQ(a["data"]["#distinct_id"], hostId.toStdString());
  EXPECT_EQ(b["data"]["#distinct_id"], hostId.toStdString());
  EXPECT_EQ(util::Helpers::getHostId().toStdString(), hostId.toStdString());
}

std::shared_ptr<EventPayload> payload(const std::string& text) {
  return std::make_shared<EventPayload>(EventPayload{text});
}

class EventStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
  std::string path() const { return folder_.filePath("cache.db").toStdString(); }
  QTemporaryDir folder_;
};

TEST_F(EventStoreTest, TheLimitTheIdsAndTheDeletesAsSqliteSeesThem) {
  std::vector<int> ids;
  {
    EventStorage store(path());
    ASSERT_TRUE(store.isOpen());
    for (int i = 1; i <= 5; ++i) ids.push_back(store.insertRecord(payload("{\"n\":" + std::to_string(i) + "}")));
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(store.insertRecord(payload("")), 6);  // an empty text is a record too
    EventRecords limited;
    store.selectRecordsWithLimit(limited, 20);
    ASSERT_EQ(limited.size(), 6u);
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(limited[i].id, static_cast<int64_t>(i + 1));
      EXPECT_EQ(limited[i].data, "{\"n\":" + std::to_string(i + 1) + "}");
    }
    EventRecords two;
    store.selectRecordsWithLimit(two, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].id, 2);
    // The highest rows go; the next id is still higher than any used.
    store.deleteRecordsWithIds({5, 6});
    EXPECT_EQ(sqlite(path(), "SELECT group_concat(id) FROM events;"), "1,2,3,4");
    EXPECT_EQ(store.insertRecord(payload("{\"n\":7}")), 7);
    // No statement for an empty list, nothing logged for ids already gone.
    testing::LogCapture log;
    store.deleteRecordsWithIds({});
    store.deleteRecordWithId(5);
    store.deleteRecordWithId(1);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(sqlite(path(), "SELECT group_concat(id) FROM events;"), "2,3,4,7");
    EventRecords all;
    store.selectAllRecordsToSend(all);
    EXPECT_EQ(all.size(), 4u);
  }
  // A restart keeps the records.
  EventStorage again(path());
  EventRecords kept;
  again.selectRecordsWithLimit(kept, 20);
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(kept.front().data, "{\"n\":2}");
  EXPECT_EQ(sqlite(path(), "PRAGMA journal_mode;"), "wal");
  again.deleteAllRecords();
  EXPECT_EQ(sqlite(path(), "SELECT count(*) FROM events;"), "0");
}

TEST_F(EventStoreTest, AnEmptyIdListRunsNoStatementEvenOnABrokenStore) {
  // A store whose table is gone logs every statement it runs: an empty list
  // logs nothing because it runs none.
  EventStorage store(path());
  ASSERT_TRUE(store.isOpen());
  sqlite(path(), "DROP TABLE events;");
  {
    testing::LogCapture log;
    store.deleteRecordsWithIds({});
    EXPECT_EQ(log.text(), "");
  }
  testing::LogCapture log;
  store.deleteRecordsWithIds({1});
  EventRecords none;
  store.selectRecordsWithLimit(none, 20);
  EXPECT_TRUE(none.empty());
  const std::string text = log.text();
  EXPECT_NE(text.find("failed to execute delete_query: 1, no such table: events"), std::string::npos) << text;
  EXPECT_NE(text.find("failed to execute select_limit_query: 1; no such table: events"), std::string::npos) << text;
}

TEST_F(EventStoreTest, TheQueueKeepsItsNewestRecordsUpToTheBound) {
  EXPECT_EQ(EventStorage::kDefaultCapacity, 10000);
  EXPECT_EQ(EventStorage(path()).capacity(), 10000);
  EventStorage store(path(), 5);
  for (int i = 1; i <= 8; ++i) store.insertRecord(payload("{\"n\":" + std::to_string(i) + "}"));
  EXPECT_EQ(sqlite(path(), "SELECT group_concat(id) FROM events;"), "4,5,6,7,8");
  store.deleteRecordsWithIds({8});
  store.insertRecord(payload("{\"n\":9}"));  // five again: nothing goes
  EXPECT_EQ(sqlite(path(), "SELECT group_concat(id) FROM events;"), "4,5,6,7,9");
  store.insertRecord(payload("{\"n\":10}"));
  store.insertRecord(payload("{\"n\":11}"));
  EXPECT_EQ(sqlite(path(), "SELECT group_concat(id) FROM events;"), "6,7,9,10,11");
}

}  // namespace
}  // namespace atelier
