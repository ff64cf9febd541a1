#include "knifebase/Path.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "knife_temp_dir.h"
#include "knifebase/FileUtil.h"

namespace {

using knife::kNoPos;

TEST(PathTest, Separators) {
  EXPECT_TRUE(knife::IsPathSeparator('/'));
  EXPECT_TRUE(knife::IsPathSeparator('\\'));
  EXPECT_FALSE(knife::IsPathSeparator(':'));
  EXPECT_EQ(knife::FindLastSeparator("a/b\\c"), 3u);
  EXPECT_EQ(knife::FindLastSeparator("a/b\\c", 2), 1u);
  EXPECT_EQ(knife::FindLastSeparator("abc"), kNoPos);
  EXPECT_EQ(knife::FindFirstSeparator("a/b\\c", 2), 3u);
  EXPECT_EQ(knife::FindFirstSeparator("a/b", 3), kNoPos);
  EXPECT_EQ(knife::FindFirstSeparator("a/b", 9), kNoPos);
}

TEST(PathTest, RootLengthTable) {
  const std::pair<const char*, size_t> cases[] = {
      {"", 0},
      {"/usr", 1},
      {"\\x", 1},
      {"\\", 1},
      {"C:\\x", 3},
      {"c:/x", 3},
      {"Z:\\", 3},
      {"C:x", 0},
      {"1:\\x", 0},
      {"rel\\x", 0},
      {"\\\\server", 8},
      {"\\\\server\\", kNoPos},
      {"\\\\server\\share", kNoPos},
      {"\\\\server\\share\\dir", 14},
  };
  for (const auto& [path, root] : cases) EXPECT_EQ(knife::RootLength(path), root) << path;
}

TEST(PathTest, DirNameAndBaseName) {
  const std::pair<const char*, const char*> dirs[] = {
      {"C:\\a\\b.txt", "C:\\a"}, {"C:\\a", "C:\\"},  {"C:\\", "C:\\"}, {"/", "/"},
      {"/usr/lib", "/usr"},      {"/usr", "/"},      {"name", ""},      {"", ""},
      {"a/b/", "a/b"},           {"C:/x/y", "C:/x"},
  };
  for (const auto& [path, dir] : dirs) EXPECT_EQ(knife::DirName(path), dir) << path;
  const std::pair<const char*, const char*> bases[] = {
      {"C:\\a\\b.txt", "b.txt"}, {"a/b", "b"}, {"dir\\", ""}, {"plain", "plain"}, {"", ""},
  };
  for (const auto& [path, base] : bases) EXPECT_EQ(knife::BaseName(path), base) << path;
}

TEST(PathTest, JoinPathTable) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"", "b", "b"},
      {"C:\\cache", "x", "C:\\cache\\x"},
      {"C:\\cache/sub", "x", "C:\\cache/sub\\x"},
      {"/tmp", "x", "/tmp/x"},
      {"/tmp/", "x", "/tmp/x"},
      {"C:\\", "x", "C:\\x"},
  };
  for (const auto& [a, b, joined] : cases) EXPECT_EQ(knife::JoinPath(a, b), joined);
}

