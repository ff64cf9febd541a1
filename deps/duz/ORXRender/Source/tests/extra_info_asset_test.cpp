// The extra-info asset over trailers the tests write (file, memory blob),
// its asset information, metadata readings, saving, the address split, the
// gyro type of an asset and the defaults of a forwarding asset.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "Base/CorvanaCamera.h"
#include "Source/ExtraInfoAsset.h"
#include "Source/ForwardingAsset.h"
#include "Source/LensPredefine.h"
#include "Source/MediaUri.h"
#include "Source/MetadataReadings.h"
#include "Source/RenderOffset.h"
#include "Source/tests/log_lines.h"
#include "Source/tests/offset_builder.h"
#include "Source/tests/trailer_fixtures.h"
#include "Stabilization/RawData.h"
#include "extra_info/cpp_pb_serializer.h"
#include "sample_writer.h"

namespace {

using namespace orxrender;
using namespace orxrender_test;
using extra_info::MetadataValue;

Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Prints an unset value as "absent", so the tables below can tell it from a stored 0. Booleans
// print as 0 or 1.
template <typename T>
std::string Text(const std::optional<T>& v) {
  if (!v) return "absent";
  std::ostringstream out;
  out << *v;
  return out.str();
}

// ---- MediaUri ------------------------------------------------------------------

TEST(MediaUri, SplitsAddressesAsTheTableSays) {
  struct Case {
    std::string address, scheme, host;
    int32_t port;
    std::string path, query;
    char separator;
    std::string name, stem, extension;
  };
  // The rows pin the edge cases. A drive letter is not a scheme, the scheme is lowered while the
  // host keeps its case, and a port that is no number or too large reads as 0. The query starts at
  // the first question mark, so "a=1?b" stays whole. A trailing slash is skipped for the name, and
  // ".hidden" has an empty stem.
  const Case cases[] = {
      {"D:\\clips\\VID_1.corv", "", "", 0, "D:\\clips\\VID_1.corv", "", '\\', "VID_1.corv", "VID_1", "corv"},
      {"ftp://cam:2121/a/b.corv?x=1", "ftp", "cam", 2121, "/a/b.corv", "x=1", '/', "b.corv", "b", "corv"},
      {"file:///C:/v.corv", "file", "", 0, "/C:/v.corv", "", '/', "v.corv", "v", "corv"},
      {"ftp://cam", "ftp", "cam", 0, "", "", '/', "", "", ""},
      {"C:\\a.corv", "", "", 0, "C:\\a.corv", "", '\\', "a.corv", "a", "corv"},
      {"\\\\server\\share\\a.corv", "", "", 0, "\\\\server\\share\\a.corv", "", '\\', "a.corv", "a", "corv"},
      {"relative/a.corv", "", "", 0, "relative/a.corv", "", '/', "a.corv", "a", "corv"},
      {"FTP://Cam/x", "ftp", "Cam", 0, "/x", "", '/', "x", "x", ""},
      {"ftp://cam:/p", "ftp", "", 0, "cam:/p", "", '/', "p", "p", ""},
      {"HTTPS://h:8080/dir/clip.tar.gz?a=1?b", "https", "h", 8080, "/dir/clip.tar.gz", "a=1?b", '/', "clip.tar.gz",
       "clip.tar", "gz"},
      {"http://h:abc/x", "http", "h", 0, "/x", "", '/', "x", "x", ""},
      {"http://h:99999999999/x", "http", "h", 0, "/x", "", '/', "x", "x", ""},
      {"x://", "x", "", 0, "", "", '/', "", "", ""},
      {"dir/.hidden", "", "", 0, "dir/.hidden", "", '/', ".hidden", "", "hidden"},
      {"dir/sub/", "", "", 0, "dir/sub/", "", '/', "sub", "sub", ""},
      {"", "", "", 0, "", "", '/', "", "", ""},
      {"a", "", "", 0, "a", "", '/', "a", "a", ""},
  };
  for (const Case& c : cases) {
    // Names the address in failure messages, since the checks below are the same lines for each
    // row.
    SCOPED_TRACE(c.address);
    const MediaUri u(c.address);
    EXPECT_EQ(u.text, c.address);
    EXPECT_EQ(u.scheme, c.scheme);
    EXPECT_EQ(u.host, c.host);
    EXPECT_EQ(u.port, c.port);
    EXPECT_EQ(u.path, c.path);
    EXPECT_EQ(u.query, c.query);
    EXPECT_EQ(u.separator, c.separator);
    EXPECT_EQ(u.FileName(), c.name);
    EXPECT_EQ(u.FileStem(), c.stem);
    EXPECT_EQ(u.FileExtension(), c.extension);
  }
  EXPECT_EQ(MediaUri().path, "");
}

// ---- Blobs -----------------------------------------------------------------------

TEST(ExtraInfoAssetBlob, WrapsBareMetadataIntoAVersion3Trailer) {
  const std::string metadata = PbMetadata({{"serial_number", MetadataValue("SN-7")}});
  const Bytes bytes = BytesOf(metadata);
  const size_t L = bytes.size();
  ExtraInfoAsset asset(bytes, false);
  EXPECT_TRUE(asset.Parse(ExtraMetadata));
  EXPECT_EQ(asset.GetIOTool()->GetVersion(), 3);
  EXPECT_EQ(asset.GetTrailerBase(), 0);
  // The 78 bytes added are a 6-byte block header (two single bytes and a 32-bit length) and the
  // 72-byte trailer (32 zeros, two 32-bit numbers and 32 characters).
  EXPECT_EQ(asset.GetTrailerSize(), static_cast<int64_t>(L + 78));
  EXPECT_EQ(asset.GetFrameSize(1), static_cast<int64_t>(L));
  EXPECT_EQ(asset.GetFrameOffset(1), 0);
  EXPECT_EQ(asset.GetPath(), "");

  // The whole image: the bytes, a block header, then the trailer of the
  // format description: 32 zero bytes, total size, version 3, magic.
  Bytes expected = bytes;
  expected.push_back(1);
  expected.push_back(1);
  PutLE32(expected, static_cast<uint32_t>(L));
  Bytes trailer(32, 0);
  // The stored total counts the whole image, including the block header and this trailer itself,
  // so it equals GetTrailerSize.
  PutLE32(trailer, static_cast<uint32_t>(L + 78));
  PutLE32(trailer, 3);
  const std::string magic = "8db42d694ccc418790edff439fe026bf";
  trailer.insert(trailer.end(), magic.begin(), magic.end());
  ASSERT_EQ(trailer.size(), 72u);
  expected.insert(expected.end(), trailer.begin(), trailer.end());
  const Bytes all = asset.ReadTrailerBytes();
  ASSERT_EQ(all.size(), L + 78);
  EXPECT_EQ(all, expected);
  // Compares the tail on its own too, so a failure shows whether the trailer or the part before it
  // differs.
  EXPECT_EQ(Bytes(all.end() - 72, all.end()), trailer);

  ASSERT_TRUE(asset.HasExtraMetadata("serial_number", ExtraMetadata));
  EXPECT_EQ(ReadText(asset.GetExtraMetadata("serial_number")), "SN-7");
  EXPECT_EQ(asset.ReadFrameBytes(1), bytes);
}

TEST(ExtraInfoAssetBlob, AnEmptyBlobLogsTheFourErrorsInOrder) {
  ExtraInfoAsset asset(Bytes{}, false);
  LogLines log;
  // An empty blob still parses: it becomes a trailer around metadata of length 0, so the size
  // below is 0 + 78. The errors come from the missing camera facts, not from the reading.
  EXPECT_TRUE(asset.Parse(ExtraMetadata));
  const auto errors = Only(log.Take(), 'E');
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0], "E Camera Name is empty!");
  // rfind with position 0 asks whether the line starts with this text; the rest of the line is
  // left open.
  EXPECT_EQ(errors[1].rfind("E Offset is invalid. offset:", 0), 0u);
  EXPECT_EQ(errors[2].rfind("E Camera's LensType is incorrect. offset is", 0), 0u);
  EXPECT_EQ(errors[3], "E Capture Camera is nullptr.");
  EXPECT_EQ(asset.GetTrailerSize(), 78);
  EXPECT_EQ(asset.GetFrameSize(1), 0);
  EXPECT_TRUE(asset.HasExtraMetadata("x", ExtraMetadata) == false);
}

