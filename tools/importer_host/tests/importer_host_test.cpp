// The importer_host program: its selector script against the plug-in and
// the stand-in of libCorMedia.so, read back from its key=value lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "importer_host/host_script.h"
#include "importer_host/importer_host.h"
#include "knifebase/AsideFile.h"
#include "knifebase/Process.h"

namespace {

namespace fs = std::filesystem;

// The tests read this map with at(), which throws for a missing key, so a line the program did not
// print fails the test.
std::map<std::string, std::string> Values(const std::string& output) { return importer_host::ReadScriptOutput(output); }

// Runs the built program as a child process. The environment set in SetUp reaches it by
// inheritance, so a test that wants another setting must change it before the run.
class ImporterHostProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process number and test name together keep tests that run at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("importer_host_" + std::to_string(getpid()) + "_" + info->name());
    // Clears what an earlier process with the same number may have left, such as an old log.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    log_ = (dir_ / "hub.log").string();
    setenv("COR_HUB_DOUBLE_LOG", log_.c_str(), 1);
    setenv("CORVANA_INSTALL_LOCATION", (std::string(HUB_DOUBLE_DIR) + "/full/").c_str(), 1);
    // The settings selector's share file stays in the test's folder.
    setenv("HOME", dir_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Takes the arguments by value, because the program's path is put in front of them before the
  // start.
  knife::ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), IMPORTER_HOST);
    return knife::RunProcess(args);
  }
  // A log that was not written reads as an empty string.
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  std::string log_;
};

TEST_F(ImporterHostProgram, DefaultScriptRunsEverySelector) {
  const knife::ProcessResult run = Run({IMPORTER_PLUGIN, (dir_ / "clip.corv").string()});
  ASSERT_TRUE(run.Succeeded()) << run.output;
  const auto v = Values(run.output);
  EXPECT_EQ(v.at("Init_0.result"), "0");
  EXPECT_EQ(v.at("Init_0.can_save"), "1");
  EXPECT_EQ(v.at("Init_0.priority"), "100");
  EXPECT_EQ(v.at("Init_0.avoid_audio_conform"), "1");
  EXPECT_EQ(v.at("Init_0.guard_intact"), "1");
  // These lines are checked for presence alone. Results that this test fixes are compared
  // separately.
  for (const char* key : {"GetIndFormat_14[0].result", "GetIndFormat_14[2].result", "OpenFile_39.result",
                          "GetInfo_37.result", "GetIndPixelFormat_27.result", "GetSourceVideo_47[0].result",
                          "ImportAudio_25[0].result", "GetPrefs_38[size].result", "DataRateAnalysis_13[size].result",
                          "CalcSize_42.result", "PreferredFrameSize_45[0].result", "PreferredFrameSize_45[1].result",
                          "GetTimeInfo_52.result", "QuietFile_8.result", "CloseFile_9.result", "Shutdown_1.result"})
    EXPECT_EQ(v.count(key), 1u) << key;
  EXPECT_EQ(v.at("QuietFile_8.result"), "0");
  EXPECT_EQ(v.at("CloseFile_9.result"), "0");
  EXPECT_EQ(v.at("Shutdown_1.result"), "0");
  // The hub was made once and deleted once.
  const std::string log = Log();
  // Each searched text spans several log lines, so it pins their order and that nothing was logged
  // between them.
  EXPECT_NE(log.find("mediaSourceAllocator\ninitialize\n"), std::string::npos) << log;
  EXPECT_NE(log.find("mediaSourceDeleter\nfinalize\n~hub\n"), std::string::npos) << log;
}

// Runs a list of its own with an older interface version, including a selector number the plug-in
// does not support.
TEST_F(ImporterHostProgram, SelectorListAndInterfaceVersion) {
  const knife::ProcessResult run = Run({"--selectors", "0,36,54,23,1", "--interface-version", "5", IMPORTER_PLUGIN,
                                        (dir_ / "clip.corv").string()});
  ASSERT_TRUE(run.Succeeded()) << run.output;
  const auto v = Values(run.output);
  // The expected text is the 32-bit pattern 0xEEEEEEEE read as a signed number, -286331154, where
  // the default run finds 1.
  EXPECT_EQ(v.at("Init_0.avoid_audio_conform"), std::to_string(static_cast<int32_t>(0xEEEEEEEEu)));
  EXPECT_EQ(v.at("InterfaceLevel_36.result"), "101");
  // An unsupported selector is answered with 3, yet the run above counts as succeeded: such an
  // answer is no refusal of the clip.
  EXPECT_EQ(v.at("Selector_54.result"), "3");
  EXPECT_EQ(v.at("Reserved23_23.result"), "0");
  EXPECT_EQ(v.at("Reserved23_23.untouched"), "1");
  EXPECT_EQ(v.at("Shutdown_1.result"), "0");
}

