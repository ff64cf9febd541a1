/*
 * Checks the lens tables through their public functions: which bits select a row, what types
 * without a row give, and how names are looked up and logged. The central test sweeps all 256
 * selectable types and requires each polynomial with a field of view to rise over half that field
 * and to be inverted by SolveQuarticEquation.
 */
#include "Source/LensTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CameraModel/QuarticSolver.h"

namespace {

using orxrender::ResolveLensDistortionCoefficients;
using orxrender::ResolveLensFovDegrees;

std::vector<double> Coefficients(int lensType) {
  std::vector<double> c;
  ResolveLensDistortionCoefficients(c, lensType);
  return c;
}

// Horner form, lowest coefficient first, matching the order the table lookup returns.
double Polynomial(const std::vector<double>& c, double a) {
  return c[0] + a * (c[1] + a * (c[2] + a * (c[3] + a * c[4])));
}

// Derivative of Polynomial in the same nested form: c1 + 2·c2·a + 3·c3·a² + 4·c4·a³.
double Slope(const std::vector<double>& c, double a) {
  return c[1] + a * (2 * c[2] + a * (3 * c[3] + a * 4 * c[4]));
}

TEST(LensTables, OnlyTheLowByteSelects) {
  for (int t = 0; t < 256; ++t) {
    EXPECT_EQ(Coefficients(t), Coefficients(t + 256)) << t;
    // 0x2900 has a zero low byte, so adding it changes only bits the lookup must ignore.
    EXPECT_EQ(Coefficients(t), Coefficients(t + 0x2900)) << t;
    EXPECT_EQ(ResolveLensFovDegrees(t), ResolveLensFovDegrees(t + 256)) << t;
  }
}

TEST(LensTables, TypesWithoutARow) {
  const std::vector<double> identity = {0, 1, 0, 0, 0};
  for (int t : {0, 5, 7, 20, 36, 43, 51, 255}) {
    EXPECT_EQ(Coefficients(t), identity) << t;
    EXPECT_EQ(ResolveLensFovDegrees(t), 0.0) << t;
  }
  EXPECT_EQ(ResolveLensFovDegrees(266), 200.3);
  EXPECT_EQ(Coefficients(266), Coefficients(10));
  EXPECT_EQ(ResolveLensFovDegrees(37), 133.774);

  // Starts with eight elements to show that old contents are dropped and the size shrinks to five.
  std::vector<double> held = {9, 9, 9, 9, 9, 9, 9, 9};
  ResolveLensDistortionCoefficients(held, 7);
  EXPECT_EQ(held, identity);
}

// Every lens type with a field of view maps angle to radius one to one over its
// half field of view, and the closed-form solver inverts it there.
TEST(LensTables, PolynomialsIncreaseAndInvertOverTheHalfFieldOfView) {
  int rows = 0;
  for (int t = 0; t < 256; ++t) {
    const double half = ResolveLensFovDegrees(t) * 0.5;
    if (half == 0.0) continue;
    // Counts the types actually swept; without the final check, a table with only zero fields of
    // view would pass by skipping everything.
    ++rows;
    const std::vector<double> c = Coefficients(t);
    double previous = Polynomial(c, 0.0);
    // The slope is tested at about 2000 points, and neighbouring values are compared as well,
    // which also catches a fall between samples.
    for (double a = 0.0; a <= half; a += half / 2000) {
      EXPECT_GT(Slope(c, a), 0.0) << "lens type " << t << " at " << a;
      if (a > 0.0) {
        EXPECT_GT(Polynomial(c, a), previous) << "lens type " << t << " at " << a;
      }
      previous = Polynomial(c, a);
    }
    for (double a = 0.0; a <= half; a += half / 97) {
      const double v = Polynomial(c, a);
      // Subtracting v from c0 turns P(a) = v into a root search, and the bounds 0 and half
      // restrict it to the angle range just shown to be one to one.
      const double solved =
          orxrender::SolveQuarticEquation({c[0] - v, c[1], c[2], c[3], c[4]}, 0.0, half);
      EXPECT_NEAR(solved, a, 1e-6) << "lens type " << t << " value " << v;
    }
  }
  EXPECT_GT(rows, 0);
}

TEST(LensTables, LensParametersRoundTheTableToFloat) {
  // Type 0 has no row, and 297 (256 + 41) checks that the record keeps the given number while
  // reading row 41.
  for (int t : {0, 13, 41, 50, 297}) {
    const ZedeVazurozaRer::LensParameters lens = ZedeVazurozaRer::ResolveLensParameters(t);
    const std::vector<double> c = Coefficients(t);
    EXPECT_EQ(lens.lensType, t);
    const float floats[] = {lens.c0, lens.c1, lens.c2, lens.c3, lens.c4};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(floats[k], static_cast<float>(c[k])) << t << " c" << k;
    EXPECT_EQ(lens.fovDegrees, ResolveLensFovDegrees(t));
  }
}

TEST(LensTables, CameraNames) {
  struct Case {
    int lensType;
    const char* name;
  };
  // The empty names cover two situations: 36 and 0 have no lens row, while 37 has one but no
  // camera name.
  const Case cases[] = {
      {33, "Corvana HeronR"}, {40, "Corvana HeronR"}, {13, "Corvana Heron"},
      {41, "Corvana Heron X2"}, {50, "Corvana QUILL 2"},
      {36, ""}, {37, ""}, {0, ""},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const std::string name = orxrender::UtilFunc::ResolveCameraNameByCameraLensType(c.lensType);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(name, c.name) << c.lensType;
    if (name.empty()) {
      const std::string line = "CameraLensType:" + std::to_string(c.lensType) + "\n";
      EXPECT_NE(err.find(" E "), std::string::npos) << err;
      EXPECT_EQ(err.size() - err.find(line), line.size()) << err;  // ends the only line
      // The first newline being the last character proves that exactly one line was logged.
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

// 33 and 36 are the direct neighbours of the accepted pair, so a range widened by one at either
// end fails.
TEST(LensTables, WideAngleLensTypes) {
  EXPECT_TRUE(orxrender::IsWideAngleLensType(34));
  EXPECT_TRUE(orxrender::IsWideAngleLensType(35));
  EXPECT_FALSE(orxrender::IsWideAngleLensType(33));
  EXPECT_FALSE(orxrender::IsWideAngleLensType(36));
}

}  // namespace
