// Conversion codes, crop modes, sizes and two-lens layouts; geometry checked
// against the old lens mask carried through the same map by cv::warpAffine.
#include <gtest/gtest.h>

#include <functional>

#include <opencv2/imgproc.hpp>

#include "LensOffset/LensOffset.h"
#include "LensOffset/OffsetConversions.h"
#include "offset_fixtures.h"

namespace {

using namespace offset_fixtures;

// 3840 × 1920 side-by-side dual offset.
std::string SideBySide() { return MakeOffset({{960, 960, 940, 0, 0, 0}, {2880, 960, 935, 180, 0, 0}}, 3840, 1920); }

// The old mask with each lens half of the dual image mapped by `m` (2×3) into
// the same half of a dual image of per-lens size `size`.
cv::Mat WarpHalves(const cv::Mat& mask, const cv::Mat& m, cv::Size size) {
  // The full image is allocated first because the loop writes through views into it.
  cv::Mat out = cv::Mat::zeros(size.height, 2 * size.width, CV_8UC1);
  const int half = mask.cols / 2;
  for (int i = 0; i < 2; ++i) {
    // This header shares memory with out. warpAffine keeps that memory because size and type
    // already match; a different size would make it allocate a new image, and out would stay
    // black.
    cv::Mat dst = out(cv::Rect(i * size.width, 0, size.width, size.height));
    // Without WARP_INVERSE_MAP, m is read as the map from source to result. Nearest sampling keeps
    // mask values unblended, and pixels from outside the half become 0.
    cv::warpAffine(mask(cv::Rect(i * half, 0, half, mask.rows)), dst, m, size, cv::INTER_NEAREST,
                   cv::BORDER_CONSTANT, 0);
  }
  return out;
}

// The conversions called here return nothing, so a refusal shows only as an output equal to the
// input. Each case runs with a separate output and again in place.
TEST(OffsetConversions, RefusalsCopyTheInput) {
  const std::string dual = SideBySide();
  const std::string one = MakeOffset({{1440, 1440, 1400}}, 2880, 2880);
  const std::string v3 = MakeVersion3Dual(3840, 1920, 10);

  struct Case {
    const char* name;
    std::string in;
    std::function<void(const std::string&, std::string&)> op;
  } cases[] = {
      {"code 28", dual, [](auto& i, auto& o) { cor::ConvertOffsetToLensType(i, o, 28); }},
      {"code -1", dual, [](auto& i, auto& o) { cor::ConvertOffsetToLensType(i, o, -1); }},
      {"crop mode 17", dual, [](auto& i, auto& o) { cor::ConvertOffsetToCropMode(i, o, 17); }},
      {"crop mode -1", dual, [](auto& i, auto& o) { cor::ConvertOffsetToCropMode(i, o, -1); }},
      {"rejected text, code 2", "2_x", [](auto& i, auto& o) { cor::ConvertOffsetToLensType(i, o, 2); }},
      {"rejected text, code 4", "", [](auto& i, auto& o) { cor::ConvertOffsetToLensType(i, o, 4); }},
      {"rejected text, crop mode 0", "1_2_3", [](auto& i, auto& o) { cor::ConvertOffsetToCropMode(i, o, 0); }},
      {"one lens, code 0", one, [](auto& i, auto& o) { cor::ConvertOffsetToLensType(i, o, 0); }},
      {"one lens, code 5", one, [](auto& i, auto& o) { cor::ConvertOffsetToLensType(i, o, 5); }},
      {"version 3, code 2", v3, [](auto& i, auto& o) { cor::ConvertOffsetToLensType(i, o, 2); }},
      {"version 3, stacking", v3, [](auto& i, auto& o) { cor::ConvertOffsetSideBySideToStacked(i, o); }},
      {"one lens, halving", one, [](auto& i, auto& o) { cor::HalveOffsetHeightsAndSwap(i, o); }},
      {"code 8, per-lens images not square", MakeOffset({{960, 720, 700}, {2880, 720, 700}}, 3840, 1440), [](auto& i, auto& o) { cor::ConvertOffsetToLensType(i, o, 8); }},
      {"window aspect", dual,
       [](auto& i, auto& o) { cor::ScaleOffsetToSize(i, o, 1920, 1920, 100, 100, 200, 100, 0, 0); }},
  };
  for (const Case& c : cases) {
    // The starting text differs from every input, so an operation that leaves the output untouched
    // fails as well.
    std::string out = "previous";
    c.op(c.in, out);
    EXPECT_EQ(out, c.in) << c.name;
    std::string same = c.in;
    c.op(same, same);
    EXPECT_EQ(same, c.in) << c.name;
  }
}

// Code 0 scales to a 3840 wide dual image and keeps a 960 high band of its 1920 rows. For 5760 ×
// 2880 the scale is 2/3 and the centre row becomes 1440 · 2/3 − 879.5 = 80.5.
TEST(OffsetConversions, HalfHeightCode) {
  const std::string in = MakeOffset({{1440, 1440, 1400}, {4320, 1440, 1400}}, 5760, 2880);
  std::string out;
  cor::ConvertOffsetToLensType(in, out, 0);
  const View v = Read(out);
  // Both lens entries hold the size of the whole dual image, not of one half.
  EXPECT_EQ(v.w, (std::vector<int>{3840, 3840}));
  EXPECT_EQ(v.h, (std::vector<int>{960, 960}));
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(v.cy[i], 80.5f, 1e-3f);
    EXPECT_NEAR(v.r[i], 1400.0f * 2 / 3, 1e-3f);
  }
  EXPECT_NEAR(v.cx[1], 2880.0f, 1e-3f);
  // Code 1 brings the band back to the full height.
  std::string back;
  // The way back adds 879.5 to the centre row, 80.5 + 879.5 = 960, but keeps the 3840 width, so
  // the original 5760 × 2880 size does not return.
  cor::ConvertOffsetToLensType(out, back, 1);
  const View b = Read(back);
  EXPECT_EQ(b.h[0], 1920);
  EXPECT_NEAR(b.cy[0], 960.0f, 1e-3f);

