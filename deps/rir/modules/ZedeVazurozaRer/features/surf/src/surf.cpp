// SURF: Fast-Hessian keypoints on a box-filter scale space over a 32-bit
// integral image, an orientation from Haar-wavelet responses in a circular
// neighbourhood, and a descriptor of Haar responses summed over a 4 x 4 grid
// of cells of an oriented, resampled 20 x 20 patch.
#include "features2d/surf.hpp"

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#define COR_SURF_X86 1
#include <immintrin.h>
#else
#define COR_SURF_X86 0
#endif

// A failed input check: an OpenCV assertion error carrying the check's text and
// the qualified name of the function that made it.
#define SURF_CHECK(expr, func)                                                     \
  do {                                                                             \
    if (!(expr)) cv::error(cv::Error::StsAssert, #expr, func, __FILE__, __LINE__); \
  } while (0)

namespace cv {
namespace cor {
namespace features2d {

namespace {

constexpr char kDetectAndComputeName[] = "cv::cor::features2d::SURF_Impl::detectAndCompute";
constexpr char kInvokerCtorName[] = "cv::cor::features2d::SURFInvoker::SURFInvoker";
constexpr char kInvokerRunName[] = "cv::cor::features2d::SURFInvoker::operator ()";

// Base filter size and its growth per layer; sizes double per octave.
constexpr int kHaarSize0 = 9;
constexpr int kHaarSizeInc = 6;
// Orientation: a disc of radius 6 (in units of the keypoint scale), searched by
// a 60-degree window moved in 5-degree steps.
constexpr int kOriRadius = 6;
constexpr int kOriSampleBound = (2 * kOriRadius + 1) * (2 * kOriRadius + 1);
constexpr int kOriWin = 60;
constexpr int kOriSearchInc = 5;
constexpr int kOriWindows = 360 / kOriSearchInc;
constexpr float kOriSigma = 2.5f;
// Descriptor: a 20 x 20 grid of gradients from a 21 x 21 patch, 4 x 4 cells.
constexpr int kPatchSize = 20;
constexpr float kDescSigma = 3.3f;
// Weight of the mixed derivative in the Hessian determinant.
constexpr float kDxyWeight = 0.81f;

// A rectangle of a box pattern on its base grid: pixels x1 <= x < x2,
// y1 <= y < y2 of the pattern's origin, with a weight.
struct BoxRect {
  int x1, y1, x2, y2;
  float weight;
};

// The box patterns: second derivatives on a 9 x 9 grid, the mask window, and
// the Haar wavelets of the orientation on a 4 x 4 grid.
constexpr int kBoxGrid = 9;
constexpr BoxRect kDxx[] = {{0, 2, 3, 7, 1.f}, {3, 2, 6, 7, -2.f}, {6, 2, 9, 7, 1.f}};
constexpr BoxRect kDyy[] = {{2, 0, 7, 3, 1.f}, {2, 3, 7, 6, -2.f}, {2, 6, 7, 9, 1.f}};
constexpr BoxRect kDxy[] = {
    {1, 1, 4, 4, 1.f}, {5, 1, 8, 4, -1.f}, {1, 5, 4, 8, -1.f}, {5, 5, 8, 8, 1.f}};
constexpr BoxRect kMaskWindow[] = {{0, 0, 9, 9, 1.f}};
constexpr int kHaarGrid = 4;
constexpr BoxRect kHaarX[] = {{0, 0, 2, 4, -1.f}, {2, 0, 4, 4, 1.f}};
constexpr BoxRect kHaarY[] = {{0, 0, 4, 2, 1.f}, {0, 2, 4, 4, -1.f}};

// A pattern scaled to a filter size: four corner offsets into the integral
// image and the weight divided by the rectangle's area.
struct ScaledRect {
  int p0, p1, p2, p3;
  float w;
};

template <size_t N>
struct ScaledBox {
  ScaledRect r[N];
};

template <size_t N>
ScaledBox<N> scaleBoxPattern(const BoxRect (&src)[N], int grid, int newSize, int widthStep) {
  const float ratio = static_cast<float>(newSize) / grid;
  ScaledBox<N> dst;
  for (size_t k = 0; k < N; ++k) {
    const int x1 = cvRound(ratio * src[k].x1), y1 = cvRound(ratio * src[k].y1);
    const int x2 = cvRound(ratio * src[k].x2), y2 = cvRound(ratio * src[k].y2);
    dst.r[k].p0 = y1 * widthStep + x1;
    dst.r[k].p1 = y2 * widthStep + x1;
    dst.r[k].p2 = y1 * widthStep + x2;
    dst.r[k].p3 = y2 * widthStep + x2;
    dst.r[k].w = src[k].weight / (static_cast<float>(x2 - x1) * (y2 - y1));
  }
  return dst;
}

// The box sum of one rectangle. The integral image may wrap for very large
// images; the difference of the four corners is exact modulo 2^32 and fits.
inline int rectSum(const int* origin, const ScaledRect& r) {
  const uint32_t s = static_cast<uint32_t>(origin[r.p0]) + static_cast<uint32_t>(origin[r.p3]) -
                     static_cast<uint32_t>(origin[r.p1]) - static_cast<uint32_t>(origin[r.p2]);
  return static_cast<int>(s);
}

template <size_t N>
inline float sumBoxPattern(const int* origin, const ScaledBox<N>& box) {
  double d = 0;
  for (size_t k = 0; k < N; ++k) d += rectSum(origin, box.r[k]) * static_cast<double>(box.r[k].w);
  return static_cast<float>(d);
}

struct LayerBoxes {
  ScaledBox<3> dxx, dyy;
  ScaledBox<4> dxy;
};

// One row of a layer: n cells whose filter windows start step pixels apart.
void layerRow(const int* s, int step, int n, const LayerBoxes& b, float* r) {
  for (int j = 0; j < n; ++j, s += step) {
    const float dx = sumBoxPattern(s, b.dxx);
    const float dy = sumBoxPattern(s, b.dyy);
    const float dxy = sumBoxPattern(s, b.dxy);
    r[j] = dx * dy - kDxyWeight * dxy * dxy;
  }
}

#if COR_SURF_X86
// Vector forms of the box sums: eight cells at a time, in the same order and
// precision as the plain loops.

// Eight integral-image values Stride ints apart (0: any stride, by gather).
template <int Stride>
__attribute__((target("avx2"))) inline __m256i load8(const int* p, __m256i idx) {
  if constexpr (Stride == 1) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  } else if constexpr (Stride == 2) {
    const __m256 a = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    const __m256 b =
        _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8)));
    const __m256 even = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    return _mm256_castpd_si256(
        _mm256_permute4x64_pd(_mm256_castps_pd(even), _MM_SHUFFLE(3, 1, 2, 0)));
  } else {
    return _mm256_i32gather_epi32(p, idx, 4);
  }
}

template <int Stride, size_t N>
__attribute__((target("avx2"))) inline __m256 sumBoxPattern8(const int* s, __m256i idx,
                                                             const ScaledBox<N>& box) {
  __m256d lo = _mm256_setzero_pd(), hi = _mm256_setzero_pd();
  for (size_t k = 0; k < N; ++k) {
    const ScaledRect& q = box.r[k];
    const __m256i a = load8<Stride>(s + q.p0, idx), b = load8<Stride>(s + q.p3, idx);
    const __m256i c = load8<Stride>(s + q.p1, idx), d = load8<Stride>(s + q.p2, idx);
    const __m256i v = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_add_epi32(a, b), c), d);
    const __m256d w = _mm256_set1_pd(q.w);
    lo = _mm256_add_pd(lo, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(v)), w));
    hi = _mm256_add_pd(hi, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)), w));
  }
  return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo));
}

