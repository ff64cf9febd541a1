/*
 * Follows one box with a seven-element constant-velocity Kalman filter: four measured quantities,
 * then the per-frame velocities of the first three. Each tracker turns a box into a measurement,
 * corrects the shared BoxKalmanState with it and turns the state back into a box. A track starts
 * with Reset, then takes Propagate for each frame step and Update when there is a detection.
 * Inside Update, Gain has to run before Correct, which uses its K and then changes P.
 */
#include "bva/tracking/box_kalman.h"

#include <cmath>

#include <opencv2/core/utils/logger.hpp>

namespace bva {
namespace {

// Needed beside the size checks, because a NaN height also fails "height <= 0" and would slip
// through them.
bool Finite(const Box& b) {
  return std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width) && std::isfinite(b.height);
}

// Corrects by one turn at most, so the input must lie within three pi of zero; 3.5 becomes about
// -2.78.
double WrapAngle(double a) {
  if (a < -CV_PI) return a + 2 * CV_PI;
  if (a > CV_PI) return a - 2 * CV_PI;
  return a;
}

// The list may hold at most N values; diagonal entries it does not reach stay zero.
template <int N>
cv::Matx<double, N, N> Diagonal(std::initializer_list<double> values) {
  cv::Matx<double, N, N> m = cv::Matx<double, N, N>::zeros();
  int i = 0;
  for (double v : values) m(i, i) = v, i++;
  return m;
}

}  // namespace

BoxKalmanState::BoxKalmanState() : x(cv::Vec<double, 7>::all(0.0)) {
  F = cv::Matx<double, 7, 7>::eye();
  // Elements 0 to 2 each gain their velocity (4 to 6) per step; element 3 has no velocity and is
  // carried over unchanged.
  F(0, 4) = F(1, 5) = F(2, 6) = 1.0;
  H = cv::Matx<double, 4, 7>::zeros();
  for (int i = 0; i < 4; i++) H(i, i) = 1.0;
  K = cv::Matx<double, 7, 4>::zeros();
  P = cv::Matx<double, 7, 7>::eye();
  Q = cv::Matx<double, 7, 7>::eye();
  R = cv::Matx<double, 4, 4>::eye();
}

void BoxKalmanState::Predict() {
  x = F * x;
  P = F * P * F.t() + Q;
}

void BoxKalmanState::Gain() {
  const cv::Matx<double, 4, 4> S = H * P * H.t() + R;
  bool ok = false;
  cv::Matx<double, 4, 4> inverse = S.inv(cv::DECOMP_LU, &ok);
  // A zero inverse gives a zero gain, so the Correct that follows leaves x and P as they were.
  if (!ok) inverse = cv::Matx<double, 4, 4>::zeros();
  K = P * H.t() * inverse;
}

void BoxKalmanState::Correct(const cv::Vec4d& innovation) {
  x += K * innovation;
  P = (cv::Matx<double, 7, 7>::eye() - K * H) * P;
}

// The 3-D filter.

BoxKFTracker3D::BoxKFTracker3D(cv::Size frameSize) : TrackPredictorBase(frameSize.height, frameSize.width) {
  kf_.Q = Diagonal<7>({0.1, 0.1, 0.1, 0.1, 5, 5, 5});
  kf_.R = Diagonal<4>({10, 10, 10, 1});
}