  // The mask of a 1920 × 960 dual image through x' = 2x, y' = 2y − 879.5.
  const std::string small = MakeOffset({{480, 470, 460}, {1440, 480, 455}}, 1920, 960);
  std::string band;
  cor::ConvertOffsetToLensType(small, band, 0);
  // One map serves both lenses because x is scaled from the left edge of the whole image. Lens 0's
  // centre row goes from 470 to 940 − 879.5 = 60.5.
  const cv::Mat m = (cv::Mat_<double>(2, 3) << 2, 0, 0, 0, 2, -879.5);
  cv::Mat expected;
  cv::warpAffine(MaskOf(small), expected, m, {3840, 960}, cv::INTER_NEAREST);
  // A circle drawn at the new size and a resampled one differ along the rim, so the overlap is
  // bounded instead of asking for equal pixels.
  EXPECT_GE(IoU(MaskOf(band), expected), 0.995);
}

TEST(OffsetConversions, StackingCodesAndLayouts) {
  const std::string in = SideBySide();
  // Each code here stacks the halves and the code after it undoes that. Lens 1 moves from (2880,
  // 960) to (960, 2880): 1920 off x and 1920 onto y.
  for (int code : {2, 12, 14, 20, 25}) {
    std::string stacked;
    cor::ConvertOffsetToLensType(in, stacked, code);
    const View v = Read(stacked);
    EXPECT_EQ(v.w[0], 1920) << code;
    EXPECT_EQ(v.h[1], 3840) << code;
    EXPECT_FLOAT_EQ(v.cx[1], 960.0f) << code;
    EXPECT_FLOAT_EQ(v.cy[1], 2880.0f) << code;
    std::string back;
    cor::ConvertOffsetToLensType(stacked, back, code + 1);
    // The texts are compared whole, so the round trip has to restore every written value exactly
    // and not just the centres.
    EXPECT_EQ(back, in) << code;
  }
  std::string stacked, back;
  cor::ConvertOffsetSideBySideToStacked(in, stacked);
  cor::ConvertOffsetStackedToSideBySide(stacked, back);
  EXPECT_EQ(back, in);
  std::string code2;
  cor::ConvertOffsetToLensType(in, code2, 2);
  EXPECT_EQ(stacked, code2);

  // Mask: the right half moves under the left half.
  const cv::Mat before = MaskOf(in), after = MaskOf(stacked);
  cv::Mat expected = cv::Mat::zeros(3840, 1920, CV_8UC1);
  // No scaling or shift is involved; the warp only copies each square half to its new place
  // through a view into expected.
  const cv::Mat identity = (cv::Mat_<double>(2, 3) << 1, 0, 0, 0, 1, 0);
  for (int i = 0; i < 2; ++i) {
    cv::Mat dst = expected(cv::Rect(0, i * 1920, 1920, 1920));
    cv::warpAffine(before(cv::Rect(i * 1920, 0, 1920, 1920)), dst, identity, dst.size(), cv::INTER_NEAREST);
  }
  EXPECT_GE(IoU(after, expected), 0.995);
}

