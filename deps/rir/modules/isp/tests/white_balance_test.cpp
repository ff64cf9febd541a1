// Black level, the development step and manual white balance against their
// closed forms on small raws of every raw type; the kinds of array and the
// refusals; the kernels' per-site rules against the CPU workers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include <opencv2/core/cuda.hpp>

#include "isp/curve.h"
#include "isp/timing.h"
#include "isp/white_balance.h"
#include "isp/white_balance_rules.h"
#include "raw_fixtures.h"

#if COR_WITH_CUDA
#include "rir/gpu_availability.h"
#endif

namespace {

using rir::DngImageParams;
using rir::isp::testing_raw::kPatterns;
using rir::isp::testing_raw::Pattern;

// Site k of a 2 × 2 position: (row, column).
int posRow(int k) { return k >> 1; }
// Undoes k = 2 × row + column, the numbering that also indexes the black levels: k = 2 gives row
// 1, column 0.
int posCol(int k) { return k & 1; }

cv::Mat constantRaw(int rows, int cols, uint16_t v) { return cv::Mat(rows, cols, CV_16UC1, cv::Scalar(v)); }

// The bound hi is exclusive, so 65536 is what covers the full 16-bit range. The fixed seed gives
// the same raw on each run, which makes a failing site reproducible.
cv::Mat randomRaw(int rows, int cols, int lo, int hi, uint64_t seed) {
  cv::Mat raw(rows, cols, CV_16UC1);
  cv::RNG rng(seed);
  rng.fill(raw, cv::RNG::UNIFORM, lo, hi);
  return raw;
}

// The colour (0 red, 1 green, 2 blue) of position k of a pattern.
int colourOf(const Pattern& p, int k) { return p.block[posRow(k)][posCol(k)]; }

// A filter code holds two bits per position, lowest first. 0x61 is binary 01 10 00 01, so
// positions 0 to 3 read green, red, blue, green. The lookup returns the table entry of the first
// position with the asked colour: red sits at 1, hence 20.
TEST(WhiteBalanceSupport, CfaValueAndTimingSwitch) {
  const float table[4] = {10, 20, 30, 40};
  EXPECT_EQ(rir::isp::CfaValue(1, 0x61616161u, table), 10);  // GRBG: green first at 0
  EXPECT_EQ(rir::isp::CfaValue(0, 0x61616161u, table), 20);
  EXPECT_EQ(rir::isp::CfaValue(2, 0x94949494u, table), 40);  // RGGB: blue at 3
  // Green is asked for but no position has it, so the result is 0 and not a table entry.
  // BgrWhiteBalancing shows the same result for an unknown raw type further down.
  EXPECT_EQ(rir::isp::CfaValue(1, 0, table), 0);             // code 0: every site red
  EXPECT_FALSE(rir::isp::TimingLogs());
  rir::isp::SetTimingLogs(true);
  EXPECT_TRUE(rir::isp::TimingLogs());
  // The switch outlives this test. Left on, it would break the check above that it starts off if
  // the tests were repeated in one process.
  rir::isp::SetTimingLogs(false);
}

// The levels are chosen to tell truncation from rounding: 64.9 and 30.99 would round to 65 and 31,
// but 64 and 30 are expected.
TEST(BlackLevel, FamilyPerPositionWithTruncatedLevels) {
  DngImageParams p;
  p.blackLevel[0] = 64.9f;
  p.blackLevel[1] = 100.2f;
  p.blackLevel[2] = 64.9f;
  p.blackLevel[3] = 30.99f;
  p.whiteLevel = 1000.9f;
  const int black[4] = {64, 100, 64, 30};
  for (const Pattern& pat : kPatterns) {
    p.bayerPattern = pat.rawType;
    // Samples run to 1099, past the white level of 1000, so the limit in RawAddBackBlack is
    // reached both by sums (950 + 100) and by samples that start above it.
    const cv::Mat raw = randomRaw(6, 8, 0, 1100, 7 + pat.rawType);
    cv::Mat sub, add, fill, diff;
    ASSERT_EQ(rir::isp::RawSubtractBlack(raw, sub, p).code, 0);
    ASSERT_EQ(rir::isp::RawAddBackBlack(raw, add, p).code, 0);
    ASSERT_EQ(rir::isp::RawFillBlack(raw, fill, p).code, 0);
    ASSERT_EQ(rir::isp::RawBlackAbsDiff(raw, diff, p).code, 0);
    for (int y = 0; y < raw.rows; ++y) {
      for (int x = 0; x < raw.cols; ++x) {
        const int v = raw.at<uint16_t>(y, x), b = black[2 * (y & 1) + (x & 1)];
        EXPECT_EQ(sub.at<uint16_t>(y, x), std::max(0, v - b));
        EXPECT_EQ(add.at<uint16_t>(y, x), std::min(1000, v + b));  // white 1000.9 truncated
        EXPECT_EQ(fill.at<uint16_t>(y, x), std::max(v, b));
        // The difference is one-sided: with black 30, a sample of 20 gives 10 and one of 50 gives
        // 0. It keeps exactly what the subtraction loses when it stops at 0.
        EXPECT_EQ(diff.at<uint16_t>(y, x), v < b ? b - v : 0);
      }
    }
  }
  // 64.9 subtracts 64, in place.
  cv::Mat raw = constantRaw(2, 2, 100);
  // Input and output are the same matrix here. Position 0 goes from 100 to 36; a rounded level of
  // 65 would leave 35.
  ASSERT_EQ(rir::isp::RawSubtractBlack(raw, raw, p).code, 0);
  EXPECT_EQ(raw.at<uint16_t>(0, 0), 36);
}

TEST(BlackLevel, FamilyRefusesWhatItCannotRead) {
  DngImageParams p;
  using Fn = rir::Status (*)(cv::InputArray, cv::OutputArray, const DngImageParams&);
  for (Fn fn : {Fn(rir::isp::RawSubtractBlack), Fn(rir::isp::RawAddBackBlack), Fn(rir::isp::RawFillBlack),
                Fn(rir::isp::RawBlackAbsDiff)}) {
    // The value 7 marks an untouched output. It is shared by the refusals below, so the single
    // count at the end of the loop body covers them together.
    cv::Mat out = constantRaw(4, 4, 7);
    cv::UMat u(4, 4, CV_16UC1, cv::Scalar(1));
    EXPECT_EQ(fn(u, out, p).code, -3);  // not a host matrix: refused, nothing written
    cv::cuda::GpuMat g;
    // This GpuMat is empty, yet the answer is −3 and not the −10 of an empty cv::Mat: the kind of
    // array decides before its contents do.
    EXPECT_EQ(fn(g, out, p).code, -3);
    EXPECT_EQ(fn(cv::Mat(4, 4, CV_8UC1, cv::Scalar(1)), out, p).code, -10);
    EXPECT_EQ(fn(constantRaw(3, 4, 1), out, p).code, -10);
    EXPECT_EQ(fn(constantRaw(4, 5, 1), out, p).code, -10);
    EXPECT_EQ(fn(cv::Mat(), out, p).code, -10);
    EXPECT_EQ(cv::countNonZero(out != 7), 0);
  }
}

TEST(RawProcess, NeutralDividesEachColourAndSaturates) {
  const float neutral[3] = {0.5f, 1.0f, 0.8f}, black[4] = {0, 0, 0, 0};
  const float gainOf[3] = {0.5f, 1.0f, 0.8f};
  for (const Pattern& pat : kPatterns) {
    // The root starts at −1, a value no square root can give, so a write to it would show.
    cv::Mat raw(2, 4, CV_16UC1), out, root(1, 1, CV_32FC1, cv::Scalar(-1));
    for (int x = 0; x < 4; ++x) {
      // The left half holds values that stay in range after the division. The right half drives
      // red over the top: 40000 / 0.5 = 80000 and 60000 / 0.5 = 120000 are both cut at 65535,
      // while blue from 40000 comes to 50000 and fits.
      raw.at<uint16_t>(0, x) = x < 2 ? 1000 : 40000;
      raw.at<uint16_t>(1, x) = x < 2 ? 1000 : 60000;
    }
    ASSERT_EQ(rir::isp::RawProcess(raw, out, pat.rawType, neutral, black, cv::Mat(), root).code, 0);
    EXPECT_EQ(root.at<float>(0, 0), -1);  // no gain map: the root is left alone
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        const int c = pat.block[y][x & 1];
        const double want = std::min(65535.0, std::nearbyint(double(raw.at<uint16_t>(y, x) / gainOf[c])));
        EXPECT_EQ(out.at<uint16_t>(y, x), want) << pat.rawType << " " << y << " " << x;
      }
    }
  }
  // Type 1 (red at 0, blue at 3): red doubles, blue times 1.25; below black 0.
  const float black100[4] = {100, 100, 100, 100};
  // With black 100, a sample of 1100 leaves 1000: red 1000 / 0.5 = 2000, green 1000, blue 1000 /
  // 0.8 = 1250. The sample of 50 would be −50 and must end at 0 without wrapping round.
  cv::Mat raw = constantRaw(2, 2, 1100), out, root;
  raw.at<uint16_t>(1, 0) = 50;
  ASSERT_EQ(rir::isp::RawProcess(raw, out, 1, neutral, black100, cv::Mat(), root).code, 0);
  EXPECT_EQ(out.at<uint16_t>(0, 0), 2000);
  EXPECT_EQ(out.at<uint16_t>(0, 1), 1000);
  EXPECT_EQ(out.at<uint16_t>(1, 0), 0);
  EXPECT_EQ(out.at<uint16_t>(1, 1), 1250);
}

