// Camera metadata of footage files made at test time: ffmpeg's test pattern
// in MP4, MOV and JPEG, with a metadata trailer of our own writer carrying the
// keys and blocks each case needs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "Base/CorvanaCamera.h"
#include "LensOffset/LensOffset.h"
#include "atelier_testing/test_support.h"
#include "extra_info/cpp_pb_serializer.h"
#include "extra_info/io_source.h"
#include "extra_info/io_tool.h"
#include "extra_info/metadata.h"
#include "meta_data/image_meta_data.h"
#include "meta_data/metadata_cache.h"
#include "utilities/raw_image_utils.h"
#include "rir/gpu_availability.h"
#if COR_WITH_CUDA
#include "cumat/cumat.h"
#endif
#include <opencv2/imgproc.hpp>
extern "C" {
#include <libavutil/frame.h>
}
#include "models/project_settings.h"
#include "models/timeline_settings.h"
#include "meta_data/video_meta_data.h"
#include "exporter/util/VideoTimePicker.h"
#include <nlohmann/json.hpp>

namespace atelier {
namespace {

namespace fs = std::filesystem;
using extra_info::MetadataValue;
using Metadata = std::map<std::string, MetadataValue>;

// A two-lens offset text whose last token is the lens code (camera type 0).
std::string OffsetWithLens(int lensType) {
  // Only the last token varies, so two files built with this text differ in lens type alone. The
  // tests rely on that when they compare answers across lens types.
  return "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_" +
         std::to_string(lensType);
}

// Reads the type of lens 0 back out of an offset text. The two calls report success differently,
// SetOffset with 0 and GetLensType with true, and a failure of either gives -1, which matches none
// of the expected lens types.
int LensTypeOfText(const std::string& text) {
  cor::LensOffset lens;
  int type = -1;
  if (lens.SetOffset(text) != 0 || !lens.GetLensType(type, 0)) return -1;
  return type;
}

// 3A records of 48 bytes whose word at byte 16 gives the brightness
// ((u >> 19) * 100) >> 6 = value: u = (value * 64 / 100) << 19 for values
// that are multiples of 25.
std::vector<uint8_t> ThreeARecords(const std::vector<uint32_t>& values) {
  std::vector<uint8_t> out(values.size() * 48, 0);
  for (size_t i = 0; i < values.size(); ++i) {
    // The steps undo the reader's formula. For 1500: 1500 * 64 / 100 = 960, stored shifted left by
    // 19; reading back gives 960 * 100 = 96000, and 96000 >> 6 = 1500. A value that is not a
    // multiple of 25 loses its fraction in the division: 30 becomes 19 and reads back as 29.
    const uint32_t u = (values[i] * 64 / 100) << 19;
    // The copy avoids writing through a cast pointer. The rest of each 48-byte record stays zero,
    // so this word is the record's only content.
    std::memcpy(out.data() + i * 48 + 16, &u, 4);
  }
  return out;
}

// One raw block for the trailer: its type number and its bytes, which Trailer writes unchanged.
struct Block {
  uint8_t type;
  std::vector<uint8_t> bytes;
};

// Gives the tests one temporary directory per process and the helpers that fill it. The directory
// lives for the whole suite, so files from one test are still there in the next: a test that needs
// a missing file must use a name no other test creates.
class FootageFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test programs running at the same time out of each other's files.
    dir_ = (fs::temp_directory_path() / ("atelier_footage_meta_" + std::to_string(getpid()))).string();
    fs::create_directories(dir_);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string Path(const std::string& name) { return dir_ + "/" + name; }

  // ffmpeg's test pattern of that size; a video of `frames` frames (with a
  // tone when `audio`), or one JPEG picture.
  static void Media(const std::string& path, int width, int height, int frames, double fps = 30,
                    bool audio = false) {
    // ok must be declared before the argument list is run, as runTool reports the tool's success
    // through it. The assertion at the end is fatal only for this helper: after a failure the
    // calling test goes on with a missing or incomplete file.
    bool ok = false;
    std::ostringstream size;
    size << "testsrc2=size=" << width << "x" << height << ":rate=" << fps;
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", size.str()};
    // The sine source has no end of its own. The frame limit below stops only the video, so
    // -shortest is what ends the tone; without it ffmpeg would keep writing audio.
    if (audio) argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"});
    if (frames > 0) {
      // yuv420p halves both chroma dimensions, so libx264 needs an even width and height. New
      // cases must keep to even sizes.
      argv.insert(argv.end(), {"-frames:v", std::to_string(frames), "-c:v", "libx264", "-preset", "ultrafast",
                               "-pix_fmt", "yuv420p"});
      if (audio) argv.insert(argv.end(), {"-c:a", "aac", "-shortest"});
    } else {
      // Zero frames means a still picture: one frame is written, and ffmpeg picks the format from
      // the file name, so the path must end in .jpg.
      argv.insert(argv.end(), {"-frames:v", "1"});
    }
    argv.push_back(path);
    atelier::testing::runTool(argv, ok);
    ASSERT_TRUE(ok) << path;
  }

  // Appends a trailer with the metadata and blocks.
  static void Trailer(const std::string& path, const Metadata& meta, const std::vector<Block>& blocks = {}) {
    // The media file must already exist, since the trailer goes onto it. Calling Media again for
    // the same path overwrites the file and drops its trailer, so the order is Media first, then
    // Trailer.
    extra_info::FileSource source(path);
    extra_info::IOTool tool(&source);
    ASSERT_EQ(tool.Create(3), 0);
    // The blocks are written in the order given, and the metadata frame follows them.
    for (const Block& b : blocks) {
      extra_info::FrameEntry e{b.type, extra_info::FrameFormatRaw, 0, 0};
      ASSERT_EQ(tool.WriteFrame(e, b.bytes.data(), static_cast<int32_t>(b.bytes.size())), 0);
    }
    extra_info::CppPbSerializer pb;
    std::string text;
    ASSERT_TRUE(pb.Serialize(text, meta));
    extra_info::FrameEntry e{extra_info::FrameTypeMetadata, extra_info::FrameFormatProtobuf, 0, 0};
    // The serialized text is binary and may contain zero bytes, so its length is passed along with
    // the pointer.
    ASSERT_EQ(tool.ReplaceFrame(e, text.data(), static_cast<int32_t>(text.size())), 0);
  }

  static Metadata Camera(const std::string& camera, const std::string& offset) {
    Metadata m{{"camera_type", MetadataValue(camera)}, {"serial_number", MetadataValue("CVS0000001")}};
    // An empty offset leaves the key out altogether, which is a different input from a key with
    // empty text.
    if (!offset.empty()) m["offset"] = MetadataValue(offset);
    return m;
  }