TEST(PathTest, NormalizePathTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {".", "."},
      {"/", "\\"},
      {"C:\\", "C:"},
      {"C:/", "C:"},
      {"./a//b/./c/", "a\\b\\c"},
      {"a/b/../c", "a\\c"},
      {"../x", "..\\x"},
      {"../../x", "..\\..\\x"},
      {"a/../../x", "..\\x"},
      {"..", ".."},
      {"a/..", "."},
      {"C:\\..\\..\\x", "C:\\x"},
      {"C:\\a\\b\\..\\..\\..", "C:"},
      {"/usr/./lib/../bin", "\\usr\\bin"},
      {"\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b"},
      {"\\\\server\\share", "\\\\server\\share"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(knife::NormalizePath(in), out) << in;
}

using PathFsTest = knife_test::TempDirTest;

TEST_F(PathFsTest, CurrentAndAbsolutePathsStayNative) {
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
  EXPECT_EQ(knife::GetCurrentDir(), buf);
  EXPECT_EQ(knife::AbsolutePath("/usr/./lib/../bin/"), "/usr/bin");
  EXPECT_EQ(knife::AbsolutePath("/"), "/");
  const std::string cwd = buf;
  EXPECT_EQ(knife::AbsolutePath("x/y"), (cwd == "/" ? "" : cwd) + "/x/y");
  EXPECT_EQ(knife::AbsolutePath(""), cwd);
}

TEST_F(PathFsTest, MakeDirsCreatesMissingLevels) {
  EXPECT_TRUE(knife::MakeDirs(dir_));  // exists: nothing to do
  EXPECT_FALSE(knife::MakeDirs(""));
  const std::string deep = dir_ + "/one/two/three";
  ASSERT_TRUE(knife::MakeDirs(dir_ + "/one"));
  EXPECT_TRUE(knife::MakeDirs(deep));
  EXPECT_TRUE(knife::IsDirectory(dir_ + "/one/two"));
  EXPECT_TRUE(knife::IsDirectory(deep));
  EXPECT_EQ(deep.find('\\'), std::string::npos);

  // A file in the way.
  ASSERT_TRUE(knife::WriteFile(dir_ + "/file", "x", 1));
  EXPECT_FALSE(knife::MakeDirs(dir_ + "/file/sub"));

  // Relative paths work against the current folder.
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  EXPECT_TRUE(knife::MakeDirs("rel/a"));
  EXPECT_TRUE(knife::IsDirectory(dir_ + "/rel/a"));
  ASSERT_EQ(chdir(old), 0);
}

TEST_F(PathFsTest, RemovePathCases) {
  EXPECT_FALSE(knife::RemovePath(dir_ + "/missing", true));

  const std::string file = dir_ + "/f.txt";
  ASSERT_TRUE(knife::WriteFile(file, "x", 1));
  EXPECT_TRUE(knife::RemovePath(file, false));
  EXPECT_FALSE(knife::IsFile(file));

  const std::string full = dir_ + "/full";
  ASSERT_TRUE(knife::MakeDirs(full + "/sub"));
  ASSERT_TRUE(knife::WriteFile(full + "/sub/a", "a", 1));
  EXPECT_FALSE(knife::RemovePath(full, false));  // not empty, not recursive
  EXPECT_TRUE(knife::IsFile(full + "/sub/a"));
  EXPECT_TRUE(knife::RemovePath(full, true));
  EXPECT_FALSE(knife::IsDirectory(full));

  const std::string empty = dir_ + "/empty";
  ASSERT_TRUE(knife::MakeDirs(empty));
  EXPECT_TRUE(knife::RemovePath(empty, false));
}

TEST_F(PathFsTest, RecursiveRemovalNeverFollowsLinksOutOfTheTree) {
  // Outside the tree: a folder with a file, and a lone file.
  const std::string outside = dir_ + "/outside";
  ASSERT_TRUE(knife::MakeDirs(outside));
  ASSERT_TRUE(knife::WriteFile(outside + "/keep.txt", "keep", 4));
  ASSERT_TRUE(knife::WriteFile(dir_ + "/keep2.txt", "keep", 4));

  const std::string tree = dir_ + "/cache";
  ASSERT_TRUE(knife::MakeDirs(tree + "/deep/er"));
  ASSERT_TRUE(knife::WriteFile(tree + "/deep/er/frame.bin", "f", 1));
  ASSERT_EQ(symlink(outside.c_str(), (tree + "/dirlink").c_str()), 0);
  ASSERT_EQ(symlink((dir_ + "/keep2.txt").c_str(), (tree + "/deep/filelink").c_str()), 0);

  EXPECT_TRUE(knife::RemovePath(tree, true));
  struct stat st;
  EXPECT_NE(lstat(tree.c_str(), &st), 0);  // the tree and its links are gone
  EXPECT_TRUE(knife::IsFile(outside + "/keep.txt"));  // their targets stay
  EXPECT_TRUE(knife::IsFile(dir_ + "/keep2.txt"));

  // A link given as the path itself: the link goes, its target stays.
  const std::string topLink = dir_ + "/toplink";
  ASSERT_EQ(symlink(outside.c_str(), topLink.c_str()), 0);
  EXPECT_TRUE(knife::RemovePath(topLink, true));
  EXPECT_NE(lstat(topLink.c_str(), &st), 0);
  EXPECT_TRUE(knife::IsFile(outside + "/keep.txt"));

  // Also when written with a trailing slash.
  ASSERT_EQ(symlink(outside.c_str(), topLink.c_str()), 0);
  EXPECT_TRUE(knife::RemovePath(topLink + "/", true));
  EXPECT_NE(lstat(topLink.c_str(), &st), 0);
  EXPECT_TRUE(knife::IsFile(outside + "/keep.txt"));
}

// A tree far deeper than the process may hold open descriptors is still
// removed whole (and still without following links).
TEST_F(PathFsTest, TreeDeeperThanTheDescriptorLimitIsRemoved) {
  const std::string outside = dir_ + "/outside";
  ASSERT_TRUE(knife::MakeDirs(outside));
  ASSERT_TRUE(knife::WriteFile(outside + "/keep.txt", "keep", 4));
  const std::string tree = dir_ + "/tree";
  ASSERT_TRUE(knife::MakeDirs(tree));

  constexpr int kLimit = 64;
  constexpr int kDepth = 3 * kLimit;
  int fd = open(tree.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < kDepth; ++level) {
    // Each level: a file, a sibling folder with a file, and the next level.
    ASSERT_EQ(mkdirat(fd, "side", 0777), 0);
    const int file = openat(fd, "side/f", O_WRONLY | O_CREAT, 0666);
    ASSERT_GE(file, 0);
    close(file);
    ASSERT_EQ(mkdirat(fd, "d", 0777), 0);
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  ASSERT_EQ(symlinkat(outside.c_str(), fd, "link"), 0);
  close(fd);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = kLimit;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const bool removed = knife::RemovePath(tree, true);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

  EXPECT_TRUE(removed);
  struct stat st;
  EXPECT_NE(lstat(tree.c_str(), &st), 0);
  EXPECT_TRUE(knife::IsFile(outside + "/keep.txt"));
}

}  // namespace