// Builds a map whose four planes are each constant. Plane k fills rows k × gmRows up to (k + 1) ×
// gmRows − 1, so with 13 rows plane 2 covers 26 to 38. rowRange is a view, so setTo writes into
// the map itself.
cv::Mat gainMapOf(int gmRows, int gmCols, const float planes[4]) {
  cv::Mat map(4 * gmRows, gmCols, CV_32FC1);
  for (int k = 0; k < 4; ++k) map.rowRange(k * gmRows, (k + 1) * gmRows).setTo(planes[k]);
  return map;
}

TEST(RawProcess, GainMapSplitsIntoRootAndColourPart) {
  const float neutral[3] = {1, 1, 1}, black[4] = {0, 0, 0, 0};
  // The common part is the smallest of the four planes, at most 1000, and scale[k] is planes[k]
  // divided by it. First case: the minimum is 2, so the root is √2 and plane 3, holding 4, leaves
  // a factor of 2. Squaring the root and multiplying by the scale gives the plane back.
  struct Case {
    float planes[4];
    float root;
    float scale[4];
  } cases[] = {
      {{2, 2, 3, 4}, std::sqrt(2.0f), {1, 1, 1.5f, 2}},
      {{4, 2, 2, 2}, std::sqrt(2.0f), {2, 1, 1, 1}},
      {{2000, 3000, 4000, 5000}, std::sqrt(1000.0f), {2, 3, 4, 5}},  // the common part capped at 1000
  };
  for (const Case& c : cases) {
    // The copy has to be a clone: assigning a cv::Mat shares its pixels, and a change to the map
    // would then change the reference too.
    const cv::Mat map = gainMapOf(13, 17, c.planes), kept = map.clone();
    cv::Mat raw = constantRaw(40, 60, 1000), out, root;
    ASSERT_EQ(rir::isp::RawProcess(raw, out, 1, neutral, black, map, root).code, 0);
    EXPECT_EQ(cv::countNonZero(map != kept), 0);  // the caller's map is unchanged
    ASSERT_EQ(root.size(), cv::Size(17, 13));
    ASSERT_EQ(root.type(), CV_32FC1);
    double lo, hi;
    // The planes are constant, so the root must be as well; checking its minimum and maximum
    // covers all grid points.
    cv::minMaxLoc(root, &lo, &hi);
    EXPECT_FLOAT_EQ(float(lo), c.root);
    EXPECT_FLOAT_EQ(float(hi), c.root);
    for (int y = 0; y < raw.rows; ++y) {
      for (int x = 0; x < raw.cols; ++x) {
        // Neutral is 1 for each colour, so only the position within the 2 × 2 block, and not the
        // colour, can alter a sample.
        ASSERT_EQ(out.at<uint16_t>(y, x), std::nearbyint(1000 * c.scale[2 * (y & 1) + (x & 1)])) << y << " " << x;
      }
    }
  }
  // A gain map that varies: the bilinear grid value at each block.
  cv::Mat map(8, 3, CV_32FC1, cv::Scalar(1));
  // All four planes get the same values, 2 in the last column and 1 elsewhere. The map varies over
  // the image, but after dividing by the common part each plane is 1.
  for (int k = 0; k < 4; ++k) {
    map.at<float>(2 * k, 2) = 2;      // plane k, grid (0, 2)
    map.at<float>(2 * k + 1, 2) = 2;  // plane k, grid (1, 2)
  }
  map.at<float>(0, 0) = 1;
  cv::Mat raw = constantRaw(4, 8, 1000), out, root;
  ASSERT_EQ(rir::isp::RawProcess(raw, out, 1, neutral, black, map, root).code, 0);
  // Equal planes: all gain is common, none applied.
  EXPECT_EQ(cv::countNonZero(out != 1000), 0);
  EXPECT_FLOAT_EQ(root.at<float>(0, 2), std::sqrt(2.0f));
}

