// The video time picker on files made by the ffmpeg program, checked against
// what ffprobe reads from the same files.
#include "exporter/util/VideoTimePicker.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "exporter_testing/LogCapture.h"
#include "knifebase/Process.h"

namespace cor {
namespace {

namespace fs = std::filesystem;

// One generated input file. The fields go straight onto the ffmpeg command line, so a new entry
// needs no other change to be made.
struct Fixture {
  const char* name;
  int fps;
  // Passed as -bf, the most B-frames in a row. Anything above 0 makes decode order differ from
  // display order, which separates dts from pts.
  int bframes;
  const char* format;  // muxer
};

// testsrc2, 2 s, key frame every 15 frames.
const Fixture kFixtures[] = {
    {"gop15_30fps.mp4", 30, 0, "mp4"},
    {"gop15_25fps_bframes.mp4", 25, 2, "mp4"},
    {"gop15_30fps.ts", 30, 0, "mpegts"},
};

// One video packet as ffprobe reports it, the reference the picker's lists are compared with.
struct ProbePacket {
  int64_t dtsMs;
  bool key;
};

// The files are encoded once for the whole suite and shared by its tests, which only read them; a
// test that changed one would disturb the others.
class VideoTimePickerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running at the same time out of each other's directory,
    // which TearDownTestSuite deletes whole.
    dir_ = fs::temp_directory_path() / ("exporter_picker_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    for (const Fixture& f : kFixtures) {
      const std::string rate = std::to_string(f.fps);
      // Equal -g and -keyint_min with scene-cut detection off leave key frames at frames 0, 15, 30
      // and so on; a key frame added at a scene cut would break the fixed counts below. -nostdin
      // keeps ffmpeg from reading the terminal.
      const auto r = knife::RunProcess(
          {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
           "testsrc2=size=160x96:rate=" + rate, "-t", "2", "-c:v", "libx264", "-preset",
           "ultrafast", "-g", "15", "-keyint_min", "15", "-sc_threshold", "0", "-bf",
           std::to_string(f.bframes), "-pix_fmt", "yuv420p", "-f", f.format, Path(f.name)});
      ASSERT_TRUE(r.Succeeded()) << "ffmpeg could not make " << f.name;
    }
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  static std::string Path(const std::string& name) { return (dir_ / name).string(); }

  // The video packets in file order with their dts in ms and key flag, as
  // ffprobe sees them.
  static std::vector<ProbePacket> Probe(const std::string& file) {
    // Only the first video stream is selected, so streams[0] below is the one the packets belong
    // to and its time base applies to their dts.
    const auto r = knife::RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                      "-show_entries", "stream=time_base:packet=dts,flags", "-of",
                                      "json", file});
    EXPECT_TRUE(r.Succeeded());
    const auto j = nlohmann::json::parse(r.output);
    const std::string tb = j["streams"][0]["time_base"];
    // The time base arrives as text, "num/den", and is split at the slash.
    const int64_t num = std::stoll(tb.substr(0, tb.find('/')));
    const int64_t den = std::stoll(tb.substr(tb.find('/') + 1));
    std::vector<ProbePacket> out;
    for (const auto& p : j["packets"]) {
      const int64_t dts = p["dts"];
      const std::string flags = p["flags"];
      // Nearest millisecond, halves away from zero.
      const double ms = static_cast<double>(dts) * num * 1000.0 / den;
      // ffprobe starts a packet's flags with K when it is a key frame.
      out.push_back({static_cast<int64_t>(std::llround(ms)), !flags.empty() && flags[0] == 'K'});
    }
    return out;
  }

  static fs::path dir_;
};

fs::path VideoTimePickerTest::dir_;

