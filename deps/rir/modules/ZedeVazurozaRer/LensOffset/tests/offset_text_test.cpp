// Offset text check, reader and writer of cor::LensOffset, against the C
// library's own conversions (snprintf, strtod, atoi in the "C" locale).
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "LensOffset/LensOffset.h"
#include "Source/OffsetText.h"

namespace {

// The lens count, then radius, centre x and y, yaw, pitch and roll for each lens, then the shared
// width and height. The last token packs camera type and lens type: 2 × 256 + 3 = 515. That makes
// 1 + 2 × 6 + 3 = 16 tokens.
const std::string kWorked =
    "2_1500.000_1520.000_1520.000_0.000_0.000_0.000_1500.000_4560.000_1520.000_0.000_0.000_180.000_6080_3040_515";

// The worked example as a version 2 text: aux 0, d = [1, 0, 0, 0], type 3 each.
std::string WorkedVersion2() {
  std::string t = "2_";
  const char* lens[2] = {"1500.000_1520.000_1520.000_0.000_0.000_0.000_", "1500.000_4560.000_1520.000_0.000_0.000_180.000_"};
  // Each lens has 16 tokens here: the six of the worked example, three aux values, four distortion
  // factors, and its own width, height and type. With the count and the final word the text has
  // 34.
  for (const char* l : lens) t += std::string(l) + "0.000000_0.000000_0.000000_1.00000000_0.00000000_0.00000000_0.00000000_6080_3040_3_";
  // (version 2 × 256 + camera type 2) × 256 = 131584; the low byte stays 0 because the lens types
  // have tokens of their own.
  return t + "131584";
}

std::string Join(const std::vector<std::string>& tokens) {
  std::string out;
  // The separator goes before every token but the first, so an empty token shows up as two
  // underscores in a row.
  for (size_t i = 0; i < tokens.size(); ++i) out += (i ? "_" : "") + tokens[i];
  return out;
}

// N, then `count - 2` copies of `filler`, then the final token.
std::string Tokens(const std::string& n, size_t count, const std::string& last, const std::string& filler = "1.000") {
  // count includes the lens count and the final token, so it must be at least 2 for the two not to
  // overwrite each other.
  std::vector<std::string> t(count, filler);
  t.front() = n;
  t.back() = last;
  return Join(t);
}

struct AcceptCase {
  const char* name;
  std::string text;
  bool accepted;
};

TEST(OffsetTextCheck, AcceptanceRules) {
  std::string spaced = kWorked;
  // Position 6 is the full stop of 1500.000, so the space lands inside a number.
  spaced.insert(6, " ");
  std::string twoStops = kWorked;
  // Characters 2 to 9 are the whole first radius, 1500.000.
  twoStops.replace(2, 8, "1500.0.0");
  std::string countReal = kWorked;
  countReal.replace(0, 1, "2.0");
  std::string exponent = kWorked;
  exponent.replace(2, 8, "1.5e-3");
  std::string capital = exponent;
  // Position 5 is the e of 1.5e-3, so only the case of the exponent sign differs from the accepted
  // text.
  capital.replace(5, 1, "E");
  std::string plus = kWorked;
  plus.replace(2, 1, "+1");
  // The final word divided by 65536 is the version: 65536 to 131071 mean version 1, which is
  // refused at any length. Otherwise the token count must suit lens count and version: two lenses
  // take 16, 34 or 40 tokens in versions 0, 2 and 3. 74 tokens fit both six lenses of twelve (6 ×
  // 12 + 2) and eight of nine (8 × 9 + 2), so the length alone does not settle the layout.
  const std::vector<AcceptCase> cases = {
      {"empty text", "", false},
      {"worked example", kWorked, true},
      {"worked example as version 2", WorkedVersion2(), true},
      {"three lenses", "3" + kWorked.substr(1), false},
      {"three lenses, 3*16+2 tokens v2", Tokens("3", 50, "131584"), false},
      {"version word 65536", Tokens("2", 16, "65536"), false},
      {"version word 131071", Tokens("2", 16, "131071"), false},
      {"version 1 with 34 tokens", Tokens("2", 34, "66048"), false},
      {"negative version word", Tokens("2", 16, "-515"), false},
      {"trailing underscore", kWorked + "_", false},
      {"lens count 2.0", countReal, false},
      {"two full stops", twoStops, false},
      {"1.5e-3", exponent, true},
      {"capital E", capital, false},
      {"a space", spaced, false},
      {"a plus sign", plus, false},
      {"one token too many", Tokens("2", 17, "515"), false},
      {"one token too few", Tokens("2", 15, "515"), false},
      {"N=6, 74 tokens (twelve per lens)", Tokens("6", 74, "2"), true},
      {"N=8, 74 tokens (nine per lens)", Tokens("8", 74, "512"), true},
      {"N=6, 56 tokens (nine per lens)", Tokens("6", 56, "0"), true},
      {"N=1, 10 tokens", Tokens("1", 10, "515"), true},
      {"N=1, 11 tokens", Tokens("1", 11, "515"), false},
      {"version 3, 2 lenses", Tokens("2", 40, "196608"), true},
      {"version 3 with 34 tokens", Tokens("2", 34, "196608"), false},
  };
  cor::LensOffset record;
  for (const auto& c : cases) {
    EXPECT_EQ(record.CheckOffset(c.text), c.accepted ? 0 : -1) << c.name << ": " << c.text;
  }
  // Empty tokens, a lone minus and 5-3 pass the token rule and read 0, 0, 5.
  std::vector<std::string> t(16, "1.0");
  t[0] = "2";
  t[1] = "";
  t[2] = "-";
  t[3] = "5-3";
  t[15] = "515";
  // Tokens 1 to 3 are the radius and centre of the first lens. Reading 5-3 stops at the second
  // sign, which leaves 5.
  ASSERT_EQ(record.SetOffset(Join(t)), 0);
  float cx, cy, r;
  ASSERT_EQ(record.GetCenterAndRadiusOfLens(cx, cy, r, 0), 1);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(cx, 0.0f);
  EXPECT_EQ(cy, 5.0f);
  ASSERT_EQ(record.SetOffset(exponent), 0);
  record.GetCenterAndRadiusOfLens(cx, cy, r, 0);
  EXPECT_FLOAT_EQ(r, 0.0015f);
}

TEST(OffsetTextCheck, LayoutOfSixAndEightLenses) {
  cor::LensOffset six, eight;
  // Both texts have 74 tokens; only the lens count tells the layouts apart. The type 300 does not
  // fit a byte and so shows which layout masks it. Here the final token is the plain camera type.
  ASSERT_EQ(six.SetOffset(Tokens("6", 74, "2", "300")), 0);
  std::vector<cv::Vec3f> aux;
  six.GetAuxVectors(aux);
  EXPECT_EQ(aux.size(), 6u);  // twelve-token layout
  std::vector<int> types;
  six.GetLensTypes(types);
  EXPECT_EQ(types, std::vector<int>(6, 300));  // taken whole
  int ct = -1;
  six.GetCameraType(ct);
  EXPECT_EQ(ct, 2);

  ASSERT_EQ(eight.SetOffset(Tokens("8", 74, "768", "300")), 0);
  eight.GetAuxVectors(aux);
  EXPECT_TRUE(aux.empty());  // nine-token layout
  eight.GetLensTypes(types);
  // 300 & 0xFF is 44: this layout keeps just the low byte of a type.
  EXPECT_EQ(types, std::vector<int>(8, 300 & 0xFF));
  eight.GetCameraType(ct);
  // In this layout the final token is the camera type times 256, so 768 gives 3.
  EXPECT_EQ(ct, 3);
  std::string back;
  ASSERT_EQ(eight.GetOffset(back), 1);
  EXPECT_EQ(back.substr(back.rfind('_') + 1), "768");  // camera type × 256, as read
}

TEST(OffsetTextRecord, WorkedExampleReadsAndWritesBack) {
  cor::LensOffset record;
  ASSERT_EQ(record.SetOffset(kWorked), 0);
  int n = 0, ct = -1;
  record.GetLensCount(n);
  record.GetCameraType(ct);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ct, 2);
  // 515 is below 65536, so the version part of the final word is 0.
  EXPECT_EQ(record.GetVersion(), 0);
  int code = 0;
  record.GetVariantCode(code);
  EXPECT_EQ(code, 515);
  std::vector<int> w, h, types;
  record.GetImageSizes(w, h);
  record.GetLensTypes(types);
  EXPECT_EQ(w, (std::vector<int>{6080, 6080}));
  EXPECT_EQ(h, (std::vector<int>{3040, 3040}));
  EXPECT_EQ(types, (std::vector<int>{3, 3}));
  // The text carries no scales; after reading, each lens has the neutral factor 1.
  EXPECT_EQ(record.GetScales(), (std::vector<float>{1.0f, 1.0f}));
  std::vector<float> roll, pitch, yaw;
  record.GetEulerAngles(roll, pitch, yaw);
  EXPECT_EQ(roll, (std::vector<float>{0.0f, 180.0f}));
  std::vector<cv::Vec3f> aux;
  record.GetAuxVectors(aux);
  EXPECT_TRUE(aux.empty());
  std::string back;
  ASSERT_EQ(record.GetOffset(back), 1);
  EXPECT_EQ(back, kWorked);