// The development step written out site by site from its definition,
// independent of the library's row layout.
cv::Mat developReference(const cv::Mat& raw, const Pattern& pat, const float neutral[3], const float black[4],
                         const cv::Mat& map, cv::Mat& root) {
  const int gmRows = map.rows / 4, gmCols = map.cols;
  // The loop below divides the planes in place, and the caller still passes its own map to
  // RawProcess afterwards, so the work is done on a clone.
  cv::Mat planes = map.clone();
  root.create(gmRows, gmCols, CV_32FC1);
  for (int y = 0; y < gmRows; ++y) {
    for (int x = 0; x < gmCols; ++x) {
      // Starting at the cap builds it into the minimum: four planes of 5000 give u = 1000, leaving
      // a colour part of 5.
      float u = 1000;
      // The minimum over all four planes must be known before the first division, hence two loops.
      for (int k = 0; k < 4; ++k) u = std::min(u, planes.at<float>(k * gmRows + y, x));
      for (int k = 0; k < 4; ++k) planes.at<float>(k * gmRows + y, x) /= u;
      root.at<float>(y, x) = std::sqrt(u);
    }
  }
  cv::Mat out(raw.size(), CV_16UC1);
  for (int y = 0; y < raw.rows; ++y) {
    for (int x = 0; x < raw.cols; ++x) {
      // The even coordinates bx and by give the four sites of a block one shared grid position; k
      // still selects a different plane for each.
      const int k = 2 * (y & 1) + (x & 1), bx = x & ~1, by = y & ~1;
      // Maps the centre of the block onto the grid. For 318 columns and a 17-column map, the last
      // block has bx = 316 and gx = 316.5 / 317 × 16 ≈ 15.97, between grid columns 15 and 16.
      const float gx = (bx + 0.5f) / (raw.cols - 1) * (gmCols - 1), gy = (by + 0.5f) / (raw.rows - 1) * (gmRows - 1);
      // The limits on x1 and y1 keep a map with a single column or row inside its plane, where x0
      // + 1 would run past it.
      const int x0 = int(gx), y0 = int(gy), x1 = std::min(gmCols - 1, x0 + 1), y1 = std::min(gmRows - 1, y0 + 1);
      const float fx = gx - x0, fy = gy - y0;
      auto P = [&](int px, int py) { return planes.at<float>(k * gmRows + py, px); };
      const float v = (1 - fx) * (1 - fy) * P(x0, y0) + fx * (1 - fy) * P(x1, y0) + (1 - fx) * fy * P(x0, y1) +
                      fx * fy * P(x1, y1);
      const float gain = neutral[pat.block[y & 1][x & 1]] / neutral[1];
      // Black is used with its fraction here, unlike in the RawSubtractBlack family: at level 64.5
      // a sample of 100 leaves 35.5. The arithmetic stays in float, because the result is compared
      // exactly.
      const float value = (raw.at<uint16_t>(y, x) - black[k]) / gain * v;
      // Samples under black are negative at this point and become 0; values over 65535 stop there.
      out.at<uint16_t>(y, x) = cv::saturate_cast<uint16_t>(std::nearbyint(value));
    }
  }
  return out;
}

