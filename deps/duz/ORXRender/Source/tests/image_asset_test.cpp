// The photo asset against exiv2 and exiftool, the first-generation photo
// serializer and the camera trailer reader, on JPEGs the tests make with
// ffmpeg and tag with `exiv2 -M`.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>

#include "Base/CorvanaCamera.h"
#include "Source/ExtraInfoAsset.h"
#include "Source/ImageAsset.h"
#include "Source/LensPredefine.h"
#include "Source/MetadataReadings.h"
#include "Source/RenderOffset.h"
#include "extra_info/kestrel_v1_serializer.h"
#include "log_lines.h"
#include "media_fixtures.h"
#include "sample_writer.h"
#include "trailer_fixtures.h"

using namespace orxrender;
using namespace orxrender_test;
namespace fs = std::filesystem;

namespace {

using orxrender_test::kOffset;
// The same offset in standard Base64.
constexpr const char* kOffsetBase64 =
    "Ml8xNjAuMDAwXzE2MC4wMDBfMTYwLjAwMF8wLjAwMF8wLjAwMF8wLjAwMF8xNjAuMDAwXzQ4MC4wMDBfMTYwLjAwMF8wLjAwMF8wLjAwMF8x"
    "ODAuMDAwXzY0MF8zMjBfNTI4";

// Decimal byte list of a text, as exiv2's Undefined values are written.
std::string ByteList(const std::string& bytes) {
  // The separator is empty only before the first byte, so "AB" becomes "65 66". Reading as
  // unsigned char keeps bytes above 127 from being written as negative numbers.
  std::string out;
  for (unsigned char c : bytes) out += (out.empty() ? "" : " ") + std::to_string(c);
  return out;
}

// The tests share one directory and one 320x240 JPEG, made once for the suite. Each test works on
// copies from Tagged, so plain.jpg stays untagged for the next one.
class ImageAssetTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Has to be set first: Path builds its names from dir_, including the one ffmpeg writes to
    // below.
    dir_ = TempPath("photo");
    fs::create_directories(dir_);
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1", Path("plain.jpg")}));
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string Path(const std::string& name) { return dir_ + "/" + name; }

  // A copy of the plain JPEG with `exiv2 -M` commands applied.
  static std::string Tagged(const std::string& name, const std::vector<std::string>& commands) {
    // Overwriting lets a loop use the same name again with other tags. Each command becomes a
    // single -M argument, so its blanks need no quoting. A tool failure is reported with EXPECT
    // because the fatal ASSERT macros cannot be used in a function that returns a value.
    const std::string path = Path(name);
    fs::copy_file(Path("plain.jpg"), path, fs::copy_options::overwrite_existing);
    std::vector<std::string> argv = {"exiv2"};
    for (const auto& c : commands) argv.push_back("-M" + c);
    argv.push_back(path);
    EXPECT_TRUE(RunTool(argv).Succeeded());
    return path;
  }

  static std::string dir_;
};
std::string ImageAssetTest::dir_;

// exiv2's own value text of a key ("" when absent).
std::string Exiv2Value(const std::string& path, const std::string& key) {
  // The trailing line break and blanks are stripped so the text can be compared directly with what
  // the asset returns.
  std::string out = knife::RunProcess({"exiv2", "-q", "-Pv", "-K", key, path}).output;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

int ExiftoolNumber(const std::string& path, const std::string& tag) {
  // The -n option asks for raw numbers, so Orientation comes as 6 and not as a phrase. A tag that
  // is absent gives 0, the same as a real zero, and std::stoi throws if the output does not start
  // with a number.
  const std::string out = RunTool({"exiftool", "-s3", "-n", "-" + tag, path}).output;
  return out.empty() ? 0 : std::stoi(out);
}

}  // namespace

