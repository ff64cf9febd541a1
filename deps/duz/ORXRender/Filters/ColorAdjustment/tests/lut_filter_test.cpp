// The colour-table filters: 3-D tables from .cube files written here, against
// the test's own trilinear interpolation and closed forms; the 2-D tile
// look-up; in-pass recolouring.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "CubeFile.h"
#include "Filters/ColorAdjustment/LookupFilter.h"
#include "Filters/ColorAdjustment/LutFilter.h"
#include "Filters/ColorAdjustment/MissEtikateFilter.h"
#include "Filters/FilterObject/LookFilters.h"
#include "Source/tests/log_lines.h"
#include "filter_test_kit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;
using V3 = cv::Vec3d;
using ColourMap = std::function<V3(const V3&)>;

constexpr int kW = 64;
constexpr int kH = 48;

V3 clamp01(const V3& v) {
  return {std::min(1.0, std::max(0.0, v[0])), std::min(1.0, std::max(0.0, v[1])), std::min(1.0, std::max(0.0, v[2]))};
}

const ColourMap kIdentity = [](const V3& c) { return c; };
// The results stay inside 0 to 1: red reaches 0.1 to 0.9, green 0.05 to 0.95 and blue 0.3 to 0.9.
// clamp01 therefore never bends the map, and interpolating its table gives the closed form back.
// The mixed terms with unequal factors reveal swapped channels.
const ColourMap kAffine = [](const V3& c) {
  return V3(0.1 + 0.7 * c[0] + 0.1 * c[1], 0.05 + 0.2 * c[0] + 0.6 * c[1] + 0.1 * c[2], 0.3 + 0.1 * c[0] + 0.5 * c[2]);
};
// A curved map, so its interpolated table differs from the closed form between lattice points; the
// tests compare it with trilinear only.
const ColourMap kGamma = [](const V3& c) {
  return V3(std::pow(c[0], 0.6), std::pow(c[1], 1.8), std::pow(c[2], 0.8));
};

// The lattice values of a map, red fastest.
std::vector<double> lattice(int n, const ColourMap& map) {
  std::vector<double> v;
  for (int b = 0; b < n; b++) {
    for (int g = 0; g < n; g++) {
      for (int r = 0; r < n; r++) {
        // Dividing by n - 1 puts the first and last lattice points exactly on 0 and 1, so n must
        // be at least 2.
        const V3 o = clamp01(map(V3(r, g, b) / double(n - 1)));
        v.insert(v.end(), {o[0], o[1], o[2]});
      }
    }
  }
  return v;
}

// Trilinear interpolation of an RGB8 table at c (lattice point i = i / (N - 1)).
V3 trilinear(const std::vector<uint8_t>& table, int n, const V3& c) {
  double p[3];
  int i0[3], i1[3];
  for (int k = 0; k < 3; k++) {
    const double x = std::min(1.0, std::max(0.0, c[k])) * (n - 1);
    // The lower index stops at n - 2 so that its neighbour still exists. With n = 17, a channel of
    // 1 gives x = 16, lower index 15 and fraction 1, so all the weight falls on point 16.
    i0[k] = std::min(n - 2, int(std::floor(x)));
    i1[k] = i0[k] + 1;
    p[k] = x - i0[k];
  }
  V3 out(0, 0, 0);
  for (int corner = 0; corner < 8; corner++) {
    const int r = corner & 1 ? i1[0] : i0[0], g = corner & 2 ? i1[1] : i0[1], b = corner & 4 ? i1[2] : i0[2];
    const double w = (corner & 1 ? p[0] : 1 - p[0]) * (corner & 2 ? p[1] : 1 - p[1]) * (corner & 4 ? p[2] : 1 - p[2]);
    // The same order as lattice, three bytes per point. For n = 17, the point (r, g, b) = (1, 2,
    // 3) is number 3 * 289 + 2 * 17 + 1 = 902 and starts at byte 2706.
    const size_t at = (size_t(b) * n * n + size_t(g) * n + size_t(r)) * 3;
    out += V3(table[at], table[at + 1], table[at + 2]) * (w / 255.0);
  }
  return out;
}