TEST(RawProcess, VaryingGainMapEqualsItsDefinition) {
  const float neutral[3] = {0.45f, 1.0f, 0.7f}, black[4] = {64.5f, 60, 70, 64};
  for (const Pattern& pat : kPatterns) {
    cv::Mat map(4 * 13, 17, CV_32FC1);
    cv::RNG rng(30 + pat.rawType);
    rng.fill(map, cv::RNG::UNIFORM, 0.5, 4.0);
    // The cap only shows if all four planes are high at the same point. With one plane left at 4
    // or less, the minimum would be that plane and the cap would not be reached.
    map.at<float>(3, 3) = 5000;  // one grid point above the cap in every plane
    map.at<float>(13 + 3, 3) = 5000;
    map.at<float>(26 + 3, 3) = 5000;
    map.at<float>(39 + 3, 3) = 5000;
    const cv::Mat raw = randomRaw(202, 318, 0, 65536, 40 + pat.rawType);
    cv::Mat out, root, wantRoot;
    const cv::Mat want = developReference(raw, pat, neutral, black, map, wantRoot);
    ASSERT_EQ(rir::isp::RawProcess(raw, out, pat.rawType, neutral, black, map, root).code, 0);
    // Exact equality without a tolerance: a change in the order of the float operations in
    // RawProcess can alter a rounding and fail here.
    EXPECT_EQ(cv::countNonZero(out != want), 0) << pat.rawType;
    EXPECT_EQ(cv::countNonZero(root != wantRoot), 0) << pat.rawType;
    EXPECT_FLOAT_EQ(root.at<float>(3, 3), std::sqrt(1000.0f));
    // In place gives the same.
    cv::Mat inPlace = raw.clone();
    // The reference was computed from raw before this call, and the clone keeps raw intact while
    // the input is overwritten.
    ASSERT_EQ(rir::isp::RawProcess(inPlace, inPlace, pat.rawType, neutral, black, map, root).code, 0);
    EXPECT_EQ(cv::countNonZero(inPlace != want), 0) << pat.rawType;
  }
}

