// The output writer: the settings the configuration gives, and files written
// from generated frames, read back by ffprobe.
#include "exporter/util/VideoWriter.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "av_toolbox/frame_util.h"
#include "exporter_testing/MediaFiles.h"
#include "knifebase/AsideFile.h"

namespace cor {
namespace {

namespace fs = std::filesystem;
using testing_support::Ffprobe;
using testing_support::ScratchDir;
using K = InputSettingKey;

// With a time base of one frame, a video pts is simply the frame number.
constexpr AVRational kVideoTb{1, 30};
constexpr AVRational kRate{30, 1};
// One tick is one sample, so audio frame i starts at pts i * 1024.
constexpr AVRational kAudioTb{1, 48000};

// Tests that need other values change the returned object before they build a writer on it. The
// 320 x 160 here has to match the pictures VideoFrame makes.
std::shared_ptr<ExporterInfo> Config(const std::string& dest) {
  auto info = std::make_shared<ExporterInfo>();
  info->destFile = dest;
  info->width = 320;
  info->height = 160;
  info->bitrate = 2000000;
  info->fps = 30;
  info->softwareEncoder = true;
  return info;
}

// An NV12 frame: a gradient that moves with the frame number, or noise.
std::shared_ptr<MediaSample> VideoFrame(int i, bool noise = false) {
  auto f = NewVideoFrame(320, 160, AV_PIX_FMT_NV12, 32);
  // The generator is static and has a fixed seed: successive noise frames differ from each other,
  // yet each run of the program draws the same sequence.
  static std::mt19937 rng(7);
  // Rows are stepped by linesize, which may be wider than the 320 visible bytes. The gradient
  // wraps at 256: x = 300, y = 0 in frame 0 gives 44.
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 320; ++x)
      f->data[0][y * f->linesize[0] + x] = noise ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(x + y + 4 * i);
  // NV12 keeps U and V interleaved in one plane of half the height, so a row is again 320 bytes
  // (160 pairs) and there are 80 rows. 128 is neutral chroma, which leaves the gradient grey.
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 320; ++x) f->data[1][y * f->linesize[1] + x] = noise ? static_cast<uint8_t>(rng()) : 128;
  f->pts = i;
  return NewMediaSampleWithFrame(f);
}

// The cast comes before the multiplication, so the pts is computed in 64 bits.
std::shared_ptr<MediaSample> AudioFrame(int i) {
  auto f = NewAudioFrame(AV_CH_LAYOUT_STEREO, 48000, 1024, AV_SAMPLE_FMT_FLTP);
  f->pts = static_cast<int64_t>(i) * 1024;
  return NewMediaSampleWithFrame(f);
}

void AddInputs(VideoWriter& w, bool audio) {
  w.AddVideoInput(AV_PIX_FMT_NV12, false, kVideoTb, kRate);
  if (audio) w.AddAudioInput(AV_SAMPLE_FMT_FLTP, 48000, AV_CH_LAYOUT_STEREO, 128000, kAudioTb);
}

// Writes frames video frames (1.5 s at 30 fps) and the audio beside them.
std::shared_ptr<Error> WriteAll(VideoWriter& w, int frames, bool audio) {
  // Sound keeps pace with the picture: audio frame a is written once it starts before the end of
  // video frame i, that is a * 1024 / 48000 < (i + 1) / 30, multiplied out to stay in integers.
  // Frame 0 allows a * 30720 < 48000, so audio frames 0 and 1; frame 1 adds 2 and 3, frame 2 only
  // 4. The first error ends the writing and goes to the caller.
  for (int i = 0, a = 0; i < frames; ++i) {
    if (auto err = w.WriteVideoSample(VideoFrame(i))) return err;
    for (; audio && a * 1024 * 30 < (i + 1) * 48000; ++a)
      if (auto err = w.WriteAudioSample(AudioFrame(a))) return err;
  }
  return nullptr;
}

