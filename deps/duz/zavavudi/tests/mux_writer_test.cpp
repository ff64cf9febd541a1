// MediaAssetWriter end to end: H.264, HEVC, ProRes and AAC files that ffprobe
// reads back; the 360-degree export with its boxes; the fragmented variant;
// the QuickTime compatibility mode; packet inputs; writes stopped part way.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "av_toolbox/packet_util.h"
#include "editor2/writer/media_asset_writer.h"
#include "mux_test_util.h"
#include "knifebase/AsideFile.h"

using namespace zvtest;
namespace fs = std::filesystem;

namespace {

// One export as Write performs it: `writer` goes to the MediaAssetWriter, `video` to its video
// input, and `audio` adds a tone track with AudioSettings.
struct Export {
  std::string path;
  std::string container = "mp4";
  Settings writer;
  Settings video;
  bool audio = false;
  int frames = 8;
  bool noise = false;
};

// Writes the export; returns FinishWriting's result.
std::shared_ptr<cor::Error> Write(const Export& e) {
  // The order is fixed: inputs are added, then StartWriting, then the samples, then FinishWriting.
  // Video is added first, which is why the tests expect it as stream 0.
  cor::MediaAssetWriter writer(e.path, e.container, e.writer);
  auto video = std::make_shared<cor::MediaAssetWriterFrameInput>(e.video);
  writer.AddInput(video);
  std::shared_ptr<cor::MediaAssetWriterFrameInput> audio;
  if (e.audio) {
    audio = std::make_shared<cor::MediaAssetWriterFrameInput>(AudioSettings());
    writer.AddInput(audio);
  }
  auto err = writer.StartWriting();
  if (err) return err;
  // Size, format and rates come from the settings themselves, so the frames match what the encoder
  // was opened with. at() throws if a test left one of these keys out.
  const int w = cor::any_cast<int>(e.video.at(K::kVideoWidth));
  const int h = cor::any_cast<int>(e.video.at(K::kVideoHeight));
  const auto fmt = cor::any_cast<AVPixelFormat>(e.video.at(K::kVideoPixelFormat));
  const auto tb = cor::any_cast<AVRational>(e.video.at(K::kTimebase));
  const auto fps = cor::any_cast<AVRational>(e.video.at(K::kVideoFramerate));
  for (int i = 0; i < e.frames; ++i) {
    auto f = PatternFrame(w, h, fmt, i, e.noise);
    // Frame i starts at i / fps, expressed in ticks of the time base. With 30 fps and 1/30000,
    // frame 3 gets pts 3000; with 25 fps and 1/25 the pts equals i.
    f->pts = av_rescale_q(i, av_inv_q(fps), tb);
    EXPECT_EQ(video->AppendSample(cor::NewMediaSampleWithFrame(f)), nullptr);
    if (audio) {
      // Audio up to the end of this video frame.
      static thread_local int64_t next = 0;
      // The counter is static and outlives the call, so a new export has to restart it at zero.
      if (i == 0) next = 0;
      // At 25 fps the first frame ends at sample 1920, so tones at 0 and 1024 go out and `next`
      // becomes 2048. The second ends at 3840 and takes those at 2048 and 3072. Both tracks thus
      // advance together, with audio less than one AAC frame ahead.
      const int64_t until = av_rescale_q(i + 1, av_inv_q(fps), {1, 48000});
      for (; next < until; next += 1024)
        EXPECT_EQ(audio->AppendSample(cor::NewMediaSampleWithFrame(ToneFrame(next))), nullptr);
    }
  }
  return writer.FinishWriting();
}

// -count_frames makes ffprobe decode the streams and fill in nb_read_frames. ffprobe gives that
// count as a string, so the tests compare it with "8" and not 8.
nlohmann::json Probe(const std::string& file, const std::string& extra = "") {
  return FfprobeJson("-show_streams -show_format -count_frames " + extra, file);
}

// framemd5 prints one line per decoded frame, after header lines that start with '#'. Error output
// is merged into the same text, so a decoder message also raises the count and shows up as a
// mismatch, even if ffmpeg exits with 0.
int CountFramesDecoded(const std::string& file) {
  int status = 0;
  std::string out = RunCommand("ffmpeg -nostdin -v error -i '" + file + "' -map 0:v:0 -f framemd5 - 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  int n = 0;
  std::istringstream is(out);
  for (std::string line; std::getline(is, line);)
    if (!line.empty() && line[0] != '#') ++n;
  return n;
}

}  // namespace

// Runs each codec through the same 64x48 export with audio and compares what ffprobe reports with
// the table. The ASSERT checks leave the whole test, so the cases after a failing one do not run.
TEST(MediaAssetWriter, CodecsCheckOutUnderFfprobe) {
  struct Case {
    const char* name;
    const char* file;
    AVCodecID codec;
    AVPixelFormat fmt;
    const char* probe_codec;
    const char* tag;
    bool prefer_apple_key;  // false: FFmpeg's prores_ks through cor::Encoder
    const char* profile;    // kVideoProfile, or none
  } cases[] = {
      {"h264", "h264.mp4", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, "h264", "avc1", false, nullptr},
      {"hevc", "hevc.mp4", AV_CODEC_ID_HEVC, AV_PIX_FMT_YUV420P, "hevc", "hvc1", false, nullptr},
      {"prores_ks", "prores_ks.mov", AV_CODEC_ID_PRORES, AV_PIX_FMT_YUV422P10LE, "prores", "apcn", true, nullptr},
      {"prores_ks hq", "prores_hq.mov", AV_CODEC_ID_PRORES, AV_PIX_FMT_YUV422P10LE, "prores", "apch", true, "apch"},
      {"prores_ks 4444", "prores_4444.mov", AV_CODEC_ID_PRORES, AV_PIX_FMT_YUV444P10LE, "prores", "ap4h", true, nullptr},
      {"prores library", "prores_lib.mov", AV_CODEC_ID_PRORES, AV_PIX_FMT_UYVY422, "prores", "apcn", false, nullptr},
  };
  for (const auto& c : cases) {
    Export e;
    e.path = TempFile(c.file);
    e.container = "mp4";  // a .mov name switches to "mov"
    e.video = VideoSettings(c.codec, 64, 48, c.fmt, {1, 25}, {25, 1});
    // The field decides whether the key is present at all; the value stored is false. The last
    // case leaves the key out and feeds UYVY422.
    if (c.prefer_apple_key) e.video[K::kProresPreferApple] = false;
    if (c.profile) e.video[K::kVideoProfile] = std::string(c.profile);
    e.audio = true;
    ASSERT_EQ(Write(e), nullptr) << c.name;
    auto j = Probe(e.path);
    ASSERT_EQ(j["streams"].size(), 2u) << c.name;
    const auto& v = j["streams"][0];
    EXPECT_EQ(v["codec_name"], c.probe_codec) << c.name;
    EXPECT_EQ(v["codec_tag_string"], c.tag) << c.name;
    EXPECT_EQ(v["width"], 64);
    EXPECT_EQ(v["height"], 48);
    EXPECT_EQ(v["nb_read_frames"], "8") << c.name;
    const auto& a = j["streams"][1];
    EXPECT_EQ(a["codec_name"], "aac");
    EXPECT_EQ(a["sample_rate"], "48000");
    EXPECT_EQ(a["channels"], 2);
    // Eight frames at 25 fps last 15360 samples, which is 15 tone frames of 1024. The bound is
    // looser than that, since the exact AAC frame count is not the point here.
    EXPECT_GE(std::stoi(a["nb_read_frames"].get<std::string>()), 8);
    // A second full decode, by ffmpeg this time, which also checks the exit status.
    EXPECT_EQ(CountFramesDecoded(e.path), 8) << c.name;
    EXPECT_TRUE(knife::AsidesOf(e.path).empty());
  }
}

// Makes the same export plain and fragmented and looks at it in three ways: through ffprobe,
// through exiftool and in the raw boxes.
TEST(MediaAssetWriter, EquirectangularExportCarriesTheSphericalDescription) {
  for (bool fragmented : {false, true}) {
    Export e;
    e.path = TempFile(fragmented ? "pano_frag.mp4" : "pano.mp4");
    e.writer[K::kOutputFragmentedMp4] = fragmented;
    e.writer[K::kMetadata] = std::map<std::string, std::string>{
        {"make", "Corvana"}, {"model", "Atelier One"}, {"comment", "export"}};
    // At 30 fps a frame lasts 1000 ticks of this time base, so the movie timescale of 1000000
    // checked below is not simply the track's own.
    e.video = VideoSettings(AV_CODEC_ID_H264, 64, 32, AV_PIX_FMT_YUV420P, {1, 30000}, {30, 1});
    e.video[K::kSphericalProjection] = std::string("equirectangular");
    e.video[K::kStereoType] = std::string("mono");
    e.video[K::kVideoGopSize] = 4;
    // Equal to the GOP size, so a fragment can begin on a keyframe. Twelve frames in groups of
    // four give the three moof boxes expected below.
    e.video[K::kFramesEveryFragment] = 4;
    e.audio = true;
    e.frames = 12;
    ASSERT_EQ(Write(e), nullptr);

    auto j = Probe(e.path);
    const auto& v = j["streams"][0];
    EXPECT_EQ(v["nb_read_frames"], "12");
    // The entries are searched by type and not by position. The flags make a missing entry fail,
    // which the checks inside the loop would pass over.
    bool spherical = false, stereo = false;
    for (const auto& sd : v["side_data_list"]) {
      if (sd["side_data_type"] == "Spherical Mapping") {
        spherical = true;
        EXPECT_EQ(sd["projection"], "equirectangular");
      }
      if (sd["side_data_type"] == "Stereo 3D") {
        stereo = true;
        EXPECT_EQ(sd["type"], "2D");
      }
    }
    EXPECT_TRUE(spherical) << v.dump();
    EXPECT_TRUE(stereo);
    EXPECT_EQ(j["format"]["tags"]["make"], "Corvana");
    EXPECT_EQ(j["format"]["tags"]["model"], "Atelier One");
    EXPECT_EQ(CountFramesDecoded(e.path), 12);

    // exiftool -j prints an array with one object per file, hence the [0].
    auto xmp = nlohmann::json::parse(RunCommand("exiftool -j -XMP-GSpherical:all '" + e.path + "'"))[0];
    EXPECT_EQ(xmp["Spherical"], true) << xmp.dump();
    EXPECT_EQ(xmp["Stitched"], true);
    EXPECT_EQ(xmp["ProjectionType"], "equirectangular");
    EXPECT_EQ(xmp["StereoMode"], "mono");
    EXPECT_EQ(xmp["StitchingSoftware"], "Corvana");
    EXPECT_EQ(xmp["SourceCount"], 2);

    auto bytes = ReadFileBytes(e.path);
    auto mvhd = FindPath(bytes, "moov/mvhd");
    ASSERT_EQ(mvhd.size(), 1u);
    const uint8_t* m = mvhd[0].payload(bytes);
    // Version 1 stores the two dates before the timescale as 64-bit values, so it sits at 4 + 8 +
    // 8 = 20. In version 0 it sits at 4 + 4 + 4 = 12.
    EXPECT_EQ(m[0] == 1 ? Be32(m + 20) : Be32(m + 12), 1000000u);
    auto ts = nlohmann::json::parse(RunCommand("exiftool -j -n -QuickTime:TimeScale '" + e.path + "'"))[0];
    EXPECT_EQ(ts["TimeScale"], 1000000);

    // The V1 box, byte for byte.
    const std::string xml =
        "<rdf:SphericalVideo xmlns:GSpherical='http://ns.google.com/videos/1.0/spherical/'\n"
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
        "<GSpherical:Spherical>true</GSpherical:Spherical>\n"
        "<GSpherical:Stitched>true</GSpherical:Stitched>\n"
        "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>\n"
        "<GSpherical:StereoMode>mono</GSpherical:StereoMode><GSpherical:StitchingSoftware>Corvana</GSpherical:StitchingSoftware>\n"
        "<GSpherical:SourceCount>2</GSpherical:SourceCount>\n"
        "</rdf:SphericalVideo>\n";
    // The sum is 501. It guards the literal above: a changed character count fails here, before
    // the comparison of whole boxes.
    EXPECT_EQ(xml.size(), 397u + 15 + 4 + 42 + 43);
    std::vector<uint8_t> expected = {0, 0, 0, 0, 'u', 'u', 'i', 'd', 0xFF, 0xCC, 0x82, 0x63, 0xF8, 0x55,
                                     0x4A, 0x93, 0x88, 0x14, 0x58, 0x7A, 0x02, 0x52, 0x1F, 0xDD};
    // The box size covers the 24 header bytes and the text: 24 + 501 = 525, or 0x020D, so byte 2
    // becomes 0x02 and byte 3 becomes 0x0D. The two upper bytes stay zero.
    expected[3] = uint8_t(24 + xml.size());
    expected[2] = uint8_t((24 + xml.size()) >> 8);
    expected.insert(expected.end(), xml.begin(), xml.end());
    auto traks = FindPath(bytes, "moov/trak");
    ASSERT_EQ(traks.size(), 2u);
    // Children is used here and not FindPath because the neighbours count too: the uuid box has to
    // come directly after mdia.
    auto kids = Children(bytes, traks[0].offset + 8, traks[0].offset + traks[0].size);
    bool found = false;
    for (size_t i = 0; i < kids.size(); ++i)
      if (kids[i].type == "uuid") {
        found = true;
        std::vector<uint8_t> got(bytes.begin() + kids[i].offset, bytes.begin() + kids[i].offset + kids[i].size);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(kids[i - 1].type, "mdia");
      }
    EXPECT_TRUE(found);
    EXPECT_EQ(FindPath(bytes, "moov/trak/uuid").size(), 1u);  // the audio track has none
    if (fragmented) {
      EXPECT_EQ(FindPath(bytes, "moof").size(), 3u);
      EXPECT_EQ(FindPath(bytes, "mfra").size(), 1u);
    }
    // The hex escape ends at 'm', which is not a hex digit, so the part is a four-byte type
    // starting with 0xA9.
    EXPECT_EQ(FindPath(bytes, "moov/udta/\xA9mak").size(), 1u);
  }
}

// Checks box fields by their byte offsets. These count from the end of the 8-byte box header,
// where payload() points.
TEST(MediaAssetWriter, QuickTimeModeBoxValues) {
  Export e;
  e.path = TempFile("apple.mov");
  e.writer[K::kProresPreferApple] = false;  // presence alone switches the mode on
  e.video = VideoSettings(AV_CODEC_ID_PRORES, 256, 256, AV_PIX_FMT_YUV422P10LE, {1, 25}, {25, 1});
  e.video[K::kProresPreferApple] = false;
  e.video[K::kVideoProfile] = std::string("standard");
  // Forty noise frames of 256x256 are meant to give between 1 and 2 MiB of samples. The chunk
  // checks below depend on that range, so a change of size, count or noise can break them.
  e.frames = 40;
  e.noise = true;
  ASSERT_EQ(Write(e), nullptr);
  auto bytes = ReadFileBytes(e.path);
  auto entry = FindPath(bytes, "moov/trak/mdia/minf/stbl/stsd/apcn");
  ASSERT_EQ(entry.size(), 1u);
  const uint8_t* d = entry[0].payload(bytes);
  // Eight bytes common to sample entries and four of version and revision precede the vendor code.
  // The two quality fields follow it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 12), 4), "appl");
  EXPECT_EQ(Be32(d + 16), 0u);
  EXPECT_EQ(Be32(d + 20), 0x3FFu);
  // The compressor name is a length byte followed by the text; "Apple ProRes 422" has 16
  // characters.
  EXPECT_EQ(d[42], 16);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 43), 16), "Apple ProRes 422");
  // One chunk under the 2 MiB limit of narrow ProRes (FFmpeg alone cuts at 1 MiB).
  auto stsz = FindPath(bytes, "moov/trak/mdia/minf/stbl/stsz");
  ASSERT_EQ(stsz.size(), 1u);
  const uint8_t* z = stsz[0].payload(bytes);
  uint64_t total = 0;
  // The sample count is at 8 and the table of 4-byte sizes starts at 12, so sample 2 is read at
  // 20.
  for (uint32_t i = 0; i < Be32(z + 8); ++i) total += Be32(z + 12 + 4 * i);
  ASSERT_GT(total, 1048576u) << "the fixture must exceed FFmpeg's own chunk limit";
  ASSERT_LT(total, 2097152u);
  auto stco = FindPath(bytes, "moov/trak/mdia/minf/stbl/stco");
  ASSERT_EQ(stco.size(), 1u);
  // The entry count follows the four bytes of version and flags. One entry means that all samples
  // share one chunk.
  EXPECT_EQ(Be32(stco[0].payload(bytes) + 4), 1u);
  auto stsc = FindPath(bytes, "moov/trak/mdia/minf/stbl/stsc");
  EXPECT_EQ(Be32(stsc[0].payload(bytes) + 4), 1u);
  // The first stsc entry starts at 8 with the chunk number; its samples-per-chunk field is at 12
  // and must cover all 40 frames.
  EXPECT_EQ(Be32(stsc[0].payload(bytes) + 12), 40u);
  // The movie takes the ProRes track's timescale and duration.
  auto mvhd = FindPath(bytes, "moov/mvhd")[0].payload(bytes);
  auto mdhd = FindPath(bytes, "moov/trak/mdia/mdhd")[0].payload(bytes);
  // In the version 0 layout mvhd and mdhd both keep the timescale at 12 and the duration at 16.
  EXPECT_EQ(Be32(mvhd + 12), Be32(mdhd + 12));
  EXPECT_EQ(Be32(mvhd + 16), Be32(mdhd + 16));
  auto tkhd = FindPath(bytes, "moov/trak/tkhd")[0].payload(bytes);
  // A tkhd has track fields where the others have the timescale, so its duration is at 20. It
  // counts in movie units, and equals the media duration because the two timescales agree.
  EXPECT_EQ(Be32(tkhd + 20), Be32(mdhd + 16));
  auto colr = FindPath(bytes, "moov/trak/mdia/minf/stbl/stsd/apcn/colr");
  ASSERT_EQ(colr.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(colr[0].payload(bytes)), 4), "nclc");
  auto j = Probe(e.path);
  EXPECT_EQ(j["streams"][0]["nb_read_frames"], "40");
  EXPECT_EQ(CountFramesDecoded(e.path), 40);
}

