// The 16-bit histogram overload against cv::calcHist of the sampled grid, its
// bin and refusal cases; the 3-D colour table against closed forms; the CFA
// position value for every pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "isp/curve.h"
#include "isp/histogram.h"
#include "isp/lut3d.h"
#include "isp/raw_types.h"

namespace {

using rir::LUT3d;
using rir::isp::Histogram;
using rir::isp::MakeHistogram;

// Every d-th row and column from (ox, oy), as an image of its own.
cv::Mat sampleGrid(const cv::Mat& m, int d, int ox, int oy) {
  // Row and column picks are kept apart, so the sampled image is their cross product; both start
  // at their offset, and a grid that ends between two steps gives no partial entry.
  std::vector<int> rows, cols;
  for (int y = oy; y < m.rows; y += d) rows.push_back(y);
  for (int x = ox; x < m.cols; x += d) cols.push_back(x);
  // With 61 rows, step 3 and oy 1 the rows are 1, 4, ... 58, which makes 20. The type follows the
  // source, so the same helper samples the 16-bit images and the 8-bit masks.
  cv::Mat out(static_cast<int>(rows.size()), static_cast<int>(cols.size()), m.type());
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t j = 0; j < cols.size(); ++j) {
      // elemSize() covers all channels of a pixel, so a three-channel 16-bit pixel moves as 6
      // bytes.
      std::memcpy(out.ptr(static_cast<int>(i), static_cast<int>(j)), m.ptr(rows[i], cols[j]), m.elemSize());
    }
  }
  return out;
}

// cv::calcHist with bins of width 2 centred on the even values: bin
// floor((v + 1) / 2) over `count` bins.
std::vector<float> calcHist2(const cv::Mat& plane, const cv::Mat& mask, int count) {
  const int channels[] = {0};
  const int sizes[] = {count};
  // The upper end is exclusive. For 2049 bins the range is -1 to 4097, 4098 wide: bin 0 takes the
  // value 0, bin 1 takes 1 and 2, and bin 2048 takes 4095 and 4096.
  const float range[] = {-1.0f, 2.0f * count - 1.0f};
  const float* ranges[] = {range};
  cv::Mat h;
  // The two flags ask for uniform bins and no accumulation into h; an empty mask lets every pixel
  // count.
  cv::calcHist(&plane, 1, channels, mask, h, 1, sizes, ranges, true, false);
  return std::vector<float>(h.begin<float>(), h.end<float>());
}

// One sampling set-up: ox is the first column, oy the first row, and channel the one that is
// counted. The cases must keep ox and oy inside the 83 x 61 image.
struct GridCase {
  int channels, step, ox, oy, channel;
  bool mask;
};

class HistogramGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(HistogramGrid, EqualsCalcHistOfTheSampledGrid) {
  const GridCase c = GetParam();
  // The seed is fixed for each step, so a failing case repeats with the same pixels.
  cv::RNG rng(17 + c.step);
  cv::Mat img(61, 83, CV_16UC(c.channels));
  // The upper bound of a uniform fill is exclusive: the pixels run from 0 to 4095, which is the
  // maximum handed to MakeHistogram.
  rng.fill(img, cv::RNG::UNIFORM, 0, 4096);
  cv::Mat mask;
  if (c.mask) {
    mask.create(img.size(), CV_8UC1);
    // The mask holds 0 and 1, not 0 and 255, so any non-zero byte has to count as selected.
    rng.fill(mask, cv::RNG::UNIFORM, 0, 2);
  }
  Histogram hist;
  // The column offset comes first, matching the (ox, oy) order of sampleGrid; cases such as 2x1
  // and 0x3 fail if the two are swapped.
  const int32_t offset[2] = {c.ox, c.oy};
  ASSERT_EQ(MakeHistogram(img, hist, 4095.0f, 2.0f, c.step, mask, offset, c.channel).code, 0);
  // The last bin for 4095 is (4095 + 1) / 2 = 2048, so there are 2049 bins, and size is one less
  // than count.
  ASSERT_EQ(hist.count, 2049);
  ASSERT_EQ(hist.size, 2048);

