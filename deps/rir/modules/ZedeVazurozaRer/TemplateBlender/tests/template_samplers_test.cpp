// Samplers of the template blender against cv::remap and the edge rules.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <opencv2/imgproc.hpp>

#include "TemplateBlender/template_samplers.h"

namespace cor {
namespace {

using bilinear::Border;
using bilinear::Coords;

// The tests that pad go at most 2 pixels beyond the source, so 3 is enough: x = 19 on the 17-wide
// source becomes 22, the last of the 23 padded columns, where the right neighbour has weight 0.
constexpr int kPad = 3;

// cv::remap of the source padded by copyMakeBorder: columns wrap, rows replicate.
template <class E>
std::vector<E> reference(const cv::Mat& src, float x, float y) {
  cv::Mat padded;
  cv::copyMakeBorder(src, padded, 0, 0, kPad, kPad, cv::BORDER_WRAP);
  cv::copyMakeBorder(padded, padded, kPad, kPad, 0, 0, cv::BORDER_REPLICATE);
  // A one-point map, moved by kPad because source pixel (0, 0) sits at (3, 3) in the padded copy.
  // x = -0.5 reads at 2.5, halfway between the wrapped last column and column 0.
  cv::Mat map(1, 1, CV_32FC2, cv::Scalar(x + kPad, y + kPad));
  cv::Mat out;
  // The default border here is constant zero, so a position past the padding would pull zeros into
  // the reference instead of failing.
  cv::remap(padded, out, map, cv::noArray(), cv::INTER_LINEAR);
  const E* p = out.ptr<E>(0);
  return std::vector<E>(p, p + src.channels());
}

TEST(TemplateSamplers, GridMembersMatchRemapOfWrappedAndReplicatedSource) {
  std::mt19937 rng(7);
  cv::Mat f1(13, 17, CV_32F), f3(13, 17, CV_32FC3), b3(13, 17, CV_8UC3), b2(13, 17, CV_8UC2);
  cv::randu(f1, 0.0, 1.0);
  cv::randu(f3, -2.0, 2.0);
  cv::randu(b3, 0, 256);
  cv::randu(b2, 0, 256);
  // Positions on the 1/32 grid of cv::remap's interpolation tables, inside the
  // padding on every side.
  std::uniform_int_distribution<int> px(-2 * 32, (17 + 2) * 32), py(-2 * 32, (13 + 2) * 32);
  for (int n = 0; n < 300; ++n) {
    // Dividing whole numbers by 32 is exact in float, so x covers -2 to 19 and y -2 to 15 without
    // leaving the grid.
    const float x = px(rng) / 32.0f, y = py(rng) / 32.0f;
    float o1;
    tsample::grid<float, 1>(bilinear::viewOf<float>(f1, 1), x, y, &o1, 1);
    EXPECT_NEAR(o1, reference<float>(f1, x, y)[0], 1e-5) << x << ", " << y;
    float o3[3];
    tsample::grid<float, 3>(bilinear::viewOf<float>(f3, 3), x, y, o3, 3);
    const auto r3 = reference<float>(f3, x, y);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(o3[c], r3[c], 1e-5);
    uint8_t u3[3], u2[2];
    bilinearSample<uint8_t, 3, Border::Wrap, Border::Clamp, Coords::Pixel>(b3, x, y, u3, 3);
    bilinearSample<uint8_t, 2, Border::Wrap, Border::Clamp, Coords::Pixel>(b2, x, y, u2, 2);
    const auto q3 = reference<uint8_t>(b3, x, y), q2 = reference<uint8_t>(b2, x, y);
    // One level of slack: the integer samplers drop the fraction while remap rounds to nearest.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(u3[c], q3[c], 1);
    for (int c = 0; c < 2; ++c) EXPECT_NEAR(u2[c], q2[c], 1);
  }
}

TEST(TemplateSamplers, UnitMembersMatchRemapWithReplicatedBorders) {
  cv::Mat img(21, 30, CV_16UC3);
  cv::randu(img, 0, 65536);
  // Pixel positions on cv::remap's 1/32 grid, given as fractions of the size.
  for (float px : {0.0f, 3.25f, 15.5f, 28.96875f, 29.0f, 35.0f, -6.0f}) {
    for (float py : {0.0f, 5.125f, 18.90625f, 20.0f, 25.0f}) {
      // The products u * 30 and v * 21 may come back a few millionths off px and py, which on
      // 16-bit noise is a fraction of a level; together with truncation that fits the tolerance of
      // 2.
      const float u = px / 30.0f, v = py / 21.0f;
      uint16_t o[3];
      tsample::unit<uint16_t, 3>(bilinear::viewOf<uint16_t>(img, 3), u, v, o, 3);
      // Scaling comes before clamping, so px = 35 gives u = 1.1667, back to 35 and then 29, the
      // last column; -6 ends at 0.
      const float x = std::clamp(u * 30.0f, 0.0f, 29.0f), y = std::clamp(v * 21.0f, 0.0f, 20.0f);
      cv::Mat map(1, 1, CV_32FC2, cv::Scalar(x, y)), out;
      cv::remap(img, out, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(o[c], out.at<cv::Vec3w>(0, 0)[c], 2) << u << " " << v;
    }
  }
}

// Edge rules on a 1 × 100 (or 100 × 1) ramp whose column c holds c.
TEST(TemplateSamplers, WrapAndClampEdges) {
  cv::Mat row(1, 100, CV_32F), col(100, 1, CV_32F);
  for (int c = 0; c < 100; ++c) row.at<float>(0, c) = col.at<float>(c, 0) = static_cast<float>(c);
  struct Case {
    const char* what;
    float x;
    float expected;
    bool wrap;
  } cases[] = {
      {"clamp at the last index", 99.0f, 99.0f, false},
      {"clamp left of the image", -3.0f, 0.0f, false},
      {"clamp right of the image", 105.0f, 99.0f, false},
      {"wrap just left of zero", -0.5f, 49.5f, true},
      {"wrap at the length", 100.0f, 0.0f, true},
      {"wrap past two lengths", 250.0f, 50.0f, true},
      {"wrap of a tiny negative rounds to n and reads cell 0", -1e-9f, 0.0f, true},
  };
  // Wrapping -0.5 gives 99.5, half of column 99 and half of column 0: (99 + 0) / 2 = 49.5. For
  // -1e-9 the sum with 100 rounds to 100.0f in float, an index past the end unless it is brought
  // back to 0.
  for (const Case& c : cases) {
    float o = -1.0f;
    if (c.wrap) {
      bilinearSample<float, 1, Border::Wrap, Border::Clamp, Coords::Pixel>(row, c.x, 0.0f, &o, 1);
    } else {
      bilinearSample<float, 1, Border::Clamp, Border::Clamp, Coords::Pixel>(row, c.x, 0.0f, &o, 1);
    }
    EXPECT_FLOAT_EQ(o, c.expected) << c.what;
  }
  // Rows: clamp below, wrap through the table member that wraps y.
  float o;
  bilinearSample<float, 1, Border::Clamp, Border::Clamp, Coords::Pixel>(col, 0.0f, 120.0f, &o, 1);
  EXPECT_FLOAT_EQ(o, 99.0f);
  bilinearSample<float, 1, Border::Clamp, Border::Wrap, Coords::Pixel>(col, 0.0f, -0.5f, &o, 1);
  EXPECT_FLOAT_EQ(o, 49.5f);
  // Unit by size clamps u = 1 to the last column; by last index it lands there.
  bilinearSample<float, 1, Border::Clamp, Border::Clamp, Coords::UnitBySize>(row, 1.0f, 0.0f, &o, 1);
  EXPECT_FLOAT_EQ(o, 99.0f);
  // Here u = 1 is multiplied by 99, not 100, so it stays below the length and the wrap does not
  // touch it; 100 would have wrapped to column 0.
  bilinearSample<float, 1, Border::Wrap, Border::Clamp, Coords::UnitByLastIndex>(row, 1.0f, 0.0f,
                                                                                 &o, 1);
  EXPECT_FLOAT_EQ(o, 99.0f);
}

TEST(TemplateSamplers, IntegerMembersTruncate) {
  cv::Mat img(1, 2, CV_8UC3);
  img.at<cv::Vec3b>(0, 0) = cv::Vec3b(10, 10, 10);
  img.at<cv::Vec3b>(0, 1) = cv::Vec3b(11, 11, 11);
  uint8_t o[3];
  // Halfway between 10 and 11 is 10.5, which is stored as 10; rounding half up would give 11.
  bilinearSample<uint8_t, 3, Border::Clamp, Border::Clamp, Coords::Pixel>(img, 0.5f, 0.0f, o, 3);
  EXPECT_EQ(o[0], 10);
}

// Every table entry against cv::remap of the source padded with its border
// rules, the coordinates scaled by the test.
TEST(TemplateSamplers, RemapTableEntriesFollowTheirBorderAndCoordinateRules) {
  cv::Mat img(9, 11, CV_8UC3);
  cv::randu(img, 0, 256);
  struct Entry {
    int x, y;  // cv border per axis
    int scale;  // 0 pixel, 1 by size, 2 by last index
  } entries[8] = {{cv::BORDER_REPLICATE, cv::BORDER_REPLICATE, 0}, {cv::BORDER_REPLICATE, cv::BORDER_WRAP, 0},
                  {cv::BORDER_WRAP, cv::BORDER_REPLICATE, 0},      {cv::BORDER_WRAP, cv::BORDER_WRAP, 0},
                  {cv::BORDER_REPLICATE, cv::BORDER_REPLICATE, 1}, {cv::BORDER_REPLICATE, cv::BORDER_WRAP, 2},
                  {cv::BORDER_WRAP, cv::BORDER_REPLICATE, 2},      {cv::BORDER_WRAP, cv::BORDER_WRAP, 2}};
  const float pixel[][2] = {{10.5f, 8.5f}, {-0.5f, 3.25f}, {4.75f, -0.5f}, {0.0f, 0.0f}};
  // Multiples of 1/32 stay on remap's grid after scaling by a whole number: 0.96875 by size is
  // 10.65625, between the last column and its border neighbour, and by last index 9.6875.
  const float unit[][2] = {{0.96875f, 0.25f}, {0.5f, 0.9375f}, {0.0f, 0.125f}};
  for (int e = 0; e < 8; ++e) {
    // The same index picks the rule and the sampler, so entries must keep the order of
    // remapSamplerTable.
    const Entry& en = entries[e];
    cv::Mat padded;
    cv::copyMakeBorder(img, padded, 0, 0, kPad, kPad, en.x);
    cv::copyMakeBorder(padded, padded, kPad, kPad, 0, 0, en.y);
    // The sampler gets the raw coordinates and must scale them itself; only the remap reference is
    // given x and y multiplied by sx and sy.
    auto check = [&](float x, float y, float sx, float sy) {
      std::array<uint8_t, 3> o{};
      remapSamplerTable[e](img, x, y, o.data(), 3);
      cv::Mat map(1, 1, CV_32FC2, cv::Scalar(x * sx + kPad, y * sy + kPad)), out;
      cv::remap(padded, out, map, cv::noArray(), cv::INTER_LINEAR);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(o[c], out.at<cv::Vec3b>(0, 0)[c], 1) << "entry " << e;
    };
    if (en.scale == 0) {
      for (const auto& p : pixel) check(p[0], p[1], 1.0f, 1.0f);
    } else {
      const float sx = en.scale == 1 ? 11.0f : 10.0f, sy = en.scale == 1 ? 9.0f : 8.0f;
      for (const auto& p : unit) check(p[0], p[1], sx, sy);
    }
  }
}

}  // namespace
}  // namespace cor
