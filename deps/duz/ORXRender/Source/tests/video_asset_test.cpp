// The video asset against ffprobe, the camera trailer reader and the
// first-generation metadata record, on files the tests make.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "Base/CorvanaCamera.h"
#include "Source/AssetUtil.h"
#include "Source/ExtraInfoAsset.h"
#include "Source/MetadataReadings.h"
#include "Source/RenderOffset.h"
#include "Source/VideoAsset.h"
#include "extra_info/kestrel_v1_serializer.h"
#include "log_lines.h"
#include "media_fixtures.h"
#include "trailer_fixtures.h"

using namespace orxrender;
using namespace orxrender_test;
namespace fs = std::filesystem;

namespace {

// A valid two-lens offset whose numbers are written with three decimals.
using orxrender_test::kOffset;

// Three bytes become four characters of six bits each, and a rest is padded: "Man" gives "TWFu",
// "Ma" gives "TWE=" and "M" gives "TQ==".
std::string Base64(const std::string& text) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Adding to i instead of subtracting from size() keeps the unsigned comparison right for texts
  // shorter than two bytes.
  for (; i + 2 < text.size(); i += 3) {
    // The casts matter where char is signed: a byte above 127 would otherwise be extended with
    // ones and spoil the neighbouring bits.
    const uint32_t v = (uint8_t(text[i]) << 16) | (uint8_t(text[i + 1]) << 8) | uint8_t(text[i + 2]);
    for (int k = 3; k >= 0; --k) out += kAlphabet[(v >> (6 * k)) & 63];
  }
  if (i < text.size()) {
    uint32_t v = uint8_t(text[i]) << 16;
    if (i + 1 < text.size()) v |= uint8_t(text[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    // With two bytes left the third character carries the last four bits; with one byte left it is
    // padding.
    out += i + 1 < text.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The media files are made once and shared by the tests of the suite, so a test that deletes or
// alters a file has to work on one of its own.
class VideoAssetTest : public testing::Test {
 protected:
  // The order matters: rotated.mp4 is made from h264_aac.mp4, and the spherical and subtitle files
  // from h264.mov.
  static void SetUpTestSuite() {
    dir_ = TempPath("video");
    fs::create_directories(dir_);
    // Later tests count on these numbers, such as the width of 320. The two generated sources have
    // no end of their own.
    const std::vector<std::string> pattern = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30"};
    const std::vector<std::string> tone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"};
    // Options apply to the file that follows them, so the one-second limit stands behind the
    // inputs and cuts the output. A failed assertion returns from this lambda alone, and the
    // set-up carries on with the next file.
    auto make = [](std::vector<std::string> inputs, std::vector<std::string> codec, const std::string& name) {
      inputs.insert(inputs.end(), {"-t", "1"});
      inputs.insert(inputs.end(), codec.begin(), codec.end());
      inputs.push_back(Path(name));
      ASSERT_TRUE(Ffmpeg(inputs)) << name;
    };
    std::vector<std::string> both = pattern;
    both.insert(both.end(), tone.begin(), tone.end());
    const std::vector<std::string> x264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    const std::vector<std::string> x265 = {"-c:v", "libx265", "-x265-params", "log-level=error", "-pix_fmt",
                                           "yuv420p"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
      a.insert(a.end(), b.begin(), b.end());
      return a;
    };
    const std::vector<std::string> aac = {"-c:a", "aac", "-ac", "2"};
    make(both, with(x264, aac), "h264_aac.mp4");
    make(pattern, x264, "h264.mov");
    make(pattern, x265, "hevc.mp4");
    make(both, with(x265, aac), "hevc_aac.mov");
    make(pattern, {"-c:v", "mjpeg"}, "mjpeg.mov");
    make(pattern, with(x264, {"-metadata", std::string("description=") + kOffset}), "desc_plain.mp4");
    make(pattern, with(x264, {"-metadata", "description=" + Base64(kOffset)}), "desc_b64.mp4");
    // Streams are copied without encoding, so the turned file has the same pictures as its source
    // and differs in the rotation.
    ASSERT_TRUE(Ffmpeg({"-i", Path("h264_aac.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90",
                        Path("rotated.mp4")}));
    ASSERT_TRUE(Remux(Path("h264.mov"), Path("spherical.mp4"), 0, "equirectangular", "top-bottom"));
    // Three subtitle packet sizes around the limits: 100 is too short, 160 is the shortest
    // accepted, and 194 holds two leading bytes plus a full record of 192.
    for (int bytes : {100, 160, 194})
      ASSERT_TRUE(Remux(Path("h264.mov"), Path("sub" + std::to_string(bytes) + ".mp4"), bytes, "", ""));
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string Path(const std::string& name) { return dir_ + "/" + name; }

  static std::string dir_;
};
std::string VideoAssetTest::dir_;

double Rational(const std::string& text) {
  const auto slash = text.find('/');
  const double num = std::stod(text.substr(0, slash));
  const double den = std::stod(text.substr(slash + 1));
  return num != 0 && den != 0 ? num / den : 1.0;
}

// These fields come as strings in ffprobe's JSON, hence the conversion. A missing field counts as
// 0, which is then also the value expected of the asset.
double Number(const nlohmann::json& j, const char* key) {
  return j.contains(key) ? std::stod(j[key].get<std::string>()) : 0.0;
}

// The side data entry of a type ("Spherical Mapping", "Stereo 3D"), or null.
nlohmann::json SideData(const nlohmann::json& stream, const std::string& type) {
  // The null pointer turns into a JSON null, so callers test the result with is_null.
  if (!stream.contains("side_data_list")) return nullptr;
  for (const auto& s : stream["side_data_list"])
    if (s.value("side_data_type", "") == type) return s;
  return nullptr;
}

}  // namespace

TEST_F(VideoAssetTest, ContainerFactsEqualFfprobe) {
  for (const char* name : {"h264_aac.mp4", "h264.mov", "hevc.mp4", "hevc_aac.mov", "rotated.mp4",
                           "desc_plain.mp4", "spherical.mp4", "sub160.mp4"}) {
    SCOPED_TRACE(name);
    const nlohmann::json probe = Ffprobe(Path(name));
    const nlohmann::json video = FirstStream(probe, "video");
    const nlohmann::json audio = FirstStream(probe, "audio");
    // Stops here if the probe found no video stream, since the fields read below would not exist.
    ASSERT_FALSE(video.is_null());
    auto asset = std::make_shared<VideoAsset>(Path(name), kNoNetworkId);
    ASSERT_TRUE(asset->Parse(MediaInfo));
    AssetInfo info;
    ASSERT_TRUE(asset->GetAssetInfo(info));
    EXPECT_EQ(*info.width, video["width"].get<int>());
    EXPECT_EQ(*info.height, video["height"].get<int>());
    EXPECT_DOUBLE_EQ(*info.frameRate, Rational(video["avg_frame_rate"]));
    // Half a millisecond of tolerance, while the bit rates below have to match exactly.
    EXPECT_NEAR(*info.duration, Number(video, "duration"), 0.0005);
    EXPECT_EQ(*info.videoCodecName, video["codec_name"].get<std::string>());
    EXPECT_EQ(*info.videoBitRate, Number(video, "bit_rate"));
    EXPECT_EQ(*info.bitRate, Number(probe["format"], "bit_rate"));
    EXPECT_EQ(*info.hasVideoTrack, true);
    EXPECT_EQ(*info.hasAudioTrack, !audio.is_null());
    if (!audio.is_null()) {
      EXPECT_EQ(*info.audioCodecName, audio["codec_name"].get<std::string>());
      EXPECT_EQ(*info.audioBitRate, Number(audio, "bit_rate"));
      EXPECT_EQ(*info.audioSampleRate, std::stoi(audio["sample_rate"].get<std::string>()));
      EXPECT_EQ(*info.audioChannels, audio["channels"].get<int>());
      // ffprobe names the layout, whereas the asset gives a channel mask, so the name is converted
      // first: "stereo" becomes front left 1 plus front right 2, which is 3.
      AVChannelLayout layout{};
      ASSERT_EQ(av_channel_layout_from_string(&layout, audio["channel_layout"].get<std::string>().c_str()), 0);
      EXPECT_EQ(*info.audioChannelLayout, layout.u.mask);
      EXPECT_NEAR(*info.audioDuration, Number(audio, "duration"), 0.0005);
    } else {
      // Without an audio stream these facts are still set, to empty or zero. A caller must look at
      // hasAudioTrack and not at whether the optionals hold something.
      EXPECT_EQ(*info.audioCodecName, "");
      EXPECT_EQ(*info.audioChannels, 0);
      EXPECT_EQ(*info.audioDuration, 0.0);
    }
    const nlohmann::json spherical = SideData(video, "Spherical Mapping");
    const nlohmann::json stereo = SideData(video, "Stereo 3D");
    // Makes sure the file really carries both entries; otherwise the comparisons below would hold
    // with both sides absent.
    if (std::string(name) == "spherical.mp4") {
      ASSERT_FALSE(spherical.is_null());
      ASSERT_FALSE(stereo.is_null());
    }
    EXPECT_EQ(info.projectionType.has_value(), !spherical.is_null());
    if (!spherical.is_null()) {
      EXPECT_EQ(*info.projectionType, spherical["projection"].get<std::string>());
    }
    EXPECT_EQ(info.stereoMode.has_value(), !stereo.is_null());
    if (!stereo.is_null()) {
      const std::string type = stereo["type"].get<std::string>();
      // Translates ffprobe's wording into the asset's names: "2D" is "mono", "side by side" is
      // "left-right", and whatever remains is taken as "top-bottom".
      const std::string ours = type == "2D" ? "mono" : type == "side by side" ? "left-right" : "top-bottom";
      EXPECT_EQ(*info.stereoMode, ours) << type;
    }
    // Plain files are equirectangular exactly when they carry that projection.
    EXPECT_EQ(*info.isEquirectangular, !spherical.is_null() && spherical["projection"] == "equirectangular");
    // The simple opposition of plane and equirectangular content is checked for files that are not
    // camera files.
    if (!*info.isCameraNativeFile) {
      EXPECT_EQ(*info.isPlaneContent, !*info.isEquirectangular);
    }
    const auto& tags = probe["format"]["tags"];
    // Container tags belong to the media info group: the same key must be found when asked for
    // there and not found among the extra metadata.
    for (auto it = tags.begin(); it != tags.end(); ++it) {
      EXPECT_EQ(asset->GetContainerTag(it.key()), it.value().get<std::string>()) << it.key();
      EXPECT_TRUE(asset->HasExtraMetadata(it.key(), MediaInfo)) << it.key();
      EXPECT_FALSE(asset->HasExtraMetadata(it.key(), ExtraMetadata)) << it.key();
    }
    EXPECT_EQ(asset->GetContainerTag("no such tag"), "");
  }
}

TEST_F(VideoAssetTest, TheRotationTagKeepsTheFacts) {
  VideoAsset plain(Path("h264_aac.mp4"), kNoNetworkId), turned(Path("rotated.mp4"), kNoNetworkId);
  ASSERT_TRUE(plain.Parse(MediaInfo));
  ASSERT_TRUE(turned.Parse(MediaInfo));
  const auto video = FirstStream(Ffprobe(Path("rotated.mp4")), "video");
  ASSERT_TRUE(video.contains("side_data_list"));
  // Confirms that the rotation reached the file, without which the comparisons below would prove
  // nothing.
  EXPECT_EQ(video["side_data_list"][0]["rotation"].get<int>(), 90);
  // The asset reports the coded size: a quarter turn leaves 320 by 240 as it is and does not swap
  // the sides.
  EXPECT_EQ(turned.GetWidth(), plain.GetWidth());
  EXPECT_EQ(turned.GetHeight(), plain.GetHeight());
  EXPECT_EQ(turned.GetVideoCodecName(), plain.GetVideoCodecName());
}

TEST_F(VideoAssetTest, TheDescriptionTagHoldsAPlainOrBase64Offset) {
  for (const char* name : {"desc_plain.mp4", "desc_b64.mp4"}) {
    SCOPED_TRACE(name);
    VideoAsset asset(Path(name), kNoNetworkId);
    ASSERT_TRUE(asset.Parse(ExtraMetadata | MediaInfo));
    // There is no camera trailer in these files, so the offset below can come from the description
    // tag alone.
    EXPECT_EQ(asset.GetExtraInfoAsset(), nullptr);
    EXPECT_EQ(asset.GetOffset(), kOffset);
    // The valid offset makes this a camera file, although its extension is a plain mp4.
    EXPECT_TRUE(asset.IsCameraNativeFile());
    EXPECT_TRUE(asset.HasExtraMetadata("offset", ExtraMetadata));
    EXPECT_TRUE(asset.HasExtraMetadata("description", MediaInfo));
    // The tag answers as "offset" among the extra metadata, but under its own name it stays a
    // container tag.
    EXPECT_FALSE(asset.HasExtraMetadata("description", ExtraMetadata));
    EXPECT_EQ(asset.GetExtraMetadata("description").length(), 0u);
    AssetInfo info;
    ASSERT_TRUE(asset.GetAssetInfo(info));
    EXPECT_EQ(*info.offset, kOffset);
    EXPECT_EQ(*info.lensType, ZedeVazurozaRer::Func::ResolveLensTypeFromOffset(kOffset));
    EXPECT_EQ(*info.lensCount, 2);
    // Lens type and count are derived from the offset, while the variant and the frame total stay
    // unset in this case.
    EXPECT_FALSE(info.lensVariant.has_value());
    EXPECT_FALSE(info.totalFrames.has_value());
  }
  // A description that is no offset leaves the camera questions empty.
  VideoAsset plain(Path("rotated.mp4"), kNoNetworkId);
  ASSERT_TRUE(plain.Parse(ExtraMetadata | MediaInfo));
  EXPECT_EQ(plain.GetOffset(), "");
  EXPECT_FALSE(plain.IsCameraNativeFile());
  EXPECT_FALSE(plain.HasExtraMetadata("offset", ExtraMetadata));
}

TEST_F(VideoAssetTest, TheFirstSubtitlePacketOfTheOldestCamera) {
  for (int bytes : {100, 160, 194}) {
    SCOPED_TRACE(bytes);
    // The record the camera's serializer sees: the 192 bytes behind the
    // packet's first two, zero past its end.
    std::string record(192, '\0');
    // Repeats the byte pattern of the packet, shifted by the two bytes in front. Values wrap at
    // 256, so byte 37 is 260 - 256 = 4. A packet of 160 fills 158 bytes and leaves 34 zero; one of
    // 194 fills the record exactly.
    for (int i = 2; i < bytes && i - 2 < 192; ++i) record[i - 2] = static_cast<char>(i * 7 + 1);
    extra_info::MetadataValueMap expected;
    // The expected values come from the serializer itself, so this test covers how the packet is
    // found and cut, not how the fields are decoded.
    extra_info::KestrelV1VideoSerializer().Deserialize(record, expected);
    VideoAsset asset(Path("sub" + std::to_string(bytes) + ".mp4"), kNoNetworkId);
    LogLines log;
    ASSERT_TRUE(asset.Parse(ExtraMetadata | MediaInfo));
    const auto lines = log.Take();
    // A packet that is too short is refused as a whole: parsing still succeeds, but a warning is
    // logged and none of the record's keys appear.
    if (bytes < 160) {
      EXPECT_TRUE(Contains(lines, "W first subtitle pkt size not correct"));
      for (const auto& [key, value] : expected) EXPECT_FALSE(asset.HasExtraMetadata(key, ExtraMetadata)) << key;
      continue;
    }
    EXPECT_TRUE(Contains(lines, "I kestrel v1."));
    // An empty map would let the loop below pass without checking a key.
    ASSERT_FALSE(expected.empty());
    for (const auto& [key, value] : expected) {
      ASSERT_TRUE(asset.HasExtraMetadata(key, ExtraMetadata)) << key;
      EXPECT_EQ(asset.GetExtraMetadata(key).ToString(), value.ToString()) << key;
    }
  }
}

// Reads the same file twice, once as a bare trailer and once as a video, and expects equal
// answers. The trailer reading serves as the reference.
TEST_F(VideoAssetTest, TheSyntheticCamerasFileAnswersAsItsTrailer) {
  const std::string shots = Path("synthcam");
  const std::string corv = Path("shot.corv");
  const std::vector<std::string> argv = {SYNTHCAM_PROGRAM, "--offset", kOffset, "--out",   shots, "--frames", "3",
                                        "--fps",          "30",      "--rotate", "0,0,1,90", "--corv", corv};
  ASSERT_TRUE(RunTool(argv).Succeeded());
  // The copy with the upper-case extension must be recognised as a camera file just like the first
  // one.
  const std::string upper = Path("SHOT.CORV");
  fs::copy_file(corv, upper, fs::copy_options::overwrite_existing);
  for (const std::string& path : {corv, upper}) {
    ExtraInfoAsset trailer(path, kNoNetworkId);
    ASSERT_TRUE(trailer.Parse(ExtraMetadata));
    VideoAsset asset(path, kNoNetworkId);
    ASSERT_TRUE(asset.Parse(ExtraMetadata | MediaInfo));
    ASSERT_NE(asset.GetExtraInfoAsset(), nullptr);
    EXPECT_TRUE(asset.IsCameraNativeFile());
    EXPECT_EQ(asset.GetOffset(), trailer.GetOffset());
    // Has to come before the dereference on the next line.
    ASSERT_NE(asset.GetCamera(), nullptr);
    EXPECT_EQ(asset.GetCamera()->GetName(), trailer.GetCamera()->GetName());
    EXPECT_EQ(asset.GetLensType(), trailer.GetLensType());
    EXPECT_EQ(asset.GetLensVariant(), trailer.GetLensVariant());
    EXPECT_EQ(asset.GetLensCount(), trailer.GetLensCount());
    EXPECT_EQ(asset.GetGyroDataSize(), trailer.GetGyroDataSize());
    EXPECT_EQ(asset.GetExposureDataSize(), trailer.GetExposureDataSize());
    EXPECT_EQ(asset.GetThreeADataSize(), trailer.GetThreeADataSize());
    // Presence is compared for the whole table of known keys, and the value where the trailer has
    // the key. A key that the video asset invents fails as well.
    for (const auto& row : kMetadataKeyReadings) {
      EXPECT_EQ(asset.HasExtraMetadata(row.key, ExtraMetadata), trailer.HasExtraMetadata(row.key, ExtraMetadata))
          << row.key;
      if (trailer.HasExtraMetadata(row.key, ExtraMetadata)) {
        EXPECT_EQ(asset.GetExtraMetadata(row.key).ToString(), trailer.GetExtraMetadata(row.key).ToString());
      }
    }
    AssetInfo info, trailerInfo;
    ASSERT_TRUE(asset.GetAssetInfo(info));
    ASSERT_TRUE(trailer.GetAssetInfo(trailerInfo));
    // These compare the optionals and not their contents, so a field left unset on one side and
    // set on the other is a failure.
    EXPECT_EQ(info.offset, trailerInfo.offset);
    EXPECT_EQ(info.cameraName, trailerInfo.cameraName);
    EXPECT_EQ(info.lensType, trailerInfo.lensType);
    EXPECT_EQ(info.lensVariant, trailerInfo.lensVariant);
    EXPECT_EQ(info.lensCount, trailerInfo.lensCount);
    EXPECT_EQ(info.gyroDataSize, trailerInfo.gyroDataSize);
    EXPECT_EQ(info.totalFrames, trailerInfo.totalFrames);
    // Size and frame rate still have to be the container's, even though a trailer is present.
    const auto video = FirstStream(Ffprobe(path), "video");
    EXPECT_EQ(*info.width, video["width"].get<int>());
    EXPECT_EQ(*info.height, video["height"].get<int>());
    EXPECT_DOUBLE_EQ(*info.frameRate, Rational(video["avg_frame_rate"]));
  }
}

// Motion JPEG in a MOV keeps the container's own duration (the frame count
// over a fixed rate is the rule of the camera's bare JPEG streams only),
// read with the file and kept once the file is gone.
TEST_F(VideoAssetTest, MotionJpegInAContainerKeepsTheContainersDuration) {
  // Works on its own copy because the file is deleted below, and the shared one has to stay for
  // other tests.
  const std::string path = Path("mjpeg_once.mov");
  fs::copy_file(Path("mjpeg.mov"), path, fs::copy_options::overwrite_existing);
  const auto video = FirstStream(Ffprobe(path, true), "video");
  const int frames = std::stoi(video["nb_read_frames"].get<std::string>());
  // The count comes from ffprobe's reading of the frames; zero would make the expected duration
  // meaningless.
  ASSERT_GT(frames, 0);
  // Counted frames over the average rate: 30 frames at 30 per second make one second.
  const double seconds = frames / Rational(video["avg_frame_rate"]);
  VideoAsset asset(path, kNoNetworkId);
  ASSERT_TRUE(asset.Parse(MediaInfo));
  EXPECT_EQ(asset.GetVideoCodecName(), "mjpeg");
  EXPECT_NEAR(asset.GetDuration(), seconds, 1e-3);
  // The answer is kept: the file is gone, the duration stays.
  fs::remove(path);
  EXPECT_NEAR(asset.GetDuration(), seconds, 1e-3);
}

TEST_F(VideoAssetTest, AFailedReadIsNotRetriedUntilClose) {
  const std::string path = Path("late.mp4");
  // The file must be missing for the first read, so that the failure is certain.
  fs::remove(path);
  VideoAsset asset(path, kNoNetworkId);
  LogLines log;
  EXPECT_FALSE(asset.Parse(MediaInfo));
  EXPECT_TRUE(Contains(log.Take(), "V demuxer parse asset failed: ", true));
  AssetInfo info;
  EXPECT_FALSE(asset.GetAssetInfo(info));
  fs::copy_file(Path("h264.mov"), path);
  // The file is there by now, yet the asset remembers the failure and answers from it. Close
  // clears that memory, and the next Parse reads the file.
  EXPECT_FALSE(asset.Parse(MediaInfo));
  asset.Close();
  EXPECT_TRUE(asset.Parse(MediaInfo));
  EXPECT_EQ(asset.GetWidth(), 320);
}

TEST_F(VideoAssetTest, TruncatedAndDamagedFilesGiveFalseOrPartialFacts) {
  const Bytes whole = ReadBytes(Path("h264_aac.mp4"));
  // Keeps the cuts below inside the buffer: the second case takes the first 40 bytes, and the
  // damage starts at byte 200.
  ASSERT_GT(whole.size(), 1000u);
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"half.mp4", Bytes(whole.begin(), whole.begin() + whole.size() / 2)},
      {"head.mp4", Bytes(whole.begin(), whole.begin() + 40)},
      {"empty.mp4", Bytes()},
      {"zeroed.mp4", whole},
  };
  // Index 3 is the last row, so a new row has to go behind it or this index must change. The first
  // 200 bytes stay whole, and from there each 97th byte becomes 0xFF.
  for (size_t i = 200; i < cases[3].bytes.size(); i += 97) cases[3].bytes[i] = 0xFF;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path(c.name), c.bytes);
    VideoAsset asset(Path(c.name), kNoNetworkId);
    const bool parsed = asset.Parse(ExtraMetadata | MediaInfo);
    AssetInfo info;
    // Which of the files can be parsed is left open; what must hold is that GetAssetInfo succeeds
    // exactly when Parse did, and that a duration is not negative.
    EXPECT_EQ(asset.GetAssetInfo(info), parsed);
    if (parsed) {
      EXPECT_GE(*info.duration, 0.0);
    }
    EXPECT_EQ(asset.GetOffset(), "");
  }
}

// Parse is not called here, so the getters have to answer from the path alone or with their
// defaults.
TEST(VideoAssetNoFile, DefaultsWithoutAnyFacts) {
  VideoAsset asset("/nonexistent/clip.CORV", kNoNetworkId);
  EXPECT_TRUE(asset.IsCameraNativeFile());  // by its extension
  EXPECT_TRUE(asset.IsVideo());
  EXPECT_EQ(asset.GetWidth(), 0);
  EXPECT_EQ(asset.GetFrameRate(), 0.0);
  EXPECT_EQ(asset.GetDuration(), 0.0);
  EXPECT_EQ(asset.GetLensType(), -1);
  EXPECT_EQ(asset.GetLensCount(), 0);
  // Without a trailer there is nothing to write into, so the call reports -1, even with a null
  // buffer of length zero.
  EXPECT_EQ(asset.WriteFrame(*std::make_unique<extra_info::FrameEntry>(), nullptr, 0), -1);
  // The 7 shows that a failed query leaves the caller's variable as it was.
  int32_t code = 7;
  EXPECT_FALSE(asset.GetProjection(&code));
  EXPECT_EQ(code, 7);
  std::string name;
  EXPECT_FALSE(asset.GetStereoModeName(name));
  LogLines log;
  EXPECT_FALSE(asset.IsSelfie());
  // With no trailer behind the asset the value is dropped: the call logs a line, and the key is
  // still absent afterwards.
  asset.SetExtraMetadata("k", extra_info::MetadataValue("v"));
  const auto lines = log.Take();
  EXPECT_TRUE(Contains(lines, "V AssetFile does not contain ExtraInfo!"));
  EXPECT_TRUE(Contains(lines, "V ExtraInfoAsset is nullptr!"));
  EXPECT_FALSE(asset.HasExtraMetadata("k", ExtraMetadata));
}

TEST_F(VideoAssetTest, TrailerKeysOverTheContainer) {
  // A camera file of the Heron whose trailer says static time-lapse: the
  // duration and frame rate come from the trailer, not from the container.
  const int32_t crop[4] = {3840, 1920, 1280, 720};
  TrailerSpec spec;
  // A real movie stands in front of the trailer, so container and trailer can both be read and
  // their answers told apart.
  spec.prefix = ReadBytes(Path("h264.mov"));
  spec.metadata = {{"camera_type", extra_info::MetadataValue("Corvana Heron")},
                   {"offset", extra_info::MetadataValue("not an offset")},
                   {"sub_media_type", extra_info::MetadataValue(int32_t(8))},
                   {"total_frames", extra_info::MetadataValue(int32_t(300))},
                   {"frame_rate", extra_info::MetadataValue(int32_t(120))},
                   {"window_crop_info", extra_info::MetadataValue(crop, sizeof(crop))}};
  const std::string path = Path("timelapse.corv");
  WriteTrailerFile(path, spec);
  VideoAsset asset(path, kNoNetworkId);
  ASSERT_TRUE(asset.Parse(ExtraMetadata | MediaInfo));
  ASSERT_NE(asset.GetExtraInfoAsset(), nullptr);
  EXPECT_TRUE(asset.IsCameraNativeFile());  // by its extension, though the offset is bad
  EXPECT_EQ(asset.GetOffset(), "");
  EXPECT_TRUE(asset.IsStaticTimelapse());
  // 300 frames at 30 per second make 10 seconds. The trailer's rate of 120 would give 2.5 and the
  // container's own length is 1, so the value shows which rule was used.
  EXPECT_DOUBLE_EQ(asset.GetDuration(), 10.0);
  EXPECT_DOUBLE_EQ(asset.GetFrameRate(), 120.0);
  EXPECT_TRUE(asset.IsBulletTime());  // the Heron at 90 frames a second or more
  EXPECT_FALSE(asset.IsPlaneContent());
  // Keys of the trailer do not touch the picture size: it stays at the container's 320, although
  // the crop names 3840 and 1280.
  EXPECT_EQ(asset.GetWidth(), 320);  // the container's picture
  AssetInfo info;
  ASSERT_TRUE(asset.GetAssetInfo(info));
  EXPECT_EQ(*info.duration, 10.0);
  EXPECT_EQ(*info.totalFrames, 300);
  EXPECT_EQ(*info.subMediaType, 8);
  EXPECT_EQ(*info.windowCropInfo.srcWidth, 3840);
  EXPECT_EQ(*info.windowCropInfo.srcHeight, 1920);
  EXPECT_EQ(*info.windowCropInfo.dstWidth, 1280);
  EXPECT_EQ(*info.windowCropInfo.dstHeight, 720);
  EXPECT_EQ(*info.cameraName, "Corvana Heron");
  EXPECT_EQ(*info.videoCodecName, "h264");
  // Close drops the trailer and keeps the container facts.
  asset.Close();
  // The time-lapse answer came from the trailer, so it falls back to false along with it, while
  // the width remains available without another Parse.
  EXPECT_EQ(asset.GetExtraInfoAsset(), nullptr);
  EXPECT_EQ(asset.GetWidth(), 320);
  EXPECT_FALSE(asset.IsStaticTimelapse());
}
