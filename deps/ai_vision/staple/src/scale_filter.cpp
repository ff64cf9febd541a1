/*
 * Estimates how the target's size changes, with a one-dimensional correlation filter across
 * scales. Sample cuts the target at several sizes and stores the features of each size as one
 * column, so the row-wise transforms run along the scale axis. Train updates the filter's
 * numerator and denominator, and Estimate applies them and multiplies the running scale by the
 * best factor. Init comes first, then Train from scratch, then Estimate. Both sample around the
 * current scale, so the order of later calls matters.
 */
#include "bva/staple/scale_filter.h"

#include <cmath>

#include "bva/staple/fhog.h"
#include "bva/staple/image_ops.h"
#include "bva/staple/staple_tracker.h"

namespace bva {

StapleScaleFilter::StapleScaleFilter(const StapleParams& params)
    : cell_(params.scale_cell_size),
      learningRate_(params.scale_learning_rate),
      sigmaFactor_(params.scale_sigma_factor),
      count_(params.number_of_scales),
      modelFactor_(params.scale_model_factor),
      step_(params.scale_step),
      maxArea_(params.scale_model_max_area),
      regularisation_(params.scale_regularisation) {}

void StapleScaleFilter::Init(cv::Size target, cv::Size normalisedTarget, cv::Size background, const cv::Mat& frame) {
  scaleFactor_ = 1.0f;
  base_ = target;
  const int n = count_;
  const float centre = std::ceil(float(n) / 2.0f);
  const float sigma = float(std::sqrt(double(n)) * sigmaFactor_);
  const double sigma2 = double(sigma) * double(sigma);
  cv::Mat ys(1, n, CV_32FC2);
  for (int i = 0; i < n; i++) {
    const double d = double(i + 1) - double(centre);
    ys.at<cv::Vec2f>(i) = cv::Vec2f(float(std::exp(-0.5 * d * d / sigma2)), 0.0f);
  }
  cv::dft(ys, label_, cv::DFT_ROWS);
  window_.assign(size_t(n), 0.0f);
  for (int i = 0; i < n; i++) {
    // Both forms peak at the index where the label peaks and the factor is 1: index 16 for 33
    // scales, index 15 for 32.
    window_[size_t(i)] = (n % 2 == 1) ? float(0.5 * (1.0 - std::cos(2.0 * CV_PI * i / (n - 1))))
                                      : float(0.5 * (1.0 - std::cos(2.0 * CV_PI * (i + 1) / n)));
  }
  factors_.assign(size_t(n), 0.0f);
  // Factors fall with the index: with 33 scales they run from step_ to the power 16 down to the
  // power -16.
  for (int i = 0; i < n; i++) factors_[size_t(i)] = float(std::pow(step_, double(centre) - (i + 1)));
  const double area = double(normalisedTarget.width) * normalisedTarget.height;
  // Shrinks the model to the area limit. A 64 x 64 target with a limit of 512 gets a factor of
  // about 0.354 and a 22 x 22 model, rounded down to stay under it.
  if (modelFactor_ * modelFactor_ * area > maxArea_) modelFactor_ = std::sqrt(maxArea_ / area);
  modelSize_ = cv::Size(int(std::floor(normalisedTarget.width * modelFactor_)),
                        int(std::floor(normalisedTarget.height * modelFactor_)));
  // The smallest power of step_ that keeps both background sides at 5 pixels or more. For a
  // shorter side of 100 and a step of 1.02 the bound 0.05 gives the power -151. This needs a step
  // above 1.
  minFactor_ = float(std::pow(
      step_, std::ceil(std::log(std::max(5.0 / background.height, 5.0 / background.width)) / std::log(step_))));
  const float ratio = std::min(float(frame.rows) / float(target.height), float(frame.cols) / float(target.width));
  // Rounding the exponent down keeps the scaled target within the frame.
  maxFactor_ = float(std::pow(step_, std::floor(std::log(ratio) / std::log(step_))));
  // Train rebuilds these rows only when their count differs, so a new label with the same feature
  // length would otherwise go unnoticed.
  labelRows_.release();
}

void StapleScaleFilter::Sample(const cv::Mat& frame, cv::Point2f centre, cv::Mat& output) {
  const int n = count_;
  for (int i = 0; i < n; i++) {
    const float pw = std::floor(float(base_.width) * scaleFactor_ * factors_[size_t(i)]);
    const float ph = std::floor(float(base_.height) * scaleFactor_ * factors_[size_t(i)]);
    // Every size is resampled to modelSize_, which gives the columns equal length. The check below
    // depends on that.
    ExtractPatch(frame, centre, modelSize_, cv::Size(int(std::lround(pw)), int(std::lround(ph))), patch_);
    ComputeFhog31(features_, patch_, cell_, 9, 0.2f, false);
    const int d = features_.rows * features_.cols * features_.channels();
    if (i == 0) {
      output.create(d, n, CV_32FC2);
    }
    CV_Assert(features_.isContinuous() && output.rows == d);
    const float* f = features_.ptr<float>();
    const float w = window_[size_t(i)];
    for (int r = 0; r < d; r++) output.at<cv::Vec2f>(r, i) = cv::Vec2f(w * f[r], 0.0f);
  }
}

void StapleScaleFilter::Train(const cv::Mat& frame, cv::Point2f centre, bool fromScratch, bool frozen) {
  Sample(frame, centre, sample_);
  cv::dft(sample_, spectrum_, cv::DFT_ROWS);
  if (labelRows_.rows != spectrum_.rows) cv::repeat(label_, spectrum_.rows, 1, labelRows_);
  // The final flag conjugates the second factor, giving the label times the conjugate of the
  // sample for each feature row.
  cv::mulSpectrums(labelRows_, spectrum_, product_, cv::DFT_ROWS, true);
  cv::Mat power;
  cv::mulSpectrums(spectrum_, spectrum_, power, cv::DFT_ROWS, true);
  // A spectrum times its own conjugate is real, so the first channel holds the whole energy.
  cv::extractChannel(power, energy_, 0);
  cv::Mat b;
  cv::reduce(energy_, b, 0, cv::REDUCE_SUM, CV_32F);
  if (fromScratch) {
    // product_ is a work buffer that later calls overwrite, so the model needs its own copy.
    numerator_ = product_.clone();
    denominator_ = b.clone();
    return;
  }
  const double eta = frozen ? 0.0 : learningRate_;
  cv::addWeighted(numerator_, 1.0 - eta, product_, eta, 0.0, numerator_);
  cv::addWeighted(denominator_, 1.0 - eta, b, eta, 0.0, denominator_);
}

double StapleScaleFilter::Estimate(const cv::Mat& frame, cv::Point2f centre) {
  Sample(frame, centre, sample_);
  cv::dft(sample_, spectrum_, cv::DFT_ROWS);
  cv::mulSpectrums(numerator_, spectrum_, product_, cv::DFT_ROWS, false);
  cv::Mat summed;
  cv::reduce(product_, summed, 0, cv::REDUCE_SUM, CV_32F);
  const int n = count_;
  for (int i = 0; i < n; i++) {
    // The added constant limits the gain at frequencies where the training energy is close to
    // zero.
    const float d = denominator_.at<float>(i) + float(regularisation_);
    summed.at<cv::Vec2f>(i) /= d;
  }
  cv::dft(summed, response_, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
  cv::Point best;
  cv::minMaxLoc(response_, nullptr, nullptr, nullptr, &best);
  // The factor is relative to the scale used for sampling, so changes accumulate over calls. A
  // peak at the centre index multiplies by 1 and leaves the scale as it was.
  scaleFactor_ *= factors_[size_t(best.x)];
  if (scaleFactor_ < minFactor_) scaleFactor_ = minFactor_;
  else if (scaleFactor_ > maxFactor_) scaleFactor_ = maxFactor_;
  return scaleFactor_;
}

}  // namespace bva
