// The Seekline result store on databases it makes in the test's own project
// folders, read back with the sqlite3 program: the table's text, the rows in
// insertion order with their encoding (radians, single precision, six
// decimals), the write-once rule, empty lists and ids, one database per
// footage, and a database another connection holds locked.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <cmath>

#include "atelier_testing/test_support.h"
#include "models/seekline/seekline_db.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

// A footage path of this test (no file is needed: only its project folder).
std::string footage(const char* name) { return QDir(testing::testHome()).filePath(name).toUtf8().toStdString(); }

std::string databaseOf(const std::string& footagePath) {
  return util::PathResolver::getSeeklineDatabasePath(QString::fromUtf8(footagePath.c_str()));
}

std::string sqlite(const std::string& footagePath, const std::string& command) {
  bool ok = false;
  const std::string out = testing::runTool({"sqlite3", databaseOf(footagePath), command}, ok);
  EXPECT_TRUE(ok) << command << ": " << out;
  return out;
}

// Five records 0 .. 2000 ms; the second and fourth carry their angles in
// degrees, the third a pan that single precision cannot hold.
std::vector<KeyFrame> trackedRecords() {
  std::vector<KeyFrame> records;
  for (int i = 0; i < 5; ++i) {
    CameraTransform view;
    view.distance = 0.5 + 0.1 * i;
    if (i % 2 == 1) {
      view.fov = Angle::degrees(75.0);
      view.pan = Angle::degrees(30.0 * i);
      view.tilt = Angle::degrees(-10.0);
      view.roll = Angle::degrees(0.0);
    } else {
      view.fov = Angle::radians(1.2);
      view.pan = Angle::radians(i == 2 ? 0.1234567891 : 0.25 * i);
      view.tilt = Angle::radians(0.05 * i);
      view.roll = Angle::radians(0.0);
    }
    records.emplace_back(std::string(), 500 * i, view);
  }
  return records;
}

bool insertRecords(const std::string& footagePath, const std::vector<KeyFrame>& records, int id) {
  SeeklineDB store;
  if (!store.open(footagePath)) return false;
  const bool inserted = store.insert(records, id);
  store.close();
  return inserted;
}

TEST(SeeklineDBTest, TableTextAndRowsAsStored) {
  const std::string clip = footage("rows.corv");
  ASSERT_TRUE(insertRecords(clip, trackedRecords(), 3));
  EXPECT_EQ(sqlite(clip, ".schema seekline_areas"),
            "CREATE TABLE seekline_areas(id INTEGER PRIMARY KEY AUTOINCREMENT,databaseid INT NOT NULL,time INT NOT "
            "NULL,distance FLOAT NOT NULL,fov  FLOAT NOT NULL,roll FLOAT NOT NULL,pan  FLOAT NOT NULL,tilt FLOAT NOT "
            "NULL);");
  // Insertion order, radians, single precision rounded to six decimals.
  EXPECT_EQ(sqlite(clip, "SELECT databaseid,time,distance,fov,roll,pan,tilt FROM seekline_areas;"),
            "3|0|0.5|1.2|0.0|0.0|0.0\n"
            "3|500|0.6|1.308997|0.0|0.523599|-0.174533\n"
            "3|1000|0.7|1.2|0.0|0.123457|0.1\n"
            "3|1500|0.8|1.308997|0.0|1.570796|-0.174533\n"
            "3|2000|0.9|1.2|0.0|1.0|0.2");

  SeeklineDB store;
  ASSERT_TRUE(store.open(clip));
  std::vector<KeyFrame> back;
  ASSERT_TRUE(store.getByDatabaseId(back, 3));
  store.close();
  ASSERT_EQ(back.size(), 5u);
  const KeyFrame& second = back[1];
  EXPECT_TRUE(second.id.empty());
  EXPECT_EQ(second.time, 500);
  EXPECT_EQ(second.transform.fov.inDegrees, 0);
  EXPECT_EQ(second.transform.fov.value, static_cast<double>(1.308997f));
  EXPECT_EQ(back[2].transform.pan.value, static_cast<double>(0.123457f));
  EXPECT_EQ(back[4].transform.distance, static_cast<double>(0.9f));
}

