/*
 * Computes a raw correlation map of a template against a search image, then turns it into one of
 * OpenCV's six matching scores with the help of integral tables. The correlation comes from exact
 * integer sums for small 8-bit templates, or from tile-wise Fourier transforms for the rest. In
 * the shared-search run the order is fixed: plan, spectra of the search image, integral tables,
 * then one correlation and one normalisation per template. The plan, spectra, tables and scratch
 * live in the object between calls, which is why two threads must not share it. The
 * single-template run builds a temporary object for its transforms and leaves these members
 * untouched.
 */
#include "mytemplmatch/my_match_template.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "llog/llog.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Decides only whether the AVX2 code is compiled in; directCorrelation still asks the processor at
// run time before calling it.
#define COR_MATCH_X86 1
#else
#define COR_MATCH_X86 0
#endif

namespace cor {
namespace {

constexpr const char* kRun = "cor::myMatchTemplate::run";

// The caller passes its own function name and __LINE__, so the exception points at the failed
// condition and not at this helper. The abort keeps the noreturn promise for the compiler.
[[noreturn]] void fail(int code, const char* text, const char* func, int line) {
  cv::error(code, text, func, __FILE__, line);
  std::abort();  // cv::error does not return
}

// Sum of the w x h window at column x of integral rows r0 (top) and r1 (bottom),
// channel k, in unsigned 32-bit arithmetic: exact while the true sum is below 2^32.
inline double windowSum(const int* r0, const int* r1, int x, int w, int cn, int k) {
  // Table entries may wrap in 32 bits, but the wraps cancel modulo 2^32. With true corners
  // 4294967000, 4294967100, 4294967200 and 4294967400 the last is stored as 104, and a - b - c + d
  // still gives 100. For squares of 8-bit pixels the window stays exact up to 66051 pixels at 255.
  const uint32_t a = static_cast<uint32_t>(r0[x * cn + k]);
  const uint32_t b = static_cast<uint32_t>(r0[(x + w) * cn + k]);
  const uint32_t c = static_cast<uint32_t>(r1[x * cn + k]);
  const uint32_t d = static_cast<uint32_t>(r1[(x + w) * cn + k]);
  return static_cast<double>(static_cast<uint32_t>(a - b - c + d));
}

// Everything in the score formula that depends on the template and method but not on the
// placement, worked out once per template. numType 0 keeps the plain correlation, 1 subtracts the
// template mean, 2 forms the squared difference.
struct ScoreTerms {
  int numType;
  bool isNormed;
  int method;
  double invArea, templNorm, templSum2;
  cv::Scalar templMean;
};

// The per-element normalisation; CN > 0 fixes the channel count at compile
// time (the common single-channel case), 0 takes cn.
template <int CN>
void normalizeLoop(const cv::Mat& sum, const cv::Mat& sqsum, cv::Size templSize, cv::Mat& result,
                   const ScoreTerms& k, int cnRuntime) {
  const int cn = CN > 0 ? CN : cnRuntime;
  const int w = templSize.width, h = templSize.height;
  // TM_CCOEFF may come with an empty sqsum, so its row pointers are taken only when a formula
  // reads them.
  const bool needSq = k.isNormed || k.numType == 2;
  for (int y = 0; y < result.rows; ++y) {
    float* out = result.ptr<float>(y);
    const int* s0 = sum.ptr<int>(y);
    // The integral tables have one row and one column more than the image, so y + h is still a
    // valid row for the last placement.
    const int* s1 = sum.ptr<int>(y + h);
    const int* q0 = needSq ? sqsum.ptr<int>(y) : nullptr;
    const int* q1 = needSq ? sqsum.ptr<int>(y + h) : nullptr;
    for (int x = 0; x < result.cols; ++x) {
      double num = out[x];
      double wndMean2 = 0, wndSum2 = 0;
      // Subtracting the window sum times the template mean is enough to centre the product. Window
      // (10, 20) and template (1, 3) have raw correlation 70; the window sum is 30 and the mean 2,
      // so num becomes 10. wndMean2 becomes 30 * 30 / 2 = 450.
      if (k.numType == 1) {
        for (int c = 0; c < cn; ++c) {
          const double t = windowSum(s0, s1, x, w, cn, c);
          wndMean2 += t * t;
          num -= t * k.templMean[c];
        }
        wndMean2 *= k.invArea;
      }
      if (needSq) {
        for (int c = 0; c < cn; ++c) wndSum2 += windowSum(q0, q1, x, w, cn, c);
        // Expands the sum of (I - T)^2 without revisiting pixels: for window (10, 20) and template
        // (1, 3), 500 - 2 * 70 + 10 = 370 = 81 + 289. The clamp removes small negative results
        // that rounding in the correlation can leave.
        if (k.numType == 2) num = std::max(wndSum2 - 2 * num + k.templSum2, 0.0);
      }
      if (k.isNormed) {
        // Energy of the window, after removal of its mean for numType 1. For window (10, 20) this
        // is 500 - 450 = 50, and with templNorm sqrt(2) from template (1, 3) the divisor t is 10,
        // which gives a score of 1.
        const double diff2 = std::max(wndSum2 - wndMean2, 0.0);
        double t;
        if (diff2 <= std::min(0.5, 10 * FLT_EPSILON * wndSum2))
          t = 0;  // rounding noise of a flat window
        else
          t = std::sqrt(diff2) * k.templNorm;
        // A ratio slightly above 1 is rounding and is cut to 1 or -1, up to 12.5 percent over.
        // Beyond that the quotient is no usable score and becomes 0, or 1 for TM_SQDIFF_NORMED,
        // where 1 means a poor match. A flat window with t = 0 fails both comparisons and ends in
        // that last branch, so nothing is divided by zero.
        if (std::fabs(num) < t)
          num /= t;
        else if (std::fabs(num) < t * 1.125)
          num = num > 0 ? 1 : -1;
        else
          num = k.method != cv::TM_SQDIFF_NORMED ? 0 : 1;
      }
      out[x] = static_cast<float>(num);
    }
  }
}

// Turns the raw correlation in result into the scores of method, from the
// integral tables of the search image (sqsum is unused for TM_CCOEFF).
void normalizeScores(const cv::Mat& sum, const cv::Mat& sqsum, const cv::Mat& templ, cv::Mat& result,
                     int method, int cn, const char* func, const char* sqsumText, const char* sumText) {
  // Selects the numerator formula: 0 for the correlation methods, 1 for the mean-corrected ones, 2
  // for the squared differences.
  const int numType = method == cv::TM_CCORR || method == cv::TM_CCORR_NORMED     ? 0
                      : method == cv::TM_CCOEFF || method == cv::TM_CCOEFF_NORMED ? 1
                                                                                  : 2;
  const bool isNormed =
      method == cv::TM_CCORR_NORMED || method == cv::TM_SQDIFF_NORMED || method == cv::TM_CCOEFF_NORMED;
  const double invArea = 1.0 / (static_cast<double>(templ.rows) * templ.cols);

  cv::Scalar templMean, templSdv;
  double templNorm = 0, templSum2 = 0;
  if (method == cv::TM_CCOEFF) {
    templMean = cv::mean(templ);
  } else {
    cv::meanStdDev(templ, templMean, templSdv);
    // Sum of the channel variances; entries for channels the template does not have are zero, so
    // one expression serves one to four channels.
    templNorm = templSdv[0] * templSdv[0] + templSdv[1] * templSdv[1] + templSdv[2] * templSdv[2] +
                templSdv[3] * templSdv[3];
    // A flat template has no variance to divide by, so the whole map is set to 1 and the tables
    // are not consulted.
    if (templNorm < DBL_EPSILON && method == cv::TM_CCOEFF_NORMED) {
      result = cv::Scalar::all(1);
      return;
    }
    // Variance plus squared mean is the mean of the squares. Template (1, 3) gives 1 + 4 = 5, and
    // the division by invArea = 0.5 below turns it into the sum of squares, 10.
    templSum2 = templNorm + templMean[0] * templMean[0] + templMean[1] * templMean[1] +
                templMean[2] * templMean[2] + templMean[3] * templMean[3];
    // Without mean correction the norm must cover the full template energy; with it, templNorm
    // keeps the variance alone. The root and the division by sqrt(invArea) then scale either one
    // from a per-pixel mean to the whole template.
    if (numType != 1) {
      templMean = cv::Scalar::all(0);
      templNorm = templSum2;
    }
    templSum2 /= invArea;
    templNorm = std::sqrt(templNorm);
    templNorm /= std::sqrt(invArea);
    if (sqsum.data == nullptr) fail(cv::Error::StsAssert, sqsumText, func, __LINE__);
  }
  if (sum.data == nullptr) fail(cv::Error::StsAssert, sumText, func, __LINE__);

  const ScoreTerms terms{numType, isNormed, method, invArea, templNorm, templSum2, templMean};
  // Both calls run the same loop; the fixed channel count lets the compiler drop the inner channel
  // loops in the single-channel case.
  if (cn == 1)
    normalizeLoop<1>(sum, sqsum, templ.size(), result, terms, 1);
  else
    normalizeLoop<0>(sum, sqsum, templ.size(), result, terms, cn);
}

// Channel k of src into a single-channel matrix: dst itself when its depth is
// the source depth, else a header over scratch that the caller converts.
cv::Mat extractPlane(const cv::Mat& src, int k, cv::Mat& dst, std::vector<uchar>& scratch) {
  // The caller tells the two cases apart by comparing data pointers. The scratch header owns
  // nothing and is valid only until the buffer's next use, and scratch must already hold
  // src.size() elements of the source depth, which prepareDFT2D arranges for m_buf.
  cv::Mat plane = src.depth() == dst.depth() ? dst : cv::Mat(src.size(), src.depth(), scratch.data());
  const int pairs[] = {k, 0};
  cv::mixChannels(&src, 1, &plane, 1, pairs, 1);
  return plane;
}

// The direct correlation of an 8-bit template (w x h) at every placement of
// the rows x cols score map, summed exactly in 32 bits (w * h <= 32768 keeps
// 255 * 255 * w * h below 2^31) and stored as float.
void directRowsScalar(const cv::Mat& img, const cv::Mat& templ, cv::Mat& corr, int32_t* acc) {
  // The loops are ordered so that one template tap is applied to a whole row of placements at
  // once, walking memory in sequence. acc must have room for corr.cols sums and is cleared for
  // every score row.
  const int w = templ.cols, h = templ.rows, cols = corr.cols;
  for (int y = 0; y < corr.rows; ++y) {
    std::fill(acc, acc + cols, 0);
    for (int i = 0; i < h; ++i) {
      const uchar* s = img.ptr<uchar>(y + i);
      const uchar* t = templ.ptr<uchar>(i);
      for (int j = 0; j < w; ++j) {
        const int32_t tv = t[j];
        if (tv == 0) continue;
        for (int x = 0; x < cols; ++x) acc[x] += static_cast<int32_t>(s[x + j]) * tv;
      }
    }
    float* out = corr.ptr<float>(y);
    // The sums are exact integers up to here; the conversion to float is the only rounding, and it
    // can affect sums above 2^24.
    for (int x = 0; x < cols; ++x) out[x] = static_cast<float>(acc[x]);
  }
}

#if COR_MATCH_X86
// Sixteen placements of a row at a time and R score rows together, so one
// load of a search row serves R template rows: each pair of neighbouring taps
// is one multiply-add of 16-bit lanes. pairs holds template row i's taps
// (2p, 2p + 1) at (i + 3) * P + p, P = (w + 1) / 2, the odd last tap with 0,
// between three rows of zeros above and below (rows that fall outside the
// template then add nothing).
template <int R>
__attribute__((target("avx2"))) inline void directBlockAvx2(const uchar* img, size_t step, int w, int h,
                                                            const int32_t* pairs, float* out, size_t ostep,
                                                            int x) {
  const int P = (w + 1) / 2;
  __m256i lo[R], hi[R];
  for (int k = 0; k < R; ++k) lo[k] = hi[k] = _mm256_setzero_si256();
  // R score rows together touch h + R - 1 search rows, 38 for h = 35 and R = 4. Search row r meets
  // template row r - k for score row k, so the index runs from -3 to h + 2 and the zero rows
  // around the taps absorb the ends.
  for (int r = 0; r < h + R - 1; ++r) {
    const uchar* s = img + static_cast<size_t>(r) * step + x;
    const int32_t* row = pairs + static_cast<size_t>(r + 3) * P;
    for (int p = 0; p < P; ++p) {
      const int j = 2 * p;
      // Sixteen pixels, one per placement, all lying under tap j. The furthest byte read is x + 15
      // + w - 1, which is still inside the image row; for an odd w the second load would go one
      // pixel further, so it is replaced by zeros.
      const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j)));
      const __m256i b = j + 1 < w ? _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j + 1)))
                                  : _mm256_setzero_si256();
      // Interleaving puts the pixels under taps j and j + 1 of one placement into one 32-bit lane.
      // The multiply-add then handles both: pixels 10 and 20 with taps 3 and 5 add 30 + 100 = 130
      // to that placement.
      const __m256i ulo = _mm256_unpacklo_epi16(a, b), uhi = _mm256_unpackhi_epi16(a, b);
      for (int k = 0; k < R; ++k) {
        const __m256i c = _mm256_set1_epi32(row[p - k * P]);
        lo[k] = _mm256_add_epi32(lo[k], _mm256_madd_epi16(ulo, c));
        hi[k] = _mm256_add_epi32(hi[k], _mm256_madd_epi16(uhi, c));
      }
    }
  }
  for (int k = 0; k < R; ++k) {
    // The unpacks work within 128-bit halves: lo holds placements 0-3 and
    // 8-11, hi 4-7 and 12-15.
    float* o = out + k * ostep + x;
    // Picks the low halves of lo and hi, which are placements 0-7 in order; the next line takes
    // the high halves for 8-15.
    _mm256_storeu_ps(o, _mm256_cvtepi32_ps(_mm256_permute2x128_si256(lo[k], hi[k], 0x20)));
    _mm256_storeu_ps(o + 8, _mm256_cvtepi32_ps(_mm256_permute2x128_si256(lo[k], hi[k], 0x31)));
  }
}