template <int Stride>
__attribute__((target("avx2"))) void layerRowAvx2(const int* s, int step, int n,
                                                  const LayerBoxes& b, float* r) {
  const __m256i idx =
      _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step));
  const __m256 k = _mm256_set1_ps(kDxyWeight);
  int j = 0;
  // The stride-2 loads read one value past the block's last cell: the first
  // corner of the next cell, so a next cell must exist.
  for (; j + 8 + (Stride == 2) <= n; j += 8, s += 8 * step) {
    const __m256 dx = sumBoxPattern8<Stride>(s, idx, b.dxx);
    const __m256 dy = sumBoxPattern8<Stride>(s, idx, b.dyy);
    const __m256 dxy = sumBoxPattern8<Stride>(s, idx, b.dxy);
    const __m256 det =
        _mm256_sub_ps(_mm256_mul_ps(dx, dy), _mm256_mul_ps(_mm256_mul_ps(k, dxy), dxy));
    _mm256_storeu_ps(r + j, det);
  }
  layerRow(s, step, n - j, b, r + j);
}
#endif

// Fills the Hessian determinant of one layer. Cell (i, j) holds the filter
// centred on image pixel (i * step, j * step) plus half the filter size. (The
// trace, whose sign the keypoints carry, is computed only at the maxima.)
void computeLayerResponses(const Mat& sum, int size, int step, Mat& response, bool simd) {
  const int H = sum.rows - 1, W = sum.cols - 1;
  if (size > H || size > W) return;
  const int ws = static_cast<int>(sum.step1());
  const LayerBoxes boxes{scaleBoxPattern(kDxx, kBoxGrid, size, ws),
                         scaleBoxPattern(kDyy, kBoxGrid, size, ws),
                         scaleBoxPattern(kDxy, kBoxGrid, size, ws)};
  const int samplesI = 1 + (H - size) / step;
  const int samplesJ = 1 + (W - size) / step;
  const int margin = (size / 2) / step;
  for (int i = 0; i < samplesI; ++i) {
    const int* s = sum.ptr<int>(i * step);
    float* r = response.ptr<float>(i + margin) + margin;
#if COR_SURF_X86
    if (simd) {
      if (step == 1)
        layerRowAvx2<1>(s, step, samplesJ, boxes, r);
      else if (step == 2)
        layerRowAvx2<2>(s, step, samplesJ, boxes, r);
      else
        layerRowAvx2<0>(s, step, samplesJ, boxes, r);
      continue;
    }
#endif
    layerRow(s, step, samplesJ, boxes, r);
  }
}

// Sub-sample and sub-scale position of a 3 x 3 x 3 maximum by one Newton step
// on the quadratic fit; fails when the step leaves the cell.
bool refineKeypoint(const float* N0, const float* N1, const float* N2, KeyPoint& kp, int dx, int dy,
                    int ds) {
  const float b[3] = {-(N1[5] - N1[3]) / 2, -(N1[7] - N1[1]) / 2, -(N2[4] - N0[4]) / 2};
  const float A[3][3] = {{N1[3] - 2 * N1[4] + N1[5], (N1[8] - N1[6] - N1[2] + N1[0]) / 4,
                          (N2[5] - N2[3] - N0[5] + N0[3]) / 4},
                         {(N1[8] - N1[6] - N1[2] + N1[0]) / 4, N1[1] - 2 * N1[4] + N1[7],
                          (N2[7] - N2[1] - N0[7] + N0[1]) / 4},
                         {(N2[5] - N2[3] - N0[5] + N0[3]) / 4, (N2[7] - N2[1] - N0[7] + N0[1]) / 4,
                          N0[4] - 2 * N1[4] + N2[4]}};
  auto det3 = [](const float m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  float x[3] = {0, 0, 0};
  const float d = det3(A);
  if (d != 0) {
    for (int k = 0; k < 3; ++k) {
      float Ak[3][3];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) Ak[r][c] = c == k ? b[r] : A[r][c];
      x[k] = det3(Ak) / d;
    }
  }
  const bool ok = (x[0] != 0 || x[1] != 0 || x[2] != 0) && std::abs(x[0]) <= 1 &&
                  std::abs(x[1]) <= 1 && std::abs(x[2]) <= 1;
  if (ok) {
    kp.pt.x += x[0] * dx;
    kp.pt.y += x[1] * dy;
    kp.size = static_cast<float>(cvRound(kp.size + x[2] * ds));
  }
  return ok;
}

