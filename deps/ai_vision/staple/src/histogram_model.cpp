/*
 * Models the target by colour histograms of its foreground and background, and turns a patch into
 * a map of how well a window at each position fits the foreground. Train builds or blends the
 * histograms, using masks made from the sizes given to SetAreas, which must therefore be called
 * first. Respond looks up a likelihood for each pixel and then averages it over the window with an
 * integral image.
 */
#include "bva/staple/histogram_model.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "bva/staple/image_ops.h"
#include "bva/staple/staple_tracker.h"

namespace bva {
namespace {

// A mask of the area: outside value around a rectangle of inside value,
// inset by max((area - inner) / 2, 1) on each side, resized to the patch.
}  // namespace

void CentreLikelihood(const cv::Mat& map, cv::Size window, cv::Mat& output) {
  cv::Mat sum;
  cv::integral(map, sum, CV_64F);
  // One output value per position where the window fits entirely: a map 10 wide and a window 4
  // wide give 7 columns. A window larger than the map gives an empty output.
  const int rows = map.rows - window.height + 1, cols = map.cols - window.width + 1;
  output.create(std::max(rows, 0), std::max(cols, 0), CV_32F);
  const float k = 1.0f / float(window.width * window.height);
  for (int i = 0; i < rows; i++) {
    const double* top = sum.ptr<double>(i);
    const double* bottom = sum.ptr<double>(i + window.height);
    float* out = output.ptr<float>(i);
    for (int j = 0; j < cols; j++) {
      // The integral image has an extra leading row and column of zeros, so four corner reads give
      // the window's sum at a cost independent of its size.
      out[j] = float((top[j] + bottom[j + window.width] - top[j + window.width] - bottom[j]) * k);
    }
  }
}

StapleHistogramModel::StapleHistogramModel(const StapleParams& params)
    : bins_(params.bins_per_channel), learningRate_(params.colour_learning_rate) {}

void StapleHistogramModel::SetAreas(cv::Size target, cv::Size background, cv::Size foreground,
                                    cv::Size normalisedBackground) {
  target_ = target;
  backgroundArea_ = background;
  foregroundArea_ = foreground;
  normalisedBackground_ = normalisedBackground;
}

void StapleHistogramModel::Train(const cv::Mat& patch, bool fromScratch, bool frozen) {
  // The rate passed here is unused, because a new model takes the fresh histograms as they are.
  if (fromScratch) UpdateHistograms(true, patch, 0.0);
  else UpdateHistograms(false, patch, frozen ? 0.0 : learningRate_);
}

void StapleHistogramModel::UpdateHistograms(bool newModel, const cv::Mat& patch, double rate) {
  const cv::Mat backgroundMask = AreaMask(backgroundArea_, target_, 1, 0, normalisedBackground_);
  const cv::Mat foregroundMask = AreaMask(backgroundArea_, foregroundArea_, 0, 1, normalisedBackground_);
  const int channels[] = {0, 1, 2};
  const int sizes[] = {bins_, bins_, bins_};
  const float range[] = {0.0f, 256.0f};
  const float* ranges[] = {range, range, range};
  cv::calcHist(&patch, 1, channels, backgroundMask, newBackground_, 3, sizes, ranges, true, false);
  cv::calcHist(&patch, 1, channels, foregroundMask, newForeground_, 3, sizes, ranges, true, false);
  // Dividing by the number of masked pixels turns counts into shares, so regions of different size
  // compare fairly. The lower limit of 1 avoids a division by zero for an empty mask.
  newBackground_ /= double(std::max(cv::countNonZero(backgroundMask), 1));
  newForeground_ /= double(std::max(cv::countNonZero(foregroundMask), 1));
  if (newModel) {
    background_ = newBackground_.clone();
    foreground_ = newForeground_.clone();
    refBackground_ = background_;
    refForeground_ = foreground_;
    return;
  }
  cv::addWeighted(background_, 1.0 - rate, newBackground_, rate, 0.0, background_);
  cv::addWeighted(foreground_, 1.0 - rate, newForeground_, rate, 0.0, foreground_);
}

void StapleHistogramModel::LikelihoodMap(const cv::Mat& patch, bool useReference, cv::Mat& output) const {
  CV_Assert(patch.type() == CV_8UC3);
  const cv::Mat& fg = useReference ? refForeground_ : foreground_;
  const cv::Mat& bg = useReference ? refBackground_ : background_;
  const float* f = fg.ptr<float>();
  const float* b = bg.ptr<float>();
  // bins_ has to divide 256 evenly, or this integer width would disagree with the bins of calcHist
  // and the index could run past the histogram.
  const int width = 256 / bins_;
  output.create(patch.size(), CV_32F);
  for (int y = 0; y < patch.rows; y++) {
    const uchar* p = patch.ptr<uchar>(y);
    float* out = output.ptr<float>(y);
    for (int x = 0; x < patch.cols; x++) {
      // Follows the axis order used in training. With 32 bins the width is 8, so pixel (16, 40,
      // 255) has bins 2, 5 and 31 and index (2 * 32 + 5) * 32 + 31 = 2239.
      const int index = ((p[3 * x] / width) * bins_ + p[3 * x + 1] / width) * bins_ + p[3 * x + 2] / width;
      const float v = f[index] / (f[index] + b[index]);
      // A colour found in neither histogram gives 0 / 0, which counts as no likelihood. Shares of
      // 0.03 and 0.01 give 0.75.
      out[x] = std::isnan(v) ? 0.0f : v;
    }
  }
}

void StapleHistogramModel::Respond(cv::Mat& output, const cv::Mat& patch, cv::Size window, bool useReference) {
  LikelihoodMap(patch, useReference, map_);
  CentreLikelihood(map_, window, output);
}

}  // namespace bva
