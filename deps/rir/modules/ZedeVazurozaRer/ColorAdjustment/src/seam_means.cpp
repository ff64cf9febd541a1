// Paired means and matched pairs of two lens images, and mode 1's gain ramp.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ColorAdjustment/ColorAdjustment.h"
#include "maps/row_bands.h"

namespace cor {
namespace {

// Calls visit(a, b) with the element pointers of every pixel of rows
// first..end − 1 (cyclic) where the mask is set (no mask: every pixel) and the
// largest channel difference is below the threshold.
template <class E, class Visit>
void forCountedPixels(const cv::Mat& A, const cv::Mat& B, const cv::Mat* mask, int first, int end,
                      int threshold, Visit&& visit) {
  // Rows outside the image wrap round, so a window may start below 0 or end past R: with R = 100,
  // row −3 reads row 97 and row 102 reads row 2. A window longer than R visits some rows more than
  // once. B needs A's size and element type, since both are walked with the same steps.
  const int R = A.rows, C = A.cols, ch = A.channels();
  if (R <= 0) return;
  for (int r = first; r < end; ++r) {
    // C++ remainders keep the sign of r, so adding R and reducing again is what keeps the index in
    // 0..R − 1.
    const int row = ((r % R) + R) % R;
    const E* a = A.ptr<E>(row);
    const E* b = B.ptr<E>(row);
    const uint8_t* m = mask ? mask->ptr<uint8_t>(row) : nullptr;
    for (int j = 0; j < C; ++j, a += ch, b += ch) {
      if (m && m[j] == 0) continue;
      int d = 0;
      for (int c = 0; c < ch; ++c) d = std::max(d, std::abs(int(a[c]) - int(b[c])));
      // One channel at or over the threshold drops the whole pixel from both images, so the
      // visited elements stay paired. A threshold of 0 visits nothing.
      if (d < threshold) visit(a, b);
    }
  }
}

template <class E>
void pairedMean(const cv::Mat& A, const cv::Mat& B, const cv::Mat* mask, cv::Scalar& meanA,
                cv::Scalar& meanB, int first, int end, int threshold) {
  // cv::Scalar holds four values, so further channels are not averaged, though they still count in
  // the threshold test.
  const int ch = std::min(A.channels(), 4);
  double sa[4] = {}, sb[4] = {};
  int64_t count = 0;
  forCountedPixels<E>(A, B, mask, first, end, threshold, [&](const E* a, const E* b) {
    ++count;
    for (int c = 0; c < ch; ++c) {
      sa[c] += a[c];
      sb[c] += b[c];
    }
  });
  // Clearing first gives 0 for unused channels and for the case that no pixel was counted; a
  // caller cannot tell the latter from black images.
  meanA = cv::Scalar::all(0.0);
  meanB = cv::Scalar::all(0.0);
  if (count == 0) return;
  for (int c = 0; c < ch; ++c) {
    meanA[c] = sa[c] / static_cast<double>(count);
    meanB[c] = sb[c] / static_cast<double>(count);
  }
}

void pairedMeanByDepth(const cv::Mat& A, const cv::Mat& B, const cv::Mat* mask, cv::Scalar& meanA,
                       cv::Scalar& meanB, int first, int end, int threshold) {
  if (A.depth() == CV_8U) {
    pairedMean<uint8_t>(A, B, mask, meanA, meanB, first, end, threshold);
  } else if (A.depth() == CV_16U) {
    pairedMean<uint16_t>(A, B, mask, meanA, meanB, first, end, threshold);
  } else {
    // Other depths report zero means instead of reading the elements as a wrong type.
    meanA = cv::Scalar::all(0.0);
    meanB = cv::Scalar::all(0.0);
  }
}

template <class T>
void appendPairs(const cv::Mat& A, const cv::Mat& B, const cv::Mat& mask, std::vector<T>& listA,
                 std::vector<T>& listB, int first, int end, int threshold, int depth) {
  using E = typename cv::DataType<T>::channel_type;
  // A mismatch leaves both lists as they were.
  if (A.depth() != depth || A.channels() != cv::DataType<T>::channels) return;
  forCountedPixels<E>(A, B, &mask, first, end, threshold, [&](const E* a, const E* b) {
    // Both lists grow together, so equal indices belong to the same pixel; earlier entries are
    // kept, which lets several calls gather into one pair of lists.
    listA.push_back(*reinterpret_cast<const T*>(a));
    listB.push_back(*reinterpret_cast<const T*>(b));
  });
}

}  // namespace

void ColorAdjustment::getWindowMean(const cv::Mat& A, const cv::Mat& B, const cv::Mat& mask,
                                    cv::Scalar& meanA, cv::Scalar& meanB, int first, int end,
                                    int threshold) {
  pairedMeanByDepth(A, B, &mask, meanA, meanB, first, end, threshold);
}

void ColorAdjustment::getMaskedMean(const cv::Mat& A, const cv::Mat& B, const cv::Mat& mask,
                                    cv::Scalar& meanA, cv::Scalar& meanB, int threshold) {
  pairedMeanByDepth(A, B, &mask, meanA, meanB, 0, A.rows, threshold);
}

void ColorAdjustment::getMean(const cv::Mat& A, const cv::Mat& B, cv::Scalar& meanA,
                              cv::Scalar& meanB, int threshold) {
  pairedMeanByDepth(A, B, nullptr, meanA, meanB, 0, A.rows, threshold);
}

void ColorAdjustment::collectPairs(const cv::Mat& A, const cv::Mat& B, const cv::Mat& mask,
                                   std::vector<cv::Vec3b>& listA, std::vector<cv::Vec3b>& listB,
                                   int first, int end, int threshold) {
  appendPairs(A, B, mask, listA, listB, first, end, threshold, CV_8U);
}

void ColorAdjustment::collectPairs(const cv::Mat& A, const cv::Mat& B, const cv::Mat& mask,
                                   std::vector<uint16_t>& listA, std::vector<uint16_t>& listB,
                                   int first, int end, int threshold) {
  appendPairs(A, B, mask, listA, listB, first, end, threshold, CV_16U);
}

void ColorAdjustment::collectPairs(const cv::Mat& A, const cv::Mat& B, const cv::Mat& mask,
                                   std::vector<cv::Vec3w>& listA, std::vector<cv::Vec3w>& listB,
                                   int first, int end, int threshold) {
  appendPairs(A, B, mask, listA, listB, first, end, threshold, CV_16U);
}

// The largest difference among the first three means plus the margin, truncated: a difference of
// 12.7 with margin 30 gives 42. A constant offset between the lenses thus does not use up the
// margin.
int ColorAdjustment::secondPassThreshold(const cv::Scalar& m0, const cv::Scalar& m1, int margin) {
  double d = 0.0;
  for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(m0[c] - m1[c]));
  return static_cast<int>(d + margin);
}