// Strongest first; ties by size, octave, lower row, then left column.
struct KeypointGreater {
  bool operator()(const KeyPoint& a, const KeyPoint& b) const {
    if (a.response > b.response) return true;
    if (a.response < b.response) return false;
    if (a.size > b.size) return true;
    if (a.size < b.size) return false;
    if (a.octave > b.octave) return true;
    if (a.octave < b.octave) return false;
    if (a.pt.y > b.pt.y) return true;
    if (a.pt.y < b.pt.y) return false;
    return a.pt.x < b.pt.x;
  }
};

// The scale space of one call: per layer its filter size, sample step and
// response matrix, and the indices of the layers that carry keypoints.
struct ScaleSpace {
  std::vector<Mat> responses;
  std::vector<int> sizes, steps, middle;
};

class SURFBuildInvoker : public ParallelLoopBody {
 public:
  SURFBuildInvoker(const Mat& sum, ScaleSpace& space, bool simd)
      : sum_(sum), space_(space), simd_(simd) {}
  void operator()(const Range& range) const override {
    for (int i = range.start; i < range.end; ++i)
      computeLayerResponses(sum_, space_.sizes[i], space_.steps[i], space_.responses[i], simd_);
  }

 private:
  const Mat& sum_;
  ScaleSpace& space_;
  bool simd_;
};

#if COR_SURF_X86
// Bit k set where cell k of the eight from r is above the threshold and above
// its left, right, upper and lower neighbours (row stride ms).
__attribute__((target("avx2"))) inline unsigned maxCandidates8(const float* r, int ms,
                                                               float threshold) {
  const __m256 v = _mm256_loadu_ps(r);
  __m256 m = _mm256_cmp_ps(v, _mm256_set1_ps(threshold), _CMP_GT_OQ);
  m = _mm256_and_ps(m, _mm256_cmp_ps(v, _mm256_loadu_ps(r - 1), _CMP_GT_OQ));
  m = _mm256_and_ps(m, _mm256_cmp_ps(v, _mm256_loadu_ps(r + 1), _CMP_GT_OQ));
  m = _mm256_and_ps(m, _mm256_cmp_ps(v, _mm256_loadu_ps(r - ms), _CMP_GT_OQ));
  m = _mm256_and_ps(m, _mm256_cmp_ps(v, _mm256_loadu_ps(r + ms), _CMP_GT_OQ));
  return static_cast<unsigned>(_mm256_movemask_ps(m));
}
#endif

class SURFFindInvoker : public ParallelLoopBody {
 public:
  SURFFindInvoker(const Mat& sum, const Mat& msum, const ScaleSpace& space, int nOctaveLayers,
                  float threshold, std::vector<KeyPoint>& keypoints, std::mutex& lock, bool simd)
      : sum_(sum),
        msum_(msum),
        space_(space),
        nOctaveLayers_(nOctaveLayers),
        threshold_(threshold),
        keypoints_(keypoints),
        lock_(lock),
        simd_(simd) {}

  void operator()(const Range& range) const override {
    for (int i = range.start; i < range.end; ++i)
      findLayerMaxima(space_.middle[i], i / nOctaveLayers_);
  }

 private:
  // What one middle layer's search needs to test a cell.
  struct LayerSearch {
    const Mat *below, *mid, *above;
    ScaledBox<1> window;
    ScaledBox<3> dxx, dyy;
    int size, step, sizeBelow, octave, ms;
  };

  void findLayerMaxima(int layer, int octave) const {
    LayerSearch L{
        &space_.responses[layer - 1],
        &space_.responses[layer],
        &space_.responses[layer + 1],
        {},
        scaleBoxPattern(kDxx, kBoxGrid, space_.sizes[layer], static_cast<int>(sum_.step1())),
        scaleBoxPattern(kDyy, kBoxGrid, space_.sizes[layer], static_cast<int>(sum_.step1())),
        space_.sizes[layer],
        space_.steps[layer],
        space_.sizes[layer - 1],
        octave,
        0};
    L.ms = static_cast<int>(L.mid->step1());
    const int sizeAbove = space_.sizes[layer + 1];
    const int rows = (sum_.rows - 1) / L.step, cols = (sum_.cols - 1) / L.step;
    const int margin = (sizeAbove / 2) / L.step + 1;
    if (!msum_.empty())
      L.window = scaleBoxPattern(kMaskWindow, kBoxGrid, L.size, static_cast<int>(msum_.step1()));

    for (int i = margin; i < rows - margin; ++i) {
      int j = margin;
#if COR_SURF_X86
      // Cells that pass the threshold and beat their four nearest neighbours
      // go on to the full test; the others would fail it.
      if (simd_) {
        const float* r = L.mid->ptr<float>(i);
        for (; j + 8 <= cols - margin; j += 8)
          for (unsigned bits = maxCandidates8(r + j, L.ms, threshold_); bits; bits &= bits - 1)
            testCell(L, i, j + __builtin_ctz(bits));
      }
#endif
      for (; j < cols - margin; ++j) testCell(L, i, j);
    }
  }

