// Files written aside: every writer of a destination has a name of its own
// beside it, a writer removes only its own file, the last rename wins; an
// aside file nobody holds (a killed writer's) goes with the next writer, one
// a living writer holds stays; a destination name near 255 bytes keeps its
// name while the aside name is shortened (at a character boundary).
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "knife_temp_dir.h"
#include "knifebase/AsideFile.h"
#include "knifebase/FileUtil.h"

namespace {

using AsideFileTest = knife_test::TempDirTest;

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST_F(AsideFileTest, TwoWritersOfOneDestinationKeepApart) {
  const std::string out = Path("out.mp4");
  Write(out, "older");
  knife::AsideFile a, b;
  ASSERT_TRUE(a.Create(out));
  ASSERT_TRUE(b.Create(out));
  EXPECT_NE(a.path(), b.path());
  Write(a.path(), "from a");
  Write(b.path(), "from b");
  // The failing writer removes its own file only.
  b.Discard();
  EXPECT_EQ(Read(out), "older");
  EXPECT_EQ(Read(a.path()), "from a");
  const std::string aPath = a.path();
  ASSERT_TRUE(a.Commit());
  EXPECT_EQ(Read(out), "from a");
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"out.mp4"});
  EXPECT_FALSE(knife::IsFile(aPath));
}

TEST_F(AsideFileTest, AStaleAsideGoesAndALivingOneStays) {
  const std::string out = Path("out.mp4");
  // A killed writer's file: the aside name, held by nobody.
  const std::string stale = Path(knife::AsideFile::AsideName("out.mp4", "0123456789ab"));
  Write(stale, "half");
  // Another destination's aside file, and a file of the user's that only
  // looks a little like one.
  const std::string other = Path(knife::AsideFile::AsideName("other.mp4", "0123456789ab"));
  Write(other, "half");
  Write(Path("out.mp4.notes.writing"), "mine");
  knife::AsideFile living;
  ASSERT_TRUE(living.Create(out));
  EXPECT_FALSE(knife::IsFile(stale));
  knife::RemoveStaleAsides(out);
  EXPECT_TRUE(knife::IsFile(living.path()));
  EXPECT_TRUE(knife::IsFile(other));
  EXPECT_TRUE(knife::IsFile(Path("out.mp4.notes.writing")));
  knife::AsideFile second;
  ASSERT_TRUE(second.Create(out));
  EXPECT_TRUE(knife::IsFile(living.path()));
}

TEST_F(AsideFileTest, ALongNameKeepsItselfAndItsAsideStaysWithinAFileName) {
  // 247 bytes with a two-byte character where the aside name is cut.
  std::string name = std::string(233, 'n') + "\xc3\xa9" + std::string(8, 'n') + ".mp4";
  ASSERT_EQ(name.size(), 247u);
  const std::string out = Path(name);
  knife::AsideFile aside;
  ASSERT_TRUE(aside.Create(out));
  const std::string asideName = aside.path().substr(dir_.size() + 1);
  EXPECT_LE(asideName.size(), 255u);
  EXPECT_EQ(asideName.compare(0, 233, name, 0, 233), 0);
  EXPECT_EQ(asideName[233], '.');  // the character is not split
  Write(aside.path(), "whole");
  ASSERT_TRUE(aside.Commit());
  EXPECT_EQ(Read(out), "whole");
  // The stale one of such a name goes too.
  const std::string stale = Path(knife::AsideFile::AsideName(name, "ba9876543210"));
  Write(stale, "half");
  ASSERT_TRUE(knife::WriteFileAside(out, "again", 5));
  EXPECT_FALSE(knife::IsFile(stale));
  EXPECT_EQ(Read(out), "again");
  EXPECT_EQ(Names(dir_), std::vector<std::string>{name});
}

// A writer that takes the format from the name gets an aside name ending in
// the extension, within a file name's length for a long name; a killed
// writer's such file goes with the next writer of either form, another
// destination's stays; an extension that is not one is refused.
TEST_F(AsideFileTest, AnAsideNameCanEndInAnExtension) {
  const std::string out = Path("night.mkv");
  knife::AsideFile aside;
  ASSERT_TRUE(aside.Create(out, ".mkv"));
  const std::string asideName = aside.path().substr(dir_.size() + 1);
  EXPECT_EQ(asideName.rfind("night.mkv.", 0), 0u) << asideName;
  EXPECT_EQ(asideName.substr(asideName.size() - 12), ".writing.mkv") << asideName;
  EXPECT_EQ(knife::AsidesOf(out), std::vector<std::string>{aside.path()});
  Write(aside.path(), "video");
  ASSERT_TRUE(aside.Commit());
  EXPECT_EQ(Read(out), "video");

  const std::string stale = Path(knife::AsideFile::AsideName("night.mkv", "0123456789ab", ".mkv"));
  const std::string other = Path(knife::AsideFile::AsideName("day.mkv", "0123456789ab", ".mkv"));
  Write(stale, "half");
  Write(other, "half");
  ASSERT_TRUE(knife::WriteFileAside(out, "again", 5));
  EXPECT_FALSE(knife::IsFile(stale));
  EXPECT_TRUE(knife::IsFile(other));

  const std::string name = std::string(251, 'n') + ".mkv";
  knife::AsideFile longAside;
  ASSERT_TRUE(longAside.Create(Path(name), ".mkv"));
  EXPECT_LE(longAside.path().substr(dir_.size() + 1).size(), 255u);
  EXPECT_EQ(knife::AsidesOf(Path(name)), std::vector<std::string>{longAside.path()});
  longAside.Discard();

  for (const char* bad : {".", "mkv", ".m/v", ".a.b", ".abcdefghijklmnopq"}) {
    knife::AsideFile refused;
    EXPECT_FALSE(refused.Create(out, bad)) << bad;
  }
}

}  // namespace