TEST(RawProcess, RefusesBadGainMapsAndKinds) {
  const float neutral[3] = {1, 1, 1}, black[4] = {0, 0, 0, 0};
  const float ok[4] = {1, 1, 1, 1};
  // Row 5 of a map with three-row planes is row 2 of plane 1, so a single bad value outside the
  // first plane must be enough for a refusal.
  auto withValue = [&](float v) {
    cv::Mat m = gainMapOf(3, 3, ok);
    m.at<float>(5, 1) = v;
    return m;
  };
  const cv::Mat bad[] = {withValue(0), withValue(-1), withValue(std::numeric_limits<float>::quiet_NaN()),
                         withValue(std::numeric_limits<float>::infinity()), cv::Mat(6, 3, CV_32FC1, cv::Scalar(1)),
                         cv::Mat(8, 3, CV_64FC1, cv::Scalar(1))};
  for (const cv::Mat& map : bad) {
    // Fresh matrices for each map. The root must still be empty afterwards, so the map has to be
    // checked before the root is allocated.
    cv::Mat raw = constantRaw(4, 4, 100), out = constantRaw(4, 4, 7), root;
    EXPECT_EQ(rir::isp::RawProcess(raw, out, 1, neutral, black, map, root).code, -10);
    EXPECT_EQ(cv::countNonZero(out != 7), 0);
    EXPECT_TRUE(root.empty());
  }
  cv::Mat out = constantRaw(4, 4, 7), root;
  cv::UMat u(4, 4, CV_16UC1, cv::Scalar(1));
  EXPECT_EQ(rir::isp::RawProcess(u, out, 1, neutral, black, cv::Mat(), root).code, -3);
  cv::cuda::GpuMat g;
  EXPECT_EQ(rir::isp::RawProcess(g, out, 1, neutral, black, cv::Mat(), root).code, -3);
  EXPECT_EQ(rir::isp::RawProcess(cv::Mat(4, 4, CV_8UC1), out, 1, neutral, black, cv::Mat(), root).code, -10);
  EXPECT_EQ(rir::isp::RawProcess(cv::Mat(), out, 1, neutral, black, cv::Mat(), root).code, -10);
  EXPECT_EQ(rir::isp::RawProcess(constantRaw(5, 4, 1), out, 1, neutral, black, cv::Mat(), root).code, -10);
  EXPECT_EQ(cv::countNonZero(out != 7), 0);
}

TEST(ManualWhiteBalance, ForwardStretchesBlackToW16) {
  const float black[4] = {1024, 1024, 1024, 1024}, neutral[3] = {1, 1, 1};
  cv::Mat raw(2, 4, CV_16UC1), out;
  // W is 16383, so W16 is 16368 and the span above black is 15344. The sample 16368 lands exactly
  // on 16383, larger ones are clipped there, and 1000 lies under black and gives 0.
  const uint16_t in[8] = {16368, 1024, 16383, 1000, 65535, 9000, 16369, 0};
  for (int i = 0; i < 8; ++i) raw.at<uint16_t>(i / 4, i % 4) = in[i];
  ASSERT_EQ(rir::isp::RawWhiteBalancing(raw, out, 1, black, 16383, neutral).code, 0);
  EXPECT_EQ(out.at<uint16_t>(0, 0), 16383);
  EXPECT_EQ(out.at<uint16_t>(0, 1), 0);
  EXPECT_EQ(out.at<uint16_t>(0, 2), 16383);  // above W16: clipped at W
  EXPECT_EQ(out.at<uint16_t>(0, 3), 0);
  EXPECT_EQ(out.at<uint16_t>(1, 0), 16383);
  // Adding 0.5 and truncating rounds halves up, where RawProcess uses nearbyint. Here 7976 /
  // 0.93658 ≈ 8516.1 gives 8516.
  EXPECT_EQ(out.at<uint16_t>(1, 1), int((9000 - 1024) / (15344.0f / 16383.0f) + 0.5f));
  // Neutral (0.5, 1, 0.8): red doubles, blue times 1.25 (black 0, W 65520).
  const float zero[4] = {0, 0, 0, 0}, tint[3] = {0.5f, 1, 0.8f};
  for (const Pattern& pat : kPatterns) {
    cv::Mat r = constantRaw(2, 2, 8000), o;
    // 65520 is a multiple of 16 and black is 0, so the stretch is exactly 1 and only the colour
    // ratio acts.
    ASSERT_EQ(rir::isp::RawWhiteBalancing(r, o, pat.rawType, zero, 65520, tint).code, 0);
    for (int k = 0; k < 4; ++k) {
      const int c = colourOf(pat, k);
      EXPECT_EQ(o.at<uint16_t>(posRow(k), posCol(k)), c == 0 ? 16000 : (c == 2 ? 10000 : 8000)) << pat.rawType;
    }
  }
}