TEST_F(ImageAssetTest, OrientationSwapsWidthAndHeightAsExiftoolSays) {
  for (int orientation : {1, 3, 6, 8}) {
    SCOPED_TRACE(orientation);
    const std::string path = Tagged("turn" + std::to_string(orientation) + ".jpg",
                                    {"set Exif.Image.Orientation Short " + std::to_string(orientation)});
    // Makes sure the tag really reached the file; otherwise the size checks below would test an
    // untagged picture.
    ASSERT_EQ(ExiftoolNumber(path, "Orientation"), orientation);
    const int w = ExiftoolNumber(path, "ImageWidth"), h = ExiftoolNumber(path, "ImageHeight");
    // Orientations 6 and 8 are quarter turns, so the stored 320x240 picture is reported as
    // 240x320. 1 and 3 keep the sides as stored.
    const bool quarter = orientation == 6 || orientation == 8;
    ImageAsset asset(path, kNoNetworkId);
    EXPECT_EQ(asset.GetWidth(), 0);  // nothing read yet
    asset.Parse(Exif);
    EXPECT_EQ(asset.GetWidth(), quarter ? h : w);
    EXPECT_EQ(asset.GetHeight(), quarter ? w : h);
    EXPECT_EQ(asset.GetExifString("Exif.Image.Orientation"), Exiv2Value(path, "Exif.Image.Orientation"));
    AssetInfo info;
    ASSERT_TRUE(asset.GetAssetInfo(info));
    EXPECT_EQ(*info.width, asset.GetWidth());
    EXPECT_FALSE(*info.isVideo);
  }
}

TEST_F(ImageAssetTest, TheModelTagHoldsAPlainOrBase64Offset) {
  // Both spellings must end in the same decoded offset, while GetExifString still returns the
  // tag's text as it is stored.
  for (const char* model : {kOffset, kOffsetBase64}) {
    SCOPED_TRACE(model);
    for (const char* name : {"model.jpg", "MODEL.JPG", "model.jpeg"}) {
      const std::string path = Tagged(name, {std::string("set Exif.Image.Model Ascii ") + model});
      ImageAsset asset(path, kNoNetworkId);
      EXPECT_TRUE(asset.Parse(ExtraMetadata | Exif));
      // A plain JPEG has no camera trailer, so there is no inner asset and the offset can only
      // come from the Model tag.
      EXPECT_EQ(asset.GetExtraInfoAsset(), nullptr);
      EXPECT_EQ(asset.GetExifString("Exif.Image.Model"), Exiv2Value(path, "Exif.Image.Model"));
      EXPECT_EQ(asset.GetOffset(), kOffset);
      EXPECT_TRUE(asset.IsCameraNativeFile());
      EXPECT_EQ(asset.GetCamera(), ZedeVazurozaRer::Func::ResolveCorvaCamera(kOffset));
      EXPECT_FALSE(asset.IsPlaneContent());
      AssetInfo info;
      ASSERT_TRUE(asset.GetAssetInfo(info));
      EXPECT_EQ(*info.offset, kOffset);
      EXPECT_EQ(*info.lensType, ZedeVazurozaRer::Func::ResolveLensTypeFromOffset(kOffset));
      EXPECT_EQ(*info.lensCount, 2);
      // The variant stays unset for this offset instead of being reported as zero.
      EXPECT_FALSE(info.lensVariant.has_value());
    }
  }
  // A model that is no offset: a plain photo, plane content, not native.
  const std::string path = Tagged("phone.jpg", {"set Exif.Image.Model Ascii Pocket 7"});
  ImageAsset asset(path, kNoNetworkId);
  LogLines log;
  // The result is true here although both lines are logged; asking the same asset for both options
  // afterwards gives false. The return value is therefore no simple sign that an offset was found.
  EXPECT_TRUE(asset.Parse(ExtraMetadata));
  const auto lines = log.Take();
  EXPECT_TRUE(Contains(lines, "I Parse MetadataOption::ExtraMetadata failed. extraInfoAsset_ is empty!"));
  EXPECT_TRUE(Contains(lines, "I Parse MetadataOption::Exif failed."));
  EXPECT_EQ(asset.GetOffset(), "");
  EXPECT_FALSE(asset.IsCameraNativeFile());
  EXPECT_TRUE(asset.IsPlaneContent());
  EXPECT_FALSE(asset.Parse(ExtraMetadata | Exif));  // Exif was read, no inner asset
}

