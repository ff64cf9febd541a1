/*
 * Checks the wrapping bilinear samplers, the mask sampler, map composition and single-pixel
 * remapping. The wrapping samplers are compared with cv::remap on random images, then tried at
 * seams and non-finite positions against equivalent positions inside the image. Composition is
 * checked through maps whose result is known in closed form, and finally by remapping twice and
 * once and expecting the same pixels. Sentinel values in outputs and padding reveal writes past
 * the channel limit or row length.
 */
#include "maps/wrap_samplers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "reference.h"

namespace {

using cor::test::gridMap;

// Every sampler of the family against cv::remap with BORDER_WRAP, positions on
// the 1/32 grid and up to one image size outside on every side.
class WrapSamplerTest : public ::testing::TestWithParam<int> {};

// The seeds depend on C, so each channel count gets its own image and positions, the same on every
// run.
TEST_P(WrapSamplerTest, MatchesCvRemapWithWrap) {
  const int C = GetParam();
  const int W = 13, H = 7;
  std::mt19937 rng(100 + C);
  cv::theRNG().state = 7 + C;
  cv::Mat bytes(H, W, CV_8UC(C));
  cv::randu(bytes, 0, 256);
  cv::Mat floats;
  bytes.convertTo(floats, CV_32F, 1.0 / 255);
  // Byte samplers are compared with a float reference holding 0 to 255, because remapping the
  // 8-bit image itself would round the blends.
  cv::Mat bytesAsFloat;
  bytes.convertTo(bytesAsFloat, CV_32F);
  // With W = 13 the x positions run from −13 to 25.9, so wrapping is exercised by a whole period
  // on both sides.
  const cv::Mat map = gridMap(rng, 24, 24, -W, 2 * W - 0.1f, -H, 2 * H - 0.1f);
  const cv::Mat refF = cor::test::cvRemap(floats, map, cv::BORDER_WRAP);
  const cv::Mat refB = cor::test::cvRemap(bytesAsFloat, map, cv::BORDER_WRAP);

  // The same float image with a row pitch of W·C + 5 elements.
  const int S = W * C + 5;
  // Padding holds −1 while image values lie between 0 and 1, so a sampler that steps by W·C
  // instead of S reads visibly wrong values.
  std::vector<float> strided(static_cast<size_t>(S) * H, -1.0f);
  for (int r = 0; r < H; ++r) std::copy_n(floats.ptr<float>(r), W * C, strided.data() + r * S);

  for (int i = 0; i < map.rows; ++i) {
    for (int j = 0; j < map.cols; ++j) {
      const cv::Vec2f p = map.at<cv::Vec2f>(i, j);
      const float* ef = refF.ptr<float>(i) + j * C;
      const float* eb = refB.ptr<float>(i) + j * C;
      float out[4] = {}, outS[4] = {}, outB[4] = {};
      uint8_t outT[4] = {};
      cor::bilinearSampleWrap(floats.ptr<float>(), p[0], p[1], out, W, H, C);
      cor::bilinearSampleWrapStrided(strided.data(), p[0], p[1], outS, W, H, C, S);
      cor::bilinearSampleWrapBytes(bytes.data, p[0], p[1], outB, W, H, C);
      cor::bilinearSampleWrapToBytes(bytes.data, p[0], p[1], outT, W, H, C, C);
      for (int k = 0; k < C; ++k) {
        ASSERT_NEAR(out[k], ef[k], 1e-4) << p;
        ASSERT_EQ(outS[k], out[k]) << p;
        ASSERT_NEAR(outB[k], eb[k], 1e-4) << p;
        // The byte output truncates. On the 1/32 grid the weights are multiples of 1/1024, so
        // blends of byte values are exact in float and can be compared without a tolerance.
        ASSERT_EQ(outT[k], static_cast<int>(eb[k])) << p;
      }
    }
  }
  // sampleGrid takes no channel count, so it is compared only in the one-channel run.
  if (C == 1) {
    std::vector<float> grid(map.total());
    cor::sampleGrid(floats.ptr<float>(), grid.data(), map.ptr<float>(), W, H, map.cols, map.rows);
    for (size_t i = 0; i < grid.size(); ++i) ASSERT_NEAR(grid[i], refF.ptr<float>()[i], 1e-4) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Channels, WrapSamplerTest, ::testing::Values(1, 2, 3, 4));

// Coordinates that a plain fmod wrap would turn into W (or H) itself, or that
// are not finite: the sample is that of column (row) 0 and stays inside the
// image (run under ASan: the buffers have exactly W·H·C elements).
TEST(WrapSamplerEdges, WrappedCoordinatesNeverLeaveTheImage) {
  const int W = 5, H = 4, C = 3;
  auto bytes = std::make_unique<uint8_t[]>(W * H * C);
  auto floats = std::make_unique<float[]>(W * H * C);
  for (int i = 0; i < W * H * C; ++i) {
    // 17 is odd, so the 60 values stay distinct modulo 256 and a read from a wrong element shows
    // up.
    bytes[i] = static_cast<uint8_t>(17 * i + 3);
    floats[i] = static_cast<float>(bytes[i]);
  }
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Edge {
    float x, y;    // the position
    float ex, ey;  // the position it must read like
  };
  // For x = −1e-8, adding W = 5 rounds to exactly 5 in float, one past the last column 4. An exact
  // multiple such as −25 has remainder zero and must likewise end at 0, not at 5.
  const Edge edges[] = {
      {-5.0f * W, 1, 0, 1},
      {-float(W), 1.5f, 0, 1.5f},
      {-1e-8f, 1, 0, 1},
      {nan, 1, 0, 1},
      {inf, 2, 0, 2},
      {-inf, 2, 0, 2},
      {2.5f, -3.0f * H, 2.5f, 0},
      {2, -float(H), 2, 0},
      {2, -1e-9f, 2, 0},
      {2.25f, nan, 2.25f, 0},
      {2, inf, 2, 0},
      {nan, -inf, 0, 0},
  };
  // Both results come from the same sampler, so this checks that two positions are equivalent; the
  // values themselves are checked against cv::remap above.
  for (const Edge& e : edges) {
    float got[3], want[3], gotB[3], wantB[3];
    uint8_t gotT[3], wantT[3];
    cor::bilinearSampleWrap(floats.get(), e.x, e.y, got, W, H, C);
    cor::bilinearSampleWrap(floats.get(), e.ex, e.ey, want, W, H, C);
    cor::bilinearSampleWrapBytes(bytes.get(), e.x, e.y, gotB, W, H, C);
    cor::bilinearSampleWrapBytes(bytes.get(), e.ex, e.ey, wantB, W, H, C);
    cor::bilinearSampleWrapToBytes(bytes.get(), e.x, e.y, gotT, W, H, C, C);
    cor::bilinearSampleWrapToBytes(bytes.get(), e.ex, e.ey, wantT, W, H, C, C);
    for (int k = 0; k < C; ++k) {
      EXPECT_EQ(got[k], want[k]) << e.x << ", " << e.y;
      EXPECT_EQ(gotB[k], wantB[k]) << e.x << ", " << e.y;
      EXPECT_EQ(gotT[k], wantT[k]) << e.x << ", " << e.y;
    }
  }
}

TEST(WrapSamplerEdges, SeamsAndChannelLimits) {
  // One row of two pixels, three channels.
  const uint8_t px[] = {10, 20, 30, 11, 40, 50};
  uint8_t t[4] = {99, 99, 99, 99};
  cor::bilinearSampleWrapToBytes(px, 0.5f, 0.0f, t, 2, 1, 3, 4);
  EXPECT_EQ(t[0], 10);  // 10.5 truncated
  // Halfway between 20 and 40 in the second channel.
  EXPECT_EQ(t[1], 30);
  EXPECT_EQ(t[3], 99);  // only three channels written
  float f[3] = {-1, -1, -1};
  // The last argument limits the channels written to one, while the 3 before it stays the distance
  // between pixels.
  cor::bilinearSampleWrapBytesLimited(px, 1.0f, 0.0f, f, 2, 1, 3, 1);
  EXPECT_EQ(f[0], 11.0f);  // the second pixel: stepped by three bytes
  EXPECT_EQ(f[1], -1.0f);
  // x = W − 0.5 blends the last column with the first half and half.
  cor::bilinearSampleWrapBytes(px, 1.5f, 0.0f, f, 2, 1, 3);
  // Column 1 holds 40 and the wrapped column 0 holds 20, so the blend is 0.5·40 + 0.5·20 = 30.
  EXPECT_FLOAT_EQ(f[1], 30.0f);
}

TEST(MaskSampler, TakesTheLargestOfTheClampedNeighbours) {
  cv::Mat mask = cv::Mat::zeros(4, 5, CV_8UC1);
  mask.at<uchar>(3, 4) = 7;
  mask.at<uchar>(1, 1) = 9;
  mask.at<uchar>(2, 3) = 1;
  uchar out = 0;
  // The base is column 4, row 3, the last pixel; the neighbours at 5 and 4 are clamped back onto
  // it, so all four reads give 7.
  cor::sampleMaskMax2x2(mask, 4.5f, 3.5f, out);
  EXPECT_EQ(out, 7);
  // The base is clamped to (0,0) before its neighbours are taken, so the 2×2 block reaches the 9
  // at (1,1). Clamping each corner separately would read only (0,0) and give 0.
  cor::sampleMaskMax2x2(mask, -3, -3, out);
  EXPECT_EQ(out, 9);
  cor::sampleMaskMax2x2(mask, 2.9f, 1.2f, out);  // (2,1) (3,1) (2,2) (3,2)
  EXPECT_EQ(out, 1);
  // out still holds 1 from the call before, so a block of zeros must overwrite it rather than
  // leave it.
  cor::sampleMaskMax2x2(mask, 3.0f, 0.0f, out);
  EXPECT_EQ(out, 0);
}

// Composition out = outer ∘ inner, on positions away from the wrap seam.
TEST(ComposeMaps, IdentityInnerGivesTheOuterMap) {
  // Whole-number positions give weights of one and zero, so the outer entries come back unchanged
  // and exact equality holds.
  const int W = 9, H = 6;
  std::mt19937 rng(5);
  const cv::Mat outer = gridMap(rng, H, W, 0, 40, 0, 30);
  cv::Mat inner(H, W, CV_32FC2);
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) inner.at<cv::Vec2f>(r, c) = {float(c), float(r)};
  // The caller owns the returned array; unique_ptr<float[]> releases it with delete[].
  std::unique_ptr<float[]> out(
      cor::composeMapsNew(inner.ptr<float>(), outer.ptr<float>(), W, H, W, H));
  for (size_t i = 0; i < outer.total() * 2; ++i) EXPECT_EQ(out[i], outer.ptr<float>()[i]);
}

TEST(ComposeMaps, AffineOuterGivesTheAffineFunctionOfTheInnerPositions) {
  const int Wo = 16, Ho = 10, cols = 11, rows = 7;
  // Bilinear interpolation reproduces an affine function up to rounding: f(0.5, 0) = (3.75, −0.75)
  // is the mean of f(0, 0) = (3, −1) and f(1, 0) = (4.5, −0.5).
  auto f = [](float x, float y) {
    return cv::Vec2f(1.5f * x - 0.25f * y + 3, 0.5f * x + 2 * y - 1);
  };
  cv::Mat outer(Ho, Wo, CV_32FC2);
  for (int r = 0; r < Ho; ++r)
    for (int c = 0; c < Wo; ++c) outer.at<cv::Vec2f>(r, c) = f(float(c), float(r));
  std::mt19937 rng(6);
  // Positions stop at the last column and row; beyond them the blend would mix in the opposite
  // edge, where the affine function does not continue.
  const cv::Mat inner = gridMap(rng, rows, cols, 0, Wo - 1.0f, 0, Ho - 1.0f);
  cv::Mat out(rows, cols, CV_32FC2);
  cor::composeMaps(inner.ptr<float>(), outer.ptr<float>(), out.ptr<float>(), cols, rows, Wo, Ho);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const cv::Vec2f p = inner.at<cv::Vec2f>(r, c);
      const cv::Vec2f e = f(p[0], p[1]);
      EXPECT_NEAR(out.at<cv::Vec2f>(r, c)[0], e[0], 1e-4);
      EXPECT_NEAR(out.at<cv::Vec2f>(r, c)[1], e[1], 1e-4);
    }
  // The strided form on the same maps with padded rows gives the same entries.
  const int ip = 2 * cols + 6, op = 2 * Wo + 4, xp = 2 * cols + 2;
  // Pitches count floats, not entries: 2·11 + 6 = 28 for the inner map, 2·16 + 4 = 36 for the
  // outer and 24 for the output.
  std::vector<float> pi(ip * rows, 0), po(op * Ho, 0), px(xp * rows, -7);
  for (int r = 0; r < rows; ++r) std::copy_n(inner.ptr<float>(r), 2 * cols, &pi[r * ip]);
  for (int r = 0; r < Ho; ++r) std::copy_n(outer.ptr<float>(r), 2 * Wo, &po[r * op]);
  cor::composeMapsStrided(pi.data(), po.data(), px.data(), cols, rows, Wo, Ho, ip, op, xp);
  for (int r = 0; r < rows; ++r) {
    for (int k = 0; k < 2 * cols; ++k) EXPECT_EQ(px[r * xp + k], out.ptr<float>(r)[k]);
    EXPECT_EQ(px[r * xp + 2 * cols], -7.0f);  // padding untouched
  }
}

