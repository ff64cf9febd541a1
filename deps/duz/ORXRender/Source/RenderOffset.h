// Reading the lens count, lens type and variant code out of an offset text,
// and turning the offset stored with a camera file into the offset used for
// rendering: protective shells and diving cases, offsets the camera already
// wrote for an accessory, window crops of sensor modes, selfie recordings and
// camera-specific corrections.
//
// Free functions without state; every call parses its own copy of the offset.
// Bad input never throws: failures log one line and answer the neutral result
// given with each function.
#pragma once

#include <string>

#include "Source/AssetInfo.h"
#include "Source/OffsetText.h"

namespace ZedeVazurozaRer {

// The accessory setting of the caller; the first that applies wins, in the
// order ResolveOffsetShell looks at them.
struct ShellFlags {
  bool waterproofCase = false;     // waterproof shell on a Heron or Heron2
  bool divingCaseInWater = false;  // diving case, filmed under water
  bool divingCaseInAir = false;    // diving case, filmed above water
  bool waterproofCaseV2 = false;   // waterproof shell on a HeronR or Heron X2
};

// A variant code above 256 carries the variant in its second byte; others
// (256 included) are the variant as they are.
inline int ReduceVariantCode(int code) { return code > 256 ? (code >> 8) & 0xFF : code; }

// Lens type (low 8 bits) of the first lens and the variant code; a code above
// 256 is reduced to its second byte. False (outputs untouched) for an invalid
// offset or one without lenses.
bool UnpackLensTypeFromOffset(const std::string& offset, int& variant, int& lensType);

namespace Func {

// Lens count of a valid offset, 0 on failure.
int ResolveLensCountFromOffset(const std::string& offset);
// Lens type of the first lens, -1 on failure.
int ResolveLensTypeFromOffset(const std::string& offset);
// Variant code (reduced as in UnpackLensTypeFromOffset), -1 on failure.
int ResolveLensVariantFromOffset(const std::string& offset);

// The offset converted for the first shell flag that is set and the camera it
// applies to; unchanged when the offset is invalid, no flag is set or the
// first set flag's cameras do not match.
std::string ResolveOffsetShell(const std::string& cameraName, const std::string& offset,
                               const ShellFlags& flags);

// The offset to render with. Empty for a file that is not camera native and
// for an empty or malformed offset; the stored offset unchanged when the camera
// cannot be told.
std::string ResolveRenderOffset(const orxrender::AssetInfo& info, const ShellFlags& flags);

}  // namespace Func
}  // namespace ZedeVazurozaRer
