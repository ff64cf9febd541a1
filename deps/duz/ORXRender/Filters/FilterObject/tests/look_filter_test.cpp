// The looks against their formulas, evaluated here in double precision on
// images that the test writes itself (smooth random curves and blend maps,
// radial vignettes), over a ramp-and-noise input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "Filters/FilterObject/FilterObjectFactory.h"
#include "Filters/FilterObject/LookFilters.h"
#include "filter_test_kit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;
using V3 = cv::Vec3d;

constexpr int kW = 65;  // odd: one pixel sits exactly at the centre
// The centre pixel is (32, 24): 32.5 / 65 and 24.5 / 49 are both 0.5, which makes centreDistance
// exactly 0 there.
constexpr int kH = 49;

V3 rgb(const cv::Vec4d& v) { return {v[0], v[1], v[2]}; }
double dot(const V3& a, const V3& b) { return a.dot(b); }
// Clamps the position between a and b, then eases it; a and b must differ. For the range 0..1.25,
// x = 0.625 gives t = 0.5 and returns 0.5.
double smoothstep(double a, double b, double x) {
  const double t = std::min(1.0, std::max(0.0, (x - a) / (b - a)));
  return t * t * (3.0 - 2.0 * t);
}
V3 mix(const V3& a, const V3& b, double t) { return a + (b - a) * t; }
// Each argument is the row that makes one output channel, not a column. Results may leave 0..1; a
// following lookup clamps them to the image edge.
V3 rowMatrix(const V3& r0, const V3& r1, const V3& r2, const V3& c) { return {dot(r0, c), dot(r1, c), dot(r2, c)}; }

// The squared distance, without a root: 0 at the centre, 1 at the middle of an edge and close to 2
// in a corner. The corner pixels of the 65 x 49 image get about 1.93.
double centreDistance(double u, double v) {
  const double x = 2 * u - 1, y = 2 * v - 1;
  return x * x + y * y;
}
// Treats the image as tone curves: each colour channel selects the column, its r value selects the
// row, and the result is taken from the same channel of that texel.
V3 rowLookup(const Sampled& t, const V3& c, double r0, double r1, double r2) {
  return {t.At(c[0], r0)[0], t.At(c[1], r1)[1], t.At(c[2], r2)[2]};
}
// The rows are the centres of a three-row image, (i + 0.5) / 3, so each channel has its own curve.
// On the taller test images they are merely three separate heights.
V3 threeRow(const Sampled& t, const V3& c) { return rowLookup(t, c, 0.16666, 0.5, 0.83333); }
V3 middleRow(const Sampled& t, const V3& c) { return rowLookup(t, c, 0.5, 0.5, 0.5); }
// The axes are the other way round than in rowLookup: the map value m selects the column and the
// colour selects the row.
V3 softLight(const Sampled& s, const V3& c, const V3& m) {
  return {s.At(m[0], c[0])[0], s.At(m[1], c[1])[1], s.At(m[2], c[2])[2]};
}
// One distance serves as the column for all three channels; beyond 1 it stays on the last column.
V3 vignette(const Sampled& t, const V3& c, double d) { return softLight(t, c, {d, d, d}); }

const V3 kW3(0.3, 0.59, 0.11);

// The look's output colour from its images (slot 1 first), the input colour
// and the fragment position.
using Formula = std::function<V3(const std::vector<Sampled>& im, const V3& c, double u, double v)>;

