// A camera clip whose trailer is damaged or cut off, or whose lens record the
// exports refuse (a radius or an image width of 0), holds the unstitched lens
// pair: the importer describes it without a 360-degree projection, as the
// program's own export does. The clips are corv_sample's, damaged by the
// hostile-file tests' script; importer_host drives the plug-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "importer_host/host_script.h"
#include "knifebase/Process.h"

namespace {

namespace fs = std::filesystem;

std::string Hex(const std::string& text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(ImporterLostTrailer, AClipWithoutItsTrailerHasNoVrProjection) {
  const fs::path dir = fs::temp_directory_path() / ("importer_lost_trailer_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("CORVANA_INSTALL_LOCATION", (std::string(COR_PLUGIN_DIR) + "/").c_str(), 1);
  // Two lenses of type 16 side by side in corv_sample's 640 x 320 frames,
  // the first lens's radius and the image width given.
  const auto offset = [](const std::string& radius, const std::string& width) {
    return "2_" + radius + "_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_" + width +
           "_320_528";
  };
  const auto camera = [&](const std::string& name, const std::string& lenses) {
    const std::string path = (dir / name).string();
    EXPECT_TRUE(knife::RunProcess({CORV_SAMPLE, "video", path, "--seconds", "1", "--meta", "offset=" + Hex(lenses)})
                    .Succeeded());
    return path;
  };
  const std::string good = camera("good.corv", offset("160.000", "640"));
  struct Case {
    const char* what;
    const char* damage;  // the script's kind; nullptr: the file as made
    std::string file;    // made with a lens record the exports refuse; empty: the good file
    const char* projection;
  } cases[] = {
      {"whole", nullptr, "", "1"},
      {"no trailer", "no-trailer", "", "0"},
      {"bad magic", "bad-magic", "", "0"},
      {"lens radius 0", nullptr, camera("radius0.corv", offset("0.000", "640")), "0"},
      {"image width 0", nullptr, camera("width0.corv", offset("160.000", "0")), "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string clip = c.file.empty() ? good : c.file;
    if (c.damage) {
      clip = (dir / (std::string(c.damage) + ".corv")).string();
      ASSERT_TRUE(knife::RunProcess({"/usr/bin/python3", DAMAGE_MEDIA, c.damage, good, clip}).Succeeded());
    }
    const knife::ProcessResult r =
        knife::RunProcess({IMPORTER_HOST, "--selectors", "0,39,37,1", IMPORTER_PLUGIN, clip});
    ASSERT_TRUE(r.Succeeded()) << r.output;
    const auto v = importer_host::ReadScriptOutput(r.output);
    ASSERT_EQ(v.count("GetInfo_37.vr_projection"), 1u) << r.output;
    EXPECT_EQ(v.at("GetInfo_37.result"), "0");
    EXPECT_EQ(v.at("GetInfo_37.vr_projection"), c.projection);
  }
  fs::remove_all(dir);
}

}  // namespace