  static std::string dir_;
};
// A static member that is not inline needs this definition outside the class; without it the
// program would not link.
std::string FootageFiles::dir_;

// What a file answers; -2 marks a field the case does not check.
struct Expected {
  bool video;
  int mediaType;
  DisplaySize size;
  // The defaults are the answers of a file that sets none of the related keys. Cases are filled by
  // position, so a case can stop after its last unusual value, and a new field belongs at the end
  // unless all cases are changed.
  int recordingMode = 65535;
  double orientation = 0;
  int fovType = 1;
  int threeA = 0;
  bool exportable = true;
};

// make receives the full path and builds the file there. Doing nothing is allowed, and is how the
// missing file is tested.
struct FileCase {
  const char* name;
  std::function<void(const std::string&)> make;
  Expected expected;
};

TEST_F(FootageFiles, EveryFileAnswersItsQueries) {
  const std::string heron2 = "Corvana Heron2";
  // The first entry is never written, so it shows the answers for an absent path: a photo in spite
  // of its video extension, with size 0 x 0 and not exportable. The next two have no trailer and
  // differ in shape: 320 x 240 is expected as type 4, while 320 x 160, twice as wide as high, is
  // type 3.
  const std::vector<FileCase> cases = {
      {"missing.MP4", [](const std::string&) {}, {false, 4, {0, 0}, 65535, 0, 1, 0, false}},
      {"plain.mov", [](const std::string& p) { Media(p, 320, 240, 3); }, {true, 4, {320, 240}}},
      {"equirect.mp4", [](const std::string& p) { Media(p, 320, 160, 3); }, {true, 3, {320, 160}}},
      {"VID_0001_00_001.mp4",
       [&](const std::string& p) {
         // The coded picture is 1920 x 1920, but the expected display size is 3840 x 1920: the
         // width doubles and the height stays. The other two-lens videos here are already twice as
         // wide as high and keep their size.
         Media(p, 1920, 1920, 2);
         Trailer(p, Camera(heron2, OffsetWithLens(3)));
       },
       {true, 1, {3840, 1920}}},
      {"zephyr180.mp4",
       [](const std::string& p) {
         Media(p, 320, 160, 2);
         Metadata m = Camera("Corvana ZEPHYR", OffsetWithLens(3));
         // This case and the next share picture size, camera and offset. The status mode alone
         // moves the media type from 0 to 1.
         m["zephyr_status_mode"] = MetadataValue(int32_t(1));
         Trailer(p, m);
       },
       {true, 0, {320, 160}}},
      {"zephyr360.mp4",
       [](const std::string& p) {
         Media(p, 320, 160, 2);
         Metadata m = Camera("Corvana ZEPHYR", OffsetWithLens(3));
         m["zephyr_status_mode"] = MetadataValue(int32_t(2));
         Trailer(p, m);
       },
       {true, 1, {320, 160}}},
      {"steadix.mp4",
       [&](const std::string& p) {
         Media(p, 320, 160, 2);
         Metadata m = Camera(heron2, OffsetWithLens(3));
         // The flag outweighs the offset: the same camera and lens without it give type 1 in the
         // cases around this one, with it type 4.
         m["is_steadix_online"] = MetadataValue(true);
         Trailer(p, m);
       },
       {true, 4, {320, 160}}},
      {"posture.mp4",
       [&](const std::string& p) {
         Media(p, 320, 160, 2);
         Metadata m = Camera(heron2, OffsetWithLens(3));
         // Three keys are checked together: posture 1 turns the picture by 270 degrees, mode 9
         // makes it a Pacewarp video, and the stored field-of-view code 3 is answered as 0, so
         // stored codes are not passed through unchanged.
         m["cam_posture"] = MetadataValue(int32_t(1));
         m["sub_media_type"] = MetadataValue(int32_t(9));
         m["fov_type"] = MetadataValue(uint32_t(3));
         Trailer(p, m);
       },
       {true, 1, {320, 160}, 9, 270, 0}},
      {"selfie.mp4",
       [&](const std::string& p) {
         Media(p, 320, 160, 2);
         Metadata m = Camera(heron2, OffsetWithLens(3));
         m["cam_posture"] = MetadataValue(int32_t(1));
         // The same posture as in the case before now gives 90 degrees instead of 270, because of
         // the selfie flag. The stored code 7 comes out as 1, the same answer as for a file
         // without the key.
         m["is_selfie"] = MetadataValue(true);
         m["fov_type"] = MetadataValue(uint32_t(7));
         Trailer(p, m);
       },
       {true, 1, {320, 160}, 65535, 90, 1}},
      {"narrow.mp4",
       [&](const std::string& p) {
         Media(p, 320, 160, 2);
         Metadata m = Camera(heron2, OffsetWithLens(3));
         const uint8_t four = 4;
         // The code is stored here as a single raw byte, not as a 32-bit number, and must still be
         // read: 4 is answered as 3.
         m["fov_type"] = MetadataValue(&four, 1);
         Trailer(p, m, {{9, ThreeARecords(std::vector<uint32_t>(40, 100))}});
         // 40 records: record 0 only (all 100 here).
       },
       {true, 1, {320, 160}, 65535, 0, 3, 100}},
      {"threea41.mp4",
       [&](const std::string& p) {
         Media(p, 320, 160, 2);
         std::vector<uint32_t> values(41, 100);
         // Record 0 says 50, record 40 says 1500 and the others 100. The expected 1500 is neither
         // the first record nor the mean, which would be 5450 / 41, about 133.
         values[0] = 50;
         values[40] = 1500;
         Trailer(p, Camera(heron2, OffsetWithLens(3)), {{9, ThreeARecords(values)}});
       },
       {true, 1, {320, 160}, 65535, 0, 1, 1500}},
      {"threea40.mp4",
       [&](const std::string& p) {
         Media(p, 320, 160, 2);
         std::vector<uint32_t> values(40, 100);
         // One record fewer than in the case before. The expected 525 is the value of record 0; it
         // also lies just above the limit of 500 that the loop checks.
         values[0] = 525;
         Trailer(p, Camera(heron2, OffsetWithLens(3)), {{9, ThreeARecords(values)}});
       },
       {true, 1, {320, 160}, 65535, 0, 1, 525}},
      {"threeashort.mp4",
       [&](const std::string& p) {
         Media(p, 320, 160, 2);
         // Twenty bytes are less than one record, yet they reach the end of the word at byte 16. A
         // reader that checked only for that word would find all bits set and answer (8191 * 100)
         // >> 6 = 12798; the expected answer is 0.
         Trailer(p, Camera(heron2, OffsetWithLens(3)), {{9, std::vector<uint8_t>(20, 0xFF)}});
       },
       {true, 1, {320, 160}, 65535, 0, 1, 0}},
      {"wide_sideways.jpg",
       [](const std::string& p) {
         // The wide-angle photo is shown smaller than it is coded, 4352 x 2448 becoming 3840 x
         // 2160, and posture 1 then swaps width and height. The last case is the same picture
         // without the posture key.
         Media(p, 4352, 2448, 0);
         Metadata m = Camera("Corvana HeronR", OffsetWithLens(34));
         m["cam_posture"] = MetadataValue(int32_t(1));
         Trailer(p, m);
       },
       {false, 4, {2160, 3840}, 65535, 270, 1, 0, true}},
      {"wide.jpg",
       [](const std::string& p) {
         Media(p, 4352, 2448, 0);
         Trailer(p, Camera("Corvana HeronR", OffsetWithLens(34)));
       },
       {false, 4, {3840, 2160}, 65535, 0, 1, 0, true}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    // The file has to be complete before Create, which reads it when the object is made.
    c.make(path);
    const auto meta = CorvaMetaData::Create(path);
    // Even the absent file must give an object, so that callers can ask for defaults instead of
    // testing for null.
    ASSERT_TRUE(meta);
    const Expected& e = c.expected;
    EXPECT_EQ(meta->IsVideo(), e.video);
    // The two conversions exclude each other: one gives an object exactly where the other gives
    // none.
    EXPECT_EQ(static_cast<bool>(meta->ToVideoMetaData()), e.video);
    EXPECT_EQ(static_cast<bool>(meta->ToImageMetaData()), !e.video);
    EXPECT_EQ(meta->GetMediaType()->GetCode(), e.mediaType);
    EXPECT_EQ(meta->GetDisplaySize(), e.size);
    EXPECT_EQ(meta->GetRecordingMode(), e.recordingMode);
    EXPECT_EQ(meta->IsPacewarpVideo(), e.recordingMode == 9);
    EXPECT_FALSE(meta->IsPlainVideoUpTo90Fps());
    EXPECT_DOUBLE_EQ(meta->GetOrientationAngle().value, e.orientation);
    EXPECT_EQ(meta->GetOrientationAngle().inDegrees, 1);
    EXPECT_EQ(meta->GetFovType(), e.fovType);
    EXPECT_EQ(meta->GetThreeALevel(), e.threeA);
    // The limit itself does not count as above: a level of 500 would be expected to answer false.
    EXPECT_EQ(meta->IsThreeALevelAbove500(), e.threeA > 500);
    EXPECT_EQ(meta->IsExportable(), e.exportable);
    if (e.video) {
      const auto rate = meta->ToVideoMetaData()->GetFrameRateObject();
      // The recording mode decides the class of the frame rate object, and only the mode 9 case
      // may give the Pacewarp one. The cast tells the two classes apart, as both hold the same
      // recorded rate.
      EXPECT_EQ(static_cast<bool>(std::dynamic_pointer_cast<PacewarpFrameRate>(rate)), e.recordingMode == 9);
      EXPECT_DOUBLE_EQ(rate->fps, meta->GetFrameRate());
    }
  }
}

TEST_F(FootageFiles, CameraAndLensQueries) {
  const std::string path = Path("heron2_lens.mp4");
  Media(path, 320, 160, 3, 30, true);
  // Lens type 27 belongs to an accessory, not to a wide-angle lens, so the wide-angle checks below
  // must say no.
  Metadata m = Camera("Corvana Heron2", OffsetWithLens(27));
  m["fw_version"] = MetadataValue("v1.2.3_45");
  m["first_frame_timestamp"] = MetadataValue(int64_t(1234));
  Trailer(path, m);
  const auto meta = CorvaMetaData::Create(path);
  EXPECT_EQ(meta->GetCameraType(), "Corvana Heron2");
  EXPECT_EQ(meta->GetSerialNumber(), "CVS0000001");
  EXPECT_EQ(meta->GetFirmwareVersion(), "v1.2.3_45");
  EXPECT_EQ(meta->GetLensType(), 27);
  EXPECT_FALSE(meta->IsWideAngle());
  EXPECT_EQ(meta->GetCameraClass(), 3);
  EXPECT_TRUE(meta->IsKnownCameraModel());
  EXPECT_TRUE(meta->HasAudioTrack());
  EXPECT_TRUE(meta->IsRegularVideo());
  EXPECT_NEAR(meta->GetFrameRate(), 30.0f, 1e-3);
  EXPECT_EQ(meta->ToVideoMetaData()->GetFirstFrameTimestamp(), 1234);
  EXPECT_EQ(meta->GetAccessoryTypes().size(), 4u);
  // Sweep and gyro delay written into the asset read back.
  meta->SetSweepTimeAndGyroDelay(25.75, 0.5);
  // The whole-number query cuts the fraction off: 25.75 reads as 25, where rounding would give 26.
  // The next line shows that the full value is kept.
  EXPECT_EQ(meta->GetSweepTime(), 25);
  EXPECT_DOUBLE_EQ(meta->GetSweepTimeValue(), 25.75);
  EXPECT_DOUBLE_EQ(meta->GetGyroDelayTime(), 0.5);
  EXPECT_DOUBLE_EQ(meta->ResolveSensorTier(), 6.0);
}

// The accessory code of a file is the shell its offset was written for, one
// per lens type: 17 the Heron's waterproof shell, 27 the Heron2's, 24 the
// diving case under water, 29 above it; a bare lens none.
TEST_F(FootageFiles, AccessoryCodeOfTheLensType) {
  const struct {
    int lensType;
    const char* camera;
    int code;
  } cases[] = {{17, "Corvana Heron", 1},  {27, "Corvana Heron2", 2}, {24, "Corvana Heron2", 3},
               {29, "Corvana Heron2", 4}, {19, "Corvana Heron2", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lensType);
    // The underscore keeps these names apart from the accessory files of a later test, which are
    // numbered straight after the word.
    const std::string path = Path("accessory_" + std::to_string(c.lensType) + ".mp4");
    Media(path, 320, 160, 2, 30);
    Trailer(path, Camera(c.camera, OffsetWithLens(c.lensType)));
    const auto meta = CorvaMetaData::Create(path);
    // Checked first and fatally: if the lens type were not read from the file, the code below
    // would say nothing about the mapping.
    ASSERT_EQ(meta->GetLensType(), c.lensType);
    EXPECT_EQ(meta->GetFileAccessoryCode(), c.code);
  }
}

TEST_F(FootageFiles, FrameTimesMatchFfprobe) {
  const std::string path = Path("times.mp4");
  // Twelve frames at 25 fps lie 40 ms apart, so the times run from 0 to 440 ms.
  Media(path, 160, 80, 12, 25);
  bool ok = false;
  const std::string out = atelier::testing::runTool(
      {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time", "-of", "csv=p=0",
       path},
      ok);
  ASSERT_TRUE(ok);
  std::vector<double> expected;
  std::istringstream lines(out);
  // ffprobe prints one time in seconds per frame; blank lines are skipped because stod would throw
  // on them.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) expected.push_back(std::stod(line));
  ASSERT_EQ(expected.size(), 12u);
  const auto meta = CorvaMetaData::Create(path)->ToVideoMetaData();
  const std::vector<double> times = meta->GetFrameTimesMs();
  ASSERT_EQ(times.size(), expected.size());
  // Both lists start at their own first frame, so a start offset in the container does not matter.
  // ffprobe prints seconds with six decimals, which is a step of 0.001 ms, and the tolerance
  // allows for it.
  for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], (expected[i] - expected[0]) * 1000.0, 1e-3) << i;
  EXPECT_TRUE(CorvaMetaData::Create(Path("nothing.mp4"))->IsVideo() == false);
  // At the recorded speed every frame of the range is rendered once, in the
  // picker's millisecond times.
  cor::VideoTimePicker picker(path);
  // open() answers true on failure, hence the negated check. The range of 480 ms below is 12
  // frames of 40 ms, the whole video.
  ASSERT_FALSE(picker.open());
  EXPECT_EQ(meta->calculateFrameTimestampForExport(0, 480, {}), picker.FrameTimesForExport(0, 480, {}));
  // Two empty lists would also be equal, so the comparison above needs this check beside it.
  EXPECT_FALSE(meta->calculateFrameTimestampForExport(0, 480, {}).empty());
  // A file without a video stream: empty, with its E line.
  const std::string audio = Path("tone.m4a");
  bool made = false;
  atelier::testing::runTool({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                             "sine=frequency=440:duration=0.5", "-c:a", "aac", audio},
                            made);
  ASSERT_TRUE(made);
  // Only the name changes. The .mp4 name makes Create treat the file as a video although it holds
  // nothing but a tone, so the failure shows up later, when the frame times are asked for.
  std::filesystem::rename(audio, Path("tone.mp4"));
  const auto noVideo = CorvaMetaData::Create(Path("tone.mp4"))->ToVideoMetaData();
  ASSERT_TRUE(noVideo);
  // The capture must start before the call whose log line is looked for.
  atelier::testing::LogCapture log;
  EXPECT_TRUE(noVideo->calculateFrameTimestampForExport(0, 480, {}).empty());
  EXPECT_NE(log.text().find("failed to calculate frame timestamp for stabilization~~"), std::string::npos);
}