TEST(MediaAssetWriter, UpperCaseMovNameSwitchesContainer) {
  Export e;
  e.path = TempFile("upper.MOV");
  e.writer[K::kOutputFragmentedMp4] = true;  // no effect on "mov"
  e.video = VideoSettings(AV_CODEC_ID_H264, 64, 32, AV_PIX_FMT_YUV420P, {1, 25}, {25, 1});
  ASSERT_EQ(Write(e), nullptr);
  auto j = Probe(e.path);
  EXPECT_NE(j["format"]["format_name"].get<std::string>().find("mov"), std::string::npos);
  auto bytes = ReadFileBytes(e.path);
  EXPECT_TRUE(FindPath(bytes, "moof").empty());
  // ffprobe gives MP4 and QuickTime files the same format name, so the brand is what tells them
  // apart. It is four bytes long, padded with two spaces.
  auto ftyp = FindPath(bytes, "ftyp");
  ASSERT_EQ(ftyp.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ftyp[0].payload(bytes)), 4), "qt  ");
}

// The first input is valid and the second is not, so StartWriting fails with one good input
// already added. The inner block ends before the file is read, so the check also covers what the
// writer's destructor does.
TEST(MediaAssetWriter, FailedInitLeavesTheUsersFileAlone) {
  const std::string path = TempFile("keep.mp4");
  WriteFileBytes(path, {1, 2, 3});
  {
    cor::MediaAssetWriter writer(path, "mp4", {});
    writer.AddInput(std::make_shared<cor::MediaAssetWriterFrameInput>(
        VideoSettings(AV_CODEC_ID_H264, 64, 32, AV_PIX_FMT_YUV420P, {1, 25}, {25, 1})));
    auto bad = VideoSettings(AV_CODEC_ID_H264, 64, 32, AV_PIX_FMT_YUV420P, {1, 25}, {25, 1});
    bad.erase(K::kEnableVideoHwaccel);  // no hardware encoder here
    writer.AddInput(std::make_shared<cor::MediaAssetWriterFrameInput>(bad));
    auto err = writer.StartWriting();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->code, -3);
  }
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{1, 2, 3}));
}

