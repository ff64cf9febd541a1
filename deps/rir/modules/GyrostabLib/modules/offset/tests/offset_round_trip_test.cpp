// The gyro library's offset text read and written again for every lens type:
// the image circle keeps its radius; and numbers that are not finite are no
// lens at all.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gyrostab/offset/lens_offset.h"
#include "offset_tokens.h"

namespace cor::Stabilizer {
namespace {

// A version-1 text of one or two lenses of the given type (subVersion 11).
std::string V1(int lenses, int lensType) {
  std::vector<std::string> t = {std::to_string(lenses)};
  const char* lens[2][6] = {{"1421.375", "1440.250", "1439.500", "0.250", "-1.500", "2.000"},
                            {"1433.125", "4318.750", "1441.000", "-0.750", "0.500", "179.250"}};
  for (int i = 0; i < lenses; ++i) t.insert(t.end(), lens[i], lens[i] + 6);
  t.push_back(std::to_string(2880 * lenses));
  t.push_back("2880");
  t.push_back(std::to_string((11 << 8) | lensType));
  return Join(t);
}

// A version-2 text of two lenses of the given type with coefficients of their own.
std::string V2(int lensType) {
  std::vector<std::string> t = {"2"};
  for (int i = 0; i < 2; ++i) {
    const std::vector<std::string> lens = {i ? "1433.125" : "1421.375", i ? "4318.750" : "1440.250", "1439.500",
                                           "1.000", "-2.000", "3.000", "0.010000", "0.020000", "-0.030000",
                                           "1.00000000", "0.01000000", "-0.00200000", "0.00030000", "5760",
                                           "2880", std::to_string(lensType)};
    t.insert(t.end(), lens.begin(), lens.end());
  }
  t.push_back("133632");
  return Join(t);
}

// A version-1 text of six lenses in the twelve-token layout, lens i of type
// types[i].
std::string V1Six(const int (&types)[6]) {
  std::vector<std::string> t = {"6"};
  for (int i = 0; i < 6; ++i) {
    const std::vector<std::string> lens = {"801.625", std::to_string(1000 + i) + ".250", "900.500", "1.000",
                                           "10.000", "-5.000", "2000", "1800", std::to_string(types[i]),
                                           "0.100", "-0.200", "0.500"};
    t.insert(t.end(), lens.begin(), lens.end());
  }
  t.push_back("11");
  return Join(t);
}

TEST(OffsetRoundTripTest, ReadAndWrittenTextsStayTheSameForEveryLensType) {
  // Every low byte: the table's rows (constant terms of every sign among
  // them) and the types without a row.
  for (int type = 0; type < 256; ++type) {
    const int six[6] = {type, (type + 1) % 256, (type + 7) % 256, (type + 13) % 256, (type + 26) % 256,
                        (type + 40) % 256};
    for (const std::string& text : {V1(1, type), V1(2, type), V1Six(six), V2(type)}) {
      SCOPED_TRACE(text);
      LensCalibrationArray first;
      ASSERT_EQ(ParseOffset(text, first), 0);
      std::string written;
      ASSERT_EQ(WriteOffset(first, written), 0);
      EXPECT_EQ(written, text);
      LensCalibrationArray second;
      ASSERT_EQ(ParseOffset(written, second), 0);
      ASSERT_EQ(second.count, first.count);
      for (int32_t i = 0; i < first.count; ++i) {
        EXPECT_NEAR(second[i].fx, first[i].fx, 1e-9 * first[i].fx) << i;
        EXPECT_EQ(second[i].cx, first[i].cx) << i;
        EXPECT_EQ(second[i].coefficients, first[i].coefficients) << i;
        EXPECT_NEAR(second[i].ToRadiusLens().r, first[i].ToRadiusLens().r, 1e-9) << i;
      }
    }
  }
}

TEST(OffsetRoundTripTest, TheRadiusFormIsTheInverseOfTheCalibration) {
  // Lens type 2 has the constant term -0.0004: the radius must not grow by a
  // quarter of a pixel on the way through the focal length.
  for (int type : {1, 2, 4, 8, 9, 13, 14, 3, 21, 0}) {
    SCOPED_TRACE(type);
    const RadiusLens radius = RadiusLens::ForLensType(type, 2880, 2880, 1440.25, 1439.5, 1421.375);
    LensCalibration lens;
    radius.ToCalibration(lens);
    EXPECT_NEAR(lens.ToRadiusLens().r, 1421.375, 1e-9);
    // The focal length puts the whole polynomial, constant term included, at
    // the radius at half the field of view.
    const auto a = LensTypePolynomial(type);
    const double h = LensTypeFieldOfView(type) / 2;
    const double edge = a[0] + a[1] * h + a[2] * h * h + a[3] * h * h * h + a[4] * h * h * h * h;
    EXPECT_NEAR(lens.fx, a[1] * 1421.375 * 180 / (M_PI * edge), 1e-9);
  }
}

TEST(OffsetRoundTripTest, NumbersThatAreNotFiniteAreNoLens) {
  const std::string v1 = V1(2, 2);
  const std::string v2 = V2(2);
  const std::string v3 =
      "1_0.950000_1200.500_1201.250_1450.000_1440.000_2.000_-1.000_0.500_0.010000_0.000000_0.000000_"
      "-0.10000000_0.02000000_0.00010000_-0.00020000_0.00050000_2880_2880_41_199424";
  LensCalibrationArray lenses;
  ASSERT_EQ(ParseOffset(v1, lenses), 0);
  ASSERT_EQ(ParseOffset(v2, lenses), 0);
  ASSERT_EQ(ParseOffset(v3, lenses), 0);
  const struct {
    const std::string* text;
    int token;  // replaced by each word below
  } cases[] = {{&v1, 1}, {&v1, 2}, {&v1, 3}, {&v1, 5}, {&v1, 8}, {&v2, 1}, {&v2, 2}, {&v2, 7},
               {&v2, 11}, {&v3, 1}, {&v3, 2}, {&v3, 4}, {&v3, 6}, {&v3, 9}, {&v3, 13}};
  for (const auto& c : cases) {
    for (const char* word : {"nan", "-nan", "inf", "-infinity", "1e999", "NAN(0x1)"}) {
      std::vector<std::string> tokens;
      SplitString(*c.text, "_", tokens);
      tokens[c.token] = word;
      const std::string text = Join(tokens);
      SCOPED_TRACE(text);
      LensCalibrationArray parsed;
      EXPECT_EQ(ParseOffset(text, parsed), -1);
    }
  }
}

}  // namespace
}  // namespace cor::Stabilizer
