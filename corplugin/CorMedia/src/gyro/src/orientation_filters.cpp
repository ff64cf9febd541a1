/*
 * Provides two orientation filters for gyro samples and the factory that picks one. Both keep R,
 * which takes reference directions into the sensor frame, so a sensor turn of w * dt multiplies R
 * from the left by the opposite rotation. The first filter aligns itself with the first
 * acceleration and then blends later samples into a gravity estimate. The second hands its work to
 * its base class except in bullet mode, where its own predict and update steps take over; the
 * update reads the R that the prediction has left.
 */
#include "cormedia_gyro/orientation_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <Eigen/Geometry>

#include "gyrostab/orientation.h"

namespace cormedia::Stabilizer {
namespace {

using cor::Stabilizer::IGyroFilterBase;
using cor::Stabilizer::OrientationAKF;

// Rot(v): angle |v| about v / |v|; the identity for a zero or not-finite v.
Eigen::Matrix3d Rot(const Eigen::Vector3d& v) {
  const double n = v.norm();
  if (!std::isfinite(n) || n == 0.0) return Eigen::Matrix3d::Identity();
  return Eigen::AngleAxisd(n, v / n).toRotationMatrix();
}

Eigen::Matrix3d Arc(const Eigen::Vector3d& from, const Eigen::Vector3d& to) {
  Eigen::Quaterniond q;
  q.setFromTwoVectors(from, to);
  return q.toRotationMatrix();
}

// The base state image: the fields of IGyroFilterBase, in order.
template <class Self, class F>
void VisitBase(Self& s, F&& f) {
  f(&s.initialised, sizeof s.initialised);
  f(&s.rangeLimitA, sizeof s.rangeLimitA);
  f(&s.rangeLimitB, sizeof s.rangeLimitB);
  f(s.gravityReference.data(), sizeof(double) * 3);
  f(s.headingReference.data(), sizeof(double) * 3);
  f(s.R.data(), sizeof(double) * 9);
  f(s.lastRate.data(), sizeof(double) * 3);
}

constexpr double kBulletProcessNoise = 50.0;
constexpr double kWhirlRatio = 0.3567787971457696;  // 3.5 / 9.81
constexpr double kTiny = 1.0 / 8388608.0;           // 2^-23

}  // namespace

cor::Stabilizer::AKFParameters MediaSourceAKFParameters() {
  cor::Stabilizer::AKFParameters p;
  p.stillThreshold = 0.05;
  p.stillSamples = 15;
  p.fillGaps = false;
  return p;
}

// Mode is tested first: whatever the filter type, a mode other than 1 gives the bullet-time
// filter. The range from COR_MAHONY_FILTER to COR_MIXED_FILTER has no filter here, so callers must
// expect a null pointer.
std::shared_ptr<IGyroFilterBase> CreateGyroFilter(int filterType, int mode) {
  if (mode != 1) return std::make_shared<OrientationAKFBulletTime>();
  if (filterType >= cor::Stabilizer::COR_MAHONY_FILTER && filterType <= cor::Stabilizer::COR_MIXED_FILTER)
    return nullptr;
  if (filterType == cor::Stabilizer::COR_UKF_FILTER) return std::make_shared<OrientationUKF>();
  return std::make_shared<OrientationAKF>(MediaSourceAKFParameters());
}

// ---- OrientationUKF ----

void OrientationUKF::Reset() {
  // gravityEstimate and lastTime may stay as they are, because ProcessSample sets both again on
  // the first sample after a reset.
  initialised = false;
  auxiliary = 0;
  R.setIdentity();
}

Eigen::Matrix3d OrientationUKF::InitialRotation(const Eigen::Vector3d& a) const {
  // The shortest arc turns â into the gravity reference; in this
  // convention the orientation is its inverse.
  return Arc(a, gravityReference).transpose();
}

int OrientationUKF::ProcessSample(const cor::GyroSample& sample) {
  const Eigen::Vector3d& a = sample.accel;
  const Eigen::Vector3d& w = sample.gyro;
  const double t = sample.timestamp;
  if (!initialised) {
    R = InitialRotation(a);
    gravityEstimate = a;
    initialised = true;
  } else {
    const double dt = t - lastTime;
    // A repeated, backward or not-finite time step adds no turn; the acceleration of such a sample
    // is still blended in.
    const bool turns = std::isfinite(dt) && dt > 0.0;
    const Eigen::Vector3d s = turns ? Eigen::Vector3d(w * dt) : Eigen::Vector3d::Zero();
    const Eigen::Matrix3d carried = Rot(-s) * R;
    gravityEstimate = blendWeight * (Rot(s) * gravityEstimate) + (1.0 - blendWeight) * a;
    // The shortest arc from the predicted to the estimated gravity direction corrects tilt without
    // adding a twist about that direction. A zero estimate has no direction, so the carried
    // rotation is kept.
    R = gravityEstimate.squaredNorm() > 0.0 ? Eigen::Matrix3d(Arc(carried * gravityReference, gravityEstimate) * carried)
                                            : carried;
    lastRate = w;
  }
  lastTime = t;
  return 0;
}

int OrientationUKF::PredictWithRate(const Eigen::Vector3d&, double t) {
  lastTime = t;
  return 0;
}

// Only the first call sets the orientation; later calls just record the time.
int OrientationUKF::CorrectWithGravity(const Eigen::Vector3d& a, double t) {
  if (!initialised) {
    R = InitialRotation(a);
    initialised = true;
  }
  lastTime = t;
  return 0;
}

int OrientationUKF::CorrectWithHeading(const Eigen::Vector3d&, double) {
  if (auxiliary == 0) auxiliary = 1;
  return 0;
}

// Dropping the flag makes the next sample align the orientation anew.
void OrientationUKF::Configure() { initialised = false; }

int OrientationUKF::GetStateSize() const {
  std::size_t n = 0;
  VisitBase(*this, [&n](const void*, std::size_t size) { n += size; });
  return static_cast<int>(n);
}

// The block comes from malloc and belongs to the caller, who releases it with free. If the
// allocation fails, *out is null and the result is 0.
int OrientationUKF::SaveState(void** out) const {
  const int size = GetStateSize();
  auto* p = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size)));
  *out = p;
  if (!p) return 0;
  std::size_t at = 0;
  VisitBase(*this, [&](const void* field, std::size_t n) {
    std::memcpy(p + at, field, n);
    at += n;
  });
  return size;
}

