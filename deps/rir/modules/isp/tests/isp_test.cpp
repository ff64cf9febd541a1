#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "isp/curve.h"
#include "isp/defect_pixel_correction.h"
#include "isp/demosaic.h"
#include "isp/fast_gray.h"
#include "isp/raw_types.h"
#include "raw_fixtures.h"

namespace rir::isp {
namespace {

// Largest distance of any channel value from v.
double maxDev(cv::InputArray a, double v) {
  cv::Mat m = a.getMat(), d;
  cv::absdiff(m.reshape(1), cv::Scalar(v), d);
  double hi = 0;
  cv::minMaxLoc(d, nullptr, &hi);
  return hi;
}

using testing_raw::kPatterns;
using testing_raw::Pattern;
using testing_raw::sampleBayer;

TEST(IspRawTypes, FilterCodesAndColours) {
  for (const Pattern& p : kPatterns) {
    uint32_t f = 1;
    EXPECT_EQ(GetFilterFromRawType(p.rawType, f).code, 0);
    EXPECT_EQ(f, p.code);
    EXPECT_EQ(FilterCodeFromRawType(p.rawType), p.code);
    for (int r = 0; r < 9; ++r) {
      for (int c = 0; c < 9; ++c) ASSERT_EQ(FC(r, c, f), p.block[r & 1][c & 1]);
    }
  }
  for (int bad : {4, -1}) {
    uint32_t f = 7;
    const Status s = GetFilterFromRawType(bad, f);
    EXPECT_EQ(s.code, -10);
    EXPECT_EQ(s.domain, "rir");
    EXPECT_EQ(f, 0u);
    EXPECT_EQ(FilterCodeFromRawType(bad), 0u);
  }
}

// A smooth 16-bit BGR image: low-frequency waves per channel in 8000..57000.
cv::Mat smoothBgr16(int rows, int cols) {
  cv::Mat img(rows, cols, CV_16UC3);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const double u = x / double(cols), v = y / double(rows);
      img.at<cv::Vec3w>(y, x) = cv::Vec3w(
          cv::saturate_cast<uint16_t>(30000 + 20000 * std::sin(2.1 * u + 1.3 * v)),
          cv::saturate_cast<uint16_t>(32000 + 18000 * std::cos(1.7 * u - 2.2 * v)),
          cv::saturate_cast<uint16_t>(28000 + 21000 * std::sin(0.9 * u + 2.9 * v + 0.5)));
    }
  }
  return img;
}

TEST(IspDemosaic, MosaicTakesEachSitesChannel) {
  const cv::Mat bgr = smoothBgr16(6, 8);
  for (const Pattern& p : kPatterns) {
    cv::Mat raw;
    ASSERT_EQ(MosaicOnce(bgr, raw, p.rawType).code, 0);
    EXPECT_EQ(cv::norm(raw, sampleBayer(bgr, p), cv::NORM_INF), 0.0) << p.rawType;
  }
  // A mosaic output of another size is not touched.
  auto d = Demosaic::Create(1, 65535.0f, 0, 0);
  cv::Mat wrong(3, 3, CV_16UC1, cv::Scalar(5));
  d->mosaic(bgr, wrong);
  EXPECT_EQ(cv::countNonZero(wrong != 5), 0);
}

// Mosaic, then RCD: every site keeps its own sample (border frame and tiles),
// and a uniform mosaic comes out uniform; with the RGB flag red moves to 0.
TEST(IspDemosaic, RcdKeepsOwnSamplesAndUniformMosaics) {
  for (const Pattern& p : kPatterns) {
    SCOPED_TRACE(p.rawType);
    cv::Mat bgr(150, 203, CV_16UC3);
    cv::randu(bgr, 0, 60000);
    cv::GaussianBlur(bgr, bgr, cv::Size(0, 0), 2.0);
    const cv::Mat raw = sampleBayer(bgr, p);
    auto d = Demosaic::Create(p.rawType, 65535.0f, 0, 0);
    ASSERT_TRUE(d);
    cv::Mat out;
    d->exec(raw, out);
    ASSERT_EQ(out.type(), CV_16UC3);
    ASSERT_EQ(out.size(), raw.size());
    cv::Mat back;
    d->mosaic(out, back);
    EXPECT_EQ(cv::norm(back, raw, cv::NORM_INF), 0.0);

    const cv::Mat flat(97, 131, CV_16UC1, cv::Scalar(12345));
    cv::Mat flatOut;
    d->exec(flat, flatOut);
    EXPECT_EQ(maxDev(flatOut, 12345), 0.0);

    auto rgb = Demosaic::Create(p.rawType, 65535.0f, 0, 1);
    cv::Mat swapped, swappedBack;
    rgb->exec(raw, swapped);
    cv::cvtColor(swapped, swappedBack, cv::COLOR_RGB2BGR);
    EXPECT_EQ(cv::norm(swappedBack, out, cv::NORM_INF), 0.0);
  }
  // Small images are all border frame.
  auto d = Demosaic::Create(1, 65535.0f, 0, 0);
  const cv::Mat tiny(10, 10, CV_16UC1, cv::Scalar(700));
  cv::Mat tinyOut;
  d->exec(tiny, tinyOut);
  EXPECT_EQ(maxDev(tinyOut, 700), 0.0);
}