// Keyed by program name, not by filter name, so looks that share a program share a formula. Index
// 0 of the images is slot 1. A new program needs an entry here, or the lookup with at() in the
// test throws.
std::map<std::string, Formula> formulas() {
  std::map<std::string, Formula> f;
  f["ThreeChannelLookupProgram"] = [](auto& im, const V3& c, double, double) { return threeRow(im[0], c); };
  f["LordKelvinProgram"] = [](auto& im, const V3& c, double, double) { return middleRow(im[0], c); };
  f["InkwellProgram"] = [](auto& im, const V3& c, double, double) {
    // This grey uses weights of its own instead of kW3, and just the red channel of one row is
    // read, so the output is neutral.
    const double k = im[0].At(dot(V3(0.3, 0.6, 0.1), c), 0.16666)[0];
    return V3(k, k, k);
  };
  f["LookupVignetteProgram"] = [](auto& im, const V3& c, double u, double v) {
    return vignette(im[1], threeRow(im[0], c), centreDistance(u, v));
  };
  f["BOLookupProgram"] = [](auto& im, const V3& c, double u, double v) {
    // The first image is sampled at the pixel's position and acts as a per-pixel map into the
    // second; the curves come last.
    return threeRow(im[2], softLight(im[1], c, rgb(im[0].At(u, v))));
  };
  f["ValenciaProgram"] = [](auto& im, const V3& c0, double, double) {
    V3 c = rowLookup(im[0], c0, 0.1666666, 0.5, 0.8333333);
    c = rowMatrix({1.1402, -0.1174, -0.0228}, {-0.0598, 1.0826, -0.0228}, {-0.061, -0.1186, 1.1772}, c);
    // The luminance is taken after the matrix, from colours that can lie slightly outside 0..1, so
    // its place in the order matters.
    const double l = dot(kW3, c);
    return softLight(im[1], c, {l, l, l});
  };
  f["SutroProgram"] = [](auto& im, const V3& c0, double u, double v) {
    V3 c = vignette(im[0], c0, centreDistance(u, v));
    const double m = dot(kW3, c) - 0.03058;
    // Moves the colour 32 % towards a slightly darkened grey with extra red. White has m = 0.96942
    // and becomes about (1.023, 0.990, 0.990).
    c = c + (V3(0.1019 + m, m, m) - c) * 0.32;
    c = softLight(im[2], c, rgb(im[1].At(u, v)));
    return threeRow(im[3], c);
  };
  f["ToasterProgram"] = [](auto& im, const V3& c0, double u, double v) {
    V3 c = softLight(im[1], c0, rgb(im[0].At(u, v)));
    c = rowLookup(im[2], c, 0.16666, 0.5, 0.833333);
    // The vignette sits between two curve lookups; moving it past either one would change the
    // result, since the curves are not linear.
    c = vignette(im[3], c, centreDistance(u, v));
    return rowLookup(im[4], c, 0.16666, 0.5, 0.833333);
  };
  f["BrannanProgram"] = [](auto& im, const V3& c0, double u, double v) {
    V3 c = middleRow(im[0], c0);
    const V3 m = rowMatrix({1.10515, -0.08805, -0.0171}, {-0.04485, 1.06195, -0.0171}, {-0.046, -0.0892, 1.1329}, c);
    const V3 s = middleRow(im[1], m);
    // At the centre t is 0 and the curve result s is used alone; from d = 1 outwards t is 1 and
    // the matrix colour m passes through without that curve.
    const double t = smoothstep(0, 1, centreDistance(u, v));
    c = s + (m - s) * t;
    c = middleRow(im[2], c);
    const double l = dot(kW3, c);
    // The luminance picks a column of the fourth image, and that colour is averaged with the
    // current one before the last curve.
    c = rgb(im[3].At(l, 0.5)) * 0.5 + c * 0.5;
    return middleRow(im[4], c);
  };
  f["EarlyBirdProgram"] = [](auto& im, const V3& c0, double u, double v) {
    V3 c = middleRow(im[0], c0);
    const V3 o = rgb(im[1].At(dot(kW3, c), 0.5));
    c = rowMatrix({1.2103, -0.1761, -0.0342}, {-0.0897, 1.1239, -0.0342}, {-0.091, -0.1774, 1.2658},
                  c * 0.5 + o * 0.5);
    // The blue value is kept here, after the matrix and before the vignette, because both later
    // lookups use it as their row for all channels.
    const double y0 = c[2];
    const double d = centreDistance(u, v);
    c = vignette(im[2], c, d);
    // The weight of the unmapped colour grows outwards: 0 at the centre, and at d = 1 the input 1
    // / 1.65 = 0.606 gives about 0.48.
    const double t = smoothstep(0, 1.25, std::pow(d, 1.35) / 1.65);
    const V3 s = rowLookup(im[3], c, y0, y0, y0);
    c = s + (c - s) * t;
    return rowLookup(im[4], c, y0, y0, y0);
  };
  f["HefeProgram"] = [](auto& im, const V3& c0, double u, double v) {
    // The curves are applied first; the fourth image, read at the pixel's position, then selects
    // the columns in the third.
    return softLight(im[2], threeRow(im[0], c0), rgb(im[3].At(u, v)));
  };
  return f;
}