// ---- Asset information -------------------------------------------------------

Metadata FullMetadata(const std::string& offset) {
  // The three arrays are stored as raw 32-bit integers in the order they are read back: width
  // before height, and in the crop the source size before the target size.
  int32_t dim[2] = {5760, 2880};
  int32_t crop[4] = {5760, 2880, 3840, 2160};
  int32_t res[2] = {7680, 3840};
  return {
      {"camera_type", MetadataValue("Corvana HeronR")},
      {"offset", MetadataValue(offset)},
      {"original_offset", MetadataValue(offset)},
      {"serial_number", MetadataValue("IXSE42")},
      {"fw_version", MetadataValue("v1.13.1")},
      {"sub_media_type", MetadataValue(int32_t(2))},
      {"total_frames", MetadataValue(uint32_t(1800))},
      {"frame_rate", MetadataValue(int32_t(30))},
      {"dimension", MetadataValue(dim, sizeof(dim))},
      {"window_crop_info", MetadataValue(crop, sizeof(crop))},
      {"resolution_size", MetadataValue(res, sizeof(res))},
      {"is_selfie", MetadataValue(true)},
      {"is_steadix_online", MetadataValue(true)},
      {"is_dewarp", MetadataValue(false)},
      {"battery_type", MetadataValue(int32_t(1))},
      {"cam_posture", MetadataValue(int32_t(2))},
      {"fov_type", MetadataValue(int32_t(1))},
      {"gyro_filter_type", MetadataValue(int32_t(1))},
      {"gyro_type", MetadataValue(int32_t(3))},
      {"first_frame_timestamp", MetadataValue(int64_t(1000))},
  };
}

