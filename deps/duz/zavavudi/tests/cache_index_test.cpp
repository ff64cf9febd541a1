// Cut-scene cache index: the database on disk, cleaning of the folder,
// lookups, eviction and the safety of paths read from the database.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../src/editor2/preview2/cutscenes/CutscenesCacher.h"
#include "cache_test_util.h"
#include "media_fixtures.h"

namespace {

namespace fs = std::filesystem;

// ftruncate sets the length without writing data, so the eviction test can have files of 50 and
// 100 MiB at almost no cost in disk space. A failed ASSERT here leaves only this helper; the
// calling test goes on.
void MakeSparse(const std::string& path, int64_t size) {
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

// A file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text) {
  // The temporary stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before the caller goes on.
  std::ofstream(path, std::ios::binary) << text;
}

class CacheIndex : public ::testing::Test {
 protected:
  void SetUp() override { base_ = cachetest::MakeTempDir("cs_index"); }
  void TearDown() override { fs::remove_all(base_); }

  // Builds an index entry together with the files it names, one per group, called uri_time. The
  // folder must already exist. Times are in milliseconds, as the timebase is 1/1000.
  std::shared_ptr<cor::CacheItem> Item(const std::string& uri, int64_t start, int64_t end,
                                       const std::vector<std::pair<int64_t, bool>>& groups,
                                       const std::string& dir, int64_t file_size = 10) {
    auto item = std::make_shared<cor::CacheItem>();
    item->uriGroup = {uri};
    item->srcStartTime = start;
    item->srcEndTime = end;
    item->timebaseNum = 1;
    item->timebaseDen = 1000;
    item->framerateNum = 30;
    item->rotate = 90;
    for (auto [t, key] : groups) {
      const std::string path = dir + "/" + uri + "_" + std::to_string(t);
      MakeSparse(path, file_size);
      item->sampleGroupList.push_back({t, key, {path}});
    }
    return item;
  }

  std::string base_;
};

// Constructing a cacher creates the folder but writes nothing into it; the database appears with
// the first Save.
TEST_F(CacheIndex, FreshFolderGetsCacheFolderAndNoDatabaseUntilSave) {
  auto c = std::make_shared<cor::CutscenesCacher>(base_);
  EXPECT_EQ(c->GetCacheDir(), base_ + "/cscache");
  EXPECT_TRUE(fs::is_directory(base_ + "/cscache"));
  EXPECT_TRUE(fs::is_empty(base_ + "/cscache"));
  c->Save();
  EXPECT_TRUE(fs::is_regular_file(base_ + "/cscache/database.json"));
}

// Python's json module serves as the reference for the exact text: one space of indent, sorted
// keys, non-ASCII characters unescaped. The file itself holds paths relative to the cache folder.
TEST_F(CacheIndex, DatabaseIsSortedOneSpaceJsonAndRoundTrips) {
  auto c = std::make_shared<cor::CutscenesCacher>(base_);
  const std::string dir = c->GetCacheDir();
  c->AddItem(Item("clipé.mp4", 0, 1000, {{0, true}, {33, false}}, dir));
  c->Save();
  const std::string db = dir + "/database.json";
  const std::string text = ReadText(db);
  // Uses sys.stdout.write because print would add a newline and the byte-for-byte comparison would
  // fail.
  const std::string py = zvtest::RunCommand(
      "python3 -c 'import json,sys; sys.stdout.write(json.dumps(json.load(open(sys.argv[1], encoding=\"utf-8\")), "
      "indent=1, sort_keys=True, ensure_ascii=False))' " + db);
  EXPECT_EQ(text, py);
  EXPECT_NE(text.find("\"pathList\": [\n      \"clipé.mp4_0\""), std::string::npos) << text;
  // Loaded again: the same index, paths absolute.
  cor::CutscenesCacher again(base_);
  // Loading also cleans the folder, so this second cacher proves both that the index is read back
  // and that files named in it are kept.
  auto items = again.Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].sampleGroupList[1].pathList[0], dir + "/clipé.mp4_33");
  EXPECT_EQ(items[0].srcEndTime, 1000);
  EXPECT_EQ(items[0].rotate, 90);
  EXPECT_TRUE(fs::exists(dir + "/clipé.mp4_0"));
}

