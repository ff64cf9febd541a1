/*
 * Follows one target across frames by merging a correlation filter's response with a colour
 * histogram's and moving to the peak. Init fixes the patch sizes and trains the models on the
 * first box; after that, Update locates the target in Track and then trains at the new position.
 * Peak height, APCE, their running means and a separate colour check decide between tracked, lost
 * and occluded. The normalised sizes stay as Init set them, so the filters keep their shape while
 * the areas cut from the frame follow the target's scale. VerifyCandidate scores a box, and Reinit
 * restarts from one with those same sizes.
 */
#include "bva/staple/staple_tracker.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/highgui.hpp>

#include "bva/staple/colour_check.h"
#include "bva/staple/histogram_model.h"
#include "bva/staple/image_ops.h"
#include "bva/staple/scale_filter.h"
#include "bva/staple/translation_filter.h"

namespace bva {
namespace {

// In Update, kLost still moves the target and trains, kOccluded keeps the old position and trains
// frozen, and kInvalid means the frame, the box or the stored areas were refused.
constexpr int kTracked = 0;
constexpr int kLost = 31;
constexpr int kOccluded = 32;
constexpr int kInvalid = 34;

// std::round takes halves away from zero, so 12.5 becomes 13 and -12.5 becomes -13.
inline int Round(double v) { return int(std::round(v)); }

// Odd value at or below v.
inline int Odd(int v) { return v % 2 == 0 ? v - 1 : v; }

bool IsBgrFrame(const cv::Mat& frame) { return !frame.empty() && frame.type() == CV_8UC3; }

inline cv::Point2f Centre(const cv::Rect2d& box) {
  return {float(box.x + box.width * 0.5), float(box.y + box.height * 0.5)};
}

struct Areas {
  cv::Size background, foreground;
  double factor = 0;
};

// The areas of a box while tracking: single-precision mean side and factor,
// clamped only past the frame, parity to the truncated box size.
Areas AreasOf(const cv::Rect2d& box, const cv::Mat& frame, const StapleParams& p) {
  // Only the size of the box is read; its corner plays no part. A 40 x 20 box has a mean side of
  // 30 and so a background of 70 x 50 before clamping.
  const double w = box.width, h = box.height;
  const float avg = float((w + h) * 0.5);
  int bw = Round(avg + w), bh = Round(avg + h);
  // A background exactly as wide as the frame is kept here, while InitAreas would take it down to
  // cols - 1.
  if (bw > frame.cols) bw = frame.cols - 1;
  if (bh > frame.rows) bh = frame.rows - 1;
  // Background and box must differ by an even number so that the margin is the same on both sides.
  // The remainder keeps its sign in C++, so a background smaller than the box by an odd number
  // grows by one.
  bw -= (bw - int(w)) % 2;
  bh -= (bh - int(h)) % 2;
  int fw = std::max(Round(w - avg * p.inner_padding), 4);
  int fh = std::max(Round(h - avg * p.inner_padding), 4);
  fw += (bw - fw) % 2;
  fh += (bh - fh) % 2;
  Areas a;
  a.background = {bw, bh};
  a.foreground = {fw, fh};
  // Scales the background to about fixed_area pixels, whatever the size of the target.
  a.factor = double(std::sqrt(float(p.fixed_area) / float(bw * bh)));
  return a;
}

}  // namespace

// Squared height of the peak above the minimum, divided by the mean squared height of all cells.
// One sharp peak scores high: values 1, 0, 0, 0 give 1 / (1 / 4) = 4. The small starting energy
// keeps a flat response from dividing zero by zero, so it scores 0.
float ComputeApce(const cv::Mat& response, float peak, float low) {
  CV_Assert(response.type() == CV_32FC1);
  float energy = 1e-6f;
  for (int y = 0; y < response.rows; y++) {
    const float* row = response.ptr<float>(y);
    float rowSum = 0.0f;
    for (int x = 0; x < response.cols; x++) {
      const float d = row[x] - low;
      rowSum += d * d;
    }
    energy += rowSum;
  }
  const float d = peak - low;
  return d * d / (energy / float(response.rows * response.cols));
}

// params_ has to be declared before these members, because members are initialised in order of
// declaration. scale_ stays null when scale adaptation is off, which is why its uses are guarded.
StapleTracker::StapleTracker()
    : translation_(std::make_unique<StapleTranslationFilter>(params_)),
      histogram_(std::make_unique<StapleHistogramModel>(params_)),
      scale_(params_.scale_adaptation ? std::make_unique<StapleScaleFilter>(params_) : nullptr),
      colour_(std::make_unique<StapleColourCheck>(params_)) {}

StapleTracker::~StapleTracker() = default;

// background, foreground, target and areaFactor can change with the scale; the filter, span and
// normalised sizes date from the last InitAreas.
StapleGeometry StapleTracker::Geometry() const {
  StapleGeometry g;
  g.target = target_;
  g.background = background_;
  g.foreground = foreground_;
  g.filter = filter_;
  g.normalisedBackground = normalisedBackground_;
  g.normalisedTarget = normalisedTarget_;
  g.span = span_;
  g.colourSearch = colourSearch_;
  g.areaFactor = areaFactor_;
  return g;
}

// The label's spread grows with the target's mean side, and is divided by the cell size because
// the label is laid out in filter cells, not pixels.
double StapleTracker::LabelSigma() const {
  return std::sqrt(double(normalisedTarget_.width) * normalisedTarget_.height) * params_.output_sigma_factor /
         params_.response_cell_size;
}

void StapleTracker::InitAreas(const cv::Mat& frame) {
  const int tw = initialTarget_.width, th = initialTarget_.height;
  const double avg = (tw + th) * 0.5;
  int bw = Round(tw + avg), bh = Round(th + avg);
  int fw = std::max(Round(tw - avg * params_.inner_padding), 4);
  int fh = std::max(Round(th - avg * params_.inner_padding), 4);
  bw = std::min(bw, frame.cols - 1);
  bh = std::min(bh, frame.rows - 1);
  bw -= (bw - tw) % 2;
  bh -= (bh - th) % 2;
  fw += (bw - fw) % 2;
  fh += (bh - fh) % 2;
  background_ = {bw, bh};
  foreground_ = {fw, fh};
  areaFactor_ = std::sqrt(double(params_.fixed_area) / (double(bw) * bh));
  // These sizes fix the shape of the trained filters, so they are set here and not in ResizeAreas.
  normalisedBackground_ = {Round(bw * areaFactor_), Round(bh * areaFactor_)};
  filter_ = {normalisedBackground_.width / params_.response_cell_size,
             normalisedBackground_.height / params_.response_cell_size};
  const int nbw = normalisedBackground_.width, nbh = normalisedBackground_.height;
  // Undoes the padding: with w + avg and h + avg as the background sides, 0.75 * bw - 0.25 * bh
  // gives back w. For 70 x 50 this is 52.5 - 12.5 = 40 and 37.5 - 17.5 = 20. A clamped background
  // can drive a side below 1, which Init checks for.
  normalisedTarget_ = {Round(0.75 * nbw - 0.25 * nbh), Round(0.75 * nbh - 0.25 * nbw)};
  // The shorter margin limits the search both ways, so the target window stays inside the patch.
  // With 70 x 50 and 40 x 20 both margins are 15, and span_ is 31, odd so that it has a centre
  // cell.
  const int r = int(std::min(std::floor((nbw - normalisedTarget_.width) * 0.5),
                             std::floor((nbh - normalisedTarget_.height) * 0.5)));
  span_ = {2 * r + 1, 2 * r + 1};
  // A target window of width 40 takes 31 positions in a patch 40 + 31 - 1 = 70 wide, one for each
  // column of span_.
  colourSearch_ = {normalisedTarget_.width + span_.width - 1, normalisedTarget_.height + span_.height - 1};
}

// Leaves the normalised sizes, filter_ and span_ alone, so models already trained still fit.
void StapleTracker::ResizeAreas(const cv::Mat& frame, const cv::Rect2d& box) {
  const Areas a = AreasOf(box, frame, params_);
  background_ = a.background;
  foreground_ = a.foreground;
  areaFactor_ = a.factor;
}

int StapleTracker::Init(const cv::Mat& frame, const cv::Rect2d& box) {
  // Only 8-bit BGR frames can feed the colour models.
  if (frame.cols == 0 || frame.rows == 0 || !IsBgrFrame(frame)) {
    CV_LOG_ERROR(NULL, "staple tracking init is failed.");
    return kInvalid;
  }
  if (box.width + box.height <= 10) {
    CV_LOG_ERROR(NULL, "object bbox is too small.");
    return kInvalid;
  }
  initialCentre_ = Centre(box);
  initialTarget_ = {Round(box.width), Round(box.height)};
  InitAreas(frame);
  if (background_.width < 1 || background_.height < 1 || filter_.width < 1 || filter_.height < 1 ||
      normalisedTarget_.width < 1 || normalisedTarget_.height < 1 || span_.width < 1) {
    CV_LOG_ERROR(NULL, "Invalid fg_area size or bg_area size.");
    // Zeroed areas make later Update and UpdateBasic calls return kInvalid until an Init succeeds.
    background_ = foreground_ = cv::Size(0, 0);
    return kInvalid;
  }
  position_ = initialCentre_;
  target_ = initialTarget_;
  peakSum_ = apceSum_ = meanPeak_ = meanApce_ = 0.0;
  trainingCount_ = 0;
  // Areas, window and label must be in place before Train below, which reads them.
  histogram_->SetAreas(target_, background_, foreground_, normalisedBackground_);
  translation_->Init(filter_, LabelSigma());
  if (scale_) {
    baseTarget_ = target_;
    scale_->Init(target_, normalisedTarget_, background_, frame);
  }
  CheckColour(frame, box, true);
  Train(frame, true, false);
  return kTracked;
}

// Cuts one patch at position_ for both the filter and the histogram, so position_ must be final
// before the call. The first call after Init brings trainingCount_ to 1, so Track's means have a
// divisor that is not zero.
void StapleTracker::Train(const cv::Mat& frame, bool fromScratch, bool frozen) {
  ExtractPatch(frame, position_, normalisedBackground_, background_, trainPatch_);
  translation_->Train(trainPatch_, fromScratch, frozen);
  histogram_->Train(trainPatch_, fromScratch, frozen);
  if (scale_) scale_->Train(frame, position_, fromScratch, frozen);
  trainingCount_++;
}

int StapleTracker::Update(const cv::Mat& frame, cv::Rect2d& box) {
  if (background_.width < 1 || background_.height < 1 || foreground_.width < 1 || foreground_.height < 1) {
    CV_LOG_ERROR(NULL, "Invalid fg_area size or bg_area size.");
    return kInvalid;
  }
  // A frame the models cannot read is refused before anything is trained.
  if (!IsBgrFrame(frame)) {
    CV_LOG_ERROR(NULL, "staple tracking needs an 8-bit BGR frame.");
    return kInvalid;
  }
  // Training follows tracking because it uses the position Track has just set.
  const int status = Track(frame, box);
  Train(frame, false, status == kOccluded);
  return status;
}

// Zero shift sits in the last row and column of the response, where GaussianLabel puts its peak,
// so the crop wraps round the edges to bring it to the centre. With 5 rows and a crop of 3, rows
// 3, 4 and 0 are taken. The second modulo handles negative indices when the crop is larger than
// the response.
void StapleTracker::CropResponse(const cv::Mat& response, cv::Size size, cv::Mat& output) const {
  const int rows = response.rows, cols = response.cols;
  const int dW = size.width / 2, dH = size.height / 2;
  output.create(size, CV_32F);
  for (int j = 0; j < size.height; j++) {
    const float* from = response.ptr<float>(((rows + (j - dH) - 1) % rows + rows) % rows);
    float* to = output.ptr<float>(j);
    for (int k = 0; k < size.width; k++) to[k] = from[((cols - dW - 1 + k) % cols + cols) % cols];
  }
}

// Both inputs must have the same size, which Respond ensures by bringing the filter response to
// span_.
void StapleTracker::MergeResponses(const cv::Mat& translation, const cv::Mat& colour, cv::Mat& output) const {
  cv::addWeighted(translation, 1.0 - params_.merge_factor, colour, params_.merge_factor, 0.0, output);
}

void StapleTracker::Respond(const cv::Mat& frame, cv::Point2f centre, bool preprocess, bool useReference,
                            const char* window) {
  ExtractPatch(frame, centre, normalisedBackground_, background_, filterPatch_);
  // Only the filter patch is equalised and sharpened; the colour patch is cut separately below.
  if (preprocess) {
    EqualizeLuma(filterPatch_, filterPatch_);
    UnsharpMask(filterPatch_, filterPatch_);
  }
  const bool show = params_.visualisation && window != nullptr;
  if (show) cv::imshow(window, filterPatch_);
  // Dividing by areaFactor_ turns the search size back into frame pixels, so both patches show the
  // target at one scale. At a factor of 0.5, 70 columns stand for 140 in the frame.
  const cv::Size scaled(Round(colourSearch_.width / areaFactor_), Round(colourSearch_.height / areaFactor_));
  ExtractPatch(frame, centre, colourSearch_, scaled, colourPatch_);
  translation_->Respond(translationResponse_, filterPatch_, useReference);
  // The crop needs an odd side to have a centre cell: a span of 33 with cells of 4 gives 8,
  // lowered to 7.
  const int side = Odd(span_.width / params_.response_cell_size);
  CropResponse(translationResponse_, cv::Size(side, side), cropped_);
  if (params_.response_cell_size > 1) {
    ResizeByMode(cropped_, resized_, span_, "auto");
  } else {
    resized_ = cropped_;
  }
  histogram_->Respond(colourResponse_, colourPatch_, normalisedTarget_, useReference);
  MergeResponses(resized_, colourResponse_, response_);
  if (show) {
    ShowResponse(resized_, "trans_track");
    ShowResponse(colourResponse_, "colour_track");
    ShowResponse(response_, "response");
  }
}

int StapleTracker::Track(const cv::Mat& frame, cv::Rect2d& box) {
  const double cols = frame.cols, rows = frame.rows;
  // Written as a negated test so that a NaN in the box, which fails each comparison, is refused
  // too.
  if (!(box.x >= 0 && box.y >= 0 && box.x <= cols && box.y <= rows && box.width > 0 && box.width <= cols &&
        box.height > 0 && box.height <= rows)) {
    CV_LOG_ERROR(NULL, "invalid out box.");
    return kInvalid;
  }
  // The search is centred on the caller's box but the shift found is added to position_, so the
  // box passed in should be the one the last call returned.
  const cv::Point2f c = Centre(box);
  Respond(frame, c, true, false, "im_patch_cf");
  double minimum = 0, maximum = 0;
  cv::Point at;
  cv::minMaxLoc(response_, &minimum, &maximum, nullptr, &at);
  const float peak = float(maximum), low = float(minimum);
  const float apce = ComputeApce(response_, peak, low);
  lastApce_ = apce;
  lastPeak_ = peak;
  const bool changed = CheckColour(frame, box, false);
  int status = kTracked;
  // Either score below its fixed floor is enough, but the running means count only when both
  // scores drop. Before the first tracked frame the means are 0, and as APCE is not negative the
  // second test cannot hold.
  const bool lost = double(apce) < params_.min_apce || double(peak) < params_.min_peak ||
                    (double(peak) < meanPeak_ * double(0.7f) && double(apce) < meanApce_ * double(0.4f));
  if (lost) {
    CV_LOG_WARNING(NULL, "staple tracking status is lost.");
    status = kLost;
  }
  if (double(apce) > meanApce_ && changed) CheckColour(frame, box, true);
  if (lost && changed) {
    CV_LOG_WARNING(NULL, "staple tracking status is occlusion.");
    // Returns before the position, the box, the means and the scale are touched, so the next
    // search starts from the same place.
    return kOccluded;
  }
  // Zero-based centre of the span, 15 for a span of 31. A peak at column 18 is 3 cells to the
  // right, or 6 frame pixels at a factor of 0.5.
  const float middle = float((span_.width + 1) / 2 - 1);
  float x = float(position_.x + double(float(at.x) - middle) / areaFactor_);
  float y = float(position_.y + double(float(at.y) - middle) / areaFactor_);
  const float tw = float(target_.width), th = float(target_.height);
  // Keeps the whole box in the frame: a width of 40 in 640 columns limits the centre to 20 through
  // 620.
  x = std::min(std::max(x, tw * 0.5f), float(frame.cols) - tw * 0.5f);
  y = std::min(std::max(y, th * 0.5f), float(frame.rows) - th * 0.5f);
  position_ = {x, y};
  // Written before the scale step, so a new size first shows in the box of the next call.
  box = cv::Rect2d(x - tw * 0.5f, y - th * 0.5f, target_.width, target_.height);
  peakSum_ += peak;
  apceSum_ += apce;
  meanPeak_ = peakSum_ / trainingCount_;
  meanApce_ = apceSum_ / trainingCount_;
  if (scale_) {
    const double s = scale_->Estimate(frame, position_);
    // Scales the size set at initialisation rather than the last one, so rounding errors do not
    // build up from frame to frame.
    target_ = {int(std::round(float(baseTarget_.width) * float(s))),
               int(std::round(float(baseTarget_.height) * float(s)))};
    const float ntw = float(target_.width), nth = float(target_.height);
    ResizeAreas(frame, cv::Rect2d(std::max(x - ntw * 0.5f, 0.0f), std::max(y - nth * 0.5f, 0.0f), ntw, nth));
    histogram_->SetAreas(target_, background_, foreground_, normalisedBackground_);
    colour_->SetAreas(target_, background_, foreground_, normalisedBackground_);
  }
  return status;
}

// Works like Update but with fixed limits, no preprocessing, no colour check and no running means.
// It trains unfrozen even when the target is lost.
int StapleTracker::UpdateBasic(const cv::Mat& frame, cv::Rect2d& box) {
  if (!IsBgrFrame(frame) || background_.width < 1 || background_.height < 1) {
    CV_LOG_ERROR(NULL, "Invalid fg_area size or bg_area size.");
    return kInvalid;
  }
  Respond(frame, Centre(box), false, false, "im_patch_cf");
  double minimum = 0, maximum = 0;
  cv::Point at;
  cv::minMaxLoc(response_, &minimum, &maximum, nullptr, &at);
  const float peak = float(maximum), low = float(minimum);
  const float apce = ComputeApce(response_, peak, low);
  lastApce_ = apce;
  lastPeak_ = peak;
  int status = kTracked;
  if (apce < 4.0f || peak < 0.1f) {
    CV_LOG_WARNING(NULL, "staple tracking status is lost.");
    status = kLost;
  }
  const float middle = float((span_.width + 1) / 2 - 1);
  position_.x = float(position_.x + double(float(at.x) - middle) / areaFactor_);
  position_.y = float(position_.y + double(float(at.y) - middle) / areaFactor_);
  const double bx = std::max(double(position_.x) - target_.width * 0.5, 0.0);
  const double by = std::max(double(position_.y) - target_.height * 0.5, 0.0);
  // Taking the width from the centre keeps the box centred after its corner is clamped: a target
  // 40 wide at x = 15 starts at 0 and becomes 30 wide.
  box = cv::Rect2d(bx, by, std::max(2.0 * (position_.x - bx), 0.0), std::max(2.0 * (position_.y - by), 0.0));
  if (scale_) {
    const double s = scale_->Estimate(frame, position_);
    target_ = {int(std::round(float(baseTarget_.width) * float(s))),
               int(std::round(float(baseTarget_.height) * float(s)))};
    const float ntw = float(target_.width), nth = float(target_.height);
    ResizeAreas(frame, cv::Rect2d(std::max(position_.x - ntw * 0.5f, 0.0f), std::max(position_.y - nth * 0.5f, 0.0f),
                                  ntw, nth));
    histogram_->SetAreas(target_, background_, foreground_, normalisedBackground_);
  }
  Train(frame, false, false);
  return status;
}

// Works out the areas from the given box without touching the tracker's own, but leaves colour_
// set to them. The window size undoes the padding as in InitAreas.
bool StapleTracker::CheckColour(const cv::Mat& frame, const cv::Rect2d& box, bool first) {
  const Areas a = AreasOf(box, frame, params_);
  const cv::Size nb(Round(a.background.width * a.factor), Round(a.background.height * a.factor));
  const cv::Size window(Round(0.75 * nb.width - 0.25 * nb.height), Round(0.75 * nb.height - 0.25 * nb.width));
  colour_->SetAreas(cv::Size(int(box.width), int(box.height)), a.background, a.foreground, nb);
  ExtractPatch(frame, Centre(box), nb, a.background, checkPatch_);
  return colour_->Run(checkPatch_, window, first);
}

// Scores a place with the reference models, shows no windows and leaves position_ alone, but
// overwrites the last scores.
void StapleTracker::EvaluateAt(const cv::Mat& frame, cv::Point2f centre, float& apce, float& peak) {
  Respond(frame, centre, false, true, nullptr);
  double minimum = 0, maximum = 0;
  cv::minMaxLoc(response_, &minimum, &maximum);
  peak = float(maximum);
  apce = ComputeApce(response_, peak, float(minimum));
  lastApce_ = apce;
  lastPeak_ = peak;
}

// Leaves target_, the areas and areaFactor_ set to the candidate while position_ and the models
// stay. Both scores are 0 when the frame is refused or nothing has been trained.
int StapleTracker::VerifyCandidate(const cv::Mat& frame, const cv::Rect2d& box, float& apce, float& peak) {
  apce = peak = 0.0f;
  if (!IsBgrFrame(frame) || translation_->Numerators().empty()) return kLost;
  target_ = {Round(box.width), Round(box.height)};
  ResizeAreas(frame, box);
  EvaluateAt(frame, Centre(box), apce, peak);
  return (double(apce) < params_.min_apce || double(peak) < params_.min_peak) ? kLost : kTracked;
}

// Needs an earlier successful Init, since it reuses the areas and filter size as they stand. With
// fromScratch false, the new patch is blended into the old models. The running means and
// trainingCount_ carry on.
int StapleTracker::Reinit(const cv::Mat& frame, const cv::Rect2d& box, bool& fromScratch) {
  if (frame.cols == 0 || frame.rows == 0 || !IsBgrFrame(frame)) {
    CV_LOG_ERROR(NULL, "staple tracking init is failed.");
    return kInvalid;
  }
  if (box.width + box.height <= 10) {
    CV_LOG_ERROR(NULL, "object bbox is too small.");
    return kInvalid;
  }
  position_ = Centre(box);
  target_ = {Round(box.width), Round(box.height)};
  histogram_->SetAreas(target_, background_, foreground_, normalisedBackground_);
  translation_->Init(filter_, LabelSigma());
  if (scale_) {
    // Later sizes are multiples of baseTarget_, so it has to move to the new box together with the
    // scale filter.
    baseTarget_ = target_;
    scale_->Init(target_, normalisedTarget_, background_, frame);
  }
  Train(frame, fromScratch, false);
  return kTracked;
}

}  // namespace bva