TEST(ExtraInfoAssetInfo, MembersMatchTheWrittenTrailer) {
  const std::string offset = DualOffset(40, 1520, 2);
  const std::string path = TempPath("info.corv");
  TrailerSpec spec;
  spec.metadata = FullMetadata(offset);
  const Bytes gyro = AsBytes(GyroRecords(10));
  const Bytes exposure = AsBytes(ExposureRecords(5));
  // The first number of a block is its type: 3 holds the gyro records and 4 the exposure records,
  // which the two data sizes below are compared with.
  spec.blocks = {{3, 0, gyro}, {4, 0, exposure}};
  WriteTrailerFile(path, spec);

  ExtraInfoAsset asset(path, kNoNetworkId);
  ASSERT_TRUE(asset.Parse(ExtraMetadata | MediaInfo));
  AssetInfo info;
  ASSERT_TRUE(asset.GetAssetInfo(info));
  const WindowCropInfo& c = info.windowCropInfo;
  // A row holds the answer and the expected text. Facts of the container, such as hasVideoTrack,
  // frameRate and bitRate, stay absent although the metadata holds a frame_rate of 30, because
  // this asset does not report them from the trailer.
  const std::pair<std::string, std::string> rows[][1] = {
      {{Text(info.isVideo), "0"}},
      {{Text(info.isCameraNativeFile), "1"}},
      {{Text(info.isZephyr180Mode), "0"}},
      {{Text(info.isEquirectangular), "0"}},
      {{Text(info.isBulletTime), "0"}},
      {{Text(info.isStaticTimelapse), "0"}},
      {{Text(info.isPlaneContent), "0"}},
      {{Text(info.hasVideoTrack), "absent"}},
      {{Text(info.width), "5760"}},
      {{Text(info.height), "2880"}},
      {{Text(info.frameRate), "absent"}},
      {{Text(info.path), path}},
      {{Text(info.offset), offset}},
      {{Text(info.cameraName), "Corvana HeronR"}},
      {{Text(info.gyroDataSize), std::to_string(gyro.size())}},
      {{Text(info.exposureDataSize), std::to_string(exposure.size())}},
      {{Text(info.originalOffset), offset}},
      {{Text(info.serialNumber), "IXSE42"}},
      {{Text(info.firmwareVersion), "v1.13.1"}},
      {{Text(info.subMediaType), "2"}},
      {{Text(info.totalFrames), "1800"}},
      {{Text(c.srcWidth) + " " + Text(c.srcHeight) + " " + Text(c.dstWidth) + " " + Text(c.dstHeight),
        "5760 2880 3840 2160"}},
      {{Text(info.isSelfie), "1"}},
      {{Text(info.isSteadixOnline), "1"}},
      {{Text(info.isDewarp), "0"}},
      {{Text(info.batteryType), "1"}},
      {{Text(info.cameraPosture), "2"}},
      {{Text(info.resolutionSize.width) + " " + Text(info.resolutionSize.height), "7680 3840"}},
      {{Text(info.fovType), "1"}},
      {{Text(info.lensType), std::to_string(ZedeVazurozaRer::Func::ResolveLensTypeFromOffset(offset))}},
      {{Text(info.lensVariant), std::to_string(ZedeVazurozaRer::Func::ResolveLensVariantFromOffset(offset))}},
      {{Text(info.lensCount), "2"}},
      {{Text(info.gyroFilterType), "1"}},
      {{Text(info.gyroType), "3"}},
      {{Text(info.bitRate), "absent"}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(rows[i][0].first, rows[i][0].second) << "row " << i;
  // The sub_media_type of 2 makes this a timelapse but not a static one, as the isStaticTimelapse
  // row shows.
  EXPECT_TRUE(asset.IsTimelapse());
  EXPECT_EQ(asset.GetCamera(), &kHeronRCamera);
  std::remove(path.c_str());
}

TEST(ExtraInfoAssetInfo, TheSampleMakersFileReportsItsValues) {
  const std::string path = TempPath("sample.corv");
  corv_sample::SampleOptions o;
  // The picture holds two lens images side by side, so a lens size of 64 gives the 128 x 64
  // checked below.
  o.lens_size = 64;
  std::string error;
  ASSERT_EQ(corv_sample::MakeVideo(path, o, error), 0) << error;
  ExtraInfoAsset asset(path, kNoNetworkId);
  ASSERT_TRUE(asset.Parse(ExtraMetadata));
  AssetInfo info;
  ASSERT_TRUE(asset.GetAssetInfo(info));
  EXPECT_EQ(Text(info.serialNumber), "CVS0000001");
  EXPECT_EQ(Text(info.firmwareVersion), "v1.0.0_sample");
  EXPECT_EQ(Text(info.width), "128");
  EXPECT_EQ(Text(info.height), "64");
  EXPECT_EQ(Text(info.totalFrames), "30");
  // The size is in bytes and not in records: 200 records of 56 bytes make 11200.
  EXPECT_EQ(Text(info.gyroDataSize), std::to_string(200 * 56));
  EXPECT_EQ(Text(info.isSelfie), "0");
  EXPECT_EQ(asset.GetFirstFrameTimestamp(), 1000);
  EXPECT_DOUBLE_EQ(asset.GetTotalTime(), 1000.0);
  std::remove(path.c_str());
}

TEST(ExtraInfoAssetInfo, WithoutATrailerNothingIsSet) {
  const std::string path = TempPath("plain.mp4");
  WriteBytes(path, Bytes(5000, 7));
  ExtraInfoAsset asset(path, kNoNetworkId);
  EXPECT_FALSE(asset.Parse(ExtraMetadata));
  AssetInfo info;
  EXPECT_FALSE(asset.GetAssetInfo(info));
  // The members are optionals, so this asks whether they hold a value; a stored false or 0 would
  // fail here too.
  EXPECT_FALSE(info.isVideo || info.path || info.offset || info.totalFrames || info.lensType);
  EXPECT_EQ(asset.GetTrailerBase(), 0);
  EXPECT_TRUE(asset.ReadGyroBlock().empty());
  extra_info::FrameEntry frame{7, 0, 0, 0};
  const uint8_t byte = 1;
  // Without a parsed trailer there is nowhere to put a block. The write is refused, and the file
  // keeps its 5000 bytes.
  EXPECT_EQ(asset.WriteFrame(frame, &byte, 1), -1);
  EXPECT_EQ(ReadBytes(path).size(), 5000u);
  std::remove(path.c_str());
}

TEST(ExtraInfoAssetInfo, ATrailerWithoutMetadataParsesButStaysUnparsed) {
  const std::string path = TempPath("nometa.corv");
  TrailerSpec spec;
  spec.withMetadata = false;
  spec.blocks = {{3, 0, AsBytes(GyroRecords(20))}};
  WriteTrailerFile(path, spec);
  ExtraInfoAsset asset(path, kNoNetworkId);
  // Finding the trailer is enough for success; the metadata block may be missing. The asset then
  // answers questions that need metadata with defaults.
  EXPECT_TRUE(asset.Parse(ExtraMetadata));
  EXPECT_FALSE(asset.HasExtraMetadata("offset", ExtraMetadata));
  AssetInfo info;
  LogLines log;
  EXPECT_TRUE(asset.GetAssetInfo(info));
  const auto warnings = Only(log.Take(), 'W');
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "W get gyro raw data, but not parsed yet"), warnings.end());
  // The size is reported as 0 with a warning because no metadata was read, while the direct block
  // reading below still delivers 20 * 56 = 1120 bytes.
  EXPECT_EQ(Text(info.gyroDataSize), "0");
  EXPECT_EQ(asset.ReadGyroBlock().size(), 20u * 56);  // the blocks are still there
  std::remove(path.c_str());
}