// Score maps of at least 16 columns; the last block of columns and of rows
// overlaps the one before it where the sizes are not multiples of 16 and 4
// (the overlap is summed again to the same values).
__attribute__((target("avx2"))) void directRowsAvx2(const cv::Mat& img, const cv::Mat& templ, cv::Mat& corr,
                                                    const int32_t* pairs) {
  const int w = templ.cols, h = templ.rows, cols = corr.cols, rows = corr.rows;
  // The step of a matrix is in bytes, while the block routine advances a float pointer, so it is
  // converted to elements.
  const size_t ostep = corr.step / sizeof(float);
  for (int y = 0; y < rows; y += 4) {
    // Moves the last block back so that it ends on the last row. For 18 score rows the blocks
    // start at 0, 4, 8, 12 and 14; for 53 columns the same rule below gives 0, 16, 32 and 37.
    // Fewer than 16 columns would make x0 negative, so the caller must rule that out.
    const int y0 = rows >= 4 ? std::min(y, rows - 4) : y;
    const uchar* src = img.ptr<uchar>(y0);
    float* out = corr.ptr<float>(y0);
    for (int x = 0; x < cols; x += 16) {
      const int x0 = std::min(x, cols - 16);
      if (rows >= 4)
        directBlockAvx2<4>(src, img.step, w, h, pairs, out, ostep, x0);
      else if (rows == 3)
        directBlockAvx2<3>(src, img.step, w, h, pairs, out, ostep, x0);
      else if (rows == 2)
        directBlockAvx2<2>(src, img.step, w, h, pairs, out, ostep, x0);
      else
        directBlockAvx2<1>(src, img.step, w, h, pairs, out, ostep, x0);
    }
    if (rows < 4) break;
  }
}
#endif

}  // namespace

