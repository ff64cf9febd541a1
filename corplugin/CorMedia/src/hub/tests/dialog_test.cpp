// The settings dialog's start: the share file the dialog reads (through jq
// and the dialog's own reader), the program at the install location, a
// dialog that never ends ended at the (shortened) time-out, and no start
// without an install location.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hub/MediaSourceHubImpl.h"
#include "knifebase/Process.h"
#include "request_reader.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  // A file that cannot be opened reads as an empty string and raises no error.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeScript(const fs::path& p, const std::string& body) {
  // The unnamed stream closes at the end of this statement, so the script is complete and no
  // longer open for writing when it is started; Linux refuses to execute a file that is still open
  // for writing.
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  chmod(p.c_str(), 0755);
}

class DialogStart : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together give each test its own folder, so tests can run side by
    // side.
    dir = fs::temp_directory_path() / ("cormedia_dialog_" + std::to_string(::getpid()) + "_" +
                                       testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "install");
    clip = (dir / "clip.mp4").string();
    // One second at 25 frames per second, a real clip of 25 pictures, so that the hub has
    // attributes and settings to write.
    const knife::ProcessResult r = knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                      "testsrc2=size=320x160:rate=25:duration=1", "-pix_fmt", "yuv420p",
                                                      clip});
    ASSERT_TRUE(r.Succeeded());
    // The variable names a file, and the dialog program is looked for in that file's folder. The
    // named file itself is not created.
    setenv("CORVANA_INSTALL_LOCATION", (dir / "install" / "CorvanaImporter.so").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ASSERT_TRUE(hub.prepare(clip));
    share = (dir / "plugin.share").string();
    // An earlier answer that must not survive.
    std::ofstream(share) << R"({"Response": {"accessory": 3}})";
  }
  void TearDown() override {
    // Releases the clip before its folder is deleted.
    hub.finalize();
    fs::remove_all(dir);
  }
  fs::path dir;
  std::string clip, share;
  // gtest builds a new fixture for each test, so a changed dialogTimeoutMs does not carry over.
  MediaSourceHubImpl hub;
};

TEST_F(DialogStart, TheDialogReadsAttributesAndRequestOnly) {
  writeScript(dir / "install" / "ImporterMenu",
              "printf '%s' \"$1\" > \"$(dirname \"$0\")/argument\"\n"
              "cp \"$1\" \"$(dirname \"$0\")/seen.json\"\n"
              "printf '{\"Response\": {\"accessory\": 1}}' > \"$1\"");
  // Returns after the program has ended, so the files it wrote can be read at once.
  hub.showSettingsDialog(clip, share);
  EXPECT_EQ(readFile(dir / "install" / "argument"), share) << "the program at the install location, one argument";
  const fs::path seen = dir / "install" / "seen.json";
  ASSERT_TRUE(fs::exists(seen));
  // keys_unsorted keeps the order of the file, so the text compared below fixes the order of the
  // keys as well as their names.
  const knife::ProcessResult keys = knife::RunProcess({"jq", "-c", "[keys_unsorted, (.Attributes | keys_unsorted), (.Request | keys_unsorted)]", seen.string()});
  ASSERT_TRUE(keys.Succeeded());
  EXPECT_EQ(keys.output,
            "[[\"Attributes\",\"Request\"],[\"is_video\",\"camera_type\",\"support_stabilization\",\"source_media_type\"],"
            "[\"enable_stabilization\",\"enable_directional\",\"enable_dynamic_stitching\",\"enable_image_fusion\","
            "\"enable_drone_flag\",\"projection_layout\",\"accessory\",\"dewarp_type\"]]\n");
  // floor accepts numbers only, so a flag written as true or false makes jq fail, and the output
  // is then not "true".
  const knife::ProcessResult integers =
      knife::RunProcess({"jq", "[.Attributes[], .Request[]] | map(. == floor) | all", seen.string()});
  EXPECT_EQ(integers.output, "true\n");
  importer_menu::DialogRequest request;
  importer_menu::DialogAttributes attributes;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(importer_menu::ReadDialogRequest(seen.string(), request, attributes));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("data path: "), std::string::npos) << out;
  EXPECT_EQ(out.find("parse exception"), std::string::npos) << out;
  const auto expected = hub.getMediaAttributes(clip);
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(attributes.is_video, expected->is_video);
  EXPECT_EQ(attributes.camera_type, expected->camera_type);
  EXPECT_EQ(request.projection_layout, hub.getAppliedSettings(clip)->projection_layout);
  // The hub must not write the share file again after the dialog has ended, or this answer would
  // be lost.
  EXPECT_NE(readFile(share).find("\"accessory\": 1"), std::string::npos) << "the dialog's own answer";
}

TEST_F(DialogStart, ADialogThatNeverEndsIsEndedAtTheTimeOut) {
  // exec puts sleep in the place of the shell, so the process the hub ends is the sleeping one and
  // no child is left behind.
  writeScript(dir / "install" / "ImporterMenu", "exec sleep 30");
  hub.dialogTimeoutMs = 300;
  const auto before = std::chrono::steady_clock::now();
  hub.showSettingsDialog(clip, share);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
  // At least 300 ms shows that the hub really waited. The upper limit is generous for a slow
  // machine, yet well below the script's 30 seconds.
  EXPECT_GE(ms, 300);
  EXPECT_LT(ms, 10000);
  // The share file is written anew before the start, and this script never answers.
  EXPECT_EQ(readFile(share).find("Response"), std::string::npos) << "the earlier answer is gone";
}

TEST_F(DialogStart, WithoutAnInstallLocationNothingStarts) {
  // Undoes what SetUp set; the clip stays prepared, so the absent location is the only reason not
  // to start.
  unsetenv("CORVANA_INSTALL_LOCATION");
  // The script would leave a file named "ran" beside itself, which makes a start visible.
  writeScript(dir / "install" / "ImporterMenu", "touch \"$(dirname \"$0\")/ran\"");
  hub.showSettingsDialog(clip, share);
  EXPECT_FALSE(fs::exists(dir / "install" / "ran"));
  EXPECT_NE(readFile(share).find("Response"), std::string::npos) << "the share file is left as it was";
  // An unregistered path starts nothing either.
  setenv("CORVANA_INSTALL_LOCATION", (dir / "install" / "CorvanaImporter.so").c_str(), 1);
  // The location is set again, so here the unregistered path alone must prevent the start.
  hub.showSettingsDialog("/no/such/clip.mp4", share);
  EXPECT_FALSE(fs::exists(dir / "install" / "ran"));
}

}  // namespace