// The list holds just the start selector and leaves out 1, the shutdown.
TEST_F(ImporterHostProgram, EndsCleanlyWithoutShutdown) {
  // The hub stays; neither the plug-in's exit nor the host's deletes it.
  const knife::ProcessResult run = Run({"--selectors", "0", IMPORTER_PLUGIN, "clip.corv"});
  ASSERT_TRUE(run.Succeeded()) << run.output;
  EXPECT_EQ(Values(run.output).at("Init_0.result"), "0");
  EXPECT_EQ(Log().find("mediaSourceDeleter"), std::string::npos);
}

TEST_F(ImporterHostProgram, NoLibraryAnswers99ToInitialise) {
  // Replaces the folder set in SetUp with one that does not exist. It must come before Run, since
  // the child takes its environment at its start.
  setenv("CORVANA_INSTALL_LOCATION", (dir_ / "nothing").c_str(), 1);
  const knife::ProcessResult run = Run({"--selectors", "0,1", IMPORTER_PLUGIN, "clip.corv"});
  ASSERT_TRUE(run.started);
  // `started` is asserted instead of success, because a failing exit code is the expected outcome
  // here.
  EXPECT_EQ(run.exitCode, 1) << run.output;
  const auto v = Values(run.output);
  EXPECT_EQ(v.at("Init_0.result"), "99");
  EXPECT_EQ(v.at("Init_0.can_save"), std::to_string(static_cast<int32_t>(0xEEEEEEEEu)));
  // The shutdown line shows that the script went on after the failed start.
  EXPECT_EQ(v.at("Shutdown_1.result"), "0");
}

