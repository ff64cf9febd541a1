// Panorama-tool lens fit and script, omnidirectional model conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LensOffset/LensFits.h"
#include "LensOffset/LensOffset.h"
#include "Source/LensTables.h"
#include "knifebase/AsideFile.h"
#include "offset_fixtures.h"
#include "llog_testing/scratch_folder.h"

namespace {

using namespace offset_fixtures;

// The fixtures and LensRadius share this type, so the curve under test and the reference curve
// come from the same coefficients.
constexpr int kLensType = 10;

// Both lenses sit off the centre of their 2880 halves, lens 1 at x = 4330 − 2880 = 1450, and
// differ in radius and angles, so swapped lenses or axes show up in the checks.
std::string Dual5760() {
  return MakeOffset({{1440, 1435, 1400, 0.5f, 1.0f, -0.5f}, {4330, 1445, 1395, 179.0f, -1.0f, 0.5f}}, 5760, 2880,
                    kLensType, 2);
}

// The lens type's own radius f0·P(t), P normalised to slope 1 at t = 0, t in
// radians, from the render engine's degree polynomial.
double LensRadius(double f0, double t) {
  // Entries 1 to 4 are read below without a size check, so the table must supply at least five
  // coefficients; entry 0 is ignored.
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, kLensType);
  const double u = t * 180.0 / M_PI;
  const double p = c[1] * u + c[2] * u * u + c[3] * u * u * u + c[4] * u * u * u * u;
  // The derivative of p by t at 0 is c[1]·180/π; dividing by it makes the radius close to f0·t for
  // small angles, which gives f0 the meaning of a focal length in pixels.
  return f0 * p / (c[1] * 180.0 / M_PI);
}

// A file that can't be opened yields an empty list, which the caller's line count then catches. A
// final newline adds no empty entry.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

TEST(PTGuiLens, ModelReproducesTheLensRadius) {
  const std::string in = Dual5760();
  const View v = Read(in);
  std::vector<std::vector<double>> lenses, orientations;
  ASSERT_EQ(cor::FitPTGuiLens(in, 10.0, -20.0, 30.0, lenses, orientations), 0);
  ASSERT_EQ(lenses.size(), 2u);
  ASSERT_EQ(orientations.size(), 2u);
  // Dividing by 360 instead of 180 halves the field of view and converts it to radians in one
  // step.
  const double halfFov = orxrender::ResolveLensFovDegrees(kLensType) * M_PI / 360.0;
  for (int i = 0; i < 2; ++i) {
    const std::vector<double>& l = lenses[i];
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0], 2880.0);
    EXPECT_EQ(l[1], 2880.0);
    // The circle radius is reached at half the field of view, so dividing it by the unit curve
    // there gives the focal length in pixels.
    const double f0 = v.r[i] / LensRadius(1.0, halfFov);
    // R is half the 2880 side and the unit of rho. F is the width divided by the fitted field of
    // view in radians.
    const double R = 1440.0, F = l[0] * 180.0 / (l[2] * M_PI), a = l[3], b = l[4], c = l[5];
    double worst = 0.0;
    // The upper limit is half the image width over f0, turned into degrees, so the curve is
    // compared out to the image edge in steps of 0.1 degree.
    for (double u = 0.0; u < (l[0] * 180.0 / (f0 * M_PI)) * 0.5; u += 0.1) {
      const double t = u * M_PI / 180.0, rho = F * t / R;
      // The linear weight 1 − a − b − c makes the four weights sum to 1, so rho = 1 maps to R
      // whatever the fit returns.
      const double model = R * (a * std::pow(rho, 4) + b * std::pow(rho, 3) + c * rho * rho + (1 - a - b - c) * rho);
      worst = std::max(worst, std::fabs(model - LensRadius(f0, t)));
    }
    EXPECT_LT(worst, 0.05) << i;
    // The shift is measured from the centre of the lens's own half: 0 for lens 0 and 1450 − 1440 =
    // 10 for lens 1.
    EXPECT_NEAR(l[6], (i == 0 ? 1440.0 : 4330.0 - 2880.0) - 1440.0, 1e-3);
    EXPECT_NEAR(l[7], (i == 0 ? 1435.0 : 1445.0) - 1440.0, 1e-3);
  }
  EXPECT_NEAR(orientations[0][0], 10.0, 1e-3);
  EXPECT_NEAR(orientations[0][1], -20.0, 1e-3);
  EXPECT_NEAR(orientations[0][2], 30.0, 1e-3);
}

