// Automatic exposure and the lens-shading gain maps against their closed
// forms on small raws; the kinds of array and the refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "isp/tone_curve.h"

namespace {

using rir::DngImageParams;

// Runs the exposure and gain-map steps on small synthetic raws whose results can be worked out by
// hand. Each test builds its parameters here, fills a mosaic or a map of four stacked planes, and
// compares single sites or whole arrays. Gains act on the distance from the black level, and
// results are held between 0 and the white level. Return code 0 means done, −5 that there was
// nothing to measure or apply, and −10 a wrong type or shape. Which outputs a failing call may
// touch is part of what is checked.
DngImageParams rggb(float black, float white) {
  DngImageParams p;
  p.bayerPattern = 1;  // RGGB: red at position 0, greens at 1 and 2, blue at 3
  for (float& b : p.blackLevel) b = black;
  p.whiteLevel = white;
  p.iso = 800;
  return p;
}

// A raw with every green at `green` and every red and blue at `other`.
cv::Mat mosaic(int rows, int cols, uint16_t green, uint16_t other) {
  cv::Mat raw(rows, cols, CV_16UC1);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) raw.at<uint16_t>(y, x) = ((y + x) & 1) ? green : other;
  }
  return raw;
}

TEST(RawAutoExposure, ScalesTheReferenceLevelToWhite) {
  const DngImageParams p = rggb(64, 4095);
  // Bins are 16 wide: 2040 / 16 falls in bin 127, whose upper edge is 128 × 16 = 2048.
  cv::Mat raw = mosaic(16, 16, 2040, 1000);  // greens in bin 127: L = 2048
  // Both altered sites are red, so the green statistics stay as they are.
  raw.at<uint16_t>(0, 0) = 30;
  raw.at<uint16_t>(2, 2) = 5000;
  cv::Mat out;
  DngImageParams op;
  ASSERT_EQ(rir::isp::RawAutoExposure(raw, out, p, op, 0.0002f).code, 0);
  const float gain = (4095.0f - 64.0f) / (2048.0f - 64.0f);
  EXPECT_NEAR(gain, 2.0322, 1e-3);
  // (1000 − 64) × 2.03175 + 64 + 0.5 = 1966.2, cut to 1966.
  EXPECT_EQ(out.at<uint16_t>(0, 2), 1966);
  // A value below black is kept; scaling it about black would give a negative number.
  EXPECT_EQ(out.at<uint16_t>(0, 0), 30);
  EXPECT_EQ(out.at<uint16_t>(2, 2), 4095);
  EXPECT_EQ(out.at<uint16_t>(0, 1), static_cast<uint16_t>((2040 - 64) * gain + 64 + 0.5f));
  // The ISO rises by the same gain: 800 × 2.03175 = 1625.4, cut to 1625.
  EXPECT_EQ(op.iso, 1625);
  EXPECT_EQ(op.whiteLevel, 4095);
  // In place, and through a UMat, the same.
  cv::Mat same = raw.clone();
  DngImageParams op2;
  ASSERT_EQ(rir::isp::RawAutoExposure(same, same, p, op2, 0.0002f).code, 0);
  EXPECT_EQ(cv::norm(same, out, cv::NORM_INF), 0);
  cv::UMat uin = raw.getUMat(cv::ACCESS_READ).clone(), uout;
  ASSERT_EQ(rir::isp::RawAutoExposure(uin, uout, p, op2, 0.0002f).code, 0);
  EXPECT_EQ(cv::norm(uout.getMat(cv::ACCESS_READ), out, cv::NORM_INF), 0);
}

TEST(RawAutoExposure, ClippedGreensGiveAnExactCopy) {
  const DngImageParams p = rggb(64, 4095);
  cv::Mat raw = mosaic(64, 64, 1500, 900);
  raw.at<uint16_t>(0, 1) = 4095;  // two of 256 counted greens in the white bin: far above 0.02 %
  raw.at<uint16_t>(0, 5) = 4095;
  cv::Mat out;
  DngImageParams op;
  ASSERT_EQ(rir::isp::RawAutoExposure(raw, out, p, op, 0.0002f).code, 0);
  EXPECT_EQ(cv::norm(out, raw, cv::NORM_INF), 0);
  // A gain of 1 leaves the ISO as well as the pixels.
  EXPECT_EQ(op.iso, 800);
}

TEST(RawAutoExposure, AllGreensInBinZero) {
  const DngImageParams p = rggb(0, 4095);
  const cv::Mat raw = mosaic(8, 8, 10, 5);
  cv::Mat out;
  DngImageParams op;
  ASSERT_EQ(rir::isp::RawAutoExposure(raw, out, p, op, 0.0002f).code, 0);
  // Bin 0 still has its upper edge, 16, as the reference level, so the gain stays finite even for
  // such a dark raw. Green 10 becomes 2559 and red 5 becomes 1280.
  const float gain = 4095.0f / 16.0f;
  EXPECT_EQ(out.at<uint16_t>(0, 1), static_cast<uint16_t>(10 * gain + 0.5f));
  EXPECT_EQ(out.at<uint16_t>(0, 0), static_cast<uint16_t>(5 * gain + 0.5f));
}