// The block runs in a child process, where the started writer is destroyed at the closing brace
// and must end the process with this message. GoogleTest runs suites whose name ends in DeathTest
// before the others, ahead of the tests that start threads.
TEST(MediaAssetWriterDeathTest, DestroyWithoutFinishStops) {
  const std::string path = TempFile("unfinished.mp4");
  EXPECT_DEATH(
      {
        cor::MediaAssetWriter writer(path, "mp4", {});
        writer.AddInput(std::make_shared<cor::MediaAssetWriterFrameInput>(
            VideoSettings(AV_CODEC_ID_H264, 64, 32, AV_PIX_FMT_YUV420P, {1, 25}, {25, 1})));
        if (!writer.StartWriting()) {
        }
      },
      "You must FinishWriting");
}

TEST(MediaAssetWriter, ReplacesAnExistingFileOnlyWhenComplete) {
  const std::string path = TempFile("replace.mp4");
  WriteFileBytes(path, {7, 7, 7, 7});
  auto settings = VideoSettings(AV_CODEC_ID_H264, 64, 32, AV_PIX_FMT_YUV420P, {1, 25}, {25, 1});
  settings[K::kSphericalProjection] = std::string("equirectangular");
  settings[K::kStereoType] = std::string("mono");
  cor::MediaAssetWriter writer(path, "mp4", {});
  auto video = std::make_shared<cor::MediaAssetWriterFrameInput>(settings);
  writer.AddInput(video);
  ASSERT_EQ(writer.StartWriting(), nullptr);
  for (int i = 0; i < 5; ++i) {
    auto f = PatternFrame(64, 32, AV_PIX_FMT_YUV420P, i);
    f->pts = i;
    ASSERT_EQ(video->AppendSample(cor::NewMediaSampleWithFrame(f)), nullptr);
  }
  // All samples are in by now, yet the path still holds the old four bytes; the new file appears
  // there with FinishWriting.
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{7, 7, 7, 7}));  // still the old file
  ASSERT_EQ(writer.FinishWriting(), nullptr);
  EXPECT_EQ(Probe(path)["streams"][0]["nb_read_frames"], "5");
  EXPECT_TRUE(knife::AsidesOf(path).empty());
  EXPECT_FALSE(fs::exists(path + ".boxes"));
}