// Asks for the offset with a given accessory and reads the lens type back from the returned text.
// Where a camera has no lens type for the accessory, the stored one is expected unchanged.
TEST_F(FootageFiles, AccessoryOffsetsCarryTheAccessorysLensType) {
  struct Case {
    const char* camera;
    int lens;
    // This number is what GetOffset takes and is not the code that GetFileAccessoryCode returns.
    // On a Heron2, lens type 27 is asked for with 1 here but reported as code 2, and 29 is asked
    // for with 2 but reported as 4.
    int accessory;
    int expectedLens;  // lens 0 of the result
  };
  const std::vector<Case> cases = {
      {"Corvana Heron", 3, 1, 17},   {"Corvana Heron", 17, 1, 17},  {"Corvana Heron", 3, 3, 3},
      {"Corvana Heron2", 3, 1, 27},  {"Corvana Heron2", 3, 3, 24},  {"Corvana Heron2", 3, 2, 29},
      {"Corvana Heron2", 3, 0, 3},   {"Corvana HeronR", 33, 1, 39}, {"Corvana HeronR", 34, 1, 34},
      {"Corvana HeronR", 34, 3, 40}, {"Corvana HeronR", 34, 2, 38}, {"Corvana Quill", 3, 1, 3},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.camera) + " lens " + std::to_string(c.lens) + " accessory " +
                 std::to_string(c.accessory));
    // The counter gives each case its own file, since several share camera and lens.
    const std::string path = Path("accessory" + std::to_string(n++) + ".mp4");
    Media(path, 320, 160, 1);
    Trailer(path, Camera(c.camera, OffsetWithLens(c.lens)));
    const auto meta = CorvaMetaData::Create(path);
    ASSERT_TRUE(meta->HasOffset());
    const std::string offset = meta->GetOffset(c.accessory);
    EXPECT_EQ(LensTypeOfText(offset), c.expectedLens) << offset;
    // Accessory 0 must return the stored text itself, character for character, not merely one with
    // the same lens type.
    if (c.accessory == 0) { EXPECT_EQ(offset, meta->GetStoredOffset()); }
  }
  EXPECT_EQ(CorvaMetaData::Create(Path("none.mp4"))->GetOffset(1), "");
}