  std::vector<cv::Mat> planes;
  cv::split(sampleGrid(img, c.step, c.ox, c.oy), planes);
  // The mask is sampled on the same grid as the image, so each mask byte stays with its pixel.
  const cv::Mat sampledMask = c.mask ? sampleGrid(mask, c.step, c.ox, c.oy) : cv::Mat();
  const std::vector<float> expected = calcHist2(planes[static_cast<size_t>(c.channel)], sampledMask, hist.count);
  // calcHist counts in floats. The image has 61 x 83 = 5063 pixels, far below the limit of exact
  // integers in a float, so exact comparison is fair.
  for (int i = 0; i < hist.count; ++i) ASSERT_EQ(hist.table[i], static_cast<uint32_t>(expected[i])) << "bin " << i;
}

INSTANTIATE_TEST_SUITE_P(OneAndThreeChannels, HistogramGrid,
                         ::testing::Values(GridCase{1, 1, 0, 0, 0, false}, GridCase{1, 2, 1, 0, 0, true},
                                           GridCase{1, 3, 2, 1, 0, false}, GridCase{3, 1, 0, 0, 2, false},
                                           GridCase{3, 2, 1, 1, 1, true}, GridCase{3, 4, 0, 3, 0, true}),
                         [](const ::testing::TestParamInfo<GridCase>& info) {
                           // The parameters spell the test name, such as
                           // c1_step2_at1x0_ch0_masked. Test names must be unique and take
                           // letters, digits and underscores, hence the x between the offsets.
                           const GridCase& c = info.param;
                           return "c" + std::to_string(c.channels) + "_step" + std::to_string(c.step) + "_at" +
                                  std::to_string(c.ox) + "x" + std::to_string(c.oy) + "_ch" +
                                  std::to_string(c.channel) + (c.mask ? "_masked" : "");
                         });

TEST(HistogramOverload, BinsOfTheMaximumAndWidth) {
  // A uniform image of `value` and the bin where all its pixels must land, with the bin count that
  // follows from maxValue: (16383 + 1) / 2 + 1 = 8193.
  struct Case {
    float maxValue;
    uint16_t value;
    int32_t count, bin;
  };
  const Case cases[] = {
      {65535, 65535, 32769, 32768},  // the top value in the last bin
      {16383, 0, 8193, 0},           {16383, 1, 8193, 1},  // (v + 1) / 2 truncated
      {16383, 2, 8193, 1},           {16383, 16383, 8193, 8192},
      {16383, 20000, 8193, 8192},  // beyond the maximum: the last bin
  };
  for (const Case& c : cases) {
    // All 16 pixels share one value, so finding 16 in the expected bin also shows that no other
    // bin got one of them.
    cv::Mat img(4, 4, CV_16UC1, cv::Scalar(c.value));
    Histogram hist;
    const int32_t offset[2] = {0, 0};
    ASSERT_EQ(MakeHistogram(img, hist, c.maxValue, 2.0f, 1, cv::noArray(), offset, 0).code, 0);
    EXPECT_EQ(hist.count, c.count);
    EXPECT_EQ(hist.size, c.count - 1);
    EXPECT_EQ(hist.table[c.bin], 16u) << "value " << c.value;
  }
}

TEST(HistogramOverload, EachSampledRowCountsOnce) {
  // Ten rows, step 2: four bands of three rows (0-2, 3-5, 6-8, 9); rows 0, 2,
  // 4, 6 and 8 are sampled, each once.
  cv::Mat img(10, 6, CV_16UC1);
  // Row y holds 2y, which falls in bin floor((2y + 1) / 2) = y, so a bin's index names the row it
  // counts.
  for (int y = 0; y < 10; ++y) img.row(y).setTo(cv::Scalar(2 * y));
  Histogram hist;
  const int32_t offset[2] = {0, 0};
  ASSERT_EQ(MakeHistogram(img, hist, 100.0f, 2.0f, 2, cv::noArray(), offset, 0).code, 0);
  uint32_t total = 0;
  for (int i = 0; i < hist.count; ++i) total += hist.table[i];
  // Five sampled rows with columns 0, 2 and 4 of the six.
  EXPECT_EQ(total, 5u * 3u);
  // A row counted by two neighbouring bands would show 6 here, and one lost at a band edge 0; the
  // total alone could hide one of each.
  for (int y = 0; y < 10; ++y) EXPECT_EQ(hist.table[y], y % 2 == 0 ? 3u : 0u) << "row " << y;
}