// Finds the position from the angles of the box's edges: the elevations of top and bottom give the
// distance at which an object of the assumed height fills them, and the centre column gives the
// azimuth.
cv::Vec4d BoxKFTracker3D::Measure(const Box& box) const {
  const double W = frame_width, Hf = frame_height;
  double y = box.y, h = box.height;
  if (y > bottom_limit_ * Hf) y = bottom_limit_ * Hf - 1;
  const double top = std::max(top_limit_ * Hf, y);
  if (top + h > bottom_limit_ * Hf) h = bottom_limit_ * Hf - top;
  if (top + h < top_limit_ * Hf) h = top_limit_ * Hf + 1 - top;
  const double bottom = top + h;
  const float fx = float(box.x), fw = float(box.width), ft = float(top), fb = float(bottom);
  const float pi = float(CV_PI);
  const float aL = fx * 2 * pi / float(W), aR = (fx + fw) * 2 * pi / float(W), aC = (fx + fw / 2) * 2 * pi / float(W);
  const float eT = pi / 2 - ft * pi / float(Hf), eB = pi / 2 - fb * pi / float(Hf);
  const double tT = std::tan(double(eT)), tB = std::tan(double(eB));
  // Averaging tangents, not angles, gives the object's true middle. With tT = 0.25 and tB =
  // -0.625, the distance is 1.75 / 0.875 = 2 and Z is 2 * -0.1875 = -0.375.
  const double eC = std::atan((tT + tB) / 2);
  // The cap keeps the half angle at 81 degrees or less, away from 90 where its tangent below would
  // blow up.
  const double half = std::min({max_angular_width_ / 2, std::abs(WrapAngle(double(aR) - aC)),
                                std::abs(WrapAngle(double(aL) - aC))});
  const double d = std::max(min_distance_, object_height_ / (tT - tB));
  return {d * std::cos(double(aC)), d * std::sin(double(aC)), d * std::tan(eC), 2 * d * std::tan(half)};
}

// Inverts Measure: the edges lie half the object height above and below Z, seen from horizontal
// distance rho.
Box BoxKFTracker3D::BoxOf(const cv::Vec4d& s) const {
  const float X = float(s[0]), Y = float(s[1]), Z = float(s[2]), S = float(s[3]);
  const float pi = float(CV_PI);
  float a = std::atan2(Y, X);
  // atan2 gives a negative angle for the right half of the frame; columns count from azimuth 0 at
  // the left edge. A box across the seam can still start below 0 or end past the width.
  if (a < 0) a += 2 * pi;
  const float rho = std::sqrt(X * X + Y * Y);
  const float eT = std::atan2(Z + float(object_height_ / 2), rho);
  const float eB = std::atan2(Z - float(object_height_ / 2), rho);
  const double half = std::atan(double(S) / 2 / double(rho));
  const double halfWidth = double(frame_width / 2);
  const double left = (double(a) - half) * halfWidth / CV_PI;
  const double top = (CV_PI / 2 - double(eT)) * frame_height / CV_PI;
  const double width = (double(a) + half) * halfWidth / CV_PI - left;
  const double height = (CV_PI / 2 - double(eB)) * frame_height / CV_PI - top;
  return {left, top, width, height};
}

Box BoxKFTracker3D::CurrentBox() const {
  return BoxOf(cv::Vec4d(float(kf_.x[0]), float(kf_.x[1]), float(kf_.x[2]), float(kf_.x[3])));
}

void BoxKFTracker3D::LimitVelocity() {
  for (int i = 4; i < 7; i++) {
    // Scales each axis on its own and keeps its sign: -0.6 / (0.6 / 0.3) = -0.3.
    if (std::abs(kf_.x[i]) > max_speed_) kf_.x[i] = kf_.x[i] / (std::abs(kf_.x[i]) / max_speed_);
  }
}

Box BoxKFTracker3D::Reset(const Box& box) {
  if (!Finite(box) || box.height <= 0) {
    CV_LOG_WARNING(NULL, "BoxKFTracker3D::Reset: a box without height or with non-finite values is not taken.");
    return box;
  }
  // The large velocity variance lets the first matches set the speed. After one Propagate a
  // position variance is 0.1 + 100 + 0.1 = 100.2, a gain of 100.2 / 110.2 = 0.91, while the width
  // has 0.2 / 1.2 = 0.17.
  kf_.P = Diagonal<7>({0.1, 0.1, 0.1, 0.1, 100, 100, 100});
  const cv::Vec4d z = Measure(box);
  kf_.x = cv::Vec<double, 7>(z[0], z[1], z[2], z[3], 0, 0, 0);
  initialised_ = true;
  return CurrentBox();
}