TEST(PTGuiLens, Refusals) {
  std::vector<std::vector<double>> lenses, orientations;
  const std::string one = MakeOffset({{1440, 1440, 1400}}, 2880, 2880, kLensType);
  const std::string noFov = MakeOffset({{1440, 1440, 1400}, {4320, 1440, 1400, 180}}, 5760, 2880, 200);
  const std::string v3Text = MakeVersion3Dual(5760, 2880, kLensType);
  const std::string noRadius = MakeOffset({{1440, 1440, 0}, {4320, 1440, 1400, 180}}, 5760, 2880, kLensType);
  // The last text is wrapped in std::string because a braced list in a range-for must deduce a
  // single element type.
  for (const std::string& in : {one, noFov, v3Text, noRadius, std::string("2_1")}) {
    EXPECT_EQ(cor::FitPTGuiLens(in, 0, 0, 0, lenses, orientations), -1) << in;
  }
  // The vectors start empty and pass through all five refusals, so an entry here would mean that a
  // refused input left a partial result.
  EXPECT_TRUE(lenses.empty());
  const std::string path = llog_testing::ScratchTempDir() + "/refused_script.pts";
  // A file left by an earlier run would make the existence check below fail.
  std::filesystem::remove(path);
  EXPECT_EQ(cor::WritePTGuiScript(one, 0, 0, 0, path), -1);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(cor::WritePTGuiScript(Dual5760(), 0, 0, 0, llog_testing::ScratchTempDir() + "/no/such/folder/x.pts"), -1);
}

TEST(PTGuiLens, ScriptLines) {
  const std::string in = Dual5760();
  const std::string path = llog_testing::ScratchTempDir() + "/lens_script.pts";
  ASSERT_EQ(cor::WritePTGuiScript(in, 0, 0, 0, path), 0);
  EXPECT_TRUE(knife::AsidesOf(path).empty());
  const std::vector<std::string> lines = Lines(path);
  // Four fixed head lines, then an "i" and an "o" line for each of the two lenses.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "# script file for ptStitcher created by ptGui");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "p w5760 h2880 f2 v360 u0 n\"JPEG g0 q100\"");
  EXPECT_EQ(lines[3], "m g0 i0");
  std::vector<std::vector<double>> lenses, orientations;
  ASSERT_EQ(cor::FitPTGuiLens(in, 0, 0, 0, lenses, orientations), 0);
  const char* heads[4] = {"i n\"image0.jpg\" w", "o n\"image0.jpg\" w", "i n\"image1.jpg\" w", "o n\"image1.jpg\" w"};
  for (int k = 0; k < 4; ++k) {
    const std::string& line = lines[4 + k];
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    ASSERT_EQ(line.rfind(heads[k], 0), 0u) << line;
    // Only lens 0 has its angles printed as plain zeros, since it takes the three angles passed
    // in; the angles of lens 1 come from the fit.
    if (k < 2) { EXPECT_EQ(line.rfind(std::string(heads[k]) + "2880 h2880 f2 y0 r0 p0 v", 0), 0u) << line; }
    ASSERT_GE(line.size(), 6u);
    EXPECT_EQ(line.substr(line.size() - 6), " g0 t0");
    // Items after the quoted name, each a letter and a number.
    std::istringstream items(line.substr(line.find("\" ") + 2));
    const std::vector<double>& l = lenses[k / 2];
    const std::vector<double>& o = orientations[k / 2];
    const std::vector<std::pair<std::string, double>> expected = {
        {"w", l[0]}, {"h", l[1]}, {"f", 2},    {"y", o[0]}, {"r", o[2]}, {"p", o[1]}, {"v", l[2]},
        {"a", l[3]}, {"b", l[4]}, {"c", l[5]}, {"d", l[6]}, {"e", l[7]}, {"g", 0},    {"t", 0}};
    for (const auto& [key, value] : expected) {
      std::string item;
      ASSERT_TRUE(items >> item) << line;
      EXPECT_EQ(item.substr(0, 1), key) << line;
      // The relative part allows for rounding in the printed digits, about 0.029 for 2880; the
      // small constant keeps the bound above zero when the value is 0.
      EXPECT_NEAR(std::stod(item.substr(1)), value, std::fabs(value) * 1e-5 + 1e-9) << item;
    }
  }
}

