// OpenCL remaps and lens maps against OpenCV's remap and closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>

#include "OpenclDewarp/OpenclDewarp.h"
#include "OpenclDewarp/kernel_lens_table.h"
#include "rir/opencl_kernel_cache.h"
#include "Source/LensTables.h"
#include "opencl_test_support.h"

namespace {

using namespace cor::opencl_cor;
constexpr double kPi = 3.14159265358979323846;

using OpenclDewarpTest = cor::ocl_test::OpenclTest;
using cor::ocl_test::down;
using cor::ocl_test::maxDiff;
using cor::ocl_test::up;

// A smooth test picture: gradients plus a soft pattern, per channel.
cv::Mat picture(int w, int h, int type) {
  cv::Mat m(h, w, type);
  const int cn = m.channels();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < cn; ++c) {
        // The value stays between 0.1 and 0.9, so neither depth saturates and a sampling error
        // cannot hide in clipped pixels. The phase depends on the channel, so swapped channels
        // would show up.
        const double v = 0.5 + 0.4 * std::sin(0.11 * x + 0.7 * c) * std::cos(0.07 * y - 0.3 * c);
        if (m.depth() == CV_8U)
          m.ptr<uint8_t>(y)[x * cn + c] = cv::saturate_cast<uint8_t>(255 * v);
        else
          m.ptr<uint16_t>(y)[x * cn + c] = cv::saturate_cast<uint16_t>(65535 * v);
      }
  return m;
}

// A normalised map that shrinks, turns and shifts the source a little.
cv::Mat normalisedMap(int w, int h) {
  cv::Mat m(h, w, CV_32FC2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = static_cast<float>(x) / w, v = static_cast<float>(y) / h;
      // The first coordinate stays from 0.1 to below 0.9 and the second between 0.04 and 0.88, so
      // samples remain inside the source and the comparison does not depend on border handling.
      m.at<cv::Vec2f>(y, x) = {0.1f + 0.75f * u + 0.05f * v, 0.08f + 0.8f * v - 0.04f * u};
    }
  return m;
}

// cv::remap of the source at map·(sx, sy), borders replicated.
cv::Mat opencvRemap(const cv::Mat& src, const cv::Mat& map, float sx, float sy) {
  std::vector<cv::Mat> xy;
  // The split makes new planes, so the scaling below leaves the caller's map unchanged.
  cv::split(map, xy);
  xy[0] *= sx;
  xy[1] *= sy;
  cv::Mat out;
  // Replicated borders match the kernels, which clamp source positions.
  cv::remap(src, out, xy[0], xy[1], cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return out;
}

// The map has the output's size here, so the kernel reads it directly without interpolating. The
// reference is scaled by the full source size, 96 and 80, as this kernel does. One level of
// tolerance covers the kernel dropping fractions where cv::remap rounds.
TEST_F(OpenclDewarpTest, MapImageNormMatchesOpencvRemap) {
  for (int type : {CV_8UC1, CV_8UC2}) {
    const cv::Mat src = picture(96, 80, type);
    const cv::Mat map = normalisedMap(64, 48);
    cv::UMat out(48, 64, type, cv::Scalar::all(0));
    ASSERT_EQ(mapImageNorm(up(src), out, up(map)), 0);
    EXPECT_LE(maxDiff(down(out), opencvRemap(src, map, 96.f, 80.f)), 1.0) << type;
  }
}

TEST_F(OpenclDewarpTest, MapImageNormResamplesASmallerMapWithWrapAround) {
  // Map of 8 × 6 for an output of 32 × 24: the last output columns lie
  // between the map's last and first columns.
  const cv::Mat src = picture(64, 64, CV_8UC1);
  cv::Mat small(6, 8, CV_32FC2);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) small.at<cv::Vec2f>(y, x) = {0.1f + 0.1f * x, 0.1f + 0.12f * y};
  cv::UMat out(24, 32, CV_8UC1, cv::Scalar::all(0));
  ASSERT_EQ(mapImageNorm(up(src), out, up(small)), 0);
  // Reference: the map sampled with wrapping columns, then cv::remap.
  cv::Mat full(24, 32, CV_32FC2);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) {
      // Rows are clamped, not wrapped: output row 23 gives 23 * 6 / 24 = 5.75, which becomes 5,
      // the last map row.
      const float mx = x * 8.f / 32.f, my = std::min(y * 6.f / 24.f, 5.f);
      const int ix = static_cast<int>(mx), iy = static_cast<int>(my);
      // Columns wrap, so the neighbour of column 7 is column 0, while the neighbour of row 5 is
      // row 5 itself.
      const int nx = (ix + 1) % 8, ny = std::min(iy + 1, 5);
      const float fx = mx - ix, fy = my - iy;
      cv::Vec2f v = (1 - fx) * (1 - fy) * small.at<cv::Vec2f>(iy, ix) +
                    fx * (1 - fy) * small.at<cv::Vec2f>(iy, nx) +
                    (1 - fx) * fy * small.at<cv::Vec2f>(ny, ix) + fx * fy * small.at<cv::Vec2f>(ny, nx);
      full.at<cv::Vec2f>(y, x) = v;
    }
  // Column 31 lies at map position 7.75, so its value is 0.25 * 0.8 + 0.75 * 0.1 = 0.275. Without
  // the wrap it would be 0.8, and the test would no longer exercise the seam.
  EXPECT_LT(full.at<cv::Vec2f>(0, 31)[0], 0.8f);  // pulled towards the first column
  EXPECT_LE(maxDiff(down(out), opencvRemap(src, full, 64.f, 64.f)), 1.0);
}