  // Version 1 is not taken over: the record stays at 0.
  record.SetVersion(1);
  EXPECT_EQ(record.GetVersion(), 0);
  record.SetVersion(2);
  // The version 0 text supplied neither aux vectors nor distortions, and a version 2 text has
  // tokens for both, so they are set before writing.
  record.SetAuxVectors(std::vector<cv::Vec3f>(2, cv::Vec3f(0, 0, 0)));
  record.SetDistortions({{1, 0, 0, 0}, {1, 0, 0, 0}});
  ASSERT_EQ(record.GetOffset(back), 1);
  EXPECT_EQ(back, WorkedVersion2());
  ASSERT_EQ(record.SetOffset(WorkedVersion2()), 0);
  record.GetVariantCode(code);
  // The code is the final word of the text last read, no longer the 515 of the first one.
  EXPECT_EQ(code, 131584);
  ASSERT_EQ(record.GetOffset(back), 1);
  EXPECT_EQ(back, WorkedVersion2());
  // A rejected text leaves the good content.
  EXPECT_EQ(record.SetOffset(kWorked + "_"), -1);
  EXPECT_EQ(record.GetOffsetText(), WorkedVersion2());
  EXPECT_EQ(record.GetVersion(), 2);
}

TEST(OffsetTextRecord, SecondTextReplacesTheFirst) {
  cor::LensOffset record;
  ASSERT_EQ(record.SetOffset(WorkedVersion2()), 0);
  std::string other = WorkedVersion2();
  // find stops at the first match, so only the second distortion factor of lens 0 changes. The
  // pattern is 21 characters long, as is its replacement.
  other.replace(other.find("1.00000000_0.00000000"), 21, "1.00000000_0.25000000");
  ASSERT_EQ(record.SetOffset(other), 0);
  std::vector<std::vector<float>> d;
  ASSERT_EQ(record.GetDistortions(d), 1);
  // A reader that appended to the lists of the first text would report four lenses here.
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], (std::vector<float>{1, 0.25f, 0, 0}));
  EXPECT_EQ(d[1], (std::vector<float>{1, 0, 0, 0}));
  std::vector<double> p;
  ASSERT_EQ(record.GetPolynomialOfLens(p, 0), 1);
  // The distortion factors take radians and the polynomial degrees, hence the factor π/180: 0.25
  // becomes about 0.00436.
  EXPECT_DOUBLE_EQ(p[2], 0.25 * M_PI / 180.0);
}

