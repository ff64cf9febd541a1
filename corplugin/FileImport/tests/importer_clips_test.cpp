// Camera clips through the video editor's road, end to end: our host program
// (tools/importer_host) drives the plug-in CorvanaImporter.so, which binds
// the real libCorMedia.so of the plug-in folder and renders under X. The
// clips are made once per run (ClipFixtures.DISABLED_Make, a CTest fixture)
// by synthcam, corv_sample and ffmpeg; the host's records, frames and audio
// are held against ffprobe, ffmpeg's decode and v360, and the library's own
// client (cormedia_client). The settings dialog is a stand-in program at the
// install location that answers what the test chose.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "importer_host/host_script.h"
#include "end_to_end.h"
#include "knifebase/Process.h"
#include "panorama_check.h"

namespace {

namespace fs = std::filesystem;
using importer_test::Floats;
using importer_test::Get;
using importer_test::ReadBytes;
using nlohmann::json;

const std::string kFixtures = IMPORTER_CLIP_FIXTURES;
const std::string kPluginDir = COR_PLUGIN_DIR;

// Two lenses of lens type 16 side by side, 640 x 320.
constexpr const char* kHeronOffset =
    "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";
constexpr int kWidth = 640, kHeight = 320;
// The host's ticks per frame at 30000/1001.
constexpr int64_t kTicksPerFrame2997 = 120'000'000'000LL / 30000 * 1001;

std::string Fixture(const std::string& name) { return kFixtures + "/" + name; }

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void RunOk(const std::vector<std::string>& argv) {
  const knife::ProcessResult r = knife::RunProcess(argv);
  ASSERT_TRUE(r.Succeeded()) << argv.front() << " " << (argv.size() > 1 ? argv[1] : "") << ": " << r.output;
}

// The fixtures, made once per run before every other test of the label.
TEST(ClipFixtures, DISABLED_Make) {
  fs::remove_all(kFixtures);
  fs::create_directories(kFixtures);
  // A Heron2 camera file at 29.97 fps with sound, and a camera photo of the
  // same lenses. 360 frames last 12.012 s, a whole number of milliseconds:
  // the library counts frames from the duration cut to milliseconds, which
  // at 29.97 fps loses the last frame of any other length (301 frames count
  // as 300).
  RunOk({SYNTHCAM, "--offset", kHeronOffset, "--out", Fixture("heron_frames"), "--frames", "360", "--fps", "30000/1001",
       "--corv", Fixture("heron.corv"), "--audio", "--camera", "Corvana Heron2", "--corp", Fixture("photo.corp")});
  // A rig turning about the vertical at 60 degrees a second, with its gyro
  // rates.
  RunOk({SYNTHCAM, "--offset", kHeronOffset, "--out", Fixture("turning_frames"), "--frames", "30", "--rotate",
       "0,0,1,60", "--corv", Fixture("turning.corv"), "--camera", "Corvana Kestrel S"});
  fs::remove_all(Fixture("heron_frames"));
  fs::remove_all(Fixture("turning_frames"));
  // A 180-degree stereo Zephyr clip and a Quill clip at 120 fps.
  RunOk({CORV_SAMPLE, "video", Fixture("zephyr.corv"), "--seconds", "1", "--fps", "30000/1001", "--camera",
         "Corvana ZEPHYR", "--offset",
       "2_160.000_160.000_158.000_0.000_0.000_0.000_480.000_160.000_158.000_0.000_0.000_0.000_640_320_1056", "--meta",
       "zephyr_status_mode=01000000"});
  RunOk({CORV_SAMPLE, "video", Fixture("quill120.corv"), "--seconds", "1", "--fps", "120", "--camera", "Corvana Quill",
       "--single-lens", "--lens", "320", "--offset", "1_160.000_160.000_158.000_0.000_0.000_0.000_320_320_30"});
  // A plain MP4 under three names, and a file that is no clip at all.
  RunOk({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1",
       "-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "mp4", Fixture("clip.MP4")});
  fs::copy_file(Fixture("clip.MP4"), Fixture("clip.Mp4"));
  fs::copy_file(Fixture("clip.MP4"), Fixture("clip"));
  std::ofstream(Fixture("junk.mp4")) << "not a clip";
}

// The fixture programs take a frame rate as a whole number or a fraction
// and refuse anything else as a bad argument.
TEST(FixturePrograms, FrameRatesWholeOrFractional) {
  struct Case {
    std::vector<std::string> argv;
    int exitCode;
  };
  const std::string out = (fs::temp_directory_path() / ("importer_clips_rates_" + std::to_string(getpid()))).string();
  const Case cases[] = {
      {{CORV_SAMPLE, "video", out + ".corv", "--fps", "30/0"}, 2},
      {{CORV_SAMPLE, "video", out + ".corv", "--fps", "241"}, 2},
      {{CORV_SAMPLE, "video", out + ".corv", "--fps", "30000/1001x"}, 2},
      {{CORV_SAMPLE, "video", out + ".corv", "--fps", "1/2"}, 2},
      {{SYNTHCAM, "--offset", kHeronOffset, "--out", out, "--fps", "0/1"}, 2},
      {{SYNTHCAM, "--offset", kHeronOffset, "--out", out, "--fps", "30000/"}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(knife::RunProcess(c.argv).exitCode, c.exitCode) << c.argv.back();
  EXPECT_FALSE(fs::exists(out + ".corv"));
  fs::remove_all(out);
}

class ImporterClips : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(Fixture("heron.corv"))) << "the fixtures are made by ClipFixtures.DISABLED_Make";
    dir_ = importer_test::MakeTestFolder("importer_clips_", kPluginDir);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // importer_host with these options against the plug-in and a clip.
  knife::ProcessResult Host(std::vector<std::string> options, const std::string& clip) {
    options.insert(options.begin(), IMPORTER_HOST);
    options.push_back(IMPORTER_PLUGIN);
    options.push_back(clip);
    return knife::RunProcess(options);
  }
  std::map<std::string, std::string> HostValues(const std::vector<std::string>& options, const std::string& clip,
                                                std::string* output = nullptr) {
    const knife::ProcessResult r = Host(options, clip);
    const auto values = importer_host::ReadScriptOutput(r.output);
    EXPECT_TRUE(r.started && r.exitCode == importer_test::ExpectedHostExit(values)) << r.exitCode << "\n" << r.output;
    if (output) *output = r.output;
    return values;
  }

  fs::path dir_;
};

// ---- the table and open

TEST_F(ImporterClips, FileFormatsAreTheTwoOfTheTable) {
  const auto v = HostValues({"--selectors", "0,14,1"}, Fixture("heron.corv"));
  struct Row {
    const char* fileType;
    const char* name;
    const char* extensions;
  };
  const Row rows[] = {{"1668248182", "Corvana Video File", "corv,mp4"}, {"1668248176", "Corvana Image File", "corp"}};
  for (int i = 0; i < 2; ++i) {
    const std::string k = "GetIndFormat_14[" + std::to_string(i) + "].";
    EXPECT_EQ(Get(v, k + "result"), "0");
    EXPECT_EQ(Get(v, k + "file_type"), rows[i].fileType);
    EXPECT_EQ(Get(v, k + "flags"), "0");
    EXPECT_EQ(Get(v, k + "format_name"), rows[i].name);
    EXPECT_EQ(Get(v, k + "short_name"), std::string(rows[i].name).substr(0, 31));
    EXPECT_EQ(Get(v, k + "extensions"), rows[i].extensions);
    EXPECT_EQ(Get(v, k + "guard_intact"), "1");
  }
  EXPECT_EQ(Get(v, "GetIndFormat_14[2].result"), "301");
}

struct OpenCase {
  const char* file;
  const char* open;  // the open selector's answer
  const char* pixelFormat;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.file; }

class OpenTable : public ImporterClips, public ::testing::WithParamInterface<OpenCase> {};

// A plain MP4 named .mp4 or .MP4 and a file that cannot be read are refused
// with 2, leaving no private record; the same plain MP4 as .Mp4 skips the
// test and opens; a name without an extension is refused. The host never
// crashes.
TEST_P(OpenTable, AnswersByNameAndContent) {
  const auto v = HostValues({"--selectors", "0,39,37,27,1"}, Fixture(GetParam().file));
  EXPECT_EQ(Get(v, "OpenFile_39.result"), GetParam().open);
  EXPECT_EQ(Get(v, "OpenFile_39.guard_intact"), "1");
  if (std::string(GetParam().open) == "0")
    EXPECT_EQ(Get(v, "GetIndPixelFormat_27.pixel_format"), GetParam().pixelFormat);
  else
    EXPECT_EQ(Get(v, "OpenFile_39.private_data"), "0");
  EXPECT_EQ(Get(v, "GetIndPixelFormat_27[1].result"), "301");
  EXPECT_EQ(Get(v, "Shutdown_1.result"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Clips, OpenTable,
    ::testing::Values(OpenCase{"heron.corv", "0", "842102361"}, OpenCase{"photo.corp", "0", "1634887522"},
                      OpenCase{"zephyr.corv", "0", "842102361"}, OpenCase{"clip.MP4", "2", "842102361"},
                      OpenCase{"clip.Mp4", "0", "842102361"}, OpenCase{"clip", "2", "842102361"},
                      OpenCase{"junk.mp4", "2", "842102361"}),
    [](const ::testing::TestParamInfo<OpenCase>& info) {
      std::string name = info.param.file;
      for (char& c : name)
        if (c == '.') c = '_';
      return name;
    });

// The plain MP4 opened as clip.Mp4 is a video of its own size.
TEST_F(ImporterClips, PlainMp4UnderAnotherCaseIsAVideo) {
  const auto v = HostValues({"--selectors", "0,39,37,1"}, Fixture("clip.Mp4"));
  EXPECT_EQ(Get(v, "GetInfo_37.result"), "0");
  EXPECT_EQ(Get(v, "GetInfo_37.width"), "320");
  EXPECT_EQ(Get(v, "GetInfo_37.height"), "240");
  EXPECT_EQ(Get(v, "GetInfo_37.rate_scale"), "25");
}

// A host path with the long-path prefix and one without name the same file.
TEST_F(ImporterClips, LongPathPrefixIsDroppedOnlyWhenPresent) {
  const std::vector<std::string> script = {"--selectors", "0,39,37,1"};
  const auto plain = HostValues(script, Fixture("heron.corv"));
  std::vector<std::string> prefixed = script;
  prefixed.insert(prefixed.end(), {"--path-prefix", "\\\\?\\"});
  const auto withPrefix = HostValues(prefixed, Fixture("heron.corv"));
  for (const char* key : {"OpenFile_39.result", "GetInfo_37.result", "GetInfo_37.width", "GetInfo_37.height",
                          "GetInfo_37.video_duration", "GetInfo_37.audio_duration"}) {
    EXPECT_EQ(Get(plain, key), Get(withPrefix, key)) << key;
  }
  EXPECT_EQ(Get(plain, "OpenFile_39.result"), "0");
  EXPECT_EQ(Get(plain, "GetInfo_37.width"), std::to_string(kWidth));
}

// ---- the information record

// ffprobe's view of a stream: its key=value lines.
std::map<std::string, std::string> Probe(const std::string& path, const std::string& stream) {
  const knife::ProcessResult r = knife::RunProcess(
      {"ffprobe", "-v", "error", "-select_streams", stream, "-show_streams", "-of", "default=noprint_wrappers=1", path});
  EXPECT_TRUE(r.Succeeded()) << r.output;
  return importer_host::ReadScriptOutput(r.output);
}

TEST_F(ImporterClips, HeronInformationMatchesFfprobe) {
  const auto v = HostValues({"--selectors", "0,39,37,1"}, Fixture("heron.corv"));
  const auto video = Probe(Fixture("heron.corv"), "v:0"), audio = Probe(Fixture("heron.corv"), "a:0");
  EXPECT_EQ(Get(v, "GetInfo_37.result"), "0");
  EXPECT_EQ(Get(v, "GetInfo_37.has_video"), "1");
  EXPECT_EQ(Get(v, "GetInfo_37.width"), Get(video, "width"));
  EXPECT_EQ(Get(v, "GetInfo_37.height"), Get(video, "height"));
  EXPECT_EQ(Get(video, "r_frame_rate"), "30000/1001");
  EXPECT_EQ(Get(v, "GetInfo_37.rate_scale"), "30000");
  EXPECT_EQ(Get(v, "GetInfo_37.rate_sample_size"), "1001");
  // Duration = frame count x sample size.
  EXPECT_EQ(Get(v, "GetInfo_37.video_duration"), std::to_string(std::stoll(Get(video, "nb_frames")) * 1001));
  EXPECT_EQ(Get(v, "GetInfo_37.has_audio"), "1");
  EXPECT_EQ(Get(v, "GetInfo_37.audio_channels"), Get(audio, "channels"));
  EXPECT_EQ(Get(v, "GetInfo_37.audio_sample_rate"), Get(audio, "sample_rate"));
  EXPECT_EQ(Get(v, "GetInfo_37.audio_sample_type"), "6");
  // The stream's own duration at 48 kHz (the coded frames of 1024 samples
  // less the encoder's priming and padding).
  EXPECT_EQ(Get(audio, "codec_name"), "aac");
  EXPECT_EQ(Get(audio, "time_base"), "1/48000");
  EXPECT_EQ(Get(v, "GetInfo_37.audio_duration"), Get(audio, "duration_ts"));
  // Equirectangular mono 360 x 180.
  EXPECT_EQ(Get(v, "GetInfo_37.vr_projection"), "1");
  EXPECT_EQ(Get(v, "GetInfo_37.vr_stereo_type"), "0");
  EXPECT_EQ(Get(v, "GetInfo_37.vr_horizontal_view"), "360");
  EXPECT_EQ(Get(v, "GetInfo_37.vr_vertical_view"), "180");
  EXPECT_EQ(Get(v, "GetInfo_37.byte31"), "0");
  EXPECT_EQ(Get(v, "GetInfo_37.alpha_type"), "5");
  EXPECT_EQ(Get(v, "GetInfo_37.access_modes"), "2");
  EXPECT_EQ(Get(v, "GetInfo_37.guard_intact"), "1");
}

TEST_F(ImporterClips, CameraPhotoIsAStillInBgra) {
  const std::string png = Path("photo.png");
  std::string output;
  const auto v = HostValues({"--selectors", "0,39,37,27,47,1", "--bgra", png}, Fixture("photo.corp"), &output);
  EXPECT_EQ(Get(v, "GetInfo_37.result"), "0");
  EXPECT_EQ(Get(v, "GetIndPixelFormat_27.pixel_format"), "1634887522");
  EXPECT_EQ(Get(v, "GetIndPixelFormat_27[1].result"), "301");
  EXPECT_EQ(Get(v, "GetInfo_37.rate_scale"), "1");
  EXPECT_EQ(Get(v, "GetInfo_37.rate_sample_size"), "1");
  EXPECT_EQ(Get(v, "GetInfo_37.video_duration"), "1");
  EXPECT_EQ(Get(v, "GetInfo_37.byte31"), "1");
  EXPECT_EQ(Get(v, "GetInfo_37.byte32"), "2");
  EXPECT_EQ(Get(v, "GetInfo_37.has_audio"), "0");
  EXPECT_EQ(Get(v, "GetSourceVideo_47[0].result"), "0");
  EXPECT_EQ(output.find("theFrame: "), std::string::npos) << "no frame line for a photo";
  // The picture the library renders for the photo, byte for byte.
  const std::string client = Path("client.png");
  RunOk({CORMEDIA_CLIENT, "--frame", "0", "--rgba", client, kPluginDir + "/libCorMedia.so", Fixture("photo.corp")});
  const cv::Mat ours = cv::imread(png, cv::IMREAD_UNCHANGED), theirs = cv::imread(client, cv::IMREAD_UNCHANGED);
  ASSERT_FALSE(ours.empty());
  ASSERT_EQ(ours.size(), theirs.size());
  ASSERT_EQ(ours.type(), theirs.type());
  EXPECT_EQ(cv::norm(ours, theirs, cv::NORM_INF), 0.0);
}

TEST_F(ImporterClips, ZephyrClipIsSideBySide180) {
  const auto v = HostValues({"--selectors", "0,39,37,1"}, Fixture("zephyr.corv"));
  EXPECT_EQ(Get(v, "GetInfo_37.result"), "0");
  // corv_sample's fractional rate.
  EXPECT_EQ(Get(Probe(Fixture("zephyr.corv"), "v:0"), "r_frame_rate"), "30000/1001");
  EXPECT_EQ(Get(v, "GetInfo_37.rate_scale"), "30000");
  EXPECT_EQ(Get(v, "GetInfo_37.rate_sample_size"), "1001");
  EXPECT_EQ(Get(v, "GetInfo_37.vr_stereo_type"), "2");
  EXPECT_EQ(Get(v, "GetInfo_37.vr_horizontal_view"), "180");
  EXPECT_EQ(Get(v, "GetInfo_37.vr_vertical_view"), "180");
  EXPECT_EQ(Get(v, "GetInfo_37.vr_projection"), "0");
}

// ---- frames

// The md5 column of ffmpeg's framemd5 of a file, one entry per frame.
std::vector<std::string> FrameMd5(const std::string& path) {
  const knife::ProcessResult r =
      knife::RunProcess({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "framemd5", "-"});
  EXPECT_TRUE(r.Succeeded()) << r.output;
  std::vector<std::string> md5;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t comma = line.find_last_of(',');
    if (comma != std::string::npos) md5.push_back(line.substr(comma + 2));
  }
  return md5;
}

// The luma plane of frame k of a 4:2:0 y4m file.
cv::Mat Y4mLuma(const std::string& path, int k, int w, int h) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  std::size_t at = text.find('\n');
  for (int i = 0; i <= k && at != std::string::npos; ++i) {
    at = text.find("FRAME\n", at);
    if (at == std::string::npos) return cv::Mat();
    at += 6;
    if (i == k) {
      if (at + std::size_t(w) * h > bytes.size()) return cv::Mat();
      return cv::Mat(h, w, CV_8UC1, const_cast<uint8_t*>(bytes.data() + at)).clone();
    }
    at += std::size_t(w) * h * 3 / 2;
  }
  return cv::Mat();
}

// Frames 1, 3 and 300 at 29.97 fps are asked at 33, 100 and 10010 ms; the
// host's planes hold exactly what the library renders at those times, and
// the panorama matches ffmpeg's v360 of the decoded frame.
TEST_F(ImporterClips, HeronFramesAtTheHostsTimes) {
  const std::string y4m = Path("host.y4m");
  std::string output;
  const auto v =
      HostValues({"--selectors", "0,39,37,27,47,1", "--frames", "1,3,300", "--yuv", y4m}, Fixture("heron.corv"), &output);
  const struct {
    int index;
    int ms;
  } frames[] = {{1, 33}, {3, 100}, {300, 10010}};
  for (const auto& f : frames) {
    EXPECT_EQ(Get(v, "GetSourceVideo_47[" + std::to_string(f.index) + "].result"), "0");
    const std::string line = "theFrame: " + std::to_string(f.index) + ", frame_time_ms: " + std::to_string(f.ms) +
                             ", inFrameTime: " + std::to_string(f.index * kTicksPerFrame2997) +
                             ", frameRate: " + std::to_string(kTicksPerFrame2997);
    EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
  }
  const std::vector<std::string> host = FrameMd5(y4m);
  ASSERT_EQ(host.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string client = Path("client_" + std::to_string(frames[i].ms) + ".y4m");
    RunOk({CORMEDIA_CLIENT, "--frame", std::to_string(frames[i].ms), "--yuv", client, kPluginDir + "/libCorMedia.so",
         Fixture("heron.corv")});
    const std::vector<std::string> theirs = FrameMd5(client);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(host[i], theirs[0]) << "frame at " << frames[i].ms << " ms";
  }
  // The still rig's frames all show the same scene: frame 1 against v360.
  const cv::Mat ours = Y4mLuma(y4m, 0, kWidth, kHeight);
  ASSERT_FALSE(ours.empty());
  const cormedia_test::V360Match match =
      cormedia_test::MatchV360(ours, Fixture("heron.corv"), 1, 16, 210.0, {{160.0, 160.0}, {480.0, 160.0}}, 160.0,
                               Path("v360"));
  ASSERT_TRUE(match.error.empty()) << match.error;
  std::cout << "frame at 33 ms against v360: shift " << match.shift << " columns, " << match.psnr << " dB\n";
  EXPECT_EQ(match.shift % (kWidth / 4), 0);
  EXPECT_GE(match.psnr, 28.0);
}

// The host's cache holds the frame: the answer is 0, nothing is rendered and
// no frame line is logged.
TEST_F(ImporterClips, CacheHitAnswersWithoutTheFrameLine) {
  const std::string y4m = Path("hit.y4m");
  std::string output;
  const auto v = HostValues({"--selectors", "0,39,37,27,47,1", "--frames", "5", "--cache-hit", "--yuv", y4m},
                            Fixture("heron.corv"), &output);
  EXPECT_EQ(Get(v, "GetSourceVideo_47[5].result"), "0");
  EXPECT_EQ(output.find("theFrame: "), std::string::npos) << output;
  const cv::Mat luma = Y4mLuma(y4m, 0, kWidth, kHeight);
  ASSERT_FALSE(luma.empty());
  EXPECT_EQ(cv::countNonZero(luma != 0x5A), 0) << "the host's own cached frame";
}

// ---- audio

// Three blocks of the older audio selector: from 0, then from -1 (where the
// first ended), then one that reaches past the clip's last sample: silence
// after it. Against ffmpeg's float decode of the same file.
TEST_F(ImporterClips, HeronAudioContinuesAndIsCutAtTheEnd) {
  const auto info = HostValues({"--selectors", "0,39,37,1"}, Fixture("heron.corv"));
  const int64_t total = std::stoll(Get(info, "GetInfo_37.audio_duration"));
  const int channels = std::stoi(Get(info, "GetInfo_37.audio_channels"));
  ASSERT_GT(total, 20000);
  ASSERT_EQ(channels, 2);
  const std::string out = Path("host.f32le");
  const int64_t lastStart = total - 1000;
  const auto v = HostValues({"--selectors", "0,39,37,25,1", "--audio",
                             "0,4096;-1,4096;" + std::to_string(lastStart) + ",2000", out},
                            Fixture("heron.corv"));
  for (int b = 0; b < 3; ++b) EXPECT_EQ(Get(v, "ImportAudio_25[" + std::to_string(b) + "].result"), "0");
  const std::string reference = Path("reference.f32le");
  RunOk({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", Fixture("heron.corv"), "-map", "0:a", "-f", "f32le", "-ac",
       "2", reference});
  const std::vector<float> got = Floats(out), want = Floats(reference);
  ASSERT_EQ(got.size(), std::size_t(4096 + 4096 + 2000) * channels);
  ASSERT_GE(want.size(), std::size_t(8192) * channels);
  double worst = 0.0;
  for (std::size_t i = 0; i < std::size_t(8192) * channels; ++i) worst = std::max(worst, double(std::fabs(got[i] - want[i])));
  // The last block: the clip's remaining 1000 samples (silence where the
  // decoder has none), then silence past the clip's end.
  const std::size_t base = std::size_t(8192) * channels;
  for (std::size_t i = 0; i < std::size_t(1000) * channels; ++i) {
    const std::size_t at = std::size_t(lastStart) * channels + i;
    const float expected = at < want.size() ? want[at] : 0.0f;
    worst = std::max(worst, double(std::fabs(got[base + i] - expected)));
  }
  EXPECT_LE(worst, 1e-6);
  int silent = 0;
  for (std::size_t i = std::size_t(1000) * channels; i < std::size_t(2000) * channels; ++i)
    silent += got[base + i] == 0.0f ? 1 : 0;
  EXPECT_EQ(silent, 1000 * channels) << "the request past the end fills the host's whole buffer";
}

// ---- settings

// The install folder of the settings tests: the real library of the plug-in
// folder and a stand-in ImporterMenu that, on its n-th start, keeps a copy of
// the share file it was given (seen-n.json) and answers with response-n.json
// when the test wrote one (a Cancel otherwise).
class SettingsDialog : public ImporterClips {
 protected:
  void SetUp() override {
    ImporterClips::SetUp();
    install_ = dir_ / "install";
    importer_test::MakeStandInDialog(install_, kPluginDir);
  }
  // The n-th dialog confirms with this Response.
  void Answer(int n, const json& response) {
    std::ofstream(install_ / ("response-" + std::to_string(n) + ".json")) << json{{"Response", response}}.dump();
  }
  static json Settings(int stabilization, const json& accessory) {
    return json{{"enable_stabilization", stabilization}, {"enable_directional", 0},
                {"enable_dynamic_stitching", 0},         {"enable_image_fusion", 0},
                {"enable_drone_flag", 0},                {"projection_layout", 2},
                {"accessory", accessory},                {"dewarp_type", 0}};
  }
  // The Request the n-th dialog was shown (the clip's settings then).
  json Seen(int n) const {
    std::ifstream in(install_ / ("seen-" + std::to_string(n) + ".json"));
    if (!in) return json();
    return json::parse(in, nullptr, false);
  }
  int Calls() const {
    std::ifstream in(install_ / "calls");
    int n = 0;
    in >> n;
    return n;
  }
  fs::path install_;
};

// Stabilisation switched off in the dialog changes the next frame: frames
// 0.3 s apart of the turning rig stand still before and move by the turn
// (18 degrees, 32 columns) after.
TEST_F(SettingsDialog, StabilisationOffTakesEffectAtTheNextFrame) {
  Answer(1, Settings(0, 0));
  const std::string y4m = Path("turning.y4m");
  const auto v = HostValues({"--selectors", "0,39,37,27,47,38,47,1", "--frames", "6,15", "--yuv", y4m},
                            Fixture("turning.corv"));
  EXPECT_EQ(Get(v, "GetPrefs_38[size].length"), "32");
  EXPECT_EQ(Get(v, "GetPrefs_38.result"), "0");
  EXPECT_EQ(Get(v, "GetPrefs_38.counter"), "1");
  EXPECT_EQ(Calls(), 1);
  std::vector<cv::Mat> f;
  for (int k = 0; k < 4; ++k) f.push_back(Y4mLuma(y4m, k, kWidth, kHeight));
  for (const cv::Mat& m : f) ASSERT_FALSE(m.empty());
  const double turn = 60.0 * 0.3 * kWidth / 360.0;
  const double before = cormedia_test::PanoramaShift(f[0], f[1]), after = cormedia_test::PanoramaShift(f[2], f[3]);
  std::cout << "shift over 0.3 s: stabilised " << before << " columns, unstabilised " << after << " columns\n";
  EXPECT_LT(std::fabs(before), turn / 5.0);
  EXPECT_NEAR(std::fabs(after), turn, 2.0);
}

// The answers as the clip keeps them (the Request the next dialog is shown):
// accessory 2.9 is taken as 2; a flag given as true, a missing key and a
// Cancel leave the settings as the confirmed answer made them.
TEST_F(SettingsDialog, AnswersAreNumbersOnlyAndACancelChangesNothing) {
  // A confirmed answer an earlier session left behind.
  fs::create_directories(dir_ / "home" / "corvana");
  std::ofstream(dir_ / "home" / "corvana" / "plugin.share") << json{{"Response", Settings(1, 4)}}.dump();
  // 1: Cancel. 2: accessory 2.9. 3: true for a flag. 4: a key missing.
  // 5: Cancel. 6: shows what is left.
  Answer(2, Settings(1, 2.9));
  json flag = Settings(1, 3);
  flag["enable_stabilization"] = true;
  Answer(3, flag);
  json missing = Settings(1, 1);
  missing.erase("projection_layout");
  Answer(4, missing);
  const auto v = HostValues({"--selectors", "0,39,37,38,38,38,38,38,38,1"}, Fixture("heron.corv"));
  EXPECT_EQ(Get(v, "GetPrefs_38.result"), "0");
  ASSERT_EQ(Calls(), 6);
  const auto accessory = [&](int n) {
    const json seen = Seen(n);
    return seen.is_object() && seen.contains("Request") ? seen["Request"].value("accessory", -1) : -1;
  };
  EXPECT_EQ(accessory(1), 0);
  EXPECT_EQ(accessory(2), 0) << "the answer left behind was not taken";
  EXPECT_EQ(accessory(3), 2) << "2.9 cut to 2";
  EXPECT_EQ(accessory(4), 2) << "true for a flag rejects the answer";
  EXPECT_EQ(accessory(5), 2) << "a missing key rejects the answer";
  EXPECT_EQ(accessory(6), 2) << "a Cancel changes nothing";
  EXPECT_EQ(ReadText((dir_ / "home" / "corvana" / "plugin.share").string()).find("Response"), std::string::npos);
}

// A Quill clip above 90 fps gets no dialog: nothing starts and the block's
// counter stays as it was.
TEST_F(SettingsDialog, ClipWithoutADialogNeverStartsTheProgram) {
  Answer(1, Settings(0, 0));
  const auto v = HostValues({"--selectors", "0,39,37,38,1"}, Fixture("quill120.corv"));
  EXPECT_EQ(Get(v, "OpenFile_39.result"), "0");
  EXPECT_EQ(Get(v, "GetInfo_37.rate_scale"), "120");
  EXPECT_EQ(Get(v, "GetPrefs_38[size].length"), "32");
  EXPECT_EQ(Get(v, "GetPrefs_38.result"), "0");
  EXPECT_EQ(Get(v, "GetPrefs_38.counter"), "0");
  EXPECT_EQ(Calls(), 0);
  EXPECT_FALSE(fs::exists(install_ / "seen-1.json"));
}

}  // namespace
