// The predefined parameters of every lens type an offset can carry (the camera
// it belongs to, the gyro type of its motion sensor, the fisheye index and the
// values that seed the fisheye model), and the functions that resolve a gyro
// type or a camera from a camera name or an offset.
//
// Gyro type codes produced here: 0, 1, 2, 7, 9, 16, 17, 18, 19, 20, 26, 28,
// 30, 50, 129, and -1 for failure.
#pragma once

#include <cstdint>
#include <string>

#include "Base/CorvanaCamera.h"

namespace orxrender {
class Asset;
}

namespace ZedeVazurozaRer {

struct PredefineLensParamater {
  double fisheyeParameter = 0.0;
  bool fisheyeFlag1 = false;
  bool fisheyeFlag2 = false;
  int32_t fisheyeIndex = 0;
  int32_t gyroType = 0;
  const orxrender::CorvanaCamera* camera = nullptr;
};

// Fills the fields the lens type's row gives (others keep what the caller set)
// and returns true; false, with nothing written, for a lens type (full value)
// or variant without a row.
bool ResolveLensPredefineParamater(PredefineLensParamater& out, int lensType, int variant);

// Camera of the lens type (low 8 bits) and variant (reduced to its second
// byte above 256), or null.
const orxrender::CorvanaCamera* ResolveCameraByLensType(int variant, int lensType);
// 1 for a known lens type and variant (taken as given), 0 otherwise.
int ResolveFisheyeIndexByLensType(int variant, int lensType);
// The one answer to which accessory a lens type means: the shell an offset
// was already written for (low 8 bits): 17 → 1 (the Heron's waterproof
// shell), 27 → 2 (the Heron2's), 24 → 3 (the diving case under water),
// 29 → 4 (above water), else 0. The footage metadata's accessory code is
// this number; the media-source library's and the project's accessory codes
// are read from it.
int ResolveShellTypeByLensType(int lensType);
// 30 and 32: 1; 34 and 35: 0; anything else: -1.
int IsFisheyeLensType(int lensType);

namespace Func {

// The offset's lens type and variant decide when the offset unpacks; else the
// camera name's lens type. -1 when nothing resolves.
int ResolveGyroTypeByCameraName(const std::string& offset, const std::string& cameraName);
int ResolveGyroTypeByCameraOffset(const std::string& offset);
// The gyro type of an asset: its offset and camera name, with the selfie
// forms of the Sorrel lenses (17 → 19, 18 → 20). -1 for a null asset or when
// nothing resolves.
int ResolveGyroType(const orxrender::Asset* asset);
// Camera of the offset's lens type and variant; null for an empty offset or
// an unknown lens type.
const orxrender::CorvanaCamera* ResolveCorvaCamera(const std::string& offset);

}  // namespace Func
}  // namespace ZedeVazurozaRer