// The buffer must hold at least GetStateSize() bytes written by SaveState with the same field
// layout; no length is passed to check it against.
int OrientationUKF::LoadState(const void* buffer) {
  const auto* p = static_cast<const unsigned char*>(buffer);
  std::size_t at = 0;
  VisitBase(*this, [&](void* field, std::size_t n) {
    std::memcpy(field, p + at, n);
    at += n;
  });
  return static_cast<int>(at);
}

// ---- OrientationAKFBulletTime ----

OrientationAKFBulletTime::OrientationAKFBulletTime() : OrientationAKF(MediaSourceAKFParameters()) {
  OrientationAKF::Reset();
}

void OrientationAKFBulletTime::Reset() { OrientationAKF::Reset(); }

// True for a strong z acceleration that is small against the squared rate about x and y, with
// little sideways acceleration. For az = 9.81 the rate about x and y must exceed about 5.24 and
// the sideways part must stay below about 2.45. kTiny keeps the division defined at zero rate.
bool OrientationAKFBulletTime::WhirlTest(const Eigen::Vector3d& a) const {
  const double az = std::fabs(a.z());
  const Eigen::Vector3d& w = lastRate;
  return az > 1.0 && az / (w.x() * w.x() + w.y() * w.y() + kTiny) < kWhirlRatio &&
         std::sqrt(a.x() * a.x() + a.y() * a.y()) / (az + kTiny) < 0.25;
}

int OrientationAKFBulletTime::PredictWithRate(const Eigen::Vector3d& rate, double t) {
  return InBulletMode() ? BulletPredict(rate, t) : OrientationAKF::PredictWithRate(rate, t);
}

