/*
 * Pins which conversion turns an asset's recorded facts into the lens offset used for rendering,
 * how accessory shells alter an offset, and how lens type and variant are read out of one. Tables
 * of built offset strings go through the resolvers, and the results are compared with direct calls
 * to the cor functions, so the choice of rule is tested and not its arithmetic. Log text is part
 * of the contract: a LogLines object has to exist before the call under test, and Take then hands
 * over what was logged.
 */
#include "Source/RenderOffset.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LensOffset/OffsetConversions.h"
#include "LensOffset/OffsetRotations.h"
#include "Source/tests/log_lines.h"
#include "Source/tests/offset_builder.h"

namespace {

using orxrender::AssetInfo;
using orxrender_test::DualOffset;
using orxrender_test::LogLines;
using orxrender_test::SingleOffset;
using ZedeVazurozaRer::ShellFlags;
using ZedeVazurozaRer::Func::ResolveOffsetShell;
using ZedeVazurozaRer::Func::ResolveRenderOffset;

// The output starts as a copy of the input, so a conversion that writes nothing yields the
// unchanged offset and not an empty string.
std::string Conv(const std::string& in, int code) {
  std::string out = in;
  cor::ConvertOffsetToLensType(in, out, code);
  return out;
}

// The target size is passed twice and both trailing floats are zero, so a row needs to name just
// the source and target sizes.
std::string Crop(const std::string& in, int sw, int sh, int dw, int dh) {
  std::string out = in;
  cor::ScaleOffsetToSize(in, out, sw, sh, dw, dh, dw, dh, 0.0f, 0.0f);
  return out;
}

// Half a turn through the single-offset rotation; the selfie rows of lens types 34 and 35 expect
// it before the crop.
std::string Turned(const std::string& in) {
  std::string out = in;
  cor::RotateOffset(in, out, 180.0f, 0, 0);
  return out;
}

// Goes through the dual-lens rotation with a zero angle and a last argument of 1; the selfie row
// of lens type 33 expects this form in place of the half turn.
std::string Flipped(const std::string& in) {
  std::string out = in;
  cor::RotateDualLensOffset(in, out, 0.0f, 1);
  return out;
}

// An empty camera name leaves cameraName unset instead of storing an empty string, which makes the
// resolver derive the name from the offset's lens type. The native flag has to be true here,
// because the resolver answers with an empty offset otherwise.
AssetInfo Info(const std::string& camera, const std::string& offset) {
  AssetInfo info;
  info.isCameraNativeFile = true;
  info.offset = offset;
  if (!camera.empty()) info.cameraName = camera;
  return info;
}

// Takes the asset by value, so rows can derive variants from a shared one without changing it.
AssetInfo WithCrop(AssetInfo info, int sw, int sh, int dw, int dh) {
  info.windowCropInfo = {sw, sh, dw, dh};
  return info;
}

// The last field guards the table itself: if a helper such as Conv did nothing, expected would
// equal the input and the row would pass without showing a rewrite.
struct Case {
  const char* name;
  AssetInfo info;
  std::string expected;
  std::vector<std::string> errors;  // the E lines, in order
  bool changes;                     // the rule really rewrites the offset
};

TEST(ResolveRenderOffset, CameraRules) {
  // The first argument is the lens type and the optional third one the variant. The second matches
  // the source size of the crop rows, such as 1520 for the 1520/1504 row, and has to be kept in
  // step with them.
  const std::string heron = DualOffset(13, 1920);
  const std::string heron2 = DualOffset(19, 3040);
  const std::string heron2Small = DualOffset(19, 1520);
  const std::string heron2Wide = DualOffset(19, 2880);
  const std::string heron2Narrow = DualOffset(19, 1504);
  const std::string zephyr = DualOffset(32, 3040, 4);
  const std::string quill = DualOffset(30, 3040);
  const std::string quill2 = DualOffset(50, 3040);
  const std::string sorrelWide = SingleOffset(34, 3040, 3040);
  const std::string sorrelWide35 = SingleOffset(35, 3040, 3040);
  const std::string sorrel = DualOffset(33, 3040);
  const std::string x2 = DualOffset(41, 3040, 1);
  const std::string heronH = DualOffset(45, 3040);
  const std::string kestrel = DualOffset(2, 1520);

  // The two Heron videos differ in the bullet time flag alone: with it the offset is converted
  // with code 0, without it the offset stays and an error line is logged.
  AssetInfo bullet = Info("Corvana Heron", heron);
  bullet.isVideo = true;
  bullet.isBulletTime = true;
  AssetInfo heronPlain = bullet;
  heronPlain.isBulletTime = false;

  auto video = [](AssetInfo info) {
    info.isVideo = true;
    return info;
  };
  // These assets carry no crop, so the frame rate alone decides: 100 fps gives code 8, the same
  // conversion as the 1520/1504 crop, while 30 fps without a firmware version changes nothing.
  AssetInfo fps100 = video(Info("Corvana Heron2", heron2Small));
  fps100.frameRate = 100.0;
  AssetInfo fps30 = fps100;
  fps30.frameRate = 30.0;
  // Builds 30 fps videos that differ in the version string alone. The rows put the switch to code
  // 10 between v1.13.0 and v1.13.1. They also expect it for v1.9, which agrees with comparing the
  // versions as text, where '9' sorts after '1'.
  auto firmware = [&](const char* v) {
    AssetInfo info = video(Info("Corvana Heron2", heron2));
    info.frameRate = 30.0;
    info.firmwareVersion = v;
    return info;
  };
  auto selfie = [](AssetInfo info) {
    info.isSelfie = true;
    return info;
  };

  // Crop direction matters for the Heron2: 3040 to 2880 is code 10 and the way back is 11, as 1520
  // to 1504 is 8 and back is 9. In the selfie rows the rotation runs before the crop, and without
  // a crop the rotation is left out too. A missing crop is logged as an error for HeronR, X2 and
  // H, but passes silently for Zephyr and Quill 2.
  const std::vector<Case> cases = {
      {"heron bullet time", bullet, Conv(heron, 0), {}, true},
      {"heron plain video", heronPlain, heron, {"E Fix Me TODO:"}, false},
      {"heron2 1520/1504", WithCrop(Info("Corvana Heron2", heron2Small), 1520, 1520, 1504, 1504),
       Conv(heron2Small, 8), {}, true},
      {"heron2 3040/2880", WithCrop(Info("Corvana Heron2", heron2), 3040, 3040, 2880, 2880),
       Conv(heron2, 10), {}, true},
      {"heron2 2880/3040", WithCrop(Info("Corvana Heron2", heron2Wide), 2880, 2880, 3040, 3040),
       Conv(heron2Wide, 11), {}, true},
      {"heron2 1504/1520", WithCrop(Info("Corvana Heron2", heron2Narrow), 1504, 1504, 1520, 1520),
       Conv(heron2Narrow, 9), {}, true},
      {"heron2 100 fps", fps100, Conv(heron2Small, 8), {}, true},
      {"heron2 30 fps, no firmware", fps30, heron2Small, {}, false},
      {"heron2 v1.13.0", firmware("v1.13.0"), heron2, {}, false},
      {"heron2 v1.13.1", firmware("v1.13.1"), Conv(heron2, 10), {}, true},
      {"heron2 v1.9", firmware("v1.9"), Conv(heron2, 10), {}, true},
      {"heron2 photo", Info("Corvana Heron2", heron2), heron2, {}, false},
      {"zephyr 3040/2880", WithCrop(Info("Corvana ZEPHYR", zephyr), 3040, 3040, 2880, 2880),
       Conv(zephyr, 18), {}, true},
      {"zephyr without crop", Info("Corvana ZEPHYR", zephyr), zephyr, {}, false},
      {"quill other crop", WithCrop(Info("Corvana Quill", quill), 6080, 3040, 5440, 2720), quill, {}, false},
      {"quill 3040/2720", WithCrop(Info("Corvana Quill", quill), 3040, 3040, 2720, 2720),
       Crop(quill, 3040, 3040, 2720, 2720), {}, true},
      {"quill 2 crop", WithCrop(Info("Corvana QUILL 2", quill2), 3040, 3040, 2880, 2880),
       Crop(quill2, 3040, 3040, 2880, 2880), {}, true},
      {"quill 2 without crop", Info("Corvana QUILL 2", quill2), quill2, {}, false},
      {"heronR 34 crop", WithCrop(Info("Corvana HeronR", sorrelWide), 3040, 3040, 2880, 2880),
       Crop(sorrelWide, 3040, 3040, 2880, 2880), {}, true},
      {"heronR 34 selfie crop",
       selfie(WithCrop(Info("Corvana HeronR", sorrelWide), 3040, 3040, 2880, 2880)),
       Crop(Turned(sorrelWide), 3040, 3040, 2880, 2880), {}, true},
      {"heronR 35 selfie crop",
       selfie(WithCrop(Info("Corvana HeronR", sorrelWide35), 3040, 3040, 2880, 2880)),
       Crop(Turned(sorrelWide35), 3040, 3040, 2880, 2880), {}, true},
      {"heronR 34 selfie without crop", selfie(Info("Corvana HeronR", sorrelWide)), sorrelWide,
       {"E Does not has scrop!!!"}, false},
      {"heronR 33 selfie crop",
       selfie(WithCrop(Info("Corvana HeronR", sorrel), 3040, 3040, 2880, 2880)),
       Crop(Flipped(sorrel), 3040, 3040, 2880, 2880), {}, true},
      {"heronR 33 without crop", selfie(Info("Corvana HeronR", sorrel)), sorrel,
       {"E Does not has scrop!!!"}, false},
      {"x2 crop", WithCrop(Info("Corvana Heron X2", x2), 3040, 3040, 2880, 2880),
       Crop(x2, 3040, 3040, 2880, 2880), {}, true},
      {"x2 without crop", Info("Corvana Heron X2", x2), x2, {"E Does not has scrop!!!"}, false},
      {"h crop", WithCrop(Info("Corvana Heron H", heronH), 3040, 3040, 2720, 2720),
       Crop(heronH, 3040, 3040, 2720, 2720), {}, true},
      {"h without crop", Info("Corvana Heron H", heronH), heronH, {"E Does not has scrop!!!"}, false},
      {"kestrel", Info("Corvana Kestrel", kestrel), kestrel, {"E Fix Me TODO:"}, false},
      {"unknown name", Info("Some Camera", kestrel), kestrel, {"E Fix Me TODO:"}, false},
      {"name from the lens type", WithCrop(Info("", heronH), 3040, 3040, 2720, 2720),
       Crop(heronH, 3040, 3040, 2720, 2720), {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Capturing starts inside the loop, so lines of one row cannot leak into the next.
    LogLines capture;
    const std::string got = ResolveRenderOffset(c.info, ShellFlags{});
    const std::vector<std::string> lines = capture.Take();
    EXPECT_EQ(got, c.expected);
    // Compares the offset before and after the rule, independently of what the resolver returned.
    EXPECT_EQ(c.changes, c.expected != *c.info.offset);
    EXPECT_EQ(orxrender_test::Only(lines, 'E'), c.errors);
    // The indexes below subtract from an unsigned size, which would wrap around on a short list. A
    // failed assertion here ends the whole test, so later rows do not run.
    ASSERT_GE(lines.size(), 3u);
    const std::vector<std::string> info = orxrender_test::Only(lines, 'I');
    ASSERT_GE(info.size(), 3u);
    // The one row without a name has lens type 45, and the resolver must log the camera it found
    // for that type.
    const std::string camera = c.info.cameraName.value_or("Corvana Heron H");
    // Positions are counted from the end, so further info lines may come earlier, but input
    // offset, camera and result must be the last three in this order.
    EXPECT_EQ(info[info.size() - 3], "I Offset:" + *c.info.offset);
    EXPECT_EQ(info[info.size() - 2], "I Camera:" + camera);
    EXPECT_EQ(info[info.size() - 1], "I convertToOffset:" + got);
  }
}

TEST(ResolveRenderOffset, AccessoryOffsetsAndShells) {
  // A final token of 9 marks an offset the camera wrote for an accessory.
  const std::string accessory = DualOffset(9, 1520);
  // With a usable original offset the accessory one is dropped. The asset has no crop and is no
  // video, so no camera rule changes the result afterwards.
  const std::string original = DualOffset(19, 1520);
  AssetInfo info = Info("Corvana Heron2", accessory);
  info.originalOffset = original;
  EXPECT_EQ(ResolveRenderOffset(info, ShellFlags{}), original);

  // An empty original counts as missing: the accessory offset is returned after all, together with
  // an error line.
  info.originalOffset = "";
  LogLines capture;
  EXPECT_EQ(ResolveRenderOffset(info, ShellFlags{}), accessory);
  EXPECT_EQ(orxrender_test::Only(capture.Take(), 'E'),
            std::vector<std::string>{"E accessory offset, but original_offset is missing"});

  // A shell flag converts before the camera rules run.
  AssetInfo shell = Info("Corvana Heron2", original);
  ShellFlags flags;
  // Code 5 is also what the shell table below expects for a Heron2 in this case, so the flag takes
  // the same path through both functions.
  flags.waterproofCase = true;
  EXPECT_EQ(ResolveRenderOffset(shell, flags), Conv(original, 5));
}

TEST(ResolveRenderOffset, NotAnOffset) {
  // The offset is valid in itself, so the first two rows fail because of the native flag and for
  // no other reason.
  const std::string offset = DualOffset(19, 1520);
  AssetInfo notNative = Info("Corvana Heron2", offset);
  notNative.isCameraNativeFile = false;
  AssetInfo unsetNative = Info("Corvana Heron2", offset);
  // An unset flag must behave like false and not like a native file.
  unsetNative.isCameraNativeFile.reset();
  const struct {
    AssetInfo info;
    std::string error;
  } cases[] = {
      {notNative, "E FixMe TODO: Return empty offset."},
      {unsetNative, "E FixMe TODO: Return empty offset."},
      {Info("Corvana Heron2", ""), "E offset is empty, maby is not fisheye mode! Return empty offset."},
      {Info("Corvana Heron2", "2_1_2_3"), "E Invalid Offset. Return empty offset."},
  };
  for (const auto& c : cases) {
    LogLines capture;
    EXPECT_EQ(ResolveRenderOffset(c.info, ShellFlags{}), "");
    EXPECT_EQ(orxrender_test::Only(capture.Take(), 'E'), std::vector<std::string>{c.error});
  }

  // No name and a lens type of no camera: the offset as it is.
  const std::string unknownType = DualOffset(7, 1520);
  LogLines capture;
  EXPECT_EQ(ResolveRenderOffset(Info("", unknownType), ShellFlags{}), unknownType);
  const std::vector<std::string> errors = orxrender_test::Only(capture.Take(), 'E');
  // Calling back() on an empty vector is undefined, hence the assertion. Just the last error is
  // compared, so others may be logged before it.
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "E CameraName is empty. CameraLensType is Unknown. Origin Offset:" + unknownType);
}

// The rows fix the precedence as V2 case, waterproof case, diving case in water, diving case in
// air. It differs from the order in which the initialisers name the flags, since C++ requires
// those to follow the declaration order. A deciding flag without a rule for the camera ends the
// search with the offset unchanged.
TEST(ResolveOffsetShell, FirstSetFlagDecides) {
  const std::string offset = DualOffset(19, 3040);
  struct Case {
    const char* camera;
    ShellFlags flags;
    int code;  // -1: unchanged
  };
  const Case cases[] = {
      {"Corvana HeronR", {.waterproofCase = true, .waterproofCaseV2 = true}, 23},
      {"Corvana Heron X2", {.waterproofCaseV2 = true}, 27},
      // V2 + Heron2: V2 applies first, has no Heron2 and stops.
      {"Corvana Heron2", {.waterproofCase = true, .divingCaseInWater = true, .waterproofCaseV2 = true}, -1},
      {"Corvana Heron", {.waterproofCase = true}, 4},
      {"Corvana Heron2", {.waterproofCase = true, .divingCaseInWater = true}, 5},
      {"Corvana Heron2", {.divingCaseInWater = true, .divingCaseInAir = true}, 6},
      {"Corvana HeronR", {.divingCaseInWater = true}, 24},
      {"Corvana Heron2", {.divingCaseInAir = true}, 7},
      {"Corvana HeronR", {.divingCaseInAir = true}, 22},
      {"Corvana Heron", {.divingCaseInAir = true}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.camera) + " " + std::to_string(c.code));
    const std::string expected = c.code < 0 ? offset : Conv(offset, c.code);
    EXPECT_EQ(ResolveOffsetShell(c.camera, offset, c.flags), expected);
  }
  // Without a flag the offset passes through, and the warning is the sole line logged.
  LogLines capture;
  EXPECT_EQ(ResolveOffsetShell("Corvana Heron2", offset, ShellFlags{}), offset);
  EXPECT_EQ(capture.Take(), std::vector<std::string>{"W Shell flag was not set."});

  LogLines invalid;
  // An invalid offset is handed back as it came, in contrast to ResolveRenderOffset, which answers
  // with an empty string.
  EXPECT_EQ(ResolveOffsetShell("Corvana Heron2", "2_x", {.waterproofCase = true}), "2_x");
  EXPECT_EQ(orxrender_test::Only(invalid.Take(), 'E'), std::vector<std::string>{"E Offset:2_x is invalid."});
}

// Above 256 a code is variant * 256 + lens type: 12 * 256 + 41 = 3113 gives variant 12 and type
// 41. A code up to 256 is itself the variant and its low byte the type, so 19 gives 19 and 19, and
// 256 gives 256 and 0.
TEST(UnpackLensTypeFromOffset, ReducesVariantsAbove256) {
  using ZedeVazurozaRer::UnpackLensTypeFromOffset;
  struct Case {
    std::string offset;
    int variant;
    int lensType;
  };
  const Case cases[] = {
      {DualOffset(19, 1520), 19, 19},  // codes up to 256 are the variant as they are
      {orxrender_test::RigOffset(41, 0), 0, 41},
      {DualOffset(41, 1520, 1), 1, 41},                   // 297 → 1
      {DualOffset(44, 1520, 1), 1, 44},                   // 300 → 1
      {DualOffset(0, 1520, 1), 256, 0},                   // exactly 256 stays
      {DualOffset(41, 1520, 12), 12, 41},
      {SingleOffset(34, 3040, 3040, 3), 3, 34},
  };
  for (const Case& c : cases) {
    // The value -5 occurs in no expected result, so an output that was not written shows up.
    int variant = -5;
    int lensType = -5;
    ASSERT_TRUE(UnpackLensTypeFromOffset(c.offset, variant, lensType)) << c.offset;
    EXPECT_EQ(variant, c.variant) << c.offset;
    EXPECT_EQ(lensType, c.lensType) << c.offset;
    EXPECT_EQ(ZedeVazurozaRer::Func::ResolveLensTypeFromOffset(c.offset), c.lensType);
    EXPECT_EQ(ZedeVazurozaRer::Func::ResolveLensVariantFromOffset(c.offset), c.variant);
    // The lens count is the first character of the offset, which this check reads as a single
    // digit.
    EXPECT_EQ(ZedeVazurozaRer::Func::ResolveLensCountFromOffset(c.offset), c.offset[0] - '0');
  }

  LogLines capture;
  int variant = -5;
  int lensType = -5;
  EXPECT_FALSE(UnpackLensTypeFromOffset("0", variant, lensType));
  EXPECT_EQ(ZedeVazurozaRer::Func::ResolveLensCountFromOffset("0"), 0);
  EXPECT_EQ(ZedeVazurozaRer::Func::ResolveLensTypeFromOffset("2_1"), -1);
  // A failed call must leave its outputs alone, so both still hold the starting value.
  EXPECT_EQ(variant, -5);
  EXPECT_EQ(lensType, -5);
  const std::vector<std::string> errors = orxrender_test::Only(capture.Take(), 'E');
  // One line for each of the three calls above, in call order; a second message from one of them
  // would break the comparison.
  EXPECT_EQ(errors, (std::vector<std::string>{"E LensCount incorrect! LensCount:0 offset:0",
                                              "E LensCount incorrect! LensCount:0 offset:0",
                                              "E Invalid Offset."}));
}

}  // namespace