TEST(OffsetTextRecord, VersionThreeGettersAndScales) {
  cor::LensOffset record;
  // (3 × 256 + 2) × 256 = 197120 is version 3 with camera type 2. Each token in between is 2.5, so
  // every real must read as that.
  ASSERT_EQ(record.SetOffset(Tokens("2", 40, "197120", "2.5")), 0);
  std::vector<float> cx, cy, r, fx, fy, xi;
  // A version 3 record has no radius, so the call below fails; the preset 7 shows that a failing
  // getter leaves its outputs alone.
  cx = {7.0f};
  EXPECT_EQ(record.GetCenterAndRadius(cx, cy, r), 0);
  EXPECT_EQ(cx, std::vector<float>{7.0f});
  ASSERT_EQ(record.GetIntrinsics(cx, cy, fx, fy, xi), 1);
  EXPECT_EQ(fx, (std::vector<float>{2.5f, 2.5f}));
  int ct = 0;
  record.GetCameraType(ct);
  EXPECT_EQ(ct, 2);

  ASSERT_EQ(record.SetOffset(kWorked), 0);
  // The images are 6080 × 3040. For lens 0 both sides give 0.5; for lens 1 the width gives 0.5 and
  // the height 1, and such a mismatch yields 0.
  record.ComputeScales({3040, 3040}, {1520, 3040});
  EXPECT_EQ(record.GetScales(), (std::vector<float>{0.5f, 0.0f}));
  record.SetScales({0.5f, 0.5f});
  float x, y, rad, ro, pi, ya;
  record.GetCenterAndRadiusOfLens(x, y, rad, 1);
  // Lengths are read back scaled, 4560 × 0.5 = 2280 and 1500 × 0.5 = 750, while the angles below
  // keep their values.
  EXPECT_EQ(x, 2280.0f);
  EXPECT_EQ(rad, 750.0f);
  record.GetEulerAnglesOfLens(ro, pi, ya, 1);
  EXPECT_EQ(ro, 180.0f);
}

