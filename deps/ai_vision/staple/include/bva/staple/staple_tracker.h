// A single-target tracker: a correlation filter on FHOG features merged with
// a colour-histogram response, with a scale filter. Before the response is
// taken the patch is equalised and sharpened; every response is rated by its
// average peak-to-correlation energy (APCE) and its peak, against fixed
// minima and running means; a colour check tells an occlusion (models
// frozen, the box kept) from a plain loss (the box still follows the peak).
//
// Frames are 8-bit three-channel BGR; boxes are (x, y, width, height) of the
// top-left corner in pixels, as cv::Rect2d. Status codes: 0 tracked, 31 lost,
// 32 occluded, 34 invalid input. Messages go to OpenCV's log.
//
// One thread at a time; the tracker keeps no shared state. Update takes the
// box the previous call returned.
#pragma once

#include <memory>

#include <opencv2/core.hpp>

namespace bva {

class StapleTranslationFilter;
class StapleHistogramModel;
class StapleScaleFilter;
class StapleColourCheck;

struct StapleParams {
  int fixed_area = 22500;
  double merge_factor = 0.3;
  double inner_padding = 0.2;
  int bins_per_channel = 32;
  double colour_learning_rate = 0.04;
  int response_cell_size = 4;
  int feature_cell_size = 4;
  double regularisation = 0.001;
  double filter_learning_rate = 0.01;
  bool per_channel_denominator = false;
  double output_sigma_factor = 0.0625;
  bool scale_adaptation = true;
  int scale_cell_size = 4;
  double scale_learning_rate = 0.025;
  double scale_sigma_factor = 0.25;
  int number_of_scales = 33;
  double scale_model_factor = 1.0;
  double scale_step = 1.02;
  double scale_model_max_area = 512;
  double scale_regularisation = 0.001;
  float colour_change_threshold = 1.0f;
  float colour_foreground_learning_rate = 0.2f;
  float colour_gate_factor = 0.5f;
  double min_apce = 6.0;
  double min_peak = 0.1;
  bool visualisation = false;
};

// The tracker's geometry, as computed from the box it was given.
struct StapleGeometry {
  cv::Size target, background, foreground, filter, normalisedBackground, normalisedTarget, span, colourSearch;
  double areaFactor = 0;
};

// APCE of a response: (peak - low)^2 / mean((value - low)^2 + 1e-6 / count).
float ComputeApce(const cv::Mat& response, float peak, float low);

class StapleTracker {
 public:
  StapleTracker();
  ~StapleTracker();
  StapleTracker(const StapleTracker&) = delete;
  StapleTracker& operator=(const StapleTracker&) = delete;

  int Init(const cv::Mat& frame, const cv::Rect2d& box);
  int Update(const cv::Mat& frame, cv::Rect2d& box);
  int UpdateBasic(const cv::Mat& frame, cv::Rect2d& box);
  int VerifyCandidate(const cv::Mat& frame, const cv::Rect2d& box, float& apce, float& peak);
  int Reinit(const cv::Mat& frame, const cv::Rect2d& box, bool& fromScratch);

  const StapleParams& Params() const { return params_; }
  StapleGeometry Geometry() const;
  cv::Point2f Position() const { return position_; }
  double MeanPeak() const { return meanPeak_; }
  double MeanApce() const { return meanApce_; }
  int TrainingCount() const { return trainingCount_; }
  // The last response's rating (after Update, UpdateBasic or VerifyCandidate).
  float LastApce() const { return lastApce_; }
  float LastPeak() const { return lastPeak_; }
  const StapleTranslationFilter& TranslationFilter() const { return *translation_; }
  const StapleHistogramModel& HistogramModel() const { return *histogram_; }
  const StapleColourCheck& ColourCheck() const { return *colour_; }
  const StapleScaleFilter* ScaleFilter() const { return scale_.get(); }

 private:
  int Track(const cv::Mat& frame, cv::Rect2d& box);
  void Train(const cv::Mat& frame, bool fromScratch, bool frozen);
  bool CheckColour(const cv::Mat& frame, const cv::Rect2d& box, bool first);
  void EvaluateAt(const cv::Mat& frame, cv::Point2f centre, float& apce, float& peak);
  void InitAreas(const cv::Mat& frame);
  void ResizeAreas(const cv::Mat& frame, const cv::Rect2d& box);
  void CropResponse(const cv::Mat& response, cv::Size size, cv::Mat& output) const;
  void MergeResponses(const cv::Mat& translation, const cv::Mat& colour, cv::Mat& output) const;
  // The merged response at a centre: the filter patch pre-processed or not,
  // of the model or the reference.
  void Respond(const cv::Mat& frame, cv::Point2f centre, bool preprocess, bool useReference, const char* window);
  double LabelSigma() const;

  StapleParams params_;
  cv::Point2f initialCentre_{0, 0};
  cv::Size initialTarget_{0, 0};
  cv::Point2f position_{0, 0};
  cv::Size target_{0, 0};
  cv::Size background_{0, 0};
  cv::Size foreground_{0, 0};
  double areaFactor_ = 0;
  cv::Size filter_{0, 0};
  cv::Size normalisedBackground_{0, 0};
  cv::Size normalisedTarget_{0, 0};
  cv::Size span_{0, 0};
  cv::Size colourSearch_{0, 0};
  cv::Size baseTarget_{0, 0};
  double peakSum_ = 0, apceSum_ = 0, meanPeak_ = 0, meanApce_ = 0;
  int trainingCount_ = 0;
  float lastApce_ = 0, lastPeak_ = 0;

  std::unique_ptr<StapleTranslationFilter> translation_;
  std::unique_ptr<StapleHistogramModel> histogram_;
  std::unique_ptr<StapleScaleFilter> scale_;
  std::unique_ptr<StapleColourCheck> colour_;

  // Work matrices of every frame, reused.
  cv::Mat filterPatch_, colourPatch_, trainPatch_, checkPatch_;
  cv::Mat translationResponse_, cropped_, resized_, colourResponse_, response_;
};

}  // namespace bva