TEST_F(CacheIndex, LoadCleansTheFolder) {
  const std::string dir = base_ + "/cscache";
  {
    auto c = std::make_shared<cor::CutscenesCacher>(base_);
    c->AddItem(Item("a", 0, 100, {{0, true}}, dir));
    c->AddItem(Item("b", 0, 100, {{0, true}, {33, true}}, dir));
    c->Save();
  }
  WriteText(dir + "/stray", "x");
  // Item b loses one of its two files. An item is usable only as a whole, so b_0 has to go with
  // it.
  fs::remove(dir + "/b_33");
  {
    cor::CutscenesCacher c(base_);
    auto items = c.Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].uriGroup[0], "a");
    EXPECT_FALSE(fs::exists(dir + "/stray"));
    EXPECT_FALSE(fs::exists(dir + "/b_0"));  // the rest of the dropped item
    EXPECT_TRUE(fs::exists(dir + "/a_0"));
    EXPECT_TRUE(fs::exists(dir + "/database.json"));
  }
  // Another version, or a wrong type, empties the folder.
  for (const std::string& bad :
       {std::string("{\"version\": 12, \"items\": []}"), std::string("{\"version\": 13, \"items\": [{}]}"),
        std::string("{\"version\": \"13\"}"), std::string("not json"), std::string("8e9999")}) {
    // The accepted version is 13. An item without fields, a version given as a string, text that
    // is no JSON and a number too large for a double must all end in an empty index, not in an
    // exception from the constructor.
    SCOPED_TRACE(bad);
    fs::create_directories(dir);
    WriteText(dir + "/a_0", "x");
    WriteText(dir + "/database.json", bad);
    cor::CutscenesCacher c(base_);
    EXPECT_TRUE(c.Items().empty());
    EXPECT_TRUE(fs::is_directory(dir));
    // The bad database.json is removed along with the cached file; only the folder itself remains.
    EXPECT_TRUE(fs::is_empty(dir));
  }
}

// Paths in the database are input from disk: cleaning deletes files, so an entry must not be able
// to point it at something outside the cache folder.
TEST_F(CacheIndex, StoredPathsComeBackAbsolute) {
  const std::string dir = base_ + "/cscache";
  fs::create_directories(dir);
  WriteText(dir + "/rel", "x");
  const std::string outside = base_ + "/outside.bin";
  WriteText(outside, "keep");
  // Fills in every field with acceptable values, so that the path alone decides whether the item
  // stays. The path is inserted without JSON escaping and must contain no quotes or backslashes.
  auto item = [](const std::string& path) {
    return "{\"uriGroup\": [\"u\"], \"srcStartTime\": 0, \"srcEndTime\": 10, \"cacheToKeyframe\": false, "
           "\"timebaseNum\": 1, \"timebaseDen\": 1000, \"framerateNum\": 30, \"framerateDen\": 1, "
           "\"rotate\": 0, \"createTime\": 1, \"lastAccessTime\": 1, \"totalBytes\": 1, "
           "\"sampleGroupList\": [{\"srcTime\": 0, \"isKeyframe\": true, \"pathList\": [\"" + path + "\"]}]}";
  };
  // Four items: the inside file by relative and by absolute path, then the outside file by
  // absolute path and by climbing out with "..".
  WriteText(dir + "/database.json", "{\"version\": 13, \"items\": [" + item("rel") + ", " + item(dir + "/rel") +
                                        ", " + item(outside) + ", " + item("../outside.bin") + "]}");
  cor::CutscenesCacher c(base_);
  auto items = c.Items();
  // Relative and absolute forms of the folder's file stay; the two items
  // naming a file outside the folder are dropped and the file survives.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].sampleGroupList[0].pathList[0], dir + "/rel");
  EXPECT_EQ(items[1].sampleGroupList[0].pathList[0], dir + "/rel");
  EXPECT_EQ(ReadText(outside), "keep");
  EXPECT_TRUE(fs::exists(dir + "/rel"));
}

// A query matches only if its range lies within the item's. With cacheToKeyframe set, the result
// is extended to the first key frame at or after the query's end.
TEST_F(CacheIndex, FindItemRangesAndKeyframeEnd) {
  auto c = std::make_shared<cor::CutscenesCacher>(base_);
  const std::string dir = c->GetCacheDir();
  auto item = Item("a", 100, 500, {{100, true}, {200, false}, {300, false}, {400, true}, {500, false}}, dir);
  c->AddItem(item);
  struct Case {
    int64_t start, end;
    int tb_den;
    bool found;
    int64_t result_end;
    size_t groups;
  };
  // Key frames are at 100 and 400. A query of 100..250 therefore runs on to 400 and returns the
  // groups 100, 200, 300 and 400. A query of 400..400 ends on a key frame already and returns that
  // one group.
  const std::vector<Case> cases = {
      {100, 250, 1000, true, 400, 4},   // ends at the next key frame
      {99, 250, 1000, false, 0, 0},     // starts before the item
      {100, 501, 1000, false, 0, 0},    // ends after it
      {100, 450, 1000, false, 0, 0},    // no key frame after the end
      {1, 2, 10, true, 400, 4},         // 100..200 ms in tenths of a second
      {400, 400, 1000, true, 400, 1},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(std::to_string(t.start) + ".." + std::to_string(t.end));
    auto q = std::make_shared<cor::CacheItem>();
    q->uriGroup = {"a"};
    q->srcStartTime = t.start;
    q->srcEndTime = t.end;
    q->timebaseDen = t.tb_den;
    q->cacheToKeyframe = true;
    std::shared_ptr<cor::CacheItem> r;
    EXPECT_EQ(c->FindItem(q, r), t.found);
    if (!t.found) {
      // A miss leaves the output pointer null.
      EXPECT_EQ(r, nullptr);
      continue;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->srcEndTime, t.result_end);
    EXPECT_EQ(r->sampleGroupList.size(), t.groups);
    // The result keeps the item's own timebase, even for the query made in tenths of a second.
    EXPECT_EQ(r->timebaseDen, 1000);
  }
  // The same times under another uriGroup do not match.
  auto other = std::make_shared<cor::CacheItem>(*item);
  other->uriGroup = {"b"};
  std::shared_ptr<cor::CacheItem> r;
  EXPECT_FALSE(c->FindItem(other, r));
}