// Lists the numbers of the keys present, each followed by a space, so an expected string ends in a
// space too.
std::string Keys(const InputSettings& s) {
  std::string out;
  for (const auto& [k, v] : s) out += std::to_string(static_cast<int>(k)) + " ";
  return out;
}

// Builds the settings straight from a configuration, with no writer or encoder opened. Optional
// entries are checked for absence as well as for value, so a setting that slips into the wrong
// case fails.
TEST(VideoWriterSettings, TheConfigurationsCases) {
  struct Case {
    const char* what;
    bool software, high, spherical;
    int colorStandard;
    const char* preset;  // override, or nullptr
    // Expected: level, profile ("" none), preset ("" none), 4K switch, colour space ("" none).
    int level;
    std::string profile, usedPreset;
    bool album;
    std::string colour;
  };
  // Level 50 is expected only for software with the high profile; hardware with that profile stays
  // at 41, names no profile and sets the 4K switch instead. A preset appears only for software,
  // veryfast unless overridden. Colour standard 7 gives no colour entries, just like 0.
  const Case cases[] = {
      {"software, high profile", true, true, false, 0, nullptr, 50, "high", "veryfast", false, ""},
      {"hardware, high profile", false, true, false, 0, nullptr, 41, "", "", true, ""},
      {"software, preset override", true, false, false, 0, "slow", 41, "", "slow", false, ""},
      {"hardware", false, false, false, 0, nullptr, 41, "", "", false, ""},
      {"BT.601", true, false, false, 1, nullptr, 41, "", "veryfast", false, "bt.601"},
      {"BT.709, spherical", true, false, true, 2, nullptr, 41, "", "veryfast", false, "bt.709"},
      {"unknown standard", true, false, false, 7, nullptr, 41, "", "veryfast", false, ""},
  };
  for (const Case& c : cases) {
    // A fresh copy per row, so that no field set for one case carries over to the next.
    ExporterInfo info = *Config("out.mp4");
    info.softwareEncoder = c.software;
    info.highProfile = c.high;
    info.spherical = c.spherical;
    info.colorStandard = c.colorStandard;
    if (c.preset) info.presetOverride = std::make_shared<std::string>(c.preset);
    const InputSettings s = ExportVideoSettings(info, AV_PIX_FMT_NV12, !c.software, kVideoTb, kRate);
    SCOPED_TRACE(std::string(c.what) + ": keys " + Keys(s));
    EXPECT_EQ(SettingCast<K::kCodecID>(s.at(K::kCodecID)), AV_CODEC_ID_H264);
    EXPECT_EQ(SettingCast<K::kVideoWidth>(s.at(K::kVideoWidth)), 320);
    EXPECT_EQ(SettingCast<K::kVideoHeight>(s.at(K::kVideoHeight)), 160);
    EXPECT_EQ(SettingCast<K::kVideoBitrate>(s.at(K::kVideoBitrate)), 2000000);
    EXPECT_EQ(SettingCast<K::kVideoGopSize>(s.at(K::kVideoGopSize)), 30);
    EXPECT_EQ(SettingCast<K::kVideoThreads>(s.at(K::kVideoThreads)), 0);
    EXPECT_EQ(SettingCast<K::kEnableVideoHwaccel>(s.at(K::kEnableVideoHwaccel)), !c.software);
    // av_cmp_q compares values, not the two numbers: 2/60 would pass as 1/30. It returns 0 for
    // equal.
    EXPECT_EQ(av_cmp_q(SettingCast<K::kTimebase>(s.at(K::kTimebase)), kVideoTb), 0);
    EXPECT_EQ(av_cmp_q(SettingCast<K::kOutStreamTimebase>(s.at(K::kOutStreamTimebase)), kVideoTb), 0);
    EXPECT_EQ(av_cmp_q(SettingCast<K::kVideoFramerate>(s.at(K::kVideoFramerate)), kRate), 0);
    EXPECT_EQ(SettingCast<K::kVideoPixelFormat>(s.at(K::kVideoPixelFormat)), AV_PIX_FMT_NV12);
    EXPECT_EQ(SettingCast<K::kVideoLevel>(s.at(K::kVideoLevel)), c.level);
    // An absent key is read as the empty string, which lets one comparison cover both the cases
    // with an entry and those without.
    EXPECT_EQ(s.count(K::kVideoProfile) ? SettingCast<K::kVideoProfile>(s.at(K::kVideoProfile)) : "", c.profile);
    EXPECT_EQ(s.count(K::kVideoPreset) ? SettingCast<K::kVideoPreset>(s.at(K::kVideoPreset)) : "", c.usedPreset);
    EXPECT_EQ(s.count(K::kForceVideotoolbox4KAlbumCompatible) != 0, c.album);
    EXPECT_EQ(s.count(K::kVideoColorSpace) ? SettingCast<K::kVideoColorSpace>(s.at(K::kVideoColorSpace)) : "",
              c.colour);
    // The range goes with the colour space: both are set or neither is. AVCOL_RANGE_MPEG is the
    // limited range, which ffprobe prints as "tv" in the file test below.
    EXPECT_EQ(s.count(K::kVideoColorRange) != 0, !c.colour.empty());
    if (s.count(K::kVideoColorRange)) {
      EXPECT_EQ(SettingCast<K::kVideoColorRange>(s.at(K::kVideoColorRange)), AVCOL_RANGE_MPEG);
    }
    EXPECT_EQ(s.count(K::kSphericalProjection) != 0, c.spherical);
    if (c.spherical) {
      EXPECT_EQ(SettingCast<K::kSphericalProjection>(s.at(K::kSphericalProjection)), "equirectangular");
      EXPECT_EQ(SettingCast<K::kStereoType>(s.at(K::kStereoType)), "mono");
    }
  }

  const InputSettings audio = ExportAudioSettings(AV_SAMPLE_FMT_FLTP, 48000, AV_CH_LAYOUT_STEREO, 128000, kAudioTb);
  // Comparing the whole list catches a surplus key as well as a missing one; adding an audio
  // setting means updating this string.
  EXPECT_EQ(Keys(audio), "0 3 29 30 31 32 ");
  EXPECT_EQ(SettingCast<K::kCodecID>(audio.at(K::kCodecID)), AV_CODEC_ID_AAC);
  EXPECT_EQ(SettingCast<K::kAudioChannelLayout>(audio.at(K::kAudioChannelLayout)), AV_CH_LAYOUT_STEREO);

  struct Container {
    std::shared_ptr<std::string> make, comment;
    int flag;
    size_t metadata;  // pairs; 0: no entry at all
    bool fragmented;
  };
  auto S = [](const char* t) { return std::make_shared<std::string>(t); };
  // A null pointer adds no metadata pair, and with none at all the entry itself is left out. Flag
  // 1 alone asks for a fragmented file: 2 must give false just as 0 does.
  for (const Container& c : {Container{nullptr, nullptr, 0, 0, false}, Container{S(""), nullptr, 1, 1, true},
                             Container{S("Maker"), S("a note"), 2, 2, false}}) {
    ExporterInfo info;
    info.metadataMake = c.make;
    info.metadataComment = c.comment;
    info.containerFlag = c.flag;
    const InputSettings s = ExportContainerSettings(info);
    EXPECT_EQ(s.count(K::kMetadata) ? SettingCast<K::kMetadata>(s.at(K::kMetadata)).size() : 0u, c.metadata);
    EXPECT_EQ(SettingCast<K::kOutputFragmentedMp4>(s.at(K::kOutputFragmentedMp4)), c.fragmented);
  }
}