// The area limit protects the 32-bit sums, the product limit is a matter of speed. A 60 x 52 image
// and an 8 x 35 template have area 280 and 53 * 18 = 954 placements, so 267120 products, well
// under 4194304, and take the direct way.
bool myMatchTemplate::takesDirect(cv::Size imgSize, cv::Size templSize, int type) const {
  const int64_t area = static_cast<int64_t>(templSize.width) * templSize.height;
  const int64_t placements = static_cast<int64_t>(imgSize.width - templSize.width + 1) *
                             (imgSize.height - templSize.height + 1);
  // Beyond about four million products a template the transforms are cheaper.
  return m_direct && type == CV_8UC1 && area > 0 && area <= 32768 && placements > 0 &&
         placements * area <= (int64_t{1} << 22);
}

// Fills corr with the raw correlation through the AVX2 rows or the scalar ones. corr must already
// have the score-map size and hold floats; no plan or spectrum is read.
void myMatchTemplate::directCorrelation(const cv::Mat& img, const cv::Mat& templ, cv::Mat& corr) {
#if COR_MATCH_X86
  if (m_vectorRows && corr.cols >= 16 && cv::checkHardwareSupport(CV_CPU_AVX2)) {
    const int w = templ.cols, h = templ.rows, P = (w + 1) / 2;
    // Three extra rows of zeros above and three below the taps, because a block of four score rows
    // looks up to three rows past the template. assign also wipes the taps of the preceding
    // template.
    m_tapPairs.assign(static_cast<size_t>(h + 6) * P, 0);
    for (int i = 0; i < h; ++i) {
      const uchar* t = templ.ptr<uchar>(i);
      for (int p = 0; p < P; ++p) {
        const uint32_t a = t[2 * p], b = 2 * p + 1 < w ? t[2 * p + 1] : 0u;
        // The even tap goes into the low 16 bits and the odd one into the high bits, matching the
        // pixel order of the unpacks. Taps 3 and 5 become 3 + 5 * 65536 = 327683.
        m_tapPairs[static_cast<size_t>(i + 3) * P + p] = static_cast<int32_t>(a | (b << 16));
      }
    }
    directRowsAvx2(img, templ, corr, m_tapPairs.data());
    return;
  }
#endif
  m_rowSums.resize(static_cast<size_t>(corr.cols));
  directRowsScalar(img, templ, corr, m_rowSums.data());
}

