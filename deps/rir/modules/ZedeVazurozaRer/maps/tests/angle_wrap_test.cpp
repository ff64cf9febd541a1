// wrapPeriod against std::fmod, bit for bit, in single and double precision:
// the periods the seam rows wrap by (360 degrees, 2 pi in single precision)
// and others, on values around every multiple of the period up to 4p (the
// neighbours of each boundary), signed zeros, dense steps and seeded random
// values; values outside [0, 4p) and not-a-number go to std::fmod itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "maps/angle_wrap.h"

namespace {

template <class T>
bool SameBits(T a, T b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
std::vector<T> Values(T p) {
  std::vector<T> v{T(0), -T(0), std::numeric_limits<T>::denorm_min(), std::numeric_limits<T>::quiet_NaN(),
                   std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity(), -p, T(5) * p,
                   T(1e30)};
  for (int k = 0; k <= 4; ++k) {
    T at = T(k) * p;
    for (int s = 0; s < 8; ++s) {
      v.push_back(at);
      at = std::nextafter(at, std::numeric_limits<T>::infinity());
    }
    at = T(k) * p;
    for (int s = 0; s < 8; ++s) {
      at = std::nextafter(at, -std::numeric_limits<T>::infinity());
      v.push_back(at);
    }
  }
  for (int i = 0; i <= 4000; ++i) v.push_back(T(i) * p / T(1000));
  std::mt19937 random(7);
  std::uniform_real_distribution<double> spread(-0.5, 4.5);
  for (int i = 0; i < 200000; ++i) v.push_back(static_cast<T>(spread(random) * static_cast<double>(p)));
  return v;
}

template <class T>
void ExpectFmodBits(T p) {
  int differ = 0;
  for (T v : Values(p)) {
    const T got = cor::wrapPeriod(v, p), want = std::fmod(v, p);
    if (std::isnan(want) ? !std::isnan(got) : !SameBits(got, want)) {
      if (++differ <= 5) ADD_FAILURE() << "wrapPeriod(" << v << ", " << p << ") = " << got << ", fmod " << want;
    }
  }
  EXPECT_EQ(differ, 0);
}

TEST(AngleWrap, GivesTheBitsOfFmodInSinglePrecision) {
  for (float p : {360.0f, 6.2831855f, 1.0f, 0.3f, 1920.0f}) {
    SCOPED_TRACE(p);
    ExpectFmodBits(p);
  }
}

TEST(AngleWrap, GivesTheBitsOfFmodInDoublePrecision) {
  for (double p : {360.0, 6.283185307179586, 1.0, 0.3, 1920.0}) {
    SCOPED_TRACE(p);
    ExpectFmodBits(p);
  }
}

}  // namespace