TEST_F(FootageFiles, OffsetListenersFollowTheAddRemoveAndClearRules) {
  const std::string path = Path("listeners.mp4");
  Media(path, 320, 160, 1);
  Trailer(path, Camera("Corvana Heron2", OffsetWithLens(3)));
  const auto meta = CorvaMetaData::Create(path);
  std::vector<std::string> calls;
  // Only the addresses of these variables matter: they identify the owners, and their values are
  // not read.
  int ownerA = 0, ownerB = 0;
  // Each call returns a closure of the same type with a different captured name. That is what lets
  // the test register two listeners that count as duplicates while their names tell which one ran.
  auto listenerOf = [&](const std::string& name) { return [&calls, name](int v) { calls.push_back(name + std::to_string(v)); }; };
  // A separate lambda has a type of its own, so this listener is not a duplicate of those above.
  // It is added without an owner.
  auto second = [&calls](int v) { calls.push_back("other" + std::to_string(v)); };

  meta->AddOffsetChangedCallback(&ownerA, listenerOf("a"));
  meta->AddOffsetChangedCallback(&ownerA, listenerOf("a-again"));  // same type and owner: ignored
  meta->AddOffsetChangedCallback(&ownerB, listenerOf("b"));        // same type, other owner
  meta->AddOffsetChangedCallback(second);
  meta->AddOffsetChangedCallback(CorvaMetaData::OffsetCallback());  // empty: ignored
  EXPECT_EQ(meta->OffsetChangedCallbackCount(), 3u);
  meta->SetOffset("x");
  // The listeners run in the order they were added, and each receives 0, the digit after its name.
  // The missing "a-again0" shows that the first registration stays and the second is dropped.
  EXPECT_EQ(calls, (std::vector<std::string>{"a0", "b0", "other0"}));
  EXPECT_EQ(meta->GetStoredOffset(), "x");
  EXPECT_EQ(meta->GetMediaType()->GetCode(), 1);  // not re-resolved

  calls.clear();
  // The closure passed here is a new object. It finds the registered listener by type and owner,
  // and the one of ownerB, which has the same type, stays.
  meta->RemoveOffsetChangedCallback(&ownerA, listenerOf("a"));
  meta->SetOffset("y");
  EXPECT_EQ(calls, (std::vector<std::string>{"b0", "other0"}));

  // A listener that removes itself while called: the others of that round
  // still run, and it is not called again.
  calls.clear();
  int ownerC = 0;
  meta->AddOffsetChangedCallback(&ownerC, [&](int) {
    calls.push_back("self");
    // The lambda passed for removal has another type than the registered listener; the two have
    // the owner in common. The removal happens while SetOffset is still going through its
    // listeners.
    meta->RemoveOffsetChangedCallback(&ownerC, [](int) {});
  });
  meta->SetOffset("z");
  meta->ClearOffsetChangedCallbacks();
  // The list has been cleared by now, so the calls recorded below all come from the round of "z".
  meta->SetOffset("w");
  EXPECT_EQ(calls, (std::vector<std::string>{"b0", "other0", "self"}));
  EXPECT_EQ(meta->OffsetChangedCallbackCount(), 0u);
}

TEST_F(FootageFiles, CacheKeepsOneObjectPerPathUnderManyThreads) {
  const std::string path = Path("cached.mp4");
  Media(path, 320, 160, 1);
  MetadataCache& cache = MetadataCache::instance();
  // The cache is one object for the whole process, so entries left by other code are dropped
  // before the sizes are checked.
  cache.clear();
  EXPECT_FALSE(cache.getMetadata("", true));
  const QString key = QString::fromStdString(path);
  const auto uncached1 = cache.getMetadata(key, false);
  const auto uncached2 = cache.getMetadata(key, false);
  // Both pointers are held here, so both objects are alive and different addresses mean different
  // objects.
  EXPECT_NE(uncached1, uncached2);
  EXPECT_EQ(cache.size(), 0);

  // Sized before the threads start, so that each thread writes only its own element and the vector
  // is not reallocated meanwhile.
  std::vector<std::shared_ptr<CorvaMetaData>> got(16);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop changes it while threads are starting. Even
  // threads ask for caching, odd ones do not.
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] { got[i] = cache.getMetadata(key, i % 2 == 0); });
  for (auto& t : threads) t.join();
  // The first cached creation wins; uncached callers before it may hold their
  // own objects, every cached caller holds the stored one.
  const auto stored = cache.getMetadata(key, false);
  for (size_t i = 0; i < got.size(); i += 2) EXPECT_EQ(got[i], stored) << i;
  EXPECT_EQ(cache.size(), 1);
  // Different spelling: a different entry.
  const QString other = QString::fromStdString(dir_ + "//cached.mp4");
  EXPECT_NE(cache.getMetadata(other, true), stored);
  EXPECT_EQ(cache.size(), 2);
  cache.remove(key);
  EXPECT_EQ(cache.size(), 1);
  // stored still holds the removed object, so its address cannot be used again and the comparison
  // cannot fail by chance.
  EXPECT_NE(cache.getMetadata(key, true), stored);
  cache.clear();
  EXPECT_EQ(cache.size(), 0);

  // A missing file is cached as a photo until removed.
  const QString later = QString::fromStdString(Path("later.mp4"));
  EXPECT_FALSE(cache.getMetadata(later, true)->IsVideo());
  // The file now exists as a video, but the entry made before it answers until it is removed. Code
  // that writes or replaces a file has to call remove for its path.
  Media(Path("later.mp4"), 320, 160, 1);
  EXPECT_FALSE(cache.getMetadata(later, true)->IsVideo());
  cache.remove(later);
  EXPECT_TRUE(cache.getMetadata(later, true)->IsVideo());
  cache.clear();
}

#ifdef COR_FOOTAGE
TEST_F(FootageFiles, ToolPrintsOneLinePerFileAndDefaultsForBadOnes) {
  const std::string good = Path("tool.mp4");
  Media(good, 320, 160, 3);
  Trailer(good, Camera("Corvana Heron2", OffsetWithLens(3)));
  const std::string damaged = Path("damaged.mp4");
  // The file has a video name but 4096 equal bytes as content, so parsing it fails.
  ASSERT_TRUE(atelier::testing::writeFile(QString::fromStdString(damaged), QByteArray(4096, 'x')));
  bool ok = false;
  const std::string out = atelier::testing::runTool({COR_FOOTAGE, "meta", good, damaged}, ok);
  // A damaged file does not make the run fail: the tool still succeeds and prints a line of
  // defaults for it.
  EXPECT_TRUE(ok);
  std::vector<nlohmann::json> lines;
  std::istringstream in(out);
  // The last argument turns exceptions off, so a line that is not JSON becomes a discarded value
  // and fails the checks below instead of ending the test program.
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line, nullptr, false));
  ASSERT_EQ(lines.size(), 2u) << out;
  const auto expected = CorvaMetaData::Create(good);
  EXPECT_EQ(lines[0]["media_type"], 1);
  EXPECT_EQ(lines[0]["display_width"], 320);
  EXPECT_EQ(lines[0]["camera"], "Corvana Heron2");
  EXPECT_EQ(lines[0]["lens_type"], 3);
  EXPECT_EQ(lines[0]["recording_mode"], 65535);
  EXPECT_EQ(lines[0]["offset"], expected->GetStoredOffset());
  EXPECT_NEAR(lines[0]["frame_rate"].get<double>(), 30.0, 1e-3);
  EXPECT_EQ(lines[0]["duration_ms"], expected->GetDurationMs());
  EXPECT_EQ(lines[1]["media_type"], 4);
  EXPECT_EQ(lines[1]["display_width"], 0);
  EXPECT_EQ(lines[1]["lens_type"], -1);
  EXPECT_EQ(lines[1]["offset"], "");
  EXPECT_EQ(lines[1]["duration_ms"], 0);
  // The damaged file still counts as a video, unlike a missing one, so its other fields show what
  // a video without a readable asset answers.
  EXPECT_TRUE(lines[1]["video"].get<bool>());
  // A file that is not there has no facts: the tool says so and prints none.
  const std::string missing = atelier::testing::runTool({COR_FOOTAGE, "meta", good, Path("missing.corv")}, ok);
  // The good file is named on the same command line, and still no JSON at all is expected: one
  // missing path stops the output for the whole call.
  EXPECT_FALSE(ok);
  EXPECT_EQ(missing.find('{'), std::string::npos) << missing;
}
#endif