// The encoders halve the chroma of their pictures: an odd side is one
// pixel less, and the cause of a refused size names it and that one.
TEST(VideoWriterSettings, OddFrameSizesAndTheNearestTheEncoderTakes) {
  // Each side is rounded down by itself: 721 x 405 changes in both, 3 x 2 only in the width. Zero
  // stays zero.
  struct Case {
    int width, height, encodableWidth, encodableHeight;
  } cases[] = {{720, 405, 720, 404}, {721, 405, 720, 404}, {1920, 1080, 1920, 1080}, {3, 2, 2, 2}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(EncodableFrameSize(c.width, c.height), std::make_pair(c.encodableWidth, c.encodableHeight));
  }
  // An empty cause means that the size can be encoded.
  EXPECT_EQ(UnencodableSizeCause(1920, 1080), "");
  EXPECT_EQ(UnencodableSizeCause(720, 405),
            "the size 720 x 405 is odd: the video encoder takes even sizes only, 720 x 404 is the nearest");
}

TEST(VideoWriterSettings, FrameColourTags) {
  struct Case {
    int standard;
    AVColorRange range;
    AVColorPrimaries primaries;
    AVColorTransferCharacteristic trc;
    AVColorSpace space;
  };
  const Case cases[] = {
      {0, AVCOL_RANGE_JPEG, AVCOL_PRI_BT2020, AVCOL_TRC_LINEAR, AVCOL_SPC_RGB},  // kept
      {1, AVCOL_RANGE_MPEG, AVCOL_PRI_SMPTE170M, AVCOL_TRC_SMPTE170M, AVCOL_SPC_SMPTE170M},
      {2, AVCOL_RANGE_MPEG, AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709},
  };
  for (const Case& c : cases) {
    AVFrame f{};
    // These starting tags differ in every field from what standards 1 and 2 give, so a field that
    // TagExportFrame leaves alone shows up in those cases.
    f.color_range = AVCOL_RANGE_JPEG;
    f.color_primaries = AVCOL_PRI_BT2020;
    f.color_trc = AVCOL_TRC_LINEAR;
    f.colorspace = AVCOL_SPC_RGB;
    TagExportFrame(f, c.standard);
    EXPECT_EQ(f.color_range, c.range) << c.standard;
    EXPECT_EQ(f.color_primaries, c.primaries) << c.standard;
    EXPECT_EQ(f.color_trc, c.trc) << c.standard;
    EXPECT_EQ(f.colorspace, c.space) << c.standard;
  }
}