// ---- Metadata readings ---------------------------------------------------------

// A parsed blob whose map then holds exactly the given raw values.
std::unique_ptr<ExtraInfoAsset> AssetWith(const Metadata& values) {
  auto asset = std::make_unique<ExtraInfoAsset>(BytesOf(PbMetadata({})), false);
  asset->Parse(ExtraMetadata);
  // The values are set after the parse, so they skip the protobuf encoding and keep lengths that a
  // real field would not have, such as 2 or 3 bytes.
  for (const auto& [k, v] : values) asset->SetExtraMetadata(k, v);
  return asset;
}

TEST(ExtraInfoAssetReadings, ValuesOfEveryLengthReadAsTheKeyTableSays) {
  // Read as a little-endian number these two bytes are 1. Some readers accept the short value and
  // others fall back to 0, which is what the rows below tell apart.
  const uint8_t two[] = {1, 0};
  const int32_t eight[2] = {640, 480};
  struct Case {
    const char* what;
    Metadata values;
    std::function<std::string(const ExtraInfoAsset&)> read;
    std::string expected;
  };
  // The lengths matter as much as the values. A 4-byte dimension is too short for a pair and gives
  // 0x0, not a lone width. Battery type 200 has to be read as unsigned, since a signed byte would
  // give -56, and a total_time of 3000000000 would turn negative as a signed 32-bit number. Three
  // bytes fill up with zeros to 0x030201, which is 197121.
  const Case cases[] = {
      {"2-byte sub_media_type: bullet time", {{"sub_media_type", MetadataValue(two, 2)}},
       [](const ExtraInfoAsset& a) {
         // The digits stand for bullet time, the type, timelapse and static timelapse. For the
         // 2-byte value "1000" means that IsBulletTime accepts it while GetSubMediaType gives 0.
         return std::to_string(a.IsBulletTime()) + std::to_string(a.GetSubMediaType()) +
                std::to_string(a.IsTimelapse()) + std::to_string(a.IsStaticTimelapse());
       },
       "1000"},
      {"4-byte sub_media_type 8", {{"sub_media_type", MetadataValue(int32_t(8))}},
       [](const ExtraInfoAsset& a) {
         // The text "18" is a 1 for the static timelapse followed by the type 8.
         return std::to_string(a.IsStaticTimelapse()) + std::to_string(a.GetSubMediaType());
       },
       "18"},
      {"4-byte dimension", {{"dimension", MetadataValue(int32_t(640))}},
       [](const ExtraInfoAsset& a) { return std::to_string(a.GetWidth()) + "x" + std::to_string(a.GetHeight()); },
       "0x0"},
      {"8-byte dimension", {{"dimension", MetadataValue(eight, 8)}},
       [](const ExtraInfoAsset& a) { return std::to_string(a.GetWidth()) + "x" + std::to_string(a.GetHeight()); },
       "640x480"},
      {"8-byte window_crop_info", {{"window_crop_info", MetadataValue(eight, 8)}},
       [](const ExtraInfoAsset& a) {
         // The crop is visible through the asset information only. Eight bytes fill the source
         // size, and the target size is reported as 0 0, present and not absent.
         AssetInfo info;
         a.GetAssetInfo(info);
         const auto& c = info.windowCropInfo;
         return Text(c.srcWidth) + " " + Text(c.srcHeight) + " " + Text(c.dstWidth) + " " + Text(c.dstHeight);
       },
       "640 480 0 0"},
      {"2-byte zephyr_status_mode", {{"zephyr_status_mode", MetadataValue(two, 2)}},
       [](const ExtraInfoAsset& a) { return std::to_string(a.IsZephyr180Mode()); }, "1"},
      {"empty is_selfie", {{"is_selfie", MetadataValue()}},
       [](const ExtraInfoAsset& a) { return std::to_string(a.IsSelfie()); }, "0"},
      {"1-byte battery_type 200", {{"battery_type", MetadataValue(uint8_t(200))}},
       [](const ExtraInfoAsset& a) { return std::to_string(a.BatteryType()); }, "200"},
      {"2-byte total_time", {{"total_time", MetadataValue(two, 2)}},
       [](const ExtraInfoAsset& a) { return std::to_string(a.GetTotalTime()); }, "0.000000"},
      {"total_time above 2^31", {{"total_time", MetadataValue(uint32_t(3000000000u))}},
       [](const ExtraInfoAsset& a) { return std::to_string(a.GetTotalTime()); }, "3000000000.000000"},
      {"3-byte first_frame_timestamp", {{"first_frame_timestamp", MetadataValue(std::string("\x01\x02\x03", 3))}},
       [](const ExtraInfoAsset& a) { return std::to_string(a.GetFirstFrameTimestamp()); },
       std::to_string(0x030201)},
      {"Quill at 120 frames", {{"camera_type", MetadataValue("Corvana Quill")}, {"frame_rate", MetadataValue(int32_t(120))}},
       [](const ExtraInfoAsset& a) { return std::to_string(a.IsPlaneContent()); }, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto asset = AssetWith(c.values);
    EXPECT_EQ(c.read(*asset), c.expected);
  }
  // Every key of the table has a reader: the table holds no key twice with
  // the same reading.
  for (size_t i = 0; i < std::size(kMetadataKeyReadings); ++i)
    for (size_t j = i + 1; j < std::size(kMetadataKeyReadings); ++j)
      EXPECT_FALSE(std::string(kMetadataKeyReadings[i].key) == kMetadataKeyReadings[j].key &&
                   kMetadataKeyReadings[i].reading == kMetadataKeyReadings[j].reading);
}

TEST(ExtraInfoAssetReadings, TheQuillIsPlaneContentFromNinetyFrames) {
  // Here the values are in the file before the parse, and 120 frames give plane content. The last
  // row of the table above sets the same two values after the parse and gets 0.
  for (auto [rate, bullet, plane] : {std::tuple{120, false, true}, std::tuple{60, false, false}}) {
    const std::string path = TempPath("quill.corv");
    TrailerSpec spec;
    spec.metadata = {{"camera_type", MetadataValue("Corvana Quill")}, {"frame_rate", MetadataValue(int32_t(rate))}};
    WriteTrailerFile(path, spec);
    ExtraInfoAsset asset(path, kNoNetworkId);
    asset.Parse(ExtraMetadata);
    EXPECT_EQ(asset.GetCamera(), &kQuillCamera);
    // A high frame rate alone does not make bullet time for this camera.
    EXPECT_EQ(asset.IsBulletTime(), bullet);
    EXPECT_EQ(asset.IsPlaneContent(), plane) << rate;
    std::remove(path.c_str());
  }
  // Here sub_media_type 1 marks bullet time without a frame rate, and bullet time on this camera
  // is not plane content.
  auto other = AssetWith({{"camera_type", MetadataValue("Corvana Heron")}, {"sub_media_type", MetadataValue(int32_t(1))}});
  EXPECT_TRUE(other->IsBulletTime());
  EXPECT_FALSE(other->IsPlaneContent());
}

TEST(ExtraInfoAssetReadings, QuestionsBeforeParsingAndAfterCloseGiveDefaults) {
  auto asset = std::make_unique<ExtraInfoAsset>(BytesOf(PbMetadata({{"is_dewarp", MetadataValue(true)}})), false);
  // The blob already holds true for this key, so the false here shows that nothing is read before
  // Parse.
  EXPECT_FALSE(asset->IsDewarp());
  EXPECT_EQ(asset->BatteryType(), 0);
  EXPECT_EQ(asset->GetFirstFrameTimestamp(), 0);
  asset->Parse(ExtraMetadata);
  EXPECT_TRUE(asset->IsDewarp());
  asset->Close();
  EXPECT_FALSE(asset->HasExtraMetadata("is_dewarp", ExtraMetadata));
  EXPECT_FALSE(asset->IsDewarp());
  // The asset keeps the blob across Close, so the second parse finds the same metadata without any
  // file.
  asset->Parse(ExtraMetadata);  // reads again
  EXPECT_TRUE(asset->IsDewarp());
}

// Callers must ask HasExtraMetadata first: before a parse there is no metadata to look in, and the
// failed check ends the process. The second argument is matched against the text of that check.
TEST(ExtraInfoAssetReadingsDeathTest, GetWithoutMetadataFailsItsCheck) {
  ExtraInfoAsset asset(Bytes{}, false);
  EXPECT_DEATH(asset.GetExtraMetadata("offset"), "extraMetadatas_ != nullptr");
}

// ---- Saving and writing ------------------------------------------------------

int ProtocDecode(const Bytes& message, std::string& text) {
  // Decodes the message with the protoc program and not with the code under test, so a mistake
  // shared by writer and reader cannot hide. It needs protoc on the search path. Error output goes
  // into the same text, so a failed assertion can print it. The result is 0 on success.
  const std::string in = TempPath("message.bin");
  const std::string out = TempPath("message.txt");
  WriteBytes(in, message);
  const std::string command = std::string("protoc --decode=corvana.messages.ExtraMetadata -I ") + EIT_PROTO_DIR +
                              " " + EIT_PROTO_DIR + "/cor_camera_proto/src/extra_info.proto < " + in + " > " +
                              out + " 2>&1";
  const int rc = std::system(command.c_str());
  const Bytes b = ReadBytes(out);
  text.assign(b.begin(), b.end());
  std::remove(in.c_str());
  std::remove(out.c_str());
  return rc;
}

TEST(ExtraInfoAssetSave, EditsReachTheTrailerOnceAndShowBeforeSaving) {
  const std::string path = TempPath("save.corv");
  TrailerSpec spec;
  spec.metadata = {{"serial_number", MetadataValue("OLD-SERIAL")}};
  spec.blocks = {{9, 0, AsBytes(ThreeARecords(3))}};
  WriteTrailerFile(path, spec);
  {
    ExtraInfoAsset asset(path, kNoNetworkId);
    ASSERT_TRUE(asset.Parse(ExtraMetadata));
    const Bytes stored = asset.ReadFrameBytes(1);
    asset.SetExtraMetadata("serial_number", MetadataValue("NEW-SERIAL"));
    // Reading block 1 now gives the edited metadata although Save has not run, so readers must not
    // take these bytes for the file's contents.
    const Bytes edited = asset.ReadFrameBytes(1);
    EXPECT_NE(edited, stored);
    std::string text;
    ASSERT_EQ(ProtocDecode(edited, text), 0) << text;
    EXPECT_NE(text.find("NEW-SERIAL"), std::string::npos) << text;
    asset.Save();
    // The second call has no new edit to store; the block count below shows that it added no
    // second metadata block.
    asset.Save();
  }
  ExtraInfoAsset reread(path, kNoNetworkId);
  ASSERT_TRUE(reread.Parse(ExtraMetadata));
  std::vector<extra_info::FrameEntry> blocks;
  // Collects the blocks of type 1, the metadata. One block means that the rewrite replaced the old
  // one and did not append.
  reread.GetIOTool()->AllFrameInfos(1, blocks);
  EXPECT_EQ(blocks.size(), 1u);
  std::string text;
  ASSERT_EQ(ProtocDecode(reread.ReadFrameBytes(1), text), 0) << text;
  EXPECT_NE(text.find("NEW-SERIAL"), std::string::npos) << text;
  EXPECT_EQ(text.find("OLD-SERIAL"), std::string::npos) << text;
  // The other block has to survive the rewrite unchanged, even though the metadata beside it
  // changed.
  EXPECT_EQ(reread.ReadThreeABlock(), AsBytes(ThreeARecords(3)));
  std::remove(path.c_str());
}

TEST(ExtraInfoAssetSave, AFailedRewriteLogsAnError) {
  const std::string path = TempPath("vanishing.corv");
  TrailerSpec spec;
  spec.metadata = {{"serial_number", MetadataValue("S")}};
  WriteTrailerFile(path, spec);
  ExtraInfoAsset asset(path, kNoNetworkId);
  ASSERT_TRUE(asset.Parse(ExtraMetadata));
  asset.SetExtraMetadata("serial_number", MetadataValue("T"));
  // The file goes away after the parse, so Save has an edit to store and no file to store it in.
  std::remove(path.c_str());
  LogLines log;
  asset.Save();
  const auto errors = Only(log.Take(), 'E');
  ASSERT_FALSE(errors.empty());
  // Looks at the last error only, because the layers below may log their own lines first.
  EXPECT_EQ(errors.back().rfind("E Save metadata failed! result:", 0), 0u) << errors.back();
}

TEST(ExtraInfoAssetSave, WriteFrameAppendsABlock) {
  const std::string path = TempPath("write.corv");
  TrailerSpec spec;
  WriteTrailerFile(path, spec);
  ExtraInfoAsset asset(path, kNoNetworkId);
  extra_info::FrameEntry frame{extra_info::FrameTypeHighlight, 0, 0, 0};
  const Bytes payload = {1, 2, 3, 4, 5};
  // The asset does not read the trailer by itself: without a parse the write is refused, although
  // the file is in order.
  EXPECT_EQ(asset.WriteFrame(frame, payload.data(), 5), -1);  // before any parse
  ASSERT_TRUE(asset.Parse(ExtraMetadata));
  const Bytes before = ReadBytes(path);
  // A length of 0 counts as success and does not touch the file, as the comparison below shows.
  EXPECT_EQ(asset.WriteFrame(frame, payload.data(), 0), 0);
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(asset.WriteFrame(frame, payload.data(), 5), 0);
  // The entry is an in-out argument: its length was 0 before the call and is filled in from the
  // bytes written.
  EXPECT_EQ(frame.length, 5);
  EXPECT_EQ(asset.ReadHighlightBlock(), payload);
  std::remove(path.c_str());
}

TEST(ExtraInfoAssetSave, CreateExtraInfoGivesAPlainFileAnEmptyTrailer) {
  const std::string path = TempPath("fresh.mp4");
  WriteBytes(path, Bytes(3000, 9));
  ExtraInfoAsset asset(path, kNoNetworkId);
  LogLines log;
  asset.CreateExtraInfo(3);
  // The same four errors as for an empty blob, since the new trailer has no camera facts either.
  const auto errors = Only(log.Take(), 'E');
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0], "E Camera Name is empty!");
  EXPECT_EQ(errors[3], "E Capture Camera is nullptr.");
  EXPECT_EQ(asset.GetIOTool()->GetVersion(), 3);
  // The trailer starts right after the 3000 bytes of the plain file, so the existing content stays
  // in front of it.
  EXPECT_EQ(asset.GetTrailerBase(), 3000);
  EXPECT_FALSE(asset.HasExtraMetadata("offset", ExtraMetadata));
  asset.SetExtraMetadata("serial_number", MetadataValue("NEW"));
  asset.Save();
  // A second asset reads the file anew, so the value must come from the disk and not from the
  // first asset's memory.
  ExtraInfoAsset reread(path, kNoNetworkId);
  ASSERT_TRUE(reread.Parse(ExtraMetadata));
  EXPECT_EQ(reread.ReadMetadataString("serial_number", ""), "NEW");
  std::remove(path.c_str());
}

