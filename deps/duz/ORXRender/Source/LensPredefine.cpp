/*
 * Maps a lens type and variant to a camera, a gyro type and fisheye seed values through one fixed
 * table. ResolveLensPredefineParamater searches that table, and the camera, fisheye index and gyro
 * type lookups go through it. The functions in Func start one step earlier: they get the lens type
 * from an offset or a camera name and then use the same search. The shell type and
 * IsFisheyeLensType answers come from their own switches, so a new lens type may need an entry in
 * several places.
 */
#include "Source/LensPredefine.h"

#include <optional>

#include "Source/Asset.h"
#include "Source/RenderOffset.h"
#include "llog/llog.h"

namespace ZedeVazurozaRer {

namespace {

using orxrender::CorvanaCamera;

// Pads the fixed-size arrays below. RowMatches skips it, so a lens type of -1 matches no row.
constexpr int kNone = -1;

// One row of lens types; unset fields are not written. An empty variant list
// (all kNone) accepts any variant.
struct PredefineRow {
  int lensTypes[4];
  int variants[2];
  std::optional<double> fisheyeParameter;
  std::optional<bool> fisheyeFlag1;
  std::optional<bool> fisheyeFlag2;
  std::optional<int> gyroType;
  const CorvanaCamera* camera;
};

constexpr std::nullopt_t _ = std::nullopt;

// The first matching row wins, so rows that share a lens type need different variants. Lens type
// 41 gets gyro type 28 with variant 0 and 26 with variant 1 or 12; with variant 5 it has no row.
const PredefineRow kPredefineRows[] = {
    {{2, kNone, kNone, kNone}, {kNone, kNone}, 25.0, _, _, 1, &orxrender::kKestrelCamera},
    {{4, kNone, kNone, kNone}, {kNone, kNone}, 30.0, _, _, _, &orxrender::kTernCamera},
    {{11, kNone, kNone, kNone}, {kNone, kNone}, 10.0, _, _, 2, &orxrender::kPloverCamera},
    {{13, 17, kNone, kNone}, {kNone, kNone}, 20.0, true, true, 0, &orxrender::kHeronCamera},
    {{15, kNone, kNone, kNone}, {kNone, kNone}, 10.0, _, _, 129, &orxrender::kRobinCamera},
    {{16, kNone, kNone, kNone}, {kNone, kNone}, 20.0, _, _, 1, &orxrender::kKestrelSCamera},
    {{19, kNone, kNone, kNone}, {kNone, kNone}, 18.0, true, _, 16, &orxrender::kHeron2Camera},
    {{23, kNone, kNone, kNone}, {kNone, kNone}, 15.0, _, _, 129, &orxrender::kRobinCamera},
    {{24, kNone, kNone, kNone}, {kNone, kNone}, 10.0, _, _, 16, &orxrender::kHeron2Camera},
    {{27, kNone, kNone, kNone}, {kNone, kNone}, 5.0, true, _, 16, &orxrender::kHeron2Camera},
    {{29, kNone, kNone, kNone}, {kNone, kNone}, 10.0, true, _, 16, &orxrender::kHeron2Camera},
    {{30, kNone, kNone, kNone}, {kNone, kNone}, 20.0, true, _, 7, &orxrender::kQuillCamera},
    {{32, kNone, kNone, kNone}, {4, kNone}, 20.0, true, _, 9, &orxrender::kZephyrCamera},
    {{32, kNone, kNone, kNone}, {11, kNone}, 20.0, _, _, 9, &orxrender::kZephyrCamera},
    {{33, 38, 39, 40}, {kNone, kNone}, 18.0, false, _, 17, &orxrender::kHeronRCamera},
    {{34, 35, kNone, kNone}, {kNone, kNone}, _, _, _, 18, &orxrender::kHeronRCamera},
    {{41, 42, kNone, kNone}, {0, kNone}, 18.0, true, _, 28, &orxrender::kHeronX2Camera},
    {{41, 42, kNone, kNone}, {1, 12}, 18.0, true, _, 26, &orxrender::kHeronX2Camera},
    {{45, kNone, kNone, kNone}, {kNone, kNone}, 18.0, true, _, 30, &orxrender::kHeronHCamera},
    {{50, kNone, kNone, kNone}, {kNone, kNone}, 20.0, true, _, 50, &orxrender::kQuill2Camera},
};

bool RowMatches(const PredefineRow& row, int lensType, int variant) {
  bool typeMatches = false;
  for (int t : row.lensTypes) typeMatches = typeMatches || (t != kNone && t == lensType);
  if (!typeMatches) return false;
  // Only the first slot is tested for "any variant", so a row limited to certain variants must
  // fill that slot first.
  if (row.variants[0] == kNone) return true;
  for (int v : row.variants) {
    if (v != kNone && v == variant) return true;
  }
  return false;
}

// The lens type a camera name stands for when no offset tells.
struct NamedLensType {
  const CorvanaCamera* camera;
  int lensType;
};

// Each camera has one entry even when several lens types share it: kHeron2Camera has rows for 19,
// 24, 27 and 29, but its name stands for 19.
const NamedLensType kNamedLensTypes[] = {
    {&orxrender::kPloverCamera, 11},  {&orxrender::kTernCamera, 4},      {&orxrender::kQuillCamera, 30},
    {&orxrender::kKestrelCamera, 2},  {&orxrender::kKestrelSCamera, 16}, {&orxrender::kHeronCamera, 13},
    {&orxrender::kHeron2Camera, 19},  {&orxrender::kRobinCamera, 23},    {&orxrender::kHeronRCamera, 33},
    {&orxrender::kZephyrCamera, 32},  {&orxrender::kHeronX2Camera, 41},  {&orxrender::kHeronHCamera, 45},
    {&orxrender::kQuill2Camera, 50},
};

// Lens types whose rows depend on the variant: a name alone cannot pick one.
bool NeedsVariant(int lensType) { return lensType == 32 || lensType == 41 || lensType == 42; }

// Starts from a fresh struct, so a row without a gyro type, such as that of lens type 4, gives the
// default 0, while a missing row gives -1.
int GyroTypeOf(int lensType, int variant) {
  PredefineLensParamater p;
  return ResolveLensPredefineParamater(p, lensType, variant) ? p.gyroType : -1;
}

}  // namespace

bool ResolveLensPredefineParamater(PredefineLensParamater& out, int lensType, int variant) {
  for (const PredefineRow& row : kPredefineRows) {
    if (!RowMatches(row, lensType, variant)) continue;
    if (row.fisheyeParameter) out.fisheyeParameter = *row.fisheyeParameter;
    if (row.fisheyeFlag1) out.fisheyeFlag1 = *row.fisheyeFlag1;
    if (row.fisheyeFlag2) out.fisheyeFlag2 = *row.fisheyeFlag2;
    if (row.gyroType) out.gyroType = *row.gyroType;
    // The index and the camera are written for every match, unlike the optional fields above: lens
    // type 34 leaves all three fisheye seeds as the caller had them, yet still sets the index to
    // 1.
    out.fisheyeIndex = 1;
    out.camera = row.camera;
    return true;
  }
  return false;
}

// Takes the variant before the lens type, the reverse of ResolveLensPredefineParamater. Both are
// ints, so swapped arguments still compile. A lens type of 289 (0x121) is masked to 33 and finds
// kHeronRCamera.
const orxrender::CorvanaCamera* ResolveCameraByLensType(int variant, int lensType) {
  PredefineLensParamater p;
  return ResolveLensPredefineParamater(p, lensType & 0xFF, ReduceVariantCode(variant)) ? p.camera : nullptr;
}

int ResolveFisheyeIndexByLensType(int variant, int lensType) {
  PredefineLensParamater p;
  // The returned bool is not needed: a miss writes nothing, so the index keeps its default 0. The
  // lens type is not masked here, so 289 gives 0.
  ResolveLensPredefineParamater(p, lensType, variant);
  return p.fisheyeIndex;
}

int ResolveShellTypeByLensType(int lensType) {
  switch (lensType & 0xFF) {
    case 17: return 1;
    case 27: return 2;
    case 24: return 3;
    case 29: return 4;
    default: return 0;
  }
}

// Independent of the table's fisheye index: 34 and 35 answer 0 here although their row sets that
// index to 1.
int IsFisheyeLensType(int lensType) {
  switch (lensType) {
    case 30:
    case 32: return 1;
    case 34:
    case 35: return 0;
    default: return -1;
  }
}

namespace Func {

// The name gives a first lens type, and an offset that unpacks then replaces it and adds the
// variant. With an empty offset, the name of kHeron2Camera leads to lens type 19 and gyro type 16.
int ResolveGyroTypeByCameraName(const std::string& offset, const std::string& cameraName) {
  std::optional<int> lensType;
  for (const NamedLensType& n : kNamedLensTypes) {
    if (n.camera->GetName() != cameraName) continue;
    // This camera's lens types differ in gyro type (17 for 33, 18 for 34 and 35), so the name
    // alone cannot decide. The answer without an offset is fixed at 17.
    if (n.camera == &orxrender::kHeronRCamera && offset.empty()) {
      LLOG(ERROR) << "SORREL's offset is empty!!! We could not judge GyroType!";
      return 17;
    }
    lensType = n.lensType;
    break;
  }
  std::optional<int> variant;
  if (!offset.empty()) {
    int v = 0;
    int t = 0;
    if (UnpackLensTypeFromOffset(offset, v, t)) {
      // The offset wins even when its lens type has no row; the result is then -1, not the name's
      // gyro type. Only an offset that fails to unpack leaves the name's lens type in force.
      lensType = t;
      variant = v;
    } else {
      LLOG(ERROR) << "Get LensType form Offset failed! offset:" << offset;
    }
  }
  if (!lensType) return -1;
  // Without this check, the 0 filled in below would select gyro type 28 for lens type 41 or 42,
  // although variants 1 and 12 have 26.
  if (!variant && NeedsVariant(*lensType)) return -1;
  return GyroTypeOf(*lensType, variant.value_or(0));
}

int ResolveGyroTypeByCameraOffset(const std::string& offset) {
  int variant = 0;
  int lensType = 0;
  if (!UnpackLensTypeFromOffset(offset, variant, lensType)) {
    LLOG(ERROR) << "Get LensType form Offset failed! offset:" << offset;
    return -1;
  }
  return GyroTypeOf(lensType, variant);
}

// Searches with the unpacked values as they are, without the masking and variant reduction that
// ResolveCameraByLensType applies.
const orxrender::CorvanaCamera* ResolveCorvaCamera(const std::string& offset) {
  if (offset.empty()) return nullptr;
  int variant = 0;
  int lensType = 0;
  if (!UnpackLensTypeFromOffset(offset, variant, lensType)) {
    LLOG(ERROR) << "UnpackLensTypeFromOffset FAILE. Offset:" << offset;
    return nullptr;
  }
  PredefineLensParamater p;
  return ResolveLensPredefineParamater(p, lensType, variant) ? p.camera : nullptr;
}

int ResolveGyroType(const orxrender::Asset* asset) {
  if (!asset) {
    LLOG(ERROR) << "Asset is nullptr !!!";
    return -1;
  }
  // A missing camera is logged but does not end the lookup: the name stays empty, and the offset
  // can still give the gyro type.
  std::string cameraName;
  if (const orxrender::CorvanaCamera* camera = asset->GetCamera())
    cameraName = camera->GetName();
  else
    LLOG(ERROR) << "camera is nullptr !!!";
  int gyro = ResolveGyroTypeByCameraName(asset->GetOffset(), cameraName);
  if (asset->IsSelfie()) {
    // Only 17 and 18 have a selfie form. Any other code, -1 included, is logged and returned
    // unchanged.
    if (gyro == 17)
      gyro = 19;
    else if (gyro == 18)
      gyro = 20;
    else
      LLOG(ERROR) << "IsSelfie is true, gyroType incorrect. gyroType:" << gyro;
  } else if (gyro == -1) {
    LLOG(ERROR) << "GyroType error!";
  }
  return gyro;
}

}  // namespace Func
}  // namespace ZedeVazurozaRer
