// The panorama interpolation: the forward warp on the panorama widened by
// wrapped columns (motion across the left–right seam is followed through the
// margin) and on a disk around each pole, composed back into one panorama.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "llog/llog.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "frame_interp/frame_interp.h"
#include "frame_interp/pano_geometry.h"

namespace rir {

namespace pano {

// Needs n ≥ 2, or half is 0. Entry 0 is π and entry n/2 is π/2; with 200000 entries the last one
// is acos(0.99999), about 0.0045, so the angle 0 itself is not in the table and acosLookup
// supplies it.
void buildAcosTable(int n, std::vector<float>& table) {
  table.resize(n);
  const float half = static_cast<float>(n / 2);
  for (int i = 0; i < n; ++i) table[i] = std::acos((static_cast<float>(i) - half) / half);
}

float acosLookup(const std::vector<float>& table, float x) {
  const int n = static_cast<int>(table.size());
  // With 200000 entries, x = 0.5 gives 1.5 · 100000 = 150000, the entry for acos(0.5).
  const int i = static_cast<int>((x + 1.0f) * static_cast<float>(n / 2));
  if (i >= n) return 0.0f;
  return table[std::max(i, 0)];
}

namespace {

// Bilinear blend of the four pixels right of and below (row, col), truncated.
inline void sampleBilinear(const cv::Mat& src, float row, float col, uchar* out) {
  // The caller must ensure row and col are not negative and that the next row and column exist,
  // since nothing is clamped here. Row 2.25 and column 5.5 weigh rows 2 and 3 by 0.75 and 0.25,
  // columns 5 and 6 by 0.5 each.
  const int r0 = static_cast<int>(row), c0 = static_cast<int>(col);
  const float fr = row - static_cast<float>(r0), fc = col - static_cast<float>(c0);
  const int cn = src.channels();
  const uchar* p0 = src.ptr<uchar>(r0) + c0 * cn;
  const uchar* p1 = src.ptr<uchar>(r0 + 1) + c0 * cn;
  for (int ch = 0; ch < cn; ++ch) {
    const float v = (1.0f - fr) * ((1.0f - fc) * p0[ch] + fc * p0[ch + cn]) +
                    fr * ((1.0f - fc) * p1[ch] + fc * p1[ch + cn]);
    out[ch] = static_cast<uchar>(v);
  }
}

inline void sampleNearest(const cv::Mat& src, float row, float col, uchar* out) {
  // Clamped, not wrapped: in a band of W columns, column W − 0.3 rounds to W and reads W − 1, not
  // column 0.
  const int r = std::clamp(cvRound(row), 0, src.rows - 1);
  const int c = std::clamp(cvRound(col), 0, src.cols - 1);
  const int cn = src.channels();
  const uchar* p = src.ptr<uchar>(r) + c * cn;
  for (int ch = 0; ch < cn; ++ch) out[ch] = p[ch];
}

}  // namespace

// Walks the disk's pixels and looks each up in the band, so no disk pixel stays unset. Column 0
// points up and columns run clockwise: with b = 150 and W = 2000, disk pixel (150, 250) has r =
// 100 and angle π/2, hence column 500 and row 100 of a north band or 49 of a south band.
// diskToBand uses the same orientation, and the two must change together.
void bandToDisk(const cv::Mat& band, bool north, const std::vector<float>& acosTable,
                cv::Mat& disk) {
  CHECK(band.depth() == CV_8U);
  const int b = band.rows, W = band.cols, cn = band.channels();
  disk.create(2 * b, 2 * b, band.type());
  const float colPerRad = static_cast<float>(W / kFullTurn);
  cv::parallel_for_(cv::Range(0, 2 * b), [&](const cv::Range& rows) {
    for (int m = rows.start; m < rows.end; ++m) {
      uchar* out = disk.ptr<uchar>(m);
      const float t = static_cast<float>(m - b);
      for (int i = 0; i < 2 * b; ++i) {
        const float s = static_cast<float>(i - b);
        const float r = std::sqrt(s * s + t * t);
        // Only the centre pixel has r below 0.01, as s and t are whole numbers; the constant
        // avoids dividing by zero there.
        const float x = r < 0.01f ? 0.5f : -t / r;
        const float v = acosLookup(acosTable, x);
        const float theta = i < b ? static_cast<float>(kFullTurn) - v : v;
        const float col = colPerRad * theta;
        const float row = north ? r : static_cast<float>(b - 1) - r;
        if (row >= 0.0f && row < static_cast<float>(b - 1) && col >= 0.0f &&
            col < static_cast<float>(W - 1)) {
          sampleBilinear(band, row, col, out + i * cn);
        } else {
          // Also reached by the disk's corners, where r grows to about 1.41 · b: they repeat the
          // band row farthest from the pole, so the disk has no blank corners.
          sampleNearest(band, row, col, out + i * cn);
        }
      }
    }
  });
}

void diskToBand(const cv::Mat& disk, int width, bool north, cv::Mat& strip) {
  CHECK(disk.depth() == CV_8U);
  const int D = disk.rows, half = D / 2, cn = disk.channels();
  strip.create(half, width, disk.type());
  cv::parallel_for_(cv::Range(0, half), [&](const cv::Range& radii) {
    for (int j = radii.start; j < radii.end; ++j) {
      // Each radius writes a strip row of its own, so the parallel ranges do not overlap. In the
      // south, radius 0 lands on the last row.
      uchar* out = strip.ptr<uchar>(north ? j : half - 1 - j);
      for (int k = 0; k < width; ++k) {
        const double theta = k * kFullTurn / width;
        const double sn = std::abs(std::sin(theta));
        const float row = static_cast<float>(j * -std::cos(theta) + half);
        // At θ = π/2 the sample lies j pixels right of the centre, at 3π/2 j pixels left, matching
        // bandToDisk.
        const float col = static_cast<float>(j * (theta > kFullTurn / 2 ? -sn : sn) + half);
        const int ir = static_cast<int>(row), ic = static_cast<int>(col);
        if (ir > 0 && ir < D - 1 && ic > 0 && ic < D - 1) {
          sampleBilinear(disk, row, col, out + k * cn);
        } else {
          sampleNearest(disk, row, col, out + k * cn);
        }
      }
    }
  });
}

}  // namespace pano

void FrameInterp::panoImageInterp(const cv::Mat& pano0, const cv::Mat& pano1, int n,
                                  std::vector<cv::Mat>& out, int type) {
  constexpr int kMargin = 100;
  constexpr double kBandShare = 0.15;
  constexpr float kPoleShare = 0.05f;
  constexpr int kMinFlowSide = 12;  // the optical flow's smallest picture side
  constexpr int kMinRows = 40;      // 2 x int(40 x 0.15) = 12

  // Filled on the first call and kept; bandToDisk reads it below.
  if (static_cast<int>(acosTable.size()) != acosSize) pano::buildAcosTable(acosSize, acosTable);

  // Panoramas the interpolation cannot work on are refused before anything is
  // converted: another size or type than the first, fewer columns than the
  // seam margin, too few rows for pole disks the optical flow takes (it needs
  // 12 pixels, a disk is twice its band's rows: bands of 6 rows, 40 rows in
  // all).
  if (type >= 0 && type <= 4) {
    // The picture's height: 1620 rows of YUV hold 1080 rows of picture. Unknown types skip this
    // check and get their own message from the switch.
    const int rows = (type == 2 || type == 3) ? pano0.rows * 2 / 3 : pano0.rows;
    const bool yuvFits = (type != 2 && type != 3) || (pano0.type() == CV_8UC1 && pano0.rows % 3 == 0);
    if (pano0.empty() || pano0.size() != pano1.size() || pano0.type() != pano1.type() || !yuvFits ||
        pano0.cols < kMargin || 2 * static_cast<int>(rows * kBandShare) < kMinFlowSide) {
      std::fprintf(stdout,
                   "FrameInterp::panoImageInterp(): the panoramas must be of one size and type, at least %d columns "
                   "wide and %d rows high.\n",
                   kMargin, kMinRows);
      std::fflush(stdout);
      return;
    }
  }

  const cv::Mat* in0 = &panoFrame0;
  const cv::Mat* in1 = &panoFrame1;
  switch (type) {
    case 0:
    case 1:
      pano0.copyTo(panoFrame0);
      pano1.copyTo(panoFrame1);
      break;
    case 2:
      // RGB and not BGR, because forwardWarp weighs the first channel as red; the conversions back
      // at the end must use the same order.
      cv::cvtColor(pano0, panoFrame0, cv::COLOR_YUV2RGB_I420);
      cv::cvtColor(pano1, panoFrame1, cv::COLOR_YUV2RGB_I420);
      break;
    case 3:
      cv::cvtColor(pano0, panoFrame0, cv::COLOR_YUV2RGB_NV12);
      cv::cvtColor(pano1, panoFrame1, cv::COLOR_YUV2RGB_NV12);
      break;
    case 4:
      // Used in place without a copy; the steps below only read the inputs.
      in0 = &pano0;
      in1 = &pano1;
      break;
    default:
      std::fputs("FrameInterp::panoImageInterp(): imageType is unsupported.\n", stdout);
      std::fflush(stdout);
      return;
  }
  const cv::Mat& p0 = *in0;
  const cv::Mat& p1 = *in1;
  const int H = p0.rows, W = p0.cols;

  // Column k of a widened panorama is column (k − margin) mod W.
  cv::copyMakeBorder(p0, wide0, 0, 0, kMargin, kMargin, cv::BORDER_WRAP);
  // With W = 2000 the widened image has 2200 columns, and its first 100 repeat columns 1900 to
  // 1999. Content crossing the seam thus has a continuous path for the flow.
  cv::copyMakeBorder(p1, wide1, 0, 0, kMargin, kMargin, cv::BORDER_WRAP);

  const int b = static_cast<int>(H * kBandShare);
  const cv::Range top(0, b), bottom(H - b, H);
  pano::bandToDisk(p0.rowRange(bottom), false, acosTable, southDisk0);
  pano::bandToDisk(p1.rowRange(bottom), false, acosTable, southDisk1);
  pano::bandToDisk(p0.rowRange(top), true, acosTable, northDisk0);
  pano::bandToDisk(p1.rowRange(top), true, acosTable, northDisk1);

  // The warps run at scale 1, so disks and widened panoramas keep their size and the strips and
  // margins below line up with the picture.
  forwardWarp(southWork, southDisk0, southDisk1, 1.0f, n, southDisks);
  forwardWarp(northWork, northDisk0, northDisk1, 1.0f, n, northDisks);
  forwardWarp(warpWork, wide0, wide1, 1.0f, n, wideResults);
  // For n ≤ 0 the three lists are empty, and so is the output.
  const int made =
      static_cast<int>(std::min({southDisks.size(), northDisks.size(), wideResults.size()}));
  southStrips.resize(made);
  northStrips.resize(made);
  for (int i = 0; i < made; ++i) {
    pano::diskToBand(southDisks[i], W, false, southStrips[i]);
    pano::diskToBand(northDisks[i], W, true, northStrips[i]);
  }

  // Rows from the poles: H0 is the height of the input as passed (1.5 ×
  // the picture's for the YUV types).
  const int H0 = pano0.rows;
  // With H = 1000, b is 150. An input of 1000 rows gives hN = 100 and hS = 50; a YUV input of 1500
  // rows gives 75 and 75. The clamp keeps both within the strips' b rows.
  const int hN = std::clamp(static_cast<int>(static_cast<float>(b) - kPoleShare * H0), 0, b);
  const int hS = b - hN;
  out.resize(made);
  for (int i = 0; i < made; ++i) {
    cv::Mat& o = out[i];
    // Cuts the margins off again. This copy comes first, because the pole strips then overwrite
    // its top and bottom rows.
    wideResults[i].colRange(kMargin, kMargin + W).copyTo(o);
    if (hS > 0) southStrips[i].rowRange(b - hS, b).copyTo(o.rowRange(H - hS, H));
    if (hN > 0) northStrips[i].rowRange(0, hN).copyTo(o.rowRange(0, hN));
    if (type == 2) {
      cv::Mat yuv;
      cv::cvtColor(o, yuv, cv::COLOR_RGB2YUV_I420);
      o = yuv;
    } else if (type == 3) {
      cv::cvtColor(o, scratch, cv::COLOR_RGB2YUV_I420);
      // New for each frame, since the list entry shares its pixels; scratch can be reused because
      // its contents are copied out.
      cv::Mat nv12(H * 3 / 2, W, CV_8UC1);
      scratch.rowRange(0, H).copyTo(nv12.rowRange(0, H));
      // I420 chroma: U then V, each (H/2) × (W/2) packed; NV12 interleaves them.
      const cv::Mat u(H / 2, W / 2, CV_8UC1, scratch.ptr(H));
      // V starts right behind U: for 1920 × 1080 that is 540 · 960 = 518400 bytes after the end of
      // Y.
      const cv::Mat v(H / 2, W / 2, CV_8UC1, scratch.ptr(H) + (H / 2) * (W / 2));
      // A header on nv12's own memory. Its size and type must match what merge produces, or merge
      // would allocate another buffer and the chroma would not reach nv12.
      cv::Mat uv(H / 2, W / 2, CV_8UC2, nv12.ptr(H));
      const cv::Mat planes[] = {u, v};
      cv::merge(planes, 2, uv);
      o = nv12;
    }
  }
}

}  // namespace rir