TEST_F(ImageAssetTest, AMakerNoteWithTheMagicAnywhere) {
  // The first-generation layout: the offset fields from byte 16, gyro
  // floats from 96, the serial number at 136.
  std::string note(160, '\0');
  const uint16_t a = 3008, b = 1504;
  const uint32_t c = 1;
  // memcpy writes the number's bytes in place without needing the position in the string to be
  // aligned for its type.
  std::memcpy(&note[16], &a, 2);
  std::memcpy(&note[18], &b, 2);
  std::memcpy(&note[20], &c, 4);
  note[24] = 1;
  for (int j = 0; j < 6; ++j) {
    // Six integers, 1000 to 6000, fill bytes 32 to 55, the last one starting at 32 + 4 * 5 = 52.
    const int32_t v = 1000 * (j + 1);
    std::memcpy(&note[32 + 4 * j], &v, 4);
  }
  for (int j = 0; j < 6; ++j) {
    // Six floats, 0.25 to 1.5, fill bytes 96 to 119. Multiples of a quarter are exact in binary,
    // so no rounding enters the comparison.
    const float f = 0.25f * static_cast<float>(j + 1);
    std::memcpy(&note[96 + 4 * j], &f, 4);
  }
  std::memcpy(&note[136], "SN0042", 6);
  // In the first two cases the magic replaces bytes instead of inserting them: 1 + 7 = 8 and 9 + 7
  // = 16 are where the rest of the note resumes. The length stays 160 and the fields from byte 16
  // on keep their places.
  struct Case {
    std::string bytes;
    bool accepted;
  } cases[] = {
      {std::string(1, 'x') + "CORVAv1" + note.substr(8), true},  // at byte 1
      {note.substr(0, 9) + "CORVAv1" + note.substr(16), true},   // at byte 9
      {std::string("CORVAv1") + '\0', false},                     // 8 bytes: not looked at
      {std::string("CORVAv1") + std::string(2, '\0'), true},        // 9 bytes
      {note, false},                                              // no magic
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i);
    // The trace above has already taken the value of i, so the increment here gives each case its
    // own file under the number shown in a failure.
    const std::string path = Tagged("note" + std::to_string(i++) + ".jpg",
                                    {"set Exif.Photo.MakerNote Undefined " + ByteList(c.bytes)});
    extra_info::MetadataValueMap expected;
    // The serializer reads the same bytes directly, and its map is the reference for both the
    // presence and the value of each key.
    extra_info::KestrelV1PhotoSerializer().Deserialize(c.bytes, expected);
    ImageAsset asset(path, kNoNetworkId);
    asset.Parse(Exif);
    for (const char* key : {"offset", "gyro", "serial_number"}) {
      // A key is expected only if the asset takes the note at all and the serializer finds that
      // key in it.
      const bool held = c.accepted && expected.count(key);
      ASSERT_EQ(asset.HasExtraMetadata(key, ExtraMetadata), held) << key;
      if (held) {
        // expected[key] would insert a missing key, but held already guarantees that it is there.
        EXPECT_EQ(asset.GetExtraMetadata(key).ToString(), expected[key].ToString()) << key;
      }
    }
    // An accepted note without an offset still identifies the camera. The check compares
    // addresses, so it must be this very object.
    if (c.accepted && !expected.count("offset")) {
      EXPECT_EQ(asset.GetCamera(), &kKestrelCamera);
    }
  }
  EXPECT_EQ(ReadText(extra_info::MetadataValue(std::string("SN0042"))), "SN0042");
}

