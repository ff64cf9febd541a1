// The cut-scene cache's per-folder instance on a fresh folder: before the
// first save there is no database file, and a second Instance for the folder
// must not build a new cacher, whose construction would clear the files the
// first one is writing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../src/editor2/preview2/cutscenes/CutscenesCacher.h"
#include "cache_test_util.h"

namespace {

namespace fs = std::filesystem;

TEST(CacheInstance, ASecondInstanceOnAFreshFolderIsTheLiveCacher) {
  const std::string base = cachetest::MakeTempDir("cs_instance");
  auto first = cor::CutscenesCacher::Instance(base);
  const std::string dir = first->GetCacheDir();
  ASSERT_TRUE(fs::is_directory(dir));
  ASSERT_FALSE(fs::exists(first->GetDatabasePath()));
  // A cache file the first cacher is writing, in no database yet.
  const std::string file = dir + "/clip.mp4_0";
  std::ofstream(file, std::ios::binary) << std::string(4096, 'x');

  auto second = cor::CutscenesCacher::Instance(base);
  EXPECT_EQ(second, first);
  EXPECT_TRUE(fs::is_regular_file(file));

  auto item = std::make_shared<cor::CacheItem>();
  item->uriGroup = {"clip.mp4"};
  item->srcStartTime = 0;
  item->srcEndTime = 1000;
  item->timebaseDen = 1000;
  item->sampleGroupList.push_back({0, true, {file}});
  first->AddItem(item);
  ASSERT_EQ(first->Items().size(), 1u);
  EXPECT_EQ(first->Items()[0].totalBytes, 4096);
  first->Save();
  // The saved database names the file, and the file is there: a cacher of
  // the next start keeps both.
  {
    cor::CutscenesCacher next(base);
    const auto items = next.Items();
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].sampleGroupList.size(), 1u);
    EXPECT_EQ(items[0].sampleGroupList[0].pathList, std::vector<std::string>{file});
    EXPECT_EQ(fs::file_size(file), 4096u);
  }
  EXPECT_EQ(cor::CutscenesCacher::Instance(base), first);

  // A cache cleared by the program (its folder removed) gets a new cacher,
  // before a save as well.
  fs::remove_all(dir);
  auto fresh = cor::CutscenesCacher::Instance(base);
  EXPECT_NE(fresh, first);
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(cor::CutscenesCacher::Instance(base), fresh);
  fs::remove_all(dir);
  EXPECT_NE(cor::CutscenesCacher::Instance(base), fresh);
  fs::remove_all(base);
}

}  // namespace