// The two calls are not inverses. Halving turns 3840 × 1920 into a 960 × 3840 entry, and doubling
// then takes the 3840 height to 7680 and swaps again, which ends at 7680 × 960.
TEST(OffsetConversions, HalvingAndDoublingSwapSizes) {
  const std::string in = SideBySide();
  std::string halved, doubled;
  cor::HalveOffsetHeightsAndSwap(in, halved);
  const View v = Read(halved);
  EXPECT_EQ(v.w[0], 960);
  EXPECT_EQ(v.h[0], 3840);
  // Only the size entries are swapped, while centres stay in x and y. The centre row loses the
  // 879.5 band offset, 960 − 879.5 = 80.5, and lens 1 keeps x = 2880.
  EXPECT_NEAR(v.cy[0], 960.0f + 80.5f - 960.0f, 1e-3f);
  EXPECT_FLOAT_EQ(v.cx[1], 2880.0f);
  cor::DoubleOffsetHeightsAndSwap(halved, doubled);
  const View d = Read(doubled);
  EXPECT_EQ(d.w[0], 7680);
  EXPECT_EQ(d.h[0], 960);
}

TEST(OffsetConversions, LensGuardsChangeOnlyRadiiAndTypes) {
  const std::string in = SideBySide();
  const View a = Read(in);
  // Each row pairs a code with its radius factor and the lens type it writes. Code 4 takes radius
  // 940 to 940 · 1.016 = 955.04 and type 10 to 17.
  const struct {
    int code;
    double factor;
    int type;
  } guards[] = {{4, 1.016, 17},    {5, 0.907, 27},    {6, 1.025, 24},      {7, 0.995, 29},
                {22, 1.0048, 38}, {23, 0.90933, 39}, {24, 1.034982, 40}, {27, 0.980387, 42}};
  for (const auto& g : guards) {
    std::string out;
    cor::ConvertOffsetToLensType(in, out, g.code);
    const View b = Read(out);
    EXPECT_EQ(b.types, (std::vector<int>{g.type, g.type})) << g.code;
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(b.r[i], a.r[i] * g.factor, 2e-3) << g.code;
    // Exact comparison is meant here: these codes must pass centres, sizes, angles and camera type
    // through without any arithmetic that could round them.
    EXPECT_EQ(b.cx, a.cx);
    EXPECT_EQ(b.cy, a.cy);
    EXPECT_EQ(b.w, a.w);
    EXPECT_EQ(b.h, a.h);
    EXPECT_EQ(b.roll, a.roll);
    EXPECT_EQ(b.pitch, a.pitch);
    EXPECT_EQ(b.yaw, a.yaw);
    EXPECT_EQ(b.cameraType, a.cameraType);
  }
}

TEST(OffsetConversions, ScaleToSizeMatchesWarpedMask) {
  // Dual 3040 × 1520 offset; per lens 1520 × 1520, a 1400 window shifted by
  // (10, −6) and scaled to 1000.
  const std::string in = MakeOffset({{760, 770, 690}, {2280, 750, 700}}, 3040, 1520);
  std::string out;
  cor::ScaleOffsetToSize(in, out, 1520, 1520, 1400, 1400, 1000, 1000, 10.0f, -6.0f);
  const double t = 1000.0 / 1400.0;
  // The centred window starts at (1520 − 1400) / 2 = 60, and the shift is subtracted from that,
  // giving 50 in x and 66 in y. Lens 0's centre (760, 770) lands at about (507.14, 502.86).
  const cv::Mat m = (cv::Mat_<double>(2, 3) << t, 0, -t * (60 - 10), 0, t, -t * (60 + 6));
  EXPECT_GE(IoU(MaskOf(out), WarpHalves(MaskOf(in), m, {1000, 1000})), 0.995);
  // The written width covers both lenses, twice the 1000 target.
  EXPECT_EQ(Read(out).w[0], 2000);

  // Per-lens shifts: a shorter list pads with 0.
  std::string perLens;
  // Lens 1 gets x shift 0 from the padding and y shift 4; the third y value has no lens and is
  // ignored. Against the common shift (10, −6) its centre moves by −10t in x and +10t in y.
  cor::ScaleOffsetToSizePerLens(in, perLens, 1520, 1520, 1400, 1400, 1000, 1000, {10.0f}, {-6.0f, 4.0f, 9.0f});
  const View p = Read(perLens), s = Read(out);
  EXPECT_FLOAT_EQ(p.cx[0], s.cx[0]);
  EXPECT_NEAR(p.cx[1], s.cx[1] - 10 * t, 1e-3);
  EXPECT_NEAR(p.cy[1], s.cy[1] + 10 * t, 1e-3);
}