TEST_F(OpenclDewarpTest, MapImageNormRefusesThreeChannelsAndLeavesTheOutput) {
  const cv::Mat src = picture(16, 16, CV_8UC3);
  cv::UMat out(8, 8, CV_8UC3, cv::Scalar::all(7));
  testing::internal::CaptureStderr();
  // The source and the map fit the output, so the type is the only reason for the refusal, and -5
  // is the code for it.
  EXPECT_EQ(mapImageNorm(up(src), out, up(normalisedMap(8, 8))), -5);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not supported mapImageNorm type"),
            std::string::npos);
  // countNonZero takes a single channel, so the three channels are laid out side by side first. A
  // count of 0 means that each byte still has its fill value 7.
  EXPECT_EQ(cv::countNonZero(down(out).reshape(1) != 7), 0);
}

// Covers both kernels with a mask of the output's size, and the colour kernel with a mask of half
// that size, which takes the resampling path.
TEST_F(OpenclDewarpTest, MapMaskImageNormWritesOnlyMaskedPixels) {
  struct Case {
    int type;
    int mapSize;  // the mask's (and map planes') side; 32 is the output's
  };
  for (const Case c : {Case{CV_8UC3, 32}, Case{CV_16UC1, 32}, Case{CV_8UC3, 16}}) {
    const cv::Mat src = picture(90, 70, c.type);
    // Two planes; plane 1 is the one used.
    cv::Mat planes(2 * c.mapSize, c.mapSize, CV_32FC2, cv::Scalar(0.9f, 0.9f));
    // The row range is a view of the right size and type, so copyTo writes into planes itself.
    // Plane 0 keeps the constant 0.9, so reading the wrong plane would give a flat picture and
    // fail the comparison.
    normalisedMap(c.mapSize, c.mapSize).copyTo(planes.rowRange(c.mapSize, 2 * c.mapSize));
    cv::Mat mask(c.mapSize, c.mapSize, CV_8UC1, cv::Scalar(0));
    // For a side of 32 this is a disc of radius 10 around (16, 16), which leaves masked and
    // unmasked pixels to check in the same output.
    cv::circle(mask, {c.mapSize / 2, c.mapSize / 2}, c.mapSize / 3, cv::Scalar(255), -1);
    const cv::Scalar fill = cv::Scalar::all(c.type == CV_16UC1 ? 1234 : 77);
    cv::UMat out(32, 32, c.type, fill);
    // Index 1 picks the second plane, so the map needs twice the mask's rows, which is just what
    // planes has.
    ASSERT_EQ(mapMaskImageNorm(up(src), out, up(planes), up(mask), 1), 0);
    const cv::Mat got = down(out);
    if (c.mapSize == 32) {
      // The factors are the source size minus one, 90 - 1 and 70 - 1, because the masked kernels
      // scale that way, unlike mapImageNorm.
      const cv::Mat ref = opencvRemap(src, planes.rowRange(32, 64), 89.f, 69.f);
      // cv::remap places its samples on a 1/32-pixel grid: about 1/32 of the
      // picture's steepest step (some 3000 levels a pixel in 16 bits).
      const double tolerance = c.type == CV_16UC1 ? 128.0 : 1.0;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
          // One-pixel views let cv::norm compare the 8-bit colour and the 16-bit case with the
          // same code.
          const cv::Mat g = got(cv::Rect(x, y, 1, 1)), r = ref(cv::Rect(x, y, 1, 1));
          if (mask.at<uint8_t>(y, x) == 0)
            ASSERT_EQ(cv::norm(g, cv::Mat(1, 1, c.type, fill), cv::NORM_INF), 0) << x << "," << y;
          else
            ASSERT_LE(cv::norm(g, r, cv::NORM_INF), tolerance) << x << "," << y;
        }
    } else {
      // A smaller mask is resampled: the centre is written, the corners keep the fill.
      EXPECT_NE(got.at<cv::Vec3b>(16, 16), cv::Vec3b(77, 77, 77));
      // Output pixel (31, 31) falls at mask position 15.5, which is clamped to 15. Both corners
      // lie outside the disc of radius 5 around (8, 8), so their mask value is 0.
      EXPECT_EQ(got.at<cv::Vec3b>(0, 0), cv::Vec3b(77, 77, 77));
      EXPECT_EQ(got.at<cv::Vec3b>(31, 31), cv::Vec3b(77, 77, 77));
    }
  }
}

