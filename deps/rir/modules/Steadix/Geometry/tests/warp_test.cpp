// steadix::remap against OpenCV's remap, its variants and its refusals.
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "steadix/warp.h"

namespace steadix {
namespace {

// A smooth colour image.
cv::Mat SmoothImage(int rows, int cols, int channels) {
  cv::Mat img(rows, cols, CV_8UC(channels));
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      uchar* p = img.ptr<uchar>(y) + x * channels;
      // The three colours stay within 38 to 218, 40 to 210 and 20 to 220, so the cast rounds but
      // does not clip. Clipping would put kinks into an image whose neighbouring pixels should
      // differ little.
      p[0] = cv::saturate_cast<uchar>(128 + 90 * std::sin(x * 0.013) * std::cos(y * 0.011));
      p[1] = cv::saturate_cast<uchar>(40 + 170.0 * x / cols);
      p[2] = cv::saturate_cast<uchar>(120 + 100 * std::cos((x + y) * 0.008));
      // An alpha of 77 matches none of the alphas expected below, so a copy of the source's alpha
      // would show.
      if (channels == 4) p[3] = 77;
    }
  }
  return img;
}

// A smooth map that wanders over the source and leaves it in a few places.
cv::Mat SmoothMap(int rows, int cols) {
  cv::Mat map(rows, cols, CV_32FC2);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      // The columns cover a full turn without repeating its start; the rows cover a half turn with
      // both ends, which needs at least two rows.
      const double a = j * 2 * M_PI / cols, b = i * M_PI / (rows - 1);
      // u runs from -0.05 to 1.05 and so leaves the source on both sides, while v stays between 0
      // and 1 and meets the limits in the first and last rows.
      map.at<cv::Vec2f>(i, j) = cv::Vec2f(float(0.5 + 0.55 * std::sin(b) * std::cos(a)),
                                          float(0.5 + 0.45 * std::cos(b) + 0.05 * std::sin(3 * a)));
    }
  }
  return map;
}

TEST(SteadixRemapTest, TwoChannelMapAgreesWithOpenCv) {
  const cv::Mat src = SmoothImage(480, 640, 3);
  const cv::Mat map = SmoothMap(128, 256);
  for (const cv::Size dstSize : {cv::Size(512, 256), cv::Size(701, 333)}) {
    // The fill of 9 exposes pixels that are skipped: an invalid position must be written as 0, not
    // left alone.
    cv::Mat dst(dstSize, CV_8UC3, cv::Scalar::all(9));
    // With three arguments this is steadix::remap. Argument lookup also finds cv::remap, but that
    // needs at least five.
    remap(src, dst, map);

    // OpenCV: the map read on its own grid, scaled to pixels, then the source.
    cv::Mat grid(dstSize, CV_32FC2);
    for (int i = 0; i < dstSize.height; ++i) {
      for (int j = 0; j < dstSize.width; ++j) {
        // The scale is (map size - 1) / destination size, so the last pixel stays short of the
        // last map element. For 512 columns over 256, j = 256 reads 127.5 and j = 511 about 254.5,
        // which always leaves a right-hand neighbour.
        grid.at<cv::Vec2f>(i, j) = cv::Vec2f(float(double(map.cols - 1) / dstSize.width * j),
                                             float(double(map.rows - 1) / dstSize.height * i));
      }
    }
    cv::Mat up, pixels, ref;
    cv::remap(map, up, grid, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::multiply(up, cv::Scalar(src.cols, src.rows), pixels);
    cv::remap(src, ref, pixels, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);

    // Below these bounds the right and lower neighbours exist. For 640 columns the bound is 1 - 1
    // / 639.5, or about 638.9992 pixels, so the left column is at most 638 and its neighbour at
    // most 639.
    const float bu = float(1.0 - 1.0 / (src.cols - 0.5)), bv = float(1.0 - 1.0 / (src.rows - 0.5));
    int valid = 0, invalid = 0, worst = 0;
    for (int i = 0; i < dstSize.height; ++i) {
      for (int j = 0; j < dstSize.width; ++j) {
        const cv::Vec2f p = up.at<cv::Vec2f>(i, j);
        const cv::Vec3b got = dst.at<cv::Vec3b>(i, j);
        // Leave out positions within a hair of a bound: the two interpolations
        // of the map may fall on either side.
        const bool inside = p[0] > 1e-4f && p[1] > 1e-4f && p[0] < bu - 1e-4f && p[1] < bv - 1e-4f;
        const bool outside = p[0] < -1e-4f || p[1] < -1e-4f || p[0] > bu + 1e-4f || p[1] > bv + 1e-4f;
        if (inside) {
          ++valid;
          for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(got[k] - ref.at<cv::Vec3b>(i, j)[k]));
        } else if (outside) {
          ++invalid;
          EXPECT_EQ(got, cv::Vec3b(0, 0, 0)) << i << "," << j;
        }
      }
    }
    // Both kinds of position must be plentiful, or the comparisons above could pass without having
    // checked much.
    EXPECT_GT(valid, dstSize.area() / 2);
    EXPECT_GT(invalid, 100);
    // OpenCV takes its linear weights in steps of 1/32 and rounds the result, while steadix::remap
    // cuts the fraction, so two levels of difference are allowed.
    EXPECT_LE(worst, 2) << dstSize;
  }
}