TEST(OffsetTextRecord, WriterRefusals) {
  cor::LensOffset record;
  ASSERT_EQ(record.SetOffset(WorkedVersion2()), 0);
  const std::string before = record.GetOffsetText();
  // A sentinel: no refused write may change the output string.
  std::string out = "untouched";
  // Two widths but one height. After each refusal the field is put back, so that the next one has
  // a single cause.
  record.SetImageSizes({6080, 6080}, {3040});
  EXPECT_EQ(record.GetOffset(out), 0);
  record.SetImageSizes({6080, 6080}, {3040, 3040});
  // (2 × 256 + 256) × 256 = 196608 would read back as version 3 with camera type 0.
  record.SetCameraType(256);  // would spill into the version bits
  EXPECT_EQ(record.GetOffset(out), 0);
  record.SetCameraType(-1);
  EXPECT_EQ(record.GetOffset(out), 0);
  record.SetCameraType(2);
  record.SetCenterAndRadius({1520, 4560}, {1520, 1520}, {1500, std::numeric_limits<float>::infinity()});
  EXPECT_EQ(record.GetOffset(out), 0);
  record.SetCenterAndRadius({1520, 4560}, {1520, 1520}, {1500, std::nanf("")});
  EXPECT_EQ(record.GetOffset(out), 0);
  // A version 2 text has four factors per lens and the second list holds three. The finite radii
  // set next make this the only reason left to refuse.
  record.SetDistortions({{1, 0, 0, 0}, {1, 0, 0}});
  record.SetCenterAndRadius({1520, 4560}, {1520, 1520}, {1500, 1500});
  EXPECT_EQ(record.GetOffset(out), 0);
  EXPECT_EQ(out, "untouched");
  // The setters and the refused writes leave the stored text as it was read.
  EXPECT_EQ(record.GetOffsetText(), before);

  // Lens indexes outside the lists give the failure value.
  float a, b, c;
  int w, h;
  std::vector<float> d;
  cv::Mat m;
  // With two lenses, 2 is the first index past the end; -1 checks the lower bound.
  EXPECT_EQ(record.GetCenterAndRadiusOfLens(a, b, c, 2), 0);
  EXPECT_EQ(record.GetCenterAndRadiusOfLens(a, b, c, -1), 0);
  EXPECT_EQ(record.GetImageSizeOfLens(w, h, 5), 0);
  EXPECT_EQ(record.GetDistortionOfLens(d, 2), 0);
  EXPECT_EQ(record.GetRotationMatrixOfLens(m, 2), 0);
  // This getter returns its result directly, so 0 is its failure value.
  EXPECT_EQ(record.GetFocalLengthOfLens(9), 0.0f);
  cor::LensOffset empty;
  cv::Mat mask;
  // Without a lens there is nothing to draw, and the mask must not even be allocated.
  EXPECT_EQ(empty.MakeLensMask(mask), 0);
  EXPECT_TRUE(mask.empty());
}