// Each thread feeds its own input, so the calls meet inside the shared writer. The order in which
// samples of the two tracks arrive differs from run to run.
TEST(MediaAssetWriter, InputsFedFromTwoThreads) {
  const std::string path = TempFile("threads.mp4");
  cor::MediaAssetWriter writer(path, "mp4", {});
  auto video = std::make_shared<cor::MediaAssetWriterFrameInput>(
      VideoSettings(AV_CODEC_ID_H264, 64, 32, AV_PIX_FMT_YUV420P, {1, 25}, {25, 1}));
  auto audio = std::make_shared<cor::MediaAssetWriterFrameInput>(AudioSettings());
  writer.AddInput(video);
  writer.AddInput(audio);
  ASSERT_EQ(writer.StartWriting(), nullptr);
  std::thread vt([&] {
    for (int i = 0; i < 10; ++i) {
      auto f = PatternFrame(64, 32, AV_PIX_FMT_YUV420P, i);
      f->pts = i;
      EXPECT_EQ(video->AppendSample(cor::NewMediaSampleWithFrame(f)), nullptr);
    }
  });
  std::thread at([&] {
    // 19200 samples are 0.4 s, the length of ten video frames at 25 fps. The loop sends 19 tones,
    // the last at 18432.
    for (int64_t pts = 0; pts < 19200; pts += 1024)
      EXPECT_EQ(audio->AppendSample(cor::NewMediaSampleWithFrame(ToneFrame(pts))), nullptr);
  });
  // Both threads must be done before FinishWriting, as no sample may follow it; they also hold
  // references to locals of this test.
  vt.join();
  at.join();
  ASSERT_EQ(writer.FinishWriting(), nullptr);
  auto j = Probe(path);
  EXPECT_EQ(j["streams"][0]["nb_read_frames"], "10");
  EXPECT_EQ(j["streams"][1]["codec_name"], "aac");
}