TEST(ManualWhiteBalance, RoundTripWithinOneLevel) {
  const float black[4] = {512, 500, 520, 512};
  for (const Pattern& pat : kPatterns) {
    for (const auto& n : {std::array<float, 3>{1, 1, 1}, std::array<float, 3>{0.5f, 1, 0.8f}}) {
      const float white = 16384;  // a multiple of 16: forward and inverse share their range
      // The lower bound is the highest of the four black levels. A sample under its black would
      // become 0 on the way forward and could not be recovered.
      cv::Mat raw = randomRaw(16, 16, 520, 16384, 3 + pat.rawType), fwd, back;
      // Keep the ratios' stretch below W.
      for (int y = 0; y < raw.rows; ++y) {
        for (int x = 0; x < raw.cols; ++x) {
          const int k = 2 * (y & 1) + (x & 1);
          const float r = n[colourOf(pat, k)] / n[1];
          uint16_t& v = raw.at<uint16_t>(y, x);
          // Limits each sample to what the forward step can hold. For red with r = 0.5 and black
          // 512 that is 512 + 15872 × 0.5 − 2 = 8446; much above it the result is clipped at W and
          // the round trip loses the value.
          v = uint16_t(std::min<float>(v, black[k] + (white - black[k]) * r - 2));
        }
      }
      ASSERT_EQ(rir::isp::RawWhiteBalancing(raw, fwd, pat.rawType, black, white, n.data()).code, 0);
      // The inverse does not allocate a host output; without this line it would return −11.
      back.create(raw.size(), CV_16UC1);
      ASSERT_EQ(rir::isp::InvRawWhiteBalancing(fwd, back, pat.rawType, black, white, n.data()).code, 0);
      cv::Mat d;
      cv::absdiff(raw, back, d);
      double worst;
      cv::minMaxLoc(d, nullptr, &worst);
      EXPECT_LE(worst, 1) << pat.rawType;
    }
  }
  // The inverse of the top of the range is the white level; in place.
  const float b0[4] = {0, 0, 0, 0}, n1[3] = {1, 1, 1};
  // 16383 is not a multiple of 16, yet it maps to itself: the inverse ends at W, whereas the
  // forward step measures its range up to W16 = 16368.
  cv::Mat top = constantRaw(2, 2, 16383);
  ASSERT_EQ(rir::isp::InvRawWhiteBalancing(top, top, 1, b0, 16383, n1).code, 0);
  EXPECT_EQ(cv::countNonZero(top != 16383), 0);
}