int OrientationAKFBulletTime::CorrectWithGravity(const Eigen::Vector3d& accel, double t) {
  const int result = InBulletMode() ? BulletUpdate(accel, t) : OrientationAKF::CorrectWithGravity(accel, t);
  // Counts consecutive hits; a single miss starts again from zero.
  whirlCount = WhirlTest(accel) ? whirlCount + 1 : 0;
  // The pair is pushed after the update, so BulletUpdate compares the new acceleration with
  // earlier ones only. Both windows grow and shrink together, which keeps their front entries from
  // the same moment.
  accelWindow.push_back(accel);
  orientationWindow.push_back(R);
  if (static_cast<int>(accelWindow.size()) > windowLength) {
    accelWindow.pop_front();
    orientationWindow.pop_front();
  }
  return result;
}

int OrientationAKFBulletTime::BulletPredict(const Eigen::Vector3d& w, double t) {
  // A tg of zero or less means there is no earlier sample: this call then only stores the time and
  // rate.
  if (tg > 0.0) {
    const double dt = (t - tg) * timeScale;
    if (!(dt > 0.0)) return -1;
    UpdateSampleInterval(dt);
    Eigen::Matrix3d dR = Eigen::Matrix3d::Identity();
    const bool moving = std::fabs(w.x()) > stillThreshold || std::fabs(w.y()) > stillThreshold ||
                        std::fabs(w.z()) > stillThreshold;
    stillCount = moving ? 0 : stillCount + 1;
    // With stillSamples at 15, the first 14 quiet samples still turn the orientation; from the
    // 15th on dR stays the identity, so a small rate offset no longer makes R drift.
    if (stillCount < Parameters().stillSamples) {
      // Half the step uses the previous rate and half the current one, which follows a changing
      // rate better than either alone.
      const Eigen::Vector3d previousHalf = -lastRate * dt / 2;
      const Eigen::Vector3d currentHalf = -w * dt / 2;
      if (!std::isnan(previousHalf.norm()) && !std::isnan(currentHalf.norm()))
        dR = Rot(currentHalf) * Rot(previousHalf);
    }
    stepRotation = dR;
    R = dR * R;
    gs = dR * gs;
    const double k = WithinRangeB(w) ? kBulletProcessNoise : 1.0;
    // The covariance is turned into the new sensor frame before noise is added. Q is scaled by dt
    // squared because a rate error grows into an angle error in proportion to dt.
    P = dR * P * dR.transpose() + k * dt * dt * Q;
  }
  tg = t;
  lastRate = w;
  return 0;
}

int OrientationAKFBulletTime::BulletUpdate(Eigen::Vector3d a, double t) {
  if (negateAccelerometer > 0) a = -a;
  // Carries the oldest acceleration of the window into the present sensor frame, so that the cross
  // product compares two vectors in the same axes. With an empty window r equals a and n is zero.
  const Eigen::Vector3d r =
      accelWindow.empty() ? a : Eigen::Vector3d(R * orientationWindow.front().transpose() * accelWindow.front());
  Eigen::Vector3d n = r.cross(a);
  if (n.norm() > 0.0) n.normalize();
  measuredDirection = n;
  const double dt = t - ta;
  if (!(dt > 0.0)) return -1;
  // This equals tau / (dt + tau): the longer the gap since the last update, the less of the old gs
  // is kept. With dt = tau both halves weigh 0.5.
  alpha = 1.0 - dt / (dt + tau);
  if (WithinRangeB(a)) gs = (1.0 - alpha) * n + alpha * gs;
  measuredDirection = gs;
  const double m = measuredDirection.norm();
  magnitudeJitter = 0.15 * magnitudeJitter + 0.85 * std::fabs(m - previousMagnitude);
  previousMagnitude = m;
  const double s1 = std::min(magnitudeJitter / 0.2 * 70.0 + 20.5, 90.5);
  // 1/m + m - 2 is zero at m = 1 and grows on both sides. For m = 0.8 it is 0.05, so d = 3; with
  // no jitter s1 = 20.5 and the scale is 29.5 squared, 870.25. The caps limit the scale to 154.5
  // squared.
  const double d = std::min(60.0 * std::fabs(1.0 / m + m - 2.0), 8.0);
  const double scale = (d * d + s1) * (d * d + s1);
  Ra = scale * E;
  // The length is divided out only now, since the jitter and noise above depend on it.
  if (m > 0.0) measuredDirection /= m;
  ApplyGravityCorrection();
  ta = t;
  return 0;
}

}  // namespace cormedia::Stabilizer
