// A colour table written over an older one replaces it by a rename: the
// older file stays as it was (a second name of it still reads the old
// table), and nothing is left beside the new one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CubeFile.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CubeWrite, ATableIsReplacedNotRewritten) {
  const fs::path dir = fs::temp_directory_path() / ("cube_write_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path cube = dir / "look.cube";
  const std::vector<double> dark(2 * 2 * 2 * 3, 0.25), light(2 * 2 * 2 * 3, 0.75);
  ASSERT_TRUE(cor_filter::WriteCubeFile(cube.string(), 2, dark));
  const std::string older = ReadAll(cube);
  fs::create_hard_link(cube, dir / "older.cube");
  ASSERT_TRUE(cor_filter::WriteCubeFile(cube.string(), 2, light));
  EXPECT_EQ(ReadAll(dir / "older.cube"), older);
  EXPECT_NE(ReadAll(cube).find("0.750000"), std::string::npos);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names.size(), 2u);
  fs::remove_all(dir);
}

}  // namespace