// The beautify constants: hue exponent, channel exponent, soft mix,
// saturation mix.
struct BeautifyLevel {
  const char* filter;
  // Exponents below 1 raise values under 1: a hue of 0.5 stays 0.5 at level 1 but becomes about
  // 0.80 with the 0.33 of level 5, which strengthens the brightening mixes.
  double p, gamma, m, k;
};
const BeautifyLevel kBeautify[] = {
    {"BeautifyLevel1Filter", 1.0, 1.0, 0.15, 0.15}, {"BeautifyLevel2Filter", 0.8, 0.9, 0.2, 0.2},
    {"BeautifyLevel3Filter", 0.6, 0.8, 0.25, 0.25}, {"BeautifyLevel4Filter", 0.4, 0.7, 0.38, 0.3},
    {"BeautifyLevel5Filter", 0.33, 0.63, 0.4, 0.35},
};

// The smoothing after the high pass h.
V3 beautifyTail(const V3& c, double h, const BeautifyLevel& level) {
  double a = 1.03;
  // Pushes the colour 3 % away from h: with h = 0.5, a channel of 0.8 becomes 0.824 - 0.015 =
  // 0.809, while 0.5 stays put.
  V3 s = c * a - V3::all(h * (a - 1));
  const double hue = dot(V3(0.299, 0.587, 0.114), s);
  // The hue can fall below zero, for example to -0.03 for black with h = 1, and pow of a negative
  // base with a fractional exponent is NaN, hence the max.
  const double p = std::pow(std::max(hue, 0.0), level.p);
  a = 1 + 0.1 * p;
  // Starts again from c, not from the s above; the first s served only to find p. The push is now
  // between 0 and about 10 %, stronger for brighter colours.
  s = c * a - V3::all(h * (a - 1));
  V3 screen, lighten, soft;
  for (int i = 0; i < 3; i++) {
    s[i] = std::min(1.0, std::max(0.0, std::pow(std::max(s[i], 0.0), level.gamma)));
    // The three blends of the adjusted and the input colour. For c = s = 0.5 they give 0.75 for
    // screen and 0.5 for both lighten and soft.
    screen[i] = 1 - (1 - s[i]) * (1 - c[i]);
    lighten[i] = std::max(s[i], c[i]);
    soft[i] = 2 * c[i] * s[i] + c[i] * c[i] - 2 * c[i] * c[i] * s[i];
  }
  // Each mix starts from the result of the one before, so their order counts. A black colour with
  // h = 0.5 has p = 0 and skips the first two.
  V3 out = mix(c, screen, p);
  out = mix(out, lighten, p);
  out = mix(out, soft, level.m);
  const V3 q = rowMatrix({1.1102, -0.0598, -0.061}, {-0.0774, 1.0826, -0.1186}, {-0.0228, -0.0228, 1.1772}, out);
  return mix(out, q, level.k);
}

V3 beautify(const Sampled& input, double u, double v, const BeautifyLevel& level) {
  // The sample step is two pixels of a fixed 720 x 1280 picture, whatever the input size. On the
  // 65-pixel-wide input an offset of 10 is only about 1.8 pixels, so the samples fall between
  // texels and need the bilinear sampler.
  const double sx = 2.0 / 720.0, sy = 2.0 / 1280.0;
  auto g = [&](double i, double j) { return input.At(u + i * sx, v + j * sy)[1]; };
  const double ringA[12][2] = {{0, -10}, {5, -8}, {8, -5}, {10, 0}, {8, 5}, {5, 8},
                               {0, 10},  {-5, 8}, {-8, 5}, {-10, 0}, {-8, -5}, {-5, -8}};
  const double ringB[8][2] = {{0, -6}, {-4, -4}, {-6, 0}, {-4, 4}, {0, 6}, {4, 4}, {6, 0}, {4, -4}};
  // The weights add up to 22 + 12 x 1 + 8 x 2 = 50, the divisor below, so a flat area blurs to
  // itself. Only green is blurred.
  double sum = 22 * g(0, 0);
  for (const auto& o : ringA) sum += g(o[0], o[1]);
  for (const auto& o : ringB) sum += 2 * g(o[0], o[1]);
  const V3 c = rgb(input.At(u, v));
  double h = c[1] - sum / 50 + 0.5;
  // Each step drives h away from 0.5 towards 0 or 1: 0.6 goes through 0.68, 0.795, 0.916 and 0.986
  // to nearly 1. Exactly 0.5 does not move.
  for (int i = 0; i < 5; i++) h = h <= 0.5 ? 2 * h * h : 1 - 2 * (1 - h) * (1 - h);
  return beautifyTail(c, h, level);
}

