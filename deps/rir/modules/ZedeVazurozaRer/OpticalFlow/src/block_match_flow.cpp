/*
 * Estimates dense flow between two 8-bit images by exhaustive block matching, and repairs a pair
 * of opposite flow fields where they disagree. The repair averages the consistent vectors into
 * ever coarser levels until one has no gaps, then fills gaps from coarse to fine. cv::Mat headers
 * share their pixels, so the push still lands in the caller's field although its vectors are
 * passed by value.
 */
#include "OpticalFlow/block_match_flow.h"

#include <cfloat>
#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "SeamlessBlender/seamless_samplers.h"

namespace cor {
namespace {

constexpr int kPatchW = 10, kPatchH = 6;

// Follows each vector of f and samples g where it lands; a consistent pair sums to about zero.
// With f = (5, 0) and g = (-4, 1) the error is (1, 1), which passes.
cv::Mat consistencyMask(const cv::Mat& f, const cv::Mat& g) {
  cv::Mat valid(f.size(), CV_8UC1);
  for (int y = 0; y < f.rows; ++y) {
    const cv::Vec2f* fr = f.ptr<cv::Vec2f>(y);
    uchar* v = valid.ptr<uchar>(y);
    for (int x = 0; x < f.cols; ++x) {
      float s[2];
      bilinearSampleClamped(g, cv::Point2f(x + fr[x][0], y + fr[x][1]), s, 2);
      const float ex = fr[x][0] + s[0], ey = fr[x][1] + s[1];
      v[x] = (std::fabs(ex) <= 2.0f && std::fabs(ey) <= 2.0f) ? 255 : 0;
    }
  }
  return valid;
}

void fill(cv::Mat& flow, const cv::Mat& valid) {
  std::vector<cv::Mat> flows, masks;
  buildFillPyramid(flow, valid, flows, masks);
  pushFillPyramid(flows, masks);
}

}  // namespace

// flow must already be a CV_32FC2 field as large as from. A border of 4 rows and 6 columns is left
// as it was, as is a pixel without a candidate.
void blockMatchFlow(cv::Mat from, cv::Mat to, cv::Mat& flow) {
  const int H = from.rows, W = from.cols;
  for (int i = 0; i + 4 < H - 4; ++i) {
    for (int j = 0; j + 6 < W - 6; ++j) {
      float best = FLT_MAX;
      int bx = 0, by = 0;
      bool found = false;
      // The patch starts at (i + 1, j + 1), so shifts reach 4 rows and 6 columns either way.
      for (int y = i - 3; y <= i + 5; ++y) {
        if (y < 0 || y + 9 >= H) continue;
        for (int x = j - 5; x <= j + 7; ++x) {
          if (x < 0 || x + 15 >= W) continue;
          float sad = 0.0f;
          for (int r = 0; r < kPatchH; ++r) {
            const uchar* a = from.ptr<uchar>(i + 1 + r) + j + 1;
            const uchar* b = to.ptr<uchar>(y + r) + x;
            for (int c = 0; c < kPatchW; ++c) sad += static_cast<float>(std::abs(a[c] - b[c]));
          }
          const float cost = sad / 60.0f;
          if (cost < best) {
            best = cost;
            bx = x;
            by = y;
            found = true;
          }
        }
      }
      if (found) {
        flow.at<cv::Vec2f>(i + 4, j + 6) =
            cv::Vec2f(static_cast<float>(bx - (j + 1)), static_cast<float>(by - (i + 1)));
      }
    }
  }
}

// Returns an empty Mat if mask has no gaps; otherwise mask is replaced by the coarser mask.
cv::Mat pullFlowLevel(const cv::Mat& flow, cv::Mat& mask) {
  if (static_cast<size_t>(cv::countNonZero(mask)) == mask.total()) return cv::Mat();
  const int rows = (flow.rows + 1) / 2, cols = (flow.cols + 1) / 2;
  cv::Mat coarse = cv::Mat::zeros(rows, cols, CV_32FC2);
  cv::Mat coarseMask = cv::Mat::zeros(rows, cols, CV_8UC1);
  const int lastR = flow.rows - 1, lastC = flow.cols - 1;
  for (int k = 0; k < rows; ++k) {
    for (int l = 0; l < cols; ++l) {
      const int rs[4] = {2 * k, 2 * k, 2 * k + 1, 2 * k + 1};
      const int cs[4] = {2 * l, 2 * l + 1, 2 * l, 2 * l + 1};
      cv::Vec2f sum(0.0f, 0.0f);
      int n = 0;
      for (int t = 0; t < 4; ++t) {
        // On odd sizes the last row or column is read twice, which leaves the mean unchanged: 5
        // rows give 3, and the third reads row 4 twice.
        const int r = std::min(rs[t], lastR), c = std::min(cs[t], lastC);
        if (mask.at<uchar>(r, c) != 0) {
          sum += flow.at<cv::Vec2f>(r, c);
          ++n;
        }
      }
      if (n > 0) {
        const double inv = 1.0 / n;
        coarse.at<cv::Vec2f>(k, l) = cv::Vec2f(static_cast<float>(sum[0] * inv),
                                               static_cast<float>(sum[1] * inv));
        coarseMask.at<uchar>(k, l) = 255;
      }
    }
  }
  mask = coarseMask;
  return coarse;
}

void buildFillPyramid(const cv::Mat& flow, cv::Mat mask, std::vector<cv::Mat>& flows,
                      std::vector<cv::Mat>& masks) {
  flows.assign(1, flow);
  masks.assign(1, mask.clone());
  // A field without any consistent vector never gets a fully valid level:
  // the pull ends at 1 × 1 and leaves only the field itself, so the push
  // changes nothing.
  while (flows.back().rows > 1 || flows.back().cols > 1) {
    cv::Mat coarser = pullFlowLevel(flows.back(), mask);
    if (coarser.empty()) return;
    flows.push_back(coarser);
    masks.push_back(mask.clone());
  }
  if (static_cast<size_t>(cv::countNonZero(mask)) != mask.total()) {
    flows.resize(1);
    masks.resize(1);
  }
}

void pushFillPyramid(std::vector<cv::Mat> flows, std::vector<cv::Mat> masks) {
  // Starts one level below the coarsest, so the parents read are already filled. With a single
  // level nothing runs, not even the blur.
  for (size_t k = flows.size() - 1; k-- > 0;) {
    cv::Mat& f = flows[k];
    const cv::Mat& m = masks[k];
    const cv::Mat& coarse = flows[k + 1];
    for (int r = 0; r < f.rows; ++r) {
      cv::Vec2f* row = f.ptr<cv::Vec2f>(r);
      const uchar* mr = m.ptr<uchar>(r);
      for (int c = 0; c < f.cols; ++c) {
        if (mr[c] == 0) row[c] = coarse.at<cv::Vec2f>(r / 2, c / 2);
      }
    }
    cv::GaussianBlur(f, f, cv::Size(3, 3), 1.0, 0.0, cv::BORDER_DEFAULT);
  }
}

void refineFlowConsistency(cv::Mat& flow1, cv::Mat& flow2) {
  // Both masks come first, because fill changes flow1 in place and would alter the test of flow2.
  const cv::Mat valid1 = consistencyMask(flow1, flow2);
  const cv::Mat valid2 = consistencyMask(flow2, flow1);
  fill(flow1, valid1);
  fill(flow2, valid2);
}

}  // namespace cor
