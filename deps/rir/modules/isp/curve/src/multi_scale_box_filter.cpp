#include "isp/multi_scale_box_filter.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace rir {

namespace {

// Continuous images of acc's pixel count: the loops index them flat.
bool Fits(const cv::Mat& acc, const cv::Mat& image, const cv::Mat& w) {
  if (acc.empty() || acc.depth() != CV_32F || !acc.isContinuous()) return false;
  const int channels = acc.channels() == 3 ? 3 : 1;
  const size_t pixels = acc.total() * acc.channels() / channels;
  return image.isContinuous() && image.total() * image.channels() == pixels * channels && w.type() == CV_32FC1 &&
         w.isContinuous() && w.total() == pixels;
}

template <class Body>
void ForPixels(size_t pixels, const Body& body) {
  tbb::parallel_for(tbb::blocked_range<size_t>(0, pixels, 1),
                    [&](const tbb::blocked_range<size_t>& r) { body(r.begin(), r.end()); });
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

bool MultiScaleBoxFilter::AccumulateBand(cv::Mat& acc, const cv::Mat& base, const cv::Mat& next,
                                         const cv::Mat& w) {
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