// After this m_imgDFT is empty, so the next shared-search run through the transforms builds a new
// plan even if setNeedPrepare was not called.
void myMatchTemplate::release() {
  m_templDFT.release();
  m_imgDFT.release();
  m_invDFT.release();
  m_dftTempl.release();
  m_dftImg.release();
  m_workBlock.release();
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<uchar>().swap(m_buf);
  m_sum.release();
  m_sqsum.release();
}

void myMatchTemplate::run(cv::InputArray _img, cv::InputArray _templ, cv::OutputArray _result, int method) {
  const int type = _img.type(), depth = CV_MAT_DEPTH(type), cn = CV_MAT_CN(type);
  if (!(cv::TM_SQDIFF <= method && method <= cv::TM_CCOEFF_NORMED))
    fail(cv::Error::StsAssert, "TM_SQDIFF <= method && method <= TM_CCOEFF_NORMED", kRun, __LINE__);
  if (!((depth == CV_8U || depth == CV_32F) && type == _templ.type() && _img.dims() <= 2))
    fail(cv::Error::StsAssert,
         "(depth == CV_8U || depth == CV_32F) && type == _templ.type() && _img.dims() <= 2", kRun, __LINE__);
  // A swap is wanted as soon as the template is larger in one dimension, and is then allowed only
  // if the image exceeds it in neither. A 20 x 20 image with a 30 x 30 template gives an 11 x 11
  // map; 20 x 30 against 30 x 20 is an error.
  const bool needswap =
      _img.size().height < _templ.size().height || _img.size().width < _templ.size().width;
  if (needswap && !(_img.size().height <= _templ.size().height && _img.size().width <= _templ.size().width))
    fail(cv::Error::StsAssert,
         "_img.size().height <= _templ.size().height && _img.size().width <= _templ.size().width", kRun,
         __LINE__);

  cv::Mat img = _img.getMat(), templ = _templ.getMat();
  if (needswap) std::swap(img, templ);

  const cv::Size corrSize(img.cols - templ.cols + 1, img.rows - templ.rows + 1);
  _result.create(corrSize, CV_32F);
  cv::Mat result = _result.getMat();

  if (templ.size() == img.size()) {
    // A single placement: a plain sum of products, no transform.
    float acc = 0.f;
    // Channels are stored side by side, so running over cols * cn values adds the products of all
    // channels into the one score.
    const int n = img.cols * cn;
    for (int y = 0; y < img.rows; ++y) {
      if (depth == CV_8U) {
        const uchar* a = img.ptr<uchar>(y);
        const uchar* b = templ.ptr<uchar>(y);
        for (int i = 0; i < n; ++i) acc += static_cast<float>(a[i]) * static_cast<float>(b[i]);
      } else {
        const float* a = img.ptr<float>(y);
        const float* b = templ.ptr<float>(y);
        for (int i = 0; i < n; ++i) acc += a[i] * b[i];
      }
    }
    result.at<float>(0, 0) = acc;
  } else {
    // The shared machinery on a plan of its own, so this object keeps its state.
    myMatchTemplate local;
    local.prepareDFT2D(img.size(), templ.size(), img.type(), templ.type(), CV_32F);
    local.prepareSearchImgDFT(img);
    local.crossCorrWithSameSearchImg(templ, result);
  }
  common_matchTemplate(img, templ, result, method, cn);
}

