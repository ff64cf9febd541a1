/*
 * Turns the offset text stored with a camera file into the one used for rendering, and reads lens
 * count, lens type and variant from such a text. ResolveRenderOffset drives the work: it checks
 * the file, settles the camera name, goes back to the original offset for accessory variants,
 * applies a shell conversion and hands the result to the camera rule with that name. The steps
 * build on one another, so a shell and a window crop can both change one offset. Cameras and
 * conversion codes sit in tables, and nothing is kept between calls.
 */
#include "Source/RenderOffset.h"

#include <span>
#include <vector>

#include "Base/CorvanaCamera.h"
#include "LensOffset/LensOffset.h"
#include "LensOffset/OffsetConversions.h"
#include "LensOffset/OffsetRotations.h"
#include "Source/LensTables.h"
#include "llog/llog.h"

namespace ZedeVazurozaRer {

namespace {

using orxrender::CorvanaCamera;

// The offset converted with a conversion code; a rewrite that does not apply
// leaves the offset as it was.
std::string Convert(const std::string& offset, int code) {
  std::string out = offset;
  cor::ConvertOffsetToLensType(offset, out, code);
  return out;
}

// ---- shells -----------------------------------------------------------------

struct ShellCamera {
  const CorvanaCamera* camera;
  int code;
};

// The flag is a member pointer, read as flags.*rule.flag, so one loop can test different fields of
// ShellFlags. Both camera slots must be filled, because the lookup dereferences them without a
// test.
struct ShellRule {
  bool ShellFlags::*flag;
  ShellCamera cameras[2];
};

// Order is priority: ResolveOffsetShell stops at the first flag that is set. The diving codes
// depend on the medium as well as the camera, so Heron2 takes 6 in water and 7 in air.
const ShellRule kShellRules[] = {
    {&ShellFlags::waterproofCaseV2, {{&orxrender::kHeronRCamera, 23}, {&orxrender::kHeronX2Camera, 27}}},
    {&ShellFlags::waterproofCase, {{&orxrender::kHeronCamera, 4}, {&orxrender::kHeron2Camera, 5}}},
    {&ShellFlags::divingCaseInWater, {{&orxrender::kHeron2Camera, 6}, {&orxrender::kHeronRCamera, 24}}},
    {&ShellFlags::divingCaseInAir, {{&orxrender::kHeron2Camera, 7}, {&orxrender::kHeronRCamera, 22}}},
};

bool AnyShellFlag(const ShellFlags& flags) {
  for (const ShellRule& rule : kShellRules) {
    if (flags.*rule.flag) return true;
  }
  return false;
}

// ---- camera rules ----------------------------------------------------------

// What the camera rules read, with the crop values defaulted to 1.
struct RuleInput {
  const orxrender::AssetInfo& info;
  std::string offset;  // may be rewritten by a selfie step
  int firstLensType;   // -1 without lenses
  bool isVideo;
  bool isBulletTime;
  // Taken from the source width alone; the other sizes are not consulted.
  bool cropPresent;
  int srcW, srcH, dstW, dstH;
};

std::string Crop(const RuleInput& in, const std::string& offset) {
  // The target size goes in twice, and out starts as a copy so that it holds a usable offset even
  // if the call writes nothing.
  std::string out = offset;
  cor::ScaleOffsetToSize(offset, out, in.srcW, in.srcH, in.dstW, in.dstH, in.dstW, in.dstH, 0.0f,
                         0.0f);
  return out;
}

std::string CropOrKeep(const RuleInput& in) {
  if (in.cropPresent) return Crop(in, in.offset);
  LLOG(ERROR) << "Does not has scrop!!!";
  return in.offset;
}

// A pair has a direction: for Heron2, 1520 to 1504 is code 8, while 1504 to 1520 is code 9.
struct CropPair {
  int srcW;
  int dstW;
  int code;
};

constexpr CropPair kHeron2Crops[] = {{1520, 1504, 8}, {1504, 1520, 9}, {3040, 2880, 10}, {2880, 3040, 11}};
constexpr CropPair kZephyrCrops[] = {{1520, 1504, 16}, {1504, 1520, 17}, {3040, 2880, 18}, {2880, 3040, 19}};

// The conversion code of the window crop, or -1.
int CropCode(const RuleInput& in, std::span<const CropPair> pairs) {
  if (!in.cropPresent) return -1;
  for (const CropPair& p : pairs) {
    // Only the widths decide; the heights play no part. The same crop has its own code per table,
    // so 3040 to 2880 gives 10 for Heron2 and 18 for Zephyr.
    if (p.srcW == in.srcW && p.dstW == in.dstW) return p.code;
  }
  // The marker has to be negative because 0 is itself a conversion code, used by HeronRule.
  return -1;
}

std::string HeronRule(RuleInput& in) {
  if (in.isVideo && in.isBulletTime) return Convert(in.offset, 0);
  LLOG(ERROR) << "Fix Me TODO:";
  return in.offset;
}

std::string Heron2Rule(RuleInput& in) {
  // The crop table comes before the video test, so a listed crop is converted for stills too. The
  // checks further down see only videos whose crop is absent or not listed.
  if (const int code = CropCode(in, kHeron2Crops); code >= 0) return Convert(in.offset, code);
  if (!in.isVideo) {
    LLOG(INFO) << "Fix Me TODO:";
    return in.offset;
  }
  if (in.info.frameRate && *in.info.frameRate == 100.0) return Convert(in.offset, 8);
  // Equal widths are not in the crop table, so this mode needs its own test. Without a crop both
  // widths are 1 and the test fails.
  if (in.srcW == 1504 && in.dstW == 1504) return Convert(in.offset, 8);
  if (in.srcW == 3040 && in.dstW == 2880) return Convert(in.offset, 10);
  if (in.info.firmwareVersion.value_or("").compare("v1.13.1") >= 0) return Convert(in.offset, 10);
  return in.offset;
}

std::string KestrelSRule(RuleInput& in) {
  LLOG(INFO) << "Kestrels camera, do nothing!";
  return in.offset;
}

std::string ZephyrRule(RuleInput& in) {
  if (const int code = CropCode(in, kZephyrCrops); code >= 0) return Convert(in.offset, code);
  LLOG(INFO) << "Fix Me TODO:";
  return in.offset;
}

// Only the crop from 3040 to 2720 is scaled here, whereas Quill2Rule scales whatever crop is
// present.
std::string QuillRule(RuleInput& in) {
  if (in.cropPresent && in.srcW == 3040 && in.dstW == 2720) return Crop(in, in.offset);
  return in.offset;
}

std::string Quill2Rule(RuleInput& in) {
  return in.cropPresent ? Crop(in, in.offset) : in.offset;
}

// The low byte of the first lens type selects the treatment: 34 and 35 are turned as a single
// offset, 33 and 38 to 40 as a dual-lens one, and other types return unchanged before any crop is
// looked at.
std::string HeronRRule(RuleInput& in) {
  const int l = in.firstLensType;
  const bool wide = l == 34 || l == 35;
  const bool fisheye = l == 33 || l == 38 || l == 39 || l == 40;
  if (!wide && !fisheye) return in.offset;
  // A selfie is turned only when there is a crop as well; without one the offset stays as it is
  // and CropOrKeep logs the missing crop.
  if (in.cropPresent && in.info.isSelfie.value_or(false)) {
    std::string turned = in.offset;
    if (wide) {
      cor::RotateOffset(in.offset, turned, 180.0f, 0, 0);
    } else {
      cor::RotateDualLensOffset(in.offset, turned, 0.0f, 1);
    }
    // The turned text replaces the input so that CropOrKeep scales it rather than the unturned
    // one. This write is why the rules take their input by non-const reference.
    in.offset = turned;
  }
  return CropOrKeep(in);
}

// Without a crop the offset is kept rather than scaled to 1 × 1 pictures.
std::string HeronX2Rule(RuleInput& in) { return CropOrKeep(in); }

struct CameraRule {
  const CorvanaCamera* camera;
  std::string (*apply)(RuleInput&);
};

// Names are compared at call time and the first match wins, so a camera should appear once. A new
// camera needs a row here, or its offset passes through with an error in the log.
const CameraRule kCameraRules[] = {
    {&orxrender::kHeronCamera, HeronRule},     {&orxrender::kHeron2Camera, Heron2Rule},
    {&orxrender::kKestrelSCamera, KestrelSRule}, {&orxrender::kZephyrCamera, ZephyrRule},
    {&orxrender::kQuillCamera, QuillRule},     {&orxrender::kQuill2Camera, Quill2Rule},
    {&orxrender::kHeronRCamera, HeronRRule},   {&orxrender::kHeronX2Camera, HeronX2Rule},
    {&orxrender::kHeronHCamera, HeronX2Rule},
};

// Parses a valid offset into the record; its lens count, or 0 (logged) for an
// invalid offset or one without lenses.
int ParseLenses(const std::string& offset, cor::LensOffset& record) {
  if (!Func::OffsetIsValid(offset)) {
    LLOG(ERROR) << "Invalid Offset.";
    return 0;
  }
  record.SetOffset(offset);
  // Starts at 0 so that a record that yields no count ends in the failure branch. Negative counts
  // also come back as 0, which lets callers test for a positive result.
  int count = 0;
  record.GetLensCount(count);
  if (count <= 0) {
    LLOG(ERROR) << "LensCount incorrect! LensCount:" << count << " offset:" << offset;
    return 0;
  }
  return count;
}

}  // namespace

bool UnpackLensTypeFromOffset(const std::string& offset, int& variant, int& lensType) {
  cor::LensOffset record;
  if (ParseLenses(offset, record) <= 0) return false;
  int type = 0;
  int code = 0;
  record.GetLensType(type, 0);
  record.GetVariantCode(code);
  // Both outputs are written only after parsing has succeeded. A stored type of 290 (0x122)
  // becomes 34, and a variant code of 1282 (0x502) becomes 5.
  lensType = type & 0xFF;
  variant = ReduceVariantCode(code);
  return true;
}

namespace Func {

int ResolveLensCountFromOffset(const std::string& offset) {
  cor::LensOffset record;
  return ParseLenses(offset, record);
}

int ResolveLensTypeFromOffset(const std::string& offset) {
  int variant = 0;
  int lensType = 0;
  return UnpackLensTypeFromOffset(offset, variant, lensType) ? lensType : -1;
}

int ResolveLensVariantFromOffset(const std::string& offset) {
  int variant = 0;
  int lensType = 0;
  return UnpackLensTypeFromOffset(offset, variant, lensType) ? variant : -1;
}

std::string ResolveOffsetShell(const std::string& cameraName, const std::string& offset,
                               const ShellFlags& flags) {
  if (!OffsetIsValid(offset)) {
    LLOG(ERROR) << "Offset:" << offset << " is invalid.";
    return offset;
  }
  for (const ShellRule& rule : kShellRules) {
    if (!(flags.*rule.flag)) continue;
    for (const ShellCamera& c : rule.cameras) {
      if (c.camera->GetName() == cameraName) return Convert(offset, c.code);
    }
    // The first set flag settles the matter even when its cameras do not match. With
    // waterproofCaseV2 and waterproofCase both set, a Heron offset stays unchanged, because the V2
    // row lists only HeronR and Heron X2.
    return offset;
  }
  LLOG(WARNING) << "Shell flag was not set.";
  return offset;
}

std::string ResolveRenderOffset(const orxrender::AssetInfo& info, const ShellFlags& flags) {
  if (!info.isCameraNativeFile.value_or(false)) {
    LLOG(ERROR) << "FixMe TODO: Return empty offset.";
    return {};
  }
  std::string offset = info.offset.value_or("");
  if (offset.empty()) {
    LLOG(ERROR) << "offset is empty, maby is not fisheye mode! Return empty offset.";
    return {};
  }
  if (!OffsetIsValid(offset)) {
    LLOG(ERROR) << "Invalid Offset. Return empty offset.";
    return {};
  }

  // Lens types and variant are read from the stored offset before it may be replaced below, so the
  // camera rules keep seeing the first lens type of the stored text.
  cor::LensOffset record;
  record.SetOffset(offset);
  std::vector<int> lensTypes;
  int variantCode = 0;
  record.GetLensTypes(lensTypes);
  record.GetVariantCode(variantCode);

  std::string cameraName = info.cameraName.value_or("");
  // A stored name wins; the first lens type is asked only when there is none. It is passed with
  // all its bits, while the camera rules get the low byte.
  if (cameraName.empty() && !lensTypes.empty()) {
    cameraName = orxrender::UtilFunc::ResolveCameraNameByCameraLensType(lensTypes.front());
  }
  if (cameraName.empty()) {
    LLOG(ERROR) << "CameraName is empty. CameraLensType is Unknown. Origin Offset:" << offset;
    return offset;
  }

  const orxrender::WindowCropInfo& c = info.windowCropInfo;

  // For these variants the original offset takes over before the shell step, so a shell conversion
  // starts from it and not from the accessory offset. If no original offset exists at all, the
  // stored one is used without a log line.
  if ((variantCode == 5 || variantCode == 9) && info.originalOffset) {
    if (!info.originalOffset->empty()) {
      offset = *info.originalOffset;
    } else {
      LLOG(ERROR) << "accessory offset, but original_offset is missing";
    }
  }
  // The test keeps ResolveOffsetShell from warning about a missing flag in the ordinary case
  // without a shell.
  if (AnyShellFlag(flags)) offset = ResolveOffsetShell(cameraName, offset, flags);

  // The input takes its own copy of the offset, so a rule that rewrites it does not alter the
  // local one logged below as the text before the camera rule.
  RuleInput in{info,
               offset,
               lensTypes.empty() ? -1 : lensTypes.front() & 0xFF,
               info.isVideo.value_or(false),
               info.isBulletTime.value_or(false),
               c.srcWidth.has_value(),
               c.srcWidth.value_or(1),
               c.srcHeight.value_or(1),
               c.dstWidth.value_or(1),
               c.dstHeight.value_or(1)};
  std::string result = offset;
  bool matched = false;
  for (const CameraRule& rule : kCameraRules) {
    if (rule.camera->GetName() == cameraName) {
      result = rule.apply(in);
      matched = true;
      break;
    }
  }
  if (!matched) LLOG(ERROR) << "Fix Me TODO:";

  LLOG(INFO) << "Offset:" << offset;
  LLOG(INFO) << "Camera:" << cameraName;
  LLOG(INFO) << "convertToOffset:" << result;
  return result;
}

}  // namespace Func
}  // namespace ZedeVazurozaRer