  void testCell(const LayerSearch& L, int i, int j) const {
    const float* r = L.mid->ptr<float>(i);
    const float v = r[j];
    if (!(v > threshold_)) return;
    const int size = L.size, step = L.step, ms = L.ms;
    const int sum_i = step * (i - (size / 2) / step);
    const int sum_j = step * (j - (size / 2) / step);
    if (!msum_.empty()) {
      const float m = sumBoxPattern(msum_.ptr<int>(sum_i) + sum_j, L.window);
      if (m < 0.5f) return;
    }
    const float* p0 = L.below->ptr<float>(i) + j;
    const float* p1 = r + j;
    const float* p2 = L.above->ptr<float>(i) + j;
    for (int di = -1; di <= 1; ++di)
      for (int dj = -1; dj <= 1; ++dj) {
        const int o = di * ms + dj;
        if (v <= p0[o] || v <= p2[o] || (o != 0 && v <= p1[o])) return;
      }

    // The trace dx + dy of the filter at this cell, as the layer's responses
    // were computed.
    const int* s = sum_.ptr<int>(sum_i) + sum_j;
    const float t = sumBoxPattern(s, L.dxx) + sumBoxPattern(s, L.dyy);
    const float center = (size - 1) * 0.5f;
    KeyPoint kp(static_cast<float>(sum_j) + center, static_cast<float>(sum_i) + center,
                static_cast<float>(size), -1.f, v, L.octave, (t > 0) - (t < 0));
    float N0[9], N1[9], N2[9];
    for (int k = 0; k < 9; ++k) {
      const int o = (k / 3 - 1) * ms + (k % 3 - 1);
      N0[k] = p0[o];
      N1[k] = p1[o];
      N2[k] = p2[o];
    }
    if (refineKeypoint(N0, N1, N2, kp, step, step, size - L.sizeBelow)) {
      std::lock_guard<std::mutex> guard(lock_);
      keypoints_.push_back(kp);
    }
  }

  const Mat& sum_;
  const Mat& msum_;
  const ScaleSpace& space_;
  int nOctaveLayers_;
  float threshold_;
  std::vector<KeyPoint>& keypoints_;
  std::mutex& lock_;
  bool simd_;
};

void detectHessianKeypoints(const Mat& sum, const Mat& msum, std::vector<KeyPoint>& keypoints,
                            int nOctaves, int nOctaveLayers, float threshold, bool simd) {
  keypoints.clear();
  const int H = sum.rows - 1, W = sum.cols - 1;
  // Octaves whose smallest filter exceeds the image produce nothing; leaving
  // them out also keeps the shifts below from overflowing.
  int octaves = 0;
  while (octaves < nOctaves && (int64_t{kHaarSize0} << octaves) <= std::min(H, W)) ++octaves;
  if (octaves == 0) return;

  const int layersPerOctave = nOctaveLayers + 2;
  const int total = layersPerOctave * octaves;
  ScaleSpace space;
  space.responses.resize(total);
  space.sizes.resize(total);
  space.steps.resize(total);
  space.middle.reserve(static_cast<size_t>(nOctaveLayers) * octaves);
  for (int o = 0, index = 0; o < octaves; ++o) {
    const int step = 1 << o;
    for (int l = 0; l < layersPerOctave; ++l, ++index) {
      space.responses[index].create(H / step, W / step, CV_32F);
      const int64_t size = (int64_t{kHaarSize0} + int64_t{kHaarSizeInc} * l) << o;
      space.sizes[index] = static_cast<int>(std::min<int64_t>(size, INT_MAX));
      space.steps[index] = step;
      if (l > 0 && l <= nOctaveLayers) space.middle.push_back(index);
    }
  }

  parallel_for_(Range(0, total), SURFBuildInvoker(sum, space, simd));
  std::mutex lock;
  parallel_for_(Range(0, static_cast<int>(space.middle.size())),
                SURFFindInvoker(sum, msum, space, nOctaveLayers, threshold, keypoints, lock, simd));
  std::sort(keypoints.begin(), keypoints.end(), KeypointGreater());
}

// One pixel of a rotated descriptor window: bilinear inside the image, the
// nearest pixel clamped to the image at its border and beyond.
inline uchar windowSample(const Mat& img, double px, double py) {
  const int W = img.cols, H = img.rows;
  const int ix = cvFloor(px), iy = cvFloor(py);
  if (static_cast<unsigned>(ix) < static_cast<unsigned>(W - 1) &&
      static_cast<unsigned>(iy) < static_cast<unsigned>(H - 1)) {
    const float a = static_cast<float>(px - ix), b = static_cast<float>(py - iy);
    const float ca = 1.f - a, cb = 1.f - b;
    const uchar* p = img.ptr<uchar>(iy) + ix;
    const uchar* pn = p + img.step;
    return saturate_cast<uchar>((p[0] * ca + p[1] * a) * cb + (pn[0] * ca + pn[1] * a) * b);
  }
  const int x = std::clamp(cvRound(px), 0, W - 1);
  const int y = std::clamp(cvRound(py), 0, H - 1);
  return img.at<uchar>(y, x);
}

#if COR_SURF_X86
// Start positions of window rows r .. r + 7 along one axis, as the one-row
// loop computes them (in float, then widened).
inline void rowStarts8(float start, int r, float delta, double* out) {
  for (int l = 0; l < 8; ++l) out[l] = start + (r + l) * delta;
}

// Bilinear values of eight samples from their gathered row words (g0: the
// two pixels of the sample's row, g1: the two below) and fractions, rounded.
__attribute__((target("avx2"))) inline void bilinear8(__m256i g0, __m256i g1, __m256 a, __m256 b,
                                                      int* iv) {
  const __m256i byteMask = _mm256_set1_epi32(0xff);
  const __m256 one = _mm256_set1_ps(1.f);
  const __m256 p00 = _mm256_cvtepi32_ps(_mm256_and_si256(g0, byteMask));
  const __m256 p01 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(g0, 8), byteMask));
  const __m256 p10 = _mm256_cvtepi32_ps(_mm256_and_si256(g1, byteMask));
  const __m256 p11 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(g1, 8), byteMask));
  const __m256 ca = _mm256_sub_ps(one, a), cb = _mm256_sub_ps(one, b);
  const __m256 top = _mm256_add_ps(_mm256_mul_ps(p00, ca), _mm256_mul_ps(p01, a));
  const __m256 bottom = _mm256_add_ps(_mm256_mul_ps(p10, ca), _mm256_mul_ps(p11, a));
  const __m256 v = _mm256_add_ps(_mm256_mul_ps(top, cb), _mm256_mul_ps(bottom, b));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(iv), _mm256_cvtps_epi32(v));
}