TEST_F(VideoTimePickerTest, FrameAndKeyFrameTimesAreTheIndexedDecodeTimes) {
  // The .ts file is left out because opening it fails, as the next test checks.
  for (const char* name : {"gop15_30fps.mp4", "gop15_25fps_bframes.mp4"}) {
    VideoTimePicker picker(Path(name));
    ASSERT_EQ(picker.open(), nullptr) << name;
    std::vector<int64_t> frames, keys;
    for (const ProbePacket& p : Probe(Path(name))) {
      frames.push_back(p.dtsMs);
      if (p.key) keys.push_back(p.dtsMs);
    }
    EXPECT_EQ(picker.FrameTimesMs(), frames) << name;
    EXPECT_EQ(picker.KeyFrameTimesMs(), keys) << name;
    EXPECT_EQ(frames.size(), std::string(name).find("25") != std::string::npos ? 50u : 60u);
    // Both lengths give four: 60 frames have keys at 0, 15, 30 and 45, and so do 50.
    EXPECT_EQ(keys.size(), 4u) << name;  // every 15 frames
  }
  // With B-frames the decode times start before 0 (they are not the pts).
  VideoTimePicker b(Path("gop15_25fps_bframes.mp4"));
  ASSERT_EQ(b.open(), nullptr);
  EXPECT_LT(b.FrameTimesMs().front(), 0);
}

// An existing file the picker can't use and a missing one fail with different codes. Code 0 is a
// real error here, so success has to be read from the null pointer, not from the code.
TEST_F(VideoTimePickerTest, FilesWithoutAnIndexFail) {
  struct Case {
    std::string file;
    int32_t code;
    const char* desc;
  };
  const Case cases[] = {
      {Path("gop15_30fps.ts"), 1, "can't find video stream!"},
      {Path("missing.mp4"), 0, "demuxer open failed!"},
  };
  for (const Case& c : cases) {
    VideoTimePicker picker(c.file);
    testing_support::LogCapture capture;
    const auto err = picker.open();
    const std::string log = capture.text();
    ASSERT_NE(err, nullptr) << c.file;
    EXPECT_EQ(err->code, c.code) << c.file;
    EXPECT_STREQ(err->domain, "VideoTimePicker");
    EXPECT_EQ(err->desc, c.desc);
    EXPECT_NE(log.find(c.desc), std::string::npos) << log;
    // After a failed open the picker stays usable and answers with an empty list.
    EXPECT_TRUE(picker.FrameTimesForExport(0, 2000, {}).empty());
  }
}

TEST_F(VideoTimePickerTest, FrameTimesForExport) {
  VideoTimePicker picker(Path("gop15_30fps.mp4"));
  EXPECT_TRUE(picker.FrameTimesForExport(0, 2000, {}).empty());  // before open
  ASSERT_EQ(picker.open(), nullptr);
  const std::vector<int64_t>& all = picker.FrameTimesMs();
  // The expected list for a span, with both ends included as in the picker's own answer.
  auto Within = [&](int64_t lo, int64_t hi) {
    std::vector<int64_t> v;
    for (int64_t t : all)
      if (t >= lo && t <= hi) v.push_back(t);
    return v;
  };
  // No segments: the filler covers start to end, both ends included.
  EXPECT_EQ(picker.FrameTimesForExport(0, 2000, {}), all);
  EXPECT_EQ(picker.FrameTimesForExport(500, 1500, {}), Within(500, 1500));
  // Frame 45 lies exactly at 1500 ms, so this fails if the end is ever treated as exclusive.
  EXPECT_EQ(picker.FrameTimesForExport(500, 1500, {}).back(), 1500);

  // Twice as fast over 500..1000: every other frame there is dropped, none
  // elsewhere.
  const auto kept = picker.FrameTimesForExport(0, 2000, {{0.5, 500, 1000, 0}});
  std::vector<int64_t> outside, inside;
  // The fast stretch is taken as half open: the frame at 500 counts as inside, the one at 1000 as
  // outside.
  for (int64_t t : kept) (t >= 500 && t < 1000 ? inside : outside).push_back(t);
  std::vector<int64_t> expectedOutside;
  for (int64_t t : all)
    if (t < 500 || t >= 1000) expectedOutside.push_back(t);
  EXPECT_EQ(outside, expectedOutside);
  const size_t source = Within(500, 999).size();
  // Frames 15 to 29 make 15 in the stretch; half is 7.5, so 7 or 8 kept frames pass, whichever of
  // each pair is dropped.
  EXPECT_NEAR(static_cast<double>(inside.size()), source / 2.0, 1.0) << source;

  // Slowed down and repeated stretches keep every frame.
  EXPECT_EQ(picker.FrameTimesForExport(0, 2000, {{2.0, 0, 2000, 0}}), all);
  EXPECT_EQ(picker.FrameTimesForExport(0, 2000, {{1.0, 0, 2000, 30.0}}), all);
}

}  // namespace
}  // namespace cor
