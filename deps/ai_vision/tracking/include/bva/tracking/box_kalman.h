// Track predictors: Kalman filters that smooth one track's box from frame to
// frame on an equirectangular frame and predict it where no detection was
// matched. BoxKFTracker3D filters the object's 3-D position and real width
// (assuming a real height of 1.75), BoxKFTrackerPNM the box in the image
// plane (centre, area, aspect ratio), optionally wrapping its horizontal
// position at the seam and adapting its measurement noise.
//
// A box that is not a measurement (a non-finite value, a height of zero or
// less, and for the image-plane filter a width of zero or less) is not taken:
// Reset leaves the filter as it was and Update returns the current estimate,
// each with a warning. All matrices are fixed-size members.
#pragma once

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/geometry/box_geometry.h"

namespace bva {

class TrackPredictorBase {
 public:
  TrackPredictorBase(int frameHeight, int frameWidth) : frame_height(frameHeight), frame_width(frameWidth) {}
  virtual ~TrackPredictorBase() = default;
  virtual Box Reset(const Box& box) = 0;
  virtual Box Propagate() = 0;
  virtual Box Update(const Box& box) = 0;

  int frame_height;
  int frame_width;
};

// The state, matrices and shared Kalman steps of both filters.
struct BoxKalmanState {
  cv::Vec<double, 7> x;
  cv::Matx<double, 7, 7> F, P, Q;
  cv::Matx<double, 4, 7> H;
  cv::Matx<double, 7, 4> K;
  cv::Matx<double, 4, 4> R;
  BoxKalmanState();
  void Predict();
  // The gain for the current P and R (zero when S is singular).
  void Gain();
  // x += K y, P = (I - K H) P.
  void Correct(const cv::Vec4d& innovation);
};

class BoxKFTracker3D : public TrackPredictorBase {
 public:
  explicit BoxKFTracker3D(cv::Size frameSize);
  Box Reset(const Box& box) override;
  Box Propagate() override;
  Box Update(const Box& box) override;

  // The measurement (X, Y, Z, S) of a box, and the box of a state.
  cv::Vec4d Measure(const Box& box) const;
  Box BoxOf(const cv::Vec4d& position) const;
  bool Initialised() const { return initialised_; }
  const BoxKalmanState& Kalman() const { return kf_; }
  const std::vector<cv::Vec4f>& MeasurementHistory() const { return measurements_; }
  const std::vector<cv::Vec4f>& EstimateHistory() const { return estimates_; }

 private:
  void LimitVelocity();
  Box CurrentBox() const;

  bool initialised_ = false;
  double object_height_ = 1.75;
  double max_angular_width_ = 0.9 * CV_PI;
  double max_speed_ = 0.3;
  double top_limit_ = 0.1;
  double bottom_limit_ = 0.95;
  double min_distance_ = 0.3;
  BoxKalmanState kf_;
  std::vector<cv::Vec4f> measurements_;
  std::vector<cv::Vec4f> estimates_;
};

class BoxKFTrackerPNM : public TrackPredictorBase {
 public:
  BoxKFTrackerPNM(cv::Size frameSize, bool smallVelocityNoise, bool adaptiveNoise, bool wrapHorizontally);
  Box Reset(const Box& box) override;
  Box Propagate() override;
  Box Update(const Box& box) override;

  bool Initialised() const { return initialised_; }
  const BoxKalmanState& Kalman() const { return kf_; }
  // For tests: the state as given.
  void SetState(const cv::Vec<double, 7>& x) { kf_.x = x; }
  int WrapWidth() const { return wrap_width_; }

 private:
  double Wrap(double v) const;
  Box BoxOfState(bool singlePrecision) const;

  int wrap_width_;
  bool small_velocity_noise_;
  bool initialised_ = false;
  bool adaptive_noise_;
  BoxKalmanState kf_;
};

// A predictor by type: -1 none, 0 image plane with the seam wrap, 1 3-D,
// 2 image plane, 3 and 4 image plane with small velocity noise (3 wrapping),
// 5 image plane with small velocity noise and adaptive noise; reset on the
// box. Any other type gives none.
std::shared_ptr<TrackPredictorBase> CreateTrackPredictor(cv::Size frameSize, const Box& box, int type);

}  // namespace bva