TEST(ViewParamTable, AnglesFromTheTable) {
  const QString dir = QDir::tempPath() + "/atelier_view_param_" + QString::number(getpid());
  const std::string table = (dir + "/view_param.json").toStdString();
  // The table covers the three forms an entry can take: one number for both stabilisation states
  // (type 0), one number per state (type 1), and text that is not a number (type 2).
  ASSERT_TRUE(atelier::testing::writeFile(
      dir + "/view_param.json",
      R"({"wide_angle_577": {"video": {"2560_1440_30.00": {"0": 100, "1": {"0": 80, "1": 72}, "2": "x"}}}})"));
  const auto v = loadWideAngleViewParam(table, "wide_angle_577", "video", 2560, 1440, 30);
  struct Case {
    int type;
    bool stab;
    double horizontal;
  };
  // Type 4 has no entry of its own and is expected to give the 100 degrees of type 0. Type 2 has
  // an unusable entry and type 3 none, and both fall back to 55.
  for (const Case& c : std::vector<Case>{{0, false, 100}, {4, true, 100}, {1, false, 80}, {1, true, 72},
                                         {2, false, 55}, {3, false, 55}}) {
    SCOPED_TRACE(c.type);
    EXPECT_DOUBLE_EQ(v->GetHorizontalFov(c.type, c.stab).value, c.horizontal);
    // The two queries use different units: the horizontal angle is in degrees, the vertical one in
    // radians. Code that mixes them has to go through toRadians().
    EXPECT_EQ(v->GetHorizontalFov(c.type, c.stab).inDegrees, 1);
    // Independent closed form of the vertical angle.
    const double h = c.horizontal * M_PI / 180.0;
    // The tangent of half the angle scales with the picture side, not the angle itself. For 100
    // degrees across: tan(50) = 1.1918, times 1440 / 2560 gives 0.6704, and twice its arc tangent
    // is 67.67 degrees, the figure checked after the loop.
    EXPECT_NEAR(v->GetVerticalFov(c.type, c.stab).value, 2 * std::atan(std::tan(h / 2) * 1440.0 / 2560.0), 1e-12);
    EXPECT_EQ(v->GetVerticalFov(c.type, c.stab).inDegrees, 0);
  }
  EXPECT_NEAR(v->GetVerticalFov(0, false).toRadians() * 180.0 / M_PI, 67.67, 0.005);
  // Another recording, another lens, and no file at all: 55 degrees.
  for (const auto& p : {loadWideAngleViewParam(table, "wide_angle_577", "video", 1920, 1080, 30),
                        loadWideAngleViewParam(table, "wide_angle_283", "video", 2560, 1440, 30),
                        loadWideAngleViewParam(table + ".none", "wide_angle_577", "video", 2560, 1440, 30)})
    EXPECT_DOUBLE_EQ(p->GetHorizontalFov(0, false).value, 55);
  // The defaults without a table differ by type: 82 degrees for type 2, against 55 for the
  // unlisted type 9.
  DefaultViewParam d;
  EXPECT_DOUBLE_EQ(d.GetHorizontalFov(2, false).value, 82);
  EXPECT_DOUBLE_EQ(d.GetHorizontalFov(9, true).value, 55);
  EXPECT_DOUBLE_EQ(defaultViewDistanceForType(5), 0.6);
  EXPECT_DOUBLE_EQ(defaultViewDistanceForType(3), 0.0);
  EXPECT_DOUBLE_EQ(defaultViewDistanceForType(4), 1.0);
  // This test does not use the fixture, so it has to remove its own directory.
  QDir(dir).removeRecursively();
}

TEST(MediaTypes, CodesAndFlags) {
  struct Case {
    int code;
    int expected;
    bool spherical, capture, accessory, panoramic;
  };
  // Codes outside 0 to 4 become type 4, as the rows for 5 and -1 show, so FromCode gives an object
  // for them too. Types 1 and 3 share all four flags.
  for (const Case& c : std::vector<Case>{{0, 0, false, false, false, false}, {1, 1, true, true, true, true},
                                         {2, 2, false, false, false, false}, {3, 3, true, true, true, true},
                                         {4, 4, false, false, false, false}, {5, 4, false, false, false, false},
                                         {-1, 4, false, false, false, false}}) {
    const auto t = MediaType::FromCode(c.code);
    EXPECT_EQ(t->GetCode(), c.expected) << c.code;
    EXPECT_EQ(t->IsSpherical(), c.spherical) << c.code;
    EXPECT_EQ(t->SupportsScreenCapture(), c.capture) << c.code;
    EXPECT_EQ(t->SupportsAccessory(), c.accessory) << c.code;
    EXPECT_EQ(t->IsPanoramicView(), c.panoramic) << c.code;
    // Stitching is what separates type 1 from type 3.
    EXPECT_EQ(t->NeedsStitching(), c.expected == 1) << c.code;
  }
}

TEST(FrameRates, PlaybackRatesAndFactors) {
  struct Case {
    double rate;
    bool pacewarp;
    double factor, playback, highlight;
  };
  // Ordinary rates play at rate / factor: 120 / 4 = 30 and 240 / 4 = 60, while 30 and 90 stay as
  // they are. Around 200 the factor is 8, so 199.5 gives 24.9375, but at 201 it is 4 again and
  // gives 50.25. For Pacewarp rows the factor stays at 0.0625, and the playback rate is listed on
  // its own: 120 plays at 30, 121 at 121.
  for (const Case& c : std::vector<Case>{{30, false, 1, 30, 1},          {90, false, 1, 90, 1},
                                         {120, false, 4, 30, 4},         {199.5, false, 8, 24.9375, 8},
                                         {200, false, 8, 25, 8},         {201, false, 4, 50.25, 4},
                                         {240, false, 4, 60, 4},         {120, true, 0.0625, 30, 4},
                                         {100.5, true, 0.0625, 25, 4},   {200, true, 0.0625, 25, 8},
                                         {60, true, 0.0625, 60, 1},      {121, true, 0.0625, 121, 4}}) {
    SCOPED_TRACE(c.rate);
    std::shared_ptr<FrameRate> r;
    if (c.pacewarp)
      r = std::make_shared<PacewarpFrameRate>(c.rate);
    else
      r = std::make_shared<NormalFrameRate>(c.rate);
    EXPECT_DOUBLE_EQ(r->baseSlowdown(), c.factor);
    EXPECT_DOUBLE_EQ(r->outputFrameRate(), c.playback);
    EXPECT_DOUBLE_EQ(r->highlightSlowdown(), c.highlight);
    // With a factor below 1 the timeline rate is higher than the recorded one: a Pacewarp
    // recording at 120 gives 120 / 0.0625 = 1920. The highlight rate divides by the highlight
    // factor instead: 120 / 4 = 30.
    EXPECT_DOUBLE_EQ(r->timelineFrameRate(), c.rate / c.factor);
    EXPECT_DOUBLE_EQ(r->highlightFrameRate(), c.rate / c.highlight);
  }
}

TEST(ExifCamera, ModelWordsInOrder) {
  struct Case {
    const char* model;
    const orxrender::CorvanaCamera* camera;
  };
  // The order in which the words are tried matters, because one name can contain another: "Corvana
  // HeronR" must not end as the plain Heron, and "Corvana Heron X" is expected as kHeron2Camera.
  // Upper case is accepted, and a model without a known word gives null.
  for (const Case& c : std::vector<Case>{{"Corvana HeronR", &orxrender::kHeronRCamera},
                                         {"Corvana Heron", &orxrender::kHeronCamera},
                                         {"Corvana Heron X", &orxrender::kHeron2Camera},
                                         {"CORVANA ZEPHYR", &orxrender::kZephyrCamera},
                                         {"Corvana Kestrel S", &orxrender::kKestrelSCamera},
                                         {"Corvana Camera", nullptr},
                                         {"", nullptr}})
    EXPECT_EQ(cameraOfExifModel(c.model), c.camera) << c.model;
}

}  // namespace
}  // namespace atelier

namespace atelier {
namespace {

TEST_F(FootageFiles, DefaultViewsAndVerticalAngles) {
  const std::string path = Path("view.mp4");
  Media(path, 320, 160, 1);
  Trailer(path, Camera("Corvana Heron2", OffsetWithLens(3)));
  const auto meta = CorvaMetaData::Create(path);
  const std::string photoPath = Path("view.jpg");
  Media(photoPath, 320, 160, 0);
  const auto photo = CorvaMetaData::Create(photoPath);
  // Without a project: the general defaults, and 0.5 radians with a log line
  // (E for videos, V for photos).
  const ViewParams d = meta->GetDefaultViewParam(nullptr);
  // The three angles are in radians: 75 degrees by default, at most 140 and at least 50.
  EXPECT_DOUBLE_EQ(d.fov, 1.3089969389957472);
  EXPECT_DOUBLE_EQ(d.maxFov, 2.443460952792061);
  EXPECT_DOUBLE_EQ(d.minFov, 0.8726646259971648);
  EXPECT_DOUBLE_EQ(d.distance, 0.6);
  for (const auto& [m, line] : {std::pair{meta, std::string("E ")}, std::pair{photo, std::string("V ")}}) {
    // A new capture for each object, so the line found below was written by this object's own
    // call.
    atelier::testing::LogCapture log;
    const Angle a = m->GetOriginalVerticalFov(nullptr);
    // The fallback is 0.5 radians, about 28.6 degrees; the unit check below keeps it from being
    // read as half a degree.
    EXPECT_DOUBLE_EQ(a.value, 0.5);
    EXPECT_EQ(a.inDegrees, 0);
    EXPECT_NE(log.text().find("Should not reach here, fov is incorrect"), std::string::npos) << log.text();
  }
  // With a project: the camera's preset narrowed by the output's aspect.
  auto project = std::make_shared<ProjectSettings>();
  const auto timeline = project->timelineSettings();
  const ViewParams preset = getDefaultViewParams(meta->GetCamera(), timeline->aspect_type, timeline->aspect_mode);
  EXPECT_DOUBLE_EQ(meta->GetDefaultViewParam(project).fov, preset.fov);
  const auto [num, den] = aspectRatioOf(timeline->aspect_type);
  // The preset angle runs across the picture, and the vertical one follows from the aspect of the
  // output. A preset of 75 degrees at 16:9 would give tan(37.5) * 9 / 16 = 0.4316 and so about
  // 46.7 degrees.
  EXPECT_NEAR(meta->GetOriginalVerticalFov(project).toRadians(),
              2 * std::atan(std::tan(preset.fov / 2) * den / num), 1e-12);
}

}  // namespace
}  // namespace atelier

