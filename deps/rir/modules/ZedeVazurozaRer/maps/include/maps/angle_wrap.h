// cor::wrapPeriod: std::fmod(v, p) of a value in [0, 4p) without the
// library's division loop, bit for bit the same. Each subtraction below is
// exact by Sterbenz's lemma (x - y is exact for y/2 <= x <= 2y), and 2p and
// 4p are exact, so the result is v - n * p exactly, as fmod's is. Any other
// value (negative, larger, not a number) goes to std::fmod. p > 0.
#pragma once

#include <cmath>

namespace cor {

template <class T>
inline T wrapPeriod(T v, T p) {
  if (!(v >= T(0) && v < T(4) * p)) return std::fmod(v, p);
  if (v >= T(2) * p) v -= T(2) * p;
  if (v >= p) v -= p;
  return v;
}

}  // namespace cor
