// Offset texts whose reals read as infinities (beyond the float range: 1e39,
// or thousands of digits) are rejected in every layout and version, and the
// record keeps what it held; the largest floats and underflows still read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LensOffset/LensOffset.h"
#include "Source/OffsetText.h"

namespace {

const std::string kWorked =
    "2_1500.000_1520.000_1520.000_0.000_0.000_0.000_1500.000_4560.000_1520.000_0.000_0.000_180.000_"
    "6080_3040_515";

// `count` tokens: the lens count, fillers of 1.000, the final token; token
// `at` is `value`.
std::string Text(const std::string& n, size_t count, const std::string& last, size_t at,
                 const std::string& value) {
  std::vector<std::string> t(count, "1.000");
  t.front() = n;
  t.back() = last;
  t[at] = value;
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) out += (i ? "_" : "") + t[i];
  return out;
}

std::string WorkedWith(size_t at, const std::string& value) {
  std::vector<std::string> t;
  orxrender::SplitString(kWorked, "_", t);
  t[at] = value;
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) out += (i ? "_" : "") + t[i];
  return out;
}

TEST(OffsetTextFinite, InfiniteRealsAreRejectedInEveryVersion) {
  const std::string digits = "1" + std::string(2000, '0') + ".000";
  const struct {
    const char* what;
    std::string text;
    bool accepted;
  } cases[] = {
      {"two lenses, radius 1e39", WorkedWith(1, "1e39"), false},
      {"two lenses, centre of 2000 digits", WorkedWith(8, digits), false},
      {"two lenses, yaw -1e39", WorkedWith(4, "-1e39"), false},
      {"two lenses, radius 3e38", WorkedWith(1, "3e38"), true},
      {"two lenses, radius 1e-50 (reads 0)", WorkedWith(1, "1e-50"), true},
      {"one lens, roll 1e39", Text("1", 10, "515", 6, "1e39"), false},
      {"six lenses of nine tokens, radius 1e39", Text("6", 56, "0", 10, "1e39"), false},
      {"six lenses of nine tokens, an integer token 1e39", Text("6", 56, "0", 7, "1e39"), true},
      {"six lenses of twelve tokens, aux 1e39", Text("6", 74, "2", 11, "1e39"), false},
      {"version 2, distortion 1e39", Text("2", 34, "131584", 12, "1e39"), false},
      {"version 3, xi 1e39", Text("2", 40, "196608", 1, "1e39"), false},
      {"version 3, focal length of 2000 digits", Text("2", 40, "196608", 22, digits), false},
      {"version 3, finite", Text("2", 40, "196608", 1, "0.5"), true},
  };
  for (const auto& k : cases) {
    cor::LensOffset record;
    ASSERT_EQ(record.SetOffset(kWorked), 0);
    EXPECT_EQ(record.CheckOffset(k.text), k.accepted ? 0 : -1) << k.what;
    EXPECT_EQ(record.SetOffset(k.text), k.accepted ? 0 : -1) << k.what;
    if (k.accepted) continue;
    // A rejected text leaves the record as it was.
    EXPECT_EQ(record.GetOffsetText(), kWorked) << k.what;
    std::vector<float> cx, cy, r;
    ASSERT_EQ(record.GetCenterAndRadius(cx, cy, r), 1) << k.what;
    EXPECT_EQ(r, (std::vector<float>{1500.0f, 1500.0f})) << k.what;
  }
}

}  // namespace
