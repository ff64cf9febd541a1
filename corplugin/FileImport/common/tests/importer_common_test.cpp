// The install folder and share-file lookups the three deliverables share.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "importer_common/install_location.h"
#include "importer_common/share_file_path.h"

namespace fs = std::filesystem;
using importer_common::GetInstallLocation;

namespace {

// Sets or clears environment variables for one test and restores them.
class Env {
 public:
  void Set(const char* name, const std::string& value) {
    Save(name);
    setenv(name, value.c_str(), 1);
  }
  void Unset(const char* name) {
    Save(name);
    unsetenv(name);
  }
  ~Env() {
    for (const auto& [name, value] : saved_) {
      if (value.second)
        setenv(name.c_str(), value.first.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  void Save(const char* name) {
    if (saved_.count(name)) return;
    const char* v = std::getenv(name);
    saved_[name] = {v ? v : "", v != nullptr};
  }
  std::map<std::string, std::pair<std::string, bool>> saved_;
};

class InstallLocation : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("importer_common_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config" / "corvana" / "atelier");
    env_.Set("XDG_CONFIG_HOME", (dir_ / "config").string());
    env_.Unset("CORVANA_INSTALL_LOCATION");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void WriteConfig(const std::string& text) {
    std::ofstream(dir_ / "config" / "corvana" / "atelier" / "install_location", std::ios::binary) << text;
  }
  fs::path dir_;
  Env env_;
};

}  // namespace

TEST_F(InstallLocation, FromTheEnvironment) {
  const std::string longValue = "/opt/" + std::string(1100, 'a') + "/ImporterMenu";
  const std::string exactly = "/" + std::string(1022, 'b') + "/x";  // 1025 bytes
  struct Case {
    std::string value;
    bool found;
    std::string folder;
  };
  const Case cases[] = {
      {"/opt/corvana/Atelier/CorvanaAtelier", true, "/opt/corvana/Atelier"},
      {"/opt/corvana/Atelier/", true, "/opt/corvana/Atelier/"},  // trailing separator: unchanged
      {"/opt/corvana/Atelier//CorvanaAtelier", true, "/opt/corvana/Atelier"},
      {"C:\\Apps\\Editor\\Editor.exe", true, "C:\\Apps\\Editor"},
      {"C:\\Apps\\Editor\\", true, "C:\\Apps\\Editor\\"},
      {"Editor.exe", true, "Editor.exe"},  // no separator: nothing to strip
      {longValue, false, "untouched"},
      {exactly, false, "untouched"},
      {exactly.substr(1), true, std::string(1022, 'b')},  // 1024 bytes
  };
  for (const Case& c : cases) {
    env_.Set("CORVANA_INSTALL_LOCATION", c.value);
    std::string folder = "untouched";
    EXPECT_EQ(GetInstallLocation(folder), c.found) << c.value.substr(0, 60);
    EXPECT_EQ(folder, c.folder) << c.value.substr(0, 60);
  }
}

TEST_F(InstallLocation, FromTheConfigFileOrNotAtAll) {
  std::string folder = "untouched";
  EXPECT_FALSE(GetInstallLocation(folder));  // no variable, no file
  EXPECT_EQ(folder, "untouched");
  WriteConfig("/opt/atelier/bin/CorvanaAtelier\nsecond line\n");
  EXPECT_TRUE(GetInstallLocation(folder));
  EXPECT_EQ(folder, "/opt/atelier/bin");
  WriteConfig("/opt/atelier/\r\n");
  EXPECT_TRUE(GetInstallLocation(folder));
  EXPECT_EQ(folder, "/opt/atelier/");
  WriteConfig("/" + std::string(1100, 'c') + "/x\n");
  folder = "untouched";
  EXPECT_FALSE(GetInstallLocation(folder));
  WriteConfig("\n");
  EXPECT_FALSE(GetInstallLocation(folder));
  EXPECT_EQ(folder, "untouched");
  // The variable comes first; an empty one counts as unset.
  WriteConfig("/from/file/x");
  env_.Set("CORVANA_INSTALL_LOCATION", "/from/env/x");
  EXPECT_TRUE(GetInstallLocation(folder));
  EXPECT_EQ(folder, "/from/env");
  env_.Set("CORVANA_INSTALL_LOCATION", "");
  EXPECT_TRUE(GetInstallLocation(folder));
  EXPECT_EQ(folder, "/from/file");
  // XDG_CONFIG_HOME unset: ~/.config.
  env_.Unset("XDG_CONFIG_HOME");
  env_.Set("HOME", (dir_ / "home").string());
  fs::create_directories(dir_ / "home" / ".config" / "corvana" / "atelier");
  std::ofstream(dir_ / "home" / ".config" / "corvana" / "atelier" / "install_location") << "/home/cfg/x";
  EXPECT_TRUE(GetInstallLocation(folder));
  EXPECT_EQ(folder, "/home/cfg");
}

TEST(SharedFile, IsInTheHomeFolder) {
  Env env;
  env.Set("HOME", "/tmp/some home");
  EXPECT_EQ(importer_common::SharedFilePath(), "/tmp/some home/corvana/plugin.share");
}