// Unlike the single-template run this one never swaps the roles, and results must already have one
// entry per rectangle, though the entries may be empty matrices.
void myMatchTemplate::run(cv::InputArray _img, cv::InputArray _templ, std::vector<cv::Mat>& results,
                          const std::vector<cv::Rect>& trects, int method) {
  cv::Mat img = _img.getMat(), templ = _templ.getMat();
  const int type = img.type(), depth = img.depth(), cn = img.channels();
  if (!(cv::TM_SQDIFF <= method && method <= cv::TM_CCOEFF_NORMED))
    fail(cv::Error::StsAssert, "TM_SQDIFF <= method && method <= TM_CCOEFF_NORMED", kRun, __LINE__);
  if (!((depth == CV_8U || depth == CV_32F) && type == templ.type() && img.dims <= 2))
    fail(cv::Error::StsAssert, "(depth == CV_8U || depth == CV_32F) && type == templ.type() && img.dims <= 2",
         kRun, __LINE__);
  if (!(trects.size() != 0 && trects.size() == results.size()))
    fail(cv::Error::StsAssert, "trects.size() != 0 && trects.size() == results.size()", kRun, __LINE__);
  if (!(img.rows >= trects[0].height && img.cols >= trects[0].width))
    fail(cv::Error::StsAssert, "img.rows >= trects[0].height && img.cols >= trects[0].width", kRun, __LINE__);

  // The first rectangle fixes plan and map size for the whole call, so the others must have the
  // same size.
  const cv::Size templSize = trects[0].size();
  const cv::Size corrSize(img.cols - templSize.width + 1, img.rows - templSize.height + 1);
  const bool direct = takesDirect(img.size(), templSize, type);
  // A plan that is missing or was built for other sizes is rebuilt rather
  // than used out of its bounds.
  if (!direct && (m_needPrepare || m_imgDFT.empty() || m_corrsz != corrSize || m_templsz != templSize ||
                  m_dftImg.rows != m_dftsz.height * m_tileCount * cn)) {
    // The row count of m_dftImg also reveals a changed number of channels, since each tile has one
    // slot per channel. The request flag is cleared only here: later calls of the batch reuse the
    // plan, and a call that takes the direct way leaves the request pending.
    prepareDFT2D(img.size(), templSize, img.type(), templ.type(), CV_32F);
    m_needPrepare = false;
  }
  // Must follow the planning, which lays out the tile slots, and precede the template loop, which
  // only reads them.
  if (!direct) prepareSearchImgDFT(img);
  updateSearchImgIntegral(img);

  for (size_t i = 0; i < trects.size(); ++i) {
    if (results[i].empty() || results[i].size() != corrSize) {
      results[i].create(corrSize, CV_32FC1);
      LLOG(INFO) << "--------------------------- " << i;
    }
    // A view on the second image's pixels, not a copy; a rectangle that leaves the image raises an
    // OpenCV error.
    const cv::Mat T = templ(trects[i]);
    if (direct)
      directCorrelation(img, T, results[i]);
    else
      crossCorrWithSameSearchImg(T, results[i]);
    common_matchTemplate_SameSearchImg(T, results[i], method, cn);
  }
}