// One constant map element through every variant.
TEST(SteadixRemapTest, VariantsAlphaAndInvalidElements) {
  const cv::Mat src3 = SmoothImage(40, 60, 3), src4 = SmoothImage(40, 60, 4);
  const float edgeU = float(1.0 - 1.0 / (60 - 0.5));
  struct Case {
    const char* what;
    int srcChannels;
    cv::Vec3f element;  // (u, v, w); w ignored for two-channel maps
    int mapChannels;
    // In the last place -2 stands for a destination without alpha.
    cv::Vec4i expected;  // -1: the source's bilinear sample there
  };
  // With a three-channel map, alpha is w * 255 with the fraction cut: 0.5 gives 127 and 0.2 gives
  // 51. With a two-channel map it is 255 at valid positions. (0, 0) is a valid position, while u
  // equal to the bound is not.
  const Case cases[] = {
      {"weighted, w 0.5", 3, {0.5f, 0.5f, 0.5f}, 3, {-1, -1, -1, 127}},
      {"weighted, w 1", 3, {0.25f, 0.75f, 1.0f}, 3, {-1, -1, -1, 255}},
      {"weighted, w 0", 3, {0.5f, 0.5f, 0.0f}, 3, {0, 0, 0, 0}},
      {"weighted, u < 0", 3, {-0.01f, 0.5f, 1.0f}, 3, {0, 0, 0, 0}},
      {"alpha in dropped", 4, {0.5f, 0.5f, 0.2f}, 3, {-1, -1, -1, 51}},
      {"four channels, alpha 255", 4, {0.5f, 0.25f, 0}, 2, {-1, -1, -1, 255}},
      {"unseen mark (0, 0)", 4, {0.0f, 0.0f, 0}, 2, {-1, -1, -1, 255}},
      {"v < 0", 4, {0.5f, -0.5f, 0}, 2, {0, 0, 0, 0}},
      {"u on the bound", 4, {edgeU, 0.5f, 0}, 2, {0, 0, 0, 0}},
      {"three channels out", 3, {0.3f, 0.6f, 0}, 2, {-1, -1, -1, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const cv::Mat& src = c.srcChannels == 3 ? src3 : src4;
    // A constant map makes interpolation between its elements irrelevant, so a single expected
    // value holds for the whole destination.
    cv::Mat map = c.mapChannels == 3 ? cv::Mat(4, 8, CV_32FC3, cv::Scalar(c.element[0], c.element[1], c.element[2]))
                                     : cv::Mat(4, 8, CV_32FC2, cv::Scalar(c.element[0], c.element[1]));
    // An empty destination takes the size of the map, 4 rows by 8 columns, and the type that the
    // channels of source and map call for.
    cv::Mat dst;
    remap(src, dst, map);
    const int outChannels = c.expected[3] == -2 ? 3 : 4;
    ASSERT_EQ(dst.type(), CV_8UC(outChannels));
    ASSERT_EQ(dst.size(), map.size());
    // The reference sample, as the destination's own formula.
    const float X = src.cols * c.element[0], Y = src.rows * c.element[1];
    const int x0 = int(X), y0 = int(Y);
    const float ax = X - x0, ay = Y - y0;
    for (int k = 0; k < outChannels; ++k) {
      int want = c.expected[k];
      if (want == -1 && x0 >= 0 && y0 >= 0) {
        auto s = [&](int y, int x) { return float(src.ptr<uchar>(y)[x * src.channels() + k]); };
        const float v = ((1 - ax) * s(y0, x0) + ax * s(y0, x0 + 1)) * (1 - ay) +
                        ((1 - ax) * s(y0 + 1, x0) + ax * s(y0 + 1, x0 + 1)) * ay;
        want = int(v);
      }
      for (int i = 0; i < dst.rows; ++i) {
        for (int j = 0; j < dst.cols; ++j) {
          ASSERT_EQ(dst.ptr<uchar>(i)[j * outChannels + k], want) << "channel " << k;
        }
      }
    }
  }
}

// The destination, pixel by pixel, from the formulas in single precision.
cv::Mat ReferenceRemap(const cv::Mat& src, const cv::Mat& map, cv::Size size, int dstChannels) {
  const int mc = map.channels(), sc = src.channels();
  cv::Mat dst(size, CV_8UC(dstChannels));
  const float bu = float(1.0 - 1.0 / (src.cols - 0.5)), bv = float(1.0 - 1.0 / (src.rows - 0.5));
  // The clamp has to come before the narrowing: a weight of 1.1 gives 280.5, which becomes 255
  // here but would wrap to 24 as a bare byte.
  auto byte = [](float v) { return uchar(int(std::min(std::max(v, 0.0f), 255.0f))); };
  for (int i = 0; i < size.height; ++i) {
    // Positions are computed in double, and only the fraction left after the floor is narrowed to
    // float. Narrowing earlier could change the last bits, and the test compares exactly.
    const double y = double(map.rows - 1) / size.height * i;
    const int r = int(std::floor(y));
    const float fy = float(y - r);
    for (int j = 0; j < size.width; ++j) {
      const double x = double(map.cols - 1) / size.width * j;
      const int c = int(std::floor(x));
      const float fx = float(x - c);
      float p[3];
      for (int k = 0; k < mc; ++k) {
        auto m = [&](int rr, int cc) { return map.ptr<float>(rr)[cc * mc + k]; };
        // Interpolation goes across the columns first and then down the rows. The order matters in
        // single precision, because another grouping may round differently.
        p[k] = ((1 - fx) * m(r, c) + fx * m(r, c + 1)) * (1 - fy) + ((1 - fx) * m(r + 1, c) + fx * m(r + 1, c + 1)) * fy;
      }
      uchar* out = dst.ptr<uchar>(i) + j * dstChannels;
      // Written as a negated "inside" test, this also sends NaN to the zero branch, since
      // comparisons with NaN are false. p[2] is read only for three-channel maps; otherwise it is
      // unset.
      if (!(p[0] >= 0 && p[1] >= 0 && p[0] < bu && p[1] < bv && (mc == 2 || p[2] > 0))) {
        for (int k = 0; k < dstChannels; ++k) out[k] = 0;
        continue;
      }
      const float X = src.cols * p[0], Y = src.rows * p[1];
      const int x0 = int(X), y0 = int(Y);
      const float ax = X - x0, ay = Y - y0;
      // Three channels are sampled even from a four-channel source; alpha comes from the map's
      // weight or is 255.
      for (int k = 0; k < 3; ++k) {
        auto s = [&](int yy, int xx) { return float(src.ptr<uchar>(yy)[xx * sc + k]); };
        out[k] = byte(((1 - ax) * s(y0, x0) + ax * s(y0, x0 + 1)) * (1 - ay) +
                      ((1 - ax) * s(y0 + 1, x0) + ax * s(y0 + 1, x0 + 1)) * ay);
      }
      if (dstChannels == 4) out[3] = mc == 3 ? byte(p[2] * 255.0f) : 255;
    }
  }
  return dst;
}

TEST(SteadixRemapTest, EveryVariantMatchesThePerPixelFormulasExactly) {
  const cv::Mat map2 = SmoothMap(37, 64);
  cv::Mat map3(map2.size(), CV_32FC3);
  for (int i = 0; i < map2.rows; ++i) {
    for (int j = 0; j < map2.cols; ++j) {
      const cv::Vec2f p = map2.at<cv::Vec2f>(i, j);
      // The weight swings between 0.1 and 1.1: never zero, so that validity depends on the
      // position alone, and sometimes above 1, so that the clamp to 255 is reached.
      map3.at<cv::Vec3f>(i, j) = cv::Vec3f(p[0], p[1], float(0.6 + 0.5 * std::sin(i * 0.3 + j * 0.1)));
    }
  }
  for (int srcChannels : {3, 4}) {
    const cv::Mat src = SmoothImage(301, 257, srcChannels);
    // The cast gives both list entries the type const cv::Mat*; without it the element type could
    // not be deduced.
    for (const cv::Mat* map : {&map2, static_cast<const cv::Mat*>(&map3)}) {
      const int dstChannels = srcChannels == 3 && map->channels() == 2 ? 3 : 4;
      // The sizes enlarge the 64 by 37 map, shrink it, and stretch it across while shrinking it
      // down. Each destination is allocated beforehand, so its own size must be kept.
      for (const cv::Size size : {cv::Size(301, 133), cv::Size(40, 20), cv::Size(1024, 9)}) {
        cv::Mat dst(size, CV_8UC(dstChannels));
        remap(src, dst, *map);
        const cv::Mat want = ReferenceRemap(src, *map, size, dstChannels);
        // The infinity norm is the largest single difference, so zero means that every byte
        // agrees.
        EXPECT_EQ(cv::norm(dst, want, cv::NORM_INF), 0.0)
            << srcChannels << " source channels, " << map->channels() << " map channels, " << size;
      }
    }
  }
}

TEST(SteadixRemapTest, LargerDestinationAndLastPixels) {
  // A 256 × 512 destination from a 128 × 256 map is filled completely.
  const cv::Mat src = SmoothImage(2880, 2880, 3);
  // A few steps below the bound, so the map's own interpolation stays below it.
  float pred = float(1.0 - 1.0 / (2880 - 0.5));
  // Interpolating equal values in float can round up by a step, and a result on the bound would
  // count as invalid and turn black.
  for (int k = 0; k < 4; ++k) pred = std::nextafter(pred, 0.0f);
  cv::Mat map(128, 256, CV_32FC3, cv::Scalar(pred, pred, 1.0f));
  cv::Mat dst;
  cv::Mat big(256, 512, CV_8UC4, cv::Scalar::all(3));
  remap(src, big, map);
  for (int i = 0; i < big.rows; ++i) {
    for (int j = 0; j < big.cols; ++j) {
      const cv::Vec4b p = big.at<cv::Vec4b>(i, j);
      ASSERT_EQ(p[3], 255);
      // The last source pixels, reached without stepping past them.
      const cv::Vec3b last = src.at<cv::Vec3b>(2879, 2879);
      // The sample lies just short of pixel 2879 and its fraction is cut, so it may come out one
      // level lower.
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(p[k], last[k], 1);
    }
  }
}

TEST(SteadixRemapTest, RefusesWhatItCannotWrite) {
  const cv::Mat src3 = SmoothImage(20, 30, 3);
  const cv::Mat map2(8, 8, CV_32FC2, cv::Scalar(0.5, 0.5));
  struct Case {
    const char* what;
    cv::Mat src, map, dst;
    int code;
  };
  const Case cases[] = {
      {"one-channel source", cv::Mat(20, 30, CV_8UC1, cv::Scalar(1)), map2, cv::Mat(), cv::Error::BadNumChannels},
      {"four-channel map", src3, cv::Mat(8, 8, CV_32FC4, cv::Scalar::all(0.5)), cv::Mat(), cv::Error::BadNumChannels},
      {"destination of four channels", src3, map2, cv::Mat(8, 8, CV_8UC4, cv::Scalar::all(7)), cv::Error::StsUnmatchedFormats},
      {"destination of another depth", src3, cv::Mat(8, 8, CV_32FC3, cv::Scalar::all(0.5)), cv::Mat(8, 8, CV_16UC4, cv::Scalar::all(7)), cv::Error::StsUnmatchedFormats},
      {"map of one row", src3, cv::Mat(1, 8, CV_32FC2, cv::Scalar(0.5, 0.5)), cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(7)), cv::Error::StsBadSize},
      {"map of one column", src3, cv::Mat(8, 1, CV_32FC2, cv::Scalar(0.5, 0.5)), cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(7)), cv::Error::StsBadSize},
      {"empty source", cv::Mat(0, 0, CV_8UC3), map2, cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(7)), cv::Error::StsBadSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The clone keeps the case's own destination untouched, as the reference for the check after
    // the call. Copying the cv::Mat alone would share its pixels.
    cv::Mat dst = c.dst.clone();
    try {
      remap(c.src, dst, c.map);
      // Reached only when the call returns normally; without this line a missing refusal would
      // pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const cv::Exception& e) {
      EXPECT_EQ(e.code, c.code);
      // The function name tells the remap's own refusal from an error raised inside an OpenCV
      // call.
      EXPECT_EQ(e.func, "steadix::remap");
      if (c.code == cv::Error::BadNumChannels) {
        EXPECT_EQ(e.err, "Not supported channel");
      }
    }
    if (!c.dst.empty()) {
      // A refusal has to come before the first write, so the destination must still hold its fill
      // value.
      EXPECT_EQ(cv::norm(dst, c.dst, cv::NORM_INF), 0.0);
    }
  }
  // The three-channel variant creates its empty destination.
  cv::Mat made;
  remap(src3, made, map2);
  EXPECT_EQ(made.type(), CV_8UC3);
  EXPECT_EQ(made.size(), map2.size());
}

}  // namespace
}  // namespace steadix