TEST(OmniModel, FitReproducesTheLensRadius) {
  // Lens types whose polynomial the odd-power model follows closely.
  for (int type : {18, 35, 45}) {
    const std::string in = MakeOffset(
        {{1440, 1435, 1400, 0.5f, 1.0f, -0.5f}, {4330, 1445, 1395, 179.0f, -1.0f, 0.5f}}, 5760, 2880, type, 2);
    std::string out = "previous";
    ASSERT_EQ(cor::ConvertOffsetToOmniModel(in, out), 0) << type;
    cor::LensOffset before, after;
    ASSERT_EQ(before.SetOffset(in), 0);
    ASSERT_EQ(after.SetOffset(out), 0) << out;
    EXPECT_EQ(after.GetVersion(), 3);
    std::vector<float> f;
    ASSERT_EQ(before.GetFocalLengths(f), 1);
    const double half = orxrender::ResolveLensFovDegrees(type) / 2;
    for (int i = 0; i < 2; ++i) {
      float cx, cy, fx, fy, xi;
      ASSERT_EQ(after.GetIntrinsicsOfLens(cx, cy, fx, fy, xi, i), 1);
      EXPECT_EQ(fx, fy);
      EXPECT_FLOAT_EQ(cx, Read(in).cx[i]);
      std::vector<float> k, q;
      ASSERT_EQ(after.GetDistortionOfLens(k, i), 1);
      ASSERT_EQ(k.size(), 5u);
      EXPECT_EQ(k[3], 0.0f);
      EXPECT_EQ(k[4], 0.0f);
      ASSERT_EQ(before.GetDistortionOfLens(q, i), 1);
      double worst = 0.0;
      for (double u = 0.0; u <= half; u += 0.5) {
        const double t = u * M_PI / 180.0;
        const double r = f[i] * (q[0] * t + q[1] * t * t + q[2] * t * t * t + q[3] * t * t * t * t);
        // Projection of a unit sphere from a point shifted by xi. At t = 90 degrees m is 1/xi, so
        // xi is what keeps m finite there.
        const double m = std::sin(t) / (std::cos(t) + xi);
        const double model = fx * (m + k[0] * std::pow(m, 3) + k[1] * std::pow(m, 5) + k[2] * std::pow(m, 7));
        worst = std::max(worst, std::fabs(model - r));
      }
      EXPECT_LT(worst, 0.5) << type << " lens " << i;
    }
    // Version 3 input comes back unchanged, also as the same string.
    std::string copy;
    EXPECT_EQ(cor::ConvertOffsetToOmniModel(out, copy), 0);
    EXPECT_EQ(copy, out);
    std::string same = out;
    // Input and output are one string here, so the conversion must not overwrite its output before
    // it has finished reading.
    EXPECT_EQ(cor::ConvertOffsetToOmniModel(same, same), 0);
    EXPECT_EQ(same, out);
  }
}

// A refusal leaves the output as it was, unlike the code and crop mode conversions, which copy the
// input into it.
TEST(OmniModel, Refusals) {
  std::string out = "previous";
  const std::string noFov = MakeOffset({{1440, 1440, 1400}, {4320, 1440, 1400, 180}}, 5760, 2880, 200);
  EXPECT_EQ(cor::ConvertOffsetToOmniModel(noFov, out), -1);
  EXPECT_EQ(cor::ConvertOffsetToOmniModel("2_x", out), -1);
  EXPECT_EQ(out, "previous");
}

}  // namespace
