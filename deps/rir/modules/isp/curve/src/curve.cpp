/*
 * Fills lookup tables by sampling a transform of 0..1 at evenly spaced points, and finds the table
 * value for a colour of the filter pattern. The public makers pair a transform with an element
 * type and pass through build, which samples it and lets entry convert each result. A size of zero
 * or less leaves the table cleared.
 */
#include "isp/curve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "llog/llog.h"

namespace rir::isp {

namespace {

// The transforms of 0..1, with the constants the tables are built with.
double encodeSrgbLike(double x) {
  return x < 0.00304 ? 12.9231 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}
double decodeSrgbLike(double x) {
  return x < 0.039286 ? x / 12.9231 : std::pow((x + 0.055) / 1.055, 2.4);
}
// Dividing by the sine at the end point pins 0, 0.5 and 1 to themselves.
double sineSCurve(double y) {
  return (std::sin((y - 0.5) * M_PI / 1.3) / std::sin(0.5 * M_PI / 1.3) + 1.0) * 0.5;
}
double rec709(double x) { return x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099; }
double inverseRec709(double x) {
  return x < 0.081 ? x / 4.5 : std::pow((x + 0.099) / 1.099, 1.0 / 0.45);
}

// One entry: integers scaled to their full range, clamped and truncated;
// floats clamped to 0..1.
template <class T>
T entry(double y) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(std::clamp(y, 0.0, 1.0));
  } else {
    constexpr double full = std::numeric_limits<T>::max();
    // Clamped before the cast, because converting an out-of-range double to an integer is
    // undefined. For uint8_t, 0.5 becomes 127.5 and is stored as 127.
    return static_cast<T>(std::clamp(y * full, 0.0, full));
  }
}

template <class T, class Transform>
void build(int32_t size, CurveLut<T>& lut, Transform&& transform) {
  if (size <= 0) {
    LLOG(VERBOSE) << "invalid curve size " << size;
    lut.clear();
    return;
  }
  lut.reset(size);
  // Runs up to and including `size`, so that x = 1 has its own entry: size 256 fills 257 entries,
  // and reset must provide that many.
  for (int32_t i = 0; i <= size; ++i) {
    lut.table[i] = entry<T>(transform(static_cast<double>(i) / size));
  }
}

template <class T>
void contrast(int32_t size, CurveLut<T>& lut, bool sCurve) {
  build(size, lut, [sCurve](double x) {
    const double y = encodeSrgbLike(x);
    return sCurve ? sineSCurve(y) : y;
  });
}

}  // namespace

void MakeContrastCurve(int32_t size, CurveLut<uint8_t>& lut, bool sCurve) { contrast(size, lut, sCurve); }
void MakeContrastCurve(int32_t size, CurveLut<uint16_t>& lut, bool sCurve) { contrast(size, lut, sCurve); }
void MakeContrastCurve(int32_t size, CurveLut<float>& lut, bool sCurve) { contrast(size, lut, sCurve); }
void MakeInverseSrgbCurve(int32_t size, CurveLut<uint16_t>& lut) { build(size, lut, decodeSrgbLike); }
void MakeGammaCurve(int32_t size, CurveLut<uint8_t>& lut) { build(size, lut, rec709); }
void MakeGammaCurve(int32_t size, CurveLut<uint16_t>& lut) { build(size, lut, rec709); }
void MakeGammaCurve(int32_t size, CurveLut<float>& lut) { build(size, lut, rec709); }
void MakeInverseGammaCurve(int32_t size, CurveLut<uint16_t>& lut) { build(size, lut, inverseRec709); }

// Reads the four lowest 2-bit colours of `filter` and returns the value at the first match, so a
// colour that occurs twice yields its first position. For the colours 0, 1, 1, 2, colour 1 gives
// table[1]; an absent colour gives 0.
float CfaValue(int colour, uint32_t filter, const float table[4]) {
  for (int k = 0; k < 4; ++k) {
    if (static_cast<int>((filter >> (2 * k)) & 3u) == colour) return table[k];
  }
  return 0.0f;
}

}  // namespace rir::isp