TEST(OffsetConversions, RecropCodesAndOddWidths) {
  // 3041 wide: per lens 1520, written back as twice the target width.
  const std::string in = MakeOffset({{760, 760, 740}, {2281, 760, 740}}, 3041, 1520);
  std::string out;
  // Each lens loses (1520 − 1504) / 2 = 8 pixels per side. Lens 1 tells cropping from scaling:
  // 2281 − 1520 − 8 = 753, while 761 · 1504 / 1520 would give about 752.99, outside the tolerance.
  cor::ConvertOffsetToLensType(in, out, 8);
  const View v = Read(out);
  EXPECT_EQ(v.w[0], 3008);
  EXPECT_EQ(v.h[0], 1504);
  EXPECT_NEAR(v.cx[0], 752.0f, 1e-3f);
  EXPECT_NEAR(v.cx[1], 1504.0f + 753.0f, 1e-3f);
  std::string code16;
  cor::ConvertOffsetToLensType(in, code16, 16);
  EXPECT_EQ(code16, out);
}

TEST(OffsetConversions, Version3KeepsXi) {
  cor::LensOffset r;
  r.SetVersion(3);
  r.SetLensCount(1);
  r.SetLensTypes({10});
  r.SetImageSizes({4000}, {3000});
  r.SetIntrinsics({2010}, {1490}, {1100}, {1120}, {0.75f});
  r.SetEulerAngles({0}, {0}, {0});
  r.SetAuxVectors({cv::Vec3f()});
  r.SetDistortions({{0.1f, 0, 0, 0, 0}});
  std::string in, out;
  ASSERT_EQ(r.GetOffset(in), 1);
  cor::ConvertOffsetToCropMode(in, out, 8);  // 4000×3000 → 3840×2880 window → 1920×1440, shift 4
  cor::LensOffset o;
  ASSERT_EQ(o.SetOffset(out), 0);
  float cx, cy, fx, fy, xi;
  ASSERT_EQ(o.GetIntrinsicsOfLens(cx, cy, fx, fy, xi, 0), 1);
  // Halving the image halves the focal lengths and centres, but xi is a ratio and has to come
  // through unchanged.
  EXPECT_FLOAT_EQ(xi, 0.75f);
  EXPECT_NEAR(fx, 550.0f, 1e-3f);
  EXPECT_NEAR(fy, 560.0f, 1e-3f);
  // The window starts at (4000 − 3840) / 2 − 4 = 76, so the centre becomes (2010 − 76) / 2 = 967.
  // In y it is (1490 − 60) / 2 = 715.
  EXPECT_NEAR(cx, (2010.0f - (80 - 4)) * 0.5f, 1e-3f);
  EXPECT_NEAR(cy, (1490.0f - 60) * 0.5f, 1e-3f);
  // Crop mode 9 restores the 4000 × 3000 mode.
  std::string back;
  // The inverse doubles and adds the window start back, 967 · 2 + 76 = 2010. Two float conversions
  // add up, hence the wider tolerance.
  cor::ConvertOffsetToCropMode(out, back, 9);
  ASSERT_EQ(o.SetOffset(back), 0);
  ASSERT_EQ(o.GetIntrinsicsOfLens(cx, cy, fx, fy, xi, 0), 1);
  EXPECT_NEAR(cx, 2010.0f, 1e-2f);
  EXPECT_NEAR(fx, 1100.0f, 1e-2f);
}