TEST(RawAutoExposure, NoGreensAndWrongTypesLeaveEverythingAlone) {
  const DngImageParams p = rggb(64, 4095);
  cv::Mat out(2, 2, CV_16UC1, cv::Scalar(7));
  DngImageParams op;
  op.iso = 5;
  // With no greens to count, neither the output array nor the output parameters are written.
  EXPECT_EQ(rir::isp::RawAutoExposure(cv::Mat(0, 0, CV_16UC1), out, p, op, 0.0002f).code, -5);
  EXPECT_EQ(op.iso, 5);
  EXPECT_EQ(out.at<uint16_t>(1, 1), 7);
  EXPECT_EQ(rir::isp::RawAutoExposure(cv::Mat(8, 8, CV_8UC1), out, p, op, 0.0002f).code, -10);
  EXPECT_EQ(op.iso, 5);
}

TEST(RawApplyGain, GainOneKeepsValuesUpToWhite) {
  const DngImageParams p = rggb(64, 4095);
  cv::Mat raw(4, 4, CV_16UC1);
  // The range runs past both ends on purpose: values below 64 must survive and those above 4095
  // must clip.
  cv::RNG(1).fill(raw, cv::RNG::UNIFORM, 0, 5000);
  cv::Mat out;
  ASSERT_EQ(rir::isp::RawApplyGain(raw, out, p, 1.0f).code, 0);
  for (int i = 0; i < 16; ++i) {
    const uint16_t v = raw.at<uint16_t>(i / 4, i % 4);
    EXPECT_EQ(out.at<uint16_t>(i / 4, i % 4), v > 4095 ? 4095 : v);
  }
  // RawApplyGain turns this UMat raw down with −3, whereas RawAutoExposure above works from UMat
  // to UMat.
  EXPECT_EQ(rir::isp::RawApplyGain(cv::UMat(4, 4, CV_16UC1), out, p, 1.0f).code, -3);
}

// A map of four planes of `rows` × `cols` with the given constant gains.
cv::Mat planes(int rows, int cols, const float g[4]) {
  cv::Mat map(4 * rows, cols, CV_32FC1);
  // Plane p fills rows p × rows up to (p + 1) × rows and serves position p of the 2 × 2 block,
  // numbered row by row.
  for (int p = 0; p < 4; ++p) map.rowRange(p * rows, (p + 1) * rows).setTo(g[p]);
  return map;
}

TEST(RawGainMap, ConstantPlanesOfTwoLeaveTheRaw) {
  DngImageParams p = rggb(64, 4095);
  // A gain common to the whole map cancels out; what acts on the raw is the ratio between the
  // map's gains.
  const float g[4] = {2, 2, 2, 2};
  p.gainMap = planes(3, 5, g);
  cv::Mat raw(20, 24, CV_16UC1);
  cv::RNG(4).fill(raw, cv::RNG::UNIFORM, 0, 4096);
  cv::Mat out;
  ASSERT_EQ(rir::isp::RawGainMap(raw, out, p).code, 0);
  EXPECT_EQ(cv::norm(out, raw, cv::NORM_INF), 0);
}

TEST(RawGainMap, PlaneZeroDoubles) {
  DngImageParams p = rggb(64, 4095);
  const float g[4] = {2, 1, 1, 1};
  p.gainMap = planes(2, 2, g);
  const cv::Mat raw(8, 8, CV_16UC1, cv::Scalar(1064));
  cv::Mat out;
  ASSERT_EQ(rir::isp::RawGainMap(raw, out, p).code, 0);
  // (1064 − 64) × 2 + 64 = 2064. Site (4, 6) further down has even coordinates too, hence position
  // 0 and the same value.
  EXPECT_EQ(out.at<uint16_t>(0, 0), 2064);
  EXPECT_EQ(out.at<uint16_t>(0, 1), 1064);
  EXPECT_EQ(out.at<uint16_t>(1, 0), 1064);
  EXPECT_EQ(out.at<uint16_t>(4, 6), 2064);
  // Far below black with a large gain: 0; above white: white.
  DngImageParams big = p;
  const float h[4] = {40, 1, 1, 1};
  big.gainMap = planes(2, 2, h);
  cv::Mat raw2(4, 4, CV_16UC1, cv::Scalar(0));
  raw2.at<uint16_t>(2, 2) = 1000;
  ASSERT_EQ(rir::isp::RawGainMap(raw2, out, big).code, 0);
  // (0 − 64) × 40 + 64 is −2496, held at 0; without that hold, the conversion to an unsigned
  // 16-bit value would go wrong.
  EXPECT_EQ(out.at<uint16_t>(0, 0), 0);
  EXPECT_EQ(out.at<uint16_t>(2, 2), 4095);
}

