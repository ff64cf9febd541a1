/*
 * Learns a correlation filter over feature channels in the Fourier domain and answers with a map
 * whose peak marks the target's shift. Init prepares the window and the label spectrum, and both
 * Train and Respond go through Spectra to turn a patch into one spectrum per channel. The model is
 * a numerator and a real denominator for each channel, blended over time and divided only in
 * Respond. Init must come first, and the first Train must be from scratch.
 */
#include "bva/staple/translation_filter.h"

#include <cmath>

#include "bva/staple/fhog.h"
#include "bva/staple/staple_tracker.h"

namespace bva {

// Outer product of two one-dimensional windows that fall to 0 at both ends, such as 0, 0.5, 1,
// 0.5, 0 for five cells. A side of one cell would divide by zero and gets 0 instead.
void HannWindow2D(cv::Size size, cv::Mat& output) {
  auto hann = [](int n) {
    cv::Mat v(1, n, CV_32F);
    for (int i = 0; i < n; i++) {
      v.at<float>(i) = n > 1 ? float(0.5 * (1.0 - std::cos(2.0 * CV_PI * i / (n - 1)))) : 0.0f;
    }
    return v;
  };
  const cv::Mat hw = hann(size.width), hh = hann(size.height);
  output = hh.t() * hw;
}

// Both ends are included here, unlike the usual half-open cv::Range: -2 to 2 gives five columns.
void MeshGrid(cv::Range cols, cv::Range rows, cv::Mat& x, cv::Mat& y) {
  const int nc = cols.end - cols.start + 1, nr = rows.end - rows.start + 1;
  x.create(nr, nc, CV_32S);
  y.create(nr, nc, CV_32S);
  for (int r = 0; r < nr; r++) {
    for (int c = 0; c < nc; c++) {
      x.at<int>(r, c) = cols.start + c;
      y.at<int>(r, c) = rows.start + r;
    }
  }
}

void GaussianLabel(cv::Size size, double sigma, cv::Mat& output) {
  const int w = size.width, h = size.height;
  const int halfW = (w - 1) / 2, halfH = (h - 1) / 2;
  cv::Mat dx, dy;
  MeshGrid(cv::Range(-halfW, w - halfW - 1), cv::Range(-halfH, h - halfH - 1), dx, dy);
  output = cv::Mat::zeros(h, w, CV_32FC2);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      const int ox = dx.at<int>(r, c), oy = dy.at<int>(r, c);
      const double v = std::exp(-double(ox * ox + oy * oy) / (2.0 * sigma * sigma));
      // Wraps the Gaussian so that its peak, at offset 0, falls in the last row and column, the
      // place CropResponse takes as zero shift. For a width of 5, offsets -2 to 2 go to columns 2,
      // 3, 4, 0, 1. The second channel is the zero imaginary part.
      output.at<cv::Vec2f>((h + oy - 1) % h, (w + ox - 1) % w) = cv::Vec2f(float(v), 0.0f);
    }
  }
}

// Copies the values it needs, so later changes to the parameters do not reach this filter.
StapleTranslationFilter::StapleTranslationFilter(const StapleParams& params)
    : featureCell_(params.feature_cell_size),
      regularisation_(params.regularisation),
      learningRate_(params.filter_learning_rate),
      perChannelDenominator_(params.per_channel_denominator) {}

// Leaves the numerators and denominators alone, so training can go on from them as long as the
// filter size is unchanged.
void StapleTranslationFilter::Init(cv::Size filterSize, double sigma) {
  size_ = filterSize;
  HannWindow2D(size_, window_);
  cv::Mat label;
  GaussianLabel(size_, sigma, label);
  cv::dft(label, label_);
}

void StapleTranslationFilter::Spectra(const cv::Mat& patch) {
  MakeFhogFeatureMap(patch, size_, window_, featureCell_, features_);
  const int channels = features_.channels();
  if (spectra_.size() != size_t(channels)) spectra_.assign(size_t(channels), cv::Mat());
  // Starts empty on each call because SplitToComplexPlanes appends to what it is given.
  std::vector<cv::Mat> planes;
  SplitToComplexPlanes(features_, planes);
  for (int c = 0; c < channels; c++) cv::dft(planes[size_t(c)], spectra_[size_t(c)]);
}

