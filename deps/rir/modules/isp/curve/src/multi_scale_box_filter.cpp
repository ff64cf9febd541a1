/*
 * Blends several images into one float image, each weighted per pixel by its own map. Run checks
 * the request and picks the way: method 1 cuts each image into bands between box blurs of growing
 * size, method 2 builds pyramids of halved images. In both, the coarser the band, the more its
 * weights have been blurred. Method 1 keeps its scratch images in members, so one object must not
 * run in two threads at once.
 */
#include "isp/multi_scale_box_filter.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "isp/parallel.h"

namespace rir {

namespace {

// Continuous images of acc's pixel count: the loops index them flat.
bool Fits(const cv::Mat& acc, const cv::Mat& image, const cv::Mat& w) {
  if (acc.empty() || acc.depth() != CV_32F || !acc.isContinuous()) return false;
  // Anything but 3 channels is handled as a flat run of single values: a 10 x 10 image needs 100
  // weights with 3 channels but 200 with 2.
  const int channels = acc.channels() == 3 ? 3 : 1;
  const size_t pixels = acc.total() * acc.channels() / channels;
  return image.isContinuous() && image.total() * image.channels() == pixels * channels && w.type() == CV_32FC1 &&
         w.isContinuous() && w.total() == pixels;
}

template <class Body>
void ForPixels(size_t pixels, const Body& body) {
  isp::ParallelFor(static_cast<int64_t>(pixels),
                   [&](int64_t begin, int64_t end) { body(static_cast<size_t>(begin), static_cast<size_t>(end)); });
}

// 4^k made odd: 4^k + 1 for k >= 1, 1 for k = 0.
int Window(int k) {
  // Gives 1, 5, 17 and 65 for k from 0 to 3; an odd window has a centre pixel, so the blur does
  // not shift the image.
  const int v = static_cast<int>(std::pow(4.0, k));
  return k == 0 ? 1 : v / 2 * 2 + 1;
}

void Box(const cv::Mat& src, cv::Mat& dst, int n) {
  if (n <= 1) {
    src.copyTo(dst);
  } else {
    cv::blur(src, dst, cv::Size(n, n), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  }
}

bool BoxBandsInputs(const std::vector<cv::Mat>& images, const std::vector<cv::Mat>& weights) {
  const cv::Mat& first = images[0];
  // From a side of 3 on, BandCount gives at least 1. FuseBoxBands depends on that, since only its
  // band loop fills nextLevel_ for the residual.
  if (first.dims != 2 || std::min(first.rows, first.cols) < 3) return false;
  if (first.channels() != 1 && first.channels() != 3) return false;
  for (size_t i = 0; i < images.size(); ++i) {
    if (images[i].size() != first.size() || images[i].channels() != first.channels()) return false;
    if (weights[i].type() != CV_32FC1 || weights[i].size() != first.size()) return false;
  }
  return true;
}

template <class T, int C>
void Band(cv::Mat& acc, const cv::Mat& base, const cv::Mat& next, const cv::Mat& w) {
  float* a = acc.ptr<float>();
  const T* b = base.ptr<T>();
  const T* n = next.ptr<T>();
  const float* wt = w.ptr<float>();
  ForPixels(w.total(), [&](size_t begin, size_t end) {
    MultiScaleBoxFilter::AccumulateBandRange<T, C>(a, b, n, wt, begin, end);
  });
}

template <class T, int C>
void Residual(cv::Mat& acc, const cv::Mat& image, const cv::Mat& w) {
  float* a = acc.ptr<float>();
  const T* m = image.ptr<T>();
  const float* wt = w.ptr<float>();
  ForPixels(w.total(), [&](size_t begin, size_t end) {
    MultiScaleBoxFilter::AccumulateResidualRange<T, C>(a, m, wt, begin, end);
  });
}

}  // namespace

// Counts the windows 5, 17, 65 and so on that stay below twice the smaller side, which keeps the
// blur radius shorter than that side. Side 100 allows 5, 17 and 65 but not 257, so 3 bands.
int MultiScaleBoxFilter::BandCount(int smallerSide) {
  int k = 0;
  while (smallerSide >= 3 && std::pow(4.0, k + 1) + 1 < 2.0 * smallerSide) ++k;
  return k;
}

int32_t MultiScaleBoxFilter::Run(const std::vector<cv::Mat>& images, const std::vector<cv::Mat>& weights,
                                 cv::Mat& output) {
  // Returns -1 before output is touched. Surplus weight maps are allowed and ignored.
  if ((method_ != 1 && method_ != 2) || images.empty() || weights.size() < images.size()) return -1;
  if (method_ == 1) {
    if (!BoxBandsInputs(images, weights)) return -1;
    FuseBoxBands(images, weights, output);
  } else {
    FusePyramid(images, weights, output);
  }
  return 0;
}

void MultiScaleBoxFilter::FuseBoxBands(const std::vector<cv::Mat>& images, const std::vector<cv::Mat>& weights,
                                       cv::Mat& output) {
  const cv::Mat& first = images[0];
  accum_ = cv::Mat::zeros(first.size(), CV_MAKETYPE(CV_32F, first.channels()));
  for (size_t i = 0; i < images.size(); ++i) {
    // Continuous views: the loops index flat.
    const cv::Mat image = images[i].isContinuous() ? images[i] : images[i].clone();
    const cv::Mat weight = weights[i].isContinuous() ? weights[i] : weights[i].clone();
    const int bands = BandCount(std::min(image.rows, image.cols));
    for (int k = 0; k < bands; ++k) {
      if (k == 0) {
        image.copyTo(level_);
      } else {
        // A real copy is needed: sharing the buffer would let the next Box overwrite level_.
        nextLevel_.copyTo(level_);
      }
      // The blur starts from the original image each time, not from the previous level. Band 1
      // thus lies between the blurs of 5 and 17, and its weight is blurred with the lower window,
      // 5.
      Box(image, nextLevel_, Window(k + 1));
      Box(weight, levelWeight_, Window(k));
      AccumulateBand(accum_, level_, nextLevel_, levelWeight_);
    }
    Box(weight, levelWeight_, Window(bands));
    AccumulateResidual(accum_, nextLevel_, levelWeight_);
  }
  accum_.copyTo(output);
}

void MultiScaleBoxFilter::FusePyramid(const std::vector<cv::Mat>& images, const std::vector<cv::Mat>& weights,
                                      cv::Mat& output) {
  // An empty output marks the first image below; old contents would otherwise be added to the
  // result.
  output.release();
  for (size_t i = 0; i < images.size(); ++i) {
    std::vector<cv::Mat> g, gw;
    // Cloned because the blur and the resize write back into these Mats.
    cv::Mat cur = images[i].clone(), curW = weights[i].clone();
    while (cur.rows > 1 || cur.cols > 1) {
      g.push_back(cur.clone());
      gw.push_back(curW.clone());
      cv::GaussianBlur(cur, cur, cv::Size(3, 3), 0, 0, cv::BORDER_REFLECT_101);
      cv::GaussianBlur(curW, curW, cv::Size(3, 3), 0, 0, cv::BORDER_REFLECT_101);
      // Rounded up, so a side goes 5, 3, 2, 1 and never reaches 0, and the loop ends at 1 x 1.
      const cv::Size half((cur.cols + 1) / 2, (cur.rows + 1) / 2);
      cv::resize(cur, cur, half, 0, 0, cv::INTER_LINEAR);
      cv::resize(curW, curW, half, 0, 0, cv::INTER_LINEAR);
    }
    g.push_back(cur);
    gw.push_back(curW);
    const size_t n = g.size();
    std::vector<cv::Mat> lap(n);
    for (size_t j = 0; j + 1 < n; ++j) {
      cv::Mat up, a, b;
      cv::resize(g[j + 1], up, g[j].size(), 0, 0, cv::INTER_LINEAR);
      // Differences can be negative, so both sides become float before the subtraction.
      g[j].convertTo(a, CV_32F);
      up.convertTo(b, CV_32F);
      lap[j] = a - b;
    }
    g[n - 1].convertTo(lap[n - 1], CV_32F);
    cv::Mat m;
    // cv::multiply wants equal types, so the weights must be float with as many channels as the
    // images. Nothing here divides by the sum of the weights; the caller has to normalise them.
    cv::multiply(lap[n - 1], gw[n - 1], m);
    // Climbs from the coarsest level to the finest, adding each weighted band to the enlarged sum.
    // Testing before the decrement suits the unsigned j and skips the loop when there is one
    // level.
    for (size_t j = n - 1; j-- > 0;) {
      cv::Mat up, prod;
      cv::resize(m, up, lap[j].size(), 0, 0, cv::INTER_LINEAR);
      cv::multiply(lap[j], gw[j], prod);
      m = up + prod;
    }
    if (output.empty()) {
      output = m;
    } else {
      output = output + m;
    }
  }
}

bool MultiScaleBoxFilter::AccumulateBand(cv::Mat& acc, const cv::Mat& base, const cv::Mat& next,
                                         const cv::Mat& w) {
  // The flat loops of Band check no bounds, so a mismatch must end here; it gives false and leaves
  // acc untouched.
  if (!Fits(acc, base, w) || next.type() != base.type() || next.size() != base.size() || !next.isContinuous())
    return false;
  const bool three = acc.channels() == 3;
  switch (base.depth()) {
    case CV_8U: three ? Band<uint8_t, 3>(acc, base, next, w) : Band<uint8_t, 1>(acc, base, next, w); return true;
    case CV_16U: three ? Band<uint16_t, 3>(acc, base, next, w) : Band<uint16_t, 1>(acc, base, next, w); return true;
    case CV_32F: three ? Band<float, 3>(acc, base, next, w) : Band<float, 1>(acc, base, next, w); return true;
    default: return false;
  }
}

bool MultiScaleBoxFilter::AccumulateResidual(cv::Mat& acc, const cv::Mat& image, const cv::Mat& w) {
  if (!Fits(acc, image, w)) return false;
  const bool three = acc.channels() == 3;
  switch (image.depth()) {
    case CV_8U: three ? Residual<uint8_t, 3>(acc, image, w) : Residual<uint8_t, 1>(acc, image, w); return true;
    case CV_16U: three ? Residual<uint16_t, 3>(acc, image, w) : Residual<uint16_t, 1>(acc, image, w); return true;
    case CV_32F: three ? Residual<float, 3>(acc, image, w) : Residual<float, 1>(acc, image, w); return true;
    default: return false;
  }
}

}  // namespace rir