TEST(HistogramOverload, RefusalsLeaveZeroedBins) {
  const cv::Mat one(8, 8, CV_16UC1, cv::Scalar(7));
  const cv::Mat two(8, 8, CV_16UC2, cv::Scalar(7, 7));
  const cv::Mat three(8, 8, CV_16UC3, cv::Scalar(7, 7, 7));
  const cv::Mat otherMask(4, 4, CV_8UC1, cv::Scalar(1));
  const cv::Mat wideMask(8, 8, CV_16UC1, cv::Scalar(1));
  cv::UMat device(8, 8, CV_16UC1);
  const cv::Mat empty;
  const int32_t offset[2] = {0, 0};
  // The mask and source are held as cv::_InputArray so that one table can mix host matrices, a
  // device matrix and no mask. They refer to the matrices above, which must outlive the table.
  struct Case {
    const char* what;
    cv::_InputArray src, mask;
    int channel, code;
  };
  const Case cases[] = {
      {"not a host matrix", cv::_InputArray(device), cv::_InputArray(), 0, -3},
      {"empty", cv::_InputArray(empty), cv::_InputArray(), 0, -10},
      {"mask of another size", cv::_InputArray(one), cv::_InputArray(otherMask), 0, -10},
      {"mask not 8-bit", cv::_InputArray(one), cv::_InputArray(wideMask), 0, -10},
      {"channel 3 of three", cv::_InputArray(three), cv::_InputArray(), 3, -10},
      {"channel 0 of two", cv::_InputArray(two), cv::_InputArray(), 0, -10},
  };
  for (const Case& c : cases) {
    Histogram hist;
    hist.reset(3);
    // The bins start out non-zero, so the zero total below has to come from the refused call
    // itself.
    for (int i = 0; i < hist.count; ++i) hist.table[i] = 99;
    EXPECT_EQ(MakeHistogram(c.src, hist, 16383.0f, 2.0f, 1, c.mask, offset, c.channel).code, c.code) << c.what;
    // A refused call still sizes the bins from the maximum, so a caller that ignores the code
    // reads a histogram of the usual length.
    ASSERT_EQ(hist.count, 8193) << c.what;
    uint32_t total = 0;
    for (int i = 0; i < hist.count; ++i) total += hist.table[i];
    EXPECT_EQ(total, 0u) << c.what;
  }
}

// ---- colour table ------------------------------------------------------------

// A table whose grid point (i0, i1, i2) holds f(i0 · s, i1 · s, i2 · s).
template <class F>
cv::Mat makeTable(int levels, int step, F f) {
  // This is (levels - 1) / step rounded up, plus 1, so the last grid point reaches the top level:
  // 33 for step 8 (32 x 8 = 256), 256 for step 1 and 2 for step 256.
  const int n = (levels + step - 2) / step + 1;
  cv::Mat t(n * n, n, CV_8UC3);
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      // The first two axes select the row and the third the column, the n² x n layout that
      // SetTable accepts.
      auto* row = t.ptr<cv::Vec3b>(a * n + b);
      for (int c = 0; c < n; ++c) row[c] = f(a * step, b * step, c * step);
    }
  }
  return t;
}

// Grid points can lie past the top level: step 8 ends at 256, which a plain cast would wrap to 0.
// Saturating holds it at 255.
cv::Vec3b identity(int a, int b, int c) {
  return cv::Vec3b(cv::saturate_cast<uint8_t>(a), cv::saturate_cast<uint8_t>(b), cv::saturate_cast<uint8_t>(c));
}

cv::Mat everyColourSample() {
  // One sample for each 4 x 4 x 4 cell of the colour cube, 262144 in all. The low bits vary with x
  // and y in channels 0 and 2, so these take all 256 values and hit points between grid nodes;
  // channel 1 takes 3, 7, ... 255.
  cv::Mat img(64, 64 * 64, CV_8UC3);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64 * 64; ++x) {
      img.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(y * 4 + (x & 3)), static_cast<uint8_t>((x / 64) * 4 + 3),
                                          static_cast<uint8_t>((x % 64) * 4 + (y & 3)));
    }
  }
  return img;
}

