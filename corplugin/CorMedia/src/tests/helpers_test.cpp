// The file-name rules, accessory offsets and output geometry of Helper.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "LensOffset/LensOffset.h"
#include "LensOffset/OffsetConversions.h"
#include "Source/VideoAsset.h"
#include "helpers.h"
#include "knifebase/Process.h"
#include "llog_testing/log_capture.h"
#include "sample_writer.h"

namespace fs = std::filesystem;
using cormedia::Helper;

namespace {

// A scratch folder per test, removed afterwards.
class HelperFiles : public ::testing::Test {
 protected:
  // The folder name holds the test name and the process id, so tests running in parallel processes
  // do not share files. It is emptied first, because a run that broke off may have left a folder
  // of the same name.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("cormedia_helpers_") + info->name() + "_" +
                                        std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Creates the file with one byte and returns its full path. The stream is a temporary that
  // closes at the end of its statement, so the file is complete on disk when the caller gets the
  // path.
  std::string Touch(const std::string& name) {
    const fs::path p = dir_ / name;
    std::ofstream(p) << "x";
    return p.string();
  }
  // Only builds the path and creates nothing, which is how the tests name files that are meant to
  // be missing.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// The last number packs the camera type above the low eight bits and the lens type into them: for
// lens type 16 it is (2 << 8) | 16 = 528. The lens type has to stay within 0 to 255, or it would
// change the camera type.
std::string OffsetOfLensType(int lensType) {
  // Two lenses of the given lens type in a version 0 text (camera type 2).
  return "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_" +
         std::to_string((2 << 8) | lensType);
}

// Reads the type of lens 0. The start value of -1 is no lens type used here, so a text that yields
// no type does not pass for a valid one.
int LensTypeOf(const std::string& offset) {
  cor::LensOffset o;
  o.SetOffset(offset);
  int t = -1;
  o.GetLensType(t, 0);
  return t;
}

}  // namespace

TEST_F(HelperFiles, RecordingFilesFindThePartnerOnDisk) {
  const std::string a00 = Touch("VID_X_Y_Z_00_001.corv");
  const std::string a10 = Touch("VID_X_Y_Z_10_001.corv");
  const std::string lone00 = Path("VID_A_B_C_00_001.corv");  // its partner is not on disk
  const std::string four = Touch("VID_X_00_001.corv");
  // The would-be partner of the four-token name does exist, so that row shows that the name's form
  // decides and not a missing file.
  Touch("VID_X_10_001.corv");
  struct Case {
    std::string path;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {a00, {a00, a10}},                            // given the 00 file
      {a10, {a00, a10}},                            // given the 10 file: the 00 file still first
      {lone00, {lone00}},                           // no partner on disk
      {four, {four}},                               // four tokens never look
      {"", {}},                                     // empty path
      {"VID_X_Y_Z_00_001.corv", {"VID_X_Y_Z_00_001.corv"}},  // no separator at all
      {Path("VID_X_Y_Z_07_001.corv"), {Path("VID_X_Y_Z_07_001.corv")}},  // no lens token
  };
  for (const Case& c : cases) EXPECT_EQ(Helper::getRecordingFiles(c.path), c.files) << c.path;
}

TEST_F(HelperFiles, RecordingFilesAcceptBackslashFolders) {
  // A backslash-separated folder: the partner is looked for under the very
  // same folder text (here a file whose name holds the backslashes).
  const std::string folder = Path("") + "a\\b\\";
  // Only the 10 file is created, and the 00 path is still returned first: the given path is passed
  // on without having to exist, while the partner has to be on disk. On Linux a backslash is an
  // ordinary character in a file name, so no folder is needed.
  const std::string a00 = folder + "VID_X_Y_Z_00_001.corv";
  const std::string a10 = folder + "VID_X_Y_Z_10_001.corv";
  std::ofstream(a10) << "x";
  EXPECT_EQ(Helper::getRecordingFiles(a00), (std::vector<std::string>{a00, a10}));
}

TEST(HelperRules, SplitKeepsEmptyPiecesButNotAnEmptyLastOne) {
  struct Case {
    std::string text, delimiter;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a::b::c", "::", {"a", "b", "c"}},
      {"::a::::b::", "::", {"", "a", "", "b"}},
      {"a__b", "_", {"a", "", "b"}},
      {"abc", "::", {"abc"}},
      {"", "_", {}},
      {"_", "_", {""}},
      {"a\\b\\c", "\\", {"a", "b", "c"}},
      {"abc", "", {"abc"}},
  };
  // In "::a::::b::" the text before the first delimiter and the gap between the two middle ones
  // give empty pieces, while the nothing after the last one gives none: "", "a", "", "b". By the
  // same rule "_" yields one empty piece and an empty text yields no pieces. An empty delimiter
  // leaves the text whole.
  for (const Case& c : cases) EXPECT_EQ(Helper::split(c.text, c.delimiter), c.pieces) << c.text;
}

TEST(HelperRules, CameraVideoFilesEndInLowerCaseCorv) {
  // The ending alone counts, and its case matters: "VID.CORV" fails, while a bare ".corv" with no
  // stem passes.
  const std::pair<std::string, bool> cases[] = {
      {"D:\\clips\\VID_1.corv", true}, {"/clips/VID_1.corv", true}, {"VID.CORV", false},
      {"VID.corv.mp4", false},         {"", false},                 {".corv", true},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(Helper::isCameraVideoFile(path), expected) << path;
}

TEST(HelperRules, AspectCodeComesFromTheFolderName) {
  // In the rows that give 1 or 2 the number is the third piece of the folder name when split at
  // underscores: "CLIPS__916" gives "CLIPS", "" and "916". "CLIPS_916_" gives only two pieces, as
  // split drops an empty last one, and ends up as 0. Code 0 also covers "169" and names with no
  // mark.
  const std::pair<std::string, int> cases[] = {
      {"D:\\v\\CLIPS_20200101_916\\VID.mp4", 1},
      {"D:\\v\\CLIPS_20200101_11\\VID.mp4", 2},
      {"D:\\v\\CLIPS_20200101_169\\VID.mp4", 0},
      {"D:\\v\\CLIPS\\VID.mp4", 0},
      {"D:\\v\\CLIPS_916_\\VID.mp4", 0},
      {"D:/v/X_916/VID.mp4", 0},  // slashes only
      {"VID.mp4", 0},
      {"", 0},
      {"CLIPS__916\\VID.mp4", 1},
  };
  for (const auto& [path, code] : cases) EXPECT_EQ(Helper::getQuillAspectRatio(path), code) << path;
}

TEST(HelperRules, OutputSizesViewParametersAndAspectRatios) {
  // The rows with 3 and -1 pin the fallback for codes outside 0 to 2: 1920x1080 for photos as well
  // as for video.
  struct Case {
    int aspect;
    std::pair<int32_t, int32_t> video, photo, ratio;
    float fov;
  };
  const Case cases[] = {
      {0, {1920, 1080}, {2560, 1440}, {16, 9}, 1.2217305f},
      {1, {1080, 1920}, {1440, 2560}, {9, 16}, 0.7417649f},
      {2, {1080, 1080}, {2560, 2560}, {1, 1}, 0.9861110f},
      {3, {1920, 1080}, {1920, 1080}, {1, 1}, 1.2217305f},
      {-1, {1920, 1080}, {1920, 1080}, {1, 1}, 1.2217305f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Helper::getOutputSize(c.aspect, true), c.video) << c.aspect;
    EXPECT_EQ(Helper::getOutputSize(c.aspect, false), c.photo) << c.aspect;
    EXPECT_EQ(Helper::getAspectRatio(c.aspect), c.ratio) << c.aspect;
    const cormedia::ViewParams v = Helper::getViewParams(c.aspect);
    // The values are compared exactly, not within a tolerance, so a constant changed in its last
    // digit fails here. Only the first entry depends on the aspect code; the other five are the
    // same for all rows.
    EXPECT_EQ(v, (cormedia::ViewParams{c.fov, 2.1118484f, 0.6562437f, 0.9875f, 0.9875f, 0.25f})) << c.aspect;
  }
  // The field-of-view values are the degrees they stand for.
  const double kRad = 3.14159265358979323846 / 180.0;
  // For example 70 * pi / 180 = 1.2217305, the first entry for code 0. The margin of 1e-6 allows
  // for the rounding of a float, which holds about seven digits.
  EXPECT_NEAR(Helper::getViewParams(0)[0], 70.0 * kRad, 1e-6);
  EXPECT_NEAR(Helper::getViewParams(1)[0], 42.5 * kRad, 1e-6);
  EXPECT_NEAR(Helper::getViewParams(2)[0], 56.5 * kRad, 1e-6);
  EXPECT_NEAR(Helper::getViewParams(0)[1], 121.0 * kRad, 1e-6);
  EXPECT_NEAR(Helper::getViewParams(0)[2], 37.6 * kRad, 1e-6);
}

TEST(HelperRules, AccessoryOffsetsFollowTheRewriteTable) {
  struct Case {
    int lensType, accessory, cameraType;
    int conversion;  // -1: the offset stays as it is
    // Null means that the accessory code writes no log line at all. A row with a text but
    // conversion -1 is still logged, with the offset unchanged.
    const char* logLine;
  };
  const Case cases[] = {
      {16, 1, 3, 4, "use waterproof offset: "},
      {17, 1, 3, -1, "use waterproof offset: "},  // already the case's lens type
      {16, 1, 5, 5, "use waterproof offset: "},
      {27, 1, 5, -1, "use waterproof offset: "},
      {16, 3, 5, 6, "use diving water offset: "},
      {24, 3, 5, -1, "use diving water offset: "},
      {16, 2, 5, 7, "use diving air offset: "},
      {29, 2, 5, -1, "use diving air offset: "},
      {16, 2, 3, -1, "use diving air offset: "},  // no row: logged unchanged
      {16, 3, 6, -1, "use diving water offset: "},
      {16, 0, 5, -1, nullptr},
      {16, 4, 5, -1, nullptr},
  };
  for (const Case& c : cases) {
    const std::string offset = OffsetOfLensType(c.lensType);
    // The rows rest on the built text really being read back as this lens type. If it were not,
    // the comparisons below would say nothing about the table.
    ASSERT_EQ(LensTypeOf(offset), c.lensType);
    std::string expected = offset;
    // The expected text comes from the same conversion routine, so the test checks which
    // conversion is chosen, not the arithmetic inside it. The capture starts after this call, so
    // what it may log is not counted.
    if (c.conversion >= 0) cor::ConvertOffsetToLensType(offset, expected, c.conversion);
    llog_testing::LogCapture capture;
    const std::string result = Helper::convertAccessoryOffset(offset, c.accessory, c.cameraType);
    const std::string& log = capture.text();
    EXPECT_EQ(result, expected) << c.lensType << " " << c.accessory << " " << c.cameraType;
    // Without this check a conversion that changed nothing would pass, because the expected and
    // the original text would be equal.
    if (c.conversion >= 0) { EXPECT_NE(result, offset); }
    if (c.logLine) {
      // The closing newline makes the match cover the line to its end, so the logged offset has to
      // be the returned one with nothing after it.
      EXPECT_EQ(llog_testing::occurrences(log, std::string(c.logLine) + result + "\n"), 1u) << log;
    } else {
      EXPECT_EQ(log, "");
    }
  }
  llog_testing::LogCapture capture;
  // Accessory 1 with camera type 5 does log in the table above, so the silence here is due to the
  // empty offset.
  EXPECT_EQ(Helper::convertAccessoryOffset("", 1, 5), "");
  EXPECT_EQ(capture.text(), "");
}

TEST_F(HelperFiles, MediaPartSizeIsTheLengthBeforeTheTrailer) {
  const std::string mp4 = Path("clip.mp4");
  // Makes a one-second clip of ten 160x80 frames. It needs an ffmpeg with libx264 on the search
  // path; the assert below stops the test when that fails.
  const knife::ProcessResult made =
      knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                         "testsrc=size=160x80:rate=10:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", mp4});
  ASSERT_TRUE(made.Succeeded());
  const std::string plain = Path("plain.mp4");
  // Both the copy and the size have to be taken before the trailer is appended. Afterwards the
  // file is longer, and its plain form is gone.
  fs::copy_file(mp4, plain);
  const int64_t mediaSize = int64_t(fs::file_size(mp4));
  corv_sample::SampleOptions options;
  std::string error;
  ASSERT_EQ(corv_sample::AppendTrailer(mp4, options, true, error), 0) << error;
  // If the file had not grown, the media part and the whole file would have the same length, and
  // the check below could not tell them apart.
  ASSERT_GT(int64_t(fs::file_size(mp4)), mediaSize);