void StapleTranslationFilter::Train(const cv::Mat& patch, bool fromScratch, bool frozen) {
  Spectra(patch);
  const double n = double(size_.width) * size_.height;
  const size_t channels = spectra_.size();
  if (fromScratch) {
    numerators_.assign(channels, cv::Mat());
    denominators_.assign(channels, cv::Mat());
  }
  // A rate of 0 blends as 1 * old + 0 * new, so a frozen call leaves the model's values as they
  // are. At 0.1, an old 2 and a new 3 give 2.1.
  const double eta = frozen ? 0.0 : learningRate_;
  for (size_t c = 0; c < channels; c++) {
    const cv::Mat& x = spectra_[c];
    // conj(Y) X / N and |X|^2 / N.
    cv::mulSpectrums(x, label_, product_, 0, true);
    // The factor 1 / n cancels in the quotient, but it sets how heavily regularisation_ weighs
    // against the spectra.
    product_.convertTo(newNumerator_, CV_32FC2, 1.0 / n);
    cv::mulSpectrums(x, x, product_, 0, true);
    cv::extractChannel(product_, newDenominator_, 0);
    newDenominator_.convertTo(newDenominator_, CV_32F, 1.0 / n);
    if (fromScratch) {
      // Cloned because newNumerator_ is one buffer reused for each channel.
      numerators_[c] = newNumerator_.clone();
      denominators_[c] = newDenominator_.clone();
    } else {
      // Written into the model's own buffers, which the reference shares.
      cv::addWeighted(numerators_[c], 1.0 - eta, newNumerator_, eta, 0.0, numerators_[c]);
      cv::addWeighted(denominators_[c], 1.0 - eta, newDenominator_, eta, 0.0, denominators_[c]);
    }
  }
  if (fromScratch) {
    // Copies cv::Mat headers, not pixels, so both pairs point at the same data.
    refNumerators_ = numerators_;
    refDenominators_ = denominators_;
  }
}

void StapleTranslationFilter::Respond(cv::Mat& output, const cv::Mat& patch, bool useReference) {
  Spectra(patch);
  const std::vector<cv::Mat>& a = useReference ? refNumerators_ : numerators_;
  const std::vector<cv::Mat>& b = useReference ? refDenominators_ : denominators_;
  // Stops a call made before the first training, when the model has no channels.
  CV_Assert(a.size() == spectra_.size() && b.size() == spectra_.size());
  sum_.create(size_, CV_32FC2);
  sum_.setTo(cv::Scalar::all(0));
  // Dividing each channel by itself or all by one sum gives different weights: products 2 and 3
  // with denominators 1 and 3 and a regularisation of 1 give 2/2 + 3/4 = 1.75 in the first case
  // and 5/5 = 1 in the second.
  if (perChannelDenominator_) {
    for (size_t c = 0; c < spectra_.size(); c++) {
      // conj(A / (B + lambda)) X: the denominator is real.
      cv::mulSpectrums(spectra_[c], a[c], product_, 0, true);
      cv::Mat d = b[c] + regularisation_;
      cv::Mat d2;
      // The real denominator is doubled into two channels so that cv::divide scales the real and
      // imaginary parts alike.
      cv::merge(std::vector<cv::Mat>{d, d}, d2);
      cv::divide(product_, d2, product_);
      sum_ += product_;
    }
  } else {
    // One denominator for every channel: lambda + the sum of the channels'.
    newDenominator_.create(size_, CV_32F);
    newDenominator_.setTo(cv::Scalar::all(regularisation_));
    for (const cv::Mat& bc : b) newDenominator_ += bc;
    for (size_t c = 0; c < spectra_.size(); c++) {
      cv::mulSpectrums(spectra_[c], a[c], product_, 0, true);
      sum_ += product_;
    }
    cv::Mat d2;
    cv::merge(std::vector<cv::Mat>{newDenominator_, newDenominator_}, d2);
    cv::divide(sum_, d2, sum_);
  }
  // The forward transforms are unscaled, so the inverse carries the scaling. Only the real part is
  // kept as the response.
  cv::dft(sum_, response_, cv::DFT_INVERSE | cv::DFT_SCALE);
  cv::extractChannel(response_, output, 0);
}

}  // namespace bva