// Makes one complete file, then repeats the export under ever larger file size limits. Each
// attempt must report an error and leave the first file unchanged.
TEST(MediaAssetWriter, AWriteStoppedAnywhereLeavesThePreviousFile) {
  const std::string path = TempFile("stopped.mp4");
  auto settings = VideoSettings(AV_CODEC_ID_H264, 64, 32, AV_PIX_FMT_YUV420P, {1, 25}, {25, 1});
  settings[K::kSphericalProjection] = std::string("equirectangular");
  settings[K::kStereoType] = std::string("mono");
  Settings container;
  container[K::kMetadata] = cor::MetadataPairs{{"make", "Corvana"}};
  // The first failure of the export, or none.
  auto write = [&]() -> std::shared_ptr<cor::Error> {
    cor::MediaAssetWriter writer(path, "mp4", container);
    auto video = std::make_shared<cor::MediaAssetWriterFrameInput>(settings);
    writer.AddInput(video);
    if (auto err = writer.StartWriting()) return err;
    std::shared_ptr<cor::Error> first;
    for (int i = 0; i < 6 && !first; ++i) {
      auto f = PatternFrame(64, 32, AV_PIX_FMT_YUV420P, i, true);
      f->pts = i;
      first = video->AppendSample(cor::NewMediaSampleWithFrame(f));
    }
    // Called even after a failed append, because destroying a started writer without it ends the
    // process. The earlier error is the one returned.
    auto finish = writer.FinishWriting();
    return first ? first : finish;
  };
  ASSERT_EQ(write(), nullptr);
  const auto good = ReadFileBytes(path);
  auto moov = FindPath(good, "moov");
  ASSERT_EQ(moov.size(), 1u);
  // The limits below rely on this layout: offsets up to the moov fall in the media, later ones in
  // the moov.
  ASSERT_EQ(moov[0].offset + moov[0].size, good.size());  // moov last, boxes in it
  ASSERT_EQ(FindPath(good, "moov/trak/uuid").size(), 1u);

  // The file system refuses every byte past the limit: stops in the media,
  // in the size patch and all through the moov.
  std::vector<size_t> limits;
  // The step is an eighth of the range plus one, which gives at most eight stops. With the moov at
  // 8000 the step is 1001 and the stops run from 0 to 7007. The added one also keeps the step from
  // being zero.
  for (size_t at = 0; at < moov[0].offset; at += moov[0].offset / 8 + 1) limits.push_back(at);
  for (size_t at = moov[0].offset; at < good.size(); at += moov[0].size / 8 + 1) limits.push_back(at);
  // The tightest case: everything fits except the last byte.
  limits.push_back(good.size() - 1);
  // The signal's default action kills the process when a write passes the limit. Ignored, the
  // write fails with an error that the writer can report.
  signal(SIGXFSZ, SIG_IGN);
  rlimit unlimited{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  for (size_t limit : limits) {
    rlimit cut = unlimited;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    cut.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cut), 0);
    auto err = write();
    // The limit applies to the whole process, so it is lifted before the checks, whose own output
    // may go to a file.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
    EXPECT_NE(err, nullptr) << "stopped at byte " << limit;
    // Comparing inside EXPECT_TRUE keeps a failure from printing both files byte by byte.
    EXPECT_TRUE(ReadFileBytes(path) == good) << "stopped at byte " << limit;
    EXPECT_TRUE(knife::AsidesOf(path).empty());
  }
  EXPECT_EQ(CountFramesDecoded(path), 6);
}