TEST(ManualWhiteBalance, InverseOutputMustFitAndUMatIsAllocated) {
  const float black[4] = {64, 64, 64, 64}, n[3] = {0.5f, 1, 0.8f};
  const cv::Mat raw = randomRaw(4, 6, 0, 4000, 11);
  // Three outputs that do not fit: none at all, too few rows, and the wrong depth. The 9s show
  // that a refusal leaves existing pixels alone.
  cv::Mat empty, small(2, 6, CV_16UC1, cv::Scalar(9)), wrong(4, 6, CV_8UC1, cv::Scalar(9));
  EXPECT_EQ(rir::isp::InvRawWhiteBalancing(raw, empty, 1, black, 4095, n).code, -11);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(rir::isp::InvRawWhiteBalancing(raw, small, 1, black, 4095, n).code, -11);
  EXPECT_EQ(rir::isp::InvRawWhiteBalancing(raw, wrong, 1, black, 4095, n).code, -11);
  EXPECT_EQ(cv::countNonZero(small != 9) + cv::countNonZero(wrong != 9), 0);
  // Both arguments are wrong here, and the −10 shows that the input is judged before the output.
  EXPECT_EQ(rir::isp::InvRawWhiteBalancing(cv::Mat(4, 6, CV_8UC1), small, 1, black, 4095, n).code, -10);

  cv::Mat host(raw.size(), CV_16UC1), hostFwd;
  ASSERT_EQ(rir::isp::InvRawWhiteBalancing(raw, host, 1, black, 4095, n).code, 0);
  ASSERT_EQ(rir::isp::RawWhiteBalancing(raw, hostFwd, 1, black, 4095, n).code, 0);
  // getUMat ties its result to the memory of raw; the clone gives the calls a UMat of their own.
  cv::UMat in = raw.getUMat(cv::ACCESS_READ).clone(), inv, fwd;
  // The empty UMat is accepted and allocated, where the empty cv::Mat above was refused.
  ASSERT_EQ(rir::isp::InvRawWhiteBalancing(in, inv, 1, black, 4095, n).code, 0);
  ASSERT_EQ(rir::isp::RawWhiteBalancing(in, fwd, 1, black, 4095, n).code, 0);
  EXPECT_EQ(cv::countNonZero(inv.getMat(cv::ACCESS_READ) != host), 0);
  EXPECT_EQ(cv::countNonZero(fwd.getMat(cv::ACCESS_READ) != hostFwd), 0);
  // A GPU matrix cannot hold memory with this OpenCV: refused.
  cv::cuda::GpuMat g;
  cv::Mat out;
  EXPECT_EQ(rir::isp::RawWhiteBalancing(g, out, 1, black, 4095, n).code, -3);
  EXPECT_EQ(rir::isp::InvRawWhiteBalancing(g, out, 1, black, 4095, n).code, -3);
  EXPECT_EQ(rir::isp::BgrWhiteBalancing(g, out, 1, black, 4095, n).code, -3);
  EXPECT_EQ(rir::isp::RawWhiteBalancing(cv::Mat(4, 4, CV_8UC1), out, 1, black, 4095, n).code, -10);
}

TEST(ManualWhiteBalance, BgrAndSixteenBitGains) {
  const float black[4] = {100, 200, 300, 400}, n[3] = {0.5f, 1, 0.8f};
  cv::Mat bgr(2, 2, CV_16UC3, cv::Scalar(1000, 2000, 3000)), out;
  // Type 1 (RGGB): red 100, green 200, blue 400.
  ASSERT_EQ(rir::isp::BgrWhiteBalancing(bgr, out, 1, black, 4000, n).code, 0);
  // Channels are blue, green, red. Green takes the level of its first position, 200 and not 300. W
  // = 4000 is a multiple of 16, so blue is 600 / 0.72 ≈ 833, green 1800 / 0.95 ≈ 1895, and red, at
  // about 5949, is cut at 4000.
  const cv::Vec3w px = out.at<cv::Vec3w>(1, 1);
  EXPECT_EQ(px[0], int(600 / (0.8f * 3600 / 4000) + 0.5f));
  EXPECT_EQ(px[1], int(1800 / (1.0f * 3800 / 4000) + 0.5f));
  EXPECT_EQ(px[2], std::min(4000, int(2900 / (0.5f * 3900 / 4000) + 0.5f)));
  // An unknown raw type: every position red, so green and blue keep black 0.
  ASSERT_EQ(rir::isp::BgrWhiteBalancing(bgr, out, 9, black, 4000, n).code, 0);
  EXPECT_EQ(out.at<cv::Vec3w>(0, 0)[0], int(1000 / 0.8f + 0.5f));
  EXPECT_EQ(out.at<cv::Vec3w>(0, 0)[1], 2000);

  // Gains are ordered red, green, blue while the pixels are blue, green, red: blue 1000 / 2 = 500,
  // green stays 2000, and red 3000 / 0.5 = 6000 is limited to 5000.
  const float gains[3] = {0.5f, 1, 2};
  cv::Mat empty, other(3, 2, CV_16UC3), o16(2, 2, CV_16UC3);
  // A missing output counts as invalid input here, −10, unlike the −11 of InvRawWhiteBalancing;
  // only a wrong size gives −11.
  EXPECT_EQ(rir::isp::internal::WhiteBalancing16U(bgr, empty, 5000, gains).code, -10);
  EXPECT_EQ(rir::isp::internal::WhiteBalancing16U(bgr, other, 5000, gains).code, -11);
  cv::UMat u(2, 2, CV_16UC3);
  EXPECT_EQ(rir::isp::internal::WhiteBalancing16U(u, o16, 5000, gains).code, -3);
  ASSERT_EQ(rir::isp::internal::WhiteBalancing16U(bgr, o16, 5000, gains).code, 0);
  EXPECT_EQ(o16.at<cv::Vec3w>(0, 0), cv::Vec3w(500, 2000, 5000));
}