namespace atelier {
namespace {

// The widest angle (type 0, not stabilised) of a 30-frame recording of that
// display size in the view table beside the program, read with the JSON
// library; 55 where the table (or the file) has none.
double TableAngle(const char* lens, const DisplaySize& size) {
  std::ifstream in(QCoreApplication::applicationDirPath().toStdString() + "/data/view_param.json");
  // A file that cannot be opened parses to a discarded value, which is not an object, so the last
  // line returns 55 for it without a separate check.
  const nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
  const std::string recording = std::to_string(size.width) + "_" + std::to_string(size.height) + "_30.00";
  // The two zeros at the end stand for view type 0 and no stabilisation. For a 3840 x 2160
  // recording and the first lens table the pointer reads
  // /wide_angle_577/video/3840_2160_30.00/0/0.
  const nlohmann::json::json_pointer at("/" + std::string(lens) + "/video/" + recording + "/0/0");
  return table.is_object() && table.contains(at) ? table[at].get<double>() : 55.0;
}

TEST_F(FootageFiles, WideAngleVideosOfTheHeronR) {
  struct Case {
    const char* name;
    int width, height, lens;
    bool resolution;  // a stored output size of 1920 x 1080
    DisplaySize size;
    bool cropped;
  };
  // Coded and shown sizes differ by a margin that depends on the recording: 4352 / 3840 is about
  // 1.133, 2304 / 1920 is 1.2. The last two cases have the same coded size and lens, and only the
  // stored output size makes one 1920 x 1080 and cropped, the other 1920 x 1440 and not.
  const std::vector<Case> cases = {
      {"wide34.mp4", 4352, 2448, 34, false, {3840, 2160}, false},
      {"wide35.mp4", 2304, 1296, 35, false, {1920, 1080}, false},
      {"cropped.mp4", 2304, 1728, 34, true, {1920, 1080}, true},
      {"wide43.mp4", 2304, 1728, 34, false, {1920, 1440}, false},
  };
  auto project = std::make_shared<ProjectSettings>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    Media(path, c.width, c.height, 1);
    Metadata m = Camera("Corvana HeronR", OffsetWithLens(c.lens));
    if (c.resolution) {
      const int32_t size[2] = {1920, 1080};
      // The size is stored as the raw bytes of two 32-bit numbers, width first, eight bytes in
      // all.
      m["resolution_size"] = MetadataValue(size, sizeof size);
    }
    Trailer(path, m);
    const auto meta = CorvaMetaData::Create(path);
    EXPECT_TRUE(meta->IsWideAngle());
    // Type 2 holds for wide-angle videos; the wide-angle photos of the first test, with the same
    // lens type 34, stay at type 4.
    EXPECT_EQ(meta->GetMediaType()->GetCode(), 2);
    EXPECT_EQ(meta->GetDisplaySize(), c.size);
    EXPECT_EQ(meta->IsCroppedWideAngleVideo(), c.cropped);
    EXPECT_FALSE(meta->SupportsScreenCapture());
    EXPECT_EQ(meta->GetCameraClass(), 3);
    // The view table beside the program (as beside the window, whose folder
    // this is) gives the recording's angle across, narrowed by the display
    // size; 55 degrees for a recording it does not list.
    const ViewParams v = meta->GetDefaultViewParam(project);
    // The lens type chooses the table: 35 uses the 283 one, 34 the 577 one, the same split as in
    // the VideoMetaData constructor. The display size, not the coded one, forms the lookup key.
    const double h = TableAngle(c.lens == 35 ? "wide_angle_283" : "wide_angle_577", c.size) * M_PI / 180.0;
    // If the table has no entry, 55 degrees across at 16:9 gives tan(27.5) * 9 / 16 = 0.2928, so
    // about 32.6 degrees.
    EXPECT_NEAR(v.fov, 2 * std::atan(std::tan(h / 2) * c.size.height / c.size.width), 1e-9);
    EXPECT_NEAR(v.maxFov, 120.0 * M_PI / 180.0, 1e-12);
    EXPECT_DOUBLE_EQ(v.distance, defaultViewDistanceForType(0));
  }
}

}  // namespace
}  // namespace atelier

#ifdef CORV_SAMPLE
namespace atelier {
namespace {

// A sample camera video with keys and a 3A block given on corv_sample's
// command line: an HDR recording (mode 6) doubles the effective frame rate.
TEST_F(FootageFiles, SampleMakerKeysAndBlocksReachTheMetadata) {
  // Forty-one records again, with the differing value in record 40, so the level must come out as
  // 700 and not as the 100 of record 0.
  std::vector<uint32_t> values(41, 100);
  values[40] = 700;
  const std::vector<uint8_t> records = ThreeARecords(values);
  const std::string block = Path("threea.bin");
  ASSERT_TRUE(atelier::testing::writeFile(QString::fromStdString(block),
                                          QByteArray(reinterpret_cast<const char*>(records.data()),
                                                     static_cast<int>(records.size()))));
  const std::string path = Path("sample.corv");
  bool ok = false;
  // Keys are given as hex bytes, lowest byte first: 06000000 is the 32-bit number 6, 02 a single
  // byte, and 41424344 the text ABCD. A block is given as its type, a colon and the file with its
  // bytes.
  atelier::testing::runTool({CORV_SAMPLE, "video", path, "--camera", "Corvana Heron2", "--meta",
                             "sub_media_type=06000000", "--meta", "fov_type=02", "--meta", "serial_number=41424344",
                             "--block", "9:" + block},
                            ok);
  ASSERT_TRUE(ok);
  const auto meta = CorvaMetaData::Create(path);
  EXPECT_EQ(meta->GetRecordingMode(), 6);
  // The recorded rate is 30, and mode 6 doubles it. The VideoMetaData constructor applies the same
  // doubling before it looks up wide-angle view parameters.
  EXPECT_NEAR(meta->GetEffectiveFrameRate(), 60.0, 1e-3);
  EXPECT_EQ(meta->GetFovType(), 2);
  EXPECT_EQ(meta->GetSerialNumber(), "ABCD");
  EXPECT_EQ(meta->GetThreeALevel(), 700);
  EXPECT_TRUE(meta->IsThreeALevelAbove500());
  EXPECT_EQ(meta->GetMediaType()->GetCode(), 1);
  // The sample carries gyro rates: it can be stabilised; a plain file cannot.
  EXPECT_TRUE(meta->HasStabilizer());
  EXPECT_TRUE(meta->HasSequenceStabilizer());
  EXPECT_TRUE(meta->SupportsStabilization());
  Media(Path("plain_stab.mov"), 320, 240, 1);
  const auto plain = CorvaMetaData::Create(Path("plain_stab.mov"));
  EXPECT_FALSE(plain->HasStabilizer());
  EXPECT_FALSE(plain->SupportsStabilization());
  // Refused arguments: odd hex digits, a block type out of range.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{CORV_SAMPLE, "video", Path("bad.corv"), "--meta", "k=123"},
        std::vector<std::string>{CORV_SAMPLE, "video", Path("bad.corv"), "--block", "0:" + block}}) {
    atelier::testing::runTool(bad, ok);
    EXPECT_FALSE(ok);
  }
}

}  // namespace
}  // namespace atelier
#endif