Box BoxKFTracker3D::Propagate() {
  if (!initialised_) {
    // An all-zero box has no height: there is no state to predict from.
    CV_LOG_WARNING(NULL, "BoxKFTracker3D::Propagate: you must call BoxKFTracker3D::Reset() at the first frame.");
    return {0, 0, 0, 0};
  }
  kf_.x = kf_.F * kf_.x;
  LimitVelocity();
  kf_.P = kf_.F * kf_.P * kf_.F.t() + kf_.Q;
  return CurrentBox();
}

Box BoxKFTracker3D::Update(const Box& box) {
  if (!initialised_) {
    CV_LOG_WARNING(NULL, "BoxKFTracker3D::Update: you must call BoxKFTracker3D::Reset() at the first frame.");
    // The first box starts the filter and is not added to the histories.
    return Reset(box);
  }
  if (!Finite(box) || box.height <= 0) {
    CV_LOG_WARNING(NULL, "BoxKFTracker3D::Update: a box without height or with non-finite values is not taken.");
    return CurrentBox();
  }
  const cv::Vec4d z = Measure(box);
  measurements_.emplace_back(float(z[0]), float(z[1]), float(z[2]), float(z[3]));
  kf_.Gain();
  const cv::Vec4d predicted = kf_.H * kf_.x;
  kf_.Correct(z - predicted);
  // The correction also feeds the position error into the velocities, so the limit has to be
  // applied again.
  LimitVelocity();
  estimates_.emplace_back(float(kf_.x[0]), float(kf_.x[1]), float(kf_.x[2]), float(kf_.x[3]));
  return CurrentBox();
}

// The image-plane filter.

BoxKFTrackerPNM::BoxKFTrackerPNM(cv::Size frameSize, bool smallVelocityNoise, bool adaptiveNoise,
                                 bool wrapHorizontally)
    : TrackPredictorBase(frameSize.height, frameSize.width),
      wrap_width_(wrapHorizontally ? frameSize.width : 0),
      small_velocity_noise_(smallVelocityNoise),
      adaptive_noise_(adaptiveNoise) {
  kf_.Q = smallVelocityNoise ? Diagonal<7>({1, 1, 1, 1, 0.01, 0.01, 0.0001}) : Diagonal<7>({1, 1, 1, 1, 1, 1, 0.01});
  kf_.R = Diagonal<4>({10, 10, 10, 10});
}

double BoxKFTrackerPNM::Wrap(double v) const {
  if (wrap_width_ <= 0) return v;
  const double w = wrap_width_;
  // floor makes this work for negative values too: with a width of 1920, -10 becomes 1910 and 1930
  // becomes 10.
  return v - std::floor(v / w) * w;
}

Box BoxKFTrackerPNM::BoxOfState(bool singlePrecision) const {
  double cx = kf_.x[0], cy = kf_.x[1], s = kf_.x[2], r = kf_.x[3];
  if (singlePrecision) cx = float(cx), cy = float(cy), s = float(s), r = float(r);
  // Area is w * h and aspect w / h, so h = sqrt(s / r): 4000 and 0.4 give 100, and a width of 40.
  // Both must be positive.
  const double h = std::sqrt(s / r), w = r * h;
  return {cx - w / 2, cy - h / 2, w, h};
}

Box BoxKFTrackerPNM::Reset(const Box& box) {
  if (!Finite(box) || box.height <= 0 || box.width <= 0) {
    CV_LOG_WARNING(NULL, "BoxKFTrackerPNM::Reset: an empty box or one with non-finite values is not taken.");
    return box;
  }
  kf_.P = Diagonal<7>({10, 10, 10, 10, 10000, 10000, 10000});
  kf_.x = cv::Vec<double, 7>(Wrap(box.x + box.width / 2), box.y + box.height / 2, box.width * box.height,
                             box.width / box.height, 0, 0, 0);
  initialised_ = true;
  return BoxOfState(true);
}

