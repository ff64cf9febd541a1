// The precision a few angles and weights are computed in. The gyro library
// works in double precision throughout; the media-source library's gyro build
// takes some of them in single precision (its callers pass kSingle), and one
// routine serves both.
#pragma once

namespace cor {

enum class AnglePrecision { kDouble, kSingle };

// v rounded to a float and widened back (through a volatile, so that the
// compiler keeps the rounding), or v itself in double precision.
inline double RoundTo(AnglePrecision p, double v) {
  if (p == AnglePrecision::kDouble) return v;
  volatile float f = static_cast<float>(v);
  return static_cast<double>(f);
}

}  // namespace cor