  auto camera = std::make_shared<orxrender::VideoAsset>(mp4, orxrender::kNoNetworkId);
  ASSERT_TRUE(camera->Parse(orxrender::ExtraMetadata));
  EXPECT_EQ(Helper::getMediaPartSize(camera), mediaSize);

  auto noTrailer = std::make_shared<orxrender::VideoAsset>(plain, orxrender::kNoNetworkId);
  noTrailer->Parse(orxrender::ExtraMetadata | orxrender::MediaInfo);
  // The answer for a file without a trailer is 0 and not its full length, so callers can tell the
  // two cases apart. A null asset gives 0 as well.
  EXPECT_EQ(noTrailer->GetExtraInfoAsset(), nullptr);
  EXPECT_EQ(Helper::getMediaPartSize(noTrailer), 0);
  EXPECT_EQ(Helper::getMediaPartSize(nullptr), 0);
}

TEST_F(HelperFiles, LogFilePathIsInTheHomeFolder) {
  const char* oldHome = std::getenv("HOME");
  // The text is copied before setenv runs, since changing the variable may invalidate the pointer
  // from getenv. HOME belongs to the whole process, so it is set back at the end.
  const std::string saved = oldHome ? oldHome : "";
  setenv("HOME", dir_.c_str(), 1);
  const std::string path = Helper::getLogFilePath();
  EXPECT_EQ(path, (dir_ / "corvana" / "corplugin.log").string());
  // Asking for the path has a side effect: it creates the folder, though nothing has been logged
  // yet.
  EXPECT_TRUE(fs::is_directory(dir_ / "corvana"));
  // A home below a file: the folder cannot be made, the path is still given.
  const std::string file = Touch("a_file");
  // A path below a regular file cannot be created by any user, so this failure also occurs when
  // the tests run as root, where taking away write permission would not help.
  setenv("HOME", (file + "/home").c_str(), 1);
  EXPECT_EQ(Helper::getLogFilePath(), file + "/home/corvana/corplugin.log");
  EXPECT_FALSE(fs::exists(file + "/home"));
  setenv("HOME", saved.c_str(), 1);
}