Box BoxKFTrackerPNM::Propagate() {
  if (!initialised_) {
    // An all-zero box has no area or aspect: there is no state to predict from.
    CV_LOG_WARNING(NULL, "BoxKFTrackerPNM::Propagate: you must call BoxKFTrackerPNM::Reset() at the first frame.");
    return {0, 0, 0, 0};
  }
  // Stops a shrinking area from going below zero in this step, which would make the square root in
  // BoxOfState NaN.
  if (kf_.x[2] + kf_.x[6] < 0) kf_.x[6] = 0;
  kf_.x = kf_.F * kf_.x;
  kf_.x[0] = Wrap(kf_.x[0]);
  kf_.P = kf_.F * kf_.P * kf_.F.t() + kf_.Q;
  return BoxOfState(false);
}

Box BoxKFTrackerPNM::Update(const Box& box) {
  if (!initialised_) {
    CV_LOG_WARNING(NULL, "BoxKFTrackerPNM::Update: you must call BoxKFTrackerPNM::Reset() at the first frame.");
    return Reset(box);
  }
  if (!Finite(box) || box.height <= 0 || box.width <= 0) {
    CV_LOG_WARNING(NULL, "BoxKFTrackerPNM::Update: an empty box or one with non-finite values is not taken.");
    return BoxOfState(false);
  }
  cv::Vec4d z(Wrap(box.x + box.width / 2), box.y + box.height / 2, box.width * box.height, box.width / box.height);
  cv::Vec4d predicted = kf_.H * kf_.x;
  // With both centres inside the frame they differ by less than one width, so a single shift below
  // is enough.
  predicted[0] = Wrap(predicted[0]);
  if (adaptive_noise_) {
    const double s = kf_.x[2];
    const float v = float(std::abs(z[2] - s) / s);
    const double dx = z[0] - kf_.x[0], dy = z[1] - kf_.x[1];
    const float d2 = float(dx * dx + dy * dy);
    // Noise grows with the centre's shift and the relative area change. From area 4000 to 6000
    // with a shift of 10 pixels, v is 0.5, the centre noise 0.02 * 100 * 0.0625 = 0.125 and the
    // area noise 5. The aspect noise stays at 10.
    kf_.R(0, 0) = kf_.R(1, 1) = double(0.02f * d2 * v * v * v * v);
    kf_.R(2, 2) = 10.0 * double(v);
  }
  kf_.Gain();
  cv::Vec4d y = z - predicted;
  if (wrap_width_ > 0) {
    const double w = wrap_width_;
    // Takes the short way round the seam: in a 1920 wide frame, measured 5 against predicted 1915
    // gives -1910, corrected to +10.
    if (y[0] > w / 2) y[0] -= w;
    else if (y[0] < -w / 2) y[0] += w;
  }
  kf_.Correct(y);
  // The correction can carry the centre over the seam again.
  kf_.x[0] = Wrap(kf_.x[0]);
  return BoxOfState(false);
}

std::shared_ptr<TrackPredictorBase> CreateTrackPredictor(cv::Size frameSize, const Box& box, int type) {
  std::shared_ptr<TrackPredictorBase> p;
  switch (type) {
    case 0: p = std::make_shared<BoxKFTrackerPNM>(frameSize, false, false, true); break;
    case 1: p = std::make_shared<BoxKFTracker3D>(frameSize); break;
    case 2: p = std::make_shared<BoxKFTrackerPNM>(frameSize, false, false, false); break;
    case 3: p = std::make_shared<BoxKFTrackerPNM>(frameSize, true, false, true); break;
    case 4: p = std::make_shared<BoxKFTrackerPNM>(frameSize, true, false, false); break;
    case 5: p = std::make_shared<BoxKFTrackerPNM>(frameSize, true, true, false); break;
    default: return nullptr;
  }
  // If Reset does not take the box, the predictor is still returned, uninitialised, and its first
  // valid Update starts it.
  p->Reset(box);
  return p;
}

}  // namespace bva