TEST(RawGainMap, SingleRowPlanes) {
  DngImageParams p = rggb(0, 65535);
  cv::Mat map(4, 3, CV_32FC1);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) map.at<float>(r, c) = 1.0f + 0.5f * c + 0.25f * r;
  }
  p.gainMap = map;
  const cv::Mat raw(10, 12, CV_16UC1, cv::Scalar(1000));
  cv::Mat out;
  ASSERT_EQ(rir::isp::RawGainMap(raw, out, p).code, 0);
  // The map's smallest gain is 1, and gains are divided by it less 0.00001. On the largest output,
  // about 2750, that shifts the result by under 0.03.
  const float scale = 1.0f / (1.0f - 0.00001f);
  for (int y = 0; y < raw.rows; ++y) {
    for (int x = 0; x < raw.cols; ++x) {
      // Both columns of a 2 × 2 block read the map at the same place, that of the even column;
      // parity alone picks the plane.
      const int bx = x & ~1, pos = 2 * (y & 1) + (x & 1);
      // For x = 5: bx = 4, fx = 4.5 / 11 × 2 = 0.818, so the gain is 0.182 of column 0 plus 0.818
      // of column 1.
      const double fx = (bx + 0.5) / (raw.cols - 1) * 2;
      const int x0 = static_cast<int>(fx), x1 = std::min(2, x0 + 1);
      const double b = 1 - (fx - x0);
      const double gain = (b * map.at<float>(pos, x0) + (1 - b) * map.at<float>(pos, x1)) * scale;
      EXPECT_NEAR(out.at<uint16_t>(y, x), gain * 1000 + 0.5, 1.0) << y << "," << x;  // rows do not matter
      EXPECT_EQ(out.at<uint16_t>(y, x), out.at<uint16_t>(y & 1, x));
    }
  }
}

TEST(RawGainMap, EmptyAndMalformedMaps) {
  DngImageParams p = rggb(64, 4095);
  const cv::Mat raw(4, 4, CV_16UC1, cv::Scalar(500));
  cv::Mat out;
  // A missing map returns −5 and yet delivers a copy of the raw, so a caller can carry on with the
  // output.
  EXPECT_EQ(rir::isp::RawGainMap(raw, out, p).code, -5);
  EXPECT_EQ(cv::norm(out, raw, cv::NORM_INF), 0);
  cv::Mat bgr(4, 4, CV_16UC3, cv::Scalar(1, 2, 3));
  EXPECT_EQ(rir::isp::BgrGainMap(bgr, p).code, -5);
  EXPECT_EQ(bgr.at<cv::Vec3w>(0, 0), cv::Vec3w(1, 2, 3));
  p.gainMap = cv::Mat(6, 3, CV_32FC1, cv::Scalar(1));  // rows do not split into four planes
  cv::Mat kept(4, 4, CV_16UC1, cv::Scalar(9));
  EXPECT_EQ(rir::isp::RawGainMap(raw, kept, p).code, -10);
  EXPECT_EQ(kept.at<uint16_t>(0, 0), 9);
  EXPECT_EQ(rir::isp::BgrGainMap(bgr, p).code, -10);
  // This map is well formed, so the next two refusals come from the image types.
  p.gainMap = cv::Mat(4, 3, CV_32FC1, cv::Scalar(1));
  EXPECT_EQ(rir::isp::RawGainMap(cv::Mat(4, 4, CV_8UC1), out, p).code, -10);
  EXPECT_EQ(rir::isp::BgrGainMap(raw.clone(), p).code, -10);
}

TEST(BgrGainMap, RggbRegrouping) {
  DngImageParams p = rggb(0, 4095);
  const float g[4] = {1.5f, 1.2f, 1.4f, 2.0f};
  p.gainMap = planes(2, 3, g);
  // The planes regroup as blue = plane 3, red = plane 0, and green = the mean of planes 1 and 2,
  // (1.2 + 1.4) / 2 = 1.3.
  const std::vector<cv::Mat> bgr = rir::isp::curve::GainMapToBgr(p.bayerPattern, p.gainMap);
  ASSERT_EQ(bgr.size(), 3u);
  EXPECT_FLOAT_EQ(bgr[0].at<float>(1, 2), 2.0f);
  EXPECT_FLOAT_EQ(bgr[1].at<float>(0, 0), 1.3f);
  EXPECT_FLOAT_EQ(bgr[2].at<float>(1, 1), 1.5f);
  cv::Mat img(6, 5, CV_16UC3, cv::Scalar(1000, 1000, 3000));
  ASSERT_EQ(rir::isp::BgrGainMap(img, p).code, 0);
  for (int y = 0; y < img.rows; ++y) {
    for (int x = 0; x < img.cols; ++x) {
      // Here the gains apply as they stand, without RawGainMap's division: 1000 × 2 and 1000 ×
      // 1.3, while 3000 × 1.5 = 4500 clips to white.
      EXPECT_EQ(img.at<cv::Vec3w>(y, x), cv::Vec3w(2000, 1300, 4095)) << y << "," << x;
    }
  }
  EXPECT_TRUE(rir::isp::curve::GainMapToBgr(1, cv::Mat()).empty());
}

}  // namespace