TEST(SeeklineDBTest, WriteOnceEmptyListsAndIdsWithoutRows) {
  const std::string clip = footage("once.corv");
  ASSERT_TRUE(insertRecords(clip, trackedRecords(), 1));
  std::vector<KeyFrame> other = trackedRecords();
  other.resize(2);
  struct Case {
    const char* what;
    std::vector<KeyFrame> records;
    int id;
    const char* rows;  // every row of the table, by id
  } cases[] = {
      {"the same id again writes nothing", other, 1, "1|5"},
      {"an empty list writes no row", {}, 2, "1|5"},
      {"another id is written", other, 4, "1|5\n4|2"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(insertRecords(clip, c.records, c.id)) << c.what;
    EXPECT_EQ(sqlite(clip, "SELECT databaseid,count(*) FROM seekline_areas GROUP BY databaseid ORDER BY databaseid;"),
              c.rows)
        << c.what;
  }
  // An id without rows answers true and leaves what the list held.
  SeeklineDB store;
  ASSERT_TRUE(store.open(clip));
  std::vector<KeyFrame> list{KeyFrame("kept", 7, defaultCameraTransform())};
  EXPECT_TRUE(store.getByDatabaseId(list, 2));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "kept");
  // Rows are appended behind what it holds.
  EXPECT_TRUE(store.getByDatabaseId(list, 4));
  EXPECT_EQ(list.size(), 3u);
  EXPECT_TRUE(store.deleteByDatabaseId(1));
  store.close();
  EXPECT_EQ(sqlite(clip, "SELECT DISTINCT databaseid FROM seekline_areas;"), "4");
}

TEST(SeeklineDBTest, EachFootageHasItsOwnDatabase) {
  const std::string first = footage("first.corv");
  const std::string second = footage("second.corv");
  ASSERT_TRUE(insertRecords(first, trackedRecords(), 9));
  ASSERT_TRUE(insertRecords(second, {trackedRecords().front()}, 9));
  EXPECT_NE(databaseOf(first), databaseOf(second));
  EXPECT_TRUE(QString::fromUtf8(databaseOf(first).c_str()).endsWith("/seekline.db"));
  EXPECT_EQ(sqlite(first, "SELECT count(*) FROM seekline_areas;"), "5");
  EXPECT_EQ(sqlite(second, "SELECT count(*) FROM seekline_areas;"), "1");
}

// The table cannot be made while another connection holds the file under an
// exclusive lock: open answers false (it would answer true with a store on
// which every operation fails), and the caller writes nothing.
TEST(SeeklineDBTest, OpenFailsWhenTheTableCannotBeMade) {
  const std::string clip = footage("locked.corv");
  const std::string file = databaseOf(clip);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  {
    testing::LogCapture log;
    SeeklineDB store;
    EXPECT_FALSE(store.open(clip));
    EXPECT_FALSE(store.isOpen());
    EXPECT_NE(log.text().find("failed to create table seekline_areas: 5"), std::string::npos) << log.text();
  }
  sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  // Once the lock is gone the same footage opens and takes its records.
  EXPECT_TRUE(insertRecords(clip, trackedRecords(), 2));
  EXPECT_EQ(sqlite(clip, "SELECT count(*) FROM seekline_areas;"), "5");
}

TEST(SeeklineDBTest, NoFootageNoDatabase) {
  testing::LogCapture log;
  SeeklineDB store;
  EXPECT_FALSE(store.open(std::string()));
  EXPECT_NE(log.text().find("failed to open database: "), std::string::npos);
  std::vector<KeyFrame> list;
  EXPECT_FALSE(store.getByDatabaseId(list, 1));
  EXPECT_FALSE(store.insert(trackedRecords(), 1));
  EXPECT_FALSE(store.deleteByDatabaseId(1));
  EXPECT_TRUE(store.close());
}

}  // namespace
}  // namespace atelier