// ---- Addresses ---------------------------------------------------------------

TEST(ExtraInfoAssetAddress, ANetworkIdOnAnHttpAddressIsLogged) {
  struct Case {
    std::string address;
    int64_t id;
    bool logged;
  };
  // The line needs both an id and an http or https address. The scheme is compared without regard
  // to case and as a whole word, so "httpx" does not count, and neither does a plain path.
  const Case cases[] = {
      {"http://127.0.0.1:1/a.corv", kNoNetworkId, false},
      {"HTTPS://127.0.0.1:1/a.corv", 42, true},
      {"httpx://127.0.0.1:1/a.corv", 42, false},
      {"/tmp/a.corv", 42, false},
  };
  for (const Case& c : cases) {
    LogLines log;
    // The constructor alone has to write the line; no Parse follows.
    ExtraInfoAsset asset(c.address, c.id);
    const auto info = Only(log.Take(), 'I');
    const bool logged =
        std::find(info.begin(), info.end(), "I extra_info::HttpSource set network id " + std::to_string(c.id)) !=
        info.end();
    EXPECT_EQ(logged, c.logged) << c.address;
    EXPECT_EQ(asset.GetPath(), c.address);
  }
}

// ---- Gyro type of an asset ---------------------------------------------------

TEST(ResolveGyroType, SelfieFormsAndMissingPieces) {
  struct Case {
    const char* what;
    std::string offset;
    bool selfie;
    int expected;
    std::string error;  // a line that must be logged, or empty
  };
  // In these rows a selfie raises the type by 2: 17 becomes 19, and 18 becomes 20. The Heron has
  // no selfie form, so its type stays 0 and an error is logged. An offset without a known camera
  // gives -1.
  const Case cases[] = {
      {"HeronR fisheye", DualOffset(40, 1520, 2), false, 17, ""},
      {"HeronR fisheye selfie", DualOffset(40, 1520, 2), true, 19, ""},
      {"HeronR wide angle selfie", SingleOffset(34, 3040, 3040), true, 20, ""},
      {"HeronR wide angle", SingleOffset(34, 3040, 3040), false, 18, ""},
      {"Heron selfie", DualOffset(13, 1520), true, 0, "E IsSelfie is true, gyroType incorrect. gyroType:0"},
      {"no camera", DualOffset(37, 1520), false, -1, "E camera is nullptr !!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The camera type is left empty, so the camera has to be found through the offset.
    ExtraInfoAsset asset(BytesOf(PbMetadata({{"offset", MetadataValue(c.offset)},
                                             {"camera_type", MetadataValue("")},
                                             {"is_selfie", MetadataValue(c.selfie)}})),
                         false);
    asset.Parse(ExtraMetadata);
    // Starts after the parse, so the errors logged about the empty camera type do not mix with
    // those of the call under test.
    LogLines log;
    EXPECT_EQ(ZedeVazurozaRer::Func::ResolveGyroType(&asset), c.expected);
    const auto errors = Only(log.Take(), 'E');
    if (!c.error.empty()) {
      EXPECT_NE(std::find(errors.begin(), errors.end(), c.error), errors.end());
    }
    if (c.expected == -1) {
      EXPECT_NE(std::find(errors.begin(), errors.end(), "E GyroType error!"), errors.end());
    }
  }
  LogLines log;
  EXPECT_EQ(ZedeVazurozaRer::Func::ResolveGyroType(nullptr), -1);
  // Compares the whole list: a null asset logs this one error and not the "GyroType error!" line
  // that a missing camera adds.
  EXPECT_EQ(Only(log.Take(), 'E'), std::vector<std::string>{"E Asset is nullptr !!!"});
}

// ---- Forwarding assets -------------------------------------------------------

template <typename T>
T OwnAnswer() {
  // A default answer for each kind of return type. A reference cannot point to a temporary, so
  // that branch returns a static value, shared by the operations with the same type.
  if constexpr (std::is_void_v<T>) {
    return;
  } else if constexpr (std::is_reference_v<T>) {
    static std::remove_cv_t<std::remove_reference_t<T>> value;
    return value;
  } else {
    return T{};
  }
}

// Picks by the kind column of the operation table: an OWN entry keeps its text and the forwarded
// kinds vanish. The forwarded operations therefore keep the base class's version, which is what
// the tests exercise.
#define TEST_IF_OWN_OWN(...) __VA_ARGS__
#define TEST_IF_OWN_FWD(...)
#define TEST_IF_OWN_FWD_LOG(...)

// A forwarding asset whose own answers are all empty.
class TestForwarder : public ForwardingAsset {
 public:
  // The inner asset is borrowed and may be null; it must outlive this object.
  explicit TestForwarder(ExtraInfoAsset* inner) : inner_(inner) {}
#define TEST_OWN(result, name, params, args, qual, kind, fallback) \
  TEST_IF_OWN_##kind(result name params qual override { return OwnAnswer<result>(); })
  // Writes one override for each OWN row, so a new row of that kind needs no change here as long
  // as OwnAnswer can make its result.
  ORXRENDER_ASSET_OPERATIONS(TEST_OWN)
#undef TEST_OWN
  mutable std::vector<std::string> reports;

 protected:
  ExtraInfoAsset* ForwardTarget() const override { return inner_; }
  void ReportNoExtraInfo(const char* operation) const override { reports.push_back(operation); }

 private:
  ExtraInfoAsset* inner_;
};

TEST(ForwardingAsset, AnswersTheDefaultsWithoutAnInnerAsset) {
  // Pins the size of the operation table, so adding or removing an operation fails here and leads
  // to a look at the defaults below.
  EXPECT_EQ(kAssetOperationCount, 55);
  TestForwarder f(nullptr);
  EXPECT_FALSE(f.IsSelfie());
  EXPECT_FALSE(f.IsSteadixOnline());
  EXPECT_FALSE(f.IsDewarp());
  EXPECT_EQ(f.BatteryType(), 0);
  EXPECT_EQ(f.CameraPosture(), 0);
  f.SetExtraMetadata("k", MetadataValue("v"));
  // These six calls report the missing inner asset under their own names, in the order they were
  // made.
  EXPECT_EQ(f.reports, (std::vector<std::string>{"IsSelfie", "IsSteadixOnline", "IsDewarp", "BatteryType",
                                                 "CameraPosture", "SetExtraMetadata"}));
  // Starts a new list for the second group: those operations give their defaults without a report,
  // as the last check shows.
  f.reports.clear();
  EXPECT_FALSE(f.IsStaticTimelapse());
  EXPECT_FALSE(f.IsTimelapse());
  EXPECT_EQ(f.GetLensType(), -1);
  EXPECT_EQ(f.GetLensVariant(), -1);
  EXPECT_EQ(f.GetLensCount(), 0);
  EXPECT_EQ(f.GetGyroDataSize() + f.GetExposureDataSize() + f.GetThreeADataSize() +
                f.GetThreeASimulationDataSize(),
            0);
  EXPECT_EQ(f.CopyGyroRawData(true), nullptr);
  EXPECT_EQ(f.CopyThreeARawDataInTimestampRange({0, 1}, false), nullptr);
  EXPECT_EQ(f.CopySecondaryExposureRawData(false), nullptr);
  EXPECT_TRUE(f.ReadThumbnailBlock().empty());
  EXPECT_TRUE(f.ReadGyroBlock().empty());
  EXPECT_TRUE(f.ReadSecondaryExposureBlock().empty());
  extra_info::FrameEntry frame{7, 0, 0, 0};
  // The null data with a length of 3 shows that the default refuses the write before it looks at
  // the bytes.
  EXPECT_EQ(f.WriteFrame(frame, nullptr, 3), -1);
  f.Save();
  EXPECT_TRUE(f.reports.empty());
}

TEST(ForwardingAsset, ForwardsToTheInnerAsset) {
  ExtraInfoAsset inner(BytesOf(PbMetadata({{"offset", MetadataValue(DualOffset(40, 1520, 2))},
                                           {"is_selfie", MetadataValue(true)},
                                           {"battery_type", MetadataValue(int32_t(1))}})),
                       false);
  inner.Parse(ExtraMetadata);
  TestForwarder f(&inner);
  EXPECT_TRUE(f.IsSelfie());
  EXPECT_EQ(f.BatteryType(), 1);
  EXPECT_EQ(f.GetLensType(), inner.GetLensType());
  EXPECT_EQ(f.GetLensCount(), 2);
  f.SetExtraMetadata("serial_number", MetadataValue("FWD"));
  // Reads from the inner asset directly, which proves that the value was stored there and not in
  // the forwarder.
  EXPECT_EQ(inner.ReadMetadataString("serial_number", ""), "FWD");
  EXPECT_TRUE(f.reports.empty());
}

}  // namespace