void myMatchTemplate::prepareDFT2D(cv::Size imgSize, cv::Size templSize, int imgType, int templType,
                                   int corrType) {
  const int depth = CV_MAT_DEPTH(imgType), cn = CV_MAT_CN(imgType);
  const int tdepth = CV_MAT_DEPTH(templType), tcn = CV_MAT_CN(templType);
  const int cdepth = CV_MAT_DEPTH(corrType), ccn = CV_MAT_CN(corrType);
  const int w = templSize.width, h = templSize.height;

  // 8-bit input is transformed in float, while float input is transformed in double.
  m_maxDepth = depth > CV_8S ? CV_64F : std::max(std::max(CV_32F, tdepth), cdepth);
  m_templsz = templSize;
  m_corrsz = cv::Size(imgSize.width - w + 1, imgSize.height - h + 1);

  cv::Size block;
  // A tile covers about 4.5 template sizes, or enough to fill a transform of 256, but never more
  // than the score map. For an image 1000 wide and a template 50 wide the map has 951 columns and
  // the first choice is max(225, 207) = 225.
  block.width = std::min(m_corrsz.width, std::max(cvRound(w * 4.5), 256 - w + 1));
  block.height = std::min(m_corrsz.height, std::max(cvRound(h * 4.5), 256 - h + 1));

  // A tile needs block + w - 1 input columns, here 274, and the next fast transform length is 288.
  m_dftsz.width = std::max(cv::getOptimalDFTSize(block.width + w - 1), 2);
  m_dftsz.height = cv::getOptimalDFTSize(block.height + h - 1);
  if (m_dftsz.width <= 0 || m_dftsz.height <= 0)
    fail(cv::Error::StsOutOfRange, "the input arrays are too big", "cor::myMatchTemplate::prepareDFT2D", __LINE__);

  // The padding up to the fast length is used for more placements: 288 - 50 + 1 = 239 instead of
  // 225. The 951 columns then need 4 tiles, the last one 234 wide.
  block.width = std::min(m_corrsz.width, m_dftsz.width - w + 1);
  block.height = std::min(m_corrsz.height, m_dftsz.height - h + 1);
  m_blocksize = block;

  m_tileCountX = (m_corrsz.width + block.width - 1) / block.width;
  m_tileCountY = (m_corrsz.height + block.height - 1) / block.height;
  m_tileCount = m_tileCountX * m_tileCountY;

  m_dftTempl.create(tcn * m_dftsz.height, m_dftsz.width, m_maxDepth);
  // Slots are stacked vertically, dftsz.height rows each, ordered by tile and then by channel; the
  // later loops find them as t * cn + c.
  m_dftImg.create(m_dftsz.height * m_tileCount * cn, m_dftsz.width, m_maxDepth);

  const int f = CV_HAL_DFT_IS_INPLACE;
  const int fInv = f | CV_HAL_DFT_INVERSE | CV_HAL_DFT_SCALE;
  // The last argument is the number of rows that hold data, or for the inverse the number of rows
  // wanted back, which lets the transform skip the others. It is fixed in the plan, so a shorter
  // bottom tile has to go through cv::dft with its own count.
  m_templDFT = cv::hal::DFT2D::create(m_dftsz.width, m_dftsz.height, m_dftTempl.depth(), 1, 1, f, h);
  m_imgDFT = cv::hal::DFT2D::create(m_dftsz.width, m_dftsz.height, m_maxDepth, 1, 1, f, block.height + h - 1);
  m_invDFT = cv::hal::DFT2D::create(m_dftsz.width, m_dftsz.height, m_maxDepth, 1, 1, fInv, block.height);

  // One buffer serves three uses that do not overlap in time, so it gets the largest of them: a
  // template plane, a search-window plane and a converted output plane. Each is needed only with
  // several channels and a change of depth.
  size_t bufSize = 0;
  if (tcn > 1 && tdepth != m_maxDepth) bufSize = static_cast<size_t>(w) * h * CV_ELEM_SIZE(tdepth);
  if (cn > 1 && depth != m_maxDepth)
    bufSize = std::max(bufSize, static_cast<size_t>(block.width + w - 1) * (block.height + h - 1) *
                                    CV_ELEM_SIZE(depth));
  if ((ccn > 1 || cn > 1) && cdepth != m_maxDepth)
    bufSize = std::max(bufSize, static_cast<size_t>(block.width) * block.height * CV_ELEM_SIZE(cdepth));
  m_buf.resize(bufSize);
}

