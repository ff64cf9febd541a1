// What the dialog tests share: a scratch HOME per test and file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace importer_menu_test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces an existing file; the folder must exist already, as a failed open is not reported.
inline void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A scratch folder that is HOME while the test runs; the install location
// variable is cleared.
class ScratchHome : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite, test name and process id together keep tests that run at the same time in separate
    // folders.
    dir_ = fs::temp_directory_path() /
           (std::string("importer_menu_") + info->test_suite_name() + "_" + info->name() + "_" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home");
    // Saving must come before the changes below, or TearDown would put the scratch values back.
    Save("HOME");
    Save("CORVANA_INSTALL_LOCATION");
    Save("XDG_CONFIG_HOME");
    setenv("HOME", (dir_ / "home").c_str(), 1);
    unsetenv("CORVANA_INSTALL_LOCATION");
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      // The flag tells an unset variable from an empty one, so an unset one is removed again
      // instead of becoming "".
      if (value.second)
        setenv(name.c_str(), value.first.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    fs::remove_all(dir_);
  }
  // SetUp makes only "home"; a test that writes this file itself creates "corvana" first.
  fs::path SharePath() const { return dir_ / "home" / "corvana" / "plugin.share"; }
  fs::path dir_;

 private:
  void Save(const char* name) {
    const char* v = std::getenv(name);
    // The text is copied because a later setenv may invalidate the pointer from getenv.
    saved_.emplace_back(name, std::make_pair(std::string(v ? v : ""), v != nullptr));
  }
  std::vector<std::pair<std::string, std::pair<std::string, bool>>> saved_;
};

}  // namespace importer_menu_test