// Writes column c of the eight rows: the vector values of the lanes in
// inBits, the one-by-one sampler's for the others (positions xs, ys).
inline void storeColumn8(const Mat& img, int inBits, const int* iv, const double* xs,
                         const double* ys, uchar* out, int n, int c) {
  if (inBits == 0xff) {
    for (int l = 0; l < 8; ++l) out[l * n + c] = static_cast<uchar>(iv[l]);
    return;
  }
  for (int l = 0; l < 8; ++l)
    out[l * n + c] = inBits >> l & 1 ? static_cast<uchar>(iv[l]) : windowSample(img, xs[l], ys[l]);
}

// Rows r .. r + 7 of a rotated window, one row per lane. Each lane steps its
// own position exactly as the one-row loop does, so the pixels are the same;
// samples off the bilinear interior, and those whose 4-byte reads could pass
// the end of the image, are taken one by one.
__attribute__((target("avx2"))) void rotatedRows8(const Mat& img, float start_x, float start_y,
                                                  int r, float sin_d, float cos_d, int n,
                                                  uchar* out) {
  const int W = img.cols, H = img.rows;
  const int step = static_cast<int>(img.step);
  const int* base = reinterpret_cast<const int*>(img.data);
  alignas(32) int iv[8];
  alignas(32) double xs[8], ys[8];
  rowStarts8(start_x, r, sin_d, xs);
  rowStarts8(start_y, r, cos_d, ys);
  __m256d px[2] = {_mm256_load_pd(xs), _mm256_load_pd(xs + 4)};
  __m256d py[2] = {_mm256_load_pd(ys), _mm256_load_pd(ys + 4)};
  const __m256d dx = _mm256_set1_pd(cos_d), dy = _mm256_set1_pd(sin_d);
  const __m256d zero = _mm256_setzero_pd(), minusOne = _mm256_set1_pd(-1.0);
  const __m256d xmax = _mm256_set1_pd(W - 1), ymax = _mm256_set1_pd(H - 1);
  const __m256d lastRow = _mm256_set1_pd(H - 2), nearEnd = _mm256_set1_pd(W - 4);
  const __m256i stepv = _mm256_set1_epi32(step);
  for (int c = 0; c < n; ++c) {
    __m256d fx[2], fy[2], in[2];
    for (int h = 0; h < 2; ++h) {
      fx[h] = _mm256_floor_pd(px[h]);
      fy[h] = _mm256_floor_pd(py[h]);
      __m256d m = _mm256_and_pd(_mm256_cmp_pd(px[h], zero, _CMP_GE_OQ),
                                _mm256_cmp_pd(px[h], xmax, _CMP_LT_OQ));
      m = _mm256_and_pd(m, _mm256_cmp_pd(py[h], zero, _CMP_GE_OQ));
      m = _mm256_and_pd(m, _mm256_cmp_pd(py[h], ymax, _CMP_LT_OQ));
      in[h] = _mm256_andnot_pd(_mm256_and_pd(_mm256_cmp_pd(fy[h], lastRow, _CMP_EQ_OQ),
                                             _mm256_cmp_pd(fx[h], nearEnd, _CMP_GT_OQ)),
                               m);
    }
    const int inBits = _mm256_movemask_pd(in[0]) | _mm256_movemask_pd(in[1]) << 4;
    if (inBits) {
      // Lanes outside read nothing: zero offsets, masked out of the gathers.
      const __m256i lanes = _mm256_set_m128i(_mm256_cvtpd_epi32(_mm256_and_pd(in[1], minusOne)),
                                             _mm256_cvtpd_epi32(_mm256_and_pd(in[0], minusOne)));
      const __m256i ix = _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_and_pd(fx[1], in[1])),
                                          _mm256_cvttpd_epi32(_mm256_and_pd(fx[0], in[0])));
      const __m256i iy = _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_and_pd(fy[1], in[1])),
                                          _mm256_cvttpd_epi32(_mm256_and_pd(fy[0], in[0])));
      const __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(iy, stepv), ix);
      const __m256i g0 = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base, off, lanes, 1);
      const __m256i g1 = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base,
                                                     _mm256_add_epi32(off, stepv), lanes, 1);
      const __m256 a = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(px[1], fx[1])),
                                       _mm256_cvtpd_ps(_mm256_sub_pd(px[0], fx[0])));
      const __m256 b = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(py[1], fy[1])),
                                       _mm256_cvtpd_ps(_mm256_sub_pd(py[0], fy[0])));
      bilinear8(g0, g1, a, b, iv);
    }
    if (inBits != 0xff)
      for (int h = 0; h < 2; ++h) {
        _mm256_store_pd(xs + 4 * h, px[h]);
        _mm256_store_pd(ys + 4 * h, py[h]);
      }
    storeColumn8(img, inBits, iv, xs, ys, out, n, c);
    for (int h = 0; h < 2; ++h) {
      px[h] = _mm256_add_pd(px[h], dx);
      py[h] = _mm256_sub_pd(py[h], dy);
    }
  }
}