// out = (map(c), c.a) x + c (1 - x) per pixel, rounded.
cv::Mat expectedOf(const cv::Mat& input, const std::function<V3(const V3&)>& map, double x) {
  cv::Mat out(input.size(), CV_8UC4);
  for (int y = 0; y < input.rows; y++) {
    for (int i = 0; i < input.cols; i++) {
      const cv::Vec4b px = input.at<cv::Vec4b>(y, i);
      const V3 c(px[0] / 255.0, px[1] / 255.0, px[2] / 255.0);
      const V3 m = clamp01(map(c));
      cv::Vec4b& o = out.at<cv::Vec4b>(y, i);
      // The mix itself is not clamped, so the map and x must keep it inside 0 to 1 or the byte
      // would wrap. kAffine does so even at x = 1.25, where red becomes 0.125 + 0.625 r + 0.125 g,
      // at most 0.875.
      for (int k = 0; k < 3; k++) o[k] = uint8_t(std::lround(255.0 * (m[k] * x + c[k] * (1 - x))));
      o[3] = px[3];
    }
  }
  return out;
}

class LutFilterTest : public FilterTest {
 protected:
  // The file name depends on n alone, so a later call with the same n overwrites the file; the
  // table is read back at once for that reason. The checks are EXPECT because gtest's ASSERT
  // macros need a function that returns void.
  cor_filter::CubeTable writeAndRead(int n, const ColourMap& map) {
    const std::string path = assetDir + "/table_" + std::to_string(n) + ".cube";
    EXPECT_TRUE(cor_filter::WriteCubeFile(path, n, lattice(n, map)));
    cor_filter::CubeTable table;
    std::string error;
    EXPECT_TRUE(cor_filter::ReadCubeFile(path, table, error)) << error;
    EXPECT_EQ(table.size, n);
    return table;
  }
};

TEST_F(LutFilterTest, TablesFromCubeFilesEqualTrilinearInterpolation) {
  const cv::Mat input = RampAndNoise(kW, kH, 3);
  struct Case {
    const char* name;
    ColourMap map;
    bool affine;
  };
  const Case cases[] = {{"identity", kIdentity, true}, {"affine", kAffine, true}, {"gamma", kGamma, false}};
  for (int n : {17, 33}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(n));
      cor_filter::CubeTable table = writeAndRead(n, c.map);
      // Copied before the table is moved into the filter. The reference then interpolates the same
      // rounded bytes as the GPU, so the table's 8-bit rounding adds no difference.
      const std::vector<uint8_t> bytes = table.rgb;
      LutFilter filter(0);
      ASSERT_TRUE(filter.SetLutData({n, n, n}, std::move(table.rgb)));
      const cv::Mat gpu = RunFilter(filter, input);
      EXPECT_LE(MaxLevelDifference(gpu, expectedOf(input, [&](const V3& v) { return trilinear(bytes, n, v); }, 1.0),
                                   true),
                2.0);
      // Trilinear interpolation reproduces affine maps.
      if (c.affine) { EXPECT_LE(MaxLevelDifference(gpu, expectedOf(input, c.map, 1.0), true), 2.0); }
    }
  }
}

