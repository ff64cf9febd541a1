// The correlation filter of the tracker: learnt in the Fourier domain on the
// windowed 28-channel FHOG map of the normalised search patch so that it maps
// the target to a Gaussian peak, and asked for the translation response of a
// new patch. The model is kept as per-channel numerators (complex) and
// denominators (real).
//
// At every training from scratch the model is also kept as the reference
// model. The reference shares the model's buffers (later blending writes into
// them), so it always equals the current model and a response asked of the
// reference is the same as one asked of the model.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace bva {

struct StapleParams;

// The h x w outer product of Hann windows of h and w points.
void HannWindow2D(cv::Size size, cv::Mat& output);
// The Gaussian of sigma around (0, 0), stored circularly so that the peak is
// on the last column and row (complex, imaginary 0).
void GaussianLabel(cv::Size size, double sigma, cv::Mat& output);
// Integer grids of the column and row ranges (both ends included).
void MeshGrid(cv::Range cols, cv::Range rows, cv::Mat& x, cv::Mat& y);

class StapleTranslationFilter {
 public:
  explicit StapleTranslationFilter(const StapleParams& params);

  void Init(cv::Size filterSize, double sigma);
  void Train(const cv::Mat& patch, bool fromScratch, bool frozen);
  // The response (filter height x width float) of a patch of the normalised
  // background size.
  void Respond(cv::Mat& output, const cv::Mat& patch, bool useReference);

  cv::Size FilterSize() const { return size_; }
  const std::vector<cv::Mat>& Numerators() const { return numerators_; }
  const std::vector<cv::Mat>& Denominators() const { return denominators_; }
  const cv::Mat& Window() const { return window_; }
  const cv::Mat& Label() const { return label_; }

 private:
  void Spectra(const cv::Mat& patch);

  int featureCell_;
  double regularisation_;
  double learningRate_;
  bool perChannelDenominator_;
  cv::Size size_;
  cv::Mat window_;
  cv::Mat label_;  // transformed
  std::vector<cv::Mat> numerators_, denominators_;
  std::vector<cv::Mat> refNumerators_, refDenominators_;
  // Work matrices of every frame, reused.
  cv::Mat features_;
  std::vector<cv::Mat> spectra_;
  cv::Mat product_, newNumerator_, newDenominator_, sum_, response_;
};

}  // namespace bva
