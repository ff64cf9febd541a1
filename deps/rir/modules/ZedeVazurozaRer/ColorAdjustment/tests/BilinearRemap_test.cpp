#include "ColorAdjustment/BilinearRemap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int kPad = 6;

float gridValue(std::mt19937& rng, float lo, float hi) {
  std::uniform_int_distribution<int> d(int(std::ceil(lo * 32)), int(std::floor(hi * 32)));
  return float(d(rng)) / 32.0f;
}

// The source padded per axis (columns wrap or replicate, rows likewise) and
// converted to float: cv::remap of it is the reference for every member.
cv::Mat paddedReference(const cv::Mat& src, bool wrapX, bool wrapY) {
  cv::Mat f, rowsPadded, padded;
  src.convertTo(f, CV_MAKETYPE(CV_32F, src.channels()));
  cv::copyMakeBorder(f, rowsPadded, kPad, kPad, 0, 0,
                     wrapY ? cv::BORDER_WRAP : cv::BORDER_REPLICATE);
  cv::copyMakeBorder(rowsPadded, padded, 0, 0, kPad, kPad,
                     wrapX ? cv::BORDER_WRAP : cv::BORDER_REPLICATE);
  return padded;
}

template <class T>
cv::Mat randomSource(int rows, int cols, unsigned seed) {
  cv::theRNG().state = seed;
  using E = typename T::value_type;
  cv::Mat m(rows, cols, cv::traits::Type<T>::value);
  const double hi = std::is_same_v<E, float> ? 1.0 : std::is_same_v<E, ushort> ? 65536 : 256;
  cv::randu(m, 0, hi);
  return m;
}

template <class T>
void expectClose(const T& got, const float* ref, int cn, const cv::Vec2f& p, int index) {
  using E = typename T::value_type;
  for (int k = 0; k < cn; ++k) {
    if constexpr (std::is_same_v<E, float>) {
      ASSERT_NEAR(got[k], ref[k], 1e-4) << "member " << index << " at " << p;
    } else if constexpr (std::is_same_v<E, uchar>) {
      ASSERT_EQ(int(got[k]), int(ref[k])) << "member " << index << " at " << p;
    } else {
      ASSERT_NEAR(int(got[k]), int(ref[k]), 1) << "member " << index << " at " << p;
    }
  }
}

// Runs all eight members of T, one by one through the table and through the
// two remap forms, against cv::remap on the padded source.
template <class T>
void checkMembers(bool viaRemap) {
  using E = typename T::value_type;
  const auto table = cor::samplerTable<T>();
  for (int index = 0; index < 8; ++index) {
    const int borderMode = index % 4;
    const bool normalised = index >= 4;
    const bool wrapX = borderMode >= 2, wrapY = borderMode % 2 == 1;
    // Normalised members scale by a power of two, so the grid stays exact.
    const int cols = normalised ? (index == 4 ? 16 : 17) : 13;
    const int rows = normalised ? (index == 4 ? 8 : 9) : 7;
    const float sx = index == 4 ? float(cols) : float(cols - 1);
    const float sy = index == 4 ? float(rows) : float(rows - 1);
    const cv::Mat src = randomSource<T>(rows, cols, 50 + index);
    const cv::Mat padded = paddedReference(src, wrapX, wrapY);
    std::mt19937 rng(index);
    const int n = 20;
    cv::Mat refMap(n, n, CV_32FC2), map(n, n, CV_32FC2);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const float x = gridValue(rng, 1.0f - kPad, cols + kPad - 2.0f);
        const float y = gridValue(rng, 1.0f - kPad, rows + kPad - 2.0f);
        refMap.at<cv::Vec2f>(i, j) = {x + kPad, y + kPad};
        map.at<cv::Vec2f>(i, j) = normalised ? cv::Vec2f(x / sx, y / sy) : cv::Vec2f(x, y);
        if (map.at<cv::Vec2f>(i, j) == cv::Vec2f(0, 0)) map.at<cv::Vec2f>(i, j) = {0.5f, 0};
        refMap.at<cv::Vec2f>(i, j) =
            cv::Vec2f(map.at<cv::Vec2f>(i, j)[0] * (normalised ? sx : 1) + kPad,
                      map.at<cv::Vec2f>(i, j)[1] * (normalised ? sy : 1) + kPad);
      }
    cv::Mat ref;
    cv::remap(padded, ref, refMap, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::Mat dst(n, n, src.type(), cv::Scalar::all(0));
    if (viaRemap) {
      if constexpr (std::is_same_v<E, float>) {
        cor::pooledRemap<T>(src, dst, map, borderMode, normalised ? 1 : 0, 8);
      } else {
        const cv::Mat mask(n, n, CV_8UC1, cv::Scalar(1));
        cor::threadedRemapMasked<T>(src, dst, map, mask, borderMode, normalised ? 1 : 0, 8);
      }
    }
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        T out = T::all(0);
        if (viaRemap) {
          out = dst.at<T>(i, j);
        } else {
          table[index](src, map.at<cv::Vec2f>(i, j), out, T::channels);
        }
        expectClose(out, ref.ptr<float>(i) + j * T::channels, T::channels, map.at<cv::Vec2f>(i, j),
                    index);
      }
  }
}

