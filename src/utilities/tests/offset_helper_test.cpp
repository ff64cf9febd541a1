// Offset rewrites for lens accessories and raw photos, by camera and lens
// type, on camera photos of our sample writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "LensOffset/LensOffset.h"
#include "LensOffset/OffsetConversions.h"
#include "Source/ImageAsset.h"
#include "atelier_testing/test_support.h"
#include "sample_writer.h"
#include "utilities/offset_helper.h"
#include "llog_testing/scratch_folder.h"

namespace atelier {
namespace {

namespace fs = std::filesystem;

// Checks which lens type the helper picks for an accessory, camera and file kind, leaving the
// conversion arithmetic to the library. Each test builds an offset text, passes it to the helper
// with a parsed sample photo and compares the answer with the library's own conversion to the
// expected code. The photos share one scratch folder, so the tests give them different names.
std::string OffsetOfLens(int lensType) {
  // Only the last field varies: lens type 3 ends the text in "640_320_3". Two inputs therefore
  // differ by nothing but their lens type.
  return "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_" +
         std::to_string(lensType);
}

std::string Converted(const std::string& offset, int code) {
  std::string out;
  cor::ConvertOffsetToLensType(offset, out, code);
  return out;
}

std::shared_ptr<orxrender::Asset> CameraPhoto(const std::string& name, const std::string& camera) {
  const std::string dir = llog_testing::ScratchFolder().string();
  corv_sample::SampleOptions o;
  o.camera = camera;
  o.lens_size = 32;
  std::string error;
  // EXPECT rather than ASSERT, because a gtest ASSERT can't be used in a function that returns a
  // value; after a failure the asset is still returned.
  EXPECT_EQ(corv_sample::MakePhoto(dir + "/" + name, o, error), 0) << error;
  auto asset = std::make_shared<orxrender::ImageAsset>(dir + "/" + name, orxrender::kNoNetworkId);
  EXPECT_TRUE(asset->Parse(0x11D)) << name;
  return asset;
}

TEST(OffsetRewrites, CasesByCameraAndLensType) {
  const auto heron = CameraPhoto("heron.jpg", "Corvana Heron");
  const auto heron2 = CameraPhoto("heron2.jpg", "Corvana Heron2");
  const auto heronR = CameraPhoto("heronr.jpg", "Corvana HeronR");
  struct Case {
    std::shared_ptr<orxrender::Asset> asset;
    // An unchanged row can still log. Heron with accessory 1 turns lens 3 into 4 but keeps 17, and
    // both write the waterproof line.
    int accessory, lens, code;  // code -1: unchanged
    const char* line;           // nullptr: no line
  };
  const Case cases[] = {
      {heron, 1, 3, 4, "use waterproof offset: "},    {heron, 1, 17, -1, "use waterproof offset: "},
      {heron2, 1, 3, 5, "use waterproof offset: "},   {heron2, 1, 27, -1, "use waterproof offset: "},
      {heron2, 3, 3, 6, "use diving water offset: "}, {heron2, 2, 3, 7, "use diving air offset: "},
      {heronR, 1, 33, 23, "use waterproof offset: "}, {heronR, 1, 3, -1, "use waterproof offset: "},
      {heronR, 3, 33, 24, "use diving water offset: "}, {heronR, 3, 24, -1, "use diving water offset: "},
      {heronR, 2, 33, 22, "use diving air offset: "}, {heron2, 0, 3, -1, nullptr},
      {heron2, 4, 3, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.accessory) + " / " + std::to_string(c.lens));
    const std::string offset = OffsetOfLens(c.lens);
    atelier::testing::LogCapture log;
    const std::string got = OffsetHelper::protectionCaseOffset(offset, c.accessory, c.asset);
    EXPECT_EQ(got, c.code < 0 ? offset : Converted(offset, c.code));
    // Guards the comparison above: a conversion that gave back its input would let an untouched
    // offset pass.
    if (c.code >= 0) { EXPECT_NE(got, offset); }
    const std::string text = log.text();
    if (c.line)
      EXPECT_NE(text.find(c.line + got), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("offset: "), std::string::npos) << text;
  }
  // A null asset gives an empty text, whereas an accessory without a case, such as 0 or 4, gives
  // the offset back.
  EXPECT_EQ(OffsetHelper::protectionCaseOffset(OffsetOfLens(3), 1, nullptr), "");
  EXPECT_EQ(OffsetHelper::protectionCaseOffset("", 1, heron2), "");
}

TEST(OffsetRewrites, RawPhotosTakeTheirRawLensType) {
  const auto dng = CameraPhoto("raw.dng", "Corvana Heron2");
  // Same camera and options as the DNG; only the file name differs, yet this one keeps its offset.
  const auto jpeg = CameraPhoto("same.jpg", "Corvana Heron2");
  const std::string offset = OffsetOfLens(3);
  EXPECT_EQ(OffsetHelper::adjustOffsetForAccessory(offset, dng, true), Converted(offset, 13));
  EXPECT_EQ(OffsetHelper::adjustOffsetForAccessory(offset, dng, false), Converted(offset, 12));
  // Shows that the flag matters: codes 13 and 12 give different texts, so the two checks above
  // can't both pass on one answer.
  EXPECT_NE(Converted(offset, 13), Converted(offset, 12));
  EXPECT_EQ(OffsetHelper::adjustOffsetForAccessory(offset, jpeg, true), offset);
  EXPECT_EQ(OffsetHelper::adjustOffsetForAccessory(offset, nullptr, true), "");
  EXPECT_EQ(OffsetHelper::adjustOffsetForAccessory("", dng, true), "");
}

}  // namespace
}  // namespace atelier
