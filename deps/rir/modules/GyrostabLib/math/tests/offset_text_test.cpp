/*
 * Checks the rewriting of underscore-separated lens texts after a rotation. Join builds a text
 * from numbers, RotateOffsetText rewrites it, and Fields and Lens turn the result back into
 * quaternions, so orientations are compared instead of raw angles. The one-, two- and six-lens
 * layouts each have their own record width, reference rotation and rounding rule. Texts or lens
 * indices that do not fit must come back unchanged.
 */
#include "gyrostab/offset_text.h"

#include <clocale>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cor {
namespace {

using Eigen::Quaterniond;
using Eigen::Vector3d;

// Fields after the count, split at '_'.
std::vector<double> Fields(const std::string& text) {
  // The count before the first underscore is skipped, so "1_2_3" gives {2, 3} and a text without
  // an underscore gives an empty vector.
  std::vector<double> v;
  std::size_t p = text.find('_');
  while (p != std::string::npos) {
    const std::size_t q = text.find('_', p + 1);
    // For the last field q is npos, which makes substr run to the end of the text; otherwise the
    // length leaves out the next underscore.
    v.push_back(std::stod(text.substr(p + 1, q == std::string::npos ? q : q - p - 1)));
    p = q;
  }
  return v;
}

std::string Join(unsigned n, const std::vector<double>& v) {
  std::ostringstream s;
  // The classic locale keeps the decimal point, and 17 digits let each double be read back
  // exactly.
  s.imbue(std::locale::classic());
  s.precision(17);
  s << n;
  for (double x : v) s << '_' << x;
  return s.str();
}

// Reads the three angles starting at index `at`, relative to base b. The caller must pick the base
// that matches the lens's role, or the same angles give another orientation.
Quaterniond Lens(const std::vector<double>& v, std::size_t at, const Quaterniond& b) {
  Quaterniond q;
  return OffsetAnglesToQuaternion(q, Vector3d(v[at], v[at + 1], v[at + 2]), b);
}

double Angle(const Quaterniond& a, const Quaterniond& b) { return a.angularDistance(b); }

// One lens record: three image numbers, three angles and `extra` more fields.
std::vector<double> LensFields(int k, int extra) {
  // The third number has more than six significant digits, so it shows how the writer shortens
  // values. Angles start at offset 3 of the record.
  std::vector<double> v = {1520.25 + k, 1520.5, 1500.1251, 10.0 * k - 3.5, -80.0 + k, 7.25 * k};
  for (int i = 0; i < extra; ++i) v.push_back(100.4 + i + k);
  return v;
}

const Quaterniond kP(Eigen::AngleAxisd(0.7, Vector3d(0.3, -1, 0.4).normalized()));

TEST(OffsetTextTest, AnglesRoundTrip) {
  Vector3d a;
  QuaternionToOffsetAngles(a, Quaterniond::Identity(), Quaterniond::Identity());
  // The identity does not map to zero angles: its middle angle is -90, which the one-lens test
  // relies on too.
  EXPECT_LT((a - Vector3d(0, -90, 0)).norm(), 1e-12);
  for (const Quaterniond& q :
       {kP, Quaterniond(Eigen::AngleAxisd(2.5, Vector3d(1, 1, 0).normalized())),
        Quaterniond(Eigen::AngleAxisd(-1.0, Vector3d::UnitZ()))}) {
    const Quaterniond b(Eigen::AngleAxisd(0.4, Vector3d::UnitX()));
    QuaternionToOffsetAngles(a, q, b);
    Quaterniond back;
    OffsetAnglesToQuaternion(back, a, b);
    // Compared as an angle between rotations, because q and -q are the same turn.
    EXPECT_LT(Angle(back, q), 1e-12);
  }
}

TEST(OffsetTextTest, OneLens) {
  std::vector<double> v = LensFields(0, 0);
  v.insert(v.end(), {7.5, -2.5, 3.2, 65536});
  const std::string out = RotateOffsetText(Join(1, v), 0, kP);
  const std::vector<double> w = Fields(out);
  ASSERT_EQ(w.size(), v.size());
  // With a single lens the new orientation is just the inverse of the given rotation; the old
  // angles do not enter.
  EXPECT_LT(Angle(Lens(w, 3, Quaterniond::Identity()), kP.conjugate()), 1e-10);
  // Non-angle numbers are printed with six significant digits, so 1500.1251 becomes 1500.13.
  EXPECT_EQ(out.substr(0, 24), "1_1520.25_1520.5_1500.13");
  // Rounded (half away from zero), printed as integers.
  EXPECT_EQ(out.substr(out.size() - 13), "_8_-3_3_65536");
  // The identity gives (0, -90, 0) whatever the angles were.
  const std::vector<double> id = Fields(RotateOffsetText("1_1_2_3_40_50_60", 0, Quaterniond::Identity()));
  EXPECT_EQ(id, (std::vector<double>{1, 2, 3, 0, -90, 0}));
}

TEST(OffsetTextTest, TwoLensesKeepTheirRelativeOrientation) {
  std::vector<double> v = LensFields(0, 0);
  const std::vector<double> l1 = LensFields(1, 0);
  v.insert(v.end(), l1.begin(), l1.end());
  v.insert(v.end(), {7.9, -7.9, 3});
  const std::string text = Join(2, v);
  // A half turn about z. In the input lens 0 is read against the identity and lens 1 against this;
  // in the output the chosen lens uses the identity and the other one the half turn.
  const Quaterniond half(0, 0, 0, 1);
  const Quaterniond q0 = Lens(v, 3, Quaterniond::Identity()), q1 = Lens(v, 9, half);
  for (int index : {0, 1}) {
    const std::vector<double> w = Fields(RotateOffsetText(text, index, kP));
    ASSERT_EQ(w.size(), v.size());
    const Quaterniond n0 = Lens(w, 3, index == 0 ? Quaterniond::Identity() : half);
    const Quaterniond n1 = Lens(w, 9, index == 0 ? half : Quaterniond::Identity());
    // The rotation from lens 0 to lens 1 must survive, whichever lens was chosen.
    EXPECT_LT(Angle(n1 * n0.conjugate(), q1 * q0.conjugate()), 1e-9) << index;
    // Choosing lens 0 adds a half turn about z to the inverse rotation; choosing lens 1 does not.
    const Quaterniond d = index == 0 ? kP.conjugate() * Quaterniond(0, 0, 0, -1) : kP.conjugate();
    EXPECT_LT(Angle(index == 0 ? n0 : n1, d), 1e-10) << index;
    // Truncated toward zero.
    EXPECT_EQ(w[12], 7);
    EXPECT_EQ(w[13], -7);
  }
  EXPECT_EQ(RotateOffsetText(text, 2, kP), text);
}

TEST(OffsetTextTest, SixLenses) {
  for (int extra : {3, 6}) {
    std::vector<double> v;
    for (int k = 0; k < 6; ++k) {
      const std::vector<double> l = LensFields(k, extra);
      v.insert(v.end(), l.begin(), l.end());
    }
    v.push_back(196608.4);
    const std::string text = Join(6, v);
    // Fields per lens, 9 or 12. With the single trailing field the text holds 55 or 73 fields, and
    // the width has to be worked out from that total.
    const std::size_t m = 6 + extra;
    for (int index : {0, 3, 5}) {
      const std::string out = RotateOffsetText(text, index, kP);
      const std::vector<double> w = Fields(out);
      ASSERT_EQ(w.size(), v.size());
      const Quaterniond id = Quaterniond::Identity();
      const Quaterniond chosen = Lens(w, m * index + 3, id);
      // This is a half angle, so each index step turns the target by 60 degrees about z. Index 3
      // gives pi / 2, a half turn.
      const double alpha = index * M_PI / 6;
      const Quaterniond d = kP.conjugate() * Quaterniond(std::cos(alpha), 0, 0, -std::sin(alpha));
      EXPECT_LT(Angle(chosen, d), 1e-10) << index;
      for (std::size_t j = 0; j < 6; ++j) {
        // Each lens's orientation relative to the chosen one must be the same before and after.
        const Quaterniond before = Lens(v, m * j + 3, id) * Lens(v, m * index + 3, id).conjugate();
        const Quaterniond after = Lens(w, m * j + 3, id) * chosen.conjugate();
        EXPECT_LT(Angle(before, after), 1e-9) << index << " lens " << j;
        for (std::size_t i = 6; i < m; ++i) EXPECT_EQ(w[m * j + i], std::round(v[m * j + i]));
      }
      EXPECT_EQ(out.substr(out.size() - 7), "_196608");
    }
    EXPECT_EQ(RotateOffsetText(text, 6, kP), text);
    EXPECT_EQ(RotateOffsetText(text, -1, kP), text);
  }
}

TEST(OffsetTextTest, TrailingFieldsRoundOrTruncate) {
  // Two-lens texts truncate toward zero; one- and six-lens texts round half away from zero.
  struct Case {
    double in;
    const char* rounded;
    const char* truncated;
  };
  // -0.4 must print as "0" without a minus sign, and 1e20 must print in full although it exceeds a
  // 64-bit integer.
  const Case cases[] = {{7.5, "8", "7"},   {7.9, "8", "7"},   {-7.5, "-8", "-7"}, {-7.9, "-8", "-7"},
                        {2.4, "2", "2"},   {-0.4, "0", "0"},  {65536, "65536", "65536"},
                        {1e20, "100000000000000000000", "100000000000000000000"}};
  auto last = [](const std::string& t) { return t.substr(t.rfind('_') + 1); };
  for (const Case& c : cases) {
    std::vector<double> one = LensFields(0, 0);
    one.push_back(c.in);
    EXPECT_EQ(last(RotateOffsetText(Join(1, one), 0, kP)), c.rounded) << c.in;
    std::vector<double> two = LensFields(0, 0), l1 = LensFields(1, 0);
    two.insert(two.end(), l1.begin(), l1.end());
    two.push_back(c.in);
    EXPECT_EQ(last(RotateOffsetText(Join(2, two), 1, kP)), c.truncated) << c.in;
    std::vector<double> six;
    for (int k = 0; k < 6; ++k) {
      const std::vector<double> l = LensFields(k, 3);
      six.insert(six.end(), l.begin(), l.end());
    }
    six.push_back(c.in);
    EXPECT_EQ(last(RotateOffsetText(Join(6, six), 2, kP)), c.rounded) << c.in;
  }
}

TEST(OffsetTextTest, TextsThatCannotBeRewrittenComeBackUnchanged) {
  // Index 0 is valid for the supported layouts, so the refusals come from the text: counts of 3, 4
  // or 5, five fields where one lens needs six, eleven where two need twelve, a count too large to
  // hold, or an infinite field.
  const char* texts[] = {
      "", "abc", "_1_2", "3_1_2_3_4_5_6", "4_1_2_3_4_5_6", "5_1", "1_1_2_3_4_5", "2_1_2_3_4_5_6_7_8_9_10_11",
      "6_1_2_3", "-1_2_3_4_5_6_7", "99999999999999999999_1_2_3_4_5_6", "1_1_2_inf_4_5_6",
  };
  for (const char* t : texts) EXPECT_EQ(RotateOffsetText(t, 0, kP), t) << t;
}

TEST(OffsetTextTest, NumbersIgnoreTheLocale) {
  const std::string text = "1_1520.25_1520.5_1500.1251_1.5_-80.25_3.75_7.5";
  const std::string ref = RotateOffsetText(text, 0, kP);
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string the pointer refers to.
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale missing";
  std::locale::global(std::locale("de_DE.UTF-8"));
  const std::string got = RotateOffsetText(text, 0, kP);
  // Both locales are restored before the checks. This call can reset the C locale too, so the
  // saved one has to be put back after it.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(got, ref);
  EXPECT_EQ(ref.find(','), std::string::npos);
}

TEST(OffsetTextTest, PlainTextChars) {
  EXPECT_FALSE(IsPlainTextChar('"'));
  EXPECT_FALSE(IsPlainTextChar('#'));
  EXPECT_TRUE(IsPlainTextChar('a'));
  // 0xE9 lies outside ASCII and still counts as plain text.
  EXPECT_TRUE(IsPlainTextChar(0xE9));
}

}  // namespace
}  // namespace cor