TEST(SamplerTable, EveryMemberMatchesCvRemapOnThePaddedSource) {
  checkMembers<cv::Vec3b>(false);
  checkMembers<cv::Vec<ushort, 1>>(false);
  checkMembers<cv::Vec<float, 1>>(false);
  checkMembers<cv::Vec2f>(false);
  checkMembers<cv::Vec3f>(false);
}

TEST(Remaps, BothFormsMatchCvRemapOnThePaddedSource) {
  checkMembers<cv::Vec3b>(true);
  checkMembers<cv::Vec<ushort, 1>>(true);
  checkMembers<cv::Vec<float, 1>>(true);
  checkMembers<cv::Vec2f>(true);
  checkMembers<cv::Vec3f>(true);
}

TEST(SamplerTable, ClampedWrappedAndNormalisedEdges) {
  cv::Mat src(3, 3, CV_32FC1);
  for (int i = 0; i < 9; ++i) src.at<float>(i / 3, i % 3) = float(i * i);
  cv::Vec<float, 1> out;
  // Clamped axis: far left reads column 0, far right column C − 1.
  cor::slerp00(src, {-3.7f, 1}, out, 1);
  EXPECT_EQ(out[0], 9);
  cor::slerp00(src, {8.0f, 1}, out, 1);
  EXPECT_EQ(out[0], 25);
  // Wrapping axis: −0.5 blends the last and the first column.
  cor::slerp10(src, {-0.5f, 1}, out, 1);
  EXPECT_FLOAT_EQ(out[0], (9 + 25) / 2.0f);
  cor::slerp10(src, {3.25f, 0}, out, 1);
  EXPECT_FLOAT_EQ(out[0], 0.75f * 0 + 0.25f * 1);
  // Normalised (1, 1) is the bottom-right pixel for every member.
  const auto table = cor::samplerTable<cv::Vec<float, 1>>();
  for (int i = 4; i < 8; ++i) {
    table[i](src, {1, 1}, out, 1);
    EXPECT_EQ(out[0], 64) << i;
    table[i](src, {0.5f, 0.5f}, out, 1);
    if (i == 4) {
      EXPECT_FLOAT_EQ(out[0], (16 + 25 + 49 + 64) / 4.0f);  // (1.5, 1.5)
    } else {
      EXPECT_EQ(out[0], 16) << i;  // the centre pixel
    }
  }
  // 8-bit values truncate: 10 and 11 at x = 0.5 give 10.
  cv::Mat bytes = (cv::Mat_<cv::Vec3b>(1, 2) << cv::Vec3b(10, 20, 30), cv::Vec3b(11, 21, 33));
  cv::Vec3b b(0, 0, 99);
  cor::slerp00(bytes, {0.5f, 0}, b, 2);  // channel count 2: the third stays
  EXPECT_EQ(b, cv::Vec3b(10, 20, 99));
}