TEST(OffsetTextRecord, OffsetOfSelectedLenses) {
  cor::LensOffset record;
  ASSERT_EQ(record.SetOffset(kWorked), 0);
  std::string out;
  // Only the second lens is kept: the count drops to 1, while the shared size and the final word
  // are carried over.
  ASSERT_EQ(record.GetOffsetOfLenses(out, {false, true}), 1);
  EXPECT_EQ(out, "1_1500.000_4560.000_1520.000_0.000_0.000_180.000_6080_3040_515");
  EXPECT_EQ(record.CheckOffset(out), 0);
  // An empty selection means all lenses, not none.
  ASSERT_EQ(record.GetOffsetOfLenses(out, {}), 1);
  EXPECT_EQ(out, kWorked);
  cor::LensOffset one;
  ASSERT_EQ(one.SetOffset("1_1500.000_1520.000_1520.000_0.000_0.000_0.000_3040_3040_515"), 0);
  // A one-lens record is written with the lens type as a token of its own, so the final word is
  // just 2 × 256 = 512 instead of 515.
  ASSERT_EQ(one.GetOffsetOfLenses(out, {true}), 1);
  EXPECT_EQ(out, "1_1500.000_1520.000_1520.000_0.000_0.000_0.000_3040_3040_3_512");
}

// ---- random records of every layout against the C library ----

struct LayoutDesc {
  const char* name;
  int n;
  int version;
  // Whether a lens has three aux values. In version 0 this also decides the form of the final
  // token.
  bool aux;
  // Per-lens token names and printf formats, in index order.
  std::vector<std::pair<const char*, const char*>> perLens;
};

// The text has yaw, pitch, roll, while SetEulerAngles and GetEulerAngles take roll, pitch, yaw.
const std::vector<std::pair<const char*, const char*>> kSix = {
    {"r", "%0.3f"}, {"cx", "%0.3f"}, {"cy", "%0.3f"}, {"yaw", "%0.3f"}, {"pitch", "%0.3f"}, {"roll", "%0.3f"}};