namespace atelier {
namespace {

// Photos without a camera type: the camera from the Exif model that exiv2
// writes into ffmpeg-made JPEGs.
TEST_F(FootageFiles, PhotoCameraFromItsExifModel) {
  struct Case {
    const char* name;
    // Null and a model text without a known word are separate cases: the first leaves the tag out,
    // the second writes one that matches nothing. Both are expected to give no camera.
    const char* model;  // nullptr: no Exif model tag
    const orxrender::CorvanaCamera* camera;
  };
  const std::vector<Case> cases = {
      {"exif_heronr.jpg", "Corvana HeronR", &orxrender::kHeronRCamera},
      {"exif_heron.jpg", "Corvana Heron", &orxrender::kHeronCamera},
      {"exif_heron2.jpg", "CORVANA HERON2", &orxrender::kHeron2Camera},
      {"exif_other.jpg", "Corvana Camera", nullptr},
      {"exif_none.jpg", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    Media(path, 320, 240, 0);
    if (c.model) {
      bool ok = false;
      // The whole exiv2 command is one argument, so the spaces in the model name stay part of the
      // value.
      atelier::testing::runTool({"exiv2", "-M", std::string("set Exif.Image.Model Ascii ") + c.model, path}, ok);
      ASSERT_TRUE(ok);
    }
    const auto meta = CorvaMetaData::Create(path);
    // The picture itself must have been read; otherwise a null camera below would prove nothing
    // about the model name.
    ASSERT_TRUE(meta->GetAsset());
    EXPECT_EQ(meta->GetCamera(), c.camera);
    EXPECT_FALSE(meta->IsVideo());
    // A readable photo of an ordinary shape is not exportable even when its camera is known,
    // unlike the wide-angle photos with a trailer in the first test.
    EXPECT_FALSE(meta->IsExportable());
    EXPECT_EQ(meta->GetDisplaySize(), (DisplaySize{320, 240}));
    EXPECT_EQ(meta->GetMediaType()->GetCode(), 4);
  }
}

}  // namespace
}  // namespace atelier

namespace atelier {
namespace {

TEST_F(FootageFiles, DngPicturesThroughLibRaw) {
  const std::string dng = Path("linear.dng");
  bool ok = false;
  atelier::testing::runTool({"/usr/bin/python3", MAKE_LINEAR_DNG, dng}, ok);
  ASSERT_TRUE(ok);
  cv::Mat rgb;
  int width = 0, height = 0;
  ASSERT_TRUE(DngUtility::loadDngFileAsRGB(dng, rgb, &width, &height));
  ASSERT_EQ(rgb.type(), CV_8UC3);
  EXPECT_EQ(rgb.cols, 64);
  EXPECT_EQ(rgb.rows, 48);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 48);
  // Red on the upper left, blue on the lower right.
  const cv::Vec3b upperLeft = rgb.at<cv::Vec3b>(2, 2), lowerRight = rgb.at<cv::Vec3b>(45, 61);
  // Channel 0 is red in this order. With red and blue swapped, both comparisons would fail.
  EXPECT_GT(upperLeft[0], upperLeft[2] + 100);
  EXPECT_GT(lowerRight[2], lowerRight[0] + 100);
  cv::Mat bgr;
  // Reset, so that the sizes left by the call above cannot satisfy the checks below.
  width = height = 0;
  ASSERT_EQ(DngUtility::readRawImage(dng, bgr, width, height), 0);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 48);
  cv::Mat expected;
  cv::cvtColor(rgb, expected, cv::COLOR_RGB2BGR);
  // The infinity norm is the largest difference of a single value, so 0 means that the pictures
  // are identical. readRawImage therefore returns the same pixels in BGR order.
  EXPECT_EQ(cv::norm(bgr, expected, cv::NORM_INF), 0.0);
  // The simple development needs a mosaic: a linear DNG has none.
  EXPECT_TRUE(DngUtility::loadDngAsSimpleRgb(dng).empty());
  // Not a raw file, a missing one, and the enhancer that is not there.
  const std::string jpg = Path("not_raw.dng");
  // ffmpeg chooses the format by the extension, so the JPEG is written under a .jpg name and then
  // renamed. The loaders thus meet a DNG name with other content.
  Media(jpg + ".jpg", 32, 32, 0);
  fs::rename(jpg + ".jpg", jpg);
  for (const std::string& bad : {jpg, Path("missing.dng")}) {
    cv::Mat none;
    {
      // This capture ends with its block, before the next one starts below, so each expected line
      // is looked for only in the output of its own call.
      atelier::testing::LogCapture log;
      EXPECT_FALSE(DngUtility::loadDngFileAsRGB(bad, none)) << bad;
      EXPECT_TRUE(none.empty());
      // Our DNG reader decides before LibRaw develops.
      EXPECT_NE(log.text().find("the DNG reader does not read " + bad), std::string::npos) << log.text();
    }
    // Success is reported in two ways: readRawImage returns 0 for it, while the loaders beside it
    // return true.
    EXPECT_NE(DngUtility::readRawImage(bad, bgr, width, height), 0) << bad;
    EXPECT_FALSE(DngUtility::loadDngFileSideBySide(bad, none));
    atelier::testing::LogCapture log;
    EXPECT_EQ(DngUtility::loadConvertedDngAsFrame(bad), nullptr);
    EXPECT_NE(log.text().find("failed to load raw file."), std::string::npos) << log.text();
  }
  EXPECT_TRUE(DngUtility::processAiRaw(dng, "", "").empty());
  // The metadata of a DNG: a photo, a DNG by its name, no camera.
  const auto meta = CorvaMetaData::Create(dng);
  EXPECT_FALSE(meta->IsVideo());
  EXPECT_TRUE(meta->IsDng());
  EXPECT_FALSE(meta->SupportsClearix());
}

// Dual-lens DNGs: two stacked lens images come out side by side (upper lens
// on the left), against OpenCV's hconcat of the two halves; a side-by-side or
// square picture comes out as it is. The converted frame carries the same
// bytes as an RGB24 frame.
TEST_F(FootageFiles, StackedDngLensesComeOutSideBySide) {
  struct Case {
    int width, height, outWidth, outHeight;
  };
  // A tall picture is taken as two lenses, a wide or square one is not: 32 x 64 becomes 64 x 32,
  // while 64 x 32 and 40 x 40 keep their size. The square case marks the border, since height
  // equal to width is not rearranged.
  for (const Case& c : {Case{32, 64, 64, 32}, Case{64, 32, 64, 32}, Case{40, 40, 40, 40}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string dng = Path("pair_" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".dng");
    bool ok = false;
    atelier::testing::runTool(
        {"/usr/bin/python3", MAKE_LINEAR_DNG, dng, std::to_string(c.width), std::to_string(c.height)}, ok);
    ASSERT_TRUE(ok);
    cv::Mat plain, sideBySide;
    ASSERT_TRUE(DngUtility::loadDngFileAsRGB(dng, plain));
    int width = 0, height = 0;
    ASSERT_TRUE(DngUtility::loadDngFileSideBySide(dng, sideBySide, &width, &height));
    EXPECT_EQ(width, c.outWidth);
    EXPECT_EQ(height, c.outHeight);
    ASSERT_EQ(sideBySide.cols, c.outWidth);
    ASSERT_EQ(sideBySide.rows, c.outHeight);
    // This shares its pixels with plain. In the tall case hconcat needs another size and allocates
    // a new picture, so plain is not overwritten while its halves are being read.
    cv::Mat expected = plain;
    if (plain.rows > plain.cols)
      cv::hconcat(plain.rowRange(0, plain.rows / 2), plain.rowRange(plain.rows / 2, plain.rows), expected);
    EXPECT_EQ(cv::norm(sideBySide, expected, cv::NORM_INF), 0.0);
    const std::shared_ptr<AVFrame> frame = DngUtility::loadConvertedDngAsFrame(dng);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->format, AV_PIX_FMT_RGB24);
    ASSERT_EQ(frame->width, c.outWidth);
    ASSERT_EQ(frame->height, c.outHeight);
    // The matrix only wraps the frame's memory, so the frame has to stay alive as long as it is
    // used. Passing linesize is necessary because rows in a frame may be padded beyond width * 3
    // bytes.
    const cv::Mat framed(frame->height, frame->width, CV_8UC3, frame->data[0], frame->linesize[0]);
    EXPECT_EQ(cv::norm(framed, expected, cv::NORM_INF), 0.0);
  }
}

// The preview's DNG pictures: the developed picture of a mosaic DNG as a GPU
// image, kept after the first call; the enhanced picture, whose model and
// colour table are not in the application folder here, falls back to it.
// Without a CUDA device nothing is uploaded and every call says so.
TEST_F(FootageFiles, DngPicturesForThePreview) {
  const std::string dng = Path("preview.dng");
  bool ok = false;
  // Writes 48 rows of 64 samples, each a little-endian 16-bit number of value 1000, without any
  // header: 6144 bytes. The DNG maker therefore needs the width and height as arguments.
  atelier::testing::runPython("import numpy as np, sys\n"
                              "np.full((48, 64), 1000, '<u2').tofile(sys.argv[1])\n",
                              {dng + ".mosaic"}, ok);
  ASSERT_TRUE(ok);
  atelier::testing::runTool({"/usr/bin/python3", MAKE_MOSAIC_DNG, dng, dng + ".mosaic", "64", "48"}, ok);
  ASSERT_TRUE(ok);
  // A mosaic DNG develops here, where the linear one of the earlier test gave an empty picture.
  ASSERT_FALSE(DngUtility::loadDngAsSimpleRgb(dng).empty());
  const auto image = std::dynamic_pointer_cast<ImageMetaData>(CorvaMetaData::Create(dng));
  ASSERT_NE(image, nullptr);
  auto enhanced = std::make_shared<ProjectSettings>();
  enhanced->stitchingPrefs()->ai_raw = true;
  if (!rir::IsCudaAvailable()) {
    {
      atelier::testing::LogCapture log;
      EXPECT_EQ(image->GetDngImage(), nullptr);
      EXPECT_EQ(image->GetRawImage(nullptr), nullptr);
      // Two calls, two log lines: a failed upload is not remembered, and the second call tries and
      // reports again.
      EXPECT_EQ(atelier::testing::occurrences(log.text(), "no CUDA device"), 2u) << log.text();
    }
    atelier::testing::LogCapture log;
    EXPECT_EQ(image->GetRawImage(enhanced), nullptr);
    EXPECT_NE(log.text().find("the AI raw file is missing: "), std::string::npos) << log.text();
    // The enhanced request first reports its missing file and then falls back to the developed
    // picture, which fails once at the upload. Both lines come from a single call.
    EXPECT_EQ(atelier::testing::occurrences(log.text(), "no CUDA device"), 1u) << log.text();
    // The skip also leaves the test, so the checks below run only where a CUDA device is
    // available.
    GTEST_SKIP() << "no CUDA device on this machine: the pictures are not uploaded";
  }
#if COR_WITH_CUDA
  const auto first = image->GetDngImage();
  ASSERT_NE(first, nullptr);
  // Comparing pointers, not pixels, shows that the image was kept and not uploaded a second time.
  // The enhanced request must end at the same object.
  EXPECT_EQ(image->GetDngImage(), first);
  EXPECT_EQ(image->GetRawImage(nullptr), first);
  EXPECT_EQ(image->GetRawImage(enhanced), first);
  cv::Mat back;
  // The image is in GPU memory and has to be copied back before OpenCV can compare it.
  rir::CUMat(*first).copyTo(back);
  EXPECT_EQ(cv::norm(back, DngUtility::loadDngAsSimpleRgb(dng), cv::NORM_INF), 0.0);
#endif
}

// A highlight block as the camera writes it: a header record of instants,
// then the ranges, every time in the camera's clock.
std::vector<uint8_t> HighlightBlock(const std::vector<int64_t>& instants,
                                    const std::vector<std::pair<int64_t, int64_t>>& ranges) {
  std::vector<uint8_t> out;
  auto put = [&out](uint64_t value, int bytes) {
    // Lowest byte first: the count 2 becomes 02 00 00 00. Times are converted to unsigned before
    // the shift, which takes their bits as they are.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  put(1, 1);
  put(instants.size(), 4);
  for (int64_t t : instants) put(static_cast<uint64_t>(t), 8);
  put(2, 1);
  put(ranges.size(), 4);
  for (const auto& [first, second] : ranges) {
    put(static_cast<uint64_t>(first), 8);
    put(static_cast<uint64_t>(second), 8);
  }
  return out;
}

// Highlights of a camera video become the player's and the exporter's time
// scales under the video's policy: a Pacewarp video (mode 9, 30 fps) plays
// 16 times faster outside its highlights and as recorded inside them; an
// ordinary 30 fps video plays at speed 1 throughout. Times are taken
// relative to the first frame's time stamp. A block without a range record
// gives no segments.
TEST_F(FootageFiles, HighlightsBecomeTimeScales) {
  const std::string block = Path("highlights.bin");
  const std::vector<uint8_t> bytes = HighlightBlock({1500}, {{3000, 4000}, {7000, 8000}});
  ASSERT_TRUE(atelier::testing::writeFile(QString::fromStdString(block),
                                          QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<int>(bytes.size()))));
  const std::string headerOnly = Path("highlights_header.bin");
  ASSERT_TRUE(atelier::testing::writeFile(QString::fromStdString(headerOnly),
                                          QByteArray(reinterpret_cast<const char*>(bytes.data()), 13)));
  struct Case {
    const char* name;
    const char* mode;
    const std::string* blockFile;
    std::vector<double> speeds;  // per segment, of 0-2000, 2000-3000, 3000-6000, 6000-7000, 7000-10000
  };
  // The first two files have the same block and differ in mode, so the speeds come from the frame
  // rate policy and the segment borders from the block. The third has the mode of the first but no
  // ranges.
  const Case cases[] = {{"pacewarp.corv", "09000000", &block, {16, 1, 16, 1, 16}},
                        {"ordinary.corv", "00000000", &block, {1, 1, 1, 1, 1}},
                        {"header_only.corv", "09000000", &headerOnly, {}}};
  const std::vector<std::pair<int64_t, int64_t>> ends = {{0, 2000}, {2000, 3000}, {3000, 6000}, {6000, 7000},
                                                         {7000, 10000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    // e803000000000000 is 1000, lowest byte first. Subtracted from the block's times, it turns the
    // ranges 3000-4000 and 7000-8000 into 2000-3000 and 6000-7000, and the instant 1500 into 500.
    atelier::testing::runTool({CORV_SAMPLE, "video", Path(c.name), "--camera", "Corvana Heron2", "--meta",
                               std::string("sub_media_type=") + c.mode, "--meta",
                               "first_frame_timestamp=e803000000000000", "--block", "10:" + *c.blockFile},
                              ok);
    ASSERT_TRUE(ok);
    const auto video = CorvaMetaData::Create(Path(c.name))->ToVideoMetaData();
    ASSERT_NE(video, nullptr);
    EXPECT_NEAR(video->GetFrameRate(), 30.0, 0.01);
    EXPECT_EQ(video->GetFirstFrameTimestamp(), 1000);
    const auto anchors = video->GetAnchorData();
    ASSERT_NE(anchors, nullptr);
    // With the header alone there is one entry, and the time scale routine needs two, so the
    // segment lists of that case are empty.
    ASSERT_EQ(anchors->size(), c.speeds.empty() ? 1u : 2u);
    const auto header = std::dynamic_pointer_cast<SinglePointData>(anchors->points[0]);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->times, std::vector<int64_t>{500});
    // Given in either order, the range splits the same way.
    const auto player = video->GetPlayerTimeScales({10000, 0});
    const auto exporter = video->GetExporterTimeScales({0, 10000});
    // Fatal, because the loop below indexes both lists by the number of expected speeds.
    ASSERT_EQ(player.size(), c.speeds.size());
    ASSERT_EQ(exporter.size(), c.speeds.size());
    for (size_t i = 0; i < c.speeds.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_DOUBLE_EQ(player[i].scaleStartTimeMs, ends[i].first);
      EXPECT_DOUBLE_EQ(player[i].scaleEndTimeMs, ends[i].second);
      // The factor is the inverse of the speed: 16 times faster is 1 / 16 = 0.0625, the factor of
      // the Pacewarp rows in the frame rate test.
      EXPECT_DOUBLE_EQ(player[i].factor, 1.0 / c.speeds[i]);
      EXPECT_EQ(exporter[i].start, ends[i].first);
      EXPECT_EQ(exporter[i].end, ends[i].second);
      EXPECT_DOUBLE_EQ(exporter[i].timeScale, 1.0 / c.speeds[i]);
    }
  }
  // No file: no entries and no segments.
  const auto missing = std::make_shared<VideoMetaData>(Path("absent.corv"));
  EXPECT_EQ(missing->GetAnchorData()->size(), 0u);
  EXPECT_TRUE(missing->GetPlayerTimeScales({0, 1000}).empty());
}

}  // namespace
}  // namespace atelier