// Evaluates a per-pixel formula at the pixel centres (alpha 1).
cv::Mat evaluate(int w, int h, const std::function<V3(double u, double v)>& at) {
  cv::Mat out(h, w, CV_64FC4);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const V3 c = at((x + 0.5) / w, (y + 0.5) / h);
      // Clamps as an 8-bit target does when the GPU writes to it, so overshooting formulas remain
      // comparable.
      out.at<cv::Vec4d>(y, x) = cv::Vec4d(std::min(1.0, std::max(0.0, c[0])), std::min(1.0, std::max(0.0, c[1])),
                                          std::min(1.0, std::max(0.0, c[2])), 1.0);
    }
  }
  return ToRgba8(out);
}

// A radial vignette for x = the centre distance, y = the value: darker
// outwards, a different fall-off per channel.
cv::Mat radialVignette(unsigned seed) {
  cv::Mat out(32, 64, CV_8UC4);
  for (int y = 0; y < out.rows; y++) {
    for (int x = 0; x < out.cols; x++) {
      const double d = (x + 0.5) / out.cols, value = (y + 0.5) / out.rows;
      cv::Vec4b& px = out.at<cv::Vec4b>(y, x);
      for (int c = 0; c < 3; c++) {
        // The fall-off is at most 0.3 + 0.2 + 0.1 = 0.6, so the factor below stays positive and
        // the cast to a byte cannot wrap.
        const double fall = 0.3 + 0.1 * c + 0.05 * (seed % 3);
        px[c] = uint8_t(std::lround(255.0 * value * (1.0 - fall * d * d)));
      }
      px[3] = 255;
    }
  }
  return out;
}

bool isVignette(const std::string& name) {
  // Leaving out the first letter matches both "vignette" and "Vignette"; the one file named here
  // is a vignette without the word in its name.
  return name.find("ignette") != std::string::npos || name == "toasterOverlayMapWarm.png";
}

class LookFilterTest : public FilterTest {
 protected:
  // The look's images, written under its file names: vignettes radial,
  // everything else smooth random images of differing sizes.
  std::vector<Sampled> writeImages(const std::vector<std::string>& names, unsigned seed) {
    std::vector<Sampled> images;
    for (size_t i = 0; i < names.size(); i++) {
      const unsigned s = seed * 31 + unsigned(i);
      // Size and seed both change with the slot, so a filter that binds two images in the wrong
      // order gives a visibly different picture.
      const cv::Mat image = isVignette(names[i]) ? radialVignette(s) : SmoothImage(96 + 16 * int(i), 64 + 8 * int(i), s, 0.25);
      images.push_back(WriteAsset(names[i], image));
    }
    return images;
  }
};

struct ImageLookCase {
  const char* filter;
  const char* program;
  std::vector<std::string> images;
};