TEST(ComposeMaps, RemappingTwiceThroughATranslationEqualsOnceThroughTheComposition) {
  const int Ws = 20, Hs = 14, Wo = 12, Ho = 9, cols = 10, rows = 8, tx = 5, ty = 3;
  std::mt19937 rng(8);
  cv::theRNG().state = 8;
  cv::Mat src(Hs, Ws, CV_8UC3);
  cv::randu(src, 0, 256);
  cv::Mat outer(Ho, Wo, CV_32FC2);  // intermediate pixel (c, r) reads source (c + tx, r + ty)
  for (int r = 0; r < Ho; ++r)
    for (int c = 0; c < Wo; ++c) outer.at<cv::Vec2f>(r, c) = {float(c + tx), float(r + ty)};
  // The shifted positions reach at most column 11 + 5 = 16 of 20 and row 8 + 3 = 11 of 14, so
  // neither route meets a seam.
  const cv::Mat inner = gridMap(rng, rows, cols, 0, Wo - 1.0f, 0, Ho - 1.0f);
  std::vector<float> mid(Wo * Ho * 3), twice(cols * rows * 3), once(cols * rows * 3);
  // The final 0 marks map entries as pixel positions; the RemapPixel test passes 1 for entries
  // between 0 and 1.
  for (int r = 0; r < Ho; ++r)
    for (int c = 0; c < Wo; ++c)
      cor::remapPixel(src.data, outer.ptr<float>(), float(c), float(r), &mid[(r * Wo + c) * 3], Ws,
                      Hs, Wo, Ho, 3, 0);
  std::unique_ptr<float[]> composed(
      cor::composeMapsNew(inner.ptr<float>(), outer.ptr<float>(), cols, rows, Wo, Ho));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const cv::Vec2f p = inner.at<cv::Vec2f>(r, c);
      cor::bilinearSampleWrap(mid.data(), p[0], p[1], &twice[(r * cols + c) * 3], Wo, Ho, 3);
      cor::remapPixel(src.data, composed.get(), float(c), float(r), &once[(r * cols + c) * 3], Ws,
                      Hs, cols, rows, 3, 0);
    }
  for (size_t i = 0; i < once.size(); ++i) EXPECT_FLOAT_EQ(twice[i], once[i]) << i;
}

TEST(RemapPixel, NormalisedEntryOneOneReadsTheLastPixel) {
  const int W = 4, H = 3;
  uint8_t img[W * H * 2];
  for (int i = 0; i < W * H * 2; ++i) img[i] = static_cast<uint8_t>(i * 5);
  const float map[2 * 2 * 2] = {0, 0, 1, 1, 0.5f, 0, 0, 0};
  uint8_t out[2] = {};
  // Map pixel (1,0) holds (1,1). It must scale by W − 1 = 3 and H − 1 = 2, which is pixel 2·4 + 3
  // = 11, with bytes 110 and 115.
  cor::remapPixelToBytes(img, map, 1, 0, out, W, H, 2, 2, 2, 2, 1);
  EXPECT_EQ(out[0], img[(W * H - 1) * 2]);
  EXPECT_EQ(out[1], img[(W * H - 1) * 2 + 1]);
  float lim[2] = {-1, -1};
  cor::remapPixelLimited(img, map, 1, 0, lim, W, H, 2, 2, 2, 1, 1);
  EXPECT_EQ(lim[0], img[(W * H - 1) * 2]);
  EXPECT_EQ(lim[1], -1.0f);
}

}  // namespace
