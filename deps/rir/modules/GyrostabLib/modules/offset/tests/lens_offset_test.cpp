// The gyro library's offset text: parse, write and parse again per version,
// worked values, malformed texts and locale independence.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "gyrostab/offset/lens_offset.h"
#include "offset_tokens.h"

namespace cor::Stabilizer {
namespace {

// Version 1, one lens, lens type 0, subVersion 11.
const char* kV1One = "1_1500.000_1520.000_1520.000_1.000_2.000_3.000_3040_3040_2816";
// Version 1, two lenses side by side, lens type 3.
const char* kV1Two = "2_1500.000_1520.000_1520.000_0.500_1.000_-2.000_1500.000_4560.000_1520.000_4.000_-3.000_5.000_6080_3040_2819";

// Version 1, six lenses in the twelve-token layout.
std::string V1Six() {
  // One count, six times twelve values and the closing word make 74 tokens. The centre, the first
  // angle and the last translation value vary with i, so mixed-up lenses would show.
  std::vector<std::string> t = {"6"};
  for (int i = 0; i < 6; ++i) {
    for (const std::string& s : std::vector<std::string>{std::string("800.000"), std::to_string(1000 + i) + ".000", "900.000",
                                 std::to_string(i) + ".000", "10.000", "-5.000", "2000", "1800", "3",
                                 "0.100", "-0.200", std::to_string(i) + ".500"})
      t.push_back(s);
  }
  // In this layout the closing word is the bare subVersion, not shifted by 8, since the type is
  // among each lens's own tokens.
  t.push_back("11");
  return Join(t);
}

// Version 2 or 3, two lenses of a side-by-side image `totalWidth` wide.
std::string V2Two(int totalWidth) {
  std::vector<std::string> t = {"2"};
  for (int i = 0; i < 2; ++i) {
    for (const std::string& s :
         std::vector<std::string>{std::string("1400.000"), i ? "4300.000" : "1450.000", "1440.000", "1.000", "-2.000", "3.000", "0.010000",
          "0.020000", "-0.030000", "1.00000000", "0.01000000", "-0.00200000", "0.00030000",
          std::to_string(totalWidth), "2880", "3"})
      t.push_back(s);
  }
  // 133632 is 2 << 16 plus 10 << 8: version 2, subVersion 10.
  t.push_back("133632");
  return Join(t);
}

std::string V3Two(int totalWidth) {
  std::vector<std::string> t = {"2"};
  for (int i = 0; i < 2; ++i) {
    for (const std::string& s :
         std::vector<std::string>{std::string("0.950000"), "1200.500", "1201.250", i ? "4300.000" : "1450.000", "1440.000", "2.000", "-1.000",
          i ? "178.000" : "0.500", "0.010000", "0.000000", "0.000000", "-0.10000000", "0.02000000", "0.00010000",
          "-0.00020000", "0.00050000", std::to_string(totalWidth), "2880", "41"})
      t.push_back(s);
  }
  // 199424 is 3 << 16 plus 11 << 8: version 3, subVersion 11.
  t.push_back("199424");
  return Join(t);
}

// `tol` covers the focal lengths and centres only; the other real values have fixed tolerances,
// wide enough for angles rounded to three decimals of a degree.
void ExpectSameLens(const LensCalibration& a, const LensCalibration& b, double tol) {
  EXPECT_EQ(a.modelKind, b.modelKind);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.lensType, b.lensType);
  EXPECT_EQ(a.subVersion, b.subVersion);
  EXPECT_NEAR(a.fx, b.fx, tol);
  EXPECT_NEAR(a.fy, b.fy, tol);
  EXPECT_NEAR(a.cx, b.cx, tol);
  EXPECT_NEAR(a.cy, b.cy, tol);
  EXPECT_NEAR(a.xi, b.xi, 1e-6);
  // Eigen can't subtract vectors of different lengths, so a mismatch has to leave the helper
  // before the next line.
  ASSERT_EQ(a.coefficients.size(), b.coefficients.size());
  EXPECT_LT((a.coefficients - b.coefficients).norm(), 1e-7);
  EXPECT_LT((a.rotation - b.rotation).norm(), 1e-4);
  EXPECT_LT((a.translation - b.translation).norm(), 1e-3);
}

// The first write may normalise the text, so the records are compared within a tolerance; the
// second write must then reproduce the first one exactly.
TEST(LensOffset, ParseWriteParseEveryVersion) {
  struct Case {
    std::string name;
    std::string text;
    int count;
    int kind;
    char versionHigh;  // version word >> 16 of the written text
  };
  const std::vector<Case> cases = {
      {"v1 one lens", kV1One, 1, 0, 0},     {"v1 two lenses", kV1Two, 2, 0, 0}, {"v1 six lenses", V1Six(), 6, 0, 0},
      {"v2 two lenses", V2Two(5760), 2, 0, 2}, {"v3 two lenses", V3Two(5760), 2, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LensCalibrationArray first;
    ASSERT_EQ(ParseOffset(c.text, first), 0);
    ASSERT_EQ(first.count, c.count);
    EXPECT_EQ(first[0].modelKind, c.kind);
    std::string written;
    ASSERT_EQ(WriteOffset(first, written), 0);
    std::vector<std::string> tokens;
    SplitString(written, "_", tokens);
    // The closing word tells which writer was chosen: 2816 >> 16 is 0, 133632 >> 16 is 2 and
    // 199424 >> 16 is 3.
    EXPECT_EQ(std::stoi(tokens.back()) >> 16, c.versionHigh);
    LensCalibrationArray second;
    ASSERT_EQ(ParseOffset(written, second), 0);
    ASSERT_EQ(second.count, c.count);
    // Centres are written with three decimals, so rounding moves them by up to 0.0005, well inside
    // 2e-3.
    for (int i = 0; i < c.count; ++i) ExpectSameLens(first[i], second[i], 2e-3);
    std::string again;
    ASSERT_EQ(WriteOffset(second, again), 0);
    EXPECT_EQ(again, written);
  }
}

TEST(LensOffset, VersionOneTextComesBackUnchanged) {
  LensCalibrationArray lenses;
  ASSERT_EQ(ParseOffset(kV1One, lenses), 0);
  std::string out;
  ASSERT_EQ(WriteOffset(lenses, out), 0);
  EXPECT_EQ(out, kV1One);
  // Lens type 0: identity polynomial, 190 degrees.
  EXPECT_EQ(lenses[0].coefficients, Eigen::Vector4d(1, 0, 0, 0));
  // With an identity polynomial the radius is the focal length times the half angle: 1500 pixels
  // at 95 degrees give about 904.67.
  EXPECT_DOUBLE_EQ(lenses[0].fx, 1500.0 * 180.0 / (M_PI * 95.0));
  EXPECT_EQ(lenses[0].width, 3040);
}

// One array is parsed into three times, so each text must also replace the model kind and
// subVersion that the one before left behind.
TEST(LensOffset, VersionWords) {
  LensCalibrationArray lenses;
  ASSERT_EQ(ParseOffset(V3Two(5760), lenses), 0);
  EXPECT_EQ(lenses[0].modelKind, 3);
  EXPECT_EQ(lenses[1].subVersion, 11);
  EXPECT_DOUBLE_EQ(lenses[1].xi, 0.95);
  EXPECT_EQ(lenses[1].coefficients.size(), 5);
  EXPECT_DOUBLE_EQ(lenses[1].coefficients[4], 0.0005);

  ASSERT_EQ(ParseOffset(V2Two(5760), lenses), 0);
  EXPECT_EQ(lenses[0].modelKind, 0);
  EXPECT_EQ(lenses[0].subVersion, 10);
  EXPECT_NEAR(lenses[0].coefficients[1], 0.01, 1e-15);
  EXPECT_NEAR(lenses[0].coefficients[3], 0.0003, 1e-15);
  // A version-2 array whose coefficients differ from its lens type is written as version 2.
  EXPECT_EQ(RequiredOffsetVersion(lenses), 2);

  ASSERT_EQ(ParseOffset(kV1One, lenses), 0);
  EXPECT_EQ(lenses.count, 1);
  EXPECT_EQ(lenses[0].lensType, 0);
  EXPECT_EQ(lenses[0].subVersion, 11);
  EXPECT_EQ(RequiredOffsetVersion(lenses), 0);
}

// Version 2 and 3 texts give each of two lenses the width of the whole image. An odd 5761 halves
// to 2880, and the second centre moves back by that halved width, to 1420.
TEST(LensOffset, TwoLensWidthIsHalved) {
  for (const std::string& text : {V2Two(5761), V3Two(5761)}) {
    LensCalibrationArray lenses;
    ASSERT_EQ(ParseOffset(text, lenses), 0);
    EXPECT_EQ(lenses[0].width, 2880);
    EXPECT_EQ(lenses[1].width, 2880);
    EXPECT_DOUBLE_EQ(lenses[0].cx, 1450.0);
    EXPECT_DOUBLE_EQ(lenses[1].cx, 4300.0 - 2880.0);
  }
}

TEST(LensOffset, AnglesReadAndWritten) {
  struct Case {
    double in[3];
    const char* out;
  };
  // The second case comes back as another triple for the same rotation: the Y angle 120 + 90 = 210
  // turns into 30, written as -60, while the other two become 180 - 10 = 170 and 20 - 180 = -160.
  for (const Case& c : {Case{{1, 2, 3}, "1.000_2.000_3.000"}, Case{{10, 120, 20}, "170.000_-60.000_-160.000"}}) {
    const std::string text = "1_1500.000_1520.000_1520.000_" + std::to_string(c.in[0]) + "_" +
                             std::to_string(c.in[1]) + "_" + std::to_string(c.in[2]) + "_3040_3040_2816";
    LensCalibrationArray lenses;
    ASSERT_EQ(ParseOffset(text, lenses), 0);
    // Rot(a2 + 90, Y) * Rot(a1, Z) * Rot(a3, X) as a product of rotation matrices.
    const double d = M_PI / 180.0;
    const Eigen::Matrix3d expected = Eigen::AngleAxisd((c.in[1] + 90) * d, Eigen::Vector3d::UnitY()).toRotationMatrix() *
                                     Eigen::AngleAxisd(c.in[0] * d, Eigen::Vector3d::UnitZ()).toRotationMatrix() *
                                     Eigen::AngleAxisd(c.in[2] * d, Eigen::Vector3d::UnitX()).toRotationMatrix();
    EXPECT_LT((lenses[0].rotation - expected).norm(), 1e-12);
    std::string out;
    ASSERT_EQ(WriteOffset(lenses, out), 0);
    // The preceding 1520.000 is the centre's y, which ties the match to the place of the angles in
    // the text.
    EXPECT_NE(out.find(std::string("_1520.000_") + c.out + "_"), std::string::npos) << out;
  }
}

// Besides the return code, the table pins what a failed parse does to the caller's array: some
// failures leave it alone, others come after it was resized to the count in the text.
TEST(LensOffset, MalformedTexts) {
  struct Case {
    std::string name;
    std::string text;
    int code;
    int countAfter;  // of an array that held one default lens before
  };
  std::string v1TrailingUnderscore = std::string(kV1One) + "_";
  std::string v1MiddleUnderscore = "1_1500.000__1520.000_1520.000_1.000_2.000_3.000_3040_3040_2816";
  std::string v2Short = V2Two(5760);
  // The last "_3_" holds the second lens's type; cutting there and putting the closing word back
  // drops just that token.
  v2Short = v2Short.substr(0, v2Short.rfind("_3_")) + "_133632";  // 33 tokens
  std::string v1TwoShort = kV1Two;
  v1TwoShort = v1TwoShort.substr(0, v1TwoShort.find("_6080")) + "_3040_2819";  // 15 tokens
  // The text claims two billion lenses but has only twelve tokens. The array must keep its one
  // record, and at twelve tokens a lens the product would be 24 billion, beyond 32 bits.
  std::string dozen = "2000000000";
  for (int i = 0; i < 10; ++i) dozen += "_1.0";
  dozen += "_0";
  const std::vector<Case> cases = {
      {"empty", "", -1, 1},
      {"only a delimiter", "_", 1, 1},
      {"count zero", "0_1_2_3_2816", 1, 1},
      {"negative count", "-2_1_2_3_2816", 1, 1},
      {"count not a number", "abc_1_2_3_2816", 1, 1},
      {"unknown version", "1_1_2_3_65536", -1, 1},
      {"version four", "1_1_2_3_262144", -1, 1},
      {"trailing delimiter", v1TrailingUnderscore, 0, 1},
      {"empty token in the middle", v1MiddleUnderscore, 3, 1},
      {"two lenses, 15 tokens", v1TwoShort, 3, 2},
      {"version 2, 33 tokens", v2Short, -1, 2},
      {"three lenses, wrong count", "3_1_2_3_4_5_6_7_8", -1, 3},
      {"count beyond the tokens", dozen, -1, 1},
      {"version 3, wrong count", "1_1_2_3_199424", -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LensCalibrationArray lenses(1);
    // A marker that differs from the default, to tell an untouched record from a fresh one.
    lenses[0].fx = 42.0;
    EXPECT_EQ(ParseOffset(c.text, lenses), c.code);
    EXPECT_EQ(lenses.count, c.countAfter);
    // The trailing delimiter case is left out: it parses successfully and overwrites the marker.
    if (c.countAfter == 1 && c.code != 0) {
      EXPECT_EQ(lenses[0].fx, 42.0);  // untouched
    }
    // A changed count means new records, and the failure came before any of them received a model
    // kind.
    if (c.countAfter != 1) {
      EXPECT_EQ(lenses[0].modelKind, -1);  // default records
    }
  }
  LensCalibrationArray lenses;
  EXPECT_EQ(ParseOffset(V2Two(5760), lenses), 0);  // 34 tokens for two lenses
  // Nine tokens a lens: the width is a real, truncated; one far out of range saturates.
  std::string nine = "3";
  // Three lenses of nine tokens make 29 tokens with the count and closing word, against 38 in the
  // twelve-token layout that WriteOffsetV1 writes with translations.
  for (const char* w : {"2000.9", "1e300", "-7.5"}) nine += std::string("_800_1000_900_0_10_-5_") + w + "_1800_3";
  nine += "_11";
  ASSERT_EQ(ParseOffset(nine, lenses), 0);
  EXPECT_EQ(lenses[0].width, 2000);
  EXPECT_EQ(lenses[1].width, 2147483647);
  EXPECT_EQ(lenses[2].width, -7);
  EXPECT_EQ(lenses[2].subVersion, 11);
}

// Both texts hold two lenses, so the records are reused: version 1 has no xi and, for two lenses,
// no translation, and the version 3 values survive. A caller who wants clean records needs a new
// array.
TEST(LensOffset, FieldsNotCarriedStay) {
  LensCalibrationArray lenses;
  ASSERT_EQ(ParseOffset(V3Two(5760), lenses), 0);
  ASSERT_EQ(ParseOffset(kV1Two, lenses), 0);
  EXPECT_DOUBLE_EQ(lenses[0].xi, 0.95);
  EXPECT_DOUBLE_EQ(lenses[0].translation.x(), 0.01);
  EXPECT_EQ(lenses[0].modelKind, 0);
}

TEST(LensOffset, WriteRejects) {
  std::string out = "keep";
  LensCalibrationArray empty;
  EXPECT_EQ(WriteOffset(empty, out), -1);
  // Default records have a model kind that WriteOffset doesn't accept, so an array that was sized
  // but not filled is refused as well.
  LensCalibrationArray unset(2);
  EXPECT_EQ(WriteOffset(unset, out), -1);
  unset[0].modelKind = 5;
  EXPECT_EQ(WriteOffset(unset, out), -1);
  // The refusals come before the output is cleared.
  EXPECT_EQ(out, "keep");
  EXPECT_EQ(RequiredOffsetVersion(empty), 0);
}

TEST(LensOffset, SplitString) {
  std::vector<std::string> t;
  SplitString("_a__b_", "_", t);
  // A leading or doubled delimiter yields an empty token, while a trailing one adds nothing. Each
  // call replaces the earlier contents of the vector.
  EXPECT_EQ(t, (std::vector<std::string>{"", "a", "", "b"}));
  // Every character of the delimiter string separates on its own; "_-" is not matched as a pair.
  SplitString("a-b_c", "_-", t);
  EXPECT_EQ(t, (std::vector<std::string>{"a", "b", "c"}));
  SplitString("", "_", t);
  EXPECT_TRUE(t.empty());
}

TEST(LensOffset, Resize) {
  LensCalibrationArray lenses(2);
  lenses[1].fx = 7.0;
  // The same size keeps the records; another size, even a larger one, starts over with defaults.
  lenses.Resize(2);
  EXPECT_EQ(lenses[1].fx, 7.0);
  lenses.Resize(3);
  EXPECT_EQ(lenses[1].fx, 0.0);
  lenses.Resize(0);
  EXPECT_EQ(lenses.count, 0);
  EXPECT_EQ(lenses.lenses, nullptr);
}

// The same texts under a locale whose decimal separator is a comma.
TEST(LensOffset, CommaDecimalLocale) {
  const std::vector<std::string> texts = {kV1One, kV1Two, V1Six(), V2Two(5761), V3Two(5760)};
  std::vector<std::string> written;
  std::vector<LensCalibrationArray> parsed;
  // Reference results are taken before the locale changes, so the later loop compares against them
  // rather than against itself.
  for (const std::string& t : texts) {
    LensCalibrationArray a;
    ASSERT_EQ(ParseOffset(t, a), 0);
    written.emplace_back();
    ASSERT_EQ(WriteOffset(a, written.back()), 0);
    parsed.push_back(a);
  }
  // Copied into a string because later setlocale calls may overwrite the buffer behind the
  // returned pointer.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
  const char* used = nullptr;
  for (const char* n : names) {
    if (std::setlocale(LC_ALL, n)) {
      used = n;
      break;
    }
  }
  // Failed setlocale calls change nothing, so there is no locale to restore when skipping.
  if (!used) GTEST_SKIP() << "no comma-decimal locale installed";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  for (size_t i = 0; i < texts.size(); ++i) {
    LensCalibrationArray a;
    // EXPECT rather than ASSERT in this loop: an early return would leave the comma locale active
    // for the tests that follow.
    EXPECT_EQ(ParseOffset(texts[i], a), 0);
    std::string out;
    EXPECT_EQ(WriteOffset(a, out), 0);
    EXPECT_EQ(out, written[i]);
    // A tolerance of 0 demands identical focal lengths and centres: the same text must read as the
    // same numbers in both locales.
    for (int k = 0; k < a.count; ++k) ExpectSameLens(a[k], parsed[i][k], 0.0);
  }
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace cor::Stabilizer