TEST_F(OpenclDewarpTest, MapMaskImageNormRefusesWrongTypesAndSizes) {
  const cv::Mat planes = normalisedMap(16, 16);
  const cv::Mat mask(16, 16, CV_8UC1, cv::Scalar(1));
  cv::UMat out8(16, 16, CV_8UC1, cv::Scalar(0));
  testing::internal::CaptureStderr();
  // One 8-bit channel works in mapImageNorm but not here. CV_8UC1 has the numeric value 0, hence
  // the ":0" in the expected text.
  EXPECT_EQ(mapMaskImageNorm(up(picture(16, 16, CV_8UC1)), out8, up(planes), up(mask), 0), -5);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not supported mapImageNorm type :0"),
            std::string::npos);
  // Plane 1 does not exist in a one-plane map: refused before the launch.
  cv::UMat out(16, 16, CV_8UC3, cv::Scalar::all(0));
  testing::internal::CaptureStderr();
  // Index 1 needs 2 * 16 = 32 map rows and there are 16. The code is -3, not -5, since the types
  // are right.
  EXPECT_EQ(mapMaskImageNorm(up(picture(16, 16, CV_8UC3)), out, up(planes), up(mask), 1), -3);
  testing::internal::GetCapturedStderr();
  // A region of a larger matrix cannot be handed to a kernel.
  cv::UMat big(32, 32, CV_8UC3, cv::Scalar::all(0));
  // A row of this region starts 32 * 3 = 96 bytes after the one before, while the kernel would
  // step 16 * 3 = 48 bytes, and would also miss the offset of (8, 8).
  cv::UMat roi = big(cv::Rect(8, 8, 16, 16));
  testing::internal::CaptureStderr();
  EXPECT_EQ(mapMaskImageNorm(up(picture(16, 16, CV_8UC3)), roi, up(planes), up(mask), 0), -3);
  testing::internal::GetCapturedStderr();
}

