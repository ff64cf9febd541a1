/*
 * Evens out the colour step between two panoramas along a horizontal seam at mid-height and
 * produces a ratio map for each. GetRatioMap turns both images, widens them, lets CorrectSeam
 * change the widened copies, and passes the turned and the corrected pairs on together with the
 * inverse maps. The correction measures difference and similarity per seam column, spreads them
 * over the image as a weighted mean, and shifts the two images by it in opposite directions. Init
 * must come first, since it fills the maps, seam points and distance table.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "rir/image_fusion_cpu.h"

namespace rir {

namespace {
constexpr float kQuarterTurn = 1.5707964f;

inline uint8_t nearestByte(float v) {
  // Ties to even, as the processor's conversion does.
  const long n = std::lrint(v);
  // Without the clamp the cast would wrap: 260 would become 4 instead of 255.
  return static_cast<uint8_t>(n < 0 ? 0 : (n > 255 ? 255 : n));
}
}  // namespace

Status ImageFusionMVCCpu::Init(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  InitRotationMaps(0, kQuarterTurn, 0, cv::Size(width, height), fwdMapX_, fwdMapY_);
  InitRotationMaps(0, -kQuarterTurn, 0, cv::Size(width, height), invMapX_, invMapY_);
  // Must equal the column count of the images given to CorrectSeam, because a seam point's x
  // indexes the difference and the similarity too. Width 200 gives 200 + 2 * 20 = 240.
  const int extended = width + 2 * static_cast<int>(static_cast<float>(width) * 0.1f);
  seamPoints_.clear();
  for (int x = 0; x < extended; ++x) seamPoints_.emplace_back(x, height / 2);
  // The row distance to the seam runs from 0 to height / 2 inclusive, hence the extra row: height
  // 100 needs entries 0 to 50.
  distanceTable_.create(height / 2 + 1, extended, CV_32FC1);
  for (int dy = 0; dy <= height / 2; ++dy) {
    float* row = distanceTable_.ptr<float>(dy);
    for (int dx = 0; dx < extended; ++dx) {
      const float fy = static_cast<float>(dy) + 0.5f, fx = static_cast<float>(dx);
      row[dx] = 1.0f / std::sqrt(fx * fx + fy * fy + 1.0f);
    }
  }
  return Status(kOk);
}

// Gives half the mean difference of the two rows that meet at the seam, as ApplyMembrane moves
// both images. Left 100 and 104 against right 90 and 94 gives 20 * 0.25 = 5, so the means 102 and
// 92 meet at 97.
std::vector<cv::Vec3f> ImageFusionMVCCpu::SeamDifference(const cv::Mat& left, const cv::Mat& right) {
  const int m = left.rows / 2;
  std::vector<cv::Vec3f> d(left.cols);
  if (m < 1) return d;
  const uint8_t *l0 = left.ptr<uint8_t>(m - 1), *l1 = left.ptr<uint8_t>(m);
  const uint8_t *r0 = right.ptr<uint8_t>(m - 1), *r1 = right.ptr<uint8_t>(m);
  for (int c = 0; c < left.cols; ++c) {
    for (int k = 0; k < 3; ++k) {
      const int i = c * 3 + k;
      d[c][k] = static_cast<float>(l0[i] + l1[i] - r0[i] - r1[i]) * 0.25f;
    }
  }
  return d;
}

// Rates each seam column from 0 to 1 by comparing windows of up to 5 columns and 3 rows, all
// channels pooled. ComputeMembrane uses the result as a weight, so columns where the images show
// different content count less.
std::vector<float> ImageFusionMVCCpu::SeamSimilarity(const cv::Mat& left, const cv::Mat& right) {
  const int W = left.cols, m = left.rows / 2;
  std::vector<float> s(W, 0.0f);
  if (m < 1 || left.rows < 2) return s;
  const int rowLo = m - 1, rowHi = std::min(m + 1, left.rows - 1);
  std::vector<float> raw(W);
  for (int c = 0; c < W; ++c) {
    const int c0 = std::max(c - 2, 0), c1 = std::min(c + 2, W - 1);
    double sa = 0, sb = 0;
    int n = 0;
    for (int r = rowLo; r <= rowHi; ++r) {
      const uint8_t* l = left.ptr<uint8_t>(r);
      const uint8_t* q = right.ptr<uint8_t>(r);
      for (int x = c0; x <= c1; ++x) {
        for (int k = 0; k < 3; ++k) {
          sa += l[x * 3 + k];
          sb += q[x * 3 + k];
          ++n;
        }
      }
    }
    const double a = sa / n, b = sb / n;
    double ratio = (a + 0.1) / (b + 0.1);
    if (ratio < 1) ratio = 1 / ratio;
    // Brightness ratios up to 3 cost nothing, 3.5 halves the score, and 4 or more makes it zero.
    const double t = ratio <= 3 ? 1.0 : std::max(0.0, 4 - ratio);
    double sab = 0, saa = 0, sbb = 0;
    for (int r = rowLo; r <= rowHi; ++r) {
      const uint8_t* l = left.ptr<uint8_t>(r);
      const uint8_t* q = right.ptr<uint8_t>(r);
      for (int x = c0; x <= c1; ++x) {
        for (int k = 0; k < 3; ++k) {
          const double dl = l[x * 3 + k] - a, dr = q[x * 3 + k] - b;
          sab += dl * dr;
          saa += dl * dl;
          sbb += dr * dr;
        }
      }
    }
    // The 16 * n terms keep flat windows stable: with no variation in either image the quotient is
    // 1 rather than 0 / 0.
    double v = (16.0 * n + sab) / (std::sqrt(saa * sbb) + 16.0 * n) * t;
    const double lo = std::min(a, b);
    // Near white there is little structure to compare, so the score is pulled towards 1; a darker
    // mean of 235 goes half way.
    if (lo > 250) {
      v = 1;
    } else if (lo > 220) {
      const double f = (lo - 220) / 30;
      v = (1 - f) * v + f;
    }
    raw[c] = static_cast<float>(v);
  }
  std::vector<float> sorted = raw;
  std::sort(sorted.begin(), sorted.end());
  const float p10 = sorted[static_cast<size_t>(W * 0.1)], p50 = sorted[static_cast<size_t>(W * 0.5)];
  // Stretches the scores relative to this seam's own spread. With p10 = 0.4 and p50 = 0.9, low is
  // 0.5 and span 0.4, so a raw 0.7 becomes 0.5. The floor on span prevents a division by zero.
  const float low = std::max(0.5f, p10);
  const float span = std::max(1e-6f, std::max(0.8f, p50) - low);
  for (int c = 0; c < W; ++c) s[c] = std::clamp((raw[c] - low) / span, 0.0f, 1.0f);
  return s;
}

void ImageFusionMVCCpu::ComputeMembrane(const std::vector<cv::Vec3f>& difference,
                                        const std::vector<float>& similarity) {
  const int H = membrane_.rows, W = membrane_.cols;
  const int n = taskCount_;
  // Rows per task, rounded up to even so that no 2 x 2 block straddles two tasks and they write
  // separate rows. 100 rows on 4 tasks give 26, 26, 26 and 22; on small images late tasks may get
  // none.
  const int piece = ((H + n - 1) / n + 1) / 2 * 2;
  std::vector<std::future<void>> done;
  for (int t = 0; t < n; ++t) {
    const int begin = t * piece, end = std::min((t + 1) * piece, H);
    if (begin >= end) continue;
    done.push_back(pool_.enqueue([&, begin, end] {
      for (int r = begin; r < end; r += 2) {
        for (int c = 0; c < W; c += 2) {
          double num[3] = {0, 0, 0}, den = 0;
          for (const cv::Point& p : seamPoints_) {
            const float g = distanceTable_.at<float>(std::abs(r - p.y), std::abs(c - p.x)) * similarity[p.x];
            den += g;
            for (int k = 0; k < 3; ++k) num[k] += g * difference[p.x][k];
          }
          cv::Vec3f m;
          for (int k = 0; k < 3; ++k) m[k] = static_cast<float>((num[k] + 1e-8) / (den + 1e-8));
          // The value stands for its 2 x 2 block, inside the image.
          for (int dy = 0; dy < 2 && r + dy < H; ++dy) {
            for (int dx = 0; dx < 2 && c + dx < W; ++dx) membrane_.at<cv::Vec3f>(r + dy, c + dx) = m;
          }
        }
      }
    }));
  }
  // The tasks hold references to this function's arguments and locals, so it must not return
  // before they finish.
  for (auto& f : done) f.get();
}

void ImageFusionMVCCpu::ApplyMembrane(cv::Mat& left, cv::Mat& right) const {
  const int H = left.rows, n = left.cols * 3;
  for (int r = 0; r < H; ++r) {
    uint8_t* l = left.ptr<uint8_t>(r);
    uint8_t* q = right.ptr<uint8_t>(r);
    const float* m = membrane_.ptr<float>(r);
    for (int i = 0; i < n; ++i) {
      l[i] = nearestByte(static_cast<float>(l[i]) - m[i] + 0.5f);
      q[i] = nearestByte(static_cast<float>(q[i]) + m[i] + 0.5f);
    }
  }
}

bool ImageFusionMVCCpu::CorrectSeam(cv::Mat& left, cv::Mat& right) {
  if (left.empty() || right.empty()) {
    std::fputs("input empty in MVC\n", stdout);
    return false;
  }
  if (left.channels() != 3 || right.channels() != 3) {
    std::fputs("input must be three channels in MVC\n", stdout);
    return false;
  }
  // Both measurements must be taken before ApplyMembrane overwrites the images.
  const std::vector<cv::Vec3f> difference = SeamDifference(left, right);
  const std::vector<float> similarity = SeamSimilarity(left, right);
  if (membrane_.size() != left.size() || membrane_.type() != CV_32FC3) membrane_.create(left.size(), CV_32FC3);
  ComputeMembrane(difference, similarity);
  ApplyMembrane(left, right);
  return true;
}

Status ImageFusionMVCCpu::GetRatioMap(cv::InputArray left, cv::InputArray right, cv::OutputArray leftMap,
                                      cv::OutputArray rightMap) {
  const cv::Mat l = left.getMat(), r = right.getMat();
  // The membrane's own complaints first, then the common check.
  if (!fwdMapX_.empty()) {
    if (l.empty() || r.empty()) std::fputs("input empty in MVC\n", stdout);
    else if (l.channels() != 3 || r.channels() != 3) std::fputs("input must be three channels in MVC\n", stdout);
  }
  Status check = CheckPair(!fwdMapX_.empty(), width_, height_, l, r);
  if (!check.ok()) return check;
  RotateImage(l, fwdMapX_, fwdMapY_, rotated_[0]);
  RotateImage(r, fwdMapX_, fwdMapY_, rotated_[1]);
  ExtendImage(rotated_[0], 0.1f, extended_[0]);
  ExtendImage(rotated_[1], 0.1f, extended_[1]);
  CorrectSeam(extended_[0], extended_[1]);
  CropExtendedImage(extended_[0], folded_[0]);
  CropExtendedImage(extended_[1], folded_[1]);
  FinishTwoFused(rotated_[0], rotated_[1], folded_[0], folded_[1], invMapX_, invMapY_, leftMap, rightMap);
  return Status(kOk);
}

}  // namespace rir