// GoogleTest builds a new fixture object for each test, so each one has its own ScratchDir object
// to take paths from.
class VideoWriterFiles : public testing::Test {
 protected:
  ScratchDir dir_{"exporter_writer"};
};

// Runs the full sequence of hook, inputs, start, samples and finish, then judges the result by
// ffprobe alone. A null profile in the table means that it is not checked; level 41 stands for
// H.264 level 4.1.
TEST_F(VideoWriterFiles, WrittenFilesAsFfprobeReadsThem) {
  struct Case {
    const char* name;
    bool high;
    int colorStandard;
    bool spherical;
    bool audio;
    const char* profile;
    int level;
    const char* colorRange;  // "" none
    const char* colorSpace;
  };
  const Case cases[] = {
      {"high.mp4", true, 2, true, true, "High", 50, "tv", "bt709"},
      {"plain.mp4", false, 0, false, false, nullptr, 41, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = Config(dir_.File(c.name));
    info->highProfile = c.high;
    info->colorStandard = c.colorStandard;
    info->spherical = c.spherical;
    info->metadataMake = std::make_shared<std::string>("Corvana");
    info->metadataModel = std::make_shared<std::string>("Model One");
    info->metadataComment = std::make_shared<std::string>("made in a test");
    VideoWriter w(info);
    int hookCalls = 0;
    w.SetWriterSettingsHook([&](InputSettings& s) {
      ++hookCalls;
      // The hook starts from the pairs already in the settings and adds one. Storing a new set
      // with the time alone would put the make, model and comment checked below at risk.
      auto pairs = s.count(K::kMetadata) ? SettingCast<K::kMetadata>(s.at(K::kMetadata)) : MetadataPairs{};
      pairs["creation_time"] = "2026-12-19 10:11:12";
      SetSetting<K::kMetadata>(s, pairs);
    });
    AddInputs(w, c.audio);
    ASSERT_EQ(w.StartWriting(), nullptr);
    ASSERT_EQ(WriteAll(w, 75, c.audio), nullptr);
    ASSERT_EQ(w.FinishWriting(), nullptr);
    EXPECT_EQ(hookCalls, 1);
    // While writing goes on, a file lies beside the destination (the discard test counts one);
    // after a successful finish none may remain.
    EXPECT_TRUE(knife::AsidesOf(dir_.File(c.name)).empty());

    const auto j = Ffprobe({"-show_streams", "-show_format"}, dir_.File(c.name));
    ASSERT_FALSE(j.is_null());
    ASSERT_EQ(j["streams"].size(), c.audio ? 2u : 1u);
    // AddInputs adds the video first, so video is stream 0 and sound, if there is any, stream 1.
    const auto& v = j["streams"][0];
    EXPECT_EQ(v["codec_name"], "h264");
    if (c.profile) {
      EXPECT_EQ(v["profile"], c.profile);
    }
    EXPECT_EQ(v["level"].get<int>(), c.level);
    // ffprobe omits a tag the file lacks; the default turns that into the empty string the plain
    // case expects.
    EXPECT_EQ(v.value("color_range", std::string()), c.colorRange);
    EXPECT_EQ(v.value("color_space", std::string()), c.colorSpace);
    bool spherical = false;
    for (const auto& sd : v.value("side_data_list", nlohmann::json::array()))
      if (sd.value("side_data_type", "") == "Spherical Mapping" && sd.value("projection", "") == "equirectangular")
        spherical = true;
    EXPECT_EQ(spherical, c.spherical);
    if (c.audio) {
      EXPECT_EQ(j["streams"][1]["codec_name"], "aac");
    }
    const auto& tags = j["format"]["tags"];
    EXPECT_EQ(tags.value("make", ""), "Corvana");
    EXPECT_EQ(tags.value("model", ""), "Model One");
    EXPECT_EQ(tags.value("comment", ""), "made in a test");
    // The hook wrote a space between date and time, but ffprobe prints the ISO form with a T and a
    // fraction of a second; the first 19 characters reach to the seconds.
    EXPECT_EQ(tags.value("creation_time", "").substr(0, 19), "2026-12-19T10:11:12");

    // Key frames no more than fps frames apart.
    const auto p = Ffprobe({"-select_streams", "v:0", "-show_entries", "packet=flags"}, dir_.File(c.name));
    // Finds the largest distance between neighbouring key frames, counted in packets; last is -1
    // until the first one. Key frames at 0, 30 and 60 give a gap of 30.
    int last = -1, gap = 0, index = 0;
    for (const auto& pk : p["packets"]) {
      if (pk["flags"].get<std::string>()[0] == 'K') {
        if (last >= 0) gap = std::max(gap, index - last);
        last = index;
      }
      ++index;
    }
    EXPECT_EQ(index, 75);
    // A gap above 0 needs at least two key frames. Without this check a file with a single one
    // would pass the limit below.
    EXPECT_GT(gap, 0);
    EXPECT_LE(gap, 30);
  }
}

TEST_F(VideoWriterFiles, ContainerKinds) {
  struct Case {
    const char* name;
    int flag;
    const char* brand;  // major brand
    bool moof;
    const char* format;  // the container the writer asks for
  };
  // The upper-case name shows that the extension is matched regardless of case. Brands are four
  // characters long, hence the two spaces after qt.
  for (const Case& c : {Case{"clip.mov", 0, "qt  ", false, "mov"}, Case{"CLIP2.MOV", 0, "qt  ", false, "mov"},
                        Case{"frag.mp4", 1, "isom", true, "mp4"}, Case{"flat.mp4", 0, "isom", false, "mp4"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(ExportContainerFormat(c.name), c.format);
    auto info = Config(dir_.File(c.name));
    info->containerFlag = c.flag;
    VideoWriter w(info);
    AddInputs(w, false);
    ASSERT_EQ(w.StartWriting(), nullptr);
    ASSERT_EQ(WriteAll(w, 10, false), nullptr);
    ASSERT_EQ(w.FinishWriting(), nullptr);
    EXPECT_EQ(w.WriteAudioSample(AudioFrame(0)), nullptr);  // no audio input: nothing to do
    const auto j = Ffprobe({"-show_format"}, dir_.File(c.name));
    ASSERT_FALSE(j.is_null());
    EXPECT_EQ(j["format"]["tags"].value("major_brand", ""), c.brand);
    EXPECT_EQ(j["format"]["nb_streams"].get<int>(), 1);
    std::ifstream in(dir_.File(c.name), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A moof box heads each fragment of a fragmented MP4, and a flat file has none.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("moof") != std::string::npos, c.moof);
  }
}

// Covers both starting points: a destination that already holds a file, which must keep its
// content, and one that does not exist, which must not come into being.
TEST_F(VideoWriterFiles, DiscardingLeavesTheDestinationAsItWas) {
  const std::string dest = dir_.File("kept.mp4");
  { std::ofstream(dest) << "an earlier export"; }
  VideoWriter w(Config(dest));
  AddInputs(w, true);
  ASSERT_EQ(w.StartWriting(), nullptr);
  // The new data goes to a file beside the destination from the start on, which is why the earlier
  // export can survive a discard.
  ASSERT_EQ(knife::AsidesOf(dest).size(), 1u);
  ASSERT_EQ(WriteAll(w, 20, true), nullptr);
  EXPECT_EQ(w.DiscardWriting(), nullptr);
  EXPECT_TRUE(knife::AsidesOf(dest).empty());
  std::ifstream in(dest);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "an earlier export");

  const std::string fresh = dir_.File("never.mp4");
  VideoWriter w2(Config(fresh));
  AddInputs(w2, false);
  ASSERT_EQ(w2.StartWriting(), nullptr);
  ASSERT_EQ(WriteAll(w2, 5, false), nullptr);
  EXPECT_EQ(w2.DiscardWriting(), nullptr);
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_TRUE(knife::AsidesOf(fresh).empty());
}

// A full disk, played by a file-size limit in a child process: the failure
// comes back as an error, and no file appears at the destination.
TEST_F(VideoWriterFiles, AFailingWriteIsAnErrorAndLeavesNoFile) {
  const std::string dest = dir_.File("full.mp4");
  // The limit applies to a whole process, and a lowered hard limit cannot normally be raised
  // again, so it is set in a child and the other tests keep writing freely.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default SIGXFSZ kills the process at the limit. Ignored, it lets the write fail with an
    // error code that the writer can report.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The writer ends before the child does: _exit runs no destructors, and
    // an encoder left open keeps its codec threads unjoined.
    const int code = [&] {
      auto info = Config(dest);
      // Noise hardly compresses, and 20 Mbit/s at 30 fps allows about 83 KB per frame, so the
      // output soon passes the limit of 64 KiB.
      info->bitrate = 20000000;
      VideoWriter w(info);
      AddInputs(w, false);
      if (w.StartWriting()) return 3;
      bool failed = false;
      for (int i = 0; i < 300 && !failed; ++i) failed = w.WriteVideoSample(VideoFrame(i, true)) != nullptr;
      // FinishWriting stands on the left of || so that it runs even after a failed sample. It may
      // also be the first call to report the error, as output can be held back until then.
      failed = (w.FinishWriting() != nullptr) || failed;
      if (!failed) return 1;
      if (fs::exists(dest) || !knife::AsidesOf(dest).empty()) return 2;
      return 0;
    }();
    // Leaves at once, so the child never returns into the test runner it inherited from the
    // parent.
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // False when a signal ended the child, for example a crash; only a normal exit has a code to
  // read.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error came back, 2: a file was left, 3: no start";
  EXPECT_FALSE(fs::exists(dest));
}

}  // namespace
}  // namespace cor