// Opened in binary mode, so sizes and offsets can be compared byte for byte. A file that cannot be
// opened gives an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The frame and audio outputs, against an importer of the tests' own.
TEST_F(ImporterHostProgram, YuvFramesAndAudioAreWrittenAsAsked) {
  // Three frames that do not follow each other and two separate audio blocks, so an output that
  // ignored the requested positions would differ.
  const fs::path y4m = dir_ / "out.y4m", f32 = dir_ / "out.f32le";
  const knife::ProcessResult run =
      Run({"--selectors", "0,39,37,27,47,25,1", "--frames", "0,2,9", "--yuv", y4m.string(), "--audio", "0,4;10,3",
           f32.string(), FAKE_PLUGIN, (dir_ / "clip.corv").string()});
  ASSERT_TRUE(run.Succeeded()) << run.output;
  const auto v = Values(run.output);
  // Written as a literal rather than by the interface header's constant, which the fake importer
  // uses itself, so a change of that constant would show here.
  EXPECT_EQ(v.at("GetIndPixelFormat_27.pixel_format"), std::to_string(0x32317659));
  EXPECT_EQ(v.at("GetSourceVideo_47[9].size"), "64x32");
  const std::string header = "YUV4MPEG2 W64 H32 F30000:1001 Ip A1:1 C420jpeg\n";
  // One 4:2:0 frame: 64 * 32 = 2048 luma bytes and two chroma planes of 32 * 16 = 512, together
  // 3072.
  const std::size_t frame = 64 * 32 + 2 * 32 * 16;
  const std::string bytes = ReadAll(y4m);
  // Each frame is preceded by the six bytes of "FRAME" and a line feed, so it takes 3078 bytes.
  // The assertion ends the test on a wrong size, which keeps the indexing below within the string.
  ASSERT_EQ(bytes.size(), header.size() + 3 * (6 + frame));
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  const int luma[] = {0, 2, 9};
  for (int i = 0; i < 3; ++i) {
    const std::size_t at = header.size() + static_cast<std::size_t>(i) * (6 + frame);
    EXPECT_EQ(bytes.substr(at, 6), "FRAME\n");
    EXPECT_EQ(bytes[at + 6], static_cast<char>(luma[i]));
    // The first byte after the luma plane belongs to U, and the frame's last byte to V. Checking
    // these two places shows the order of the planes as well as their values.
    EXPECT_EQ(static_cast<uint8_t>(bytes[at + 6 + 64 * 32]), 100);
    EXPECT_EQ(static_cast<uint8_t>(bytes[at + 6 + frame - 1]), 200);
  }
  // An independent reader agrees on the stream.
  const knife::ProcessResult probe = knife::RunProcess(
      {"ffprobe", "-v", "error", "-count_frames", "-show_entries", "stream=width,height,nb_read_frames", "-of",
       "default=noprint_wrappers=1", y4m.string()});
  // Checked only when ffprobe could be started and succeeded, so the test does not depend on its
  // being installed.
  if (probe.started && probe.Succeeded()) {
    EXPECT_NE(probe.output.find("width=64"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("nb_read_frames=3"), std::string::npos) << probe.output;
  }
  const std::string samples = ReadAll(f32);
  // Channels are interleaved, and the second block follows the first with no gap: four pairs from
  // sample 0, then three from sample 10, 14 floats in all.
  const float expected[] = {0, 1000, 1, 1001, 2, 1002, 3, 1003, 10, 1010, 11, 1011, 12, 1012};
  ASSERT_EQ(samples.size(), sizeof(expected));
  // Comparing bytes is exact here, because small whole numbers have an exact float representation.
  EXPECT_EQ(std::memcmp(samples.data(), expected, sizeof(expected)), 0);
}

TEST_F(ImporterHostProgram, BgraFramesAreWrittenAsPng) {
  const fs::path png = dir_ / "still.png";
  // The fake importer answers BGRA for the photo file type alone, and the .corp name of the clip
  // is what sets this run apart from the video one.
  const knife::ProcessResult run = Run({"--selectors", "0,39,37,27,47,1", "--frames", "0,3", "--bgra", png.string(),
                                        FAKE_PLUGIN, (dir_ / "photo.corp").string()});
  ASSERT_TRUE(run.Succeeded()) << run.output;
  for (int index : {0, 3}) {
    // Two frames were asked for, so each file name carries its frame index before the extension.
    // Reading unchanged keeps the fourth channel, which the type check needs.
    const cv::Mat picture = cv::imread((dir_ / ("still-" + std::to_string(index) + ".png")).string(),
                                       cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(picture.empty()) << index;
    EXPECT_EQ(picture.type(), CV_8UC4);
    EXPECT_EQ(picture.size(), cv::Size(64, 32));
    // countNonZero takes a single channel, so the picture is viewed as one channel of 64 * 32 * 4
    // = 8192 values. Comparing with the index then counts the bytes that differ, alpha included.
    EXPECT_EQ(cv::countNonZero(picture.reshape(1) != index), 0) << index;
  }
}

// A frame written over an older picture replaces it by a rename (a second
// name of the older file still reads the older bytes) and leaves nothing
// beside it.
TEST_F(ImporterHostProgram, ABgraFrameIsWrittenAsideAndRenamed) {
  const fs::path png = dir_ / "still.png";
  const std::string older = "an older picture";
  std::ofstream(png, std::ios::binary) << older;
  // Both names now refer to the same file. Writing into it would change the bytes seen through
  // either name, while a rename over still.png leaves this one with the old contents.
  fs::create_hard_link(png, dir_ / "older.png");
  const knife::ProcessResult run = Run({"--selectors", "0,39,37,27,47,1", "--frames", "2", "--bgra", png.string(),
                                        FAKE_PLUGIN, (dir_ / "photo.corp").string()});
  ASSERT_TRUE(run.Succeeded()) << run.output;
  EXPECT_EQ(ReadAll(dir_ / "older.png"), older);
  // With a single frame the output keeps the name it was given, without an index.
  const cv::Mat picture = cv::imread(png.string(), cv::IMREAD_UNCHANGED);
  ASSERT_FALSE(picture.empty());
  EXPECT_EQ(cv::countNonZero(picture.reshape(1) != 2), 0);
  EXPECT_TRUE(knife::AsidesOf(png.string()).empty());
}

// A plug-in that fails its start (no install location: Init answers 99) or
// refuses the clip (a missing file: OpenFile answers 2) ends the host with
// 1, the plug-in's code on standard error; the script's lines are printed
// as before.
TEST_F(ImporterHostProgram, APlugInThatRefusesEndsTheHostWithOne) {
  struct Case {
    const char* what;
    std::string install;  // the plug-in's library folder
    const char* selectors;
    std::string message;
  };
  const std::string missing = (dir_ / "missing.corv").string();
  // The first case fails at the start selector, as its library folder does not exist. The second
  // uses the plug-in's own folder, so the start succeeds and the missing clip is refused at
  // selector 39.
  const std::vector<Case> cases = {
      {"no install location", (dir_ / "nothing").string(), "0,1",
       missing + ": the plug-in failed its start: Init_0 answered 99"},
      {"a missing clip", fs::path(IMPORTER_PLUGIN).parent_path().string() + "/", "0,39,1",
       missing + ": the plug-in refused the clip: OpenFile_39 answered 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew for each case, over the value from SetUp and from the case before.
    setenv("CORVANA_INSTALL_LOCATION", c.install.c_str(), 1);
    // Standard error joined to the output.
    const knife::ProcessResult run = knife::RunProcess(
        {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", IMPORTER_HOST, "--selectors", c.selectors, IMPORTER_PLUGIN, missing});
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(Values(run.output).count("Shutdown_1.result"), 1u) << run.output;
  }
  // A clip the plug-in opens still ends with 0.
  setenv("CORVANA_INSTALL_LOCATION", (std::string(HUB_DOUBLE_DIR) + "/full/").c_str(), 1);
  // SetUp's install folder is restored first. This run shows that exit code 1 above comes from the
  // refusal and not from the short selector list.
  const knife::ProcessResult opened = Run({"--selectors", "0,39,1", FAKE_PLUGIN, (dir_ / "clip.corv").string()});
  EXPECT_TRUE(opened.Succeeded()) << opened.output;
}

// A frame asked for an output file that the plug-in does not deliver (its
// frame creation refused: the plug-in answers 6), or delivers in the other
// kind of format, ends the host with 1, standard error naming the file and
// why; the script's lines are printed as before and no file is written.
TEST_F(ImporterHostProgram, AFrameNotWrittenToItsOutputEndsTheHostWithOne) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string clip;
    std::string out;
    std::string message;
  };
  const std::string png = (dir_ / "frame.png").string(), y4m = (dir_ / "frames.y4m").string();
  // The first two cases make the host refuse the frame. The third creates the frame, but a .corv
  // clip yields YUV, which a PNG output cannot take.
  const std::vector<Case> cases = {
      {"a BGRA frame refused", {"--bgra", png, "--create-fails"}, "photo.corp", png,
       png + ": frame 2 not written: GetSourceVideo_47[2] answered 6"},
      {"a YUV frame refused", {"--yuv", y4m, "--create-fails"}, "clip.corv", y4m,
       y4m + ": frame 2 not written: GetSourceVideo_47[2] answered 6"},
      {"a YUV frame for a BGRA output", {"--bgra", png}, "clip.corv", png,
       png + ": frame 2 is no BGRA frame (pixel format " + std::to_string(importer_api::kPixelFormatYuv420Planar) +
           ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The shell joins standard error to the output. $0 is the program and $@ its arguments, passed
    // on unsplit; exec replaces the shell, so the exit code is the program's own.
    std::vector<std::string> args = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", IMPORTER_HOST, "--selectors",
                                     "0,39,37,27,47,1", "--frames", "2"};
    // The case's options go in before the two paths, which are added last in the order plug-in,
    // clip.
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(FAKE_PLUGIN);
    args.push_back((dir_ / c.clip).string());
    const knife::ProcessResult run = knife::RunProcess(args);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(Values(run.output).count("Shutdown_1.result"), 1u) << run.output;
    EXPECT_FALSE(fs::exists(c.out));
  }
}

TEST_F(ImporterHostProgram, CacheHitServesTheHostsOwnFrame) {
  const fs::path y4m = dir_ / "hit.y4m";
  const knife::ProcessResult run = Run({"--selectors", "0,39,37,27,47,1", "--frames", "4", "--cache-hit", "--yuv",
                                        y4m.string(), FAKE_PLUGIN, (dir_ / "clip.corv").string()});
  ASSERT_TRUE(run.Succeeded()) << run.output;
  const std::string bytes = ReadAll(y4m);
  const std::size_t at = bytes.find("FRAME\n");
  ASSERT_NE(at, std::string::npos);
  // The fake importer would have painted luma 4 for frame 4. Finding 0x5A instead shows that the
  // host's cached frame was written.
  EXPECT_EQ(static_cast<uint8_t>(bytes[at + 6]), 0x5A);
}

struct ExitCase {
  std::vector<std::string> args;
  int exitCode;
};

TEST_F(ImporterHostProgram, ExitCodes) {
  const std::string plugin = IMPORTER_PLUGIN;
  // In the --audio case the plug-in path is taken as the option's output file. That leaves one
  // positional argument, hence 2. A plug-in that does not exist passes the argument check and
  // fails at loading, hence 1.
  const std::vector<ExitCase> cases = {
      {{"--help"}, 0},
      {{plugin}, 2},
      {{"--selectors", "0,x", plugin, "clip.corv"}, 2},
      {{"--audio", "0,10", plugin, "clip.corv"}, 2},
      {{"--yuv", "a.y4m", "--bgra", "a.png", plugin, "clip.corv"}, 2},
      {{(dir_ / "missing.so").string(), "clip.corv"}, 1},
  };
  for (const ExitCase& c : cases) {
    const knife::ProcessResult run = Run(c.args);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.front();
  }
}

// ---- the host's suites, in-process

using importer_host::ImporterHost;
using namespace importer_api;

// Reaches the suites as a plug-in does, through the pointer at byte 12 of the standard parameters.
// It goes by ImporterHost::Current(), so a host must have been constructed first. A refused name
// or version gives null.
template <typename Suite>
const Suite* Acquire(const char* name, int32_t version) {
  const void* suite = nullptr;
  auto* suites = *reinterpret_cast<HostSuites* const*>(static_cast<char*>(ImporterHost::Current()->stdParams()) + 12);
  if (suites->utilFuncs->getBasicSuite()->acquireSuite(name, version, &suite) != 0) return nullptr;
  return static_cast<const Suite*>(suite);
}

TEST(HostSuites, TimeSuiteGivesWholeTicksPerFrame) {
  ImporterHost host;
  const auto* time = Acquire<TimeSuite>(kTimeSuite, kTimeSuiteVersion);
  ASSERT_NE(time, nullptr);
  int64_t perSecond = 0;
  ASSERT_EQ(time->getTicksPerSecond(&perSecond), 0);
  // 120000 is the least common multiple of 24000, 30000 and 60000, so a frame at each rate below
  // lasts a whole number of ticks.
  EXPECT_EQ(perSecond % 120000, 0);
  struct Rate {
    int32_t code;
    int64_t num, den;
  };
  for (const Rate& r : {Rate{kRate2997, 30000, 1001}, Rate{kRate5994, 60000, 1001}, Rate{kRate23976, 24000, 1001}}) {
    int64_t perFrame = 0;
    ASSERT_EQ(time->getTicksPerFrame(r.code, &perFrame), 0) << r.code;
    // Cross-multiplied to stay in whole numbers. With 120000 ticks a second a frame at 30000/1001
    // lasts 4004 ticks, and 4004 * 30000 equals 120000 * 1001.
    EXPECT_EQ(perFrame * r.num, perSecond * r.den) << r.code;
  }
  int64_t unused = 0;
  // An unknown rate code is answered with an error.
  EXPECT_NE(time->getTicksPerFrame(99, &unused), 0);
  EXPECT_EQ(Acquire<TimeSuite>(kTimeSuite, 2), nullptr);  // another version
  // The refused request for version 2 is not counted, so the count stays at 1.
  EXPECT_EQ(host.Acquired(kTimeSuite), 1);
}

TEST(HostSuites, FramesInHostMemory) {
  ImporterHost host;
  const auto* creator = Acquire<FrameCreatorSuite>(kFrameCreatorSuite, kFrameCreatorSuiteVersion);
  const auto* planes = Acquire<FramePlanesSuite>(kFramePlanesSuite, kFramePlanesSuiteVersion);
  const auto* pixels = Acquire<FramePixelSuite>(kFramePixelSuite, kFramePixelSuiteVersion);
  ASSERT_TRUE(creator && planes && pixels);
  // Both sides are odd on purpose: chroma sizes must round up to 33 x 17, where rounding down
  // would give 32 x 16 and lose the last column and row.
  const FrameRect rect = MakeFrameRect(0, 0, 65, 33);
  FrameHandle yuv = nullptr, bgra = nullptr;
  ASSERT_EQ(creator->createFrame(&yuv, kAccessReadWrite, kPixelFormatYuv420Planar, &rect), 0);
  char *y = nullptr, *u = nullptr, *v = nullptr;
  int32_t yRow = 0, uRow = 0, vRow = 0;
  ASSERT_EQ(planes->getYuvPlanes(yuv, kAccessReadWrite, &y, &yRow, &u, &uRow, &v, &vRow), 0);
  EXPECT_EQ(yRow, 65);
  EXPECT_EQ(uRow, 33);
  EXPECT_EQ(vRow, 33);
  // The planes lie one behind the other without gaps: 2145 bytes of Y, then 561 each of U and V,
  // 3267 in all.
  EXPECT_EQ(u - y, 65 * 33);
  EXPECT_EQ(v - u, 33 * 17);
  EXPECT_EQ(host.FrameOf(yuv)->bytes.size(), std::size_t{65 * 33 + 2 * 33 * 17});
  ASSERT_EQ(creator->createFrame(&bgra, kAccessReadWrite, kPixelFormatBgra, &rect), 0);
  char* p = nullptr;
  ASSERT_EQ(pixels->getPixels(bgra, kAccessReadWrite, &p), 0);
  // The pointer handed out is the frame's own memory, not a copy, so what a plug-in writes there
  // is what the host later reads.
  EXPECT_EQ(p, reinterpret_cast<char*>(host.FrameOf(bgra)->bytes.data()));
  EXPECT_EQ(host.FrameOf(bgra)->bytes.size(), std::size_t{65 * 33 * 4});
  // A BGRA frame has no planes to give, so the request must fail.
  EXPECT_NE(planes->getYuvPlanes(bgra, kAccessReadWrite, &y, &yRow, &u, &uRow, &v, &vRow), 0);
  EXPECT_EQ(host.FramesCreated(), 2);
}

TEST(HostSuites, FrameCacheMissesUnlessToldToHit) {
  const FrameFormat format{16, 8, kPixelFormatBgra};
  // A fresh host for each setting, so the request count below starts from zero both times.
  for (bool hit : {false, true}) {
    importer_host::HostOptions options;
    options.cacheHit = hit;
    ImporterHost host(options);
    const auto* cache = Acquire<FrameCacheSuite>(kFrameCacheSuite, kFrameCacheSuiteVersion);
    ASSERT_NE(cache, nullptr);
    FrameHandle frame = nullptr;
    const int32_t result = cache->getFrame(7, 0, 3, 1, &format, &frame, nullptr, 0);
    EXPECT_EQ(result == 0, hit);
    // On a miss the handle must stay null, so a caller cannot mistake it for a frame.
    EXPECT_EQ(frame != nullptr, hit);
    if (hit) {
      EXPECT_EQ(host.FrameOf(frame)->bytes.size(), std::size_t{16 * 8 * 4});
    }
    // Requests are counted whether they hit or miss.
    EXPECT_EQ(host.CacheRequests(), 1);
  }
}

TEST(HostSuites, MemoryFunctionsCountWhatTheyHandOut) {
  ImporterHost host;
  auto* suites = *reinterpret_cast<HostSuites* const*>(static_cast<char*>(host.stdParams()) + 12);
  MemoryFuncs* mem = suites->memFuncs;
  Handle a = mem->newHandle(100);
  // One handle comes through the plug-in's function table and one straight from the host; both
  // enter the same count.
  Handle b = host.NewHandle(10);
  ASSERT_TRUE(a && *a && b && *b);
  // Index 9 is the last of the ten bytes, so this checks that the block is zeroed up to its end.
  EXPECT_EQ((*b)[9], 0);
  EXPECT_EQ(host.HandlesLive(), 2);
  mem->disposeHandle(a);
  mem->disposeHandle(a);  // twice: counted, never freed again
  // The second disposal lowers neither the live count nor raises the disposed one; it shows up
  // among the bad disposals alone.
  EXPECT_EQ(host.HandlesLive(), 1);
  EXPECT_EQ(host.HandlesDisposed(), 1);
  EXPECT_EQ(host.BadDisposals(), 1);
  char* p = mem->newPtr(8);
  ASSERT_NE(p, nullptr);
  mem->disposePtr(p);
  // Still 1 from the handle above: a pointer released properly adds no bad disposal.
  EXPECT_EQ(host.BadDisposals(), 1);
}

}  // namespace