// Mixes one encoded input with two that take ready packets, and checks that the packets of all
// three tracks arrive in full.
TEST(MediaAssetWriter, PacketInputsCarryCopiedAudioAndCameraMotion) {
  // Coded AAC, as a copied track would bring it.
  cor::FFmpegEncoder aac;
  ASSERT_EQ(aac.Open(AudioSettings()), nullptr);
  std::vector<std::shared_ptr<AVPacket>> audio_packets;
  for (int i = 0; i < 8; ++i) ASSERT_EQ(aac.EncodeFrame(ToneFrame(i * 1024), audio_packets), nullptr);
  // The encoder holds back samples, so flushing can add packets. The number need not be eight,
  // which is why the check at the end uses audio_packets.size().
  ASSERT_EQ(aac.Flush(audio_packets), nullptr);
  auto audio_par = std::shared_ptr<AVCodecParameters>(avcodec_parameters_alloc(),
                                                      [](AVCodecParameters* p) { avcodec_parameters_free(&p); });
  ASSERT_GE(avcodec_parameters_from_context(audio_par.get(), aac.GetCodecContext().get()), 0);
  auto camm_par = std::shared_ptr<AVCodecParameters>(avcodec_parameters_alloc(),
                                                     [](AVCodecParameters* p) { avcodec_parameters_free(&p); });
  // A data track has no codec to describe; its type and tag are all that is set here.
  camm_par->codec_type = AVMEDIA_TYPE_DATA;
  camm_par->codec_tag = MKTAG('c', 'a', 'm', 'm');

  const std::string path = TempFile("packets.mp4");
  cor::MediaAssetWriter writer(path, "mp4", {});
  auto video = std::make_shared<cor::MediaAssetWriterFrameInput>(
      VideoSettings(AV_CODEC_ID_H264, 64, 32, AV_PIX_FMT_YUV420P, {1, 25}, {25, 1}));
  auto audio = std::make_shared<cor::MediaAssetWriterPacketInput>(audio_par.get(), AVRational{1, 48000});
  auto camm = std::make_shared<cor::MediaAssetWriterPacketInput>(camm_par.get(), AVRational{1, 1000});
  writer.AddInput(video);
  writer.AddInput(audio);
  writer.AddInput(camm);
  ASSERT_EQ(writer.StartWriting(), nullptr);
  for (int i = 0; i < 5; ++i) {
    auto f = PatternFrame(64, 32, AV_PIX_FMT_YUV420P, i);
    f->pts = i;
    ASSERT_EQ(video->AppendSample(cor::NewMediaSampleWithFrame(f)), nullptr);
    auto p = cor::NewPacket();
    ASSERT_EQ(av_new_packet(p.get(), 16), 0);
    memset(p->data, 0, 16);
    // In the 1/1000 time base a packet lasts 40 ms, exactly one video frame at 25 fps: packet 3
    // starts at 120, together with frame 3.
    p->pts = p->dts = i * 40;
    p->duration = 40;
    ASSERT_EQ(camm->AppendPacket(p), nullptr);
  }
  // The audio comes after all video and data packets, so the writer has to accept tracks that are
  // not fed in time order.
  for (auto& p : audio_packets) ASSERT_EQ(audio->AppendPacket(p), nullptr);
  ASSERT_EQ(writer.FinishWriting(), nullptr);
  // Packets are counted here and not frames, because the data track has no decoder that could
  // produce frames.
  auto j = FfprobeJson("-show_streams -count_packets", path);
  ASSERT_EQ(j["streams"].size(), 3u);
  EXPECT_EQ(j["streams"][0]["nb_read_packets"], "5");
  EXPECT_EQ(j["streams"][1]["codec_name"], "aac");
  EXPECT_EQ(j["streams"][1]["nb_read_packets"], std::to_string(audio_packets.size()));
  EXPECT_EQ(j["streams"][2]["codec_tag_string"], "camm");
  EXPECT_EQ(j["streams"][2]["nb_read_packets"], "5");
}