// Each column's gains start at 1 and change linearly towards opposite ends: gain0 towards the last
// row, gain1 towards row 0. The mean tables hold one row per gain column.
void ColorAdjustment::rampGains(const cv::Mat& meanTable0, const cv::Mat& meanTable1,
                                float rampFraction, cv::Mat& gain0, cv::Mat& gain1, int threads) {
  const int W = meanTable0.rows, H = gain0.rows;
  if (W <= 0 || H <= 0) return;
  // The flat part is edge = H · (1 − rampFraction) / 2 rows: H = 100 and 0.5 give D = 4 and edge =
  // 25.
  const float D = 1.0f / ((1.0f - rampFraction) * 0.5f);
  const float edge = static_cast<float>(H) / D;
  const double invH = 1.0 / H;
  const double oneOf21 = 1.0 / 21.0;
  // The bands divide columns, not rows; each writes just its own columns of the gains and only
  // reads the tables.
  runRowBandsOnThreads(RowSplit::Ceiling, threads, W, [&](int first, int end) {
    for (int x = first; x < end; ++x) {
      cv::Vec3d L(0, 0, 0), R(0, 0, 0);
      // A cyclic average over 21 columns smooths the gains, also across the joint between the last
      // column and column 0.
      for (int c = x - 10; c <= x + 10; ++c) {
        const int row = ((c % W) + W) % W;
        const cv::Vec3f& a = meanTable0.at<cv::Vec3f>(row);
        const cv::Vec3f& b = meanTable1.at<cv::Vec3f>(row);
        for (int k = 0; k < 3; ++k) {
          L[k] += a[k];
          R[k] += b[k];
        }
      }
      float s0[3], s1[3];
      for (int k = 0; k < 3; ++k) {
        L[k] *= oneOf21;
        R[k] *= oneOf21;
        double M = (L[k] + R[k]) * 0.5;
        // The negated test catches NaN as well as 0, keeping the divisions below from using
        // either.
        if (!(M > 0.0)) M = 1.0;
        // Means 80 and 120 give M = 100 and, for H = 100, slopes of ±0.008 per row. With edge =
        // 25, 25 ramp rows give gains 1.2 and 0.8, which bring both means to 96.
        s0[k] = static_cast<float>((1.0 - L[k] / M) * 4.0 * invH);
        s1[k] = static_cast<float>((1.0 - R[k] / M) * 4.0 * invH);
      }
      for (int k = 0; k < H; ++k) {
        const int t0 = static_cast<int>(std::max(0.0f, static_cast<float>(k) - edge));
        const int t1 = static_cast<int>(std::max(0.0f, static_cast<float>(H - k - 1) - edge));
        cv::Vec3f& g0 = gain0.at<cv::Vec3f>(k, x);
        cv::Vec3f& g1 = gain1.at<cv::Vec3f>(k, x);
        for (int c = 0; c < 3; ++c) {
          // A steep falling slope would go negative: means 180 and 20 with H = 100 give −0.032 per
          // row, below zero after 32 rows. There is no upper limit here.
          g0[c] = std::max(0.0f, 1.0f + s0[c] * static_cast<float>(t0));
          g1[c] = std::max(0.0f, 1.0f + s1[c] * static_cast<float>(t1));
        }
      }
    }
  });
}

}  // namespace cor
