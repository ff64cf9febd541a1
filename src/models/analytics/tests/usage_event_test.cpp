// Usage events: the record layout with its sorted keys, the merge order of
// properties, data and common properties, float widening, the name table,
// the SQLite store and the collection switch.
#include <QDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>

#include "atelier_testing/test_support.h"
#include "models/analytics/event_storage.h"
#include "models/analytics/event_tracker.h"
#include "models/analytics/track_event.h"
#include "utilities/path_resolver.h"
#include "models/workspace_settings.h"

namespace atelier {
namespace {

// The tests follow a usage event from its construction through serialization to a row in the
// tracker's database. Content is checked on the parsed JSON, while key order and number spelling
// are checked on the raw text, since parsing loses both. The store test uses the process-wide
// tracker and settings, so it compares row counts with a starting value and turns collection back
// on; it reads the file through the sqlite3 tool, independently of the code that wrote it.
std::string sqlite(const std::string& path, const char* sql, bool& ok) {
  return testing::runTool({"sqlite3", path, sql}, ok);
}

TEST(UsageEventTest, RecordLayoutAndKeyOrder) {
  auto event = makeTrackEvent(20);
  const std::string record = event->serializeToJson();
  const auto json = nlohmann::json::parse(record);
  // Keys of each object in byte order, compact text.
  EXPECT_EQ(record.find("{\"appid\":\""), 0u);
  // nlohmann's json keeps object keys sorted and dump() adds no spaces, so equality with the
  // re-dumped text proves both sorted keys and compact form, at every level.
  EXPECT_EQ(record, json.dump());
  std::vector<std::string> keys;
  for (auto it = json["data"].begin(); it != json["data"].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"#distinct_id", "#event_name", "#time", "#type", "#uuid", "properties"}));
  // The parsed object iterates in sorted order whatever the input was, so the order in the record
  // itself has to be checked by text positions.
  EXPECT_LT(record.find("\"#distinct_id\""), record.find("\"#event_name\""));
  EXPECT_LT(record.find("\"#uuid\""), record.find("\"properties\""));
  EXPECT_TRUE(std::regex_match(json["appid"].get<std::string>(), std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(json["data"]["#event_name"], "speed_adjustment_finished");
  EXPECT_EQ(json["data"]["#type"], "track");
  EXPECT_TRUE(std::regex_match(json["data"]["#uuid"].get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
  EXPECT_TRUE(std::regex_match(json["data"]["#time"].get<std::string>(),
                               std::regex("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}")));
  // Without properties or data: exactly the ten common keys.
  std::vector<std::string> common;
  for (auto it = json["data"]["properties"].begin(); it != json["data"]["properties"].end(); ++it)
    common.push_back(it.key());
  EXPECT_EQ(common, (std::vector<std::string>{"#app_version", "#os", "#os_version", "app_locale", "country", "cpu",
                                              "fcpx_plugin_installed", "gpu", "ram", "sys_locale"}));
  EXPECT_EQ(json["data"]["properties"]["#app_version"], "Corvana Atelier 2020 3.5.1");
  EXPECT_EQ(json["data"]["properties"]["app_locale"], "en");
  // Serializing again gives the same text; another event has its own uuid
  // and the same installation id.
  EXPECT_EQ(event->serializeToJson(), record);
  const auto other = nlohmann::json::parse(makeTrackEvent(0)->serializeToJson());
  // The uuid belongs to the event and the distinct id to the installation: the first must differ
  // between two events, the second must not.
  EXPECT_NE(other["data"]["#uuid"], json["data"]["#uuid"]);
  EXPECT_EQ(other["data"]["#distinct_id"], json["data"]["#distinct_id"]);
  EXPECT_EQ(other["data"]["#event_name"], "open_app");
}

TEST(UsageEventTest, MergeOrderAndValues) {
  auto properties = makeEventProperties();
  properties->addProperty("shared", 1);
  // "country" is also a common key. Common properties are merged last, so this value must be
  // overwritten.
  properties->addProperty("country", std::string("Atlantis"));
  properties->addProperty("rate", 29.97f);
  properties->addProperty("half", 0.5f);
  properties->addProperty("on", true);
  properties->addProperty("names", std::vector<std::string>{"b", "a"});
  // "shared" is set to 1, then 2, then "data" in the second set; the data set is merged after the
  // properties, so "data" is what remains.
  properties->addProperty("shared", 2);
  auto data = makeEventProperties();
  data->addProperty("shared", std::string("data"));
  auto event = makeTrackEvent(9);
  event->setProperties(properties);
  event->setData(data);
  const std::string record = event->serializeToJson();
  const auto json = nlohmann::json::parse(record)["data"]["properties"];
  EXPECT_EQ(json["shared"], "data");
  EXPECT_NE(json["country"], "Atlantis");
  // 29.97 has no exact float form; widened to double, the nearest float prints as
  // 29.969999313354492. The raw text is searched because this spelling is the point of the check.
  EXPECT_NE(record.find("\"rate\":29.969999313354492"), std::string::npos) << record;
  // 0.5 is exact in binary and stays short. The comma in the search text makes sure that no
  // further digits follow.
  EXPECT_NE(record.find("\"half\":0.5,"), std::string::npos) << record;
  EXPECT_EQ(json["on"], true);
  // Only object keys are sorted; an array keeps the order in which it was given, here "b" before
  // "a".
  EXPECT_EQ(json["names"], (nlohmann::json{"b", "a"}));
}

TEST(UsageEventTest, InvalidTextEmptiesTheRecord) {
  auto properties = makeEventProperties();
  // The bytes 0xFF and 0xFE never occur in valid UTF-8, and nlohmann's dump() throws on such text
  // by default. The event must turn that into an empty record and a log line instead of letting
  // the exception out.
  properties->addProperty("name", std::string("\xff\xfe"));
  auto event = makeTrackEvent(3);
  event->setProperties(properties);
  testing::LogCapture log;
  EXPECT_EQ(event->serializeToJson(), "");
  EXPECT_NE(log.text().find("failed to merge json objects: "), std::string::npos);
}

TEST(UsageEventTest, NameTable) {
  struct Case {
    int value;
    const char* text;
  } cases[] = {{0, "open_app"},        {4, "close_app"},           {18, "clear_all_keyframes"},
               {22, "click_export"},   {38, "scenepick_clicked"},  {52, "clearix"},
               {54, "click_file_properties"}, {60, "check_update_clicked"}, {61, "preference_saved"},
               {62, ""},               {-1, ""}};
  // 61 is the last named code; 62 and -1 lie just outside either end and must give an empty text
  // rather than read past the table.
  for (const Case& c : cases) EXPECT_EQ(TrackEventName::text(c.value), c.text) << c.value;
  // An event with an unknown code still serializes to a full record, only with an empty name.
  const auto json = nlohmann::json::parse(makeTrackEvent(99)->serializeToJson());
  EXPECT_EQ(json["data"]["#event_name"], "");
}

TEST(UsageEventTest, StoreTableAndCollectionSwitch) {
  auto& tracker = EventTracker::instance();
  ASSERT_TRUE(tracker.storage().isOpen());
  const std::string path = tracker.storage().path();
  EXPECT_EQ(QString::fromStdString(path), QDir(util::PathResolver::getEventFolder()).filePath("cache.db"));
  bool ok = false;
  // WAL mode is stored in the database file itself, so a separate process can see it.
  EXPECT_EQ(sqlite(path, "PRAGMA journal_mode;", ok), "wal");
  EXPECT_NE(sqlite(path, ".schema events", ok).find("id INTEGER PRIMARY KEY AUTOINCREMENT, data TEXT NOT NULL"),
            std::string::npos);
  // The tracker's store outlives a single test, so the checks below count from here and do not
  // assume an empty table.
  const int rows = tracker.storage().count();
  tracker.track(5);
  auto properties = makeEventProperties();
  properties->addProperty("mode", std::string("fisheye"));
  tracker.trackWithProperties(properties, 5);
  EXPECT_EQ(tracker.storage().count(), rows + 2);
  // Ids grow with each insert, so the highest one is the event tracked last, the one with
  // properties.
  const std::string record = sqlite(path, "SELECT data FROM events ORDER BY id DESC LIMIT 1;", ok);
  EXPECT_NE(record.find("\"mode\":\"fisheye\""), std::string::npos) << record;
  EXPECT_NE(record.find("\"#event_name\":\"choose_view_mode\""), std::string::npos) << record;

  WorkspaceSettings::instance().setCollectUserData(false);
  tracker.track(5);
  tracker.trackWithPropertiesAndData(properties, AnalyticsSession::instance().currentFileProperties(), 5);
  // The switch is shared by the whole process, so it goes back on before the test moves on. The
  // unchanged count then shows that both tracking calls were dropped.
  WorkspaceSettings::instance().setCollectUserData(true);
  EXPECT_EQ(tracker.storage().count(), rows + 2);

  // A store that cannot be opened reports it and stores nothing.
  testing::LogCapture log;
  // SQLite creates a missing database file but not missing folders, so opening this path fails.
  EventStorage broken(QDir(testing::testHome()).filePath("missing/folder/cache.db").toStdString());
  EXPECT_FALSE(broken.isOpen());
  EXPECT_EQ(broken.insertRecord(std::make_shared<EventPayload>(EventPayload{"{}"})), -1);
  EXPECT_NE(log.text().find("failed to open database: "), std::string::npos);
}

}  // namespace
}  // namespace atelier
