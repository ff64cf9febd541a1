/*
 * Turns an array of lens calibrations into one line of text, its tokens joined by "_": the lens
 * count, the values of each lens, then a closing word that carries the subVersion. WriteOffset
 * picks the layout from the first record's modelKind and, for kind 0, from whether every lens
 * matches the coefficients of its lens type. Each writer refuses an empty array before Count
 * clears the output, so a rejected call leaves the caller's string as it was.
 */
#include <cmath>

#include "c_numbers.h"
#include "gyrostab/offset/lens_offset.h"

namespace cor::Stabilizer {
namespace {

using detail::AppendFixed;
using detail::AppendInt;

// Coefficient i of a record; a record that lacks it reads `fallback`.
double Coefficient(const LensCalibration& lens, int i, double fallback) {
  return i < lens.coefficients.size() ? lens.coefficients[i] : fallback;
}

Eigen::Vector3d AnglesOf(const LensCalibration& lens) {
  return QuaternionToEulerAngles(Eigen::Quaterniond(lens.rotation), Eigen::Quaterniond::Identity());
}

// Leaves a separator behind the value, so the last token of a text has to go through AppendInt
// directly.
void Fixed(std::string& out, double v, int precision) {
  AppendFixed(out, v, precision);
  out += '_';
}

void Int(std::string& out, int64_t v) {
  AppendInt(out, v);
  out += '_';
}

void Angles(std::string& out, const LensCalibration& lens) {
  const Eigen::Vector3d a = AnglesOf(lens);
  for (int k = 0; k < 3; ++k) Fixed(out, a[k], 3);
}

void Count(std::string& out, const LensCalibrationArray& lenses) {
  out.clear();
  Int(out, static_cast<uint32_t>(lenses.count));
}

}  // namespace

// One lens whose coefficients differ from its type is enough for 2; an empty array gives 0, which
// WriteOffset treats as version 1.
int32_t RequiredOffsetVersion(const LensCalibrationArray& lenses) {
  for (int32_t i = 0; i < lenses.count; ++i) {
    if (!lenses[i].HasLensTypeCoefficients()) return 2;
  }
  return 0;
}

int32_t WriteOffsetV1(const LensCalibrationArray& lenses, std::string& out) {
  if (lenses.count <= 0) return -1;
  const int32_t n = lenses.count;
  const LensCalibration& first = lenses[0];
  Count(out, lenses);
  if (n == 1 || n == 2) {
    for (int32_t i = 0; i < n; ++i) {
      const LensCalibration& lens = lenses[i];
      Fixed(out, lens.ToRadiusLens().r, 3);
      // Lenses side by side share one image: with width 3040, a cx of 1520 in lens 1 is written as
      // 4560.
      Fixed(out, static_cast<double>(i) * lens.width + lens.cx, 3);
      Fixed(out, lens.cy, 3);
      Angles(out, lens);
    }
    Int(out, static_cast<int64_t>(n) * first.width);
    Int(out, first.height);
    // Only the first lens's type is stored, in the low byte: subVersion 11 and type 3 give 11 *
    // 256 + 3 = 2819.
    AppendInt(out, (static_cast<int64_t>(first.subVersion) << 8) | first.lensType);
    return 0;
  }
  // From three lenses on, each has twelve tokens with its own size and type, and cx stays relative
  // to its own image.
  for (int32_t i = 0; i < n; ++i) {
    const LensCalibration& lens = lenses[i];
    Fixed(out, lens.ToRadiusLens().r, 3);
    Fixed(out, lens.cx, 3);
    Fixed(out, lens.cy, 3);
    Angles(out, lens);
    Int(out, lens.width);
    Int(out, lens.height);
    Int(out, lens.lensType);
    for (int k = 0; k < 3; ++k) Fixed(out, lens.translation[k], 3);
  }
  AppendInt(out, first.subVersion);
  return 0;
}

int32_t WriteOffsetV2(const LensCalibrationArray& lenses, std::string& out) {
  if (lenses.count <= 0) return -1;
  const int32_t n = lenses.count;
  Count(out, lenses);
  for (int32_t i = 0; i < n; ++i) {
    const LensCalibration& lens = lenses[i];
    Fixed(out, lens.ToRadiusLens().r, 3);
    Fixed(out, n == 2 ? lens.cx + static_cast<double>(i) * lens.width : lens.cx, 3);
    Fixed(out, lens.cy, 3);
    Angles(out, lens);
    for (int k = 0; k < 3; ++k) Fixed(out, lens.translation[k], 6);
    // The leading coefficient is written as 1 whatever the record holds; only coefficients 1 to 3
    // are taken from it.
    Fixed(out, 1.0, 8);
    for (int k = 1; k < 4; ++k) Fixed(out, Coefficient(lens, k, 0.0), 8);
    Int(out, n == 2 ? 2 * static_cast<int64_t>(lens.width) : lens.width);
    Int(out, lens.height);
    Int(out, lens.lensType);
  }
  // The version sits above the subVersion: 10 gives 0x20A << 8 = 133632. The low byte stays 0
  // because each lens carries its type.
  AppendInt(out, (static_cast<int64_t>(lenses[0].subVersion) | 0x200) << 8);
  return 0;
}

int32_t WriteOffsetV3(const LensCalibrationArray& lenses, std::string& out) {
  if (lenses.count <= 0) return -1;
  const int32_t n = lenses.count;
  Count(out, lenses);
  for (int32_t i = 0; i < n; ++i) {
    const LensCalibration& lens = lenses[i];
    Fixed(out, lens.xi, 6);
    Fixed(out, lens.fx, 3);
    Fixed(out, lens.fy, 3);
    Fixed(out, n == 2 ? lens.cx + static_cast<double>(i) * lens.width : lens.cx, 3);
    Fixed(out, lens.cy, 3);
    Angles(out, lens);
    for (int k = 0; k < 3; ++k) Fixed(out, lens.translation[k], 6);
    for (int k = 0; k < 5; ++k) Fixed(out, Coefficient(lens, k, 0.0), 8);
    Int(out, n == 2 ? 2 * static_cast<int64_t>(lens.width) : lens.width);
    Int(out, lens.height);
    Int(out, lens.lensType);
  }
  AppendInt(out, (static_cast<int64_t>(lenses[0].subVersion) | 0x300) << 8);
  return 0;
}

// The first record's modelKind decides for the whole array; kinds other than 0 and 3 are refused.
int32_t WriteOffset(const LensCalibrationArray& lenses, std::string& out) {
  if (lenses.count <= 0 || !lenses.lenses) return -1;
  const int32_t kind = lenses[0].modelKind;
  if (kind == 3) return WriteOffsetV3(lenses, out);
  if (kind != 0) return -1;
  if (RequiredOffsetVersion(lenses) == 2) return WriteOffsetV2(lenses, out);
  return WriteOffsetV1(lenses, out);
}

}  // namespace cor::Stabilizer