// The same eight rows with AVX-512 masks and 8-lane double vectors. (GCC 12's
// AVX-512 headers trip its own uninitialised-use warning.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512vl"))) void rotatedRows8Avx512(const Mat& img, float start_x,
                                                                    float start_y, int r,
                                                                    float sin_d, float cos_d, int n,
                                                                    uchar* out) {
  const int W = img.cols, H = img.rows;
  const int step = static_cast<int>(img.step);
  const int* base = reinterpret_cast<const int*>(img.data);
  alignas(32) int iv[8];
  alignas(64) double xs[8], ys[8];
  rowStarts8(start_x, r, sin_d, xs);
  rowStarts8(start_y, r, cos_d, ys);
  __m512d px = _mm512_load_pd(xs), py = _mm512_load_pd(ys);
  const __m512d dx = _mm512_set1_pd(cos_d), dy = _mm512_set1_pd(sin_d);
  const __m512d zero = _mm512_setzero_pd();
  const __m512d xmax = _mm512_set1_pd(W - 1), ymax = _mm512_set1_pd(H - 1);
  const __m512d lastRow = _mm512_set1_pd(H - 2), nearEnd = _mm512_set1_pd(W - 4);
  const __m256i stepv = _mm256_set1_epi32(step);
  for (int c = 0; c < n; ++c) {
    const __m512d fx = _mm512_roundscale_pd(px, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512d fy = _mm512_roundscale_pd(py, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    __mmask8 in =
        _mm512_cmp_pd_mask(px, zero, _CMP_GE_OQ) & _mm512_cmp_pd_mask(px, xmax, _CMP_LT_OQ) &
        _mm512_cmp_pd_mask(py, zero, _CMP_GE_OQ) & _mm512_cmp_pd_mask(py, ymax, _CMP_LT_OQ);
    in &= static_cast<__mmask8>(~(_mm512_cmp_pd_mask(fy, lastRow, _CMP_EQ_OQ) &
                                  _mm512_cmp_pd_mask(fx, nearEnd, _CMP_GT_OQ)));
    if (in) {
      // Lanes outside are masked out of the reads.
      const __m256i ix = _mm512_maskz_cvttpd_epi32(in, fx);
      const __m256i iy = _mm512_maskz_cvttpd_epi32(in, fy);
      const __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(iy, stepv), ix);
      const __m256i g0 = _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), in, off, base, 1);
      const __m256i g1 = _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), in,
                                                      _mm256_add_epi32(off, stepv), base, 1);
      bilinear8(g0, g1, _mm512_cvtpd_ps(_mm512_sub_pd(px, fx)),
                _mm512_cvtpd_ps(_mm512_sub_pd(py, fy)), iv);
    }
    if (in != 0xff) {
      _mm512_store_pd(xs, px);
      _mm512_store_pd(ys, py);
    }
    storeColumn8(img, in, iv, xs, ys, out, n, c);
    px = _mm512_add_pd(px, dx);
    py = _mm512_sub_pd(py, dy);
  }
}
#pragma GCC diagnostic pop
#endif

// Orientation and descriptor of each keypoint of a range. A keypoint that
// cannot be sampled gets the size -1 and is removed afterwards.
class SURFInvoker : public ParallelLoopBody {
 public:
  SURFInvoker(const Mat& img, const Mat& sum, std::vector<KeyPoint>& keypoints, Mat* descriptors,
              bool extended, bool upright, bool simd)
      : img_(img),
        sum_(sum),
        keypoints_(keypoints),
        descriptors_(descriptors),
        extended_(extended),
        upright_(upright),
        simd_(simd && static_cast<size_t>(img.rows) * img.step < static_cast<size_t>(INT_MAX)),
        avx512_(simd_ && checkHardwareSupport(CV_CPU_AVX_512F) &&
                checkHardwareSupport(CV_CPU_AVX_512VL)) {
    const Mat g = getGaussianKernel(2 * kOriRadius + 1, kOriSigma, CV_32F);
    nOriSamples_ = 0;
    for (int i = -kOriRadius; i <= kOriRadius; ++i)
      for (int j = -kOriRadius; j <= kOriRadius; ++j) {
        if (i * i + j * j > kOriRadius * kOriRadius) continue;
        apertureX_[nOriSamples_] = i;
        apertureY_[nOriSamples_] = j;
        apertureW_[nOriSamples_] = g.at<float>(i + kOriRadius) * g.at<float>(j + kOriRadius);
        ++nOriSamples_;
      }
    const int nOriSamples = nOriSamples_, nOriSampleBound = kOriSampleBound;
    SURF_CHECK(nOriSamples <= nOriSampleBound, kInvokerCtorName);

    const Mat G = getGaussianKernel(kPatchSize, kDescSigma, CV_32F);
    for (int r = 0; r < kPatchSize; ++r)
      for (int c = 0; c < kPatchSize; ++c) descWeights_[r][c] = G.at<float>(r) * G.at<float>(c);
  }

