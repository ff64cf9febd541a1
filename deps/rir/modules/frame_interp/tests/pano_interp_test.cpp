// The panorama interpolation: the pole geometry, which rows come from the
// disks, motion across the left–right seam, and every image type.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "frame_fixtures.h"
#include "frame_interp/frame_interp.h"
#include "frame_interp/pano_geometry.h"

namespace {

constexpr double kPi = 3.14159265358979;

TEST(PanoGeometry, ArcCosineTable) {
  std::vector<float> table;
  rir::pano::buildAcosTable(200000, table);
  ASSERT_EQ(table.size(), 200000u);
  const struct {
    float x;
    double expected;
  } cases[] = {{1.0f, 0.0}, {-1.0f, kPi}, {0.0f, kPi / 2}, {0.5f, kPi / 3}, {-0.5f, 2 * kPi / 3}};
  for (const auto& c : cases) {
    EXPECT_NEAR(rir::pano::acosLookup(table, c.x), c.expected, 1e-4) << c.x;
  }
}

TEST(PanoGeometry, DiskOfABand) {
  std::vector<float> table;
  rir::pano::buildAcosTable(200000, table);
  constexpr int kB = 40, kW = 360;
  // Value = band row in the first channel, band column / 2 in the second.
  cv::Mat band(kB, kW, CV_8UC3);
  for (int r = 0; r < kB; ++r)
    for (int c = 0; c < kW; ++c) band.at<cv::Vec3b>(r, c) = cv::Vec3b(r, c / 2, 9);
  for (bool north : {true, false}) {
    cv::Mat disk;
    rir::pano::bandToDisk(band, north, table, disk);
    ASSERT_EQ(disk.size(), cv::Size(2 * kB, 2 * kB));
    ASSERT_EQ(disk.type(), band.type());
    const int poleRow = north ? 0 : kB - 1;
    // The centre samples the pole row at a sixth of the width (acos 0.5).
    const cv::Vec3b centre = disk.at<cv::Vec3b>(kB, kB);
    EXPECT_EQ(centre[0], poleRow);
    EXPECT_NEAR(centre[1], kW / 6 / 2, 1);
    // Straight above the centre: column 0, band row = radius from the pole.
    for (int radius : {3, 17}) {
      const cv::Vec3b above = disk.at<cv::Vec3b>(kB - radius, kB);
      EXPECT_EQ(above[0], north ? radius : kB - 1 - radius) << radius;
      EXPECT_EQ(above[1], 0) << radius;
    }
    // Back to a strip: the band again, up to resampling.
    cv::Mat strip;
    rir::pano::diskToBand(disk, kW, north, strip);
    ASSERT_EQ(strip.size(), band.size());
    cv::Mat d;
    cv::absdiff(strip.rowRange(kB / 2, kB), band.rowRange(kB / 2, kB), d);
    std::vector<cv::Mat> ch;
    cv::split(d, ch);
    EXPECT_LE(cv::mean(ch[0])[0], 1.0) << north;  // rows come back
  }
}

// Random pixels: any resampling shows.
bool rowEqual(const cv::Mat& a, const cv::Mat& b, int r) {
  return cv::norm(a.row(r), b.row(r), cv::NORM_INF) == 0;
}

// A 1000-row pair: bands of 150 rows (disks of 300 × 300); the bottom 50 and
// the top 100 rows come from the disks (resampled), the others straight from
// the widened panorama (identical frames: unchanged).
TEST(PanoImageInterp, PoleRowsOfAThousandRowPanorama) {
  for (int channels : {4, 3}) {
    const cv::Mat p = rir::test::randomImage(1000, 1200, CV_8UC(channels), 5);
    rir::FrameInterp fi;
    std::vector<cv::Mat> out;
    fi.panoImageInterp(p, p.clone(), 1, out, 4);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].size(), p.size());
    ASSERT_EQ(out[0].type(), p.type());
    for (int r = 0; r < 1000; ++r) {
      const bool fromMain = r >= 100 && r < 950;
      EXPECT_EQ(rowEqual(out[0], p, r), fromMain) << "row " << r << " channels " << channels;
    }
  }
}

// Texture that wraps smoothly across the seam, with a red disc near the right
// edge; the second panorama is the first turned by 40 columns (yaw), so the
// disc leaves at the right edge and comes in at the left.
cv::Mat seamPanorama(int rows, int cols) {
  cv::Mat n = rir::test::randomImage(rows, cols, CV_8UC3, 11), wrapped, smooth;
  cv::copyMakeBorder(n, wrapped, 0, 0, 20, 20, cv::BORDER_WRAP);
  cv::GaussianBlur(wrapped, smooth, cv::Size(0, 0), 2.5);
  cv::normalize(smooth, smooth, 20, 200, cv::NORM_MINMAX);
  cv::Mat p = smooth.colRange(20, 20 + cols).clone();
  cv::circle(p, cv::Point(cols - 15, rows / 2), 10, cv::Scalar(0, 0, 255), cv::FILLED);
  return p;
}