std::vector<ImageLookCase> imageLooks() {
  std::vector<ImageLookCase> cases;
// The look list expands this once per look. The class name turned into text is also the name given
// to the factory, so a look added to the list is tested without further changes here.
#define ORXRENDER_TEST_LOOK_CASE(CLASS, NAME, TAG, PROGRAM, ...) \
  cases.push_back({#CLASS, #PROGRAM, CLASS::ImageNames()});
  ORXRENDER_IMAGE_LOOKS(ORXRENDER_TEST_LOOK_CASE)
#undef ORXRENDER_TEST_LOOK_CASE
  return cases;
}

TEST_F(LookFilterTest, EveryImageLookEqualsItsFormula) {
  const auto table = formulas();
  const cv::Mat input = RampAndNoise(kW, kH, 7);
  const Sampled in(input);
  unsigned seed = 1;
  for (const ImageLookCase& c : imageLooks()) {
    SCOPED_TRACE(c.filter);
    // The files must exist before the filter renders. The samplers come back in slot order, as the
    // formula expects them.
    const std::vector<Sampled> images = writeImages(c.images, seed++);
    auto filter = FilterObjectFactory::CreateByName(c.filter);
    // Ends the whole test, not just this look, because the pointer is dereferenced next.
    ASSERT_TRUE(filter);
    const cv::Mat gpu = RunFilter(*filter, input);
    const Formula& formula = table.at(c.program);
    const cv::Mat expected =
        evaluate(kW, kH, [&](double u, double v) { return formula(images, rgb(in.At(u, v)), u, v); });
    // Alpha is compared too: the input's alpha is noise while evaluate expects 1, so a look that
    // passed alpha through would fail.
    EXPECT_LE(MaxLevelDifference(gpu, expected, true), 2.0);
  }
}

TEST_F(LookFilterTest, BeautifyLevelsEqualTheirFormula) {
  const cv::Mat input = RampAndNoise(kW, kH, 11);
  const Sampled in(input);
  for (const BeautifyLevel& level : kBeautify) {
    SCOPED_TRACE(level.filter);
    auto filter = FilterObjectFactory::CreateByName(level.filter);
    ASSERT_TRUE(filter);
    const cv::Mat gpu = RunFilter(*filter, input);
    // The formula reads the same input through the sampler, whose edge clamping covers blur
    // samples that fall outside the picture.
    const cv::Mat expected = evaluate(kW, kH, [&](double u, double v) { return beautify(in, u, v, level); });
    EXPECT_LE(MaxLevelDifference(gpu, expected, true), 2.0);
  }
}

// On a constant colour the blur equals the colour, the high pass is 0.5 and
// stays 0.5 through the five steps: the rest is a closed form of the colour.
TEST_F(LookFilterTest, BeautifyOnAConstantColourGivesItsClosedForm) {
  // The last colour has alpha 10 and still has to come out opaque.
  const cv::Vec4b colours[] = {{200, 150, 120, 255}, {90, 60, 40, 255}, {250, 240, 230, 255}, {128, 128, 128, 10}};
  for (const BeautifyLevel& level : kBeautify) {
    for (const cv::Vec4b& colour : colours) {
      SCOPED_TRACE(std::string(level.filter) + " " + std::to_string(colour[0]));
      auto filter = FilterObjectFactory::CreateByName(level.filter);
      const cv::Mat gpu = RunFilter(*filter, Constant(16, 16, colour));
      const V3 c(colour[0] / 255.0, colour[1] / 255.0, colour[2] / 255.0);
      const V3 o = beautifyTail(c, 0.5, level);
      const cv::Mat expected = evaluate(16, 16, [&](double, double) { return o; });
      EXPECT_LE(MaxLevelDifference(gpu, expected, true), 1.0);
    }
  }
}

TEST_F(LookFilterTest, OriginCopiesExactlyAlphaIncluded) {
  const cv::Mat input = RampAndNoise(kW, kH, 3);
  OriginFilter filter;
  // No tolerance: PictureTarget relies on this filter to put a picture into a target unchanged.
  EXPECT_EQ(MaxLevelDifference(RunFilter(filter, input), input, true), 0.0);
}

TEST_F(LookFilterTest, GreyKeepsItsValueThroughGrayScale) {
  GrayScaleFilter filter;
  // The weights sum to 1, so a grey must come back at exactly its own level, including both ends
  // of the range. Alpha 40 has to become 255.
  for (int level : {0, 1, 77, 128, 200, 254, 255}) {
    const cv::Mat input = Constant(8, 8, cv::Vec4b(uint8_t(level), uint8_t(level), uint8_t(level), 40));
    EXPECT_EQ(MaxLevelDifference(RunFilter(filter, input), Constant(8, 8, cv::Vec4b(uint8_t(level), uint8_t(level),
                                                                                       uint8_t(level), 255)),
                                 true),
              0.0)
        << level;
  }
  // Colours follow the weights (0.2125, 0.7154, 0.0721).
  const cv::Mat out = RunFilter(filter, Constant(4, 4, cv::Vec4b(255, 0, 0, 255)));
  // Pure red gives 0.2125 x 255 = 54.19, stored as 54 in each colour channel.
  EXPECT_EQ(out.at<cv::Vec4b>(0, 0), cv::Vec4b(54, 54, 54, 255));
}

// The centre pixel reads the vignette's first column (d = 0); the corners
// read beyond x = 1 (d near 2), clamped to the last column.
TEST_F(LookFilterTest, CentreDistanceIsZeroAtTheCentreAndClampsTowardsTheCorners) {
  // Three equal rows holding level x in column x make every channel's curve the identity, so only
  // the vignette can change the colour.
  cv::Mat identity(3, 256, CV_8UC4);
  for (int x = 0; x < 256; x++) {
    for (int y = 0; y < 3; y++) identity.at<cv::Vec4b>(y, x) = cv::Vec4b(uint8_t(x), uint8_t(x), uint8_t(x), 255);
  }
  WriteAsset("waldenMap.png", identity);
  // Value kept at x = 0, halved in the last column.
  cv::Mat vig(256, 64, CV_8UC4);
  for (int y = 0; y < 256; y++) {
    for (int x = 0; x < 64; x++) {
      // Halving just the last column shows whether the lookup really gets there: a corner distance
      // of about 1.93 must clamp to it.
      const uint8_t v = uint8_t(x == 63 ? y / 2 : y);
      vig.at<cv::Vec4b>(y, x) = cv::Vec4b(v, v, v, 255);
    }
  }
  WriteAsset("vignetteMap.png", vig);
  WaldenFilter filter;
  const cv::Mat input = Constant(kW, kH, cv::Vec4b(200, 120, 60, 255));
  const cv::Mat out = RunFilter(filter, input);
  const cv::Vec4b centre = out.at<cv::Vec4b>(kH / 2, kW / 2);
  for (int c = 0; c < 3; c++) EXPECT_NEAR(centre[c], input.at<cv::Vec4b>(0, 0)[c], 1) << c;
  for (const cv::Point corner : {cv::Point(0, 0), cv::Point(kW - 1, 0), cv::Point(0, kH - 1), cv::Point(kW - 1, kH - 1)}) {
    const cv::Vec4b px = out.at<cv::Vec4b>(corner);
    // The input (200, 120, 60) becomes (100, 60, 30) in the corners, give or take one level.
    for (int c = 0; c < 3; c++) EXPECT_NEAR(px[c], input.at<cv::Vec4b>(0, 0)[c] / 2, 1) << c;
  }
}

// With a black vignette the colour entering the blowout and map steps is
// black; the rows of both still come from the blue value before the
// vignette, so the output follows that blue.
TEST_F(LookFilterTest, EarlybirdReadsItsRowsFromTheBlueBeforeTheVignette) {
  std::vector<std::string> names = EarlybirdFilter::ImageNames();
  std::vector<Sampled> images = writeImages(names, 99);
  // Overwrites the file and replaces its sampler together, so the GPU and the formula both see the
  // black vignette.
  images[2] = WriteAsset("vignetteMap.png", Constant(16, 16, cv::Vec4b(0, 0, 0, 255)));
  EarlybirdFilter filter;
  const cv::Mat input = RampAndNoise(kW, kH, 5);
  const Sampled in(input);
  const cv::Mat gpu = RunFilter(filter, input);
  const Formula formula = formulas().at("EarlyBirdProgram");
  const cv::Mat expected =
      evaluate(kW, kH, [&](double u, double v) { return formula(images, rgb(in.At(u, v)), u, v); });
  EXPECT_LE(MaxLevelDifference(gpu, expected, true), 2.0);
  // Rows taken at 0.5 instead would give another picture.
  const cv::Mat wrongRows = evaluate(kW, kH, [&](double u, double v) {
    const double d = centreDistance(u, v);
    const double t = smoothstep(0, 1.25, std::pow(d, 1.35) / 1.65);
    const V3 s = middleRow(images[3], V3(0, 0, 0));
    // A black vignette leaves c = 0, so the mix s + (c - s) * t reduces to s * (1 - t).
    return middleRow(images[4], s * (1 - t));
  });
  // Shows that the check above can tell the two row choices apart; with similar pictures it would
  // pass either way.
  EXPECT_GT(MaxLevelDifference(gpu, wrongRows), 8.0);
}

}  // namespace
}  // namespace orxrender_test
