// Sub-pixel rectangle sampling and gradient-orthogonality corner refinement.
// The arithmetic (float weights, fixed-point 8-bit blend, the running form of
// the 8-bit to float sampler, double accumulation) is kept exactly so that
// results agree with OpenCV's scalar routines.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "gyrostab/vo/klt_tracker.h"

namespace cor {
namespace {

constexpr const char* kSourceFile = "deps/rir/modules/GyrostabLib/modules/vo/tracker/klt_tracker";
constexpr const char* kRefineName = "cor::KLTTracker::cornerSubPixel";
constexpr const char* kSampleName = "cor::getRectSubPixel";

// Callers need no return after a failed check, because control never comes back from here.
[[noreturn]] void Raise(int code, const char* text, const char* function, int line) {
  cv::error(code, text, function, kSourceFile, line);
  std::abort();  // cv::error does not return
}

// Blend policy of SampleBilinear: Weight is the type sums are built in, Scale turns a float weight
// into it and Cast turns a finished sum into a pixel.
struct FloatBlend {
  using Weight = float;
  static float Scale(float w) { return w; }
  template <typename S>
  static float Cast(S v) {
    return static_cast<float>(v);
  }
};

// Weights carry 16 fractional bits, so 0.25 becomes 16384. Cast adds half a unit before the shift:
// 100 and 101 at weight 0.5 each give 100.5, stored as 101.
struct FixedBlend {
  using Weight = int;
  static int Scale(float w) { return cvRound(w * (1 << 16)); }
  static uchar Cast(int v) { return static_cast<uchar>((v + (1 << 15)) >> 16); }
};

// The general bilinear sampler. Outside the image, rows and columns repeat the
// border: a row whose lower neighbour is missing blends one row with itself, a
// column whose right neighbour is missing takes the two-row blend of one column.
template <typename S, typename D, typename Blend>
void SampleBilinear(const S* src, size_t srcStep, cv::Size srcSize, D* dst, size_t dstStep, cv::Size win,
                    cv::Point2f center, int cn) {
  using W = typename Blend::Weight;
  // Moves from the window's centre to its top-left sample: a 13 wide window centred at x = 20.25
  // starts at 14.25, so ipx is 14 and a is 0.25. Both steps count elements, not bytes.
  center.x -= (win.width - 1) * 0.5f;
  center.y -= (win.height - 1) * 0.5f;
  // Floor, not truncation, keeps the fractions in 0..1 left of and above the image too: -0.25
  // gives ipx -1 and a 0.75.
  const int ipx = cvFloor(center.x);
  const int ipy = cvFloor(center.y);
  const float a = center.x - ipx;
  const float b = center.y - ipy;
  const W a11 = Blend::Scale((1.f - a) * (1.f - b));
  const W a12 = Blend::Scale(a * (1.f - b));
  const W a21 = Blend::Scale((1.f - a) * b);
  const W a22 = Blend::Scale(a * b);
  const W b1 = Blend::Scale(1.f - b);
  const W b2 = Blend::Scale(b);

  // The strict bounds leave one more column and row for the right and lower neighbours. With 100
  // columns and a 13 wide window, ipx reaches at most 86 and the last read is column 99.
  if (0 <= ipx && ipx < srcSize.width - win.width && 0 <= ipy && ipy < srcSize.height - win.height) {
    const S* s = src + ipy * srcStep + ipx * cn;
    // Channels are interleaved, so the right neighbour of a value lies cn elements on, and one
    // loop serves all channels.
    const int n = win.width * cn;
    for (int i = 0; i < win.height; ++i, s += srcStep, dst += dstStep) {
      const S* s2 = s + srcStep;
      for (int j = 0; j < n; ++j) {
        const W v = s[j] * a11 + s[j + cn] * a12 + s2[j] * a21 + s2[j + cn] * a22;
        dst[j] = Blend::Cast(v);
      }
    }
    return;
  }

  const int lastCol = srcSize.width - 1;
  const int lastRow = srcSize.height - 1;
  for (int i = 0; i < win.height; ++i, dst += dstStep) {
    const int y = ipy + i;
    const S* s;
    const S* s2;
    if (y >= 0 && y + 1 <= lastRow) {
      s = src + y * srcStep;
      s2 = s + srcStep;
    } else {
      // With both pointers on one row the vertical weights add up, a11 + a21 = 1 - a, which leaves
      // a purely horizontal blend.
      s = src + std::clamp(y, 0, lastRow) * srcStep;
      s2 = s;
    }
    for (int j = 0; j < win.width; ++j) {
      const int x = ipx + j;
      if (x >= 0 && x + 1 <= lastCol) {
        const S* p = s + x * cn;
        const S* p2 = s2 + x * cn;
        for (int c = 0; c < cn; ++c) {
          const W v = p[c] * a11 + p[c + cn] * a12 + p2[c] * a21 + p2[c + cn] * a22;
          dst[j * cn + c] = Blend::Cast(v);
        }
      } else {
        // Both columns would be the same border pixel here, so the horizontal fraction drops out
        // and b1 and b2 suffice.
        const int xc = std::clamp(x, 0, lastCol) * cn;
        for (int c = 0; c < cn; ++c) {
          const W v = s[xc + c] * b1 + s2[xc + c] * b2;
          dst[j * cn + c] = Blend::Cast(v);
        }
      }
    }
  }
}

// 8-bit to float: a running form when one channel and the whole area lie
// inside the image, the general sampler otherwise.
void Sample8uTo32f(const uchar* src, size_t srcStep, cv::Size srcSize, float* dst, size_t dstStep, cv::Size win,
                   cv::Point2f center0, int cn) {
  cv::Point2f center = center0;
  center.x -= (win.width - 1) * 0.5f;
  center.y -= (win.height - 1) * 0.5f;
  const int ipx = cvFloor(center.x);
  const int ipy = cvFloor(center.y);
  if (cn == 1 && 0 <= ipx && ipx + win.width < srcSize.width && 0 <= ipy && ipy + win.height < srcSize.height &&
      win.width > 0 && win.height > 0) {
    float a = center.x - ipx;
    const float b = center.y - ipy;
    // The running form divides by a, so a whole-pixel position is sampled as if it lay 0.0001
    // pixel further right.
    a = std::max(a, 0.0001f);
    const float a12 = a * (1.f - b);
    const float a22 = a * b;
    const float b1 = 1.f - b;
    const float b2 = b;
    // Ratio that turns a column's share as right neighbour into its share as left neighbour of the
    // next sample, so each column is blended only once. With a = 0.25, s is 3: a column blend of
    // 80 gives t = 20 now and prev = 60 for the next sample.
    const double s = (1. - a) / a;
    const uchar* row = src + ipy * srcStep + ipx;
    for (int i = 0; i < win.height; ++i, row += srcStep, dst += dstStep) {
      const uchar* below = row + srcStep;
      float prev = (1 - a) * (b1 * static_cast<float>(row[0]) + b2 * static_cast<float>(below[0]));
      for (int j = 0; j < win.width; ++j) {
        const float t = a12 * static_cast<float>(row[j + 1]) + a22 * static_cast<float>(below[j + 1]);
        dst[j] = prev + t;
        prev = static_cast<float>(t * s);
      }
    }
    return;
  }
  // Takes the untouched center0, since SampleBilinear subtracts the half window itself.
  SampleBilinear<uchar, float, FloatBlend>(src, srcStep, srcSize, dst, dstStep, win, center0, cn);
}

// Samples a float patch of an 8-bit or float one-channel image; `dst` holds
// win.width x win.height floats, rows of dstStep floats.
void SampleFloatPatch(const cv::Mat& src, float* dst, size_t dstStep, cv::Size win, cv::Point2f center) {
  if (src.depth() == CV_8U) {
    Sample8uTo32f(src.ptr<uchar>(), src.step1(), src.size(), dst, dstStep, win, center, 1);
  } else if (src.depth() == CV_32F) {
    SampleBilinear<float, float, FloatBlend>(src.ptr<float>(), src.step1(), src.size(), dst, dstStep, win, center,
                                             1);
  } else {
    Raise(cv::Error::StsUnsupportedFormat, "Unsupported combination of input and output formats", kSampleName,
          __LINE__);
  }
}

}  // namespace

void getRectSubPixel(cv::InputArray imageArg, cv::Size patchSize, cv::Point2f center, cv::OutputArray patchArg,
                     int patchType) {
  const cv::Mat image = imageArg.getMat();
  const int depth = image.depth();
  const int cn = image.channels();
  // Only the depth of patchType counts; the channel count follows the image. An 8-bit
  // three-channel image with CV_32F gives a CV_32FC3 patch.
  const int ddepth = patchType < 0 ? depth : CV_MAT_DEPTH(patchType);
  if (!(cn == 1 || cn == 3)) Raise(cv::Error::StsAssert, "cn == 1 || cn == 3", kSampleName, __LINE__);

  patchArg.create(patchSize, CV_MAKETYPE(ddepth, cn));
  cv::Mat patch = patchArg.getMat();
  if (depth == CV_8U && ddepth == CV_8U) {
    SampleBilinear<uchar, uchar, FixedBlend>(image.ptr<uchar>(), image.step1(), image.size(), patch.ptr<uchar>(),
                                             patch.step1(), patch.size(), center, cn);
  } else if (depth == CV_8U && ddepth == CV_32F) {
    Sample8uTo32f(image.ptr<uchar>(), image.step1(), image.size(), patch.ptr<float>(), patch.step1(), patch.size(),
                  center, cn);
  } else if (depth == CV_32F && ddepth == CV_32F) {
    SampleBilinear<float, float, FloatBlend>(image.ptr<float>(), image.step1(), image.size(), patch.ptr<float>(),
                                             patch.step1(), patch.size(), center, cn);
  } else {
    Raise(cv::Error::StsUnsupportedFormat, "Unsupported combination of input and output formats", kSampleName,
          __LINE__);
  }
}

// Moves each corner to the point q that best satisfies g . (q - p) = 0 over the window, where g is
// the gradient at pixel p: on an edge through the corner, the gradient is perpendicular to the
// line back to it. Each round resamples the window around the latest estimate and solves a 2 x 2
// system.
void KLTTracker::cornerSubPixel(cv::InputArray imageArg, cv::InputOutputArray cornersArg, cv::Size win,
                                cv::Size zeroZone, cv::TermCriteria criteria) {
  constexpr int kMaxIterations = 100;
  const int winW = win.width * 2 + 1;
  const int winH = win.height * 2 + 1;
  const int maxIterations = (criteria.type & cv::TermCriteria::COUNT)
                                ? std::min(std::max(criteria.maxCount, 1), kMaxIterations)
                                : kMaxIterations;
  double eps = (criteria.type & cv::TermCriteria::EPS) ? std::max(criteria.epsilon, 0.0) : 0.0;
  // Squared because err below is a squared distance: an epsilon of 0.001 pixel is compared as
  // 0.000001. Without EPS only a step of exactly zero ends the loop before the iteration limit.
  eps *= eps;

  const cv::Mat src = imageArg.getMat();
  cv::Mat cornersMat = cornersArg.getMat();
  // An empty list has no element type to check: nothing to refine.
  const int count = cornersMat.empty() ? 0 : cornersMat.checkVector(2, CV_32F);
  if (!(count >= 0)) Raise(cv::Error::StsAssert, "count >= 0", kRefineName, __LINE__);
  if (count == 0) return;
  // Points into the caller's own array, so results are written in place.
  cv::Point2f* corners = cornersMat.ptr<cv::Point2f>();

  if (!(win.width > 0 && win.height > 0))
    Raise(cv::Error::StsAssert, "win.width > 0 && win.height > 0", kRefineName, __LINE__);
  if (!(src.cols >= win.width * 2 + 5 && src.rows >= win.height * 2 + 5))
    Raise(cv::Error::StsAssert, "src.cols >= win.width * 2 + 5 && src.rows >= win.height * 2 + 5", kRefineName,
          __LINE__);
  if (!(src.channels() == 1)) Raise(cv::Error::StsAssert, "src.channels() == 1", kRefineName, __LINE__);
  if (src.depth() != CV_8U && src.depth() != CV_32F)
    Raise(cv::Error::StsUnsupportedFormat, "Unsupported combination of input and output formats", kSampleName,
          __LINE__);

  // Gaussian weights favour pixels near the corner: 1 in the middle, about 0.37 at the middle of a
  // side and 0.14 in the window's corners. The check for a positive win above keeps the divisions
  // valid.
  std::vector<float> mask(static_cast<size_t>(winW) * winH);
  for (int i = 0; i < winH; ++i) {
    const float y = static_cast<float>(i - win.height) / win.height;
    const float vy = std::exp(-y * y);
    for (int j = 0; j < winW; ++j) {
      const float x = static_cast<float>(j - win.width) / win.width;
      mask[i * winW + j] = vy * std::exp(-x * x);
    }
  }
  // A negative size, such as (-1, -1), or a zone that fills the window in either direction
  // switches the dead zone off. With win 5 and zone 1, the middle 3 x 3 weights become 0.
  if (zeroZone.width >= 0 && zeroZone.height >= 0 && zeroZone.width * 2 + 1 < winW &&
      zeroZone.height * 2 + 1 < winH) {
    for (int i = win.height - zeroZone.height; i <= win.height + zeroZone.height; ++i)
      for (int j = win.width - zeroZone.width; j <= win.width + zeroZone.width; ++j) mask[i * winW + j] = 0.f;
  }

  // One extra sample on every side lets the central differences reach past the window's edge.
  const int patchW = winW + 2;
  std::vector<float> patch(static_cast<size_t>(patchW) * (winH + 2));
  for (int n = 0; n < count; ++n) {
    const cv::Point2f start = corners[n];
    cv::Point2f c = start;
    int iter = 0;
    double err = 0;
    do {
      SampleFloatPatch(src, patch.data(), patchW, cv::Size(patchW, winH + 2), c);
      const float* p = patch.data() + patchW + 1;
      double a = 0, b = 0, cc = 0, bb1 = 0, bb2 = 0;
      for (int i = 0, k = 0; i < winH; ++i, p += patchW) {
        const double py = i - win.height;
        for (int j = 0; j < winW; ++j, ++k) {
          const double m = mask[k];
          // The differences are not halved: the factor enters the matrix and the right-hand side
          // alike and cancels in the solution.
          const double tgx = p[j + 1] - p[j - 1];
          const double tgy = p[j + patchW] - p[j - patchW];
          const double gxx = tgx * tgx * m;
          const double gxy = tgx * tgy * m;
          const double gyy = tgy * tgy * m;
          const double px = j - win.width;
          a += gxx;
          b += gxy;
          cc += gyy;
          bb1 += gxx * px + gxy * py;
          bb2 += gxy * px + gyy * py;
        }
      }
      const double det = a * cc - b * b;
      // Flat areas and straight edges have no unique solution. On a vertical edge tgy is 0, so b,
      // cc and det are 0, and the last estimate stands.
      if (std::fabs(det) <= DBL_EPSILON * DBL_EPSILON) break;
      const double scale = 1.0 / det;
      cv::Point2f next;
      // Inverse of the symmetric matrix (a b; b cc) times (bb1, bb2), an offset from c. With a =
      // 4, b = 0, cc = 2, bb1 = 2 and bb2 = -1, det is 8 and the corner moves by (0.5, -0.5).
      next.x = static_cast<float>(c.x + cc * scale * bb1 - b * scale * bb2);
      next.y = static_cast<float>(c.y - b * scale * bb1 + a * scale * bb2);
      err = (next.x - c.x) * (next.x - c.x) + (next.y - c.y) * (next.y - c.y);
      c = next;
      if (c.x < 0 || c.x >= src.cols || c.y < 0 || c.y >= src.rows) break;
    } while (++iter < maxIterations && err > eps);

    // Drift is measured from the starting point, not per step. With win 5, a corner that began at
    // x = 100 and ended at 105.5 goes back to 100.
    if (std::fabs(c.x - start.x) > win.width || std::fabs(c.y - start.y) > win.height) c = start;
    corners[n] = c;
  }
}

}  // namespace cor