TEST(ColourTable, DefaultIsEmptyAndRefusesToApply) {
  LUT3d<uint8_t> lut;
  EXPECT_TRUE(lut.IsEmpty());
  EXPECT_EQ(lut.table.type(), CV_8UC3);
  EXPECT_EQ(lut.levels + lut.step + lut.stepCubed + lut.grid, 0);
  cv::Mat img(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
  const cv::Mat before = img.clone();
  EXPECT_EQ(lut.Apply(img).code, -5);
  // The refusal has to leave the pixels alone, not merely return a code.
  EXPECT_EQ(cv::norm(img, before, cv::NORM_INF), 0);
}

TEST(ColourTable, IdentityOfGrid33StepEightWithinOneLevel) {
  LUT3d<uint8_t> lut;
  ASSERT_EQ(lut.SetTable(makeTable(256, 8, identity), 256, 8).code, 0);
  EXPECT_EQ(lut.grid, 33);
  EXPECT_EQ(lut.stepCubed, 512);
  EXPECT_FALSE(lut.IsEmpty());
  cv::Mat img = everyColourSample();
  const cv::Mat before = img.clone();
  ASSERT_EQ(lut.Apply(img).code, 0);
  // Up to 248 the grid entries are exact. Above it the last entry is 255 instead of 256, which
  // pulls results down by less than one level.
  EXPECT_LE(cv::norm(img, before, cv::NORM_INF), 1.0);
  // 255 on every axis: i = 31, f = 7, j = 32 (held at 255): (248 + 7 · 255) / 8.
  const cv::Vec3b top = lut.Lookup(255, 255, 255);
  // This is 2033 / 8 = 254.125, so white comes out as 254.
  const auto expected = static_cast<uint8_t>(std::nearbyint((248.0 + 7.0 * 255.0) / 8.0));
  EXPECT_EQ(top, cv::Vec3b(expected, expected, expected));
}

TEST(ColourTable, IdentityOfStepOneIsExact) {
  LUT3d<uint8_t> lut;
  ASSERT_EQ(lut.SetTable(makeTable(256, 1, identity), 256, 1).code, 0);
  EXPECT_EQ(lut.grid, 256);
  cv::Mat img = everyColourSample();
  const cv::Mat before = img.clone();
  ASSERT_EQ(lut.Apply(img).code, 0);
  // At step 1 each level is itself a grid point and nothing is interpolated, so no tolerance is
  // allowed.
  EXPECT_EQ(cv::norm(img, before, cv::NORM_INF), 0);
}

TEST(ColourTable, AffineMapWithinOneLevel) {
  // out_k = 20 + 0.5 x_k + 0.2 x_(k+1) - 0.1 x_(k+2): inside 0..255 over the
  // whole grid (x up to 256), so trilinear interpolation reproduces it up to
  // the rounding of the grid entries.
  const auto f = [](double x0, double x1, double x2, int k) {
    const double x[3] = {x0, x1, x2};
    // Over the grid this runs from 30 - 25.6 = 4.4 to 30 + 128 + 51.2 = 209.2, so no entry is
    // clamped; a clamped one would break the linearity the test relies on.
    return 30.0 + 0.5 * x[k] + 0.2 * x[(k + 1) % 3] - 0.1 * x[(k + 2) % 3];
  };
  LUT3d<uint8_t> lut;
  const cv::Mat table = makeTable(256, 8, [&](int a, int b, int c) {
    return cv::Vec3b(cv::saturate_cast<uint8_t>(f(a, b, c, 0)), cv::saturate_cast<uint8_t>(f(a, b, c, 1)),
                     cv::saturate_cast<uint8_t>(f(a, b, c, 2)));
  });
  ASSERT_EQ(lut.SetTable(table, 256, 8).code, 0);
  cv::Mat img = everyColourSample();
  // Apply works in place, so the inputs have to be kept for evaluating the closed form.
  const cv::Mat before = img.clone();
  ASSERT_EQ(lut.Apply(img).code, 0);
  double worst = 0;
  for (int y = 0; y < img.rows; ++y) {
    for (int x = 0; x < img.cols; ++x) {
      const cv::Vec3b in = before.at<cv::Vec3b>(y, x), out = img.at<cv::Vec3b>(y, x);
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::fabs(out[k] - f(in[0], in[1], in[2], k)));
    }
  }
  // Rounding the entries costs at most 0.5, which a weighted mean cannot enlarge, and rounding the
  // result at most another 0.5.
  EXPECT_LE(worst, 1.0);
}