void myMatchTemplate::prepareSearchImgDFT(const cv::Mat& img) {
  m_sdepth = img.depth();
  const int cn = img.channels();
  const int w = m_templsz.width, h = m_templsz.height;
  const int dftH = m_dftsz.height;
  for (int t = 0; t < m_tileCount; ++t) {
    const int x = (t % m_tileCountX) * m_blocksize.width;
    const int y = (t / m_tileCountX) * m_blocksize.height;
    const int bw = std::min(m_blocksize.width, m_corrsz.width - x);
    const int bh = std::min(m_blocksize.height, m_corrsz.height - y);
    // Neighbouring windows overlap by w - 1 columns and h - 1 rows, so each placement of a tile
    // finds the whole template inside its own window. With blocks of 239 and w = 50, tile 0 reads
    // columns 0-287 and tile 1 starts at 239.
    const cv::Mat window = img(cv::Rect(x, y, bw + w - 1, bh + h - 1));
    for (int c = 0; c < cn; ++c) {
      cv::Mat slot = m_dftImg.rowRange((t * cn + c) * dftH, (t * cn + c + 1) * dftH);
      // The transform works in place, so the slot still holds the spectrum of the previous search
      // image; the padding around the window has to be zero.
      slot = cv::Scalar::all(0);
      cv::Mat dst1 = slot(cv::Rect(0, 0, window.cols, window.rows));
      cv::Mat src = cn > 1 ? extractPlane(window, c, dst1, m_buf) : window;
      // Equal pointers mean extractPlane has already written the plane into the slot.
      if (src.data != dst1.data) src.convertTo(dst1, dst1.depth());
      if (bh == m_blocksize.height)
        m_imgDFT->apply(slot.data, slot.step, slot.data, slot.step);
      else
        cv::dft(slot, slot, 0, window.rows);
    }
  }
}

void myMatchTemplate::updateSearchImgIntegral(const cv::Mat& img) {
  if (img.size() != m_integralSize) {
    m_integralSize = img.size();
    m_sum.create(img.rows + 1, img.cols + 1, CV_32SC1);
    m_sqsum.create(img.rows + 1, img.cols + 1, CV_32SC1);
  }
  // The tables cover the whole search image and do not depend on the template, so every rectangle
  // of the call shares them.
  cv::integral(img, m_sum, m_sqsum, CV_32S, CV_32S);
}