TEST(OffsetConversions, CropModeMatchesWarpedMask) {
  // Six lenses of 4000 × 3000, crop mode 6: 3840 × 2880 window, shifts
  // (4, −4, 4, −4, 4, −4), scaled to 3200 × 2400.
  std::vector<Lens> lenses;
  // Centres differ from lens to lens, so a shift applied to the wrong lens changes the expected
  // value.
  for (int i = 0; i < 6; ++i) lenses.push_back({1990.0f + 4 * i, 1500.0f - 3 * i, 1300});
  const std::string in = MakeOffset(lenses, 4000, 3000, 10, 0);
  std::string out;
  cor::ConvertOffsetToCropMode(in, out, 6);
  const View v = Read(out);
  const double t = 3200.0 / 3840.0;
  for (int i = 0; i < 6; ++i) {
    // Even lenses start their window at 76 and odd ones at 84: lens 0 goes to (1990 − 76) · 5/6 =
    // 1595, lens 1 to (1994 − 84) · 5/6 ≈ 1591.67.
    const double shift = i % 2 == 0 ? 4 : -4;
    EXPECT_NEAR(v.cx[i], t * (lenses[i].cx - (80 - shift)), 1e-2) << i;
    EXPECT_NEAR(v.cy[i], t * (lenses[i].cy - 60), 1e-2) << i;
    // With six lenses the size entry is that of a single image, so the target width is not doubled
    // as it is for a dual text.
    EXPECT_EQ(v.w[i], 3200);
  }
  // The mask of a one-lens offset against the same window and scale.
  const std::string one = MakeOffset({{2000, 1500, 1300}}, 4000, 3000);
  std::string oneOut;
  cor::ConvertOffsetToCropMode(one, oneOut, 6);
  // A single lens takes the shift of lens 0, so its window starts at 80 − 4 = 76.
  const cv::Mat m = (cv::Mat_<double>(2, 3) << t, 0, -t * 76, 0, t, -t * 60);
  cv::Mat expected;
  cv::warpAffine(MaskOf(one), expected, m, {3200, 2400}, cv::INTER_NEAREST);
  EXPECT_GE(IoU(MaskOf(oneOut), expected), 0.995);
}

TEST(OffsetConversions, ExtractLens) {
  const std::string one = MakeOffset({{1440, 1440, 1400}}, 2880, 2880);
  const std::string dual = MakeOffset({{1440, 1440, 1400}, {4330, 1450, 1390, 180, 1, 2}}, 5760, 2880, 41, 3);
  std::string out = "previous";
  // A one-lens text is returned as it is with success, even for an index that is out of range.
  EXPECT_EQ(cor::ExtractLensOffset(one, out, 5), 0);
  EXPECT_EQ(out, one);
  // Just past the last lens and just below the first. The call returns −1 and also replaces the
  // output with the input text.
  for (int index : {2, -1}) {
    out = "previous";
    EXPECT_EQ(cor::ExtractLensOffset(dual, out, index), -1) << index;
    EXPECT_EQ(out, dual);
  }
  EXPECT_EQ(cor::ExtractLensOffset("2_1_2", out, 0), -1);
  EXPECT_EQ(out, "2_1_2");

  // The result is a single 2880 × 2880 image, so the centre of lens 1 is taken relative to its own
  // half: 4330 − 2880 = 1450.
  ASSERT_EQ(cor::ExtractLensOffset(dual, out, 1), 0);
  const View v = Read(out);
  EXPECT_EQ(v.count, 1);
  EXPECT_EQ(v.w[0], 2880);
  EXPECT_EQ(v.h[0], 2880);
  EXPECT_FLOAT_EQ(v.cx[0], 1450.0f);
  EXPECT_FLOAT_EQ(v.r[0], 1390.0f);
  EXPECT_FLOAT_EQ(v.roll[0], 180.0f);
  EXPECT_EQ(v.types[0], 41);
  EXPECT_EQ(v.cameraType, 1);  // lens type 41: the lens index
  ASSERT_EQ(cor::ExtractLensOffset(dual, out, 0), 0);
  EXPECT_EQ(Read(out).cameraType, 0);
  const std::string other = MakeOffset({{1440, 1440, 1400}, {4330, 1450, 1390}}, 5760, 2880, 10, 3);
  ASSERT_EQ(cor::ExtractLensOffset(other, out, 1), 0);
  // Other lens types keep the camera type of the dual text, here 3.
  EXPECT_EQ(Read(out).cameraType, 3);
}

}  // namespace