TEST_F(CacheIndex, EvictionFreesOldestFirstAndKeepsItemsInUse) {
  constexpr int64_t kMiB = 1024 * 1024;
  const std::string dir = base_ + "/cscache";
  {
    auto c = std::make_shared<cor::CutscenesCacher>(base_);
    // 12 * 50 = 600 MiB, already above the limit of 500 MiB that the rest of the test relies on.
    for (int i = 0; i < 12; ++i) c->AddItem(Item("i" + std::to_string(i), 0, 10, {{0, true}}, dir, 50 * kMiB));
    c->Save();
  }
  // Ages in the database: item i was last used at time i.
  const std::string text = ReadText(dir + "/database.json");
  {
    // The twelve items were added within moments of each other, so their saved access times would
    // not give a reliable order. Writing the number from the name ("i7" becomes 7) makes the age
    // of each item certain.
    nlohmann::json db = nlohmann::json::parse(text);
    for (auto& it : db["items"]) {
      it["lastAccessTime"] = std::stoi(it["uriGroup"][0].get<std::string>().substr(1));
    }
    WriteText(dir + "/database.json", db.dump(1));
  }
  // A new cacher has to be built to read the edited ages. Its items are not in use until a lookup
  // finds them.
  cor::CutscenesCacher c(base_);
  // The newest nine (450 MiB) are put in use by lookups; the oldest three
  // (150 MiB) are not.
  for (int i = 3; i < 12; ++i) {
    auto q = std::make_shared<cor::CacheItem>();
    q->uriGroup = {"i" + std::to_string(i)};
    q->srcStartTime = 0;
    q->srcEndTime = 0;
    q->timebaseDen = 1000;
    q->cacheToKeyframe = true;
    std::shared_ptr<cor::CacheItem> r;
    // The result goes out of scope at the end of each pass, so an item stays in use without the
    // caller holding on to it.
    ASSERT_TRUE(c.FindItem(q, r));
  }
  c.AddItem(Item("new", 0, 10, {{0, true}}, dir, 1));
  // 600 MiB + 1 over 500 MiB: i0 and i1 go (100 MiB), then i2 for the byte.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(fs::exists(dir + "/i" + std::to_string(i) + "_0")) << i;
  for (int i = 3; i < 12; ++i) EXPECT_TRUE(fs::exists(dir + "/i" + std::to_string(i) + "_0")) << i;
  // Nine items that were looked up plus the new one.
  EXPECT_EQ(c.Items().size(), 10u);
  // Everything left is in use: nothing goes and the warning gives the excess.
  testing::internal::CaptureStderr();
  // The item "new" was not looked up, only added, yet it counts as in use too. The total is 450
  // MiB + 1 + 100 MiB = 576716801 bytes, an excess of 52428801.
  c.AddItem(Item("more", 0, 10, {{0, true}}, dir, 100 * kMiB));
  const std::string log = testing::internal::GetCapturedStderr();
  const int64_t total = 9 * 50 * kMiB + 1 + 100 * kMiB;
  EXPECT_NE(log.find("can't clean cache now, all item are in use, clean hint size: 524288000, current cache size: " +
                     std::to_string(total) + ", delta: " + std::to_string(total - 524288000)),
            std::string::npos)
      << log;
  EXPECT_EQ(c.Items().size(), 11u);
}

TEST_F(CacheIndex, InstanceIsSharedPerFolderUntilTheDatabaseGoes) {
  auto first = cor::CutscenesCacher::Instance(base_);
  // Puts the database on disk, so that its later absence can be taken as a sign that the cache was
  // cleared.
  first->Save();
  std::vector<std::shared_ptr<cor::CutscenesCacher>> got(8);
  std::vector<std::thread> threads;
  // Every thread writes its own slot of a vector that is already full size, so no lock is needed,
  // and the joins come before the reads.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { got[i] = cor::CutscenesCacher::Instance(base_); });
  for (auto& t : threads) t.join();
  for (auto& g : got) EXPECT_EQ(g, first);
  // Only the file is removed and the folder stays: after a save, a missing database is enough for
  // a new cacher.
  fs::remove(base_ + "/cscache/database.json");
  testing::internal::CaptureStdout();
  auto fresh = cor::CutscenesCacher::Instance(base_);
  const std::string log = testing::internal::GetCapturedStdout();
  // first is still held here, so the new object cannot have reused its address and the comparison
  // is reliable.
  EXPECT_NE(fresh, first);
  EXPECT_NE(log.find("cache may cleared by app, create new cacher"), std::string::npos);
}

}  // namespace