// The kernels' body on the host equals the CPU workers bit for bit.
TEST(ManualWhiteBalanceRules, KernelBodyEqualsCpuWorkers) {
  // One level for all positions, because whiteBalanceAt takes a single black value while the CPU
  // functions take four.
  const float black[4] = {777.7f, 777.7f, 777.7f, 777.7f};
  // The last set has a green other than 1, so the division by green matters: the ratios are 1.5
  // for red and about 2.17 for blue.
  const float neutrals[][3] = {{1, 1, 1}, {0.47f, 1.0f, 0.73f}, {0.9f, 0.6f, 1.3f}};
  for (const Pattern& pat : kPatterns) {
    for (const auto& n : neutrals) {
      for (float white : {16383.0f, 4095.5f, 65535.0f}) {
        // The odd size is deliberate input: manual white balance accepts it, where the black-level
        // steps and RawProcess refuse odd dimensions.
        const cv::Mat raw = randomRaw(37, 51, 0, 65536, 5 + pat.rawType);
        for (bool inverse : {false, true}) {
          cv::Mat cpu(raw.size(), CV_16UC1);
          const rir::Status s = inverse ? rir::isp::InvRawWhiteBalancing(raw, cpu, pat.rawType, black, white, n)
                                        : rir::isp::RawWhiteBalancing(raw, cpu, pat.rawType, black, white, n);
          ASSERT_EQ(s.code, 0);
          for (int y = 0; y < raw.rows; ++y) {
            for (int x = 0; x < raw.cols; ++x) {
              // The rule takes the pattern's filter code, the CPU functions its raw type; both
              // must lead to the same colour at a site.
              const uint16_t k = rir::isp::rules::whiteBalanceAt(raw.at<uint16_t>(y, x), x, y, pat.code, black[0],
                                                                  white, n[0], n[1], n[2], inverse);
              ASSERT_EQ(k, cpu.at<uint16_t>(y, x)) << pat.rawType << " " << inverse << " " << y << " " << x;
            }
          }
        }
      }
    }
  }
}

#if COR_WITH_CUDA
TEST(ManualWhiteBalanceCuda, DeviceEqualsHost) {
  if (!rir::IsCudaAvailable()) GTEST_SKIP() << "no CUDA device answers: the kernels are built, not run";
  const float black[4] = {512, 512, 600, 512}, n[3] = {0.5f, 1, 0.8f};
  const cv::Mat raw = randomRaw(123, 250, 0, 16384, 21);
  for (bool inverse : {false, true}) {
    // The device overload applies black[0] to all positions, so the host gets four copies of it.
    // The 600 at position 2 goes only to the device, where using it would show as a difference.
    const float same[4] = {black[0], black[0], black[0], black[0]};
    cv::Mat host(raw.size(), CV_16UC1);
    const rir::Status hs = inverse ? rir::isp::InvRawWhiteBalancing(raw, host, 1, same, 16383, n)
                                   : rir::isp::RawWhiteBalancing(raw, host, 1, same, 16383, n);
    ASSERT_EQ(hs.code, 0);
    rir::CUMat in(raw), out(raw.rows, raw.cols, CV_16UC1);
    const rir::Status ds = inverse ? rir::isp::InvRawWhiteBalancing(in, out, 1, black, 16383, n)
                                   : rir::isp::RawWhiteBalancing(in, out, 1, black, 16383, n);
    ASSERT_EQ(ds.code, 0);
    // The device call is asynchronous on the null stream, so the test waits before it reads the
    // result. An error raised while the kernel runs also surfaces here.
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    EXPECT_EQ(cv::countNonZero(out.download() != host), 0);
    // An output of half the height must be refused, not reallocated to fit.
    rir::CUMat small(raw.rows / 2, raw.cols, CV_16UC1);
    EXPECT_EQ(rir::isp::RawWhiteBalancing(in, small, 1, black, 16383, n).code, -11);
  }
}
#endif

}  // namespace