TEST_F(LutFilterTest, IntensityMixesWithTheInputAndKeepsItsAlpha) {
  const cv::Mat input = RampAndNoise(kW, kH, 4);
  // 1.25 lies beyond the full effect and extrapolates: 1.25 times the mapped colour minus 0.25
  // times the input. At 0 the input must come back exactly, without the usual tolerance.
  for (float x : {0.0f, 0.5f, 1.0f, 1.25f}) {
    SCOPED_TRACE(x);
    cor_filter::CubeTable table = writeAndRead(17, kAffine);
    LutFilter filter(0);
    filter.SetLutData({17, 17, 17}, std::move(table.rgb));
    filter.SetIntensity(x);
    EXPECT_FLOAT_EQ(filter.GetIntensity(), x);
    const cv::Mat gpu = RunFilter(filter, input);
    if (x == 0.0f) {
      EXPECT_EQ(MaxLevelDifference(gpu, input, true), 0.0);
    } else {
      EXPECT_LE(MaxLevelDifference(gpu, expectedOf(input, kAffine, x), true), 2.0);
    }
  }
}

TEST_F(LutFilterTest, ATableBeforeTheContextIsUploadedThenAndAWrongByteCountIsRefused) {
  LutFilter filter(0);
  ASSERT_TRUE(filter.SetLutData({17, 17, 17}, writeAndRead(17, kAffine).rgb));
  // 17 * 17 * 17 * 3 = 14739 bytes wait in the filter until SetAppContext creates the texture, and
  // then the pending copy is gone.
  EXPECT_EQ(filter.PendingTableBytes(), 17u * 17 * 17 * 3);
  EXPECT_FALSE(filter.HasTableTexture());
  filter.SetAppContext(ctx);
  EXPECT_TRUE(filter.HasTableTexture());
  EXPECT_EQ(filter.PendingTableBytes(), 0u);

  struct Bad {
    LutSize size;
    size_t bytes;
  };
  // One byte short, four channels instead of three, and a zero size whose byte count of 0 does
  // match, so the size itself has to be refused. Next come two negative sizes whose product is
  // positive, and a size of 2^48 points, which does not fit 32 bits.
  const Bad bad[] = {{{17, 17, 17}, 17 * 17 * 17 * 3 - 1}, {{17, 17, 17}, 17 * 17 * 17 * 4}, {{0, 17, 17}, 0},
                     {{-2, -2, 3}, 12}, {{65536, 65536, 65536}, 3}};
  for (const Bad& b : bad) {
    LogLines log;
    EXPECT_FALSE(filter.SetLutData(b.size, std::vector<uint8_t>(b.bytes, 7)));
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("E lut data refused: ", 0), 0u) << lines[0];
  }
  // The previous table still draws.
  const cv::Mat input = RampAndNoise(kW, kH, 8);
  EXPECT_LE(MaxLevelDifference(RunFilter(filter, input), expectedOf(input, kAffine, 1.0), true), 2.0);
}

// The tile image of a map: tile n (8 x 8 grid) holds blue level n / 63, red
// along x and green along y (64 steps each).
cv::Mat tileImage(const ColourMap& map) {
  cv::Mat out(512, 512, CV_8UC4);
  for (int y = 0; y < 512; y++) {
    for (int x = 0; x < 512; x++) {
      // For x = 70 and y = 130 the tile is 2 * 8 + 1 = 17, so the pixel holds the map of red 6 /
      // 63, green 2 / 63 and blue 17 / 63.
      const int tile = (y / 64) * 8 + x / 64;
      const V3 o = clamp01(map(V3((x % 64) / 63.0, (y % 64) / 63.0, tile / 63.0)));
      out.at<cv::Vec4b>(y, x) =
          cv::Vec4b(uint8_t(std::lround(o[0] * 255)), uint8_t(std::lround(o[1] * 255)), uint8_t(std::lround(o[2] * 255)), 255);
    }
  }
  return out;
}

