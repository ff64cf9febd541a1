// The install folder and share-file lookups the three deliverables share.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <unistd.h>

#include "importer_common/install_location.h"
#include "importer_common/share_fields.h"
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
  // Only the first call for a name records anything, so a test may set the same variable many
  // times and the destructor still puts back the value from before the test.
  void Save(const char* name) {
    if (saved_.count(name)) return;
    const char* v = std::getenv(name);
    saved_[name] = {v ? v : "", v != nullptr};
  }
  // The bool tells whether the variable existed, which keeps one that was set but empty apart from
  // one that was unset.
  std::map<std::string, std::pair<std::string, bool>> saved_;
};

// Gives each test its own config folder, named after the process id so that test programs running
// at once do not collide. The env_ member is destroyed with the fixture, after TearDown, and
// restores the variables then.
class InstallLocation : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("importer_common_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config" / "corvana" / "atelier");
    env_.Set("XDG_CONFIG_HOME", (dir_ / "config").string());
    // A value inherited from the caller's environment would win over the config file and hide what
    // WriteConfig wrote.
    env_.Unset("CORVANA_INSTALL_LOCATION");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void WriteConfig(const std::string& text) {
    // Opening truncates, so each call replaces the earlier text, and the temporary stream closes
    // at the end of the statement, before the next lookup reads the file.
    std::ofstream(dir_ / "config" / "corvana" / "atelier" / "install_location", std::ios::binary) << text;
  }
  fs::path dir_;
  Env env_;
};

}  // namespace

TEST_F(InstallLocation, FromTheEnvironment) {
  const std::string longValue = "/opt/" + std::string(1100, 'a') + "/ImporterMenu";
  // One byte over the limit: 1 + 1022 + 2. Dropping the leading slash in the last case makes it
  // exactly 1024, which is accepted.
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
    // The marker is set anew for each case, so a refusal that still wrote to folder would show.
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
  // Only the '\r' is dropped; what remains ends in a separator and is kept whole.
  WriteConfig("/opt/atelier/\r\n");
  EXPECT_TRUE(GetInstallLocation(folder));
  EXPECT_EQ(folder, "/opt/atelier/");
  // Reading stops after 1025 bytes, which is already too long, so the lookup fails without
  // reaching the newline.
  WriteConfig("/" + std::string(1100, 'c') + "/x\n");
  folder = "untouched";
  EXPECT_FALSE(GetInstallLocation(folder));
  // An empty first line gives an empty value, which counts as no location.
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
  // This file has no newline, so the end of the file ends the value.
  EXPECT_EQ(folder, "/from/file");
  // XDG_CONFIG_HOME unset: ~/.config.
  env_.Unset("XDG_CONFIG_HOME");
  env_.Set("HOME", (dir_ / "home").string());
  fs::create_directories(dir_ / "home" / ".config" / "corvana" / "atelier");
  // Written by hand because WriteConfig writes only below the XDG folder.
  std::ofstream(dir_ / "home" / ".config" / "corvana" / "atelier" / "install_location") << "/home/cfg/x";
  EXPECT_TRUE(GetInstallLocation(folder));
  EXPECT_EQ(folder, "/home/cfg");
}

TEST(SharedFile, IsInTheHomeFolder) {
  Env env;
  // The space shows that HOME goes into the path as it stands, and the folder need not exist for
  // the path to be built.
  env.Set("HOME", "/tmp/some home");
  EXPECT_EQ(importer_common::SharedFilePath(), "/tmp/some home/corvana/plugin.share");
}

// ---- the share file's Response, as the importer reads it

namespace {

// One share file and the expected outcome. The text is only pointed to, so the string behind it
// must outlive the test run.
struct ResponseCase {
  const char* name;
  const char* text;  // the share file; null: no file
  bool read;
  int32_t accessory;  // after a complete read
};

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// record.
void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.name; }

// Leaves out enable_stabilization and accessory, which the texts below add themselves to vary the
// flag or the last number.
constexpr const char* kKeys =
    "\"enable_directional\": 1, \"enable_dynamic_stitching\": 0, \"enable_image_fusion\": 0, "
    "\"enable_drone_flag\": 0, \"projection_layout\": 2, \"dewarp_type\": 3";

class ShareResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(ShareResponse, NumbersOnlyAndEveryKey) {
  const fs::path dir = fs::temp_directory_path() / ("importer_common_response_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "plugin.share").string();
  // Makes sure the NoFile case finds no file, even if an earlier run left one behind.
  fs::remove(path);
  if (GetParam().text) std::ofstream(path) << GetParam().text;
  MediaSettings settings;
  EXPECT_EQ(importer_common::ReadShareResponse(path, &settings), GetParam().read);
  // After a failed read the settings may be partly filled, so they are checked only on success.
  if (GetParam().read) {
    EXPECT_EQ(settings.accessory, GetParam().accessory);
    EXPECT_TRUE(settings.enable_directional);
    EXPECT_EQ(settings.projection_layout, 2);
    EXPECT_EQ(settings.dewarp_type, 3);
  }
  fs::remove_all(dir);
}

// Leaves both the inner and the outer object open; each text built on it adds its accessory, if it
// has one, and closes both with two braces. It must be defined before those texts, since they are
// initialized in order.
const std::string kWhole = std::string("{\"Attributes\": {}, \"Response\": {\"enable_stabilization\": 0, ") + kKeys;
const std::string kCut = kWhole + ", \"accessory\": 2.9}}";
const std::string kBig = kWhole + ", \"accessory\": 3e12}}";
// Fails on its first key, because JSON true is not a number even for a flag.
const std::string kFlagTrue = std::string("{\"Response\": {\"enable_stabilization\": true, ") + kKeys + ", \"accessory\": 1}}";
const std::string kText = kWhole + ", \"accessory\": \"1\"}}";
const std::string kNull = kWhole + ", \"accessory\": null}}";
// Valid JSON without accessory, so the lookup of that key throws and the read fails.
const std::string kMissing = kWhole + "}}";

// The last argument names each test after its case; GoogleTest needs these names to be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShareResponse,
    ::testing::Values(ResponseCase{"FractionCut", kCut.c_str(), true, 2},
                      ResponseCase{"FractionSaturates", kBig.c_str(), true, 2147483647},
                      ResponseCase{"FlagTrue", kFlagTrue.c_str(), false, 0},
                      ResponseCase{"String", kText.c_str(), false, 0}, ResponseCase{"Null", kNull.c_str(), false, 0},
                      ResponseCase{"MissingKey", kMissing.c_str(), false, 0},
                      ResponseCase{"NoResponse", "{\"Request\": {}}", false, 0},
                      ResponseCase{"NotAnObject", "[1, 2]", false, 0}, ResponseCase{"Broken", "{\"Response\": ", false, 0},
                      ResponseCase{"NoFile", nullptr, false, 0}),
    [](const ::testing::TestParamInfo<ResponseCase>& info) { return std::string(info.param.name); });

// The null check comes before the file is opened, so the path plays no part in the result.
TEST(ShareResponseRecord, NullRecordIsFalse) { EXPECT_FALSE(importer_common::ReadShareResponse("/nonexistent", nullptr)); }

}  // namespace