// On a smooth frame RCD and OpenCV's edge-aware demosaicing agree within 0.5 %
// of the range, away from the border that each treats its own way.
TEST(IspDemosaic, RcdMatchesOpenCvOnSmoothFrames) {
  const cv::Mat bgr = smoothBgr16(240, 320);
  for (const Pattern& p : kPatterns) {
    SCOPED_TRACE(p.rawType);
    const cv::Mat raw = sampleBayer(bgr, p);
    cv::Mat ours, theirs;
    ASSERT_EQ(DemosaicOnce(raw, ours, p.rawType, 65535.0f, 0, 0).code, 0);
    cv::demosaicing(raw, theirs, p.opencvCode);
    const cv::Rect inner(8, 8, raw.cols - 16, raw.rows - 16);
    EXPECT_LE(cv::norm(ours(inner), theirs(inner), cv::NORM_INF), 0.005 * 65535);
    // Against the frame itself, tighter: no seams where the 64 × 64 tiles meet.
    EXPECT_LE(cv::norm(ours(inner), bgr(inner), cv::NORM_INF), 0.001 * 65535);
  }
}

TEST(IspDemosaic, RefusalsLeaveTheOutput) {
  EXPECT_EQ(Demosaic::Create(1, 65535.0f, 5, 0), nullptr);
  EXPECT_EQ(Demosaic::Create(1, 65535.0f, -1, 0), nullptr);
  cv::Mat out(4, 4, CV_16UC3, cv::Scalar::all(9));
  EXPECT_EQ(DemosaicOnce(cv::Mat(4, 4, CV_16UC1), out, 1, 65535.0f, 5, 0).code, -2);
  // Host input with an OpenCL output: nothing is done.
  cv::UMat u(4, 4, CV_16UC3, cv::Scalar::all(9));
  EXPECT_EQ(DemosaicOnce(cv::Mat(4, 4, CV_16UC1, cv::Scalar(1)), u, 1, 65535.0f, 0, 0).code, -10);
  EXPECT_EQ(maxDev(u.getMat(cv::ACCESS_READ), 9), 0.0);
  // An output of the wrong size is not demosaiced into.
  cv::Mat small(3, 3, CV_16UC3, cv::Scalar::all(9));
  DemosaicOnce(cv::Mat(6, 6, CV_16UC1, cv::Scalar(1)), small, 1, 65535.0f, 0, 0);
  EXPECT_EQ(maxDev(small, 9), 0.0);
}