TEST_F(LutFilterTest, TileLookupWithIdentityAndAffineImages) {
  const cv::Mat input = RampAndNoise(kW, kH, 9);
  for (const auto& [name, map] : {std::pair<const char*, ColourMap>{"identity", kIdentity}, {"affine", kAffine}}) {
    SCOPED_TRACE(name);
    WriteAsset("tiles.png", tileImage(map));
    // A new filter for each map, because the image changes under an unchanged name.
    LookupFilter filter;
    filter.SetLookupImageName("tiles.png");
    EXPECT_LE(MaxLevelDifference(RunFilter(filter, input), expectedOf(input, map, 1.0), true), 2.0);
  }
  // The fixed look is the same program over its own image.
  WriteAsset("lookup_miss_etikate.png", tileImage(kAffine));
  MissEtikateFilter look;
  EXPECT_LE(MaxLevelDifference(RunFilter(look, input), expectedOf(input, kAffine, 1.0), true), 2.0);
  EXPECT_FLOAT_EQ(look.Inner().GetIntensity(), 1.0f);
  EXPECT_EQ(look.Inner().GetLookupImageName(), "lookup_miss_etikate.png");
}

TEST_F(LutFilterTest, BlueOneUsesTheLastTileAndBlueZeroTheFirst) {
  // Every tile one colour of its own.
  cv::Mat image(512, 512, CV_8UC4);
  for (int y = 0; y < 512; y++) {
    for (int x = 0; x < 512; x++) {
      const int tile = (y / 64) * 8 + x / 64;
      // Tile 63 becomes (252, 3, 126) and tile 0 becomes (0, 255, 0). Neighbouring tiles differ by
      // 4 levels in red and green, so a look-up that touches the wrong tile shows in the exact
      // comparison.
      image.at<cv::Vec4b>(y, x) = cv::Vec4b(uint8_t(tile * 4), uint8_t(255 - tile * 4), uint8_t(tile * 2), 255);
    }
  }
  WriteAsset("tiles.png", image);
  LookupFilter filter;
  filter.SetLookupImageName("tiles.png");
  // Red or green at 255 lands on the edge of a tile, where sampling too far would mix in the next
  // one. The alphas 90 and 17 must pass through unchanged.
  const struct {
    cv::Vec4b in;
    cv::Vec4b out;
  } cases[] = {
      {{0, 0, 255, 255}, {252, 3, 126, 255}},
      {{255, 255, 255, 90}, {252, 3, 126, 90}},
      {{0, 0, 0, 255}, {0, 255, 0, 255}},
      {{255, 128, 0, 17}, {0, 255, 0, 17}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunFilter(filter, Constant(8, 8, c.in)).at<cv::Vec4b>(4, 4), c.out);
  }
}

TEST_F(LutFilterTest, InPassRecoloursWhatThePassHolds) {
  // llvmpipe offers framebuffer fetch on desktop GL (the refusal without it
  // has a program of its own).
  ASSERT_TRUE(LutFilter::FramebufferFetchAvailable());
  const cv::Mat input = RampAndNoise(kW, kH, 12);
  LutFilter filter(1);
  ASSERT_TRUE(filter.SetLutData({33, 33, 33}, writeAndRead(33, kAffine).rgb));
  EXPECT_TRUE(filter.DrawsWithoutInput());
  // The log is opened before SetAppContext because the "in pass" line is written during that call.
  LogLines log;
  filter.SetAppContext(ctx);
  const auto lines = log.Take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "I filter in pass: 1"), lines.end());
  filter.SetInputTexture(MakeTexture(Constant(4, 4, cv::Vec4b(255, 0, 0, 255))));  // ignored in pass
  // The pass already holds the picture.
  const Target target = PictureTarget(input);
  Oryol::PooledPass pass = PassOf(target);
  // Load keeps the picture that the target already holds; a clearing pass would leave the filter
  // nothing to recolour.
  gfx->BeginPass(target.pass, Oryol::PassAction::Load());
  filter.Render({0, 0, float(kW), float(kH)}, {&pass});
  gfx->EndPass();
  // Had the red input texture been used, the whole target would be the map of pure red, about
  // (0.8, 0.25, 0.4), and not the recoloured picture.
  EXPECT_LE(MaxLevelDifference(ReadTarget(gfx, target), expectedOf(input, kAffine, 1.0), true), 2.0);
}

}  // namespace
}  // namespace orxrender_test