  void operator()(const Range& range) const override {
    float maxSize = 0;
    for (int k = range.start; k < range.end; ++k) maxSize = std::max(maxSize, keypoints_[k].size);
    const int imaxSize = std::max(cvCeil((kPatchSize + 1) * maxSize * 1.2f / 9.0f), 1);
    AutoBuffer<uchar> winbuf(static_cast<size_t>(imaxSize) * imaxSize);

    float X[kOriSampleBound], Y[kOriSampleBound], angle[kOriSampleBound];
    uchar patchbuf[(kPatchSize + 1) * (kPatchSize + 1)];
    float DX[kPatchSize][kPatchSize], DY[kPatchSize][kPatchSize];
    const int H = img_.rows, W = img_.cols;
    const int ws = static_cast<int>(sum_.step1());

    for (int k = range.start; k < range.end; ++k) {
      KeyPoint& kp = keypoints_[k];
      const Point2f center = kp.pt;
      const float s = kp.size * 1.2f / 9.0f;
      const int grad = 2 * cvRound(2 * s);
      // Too small for the wavelets (a provided keypoint of size below 2) or
      // too large for the image: it cannot be sampled.
      if (grad <= 0 || sum_.rows < grad || sum_.cols < grad) {
        kp.size = -1;
        continue;
      }

      float dir = 270.f;
      if (!upright_) {
        const auto haarX = scaleBoxPattern(kHaarX, kHaarGrid, grad, ws);
        const auto haarY = scaleBoxPattern(kHaarY, kHaarGrid, grad, ws);
        const float half = static_cast<float>(grad - 1) / 2;
        int n = 0;
        for (int q = 0; q < nOriSamples_; ++q) {
          const int x = cvRound(center.x + apertureX_[q] * s - half);
          const int y = cvRound(center.y + apertureY_[q] * s - half);
          if (y < 0 || y >= sum_.rows - grad || x < 0 || x >= sum_.cols - grad) continue;
          const int* ptr = sum_.ptr<int>(y) + x;
          X[n] = apertureW_[q] * sumBoxPattern(ptr, haarX);
          Y[n] = apertureW_[q] * sumBoxPattern(ptr, haarY);
          ++n;
        }
        if (n == 0) {
          kp.size = -1;
          continue;
        }
        Mat mX(1, n, CV_32F, X), mY(1, n, CV_32F, Y), mA(1, n, CV_32F, angle);
        phase(mX, mY, mA, true);

        // Every window sums its samples in sample order; a sample joins the
        // windows whose start lies less than half a window from its angle
        // (around the circle), found from its rounded angle.
        float wx[kOriWindows] = {}, wy[kOriWindows] = {};
        for (int q = 0; q < n; ++q) {
          const int ra = cvRound(angle[q]);
          // The first window start above ra - 30 degrees (ra is in [0, 360]);
          // the open 60-degree range holds 11 starts when ra is a multiple of
          // 5 and 12 otherwise.
          int a = ((ra + 360 - kOriWin / 2) / kOriSearchInc + 1) % kOriWindows;
          const int count = kOriWin / kOriSearchInc - (ra % kOriSearchInc == 0 ? 1 : 0);
          for (int m = 0; m < count; ++m) {
            wx[a] += X[q];
            wy[a] += Y[q];
            if (++a == kOriWindows) a = 0;
          }
        }
        float bestx = 0, besty = 0, bestMod = 0;
        for (int a = 0; a < kOriWindows; ++a) {
          const float mod = wx[a] * wx[a] + wy[a] * wy[a];
          if (mod > bestMod) {
            bestMod = mod;
            bestx = wx[a];
            besty = wy[a];
          }
        }
        dir = fastAtan2(-besty, bestx);
      }
      kp.angle = dir;
      if (!descriptors_) continue;

      const int win_size = static_cast<int>((kPatchSize + 1) * s);
      SURF_CHECK(imaxSize >= win_size, kInvokerRunName);
      uchar* win = winbuf.data();
      const float o = -static_cast<float>(win_size - 1) / 2;
      if (!upright_) {
        const float theta = dir * 0.017453292f;
        const float sin_d = -std::sin(theta), cos_d = std::cos(theta);
        const float start_x = center.x + o * cos_d + o * sin_d;
        const float start_y = center.y - o * sin_d + o * cos_d;
        int r = 0;
#if COR_SURF_X86
        if (simd_ && win_size >= 8) {
          // The last group overlaps the one before it; its rows come out the same.
          for (; r < win_size; r += 8) {
            r = std::min(r, win_size - 8);
            if (avx512_)
              rotatedRows8Avx512(img_, start_x, start_y, r, sin_d, cos_d, win_size,
                                 win + r * win_size);
            else
              rotatedRows8(img_, start_x, start_y, r, sin_d, cos_d, win_size, win + r * win_size);
          }
        }
#endif
        for (; r < win_size; ++r) {
          double px = start_x + r * sin_d, py = start_y + r * cos_d;
          uchar* row = win + r * win_size;
          for (int c = 0; c < win_size; ++c, px += cos_d, py -= sin_d)
            row[c] = windowSample(img_, px, py);
        }
      } else {
        const int start_x = cvRound(center.x + o), start_y = cvRound(center.y - o);
        for (int r = 0; r < win_size; ++r) {
          const int x = std::clamp(start_x + r, 0, W - 1);
          uchar* row = win + r * win_size;
          for (int c = 0; c < win_size; ++c) {
            const int y = std::clamp(start_y - c, 0, H - 1);
            row[c] = img_.at<uchar>(y, x);
          }
        }
      }

      Mat winMat(win_size, win_size, CV_8U, win);
      Mat patch(kPatchSize + 1, kPatchSize + 1, CV_8U, patchbuf);
      resize(winMat, patch, patch.size(), 0, 0, INTER_AREA);

      for (int r = 0; r < kPatchSize; ++r) {
        const uchar* p = patchbuf + r * (kPatchSize + 1);
        const uchar* pn = p + kPatchSize + 1;
        for (int c = 0; c < kPatchSize; ++c) {
          const float w = descWeights_[r][c];
          DX[r][c] = static_cast<float>(p[c + 1] - p[c] + pn[c + 1] - pn[c]) * w;
          DY[r][c] = static_cast<float>(pn[c] - p[c] + pn[c + 1] - p[c + 1]) * w;
        }
      }

      float* vec = descriptors_->ptr<float>(k);
      const int dcols = descriptors_->cols;
      std::fill(vec, vec + dcols, 0.f);
      double q = 0;
      const int perCell = extended_ ? 8 : 4;
      for (int ci = 0; ci < 4; ++ci)
        for (int cj = 0; cj < 4; ++cj) {
          float* e = vec + (ci * 4 + cj) * perCell;
          for (int r = ci * 5; r < ci * 5 + 5; ++r)
            for (int c = cj * 5; c < cj * 5 + 5; ++c) {
              const float dx = DX[r][c], dy = DY[r][c];
              if (extended_) {
                if (dy >= 0) {
                  e[0] += dx;
                  e[1] += std::abs(dx);
                } else {
                  e[2] += dx;
                  e[3] += std::abs(dx);
                }
                if (dx >= 0) {
                  e[4] += dy;
                  e[5] += std::abs(dy);
                } else {
                  e[6] += dy;
                  e[7] += std::abs(dy);
                }
              } else {
                e[0] += dx;
                e[1] += dy;
                e[2] += std::abs(dx);
                e[3] += std::abs(dy);
              }
            }
          for (int m = 0; m < perCell; ++m) q += static_cast<double>(e[m]) * e[m];
        }
      const float scale = static_cast<float>(1. / (std::sqrt(q) + DBL_EPSILON));
      for (int m = 0; m < dcols; ++m) vec[m] *= scale;
    }
  }