TEST(SamplerTable, WrappingAxesNeverLeaveTheImage) {
  // Exact-size source (ASan): positions that a plain wrap would put on
  // column C or row R, and non-finite ones, read column (row) 0.
  cv::Mat src(4, 5, CV_32FC3);
  cv::randu(src, 0, 1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const cv::Vec2f cases[][2] = {
      {{-5.0f, 1}, {0, 1}},  {{-10.0f, 2}, {0, 2}}, {{-1e-8f, 1}, {0, 1}},
      {{nan, 2}, {0, 2}},    {{inf, 1}, {0, 1}},    {{1.5f, -4.0f}, {1.5f, 0}},
      {{1, -1e-9f}, {1, 0}}, {{2, nan}, {2, 0}},    {{-inf, -inf}, {0, 0}}};
  for (const auto& c : cases) {
    cv::Vec3f got, want;
    cor::slerp11(src, c[0], got, 3);
    cor::slerp11(src, c[1], want, 3);
    EXPECT_EQ(got, want) << c[0];
  }
  // A clamped axis sends NaN to the last index, inside the image as well.
  cv::Vec3f got;
  cor::slerp00(src, {nan, nan}, got, 3);
  EXPECT_EQ(got, src.at<cv::Vec3f>(3, 4));
}

TEST(Remaps, KeepPixelsWithoutSourceOutsideTheMaskAndOnBadModes) {
  cv::Mat src(4, 4, CV_8UC3, cv::Scalar(50, 60, 70));
  cv::Mat map(2, 3, CV_32FC2, cv::Scalar(1.5, 1.5));
  map.at<cv::Vec2f>(0, 0) = {0, 0};     // no source
  map.at<cv::Vec2f>(0, 1) = {0, 0.5f};  // sampled
  cv::Mat mask(2, 3, CV_8UC1, cv::Scalar(1));
  mask.at<uchar>(1, 2) = 0;
  cv::Mat dst(2, 3, CV_8UC3, cv::Scalar(1, 2, 3));
  cor::threadedRemapMasked<cv::Vec3b>(src, dst, map, mask, 0, 0, 8);
  EXPECT_EQ(dst.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
  EXPECT_EQ(dst.at<cv::Vec3b>(0, 1), cv::Vec3b(50, 60, 70));
  EXPECT_EQ(dst.at<cv::Vec3b>(1, 1), cv::Vec3b(50, 60, 70));
  EXPECT_EQ(dst.at<cv::Vec3b>(1, 2), cv::Vec3b(1, 2, 3));
  for (auto modes : {cv::Vec2i(4, 0), cv::Vec2i(-1, 0), cv::Vec2i(1, 2), cv::Vec2i(0, -1)}) {
    cv::Mat untouched(2, 3, CV_32FC3, cv::Scalar(7, 8, 9));
    cv::Mat srcF(4, 4, CV_32FC3, cv::Scalar(1, 1, 1));
    cor::pooledRemap<cv::Vec3f>(srcF, untouched, map, modes[0], modes[1], 8);
    EXPECT_EQ(untouched.at<cv::Vec3f>(0, 1), cv::Vec3f(7, 8, 9)) << modes;
    EXPECT_EQ(untouched.at<cv::Vec3f>(1, 1), cv::Vec3f(7, 8, 9)) << modes;
  }
  // Band counts below one run as one band.
  cv::Mat one(2, 3, CV_8UC3, cv::Scalar(0));
  cor::threadedRemapMasked<cv::Vec3b>(src, one, map, mask, 0, 0, 0);
  EXPECT_EQ(one.at<cv::Vec3b>(1, 0), cv::Vec3b(50, 60, 70));
}

TEST(Remaps, MapOfAnotherSizeIsSampledWithWrappingColumns) {
  // A half-size map that is affine in its entries, away from the seam: the
  // destination pixel (i, j) reads the map at (j/2, i/2) and so the source at
  // the affine function there.
  cv::Mat src(40, 40, CV_32FC1);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 40; ++c) src.at<float>(r, c) = float(3 * c + 100 * r);
  cv::Mat map(6, 8, CV_32FC2);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 8; ++c) map.at<cv::Vec2f>(r, c) = {2.0f * c + 1, 3.0f * r + 1};
  cv::Mat dst(12, 14, CV_32FC1, cv::Scalar(0));
  cor::pooledRemap<cv::Vec<float, 1>>(src, dst, map, 0, 0, 8);
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 13; ++j) {  // column 13 would read across the seam
      const float x = 2.0f * (j * 8.0f / 14) + 1, y = 3.0f * std::min(i * 0.5f, 5.0f) + 1;
      EXPECT_NEAR(dst.at<float>(i, j), 3 * x + 100 * y, 1e-2) << i << "," << j;
    }
}

}  // namespace