// Steps above 203 make the corner sums pass 2^31 (255³ · 255 for step 256):
// they are summed in 64 bits.
TEST(ColourTable, WideStepsDoNotOverflow) {
  LUT3d<uint8_t> lut;
  // With all corners at 255, any weights that add up to the whole must give 255. The weights total
  // 256³ = 16777216, and times 255 that is 4278190080, so a sum cut to 32 signed bits would show.
  const cv::Mat table(4, 2, CV_8UC3, cv::Scalar(255, 255, 255));  // grid 2
  ASSERT_EQ(lut.SetTable(table, 256, 256).code, 0);
  EXPECT_EQ(lut.grid, 2);
  EXPECT_EQ(lut.Lookup(255, 255, 255), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(lut.Lookup(128, 7, 200), cv::Vec3b(255, 255, 255));
}

TEST(ColourTable, RefusesWrongImagesAndTablesThatStopShort) {
  LUT3d<uint8_t> lut;
  ASSERT_EQ(lut.SetTable(makeTable(256, 8, identity), 256, 8).code, 0);
  cv::Mat grey(4, 4, CV_8UC1, cv::Scalar(9));
  EXPECT_EQ(lut.Apply(grey).code, -10);
  cv::Mat wide(4, 4, CV_16UC3, cv::Scalar(9, 9, 9));
  EXPECT_EQ(lut.Apply(wide).code, -10);

  // A table of 128 levels cannot map level 255: refused before any read.
  LUT3d<uint8_t> shortTable;
  EXPECT_EQ(shortTable.SetTable(makeTable(128, 1, identity), 128, 1).code, -10);
  EXPECT_TRUE(shortTable.IsEmpty());
  // The fields are set by hand because SetTable has just refused this table; this way Apply's own
  // check is reached.
  shortTable.table = makeTable(128, 1, identity);
  shortTable.levels = 128;
  shortTable.step = 1;
  shortTable.stepCubed = 1;
  shortTable.grid = 128;
  // Level 200 lies outside the 128 grid points, so looking it up would read past the axis.
  cv::Mat img(4, 4, CV_8UC3, cv::Scalar(200, 200, 200));
  const cv::Mat before = img.clone();
  EXPECT_EQ(shortTable.Apply(img).code, -10);
  EXPECT_EQ(cv::norm(img, before, cv::NORM_INF), 0);

  // Data of another shape or type, a step of 0.
  LUT3d<uint8_t> other;
  // The data is left uninitialised because shape and type alone decide: 256 levels at step 8 need
  // 33 columns, not 32.
  EXPECT_EQ(other.SetTable(cv::Mat(33 * 33, 32, CV_8UC3), 256, 8).code, -10);
  EXPECT_EQ(other.SetTable(cv::Mat(33 * 33, 33, CV_8UC1), 256, 8).code, -10);
  EXPECT_EQ(other.SetTable(cv::Mat(33 * 33, 33, CV_8UC3), 256, 0).code, -10);
  EXPECT_TRUE(other.IsEmpty());
}

// ---- CFA position value --------------------------------------------------------

TEST(CfaValue, FirstPositionOfTheColourForEveryPattern) {
  // One value for each cell of the 2 x 2 pattern in reading order: top left, top right, bottom
  // left, bottom right.
  const float values[4] = {10, 20, 30, 40};
  struct Case {
    int rawType;
    float red, green, blue;
  };
  // Green fills two cells and the first one counts: in RGGB it sits at positions 1 and 2, so 20 is
  // expected and not 30.
  const Case cases[] = {
      {0, 20, 10, 30},  // GRBG
      {1, 10, 20, 40},  // RGGB
      {2, 40, 20, 10},  // BGGR
      {3, 30, 10, 20},  // GBRG
  };
  for (const Case& c : cases) {
    const uint32_t code = rir::isp::FilterCodeFromRawType(c.rawType);
    EXPECT_EQ(rir::isp::CfaValue(0, code, values), c.red) << c.rawType;
    EXPECT_EQ(rir::isp::CfaValue(1, code, values), c.green) << c.rawType;
    EXPECT_EQ(rir::isp::CfaValue(2, code, values), c.blue) << c.rawType;
    EXPECT_EQ(rir::isp::CfaValue(3, code, values), 0.0f) << c.rawType;  // no such colour
  }
  // Only the top-left cell is read: a code whose cell is all red has no blue.
  EXPECT_EQ(rir::isp::CfaValue(2, 0x94949400u, values), 0.0f);
  // Red fills all four positions here, so the first one, 10, is returned.
  EXPECT_EQ(rir::isp::CfaValue(0, 0x94949400u, values), 10.0f);
}

}  // namespace