 private:
  const Mat& img_;
  const Mat& sum_;
  std::vector<KeyPoint>& keypoints_;
  Mat* descriptors_;
  bool extended_, upright_, simd_, avx512_;
  int nOriSamples_;
  int apertureX_[kOriSampleBound], apertureY_[kOriSampleBound];
  float apertureW_[kOriSampleBound];
  float descWeights_[kPatchSize][kPatchSize];
};

}  // namespace

class SURF_Impl : public SURF {
 public:
  SURF_Impl(double hessianThreshold, int nOctaves, int nOctaveLayers, bool extended, bool upright)
      : hessianThreshold(hessianThreshold),
        nOctaves(nOctaves),
        nOctaveLayers(nOctaveLayers),
        extended(extended),
        upright(upright) {}

  void detectAndCompute(InputArray _img, InputArray _mask, std::vector<KeyPoint>& keypoints,
                        OutputArray _descriptors, bool useProvidedKeypoints) override;

  int descriptorSize() const override { return extended ? 128 : 64; }
  int descriptorType() const override { return CV_32F; }
  int defaultNorm() const override { return NORM_L2; }

  void setHessianThreshold(double v) override { hessianThreshold = v; }
  double getHessianThreshold() const override { return hessianThreshold; }
  void setNOctaves(int v) override { nOctaves = v; }
  int getNOctaves() const override { return nOctaves; }
  void setNOctaveLayers(int v) override { nOctaveLayers = v; }
  int getNOctaveLayers() const override { return nOctaveLayers; }
  void setExtended(bool v) override { extended = v; }
  bool getExtended() const override { return extended; }
  void setUpright(bool v) override { upright = v; }
  bool getUpright() const override { return upright; }

  double hessianThreshold;
  int nOctaves;
  int nOctaveLayers;
  bool extended;
  bool upright;
};

void SURF_Impl::detectAndCompute(InputArray _img, InputArray _mask,
                                 std::vector<KeyPoint>& keypoints, OutputArray _descriptors,
                                 bool useProvidedKeypoints) {
  const int imgtype = _img.type(), imgcn = CV_MAT_CN(imgtype);
  SURF_CHECK(
      !_img.empty() && CV_MAT_DEPTH(imgtype) == CV_8U && (imgcn == 1 || imgcn == 3 || imgcn == 4),
      kDetectAndComputeName);
  SURF_CHECK(_descriptors.needed() || !useProvidedKeypoints, kDetectAndComputeName);

  Mat img = _img.getMat(), mask = _mask.getMat();
  if (imgcn > 1) cvtColor(img, img, COLOR_BGR2GRAY);

  SURF_CHECK(mask.empty() || (mask.type() == CV_8U && mask.size() == img.size()),
             kDetectAndComputeName);
  SURF_CHECK(hessianThreshold >= 0, kDetectAndComputeName);
  SURF_CHECK(nOctaves > 0, kDetectAndComputeName);
  SURF_CHECK(nOctaveLayers > 0, kDetectAndComputeName);

  Mat sum;
  integral(img, sum, CV_32S);
  // Vector kernels where the processor has them; they give the same numbers.
  const bool simd = COR_SURF_X86 && useOptimized() && checkHardwareSupport(CV_CPU_AVX2);

  if (!useProvidedKeypoints) {
    Mat msum;
    if (!mask.empty()) {
      Mat mask1;
      min(mask, 1, mask1);
      integral(mask1, msum, CV_32S);
    }
    detectHessianKeypoints(sum, msum, keypoints, nOctaves, nOctaveLayers,
                           static_cast<float>(hessianThreshold), simd);
  }

  const bool doDescriptors = _descriptors.needed();
  const int dcols = extended ? 128 : 64;
  const bool asVector =
      _descriptors.kind() == _InputArray::STD_VECTOR && _descriptors.type() == CV_32F;
  // The descriptors are written in place, one row per keypoint, and the output
  // is cut to the rows that remain once unusable keypoints are removed.
  auto setRows = [&](int rows) {
    if (asVector)
      _descriptors.create(rows * dcols, 1, CV_32F);
    else
      _descriptors.create(rows, dcols, CV_32F);
  };

  const int N = static_cast<int>(keypoints.size());
  if (N == 0) {
    if (doDescriptors) setRows(0);
    return;
  }

  Mat descriptors;
  const bool inPlace = _descriptors.kind() == _InputArray::MAT || asVector;
  if (doDescriptors) {
    if (inPlace) {
      setRows(N);
      descriptors = _descriptors.getMat().reshape(1, N);
    } else {
      descriptors.create(N, dcols, CV_32F);
    }
  }

  parallel_for_(Range(0, N),
                SURFInvoker(img, sum, keypoints, doDescriptors ? &descriptors : nullptr, extended,
                            upright, simd));

  int kept = 0;
  for (int i = 0; i < N; ++i) {
    if (keypoints[i].size <= 0) continue;
    if (i > kept) {
      keypoints[kept] = keypoints[i];
      if (doDescriptors) descriptors.row(i).copyTo(descriptors.row(kept));
    }
    ++kept;
  }
  keypoints.resize(kept);

  if (!doDescriptors) return;
  if (inPlace) {
    if (kept < N) {
      if (asVector)
        setRows(kept);
      else
        _descriptors.getMatRef() = _descriptors.getMatRef().rowRange(0, kept);
    }
  } else {
    descriptors.rowRange(0, kept).copyTo(_descriptors);
  }
}

Ptr<SURF> SURF::create(double hessianThreshold, int nOctaves, int nOctaveLayers, bool extended,
                       bool upright) {
  return makePtr<SURF_Impl>(hessianThreshold, nOctaves, nOctaveLayers, extended, upright);
}

}  // namespace features2d
}  // namespace cor
}  // namespace cv