TEST_F(ImageAssetTest, TheRawMakerNoteTextWithAGyroSample) {
  const std::string offset = "1_1_2_3_4_5_6_3008_1504";
  // Exactly six usable numbers make a gyro sample. Empty and non-numeric pieces are dropped before
  // counting: "0.5_1__2_3_4_-5" splits into seven pieces, one of them empty, and leaves six. Seven
  // numbers give no sample, and neither does a list where 1e999 drops out and leaves five.
  struct Case {
    std::string text;
    int gyroValues;  // 0: no "gyro"
  } cases[] = {
      {offset + " 0.5_1_2_3_4", 0},
      {offset + " 0.5_1__2_3_4_-5", 6},
      {offset + " 0.5_1_2_3_4_5_6", 0},
      {offset + " 0.5_1_2_3_4_5_x", 6},
      {offset + " 0.5_1_1e999_3_4_5", 0},  // out of range: not a number
      {offset, -1},                         // no blank: nothing
  };
  // The user's locale writes decimals with a comma; the text is read the same.
  const char* before = std::setlocale(LC_ALL, nullptr);
  // The pointer from setlocale may refer to storage that the next call overwrites, so the name is
  // copied before the locale changes.
  const std::string saved = before ? before : "C";
  std::setlocale(LC_ALL, "de_DE.utf8");
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path =
        Tagged("raw" + std::to_string(i++) + ".jpg", {"set Exif.Image.0x927c Ascii " + c.text});
    ImageAsset asset(path, kNoNetworkId);
    asset.Parse(Exif);
    // The offset is accepted even when the gyro part is not; only the text without a blank, marked
    // -1, yields neither.
    EXPECT_EQ(asset.HasExtraMetadata("offset", ExtraMetadata), c.gyroValues >= 0);
    ASSERT_EQ(asset.HasExtraMetadata("gyro", ExtraMetadata), c.gyroValues == 6);
    if (c.gyroValues == 6) {
      const RawGyroItem g = ReadGyroSample(asset.GetExtraMetadata("gyro"));
      EXPECT_EQ(g.timestamp, 0);
      EXPECT_EQ(g.values[0], 0.5);
      EXPECT_EQ(g.values[1], 1.0);
      // Holds for both accepted texts: once the empty or non-numeric piece is gone, the fifth
      // number is 4 in each.
      EXPECT_EQ(g.values[4], 4.0);
    }
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(ImageAssetTest, GPanoProjectionType) {
  for (const char* type : {"equirectangular", "cylindrical"}) {
    SCOPED_TRACE(type);
    const std::string path = Tagged("pano.jpg", {std::string("set Xmp.GPano.ProjectionType XmpText ") + type});
    ImageAsset asset(path, kNoNetworkId);
    asset.Parse(Exif | Xmp);
    const bool equirect = std::string(type) == "equirectangular";
    EXPECT_EQ(asset.IsEquirectangular(), equirect);
    // Only the equirectangular type counts as a panorama; a cylindrical one is treated as plane
    // content, like a photo without the tag.
    EXPECT_EQ(asset.IsPlaneContent(), !equirect);
    EXPECT_TRUE(asset.HasExtraMetadata("Xmp.GPano.ProjectionType", Xmp));
    // A key is found only through the option of its own family. Text that is no valid key at all
    // must give false, although Exiv2's key classes throw on malformed names.
    EXPECT_FALSE(asset.HasExtraMetadata("Xmp.GPano.ProjectionType", Exif));
    EXPECT_FALSE(asset.HasExtraMetadata("not a key", Exif | Xmp));
    EXPECT_EQ(asset.GetXmpString("Xmp.GPano.ProjectionType"), Exiv2Value(path, "Xmp.GPano.ProjectionType"));
    // The projection is looked up in the current metadata, so removing the key after parsing
    // changes the answer at once.
    asset.RemoveExtraMetadata("Xmp.GPano.ProjectionType", Xmp);
    EXPECT_FALSE(asset.IsEquirectangular());
  }
}

TEST_F(ImageAssetTest, ACameraPhotoAnswersAsItsTrailer) {
  const std::string corp = Path("shot.corp");
  corv_sample::SampleOptions options;
  options.offset = kOffset;
  std::string error;
  ASSERT_EQ(corv_sample::MakePhoto(corp, options, error), 0) << error;
  // The trailer reader opens the same file on its own, and its answers are the reference for the
  // photo asset.
  ExtraInfoAsset trailer(corp, kNoNetworkId);
  ASSERT_TRUE(trailer.Parse(ExtraMetadata));
  ImageAsset byPath(corp, kNoNetworkId);
  // This asset has only the bytes and no path, so whatever it answers must come from the content.
  // That is why the check by extension further down uses byPath alone.
  ImageAsset inMemory(ReadBytes(corp));
  for (ImageAsset* asset : {&byPath, &inMemory}) {
    ASSERT_TRUE(asset->Parse(ExtraMetadata | Exif));
    ASSERT_NE(asset->GetExtraInfoAsset(), nullptr);
    EXPECT_EQ(asset->GetOffset(), trailer.GetOffset());
    EXPECT_EQ(asset->GetCamera(), trailer.GetCamera());
    EXPECT_EQ(asset->GetLensType(), trailer.GetLensType());
    EXPECT_EQ(asset->GetLensVariant(), trailer.GetLensVariant());
    EXPECT_EQ(asset->GetLensCount(), trailer.GetLensCount());
    EXPECT_EQ(asset->GetGyroDataSize(), trailer.GetGyroDataSize());
    // Compares only whether each key is present, not its value, so a key missing from both also
    // passes.
    for (const auto& row : kMetadataKeyReadings)
      EXPECT_EQ(asset->HasExtraMetadata(row.key, ExtraMetadata), trailer.HasExtraMetadata(row.key, ExtraMetadata))
          << row.key;
    EXPECT_EQ(asset->GetWidth(), ExiftoolNumber(corp, "ImageWidth"));
    EXPECT_EQ(asset->GetHeight(), ExiftoolNumber(corp, "ImageHeight"));
  }
  EXPECT_TRUE(byPath.IsCameraNativeFile());  // by its extension
  AssetInfo info, trailerInfo;
  ASSERT_TRUE(byPath.GetAssetInfo(info));
  ASSERT_TRUE(trailer.GetAssetInfo(trailerInfo));
  // These compare the optionals themselves, so a field that is unset on both sides counts as equal
  // and nothing is dereferenced.
  EXPECT_EQ(info.offset, trailerInfo.offset);
  EXPECT_EQ(info.cameraName, trailerInfo.cameraName);
  EXPECT_EQ(info.lensType, trailerInfo.lensType);
  EXPECT_EQ(info.lensCount, trailerInfo.lensCount);
  EXPECT_EQ(info.totalFrames, trailerInfo.totalFrames);
  EXPECT_TRUE(byPath.LoadFileData());
  EXPECT_EQ(byPath.GetFileData(), ReadBytes(corp));
}

TEST_F(ImageAssetTest, DamagedPicturesGiveFalseOrPartialFacts) {
  const Bytes whole = ReadBytes(Tagged("damaged_src.jpg", {"set Exif.Image.Model Ascii " + std::string(kOffset)}));
  // The cuts and the scrambling below use fixed positions up to byte 119, which need a file of at
  // least this size.
  ASSERT_GT(whole.size(), 200u);
  Bytes scrambled = whole;
  // Changes every third byte from 20 to 119, 34 in all. The XOR value is not zero, so each of them
  // really differs, while the first 20 bytes keep the start of a JPEG.
  for (size_t i = 20; i < 120 && i < scrambled.size(); i += 3) scrambled[i] ^= 0x5A;
  const Bytes cases[] = {Bytes(whole.begin(), whole.begin() + whole.size() / 3), Bytes(whole.begin(), whole.begin() + 30),
                         scrambled, Bytes(8, 0xFF)};
  for (const Bytes& bytes : cases) {
    ImageAsset asset(bytes);
    // The result is not checked, since damaged input may parse or not. What counts is that nothing
    // throws, that GetAssetInfo still answers and that the sizes are never negative.
    asset.Parse(0x10301);
    AssetInfo info;
    EXPECT_TRUE(asset.GetAssetInfo(info));
    EXPECT_GE(asset.GetWidth(), 0);
    EXPECT_GE(asset.GetHeight(), 0);
  }
  // An orientation entry whose count runs past the Exif block: Exiv2 keeps
  // it with no components, and reading its number throws a standard error.
  Bytes emptyOrientation = ReadBytes(Tagged("turned_src.jpg", {"set Exif.Image.Orientation Short 6"}));
  const uint8_t entry[] = {0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00};
  auto at = std::search(emptyOrientation.begin(), emptyOrientation.end(), std::begin(entry), std::end(entry));
  // The entry must have been found before at is written through; writing at end() would be out of
  // bounds.
  ASSERT_NE(at, emptyOrientation.end());
  // The count is little-endian and its low byte is already 1, so setting the next byte gives 1 +
  // 256 = 257.
  at[5] = 0x01;  // 257 components
  ImageAsset turned(emptyOrientation);
  EXPECT_TRUE(turned.Parse(Exif));
  // With the orientation unreadable the stored sides stay as they are; a quarter turn would have
  // given 240x320.
  EXPECT_EQ(turned.GetWidth(), 320);
  EXPECT_EQ(turned.GetHeight(), 240);
  EXPECT_EQ(turned.GetExifString("Exif.Image.Orientation"), "");

  ImageAsset missing(Path("no such file.jpg"), kNoNetworkId);
  LogLines log;
  EXPECT_FALSE(missing.Parse(Exif));
  EXPECT_TRUE(Contains(log.Take(), "W image open failed... ", true));
  // After the failed open, reading a tag gives an empty text instead of an error.
  EXPECT_EQ(missing.GetExifString("Exif.Image.Model"), "");
  EXPECT_FALSE(missing.LoadFileData());
}

TEST(ImageAssetNoFile, DefaultsAndMessagesWithoutAnInnerAsset) {
  ImageAsset asset("/nowhere/photo.CORP", kNoNetworkId);
  // The path does not exist, so the extension alone decides this, and its case does not matter.
  EXPECT_TRUE(asset.IsCameraNativeFile());
  EXPECT_FALSE(asset.IsEquirectangular());
  LogLines log;
  EXPECT_FALSE(asset.IsSelfie());
  EXPECT_EQ(asset.BatteryType(), 0);
  // Without an inner asset there is nowhere to store the value. The call only logs, and the key is
  // still absent when it is asked for below.
  asset.SetExtraMetadata("k", extra_info::MetadataValue("v"));
  const auto lines = log.Take();
  EXPECT_TRUE(Contains(lines, "E AssetFile does not contain ExtraInfo!"));
  EXPECT_TRUE(Contains(lines, "E extraInfoAsset_ is empty, but we try to SetExtraMetadata!!!"));
  EXPECT_FALSE(asset.HasExtraMetadata("k", ExtraMetadata));
  EXPECT_EQ(asset.GetExtraMetadata("k").length(), 0u);
  // -1 stands for an unknown lens type, whereas the battery type above defaults to 0.
  EXPECT_EQ(asset.GetLensType(), -1);
  // The temporary frame entry lives until the end of the full expression, so the reference stays
  // valid during the call.
  EXPECT_EQ(asset.WriteFrame(*std::make_unique<extra_info::FrameEntry>(), nullptr, 0), -1);
}