TEST(IspDefectPixels, PlantedDefectsAreRemovedCleanMosaicsKept) {
  for (const Pattern& p : kPatterns) {
    SCOPED_TRACE(p.rawType);
    const cv::Mat clean = sampleBayer(smoothBgr16(64, 96), p);
    cv::Mat img = clean.clone();
    ASSERT_EQ(DefectPixelCorrection(img, 3).code, 0);
    EXPECT_EQ(cv::norm(img, clean, cv::NORM_INF), 0.0);
    // Hot and dead photosites well apart.
    const cv::Point hot[] = {{10, 11}, {40, 30}, {77, 50}};
    const cv::Point dead[] = {{20, 40}, {61, 13}};
    for (auto q : hot) img.at<uint16_t>(q) = 65000;
    for (auto q : dead) img.at<uint16_t>(q) = 0;
    ASSERT_EQ(DefectPixelCorrection(img, 3).code, 0);
    // Each replacement lies within the range of its same-colour neighbours.
    for (auto q : {hot[0], hot[1], hot[2], dead[0], dead[1]}) {
      int lo = 65535, hi = 0;
      for (int dy = -2; dy <= 2; dy += 2) {
        for (int dx = -2; dx <= 2; dx += 2) {
          if (dy == 0 && dx == 0) continue;
          const int v = clean.at<uint16_t>(q.y + dy, q.x + dx);
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
      }
      const int v = img.at<uint16_t>(q);
      EXPECT_GE(v, lo) << q;
      EXPECT_LE(v, hi) << q;
    }
    cv::Mat changed = img != clean;
    for (auto q : {hot[0], hot[1], hot[2], dead[0], dead[1]}) changed.at<uint8_t>(q) = 0;
    EXPECT_EQ(cv::countNonZero(changed), 0);
  }
  // Flat fields: the closed-form replacements.
  cv::Mat flat(9, 9, CV_16UC1, cv::Scalar(1000));
  flat.at<uint16_t>(4, 4) = 60000;
  flat.at<uint16_t>(2, 2) = 0;  // on the border: never touched
  DefectPixelCorrection(flat, 3);
  EXPECT_EQ(flat.at<uint16_t>(4, 4), 1000);
  EXPECT_EQ(flat.at<uint16_t>(2, 2), 1000);  // inner area is rows and columns 2..6
  cv::Mat edge(5, 5, CV_16UC1, cv::Scalar(1000));
  edge.at<uint16_t>(2, 4) = 0;
  edge.at<uint16_t>(0, 0) = 50000;
  DefectPixelCorrection(edge, 3);
  EXPECT_EQ(edge.at<uint16_t>(2, 4), 0);
  EXPECT_EQ(edge.at<uint16_t>(0, 0), 50000);
  // Other types are refused and unchanged.
  cv::Mat bytes(8, 8, CV_8UC1, cv::Scalar(3)), colour(8, 8, CV_16UC3, cv::Scalar::all(3));
  EXPECT_EQ(DefectPixelCorrection(bytes, 3).code, -3);
  EXPECT_EQ(DefectPixelCorrection(colour, 3).code, -3);
  cv::Mat big(20, 20, CV_16UC1, cv::Scalar(1000));
  cv::Mat view = big(cv::Rect(2, 2, 12, 12));
  view.at<uint16_t>(6, 6) = 60000;
  EXPECT_EQ(DefectPixelCorrection(view, 3).code, -3);
  EXPECT_EQ(view.at<uint16_t>(6, 6), 60000);
}

// The contrast curve's closed form: sRGB-type encoding, then the S-curve.
uint8_t contrast(double x) {
  double y = x < 0.00304 ? 12.9231 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
  y = (std::sin((y - 0.5) * M_PI / 1.3) / std::sin(0.5 * M_PI / 1.3) + 1) * 0.5;
  return static_cast<uint8_t>(std::clamp(y * 255.0, 0.0, 255.0));
}

TEST(IspFastGray, CellLumaThroughTheContrastCurve) {
  CurveLut<uint8_t> lut;
  MakeContrastCurve(255, lut, true);
  const uint8_t first[] = {0, 6, 12, 17, 21, 25, 29, 32};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lut.table[i], first[i]);
  EXPECT_EQ(lut.table[255], 255);

  // RGGB with red at 65535, the rest 0: (65535·13933) >> 16 = 13932.
  cv::Mat raw(8, 12, CV_16UC1, cv::Scalar(0));
  for (int y = 0; y < 8; y += 2) {
    for (int x = 0; x < 12; x += 2) raw.at<uint16_t>(y, x) = 65535;
  }
  cv::Mat half(4, 6, CV_8UC1, cv::Scalar(1));
  ASSERT_EQ(FastGoodGray(raw, half, 1, 65535, false).code, 0);
  EXPECT_EQ(maxDev(half, contrast(13932 / 65535.0)), 0.0);
  // A uniform raw of v gives v − 1 before the curve, in both size modes.
  for (int v : {1, 777, 40000, 65535}) {
    const cv::Mat flat(8, 12, CV_16UC1, cv::Scalar(v));
    cv::Mat full(8, 12, CV_8UC1);
    ASSERT_EQ(FastGoodGray(flat, full, 2, 65535, true).code, 0);
    EXPECT_EQ(maxDev(full, contrast((v - 1) / 65535.0)), 0.0) << v;
  }
  // Refusals leave the output.
  cv::Mat wrong(3, 6, CV_8UC1, cv::Scalar(9));
  EXPECT_EQ(FastGoodGray(raw, wrong, 1, 65535, false).code, -10);
  EXPECT_EQ(cv::countNonZero(wrong != 9), 0);
  cv::Mat empty;
  EXPECT_EQ(FastGoodGray(raw, empty, 1, 65535, true).code, -10);
  cv::Mat bytes(4, 6, CV_16UC1);
  EXPECT_EQ(FastGoodGray(raw, bytes, 1, 65535, false).code, -10);
  // The OpenCL pair gives the host's pixels.
  cv::UMat uin, uout(4, 6, CV_8UC1);
  raw.copyTo(uin);
  ASSERT_EQ(FastGoodGray(uin, uout, 1, 65535, false).code, 0);
  EXPECT_EQ(cv::norm(uout.getMat(cv::ACCESS_READ), half, cv::NORM_INF), 0.0);
}

}  // namespace
}  // namespace rir::isp
