// Tone-curve tables against the closed forms computed here in double.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "isp/curve.h"

namespace rir::isp {
namespace {

// Both this curve and the next are linear near zero and a power above their threshold. A point
// exactly on the threshold takes the power branch, as entry 18 of 1000 does here.
double rec709(double x) { return x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099; }
double srgbLike(double x) {
  return x < 0.00304 ? 12.9231 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}
// The divisor is sin(pi / 2.6), the sine reached at y = 1, so the curve keeps 0, 0.5 and 1 in
// place and steepens the middle.
double sCurve(double y) {
  return (std::sin((y - 0.5) * M_PI / 1.3) / std::sin(1.208304866765305) + 1) * 0.5;
}

template <class T>
T expected(double y) {
  if constexpr (std::is_same_v<T, float>) {
    return static_cast<float>(std::min(1.0, std::max(0.0, y)));
  } else {
    // Integer entries are cut, not rounded: y = 0.0765 in 8 bits is 19.5 and is stored as 19.
    const double full = std::numeric_limits<T>::max();
    return static_cast<T>(std::min(full, std::max(0.0, y * full)));
  }
}

template <class T>
void expectEveryEntry(const CurveLut<T>& lut, int n, double (*f)(double), bool withS = false) {
  // A failed ASSERT leaves only this helper, not the test that called it. The size checks come
  // first because the loop reads table[n], the last of n + 1 entries.
  ASSERT_FALSE(lut.empty());
  ASSERT_EQ(lut.size, n);
  ASSERT_EQ(lut.count, n + 1);
  for (int i = 0; i <= n; ++i) {
    double y = f(double(i) / n);
    if (withS) y = sCurve(y);
    ASSERT_EQ(lut.table[i], expected<T>(y)) << "entry " << i << " of " << n;
  }
}

template <class T>
void everyEntryForType() {
  for (int n : {1, 255, 1000, 4095, 65535}) {
    SCOPED_TRACE(n);
    CurveLut<T> gamma, plain, contrast;
    MakeGammaCurve(n, gamma);
    expectEveryEntry(gamma, n, rec709);
    MakeContrastCurve(n, plain, false);
    expectEveryEntry(plain, n, srgbLike);
    MakeContrastCurve(n, contrast, true);
    expectEveryEntry(contrast, n, srgbLike, true);
  }
}

TEST(IspCurves, EveryEntryOfTheGammaAndContrastCurves) {
  everyEntryForType<uint8_t>();
  everyEntryForType<uint16_t>();
  everyEntryForType<float>();
}

TEST(IspCurves, ListedEntries) {
  CurveLut<uint8_t> lut;
  MakeContrastCurve(255, lut, true);
  const int withS[] = {0, 6, 12, 17, 21, 25, 29, 32};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lut.table[i], withS[i]) << i;
  EXPECT_EQ(lut.table[255], 255);
  for (int i = 1; i <= 255; ++i) ASSERT_GE(lut.table[i], lut.table[i - 1]);
  MakeContrastCurve(255, lut, false);
  const int plain[] = {0, 12, 21, 28, 33, 38, 42, 46};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lut.table[i], plain[i]) << i;
  EXPECT_EQ(lut.table[255], 254);  // 1.055 − 0.055 lies just below 1
  MakeGammaCurve(1000, lut);
  // Entries 17 and 18 lie on either side of the switch at 0.018: the line gives 4.5 * 0.017 * 255
  // = 19.5, the power about 20.7.
  EXPECT_EQ(lut.table[17], 19);
  EXPECT_EQ(lut.table[18], 20);
  EXPECT_EQ(lut.table[19], 21);
  EXPECT_EQ(lut.table[1000], 255);
  // Rebuilding replaces the table; count and size follow.
  MakeGammaCurve(10, lut);
  EXPECT_EQ(lut.size, 10);
  EXPECT_EQ(lut.count, 11);
  // Indices outside the table read its nearest end: 99 gives entry 10, and -3 gives entry 0.
  EXPECT_EQ(lut.at(99), 255);
  EXPECT_EQ(lut.at(-3), 0);
}

// An inverse table applied to its curve's entries gives back each index
// within one step of the inverse table: inv[fwd[i]] <= i <= inv[fwd[i] + 1].
void expectInverse(const CurveLut<uint16_t>& fwd, const CurveLut<uint16_t>& inv) {
  for (int i = 0; i <= fwd.size; ++i) {
    const int j = fwd.table[i];
    ASSERT_LE(inv.at(j), i) << i;
    // j + 1 can be 65536, one past the last index, so the lookup goes through at(), which holds it
    // at the end. The added 1 admits the inverse's own truncation, where 41.9 is stored as 41.
    ASSERT_GE(inv.at(j + 1) + 1, i) << i;
  }
}

TEST(IspCurves, InversesUndoTheirCurves) {
  CurveLut<uint16_t> gamma, inverseGamma, srgb, inverseSrgb;
  MakeGammaCurve(65535, gamma);
  MakeInverseGammaCurve(65535, inverseGamma);
  expectInverse(gamma, inverseGamma);
  MakeContrastCurve(65535, srgb, false);
  MakeInverseSrgbCurve(65535, inverseSrgb);
  expectInverse(srgb, inverseSrgb);
  // The inverses' entries against their closed forms.
  for (int n : {255, 4095, 65535}) {
    SCOPED_TRACE(n);
    MakeInverseSrgbCurve(n, inverseSrgb);
    MakeInverseGammaCurve(n, inverseGamma);
    for (int i = 0; i <= n; ++i) {
      const double x = double(i) / n;
      // The switch points are those of the forward curves, seen from their output side: 12.9231 *
      // 0.00304 is about 0.039286, and 4.5 * 0.018 = 0.081.
      const double d = x < 0.039286 ? x / 12.9231 : std::pow((x + 0.055) / 1.055, 2.4);
      const double q = x < 0.081 ? x / 4.5 : std::pow((x + 0.099) / 1.099, 2.2222222222222223);
      ASSERT_EQ(inverseSrgb.table[i], static_cast<uint16_t>(std::min(65535.0, d * 65535))) << i;
      ASSERT_EQ(inverseGamma.table[i], static_cast<uint16_t>(std::min(65535.0, q * 65535))) << i;
    }
  }
}

TEST(IspCurves, SizesOfZeroOrBelowGiveEmptyTables) {
  for (int n : {0, -1, -255}) {
    CurveLut<uint8_t> a;
    CurveLut<uint16_t> b, c, d, e;
    CurveLut<float> f, g;
    MakeContrastCurve(255, a, true);  // a table held before is dropped
    MakeContrastCurve(n, a, true);
    MakeContrastCurve(n, b, false);
    MakeInverseSrgbCurve(n, c);
    MakeGammaCurve(n, d);
    MakeInverseGammaCurve(n, e);
    MakeContrastCurve(n, f, true);
    MakeGammaCurve(n, g);
    EXPECT_TRUE(a.empty() && b.empty() && c.empty() && d.empty() && e.empty() && f.empty() &&
                g.empty());
    // An empty table has count 0, not n + 1, which would be 1 for n = 0.
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.size, 0);
  }
}

}  // namespace
}  // namespace rir::isp
