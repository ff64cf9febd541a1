/*
 * Fits a local linear model q = a I + b in the window around each element and averages the
 * coefficients over the same window. GuidedMeans does this for the filters here, which wrap it
 * with a conversion to the 0..1 scale and the final multiplication. Elements are addressed by one
 * running index across rows and channels, so the float images must be continuous.
 */
#include "isp/box_guided_filter.h"

#include <opencv2/imgproc.hpp>
#include <tbb/parallel_invoke.h>

#include "isp/parallel.h"

namespace rir {
namespace {

// Radius 0 gives a 1 x 1 window, whose mean is the image itself.
void boxMean(const cv::Mat& src, cv::Mat& dst, unsigned radius) {
  const int side = 2 * static_cast<int>(radius) + 1;
  cv::boxFilter(src, dst, CV_32F, cv::Size(side, side), cv::Point(-1, -1), true, cv::BORDER_REFLECT_101);
}

// Two box means of independent images side by side.
void boxMeans(const cv::Mat& a, cv::Mat& meanA, const cv::Mat& b, cv::Mat& meanB, unsigned radius) {
  // Returns after both means are finished, so callers may read them at once.
  tbb::parallel_invoke([&] { boxMean(a, meanA, radius); }, [&] { boxMean(b, meanB, radius); });
}

// The result is a newly allocated and hence continuous matrix with m's channel count, even if m is
// a view with gaps between its rows.
cv::Mat scaledCopy(const cv::Mat& m) {
  cv::Mat f;
  m.convertTo(f, CV_32F, 1.0 / 255.0);
  return f;
}

// fn(i) over every element of a continuous float image of n elements.
template <class Fn>
void forEachElement(int64_t n, const Fn& fn) {
  isp::ParallelFor(n, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) fn(i);
  });
}

}  // namespace

void GuidedMeans(const cv::Mat& I, const cv::Mat& p, unsigned radius, float eps, cv::Mat& meanA, cv::Mat& meanB) {
  // Counting channels as elements is what filters each channel by its own statistics.
  const int64_t n = static_cast<int64_t>(I.total()) * I.channels();
  cv::Mat a(I.size(), I.type()), b(I.size(), I.type());
  // The test compares pointers, not contents: equal images in separate buffers take the general
  // branch.
  if (p.data == I.data) {
    cv::Mat II(I.size(), I.type());
    {
      const float* i = I.ptr<float>();
      float* ii = II.ptr<float>();
      forEachElement(n, [&](int64_t k) { ii[k] = i[k] * i[k]; });
    }
    cv::Mat meanI, meanII;
    boxMeans(I, meanI, II, meanII, radius);
    const float* mii = meanII.ptr<float>();
    const float* mi = meanI.ptr<float>();
    float *pa = a.ptr<float>(), *pb = b.ptr<float>();
    // With mean 100, mean square 10400 and eps 400 the variance is 400, so a = 0.5 and b = 50. A
    // flat window has variance 0 and gives a = 0 and b = the mean; a variance far above eps brings
    // a close to 1 and keeps the detail. A positive eps keeps a flat window from dividing 0 by 0.
    forEachElement(n, [&](int64_t k) {
      const float var = mii[k] - mi[k] * mi[k];
      pa[k] = var / (var + eps);
      pb[k] = mi[k] - pa[k] * mi[k];
    });
  } else {
    cv::Mat Ip(I.size(), I.type()), II(I.size(), I.type());
    {
      const float *i = I.ptr<float>(), *pp = p.ptr<float>();
      float *ip = Ip.ptr<float>(), *ii = II.ptr<float>();
      forEachElement(n, [&](int64_t k) {
        ip[k] = i[k] * pp[k];
        ii[k] = i[k] * i[k];
      });
    }
    cv::Mat meanI, meanP, meanIp, meanII;
    tbb::parallel_invoke([&] { boxMean(I, meanI, radius); }, [&] { boxMean(p, meanP, radius); },
                         [&] { boxMean(Ip, meanIp, radius); }, [&] { boxMean(II, meanII, radius); });
    const float *mi = meanI.ptr<float>(), *mp = meanP.ptr<float>(), *mip = meanIp.ptr<float>(),
                *mii = meanII.ptr<float>();
    float *pa = a.ptr<float>(), *pb = b.ptr<float>();
    // With means 100 (I) and 50 (p), mean product 5200, mean square 10400 and eps 400, the
    // covariance is 200 and the variance 400, giving a = 0.25 and b = 25.
    forEachElement(n, [&](int64_t k) {
      const float cov = mip[k] - mi[k] * mp[k];
      const float var = mii[k] - mi[k] * mi[k];
      pa[k] = cov / (var + eps);
      pb[k] = mp[k] - pa[k] * mi[k];
    });
  }
  // An element lies in many windows, each with its own fit; averaging a and b over them gives it
  // one blended model.
  boxMeans(a, meanA, b, meanB, radius);
}

namespace {

// q = meanA I + meanB on float images of one layout.
void applyFloat(const cv::Mat& I, const cv::Mat& meanA, const cv::Mat& meanB, cv::Mat& q) {
  const int64_t n = static_cast<int64_t>(I.total()) * I.channels();
  q.create(I.size(), I.type());
  const float *ma = meanA.ptr<float>(), *mb = meanB.ptr<float>(), *i = I.ptr<float>();
  float* out = q.ptr<float>();
  forEachElement(n, [&](int64_t k) { out[k] = ma[k] * i[k] + mb[k]; });
}

}  // namespace

// The two scaled copies never share data, so GuidedMeans takes the six-mean branch even when guide
// and input are one image.
void GuidedFilterPair(const cv::Mat& guide, const cv::Mat& input, unsigned radius, double eps, cv::Mat& q) {
  const cv::Mat I = scaledCopy(guide), p = scaledCopy(input);
  cv::Mat meanA, meanB;
  GuidedMeans(I, p, radius, static_cast<float>(eps), meanA, meanB);
  applyFloat(I, meanA, meanB, q);
}

void SelfGuidedFilter(const cv::Mat& image, unsigned radius, double eps, cv::Mat& q) {
  const cv::Mat I = scaledCopy(image);
  cv::Mat meanA, meanB;
  GuidedMeans(I, I, radius, static_cast<float>(eps), meanA, meanB);
  applyFloat(I, meanA, meanB, q);
}

void SelfGuidedFilterInPlace(cv::Mat& image, unsigned radius, double eps) {
  cv::Mat q;
  SelfGuidedFilter(image, radius, eps, q);
  // q is complete before image is overwritten. The conversion undoes the 1/255 scale, rounds and
  // saturates.
  q.convertTo(image, CV_MAKETYPE(CV_8U, image.channels()), 255.0);
}

void GuidedDetailBlend(cv::Mat& image, float x) {
  const cv::Mat copy = image.clone();
  cv::Mat q;
  GuidedFilterPair(copy, copy, 21, 0.05, q);
  const int64_t n = static_cast<int64_t>(image.total()) * image.channels();
  float* v = image.ptr<float>();
  const float* s = q.ptr<float>();
  // s is on the 0..1 scale and v on 0..255, hence the factor. With v = 200 and a smoothed 180, x =
  // 0.75 gives 195, while x = 1.5 gives 210 and so exaggerates the detail.
  forEachElement(n, [&](int64_t k) { v[k] = x * v[k] + (1 - x) * (s[k] * 255.0f); });
}

}  // namespace rir