cv::Mat turned(const cv::Mat& p, int columns) {
  cv::Mat out(p.size(), p.type());
  for (int c = 0; c < p.cols; ++c) p.col(c).copyTo(out.col((c + columns) % p.cols));
  return out;
}

TEST(PanoImageInterp, YawAcrossTheSeamGivesTheInBetweenYaw) {
  constexpr int kRows = 400, kCols = 800, kYaw = 40;
  const cv::Mat p0 = seamPanorama(kRows, kCols);
  const cv::Mat p1 = turned(p0, kYaw);
  struct Case {
    int type;  // 4: packed BGR as the frame insertion hands it; 0; 2: I420
    int n;
  };
  for (const Case k : {Case{4, 1}, Case{0, 3}, Case{2, 1}}) {
    cv::Mat a = p0, b = p1;
    if (k.type == 2) {
      cv::cvtColor(p0, a, cv::COLOR_BGR2YUV_I420);
      cv::cvtColor(p1, b, cv::COLOR_BGR2YUV_I420);
    }
    rir::FrameInterp fi;
    std::vector<cv::Mat> out;
    fi.panoImageInterp(a, b, k.n, out, k.type);
    ASSERT_EQ(out.size(), static_cast<size_t>(k.n));
    for (int i = 0; i < k.n; ++i) {
      ASSERT_EQ(out[i].size(), a.size());
      ASSERT_EQ(out[i].type(), a.type());
      cv::Mat got = out[i];
      if (k.type == 2) cv::cvtColor(got, got, cv::COLOR_YUV2BGR_I420);
      const int shift = kYaw * (i + 1) / (k.n + 1);
      const cv::Mat expected = turned(p0, shift);
      // Rows between the pole regions (pole rows: 40 at the top, 20 at the
      // bottom for 400 rows; 30 and 30 for I420's 600).
      const cv::Range mid(60, kRows - 60);
      cv::Mat d;
      cv::absdiff(got.rowRange(mid), expected.rowRange(mid), d);
      EXPECT_LT(cv::mean(d.reshape(1))[0], 4.0) << "type " << k.type << " i " << i;
      // The disc: centre at column 785 + shift, past the seam for shifts
      // above 15: red at the left edge.
      const int centre = (kCols - 15 + shift) % kCols;
      const cv::Vec3b px = got.at<cv::Vec3b>(kRows / 2, centre);
      EXPECT_GT(px[2], 180) << "type " << k.type << " i " << i << " column " << centre;
      EXPECT_LT(px[0], 80) << "type " << k.type << " i " << i;
    }
    // The disc has crossed into the left edge in the half-way frame.
    const cv::Mat& half = out[(k.n - 1) / 2];
    cv::Mat bgr = half;
    if (k.type == 2) cv::cvtColor(half, bgr, cv::COLOR_YUV2BGR_I420);
    EXPECT_GT(bgr.at<cv::Vec3b>(kRows / 2, 2)[2], 180) << "type " << k.type;
  }
}

TEST(PanoImageInterp, PlanarTypesKeepTheirLayout) {
  const cv::Mat bgr = seamPanorama(200, 400);
  cv::Mat i420;
  cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
  // NV12 from I420: Y, then U and V interleaved.
  cv::Mat nv12(300, 400, CV_8UC1);
  i420.rowRange(0, 200).copyTo(nv12.rowRange(0, 200));
  const cv::Mat u(100, 200, CV_8UC1, i420.ptr(200)), v(100, 200, CV_8UC1, i420.ptr(200) + 20000);
  cv::Mat uv(100, 200, CV_8UC2, nv12.ptr(200));
  const cv::Mat planes[] = {u, v};
  cv::merge(planes, 2, uv);
  for (const auto& [type, frame] : {std::pair{2, i420}, std::pair{3, nv12}}) {
    rir::FrameInterp fi;
    std::vector<cv::Mat> out;
    fi.panoImageInterp(frame, frame.clone(), 2, out, type);
    ASSERT_EQ(out.size(), 2u);
    for (const cv::Mat& o : out) {
      ASSERT_EQ(o.size(), frame.size()) << type;
      ASSERT_EQ(o.type(), CV_8UC1) << type;
      // Between the pole regions the picture is unchanged up to the colour
      // round trip (the chroma of both layouts included).
      cv::Mat d;
      cv::absdiff(o.rowRange(40, 160), frame.rowRange(40, 160), d);
      EXPECT_LT(cv::mean(d)[0], 1.5) << type;
      cv::absdiff(o.rowRange(220, 280), frame.rowRange(220, 280), d);
      EXPECT_LT(cv::mean(d)[0], 1.5) << type;
    }
  }
}

}  // namespace
