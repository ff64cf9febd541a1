#include "mytemplmatch/my_match_template.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace cor {
namespace {

constexpr const char* kRun = "cor::myMatchTemplate::run";

[[noreturn]] void fail(int code, const char* text, const char* func, int line) {
  cv::error(code, text, func, __FILE__, line);
  std::abort();  // cv::error does not return
}

// Sum of the w x h window at column x of integral rows r0 (top) and r1 (bottom),
// channel k, in unsigned 32-bit arithmetic: exact while the true sum is below 2^32.
inline double windowSum(const int* r0, const int* r1, int x, int w, int cn, int k) {
  const uint32_t a = static_cast<uint32_t>(r0[x * cn + k]);
  const uint32_t b = static_cast<uint32_t>(r0[(x + w) * cn + k]);
  const uint32_t c = static_cast<uint32_t>(r1[x * cn + k]);
  const uint32_t d = static_cast<uint32_t>(r1[(x + w) * cn + k]);
  return static_cast<double>(static_cast<uint32_t>(a - b - c + d));
}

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
  const bool needSq = k.isNormed || k.numType == 2;
  for (int y = 0; y < result.rows; ++y) {
    float* out = result.ptr<float>(y);
    const int* s0 = sum.ptr<int>(y);
    const int* s1 = sum.ptr<int>(y + h);
    const int* q0 = needSq ? sqsum.ptr<int>(y) : nullptr;
    const int* q1 = needSq ? sqsum.ptr<int>(y + h) : nullptr;
    for (int x = 0; x < result.cols; ++x) {
      double num = out[x];
      double wndMean2 = 0, wndSum2 = 0;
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
        if (k.numType == 2) num = std::max(wndSum2 - 2 * num + k.templSum2, 0.0);
      }
      if (k.isNormed) {
        const double diff2 = std::max(wndSum2 - wndMean2, 0.0);
        double t;
        if (diff2 <= std::min(0.5, 10 * FLT_EPSILON * wndSum2))
          t = 0;  // rounding noise of a flat window
        else
          t = std::sqrt(diff2) * k.templNorm;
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
    templNorm = templSdv[0] * templSdv[0] + templSdv[1] * templSdv[1] + templSdv[2] * templSdv[2] +
                templSdv[3] * templSdv[3];
    if (templNorm < DBL_EPSILON && method == cv::TM_CCOEFF_NORMED) {
      result = cv::Scalar::all(1);
      return;
    }
    templSum2 = templNorm + templMean[0] * templMean[0] + templMean[1] * templMean[1] +
                templMean[2] * templMean[2] + templMean[3] * templMean[3];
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
  if (cn == 1)
    normalizeLoop<1>(sum, sqsum, templ.size(), result, terms, 1);
  else
    normalizeLoop<0>(sum, sqsum, templ.size(), result, terms, cn);
}

// Channel k of src into a single-channel matrix: dst itself when its depth is
// the source depth, else a header over scratch that the caller converts.
cv::Mat extractPlane(const cv::Mat& src, int k, cv::Mat& dst, std::vector<uchar>& scratch) {
  cv::Mat plane = src.depth() == dst.depth() ? dst : cv::Mat(src.size(), src.depth(), scratch.data());
  const int pairs[] = {k, 0};
  cv::mixChannels(&src, 1, &plane, 1, pairs, 1);
  return plane;
}

}  // namespace

void myMatchTemplate::release() {
  m_templDFT.release();
  m_imgDFT.release();
  m_invDFT.release();
  m_dftTempl.release();
  m_dftImg.release();
  m_workBlock.release();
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

  const cv::Size templSize = trects[0].size();
  const cv::Size corrSize(img.cols - templSize.width + 1, img.rows - templSize.height + 1);
  // A plan that is missing or was built for other sizes is rebuilt rather
  // than used out of its bounds.
  if (m_needPrepare || m_imgDFT.empty() || m_corrsz != corrSize || m_templsz != templSize ||
      m_dftImg.rows != m_dftsz.height * m_tileCount * cn) {
    prepareDFT2D(img.size(), templSize, img.type(), templ.type(), CV_32F);
    m_needPrepare = false;
  }
  prepareSearchImgDFT(img);
  updateSearchImgIntegral(img);

  for (size_t i = 0; i < trects.size(); ++i) {
    if (results[i].empty() || results[i].size() != corrSize) {
      results[i].create(corrSize, CV_32FC1);
      std::cout << "--------------------------- " << i << "\n";
    }
    const cv::Mat T = templ(trects[i]);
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

  m_maxDepth = depth > CV_8S ? CV_64F : std::max(std::max(CV_32F, tdepth), cdepth);
  m_templsz = templSize;
  m_corrsz = cv::Size(imgSize.width - w + 1, imgSize.height - h + 1);

  cv::Size block;
  block.width = std::min(m_corrsz.width, std::max(cvRound(w * 4.5), 256 - w + 1));
  block.height = std::min(m_corrsz.height, std::max(cvRound(h * 4.5), 256 - h + 1));

  m_dftsz.width = std::max(cv::getOptimalDFTSize(block.width + w - 1), 2);
  m_dftsz.height = cv::getOptimalDFTSize(block.height + h - 1);
  if (m_dftsz.width <= 0 || m_dftsz.height <= 0)
    fail(cv::Error::StsOutOfRange, "the input arrays are too big", "cor::myMatchTemplate::prepareDFT2D", __LINE__);

  block.width = std::min(m_corrsz.width, m_dftsz.width - w + 1);
  block.height = std::min(m_corrsz.height, m_dftsz.height - h + 1);
  m_blocksize = block;

  m_tileCountX = (m_corrsz.width + block.width - 1) / block.width;
  m_tileCountY = (m_corrsz.height + block.height - 1) / block.height;
  m_tileCount = m_tileCountX * m_tileCountY;

  m_dftTempl.create(tcn * m_dftsz.height, m_dftsz.width, m_maxDepth);
  m_dftImg.create(m_dftsz.height * m_tileCount * cn, m_dftsz.width, m_maxDepth);

  const int f = CV_HAL_DFT_IS_INPLACE;
  const int fInv = f | CV_HAL_DFT_INVERSE | CV_HAL_DFT_SCALE;
  m_templDFT = cv::hal::DFT2D::create(m_dftsz.width, m_dftsz.height, m_dftTempl.depth(), 1, 1, f, h);
  m_imgDFT = cv::hal::DFT2D::create(m_dftsz.width, m_dftsz.height, m_maxDepth, 1, 1, f, block.height + h - 1);
  m_invDFT = cv::hal::DFT2D::create(m_dftsz.width, m_dftsz.height, m_maxDepth, 1, 1, fInv, block.height);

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
    const cv::Mat window = img(cv::Rect(x, y, bw + w - 1, bh + h - 1));
    for (int c = 0; c < cn; ++c) {
      cv::Mat slot = m_dftImg.rowRange((t * cn + c) * dftH, (t * cn + c + 1) * dftH);
      slot = cv::Scalar::all(0);
      cv::Mat dst1 = slot(cv::Rect(0, 0, window.cols, window.rows));
      cv::Mat src = cn > 1 ? extractPlane(window, c, dst1, m_buf) : window;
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
  cv::integral(img, m_sum, m_sqsum, CV_32S, CV_32S);
}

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
      cv::mulSpectrums(slot, spectrum, m_workBlock, 0, true);
      if (bh == m_blocksize.height)
        m_invDFT->apply(m_workBlock.data, m_workBlock.step, m_workBlock.data, m_workBlock.step);
      else
        cv::dft(m_workBlock, m_workBlock, cv::DFT_INVERSE + cv::DFT_SCALE, bh);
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
  normalizeScores(m_sum, m_sqsum, templ, result, method, cn,
                  "cor::myMatchTemplate::common_matchTemplate_SameSearchImg", "m_sqsum.data != NULL",
                  "m_sum.data != NULL");
}

}  // namespace cor