TEST_F(OpenclDewarpTest, MapImageClampsPositionsToTheSource) {
  const cv::Mat src = picture(40, 30, CV_8UC3);
  cv::Mat map(20, 20, CV_32FC2);
  // The positions run from -5 to 38.7 across a width of 40 and from -3 to 29.3 over a height of
  // 30, so clamping happens at the left, top and bottom borders. They are in pixels, so the
  // reference needs no scaling.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) map.at<cv::Vec2f>(y, x) = {2.3f * x - 5.f, 1.7f * y - 3.f};
  cv::UMat out(20, 20, CV_8UC3, cv::Scalar::all(0));
  ASSERT_EQ(mapImage(up(src), out, up(map)), 0);
  std::vector<cv::Mat> xy;
  cv::split(map, xy);
  cv::Mat ref;
  cv::remap(src, ref, xy[0], xy[1], cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  EXPECT_LE(maxDiff(down(out), ref), 1.0);
}

TEST_F(OpenclDewarpTest, AlphaIndexSetsOneBitPerPositivePlane) {
  const int W = 20, H = 10;
  cv::Mat planes(3 * H, W, CV_32FC1, cv::Scalar(0));
  // Plane 0 is positive everywhere, plane 2 in columns 0 to 9, and plane 1 in columns 15 to 19.
  // The columns from 10 to 14 therefore have plane 0 alone.
  planes.rowRange(0, H).setTo(0.5f);
  planes.rowRange(2 * H, 3 * H).colRange(0, 10).setTo(1.0f);
  planes.rowRange(H, 2 * H).colRange(15, 20).setTo(0.2f);
  // Left empty on purpose of the call: getAlphaIndex has to create it with the given size.
  cv::UMat index;
  ASSERT_EQ(getAlphaIndex(up(planes), index, W, H, 3), 0);
  const cv::Mat got = down(index);
  // Column 2 has planes 0 and 2, so 1 + 4 = 5. Column 12 has plane 0 only, giving 1, and column 17
  // has planes 0 and 1, giving 1 + 2 = 3.
  EXPECT_EQ(got.at<uint8_t>(3, 2), 5);
  EXPECT_EQ(got.at<uint8_t>(3, 12), 1);
  EXPECT_EQ(got.at<uint8_t>(3, 17), 3);
}

// The lens map's rule in double precision, with the kernel table's row.
cv::Vec2f lensMapReference(int X, int Y, int W, int H, const float* R, float cx, float cy,
                           int lw, int lh, float ratio, float fov, int lensType, bool* written,
                           bool* borderline) {
  // Row Y gives the angle from the pole and column X the azimuth, which runs backwards from a full
  // turn, as in the kernel.
  const double t1 = Y * kPi / H, p1 = 2 * kPi - X * 2 * kPi / W;
  const double p[3] = {std::sin(t1) * std::cos(p1), std::sin(t1) * std::sin(p1), std::cos(t1)};
  double q[3];
  // R is read row by row; a transposed matrix would turn the view the other way.
  for (int k = 0; k < 3; ++k) q[k] = R[3 * k] * p[0] + R[3 * k + 1] * p[1] + R[3 * k + 2] * p[2];
  const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
  const double t2 = std::acos(q[2] / l) * 180 / kPi, p2 = std::atan2(q[1], q[0]);
  *written = t2 <= fov / 2;
  // Near the lens axis the azimuth is ill-conditioned (r is c0·ratio there).
  *borderline = std::abs(t2 - fov / 2) < 1e-3 || t2 < 0.5;
  // The returned value has no meaning when written is false, so callers have to look at the flag
  // first.
  if (!*written) return {};
  // This is the kernel's own row, while ratio comes from the caller, who derives it from the
  // render engine's coefficients just as getMapNorm does.
  const auto c = cor::kernel_lens::coefficients(lensType, cor::kernel_lens::Table::Opencl);
  const double r = ratio * (c[0] + c[1] * t2 + c[2] * t2 * t2 + c[3] * t2 * t2 * t2 +
                            c[4] * t2 * t2 * t2 * t2);
  const double u = (r * std::cos(p2) + cx) / lw, v = (r * std::sin(p2) + cy) / lh;
  // Close to 0 or 1, float and double arithmetic may fall on different sides of the image border,
  // one giving a position and the other (0, 0). Such pixels are flagged so that the caller can
  // skip them.
  auto edge = [](double a) { return std::abs(a) < 1e-5 || std::abs(a - 1) < 1e-5; };
  *borderline = *borderline || edge(u) || edge(v);
  if (u < 0 || u >= 1 || v < 0 || v >= 1) return {0.f, 0.f};
  return {static_cast<float>(u), static_cast<float>(v)};
}

TEST_F(OpenclDewarpTest, LensMapFollowsThePolynomialAndLeavesPixelsOutsideTheFieldOfView) {
  const int W = 128, H = 64, lw = 400, lh = 300;
  // Turned so the lens looks along the panorama's equator; the circle is
  // off-centre so part of it leaves the image.
  float R[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  // The circle spans 30 to 410 across a width of 400 and -50 to 330 over a height of 300, so the
  // right, top and bottom parts fall off the image and have to come out as (0, 0).
  const float cx = 220.f, cy = 140.f, radius = 190.f;
  for (int lensType : {4, 13, 22, 41}) {
    std::vector<double> rc;
    orxrender::ResolveLensDistortionCoefficients(rc, lensType);
    const double f = orxrender::ResolveLensFovDegrees(lensType);
    const double t = f / 2;
    // Repeats the host's scale: half the nominal field of view lands exactly on the circle's
    // radius.
    const float ratio = static_cast<float>(
        radius / (rc[0] + rc[1] * t + rc[2] * t * t + rc[3] * t * t * t + rc[4] * t * t * t * t));
    // The kernel writes only values from 0 to below 1, so -1 marks untouched pixels without doubt.
    // The call also passes an origin of 5, 5, which has to be ignored for the result to match the
    // whole panorama.
    cv::UMat map(H, W, CV_32FC2, cv::Scalar(-1.f, -1.f));
    // Rectangle 0 × 0: the whole panorama; field of view 0: the nominal one.
    ASSERT_EQ(getMapNorm(map, cx, cy, radius, lw, lh, W, H, lensType, cv::Mat(3, 3, CV_32F, R), 5,
                         5, 0, 0, 0, 0.f),
              0);
    const cv::Mat got = down(map);
    int inside = 0, zero = 0, untouched = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        bool written, borderline;
        const cv::Vec2f ref = lensMapReference(x, y, W, H, R, cx, cy, lw, lh, ratio,
                                               static_cast<float>(f), lensType, &written,
                                               &borderline);
        const cv::Vec2f g = got.at<cv::Vec2f>(y, x);
        // Neither side of a float comparison can be demanded for these pixels, so they are left
        // out before the exact checks below.
        if (borderline) continue;
        if (!written) {
          ASSERT_EQ(g, cv::Vec2f(-1.f, -1.f)) << lensType << " " << x << "," << y;
          ++untouched;
        } else if (ref == cv::Vec2f(0.f, 0.f)) {
          ASSERT_EQ(g, cv::Vec2f(0.f, 0.f)) << lensType << " " << x << "," << y;
          ++zero;
        } else {
          ASSERT_NEAR(g[0], ref[0], 2e-4) << lensType << " " << x << "," << y;
          ASSERT_NEAR(g[1], ref[1], 2e-4) << lensType << " " << x << "," << y;
          ++inside;
        }
      }
    // These counts make sure that the three outcomes really occur for each lens type. Without
    // them, a map in which one branch was never reached could still pass.
    EXPECT_GT(inside, 100) << lensType;
    EXPECT_GT(zero, 10) << lensType;
    EXPECT_GT(untouched, 100) << lensType;
  }
}

TEST_F(OpenclDewarpTest, LensMapOfARectangle) {
  float R[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  // The zero fill matters for the last comparison: panorama pixel (10, 15) is about 124 degrees
  // from the lens axis, beyond the limit of 95, so no launch writes it, and the created part has
  // to read zero there as well.
  cv::UMat whole(32, 64, CV_32FC2, cv::Scalar(0.f, 0.f)), part;
  ASSERT_EQ(getMapNorm(whole, 200, 200, 190, 400, 400, 64, 32, 4, cv::Mat(3, 3, CV_32F, R), 0, 0,
                       0, 0, 0, 190.f),
            0);
  // An empty output is created with the rectangle's size.
  ASSERT_EQ(getMapNorm(part, 200, 200, 190, 400, 400, 64, 32, 4, cv::Mat(3, 3, CV_32F, R), 10, 4,
                       20, 12, 0, 190.f),
            0);
  // cv::Size takes the width first, so this is 20 columns by 12 rows.
  ASSERT_EQ(part.size(), cv::Size(20, 12));
  // The difference can be exactly 0 because the kernel adds the origin to the pixel as integers,
  // so both calls compute with the same numbers.
  EXPECT_EQ(maxDiff(down(part), down(whole)(cv::Rect(10, 4, 20, 12))), 0.0);
}

TEST_F(OpenclDewarpTest, FailureLinesAndCodes) {
  // A kernel name the program lacks.
  static cor::ocl_kernels::ProgramCache& tiny = cor::ocl_kernels::ProgramCache::forProcess(
      [] { return std::string("__kernel void fill(__global float* a) { a[0] = 1.0f; }\n"); });
  cv::UMat a(1, 1, CV_32FC1, cv::Scalar(0));
  testing::internal::CaptureStderr();
  // The program itself builds, but it has no kernel named "fil", so the launch fails at the create
  // stage with -2 and report picks the first of the three texts.
  EXPECT_EQ(cor::ocl_kernels::report(
                cor::ocl_kernels::launch(tiny, "fil", 1, 1, cv::ocl::KernelArg::PtrWriteOnly(a)),
                {"Opencl Kernel Error:fil  Create Kernel  error!", "set", "run"}, COR_OCL_LOG_SITE),
            -2);
  const std::string misspelt = testing::internal::GetCapturedStderr();
  EXPECT_NE(misspelt.find("Opencl Kernel Error:fil  Create Kernel  error!"), std::string::npos)
      << misspelt;
  // The log site macro is expanded in this test, so the line names this source file.
  EXPECT_NE(misspelt.find(" E opencl_dewarp_test.cpp"), std::string::npos) << misspelt;
  // The same cache still serves a correct name, so a failed lookup does not spoil it.
  EXPECT_EQ(cor::ocl_kernels::launch(tiny, "fill", 1, 1, cv::ocl::KernelArg::PtrWriteOnly(a)), 0);
  EXPECT_EQ(down(a).at<float>(0, 0), 1.0f);
  // Without OpenCL no kernel is created: each function says which one.
  cv::ocl::setUseOpenCL(false);
  const cv::Mat planes = normalisedMap(8, 8);
  const cv::Mat mask(8, 8, CV_8UC1, cv::Scalar(1));
  cv::UMat out3(8, 8, CV_8UC3, cv::Scalar::all(0)), out16(8, 8, CV_16UC1, cv::Scalar(0));
  testing::internal::CaptureStderr();
  const int rc3 = mapMaskImageNorm(up(picture(8, 8, CV_8UC3)), out3, up(planes), up(mask), 0);
  const int rc16 = mapMaskImageNorm(up(picture(8, 8, CV_16UC1)), out16, up(planes), up(mask), 0);
  const std::string log = testing::internal::GetCapturedStderr();
  cv::ocl::setUseOpenCL(true);
  // The code -2 shows that the arguments passed their checks and that creating the kernel was what
  // failed.
  EXPECT_EQ(rc3, -2);
  EXPECT_EQ(rc16, -2);
  EXPECT_NE(log.find("Opencl Kernel Error:kernel_mapImageNorm_uchar3  Create Kernel  error (empty)!"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Opencl Kernel Error:kernel_mapImageNorm_ushort  Create Kernel  error(empty)!"),
            std::string::npos)
      << log;
  // Here the launches were reported through the library's own wrapper, so the log names that
  // source and not this one.
  EXPECT_NE(log.find("OpenclDewarp"), std::string::npos) << log;
}

}  // namespace