// Transforms one template, multiplies it with each stored tile spectrum and writes the inverse
// into that tile's part of corr. It relies on prepareDFT2D and prepareSearchImgDFT having run for
// the current search image.
void myMatchTemplate::crossCorrWithSameSearchImg(const cv::Mat& templIn, cv::Mat& corr) {
  constexpr const char* kFunc = "cor::myMatchTemplate::crossCorrWithSameSearchImg";
  if (!(templIn.cols <= m_dftsz.width && templIn.rows <= m_dftsz.height))
    fail(cv::Error::StsAssert, "templ.cols <= m_dftsz.width && templ.rows <= m_dftsz.height", kFunc, __LINE__);
  cv::Mat templ = templIn;
  int tdepth = templ.depth();
  if (tdepth != m_sdepth && tdepth != std::max(CV_32F, m_sdepth)) {
    templIn.convertTo(templ, std::max(CV_32F, m_sdepth));
    tdepth = templ.depth();
  }
  if (!(m_sdepth == tdepth || tdepth == CV_32F))
    fail(cv::Error::StsAssert, "m_sdepth == tdepth || tdepth == CV_32F", kFunc, __LINE__);
  if (corr.empty()) corr.create(m_corrsz, CV_32FC1);
  if (!(corr.rows <= m_corrsz.height && corr.cols <= m_corrsz.width))
    fail(cv::Error::StsAssert, "corr.rows <= m_corrsz.height && corr.cols <= m_corrsz.width", kFunc, __LINE__);

  const int tcn = templ.channels(), cn = tcn;
  const int cdepth = corr.depth(), ccn = corr.channels();
  const int dftH = m_dftsz.height;

  for (int k = 0; k < tcn; ++k) {
    cv::Mat dst = m_dftTempl.rowRange(k * dftH, (k + 1) * dftH);
    cv::Mat dst1 = dst(cv::Rect(0, 0, templ.cols, templ.rows));
    cv::Mat src = tcn > 1 ? extractPlane(templ, k, dst1, m_buf) : templ;
    if (src.data != dst1.data) src.convertTo(dst1, dst1.depth());
    // Clears what an earlier spectrum left to the right of the template. The rows below need no
    // clearing, because the plan treats only the first h rows as non-zero.
    if (dst.cols > templ.cols) dst(cv::Range(0, templ.rows), cv::Range(templ.cols, dst.cols)) = cv::Scalar::all(0);
    m_templDFT->apply(dst.data, dst.step, dst.data, dst.step);
  }

  for (int t = 0; t < m_tileCount; ++t) {
    const int x = (t % m_tileCountX) * m_blocksize.width;
    const int y = (t / m_tileCountX) * m_blocksize.height;
    const int bh = std::min(m_blocksize.height, m_corrsz.height - y);
    const cv::Rect tile = cv::Rect(x, y, std::min(m_blocksize.width, m_corrsz.width - x), bh) &
                          cv::Rect(0, 0, corr.cols, corr.rows);
    if (tile.empty()) continue;
    cv::Mat cdst = corr(tile);
    for (int k = 0; k < cn; ++k) {
      const cv::Mat slot = m_dftImg.rowRange((t * cn + k) * dftH, (t * cn + k + 1) * dftH);
      const cv::Mat spectrum = m_dftTempl.rowRange((tcn > 1 ? k : 0) * dftH, ((tcn > 1 ? k : 0) + 1) * dftH);
      // The conjugated template spectrum yields correlation instead of convolution. The product
      // goes to a separate block so that the tile's spectrum survives for the next template.
      cv::mulSpectrums(slot, spectrum, m_workBlock, 0, true);
      if (bh == m_blocksize.height)
        m_invDFT->apply(m_workBlock.data, m_workBlock.step, m_workBlock.data, m_workBlock.step);
      else
        cv::dft(m_workBlock, m_workBlock, cv::DFT_INVERSE + cv::DFT_SCALE, bh);
      // Only this corner holds valid placements; the rest of the block is padding and wrap-around
      // from the circular transform.
      cv::Mat src = m_workBlock(cv::Rect(0, 0, tile.width, tile.height));
      if (ccn > 1) {
        if (cdepth != m_maxDepth) {
          cv::Mat plane(tile.size(), cdepth, m_buf.data());
          src.convertTo(plane, cdepth);
          src = plane;
        }
        const int pairs[] = {0, k};
        cv::mixChannels(&src, 1, &cdst, 1, pairs, 1);
      } else if (k == 0) {
        // The first channel overwrites the map and later ones are added to it, so corr needs no
        // clearing and ends up as the sum over the channels.
        src.convertTo(cdst, cdepth);
      } else {
        if (m_maxDepth != cdepth) {
          cv::Mat plane(tile.size(), cdepth, m_buf.data());
          src.convertTo(plane, cdepth);
          src = plane;
        }
        cv::add(src, cdst, cdst);
      }
    }
  }
}

void myMatchTemplate::common_matchTemplate(const cv::Mat& img, const cv::Mat& templ, cv::Mat& result, int method,
                                           int cn) {
  // For TM_CCORR the raw correlation already is the score, so no tables are built.
  if (method == cv::TM_CCORR) return;
  cv::Mat sum, sqsum;
  if (method == cv::TM_CCOEFF)
    cv::integral(img, sum, CV_32S);
  else
    cv::integral(img, sum, sqsum, CV_32S, CV_32S);
  normalizeScores(sum, sqsum, templ, result, method, cn, "cor::myMatchTemplate::common_matchTemplate",
                  "sqsum.data != NULL", "sum.data != NULL");
}

void myMatchTemplate::common_matchTemplate_SameSearchImg(const cv::Mat& templ, cv::Mat& result, int method,
                                                         int cn) {
  if (method == cv::TM_CCORR) return;
  // Reads the tables left by updateSearchImgIntegral, which must belong to the same search image
  // as the correlation in result.
  normalizeScores(m_sum, m_sqsum, templ, result, method, cn,
                  "cor::myMatchTemplate::common_matchTemplate_SameSearchImg", "m_sqsum.data != NULL",
                  "m_sum.data != NULL");
}

}  // namespace cor