// The first list is taken by value, so appending to it leaves the shared constants unchanged.
std::vector<std::pair<const char*, const char*>> Cat(std::vector<std::pair<const char*, const char*>> a,
                                                      const std::vector<std::pair<const char*, const char*>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<std::pair<const char*, const char*>> kWHT = {{"w", "%d"}, {"h", "%d"}, {"t", "%d"}};
const std::vector<std::pair<const char*, const char*>> kAux3 = {{"a0", "%0.3f"}, {"a1", "%0.3f"}, {"a2", "%0.3f"}};
// Versions 2 and 3 write aux values with six decimals, the twelve-token layout with three.
const std::vector<std::pair<const char*, const char*>> kAux6 = {{"a0", "%0.6f"}, {"a1", "%0.6f"}, {"a2", "%0.6f"}};

// A list of exactly six names marks a layout whose size and type are shared and stand at the end.
// Make tests for that length, so another layout with six names would be taken for one of these.
std::vector<LayoutDesc> Layouts() {
  return {
      {"one lens", 1, 0, false, kSix},
      {"two lenses", 2, 0, false, kSix},
      {"nine per lens", 6, 0, false, Cat(kSix, kWHT)},
      {"nine per lens, 8", 8, 0, false, Cat(kSix, kWHT)},
      {"twelve per lens", 6, 0, true, Cat(Cat(kSix, kWHT), kAux3)},
      {"twelve per lens, 8", 8, 0, true, Cat(Cat(kSix, kWHT), kAux3)},
      {"version 2", 2, 2, true,
       Cat(Cat(Cat(kSix, kAux6), {{"d0", "%0.8f"}, {"d1", "%0.8f"}, {"d2", "%0.8f"}, {"d3", "%0.8f"}}), kWHT)},
      {"version 3", 2, 3, true,
       Cat(Cat({{"xi", "%0.6f"}, {"fx", "%0.3f"}, {"fy", "%0.3f"}, {"cx", "%0.3f"}, {"cy", "%0.3f"},
                {"yaw", "%0.3f"}, {"pitch", "%0.3f"}, {"roll", "%0.3f"}},
               Cat(kAux6, {{"e0", "%0.8f"}, {"e1", "%0.8f"}, {"e2", "%0.8f"}, {"e3", "%0.8f"}, {"e4", "%0.8f"}})),
           kWHT)},
  };
}

// Per-lens values by token name.
struct LensValues {
  std::map<std::string, double> v;
};

std::string Format(const char* fmt, double value, bool integer) {
  char buf[512];
  if (integer) {
    // The values are kept as double, and passing a double for %d is undefined, hence the cast.
    std::snprintf(buf, sizeof buf, fmt, static_cast<int>(value));
  } else {
    std::snprintf(buf, sizeof buf, fmt, value);
  }
  return buf;
}

class RandomRecords : public ::testing::Test {
 protected:
  // A failed ASSERT leaves the test while the comma locale may be active; resetting it here keeps
  // later tests from inheriting it.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  // Builds a record of the layout from random values and the text snprintf
  // makes of them (called in the "C" locale).
  void Make(const LayoutDesc& L, std::mt19937& rng, cor::LensOffset& record, std::string& expected) {
    // The small range yields values such as -0.0003, which print as -0.000, so the sign of a
    // rounded zero is compared too.
    std::uniform_real_distribution<double> big(-4000.0, 4000.0), small(-0.01, 0.01), unit(-2.0, 2.0);
    std::uniform_int_distribution<int> size(1, 9000), type(0, 255), ct(0, 255);
    const int cameraType = ct(rng);
    std::vector<LensValues> lenses(L.n);
    std::vector<float> r, cx, cy, yaw, pitch, roll, xi, fx, fy;
    std::vector<int> w, h, t;
    std::vector<cv::Vec3f> aux;
    std::vector<std::vector<float>> dist;
    const int sharedW = size(rng), sharedH = size(rng), sharedT = type(rng);
    for (auto& lens : lenses) {
      for (const auto& [name, fmt] : L.perLens) {
        const std::string n = name;
        double value;
        if (n == "w" || n == "h" || n == "t") {
          value = n == "t" ? type(rng) : size(rng);
        } else if (n[0] == 'd' || n[0] == 'e' || n == "xi") {
          // Rounded to float first, because the record holds floats: snprintf and the writer must
          // start from the same number.
          value = static_cast<float>(rng() % 4 == 0 ? small(rng) : unit(rng));
        } else {
          value = static_cast<float>(rng() % 5 == 0 ? small(rng) : big(rng));
        }
        lens.v[n] = value;
      }
      // These layouts have no size or type tokens per lens, so each lens gets the same shared
      // values.
      if (L.perLens.size() == 6) {
        lens.v["w"] = sharedW;
        lens.v["h"] = sharedH;
        lens.v["t"] = sharedT;
      }
      auto& v = lens.v;
      // Version 3 has no radius token. Asking with count does not add the name to the map, as the
      // brackets would.
      r.push_back(v.count("r") ? float(v["r"]) : 0.0f);
      cx.push_back(v["cx"]);
      cy.push_back(v["cy"]);
      yaw.push_back(v["yaw"]);
      pitch.push_back(v["pitch"]);
      roll.push_back(v["roll"]);
      w.push_back(v["w"]);
      h.push_back(v["h"]);
      t.push_back(v["t"]);
      if (L.aux) aux.emplace_back(v["a0"], v["a1"], v["a2"]);
      if (L.version == 2) dist.push_back({float(v["d0"]), float(v["d1"]), float(v["d2"]), float(v["d3"])});
      if (L.version == 3) {
        // Version 3 has five factors per lens where version 2 has four.
        dist.push_back({float(v["e0"]), float(v["e1"]), float(v["e2"]), float(v["e3"]), float(v["e4"])});
        xi.push_back(v["xi"]);
        fx.push_back(v["fx"]);
        fy.push_back(v["fy"]);
      }
    }
    record = cor::LensOffset();
    record.SetVersion(L.version);
    record.SetLensCount(L.n);
    record.SetCameraType(cameraType);
    record.SetLensTypes(t);
    record.SetImageSizes(w, h);
    record.SetEulerAngles(roll, pitch, yaw);
    if (L.version == 3) {
      record.SetIntrinsics(cx, cy, fx, fy, xi);
    } else {
      record.SetCenterAndRadius(cx, cy, r);
    }
    if (L.aux) record.SetAuxVectors(aux);
    if (!dist.empty()) record.SetDistortions(dist);

    expected = std::to_string(L.n) + "_";
    for (auto& lens : lenses) {
      for (const auto& [name, fmt] : L.perLens) {
        const std::string n = name;
        expected += Format(fmt, lens.v[n], n == "w" || n == "h" || n == "t") + "_";
      }
    }
    if (L.perLens.size() == 6) {
      char buf[64];
      // The same packing as in the worked example, with a random camera type and the shared lens
      // type.
      std::snprintf(buf, sizeof buf, "%d_%d_%d", sharedW, sharedH, cameraType * 256 + sharedT);
      expected += buf;
    } else {
      // Twelve tokens per lens end in the plain camera type, nine in camera type × 256, and
      // versions 2 and 3 add the version above it. For camera type 2 these are 2, 512, 131584 and
      // 197120.
      const int last = L.version == 0 ? (L.aux ? cameraType : cameraType * 256) : (L.version * 256 + cameraType) * 256;
      expected += std::to_string(last);
    }
  }

  // Every token of `text` read by the C library equals what the record holds.
  void ExpectTokensRead(const LayoutDesc& L, const std::string& text, const cor::LensOffset& record,
                        const std::vector<double>& cReals, const std::vector<int>& cInts) {
    std::vector<float> r, cx, cy, yaw, pitch, roll, fx, fy, xi;
    std::vector<int> w, h, t;
    std::vector<cv::Vec3f> aux;
    std::vector<std::vector<float>> dist;
    record.GetEulerAngles(roll, pitch, yaw);
    record.GetImageSizes(w, h);
    record.GetLensTypes(t);
    record.GetAuxVectors(aux);
    if (L.version == 3) {
      record.GetIntrinsics(cx, cy, fx, fy, xi);
    } else {
      record.GetCenterAndRadius(cx, cy, r);
    }
    if (L.version >= 2) record.GetDistortions(dist);
    // Token 0 is the lens count, so the values of the first lens start at 1. The index runs on
    // through both loops in the order the text was written.
    size_t at = 1;
    for (int i = 0; i < L.n; ++i) {
      for (const auto& [name, fmt] : L.perLens) {
        const std::string n = name;
        double got;
        // Names that start with a, d or e carry their index as second character, so a2 is the
        // third aux value.
        if (n == "r") got = r[i];
        else if (n == "cx") got = cx[i];
        else if (n == "cy") got = cy[i];
        else if (n == "yaw") got = yaw[i];
        else if (n == "pitch") got = pitch[i];
        else if (n == "roll") got = roll[i];
        else if (n == "xi") got = xi[i];
        else if (n == "fx") got = fx[i];
        else if (n == "fy") got = fy[i];
        else if (n == "w") got = w[i];
        else if (n == "h") got = h[i];
        else if (n == "t") got = t[i];
        else if (n[0] == 'a') got = aux[i][n[1] - '0'];
        else got = dist[i][n[1] - '0'];
        const bool integer = n == "w" || n == "h" || n == "t";
        // Only the nine-token layout cuts types to a byte. Reals are compared as floats, since the
        // record cannot hold the extra digits of strtod.
        const double want = integer ? (n == "t" && L.version == 0 && !L.aux ? (cInts[at] & 0xFF) : cInts[at])
                                    : static_cast<float>(cReals[at]);
        EXPECT_EQ(got, want) << L.name << " token " << at << " of " << text;
        ++at;
      }
    }
  }
};

TEST_F(RandomRecords, MatchTheCLibrary) {
  // strtod_l takes its locale as an argument, so the reference values do not depend on the
  // setlocale calls below.
  locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // The name of the locale is spelled differently between systems, so both forms are tried. This
  // only probes for it; the next line goes back to C.
  const bool haveComma = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE.utf8");
  std::setlocale(LC_ALL, "C");
  if (!haveComma) std::printf("no comma-decimal locale installed: checking the \"C\" locale only\n");
  std::mt19937 rng(21);
  for (const auto& L : Layouts()) {
    for (int round = 0; round < 40; ++round) {
      // The previous round may have ended in the comma locale, in which snprintf would put commas
      // into the expected text.
      std::setlocale(LC_ALL, "C");
      cor::LensOffset record;
      std::string expected;
      Make(L, rng, record, expected);
      std::vector<std::string> tokens;
      orxrender::SplitString(expected, "_", tokens);
      std::vector<double> cReals;
      std::vector<int> cInts;
      for (const auto& tok : tokens) {
        cReals.push_back(strtod_l(tok.c_str(), nullptr, cLocale));
        // Filled for the reals as well, to keep the indexes equal to the token positions; only the
        // integer tokens are compared.
        cInts.push_back(std::atoi(tok.c_str()));
      }
      // The first pass runs in the C locale and the second, where available, with a decimal comma.
      // The text must be the same in both.
      for (int pass = 0; pass < (haveComma ? 2 : 1); ++pass) {
        if (pass == 1) {
          ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE.utf8"));
          char probe[16];
          std::snprintf(probe, sizeof probe, "%.1f", 1.5);
          ASSERT_STREQ(probe, "1,5");  // the locale really uses a comma
        }
        std::string text;
        // Each pass writes from its own copy, so nothing that GetOffset might keep can carry over
        // to the second.
        cor::LensOffset copy = record;
        ASSERT_EQ(copy.GetOffset(text), 1) << L.name;
        ASSERT_EQ(text, expected) << L.name << " pass " << pass;
        cor::LensOffset back;
        ASSERT_EQ(back.SetOffset(text), 0) << text;
        ExpectTokensRead(L, text, back, cReals, cInts);
        std::string again;
        ASSERT_EQ(back.GetOffset(again), 1);
        // Printing rounds the values once. After that, reading and writing must reproduce the text
        // exactly, or offsets would drift with every save.
        EXPECT_EQ(again, text);
      }
    }
  }
  freelocale(cLocale);
}

}  // namespace
