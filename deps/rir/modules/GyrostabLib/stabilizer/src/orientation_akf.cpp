/*
 * Estimates orientation with a Kalman filter that predicts from gyroscope rates and corrects with
 * gravity and, if supplied, a heading vector. R takes world vectors into the body frame.
 * ProcessSample first moves R, the covariance P and the smoothed gravity gs to the sample's time,
 * then compares the expected gravity direction with the measured one and turns them by the
 * correction. The first gravity sample after a reset sets R directly, and prediction starts only
 * after that. The state can be copied to and from a flat byte image.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include <Eigen/Geometry>
#include <Eigen/SVD>

#include "gyrostab/gyro_filter.h"
#include "gyrostab/orientation.h"

namespace cor {
namespace Stabilizer {
namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

// Length as sqrt(z^2 + (x^2 + y^2)).
double Length(const Eigen::Vector3d& v) {
  return std::sqrt(v.z() * v.z() + (v.x() * v.x() + v.y() * v.y()));
}

void Normalize(Eigen::Vector3d& v) {
  // A zero vector is left as it is, which avoids a division by zero.
  const double s = v.z() * v.z() + (v.x() * v.x() + v.y() * v.y());
  if (s > 0.0) v /= std::sqrt(s);
}

// Angle times axis of the shortest rotation taking p onto z.
Eigen::Vector3d ShortestTurn(const Eigen::Vector3d& p, const Eigen::Vector3d& z) {
  const Eigen::Quaterniond q = Eigen::Quaterniond::FromTwoVectors(p, z);
  const double s = q.vec().norm();
  if (s == 0.0) return Eigen::Vector3d::Zero();
  // Using |w| together with the axis flip below picks the shorter of the two equal quaternions q
  // and -q. For a quarter turn s and w are both 0.707, atan2 gives 45 degrees and the result is
  // 90.
  const double angle = 2.0 * std::atan2(s, std::fabs(q.w()));
  Eigen::Vector3d axis = q.vec() / s;
  if (q.w() < 0.0) axis = -axis;
  return angle > 0.0 ? Eigen::Vector3d(angle * axis) : Eigen::Vector3d::Zero();
}

// Every member of the state image, in one order for saving, loading and sizing.
template <class Self, class F>
void VisitState(Self& s, F&& f) {
  f(s.initialised), f(s.rangeLimitA), f(s.rangeLimitB), f(s.gravityReference),
      f(s.headingReference), f(s.R), f(s.lastRate), f(s.timeScale), f(s.E), f(s.stepRotation),
      f(s.P), f(s.Q), f(s.Ra), f(s.Rh), f(s.J), f(s.K), f(s.innovation), f(s.measuredDirection),
      f(s.predictedDirection), f(s.correction), f(s.gyroBias), f(s.accelBias), f(s.previousRate),
      f(s.intervalStarted), f(s.intervalSettled), f(s.averageInterval), f(s.ta), f(s.tg),
      f(s.th), f(s.previousMagnitude), f(s.magnitudeJitter), f(s.magnitudeExcess),
      f(s.intervalCount), f(s.gs), f(s.alpha), f(s.tau), f(s.stillThreshold), f(s.stillCount);
}

template <class T>
std::size_t ByteSize(const T& v) {
  if constexpr (std::is_arithmetic_v<T>)
    return sizeof(T);
  else
    return sizeof(typename T::Scalar) * static_cast<std::size_t>(v.size());
}
template <class T>
const void* Bytes(const T& v) {
  if constexpr (std::is_arithmetic_v<T>)
    return &v;
  else
    return v.data();
}
template <class T>
void* Bytes(T& v) {
  if constexpr (std::is_arithmetic_v<T>)
    return &v;
  else
    return v.data();
}

}  // namespace

void IGyroFilterBase::Reset() {
  initialised = false;
  R.setIdentity();
}

int IGyroFilterBase::PredictOrientation(double x, Eigen::Matrix3d& out) const {
  Eigen::Matrix3d step;
  // The sign is negative because R maps world to body: when the body turns one way, world vectors
  // seen from it turn the other way. Only out is written; the filter's state stays.
  RotationVectorToMatrix(-lastRate * x, step);
  out = step * R;
  return 0;
}

bool IGyroFilterBase::WithinRangeA(const Eigen::Vector3d& v) const {
  return std::fabs(v.x()) < rangeLimitA && std::fabs(v.y()) < rangeLimitA &&
         std::fabs(v.z()) < rangeLimitA;
}

bool IGyroFilterBase::WithinRangeB(const Eigen::Vector3d& v) const {
  return std::fabs(v.x()) < rangeLimitB && std::fabs(v.y()) < rangeLimitB &&
         std::fabs(v.z()) < rangeLimitB;
}

OrientationAKF::OrientationAKF() : OrientationAKF(AKFParameters{}) {}

OrientationAKF::OrientationAKF(const AKFParameters& parameters) : parameters_(parameters) {
  stillThreshold = parameters.stillThreshold;
  // The qualified name makes plain that this class's own Reset runs, as virtual dispatch in a
  // constructor goes no further down.
  OrientationAKF::Reset();
}

void OrientationAKF::Reset() {
  initialised = false;
  intervalStarted = false;
  averageInterval = 0.0;
  ta = tg = th = 0.0;
  magnitudeJitter = magnitudeExcess = 0.0;
  R.setIdentity();
  stepRotation.setIdentity();
  P = E;
  Q = E;
  Rh = 0.0625 * E;
  Ra = 5.0 * E;
  J.setZero();
  K.setZero();
  innovation.setZero();
  measuredDirection.setZero();
  predictedDirection.setZero();
  correction.setZero();
  gyroBias.setZero();
  accelBias.setZero();
  gs.setZero();
}

// Reset clears ta and the gravity update sets it, so this turns true with the first gravity sample
// whose time is not zero.
bool OrientationAKF::IsReady() const { return ta != 0.0; }

// With a mean interval of 0.005 the tolerance is 0.003. The tiny constant keeps it above zero
// before an interval is known.
double OrientationAKF::GetTimeTolerance() const { return 0.6 * averageInterval + 1e-13; }

void OrientationAKF::Configure(const Eigen::Matrix3d& processNoise, double /*unused*/,
                               const Eigen::Vector3d& bg, const Eigen::Vector3d& ba) {
  // Must come first, since Reset would overwrite the biases and Q. A singular noise matrix is
  // ignored and Q keeps its reset value.
  Reset();
  gyroBias = bg;
  accelBias = ba;
  if (std::fabs(processNoise.determinant()) > 0.0) Q = processNoise;
}

int OrientationAKF::ProcessSample(const GyroSample& s) {
  const Eigen::Vector3d& w = s.gyro;
  const double t = s.timestamp;
  if (!parameters_.fillGaps) {
    // One prediction and one update, however long the gap.
    PredictWithRate(w, t);
    CorrectWithGravity(s.accel, t);
    previousRate = w;
    return 0;
  }
  if (initialised) {
    // Each prediction moves tg, so the interpolation needs its own copy of the starting time.
    const double tp = tg;
    const double D = t - tp;
    // Long gaps are not filled: the final step then does not propagate.
    if (std::fabs(D) > 0.005 && std::fabs(D) <= kMaxFilledGap) {
      // Fills the gap in steps of 0.002 with rates interpolated between the two samples. From
      // 1.000 to 1.010 it predicts at about 1.000, 1.002 and so on to 1.008, and the call after
      // the loops covers the rest. The second loop does the same for the backward pass.
      double d = tp;
      if (D > 0) {
        while (d < t) {
          const double e = (d - tp) / D;
          PredictWithRate(e * w + (1.0 - e) * previousRate, d);
          d += 0.002;
        }
      } else {
        while (d > t) {
          const double e = (d - tp) / D;
          PredictWithRate(e * w + (1.0 - e) * previousRate, d);
          d -= 0.002;
        }
      }
    }
    PredictWithRate(w, t);
  }
  CorrectWithGravity(s.accel, t);
  previousRate = w;
  return 0;
}

void OrientationAKF::UpdateSampleInterval(double dt) {
  // A mean of zero, as after two equal times, starts over with the next interval.
  if (!intervalStarted || averageInterval <= 0.0) {
    averageInterval = std::fabs(dt);
    intervalCount = 1;
    intervalStarted = true;
    return;
  }
  // A slow running mean: at 0.005, one interval of 0.025 moves it only to 0.006. The absolute
  // value lets the backward pass feed it as well.
  averageInterval = 0.95 * averageInterval + 0.050000000000000044 * std::fabs(dt);
  // The count is tested before it grows, so this first turns true on the 11th interval.
  intervalSettled = intervalCount > 9;
  ++intervalCount;
}

int OrientationAKF::PredictWithRate(const Eigen::Vector3d& w, double t) {
  const Eigen::Vector3d wc = w - gyroBias;
  if (initialised) {
    const double dt = (t - tg) * timeScale;
    UpdateSampleInterval(dt);
    // A step of half a second or more (or not a number) is not propagated.
    if (std::fabs(dt) < 0.5) {
      bool fromRate = true;
      if (std::fabs(w.x()) > stillThreshold || std::fabs(w.y()) > stillThreshold ||
          std::fabs(w.z()) > stillThreshold) {
        stillCount = 0;
      } else {
        ++stillCount;
        // After enough still samples in a row the rate is treated as noise and F stays the
        // identity. R then holds, while P below still grows.
        if (stillCount >= parameters_.stillSamples) fromRate = false;
      }
      Eigen::Matrix3d F = Eigen::Matrix3d::Identity();
      if (fromRate) {
        // Either way the step uses the rate from the later end of the interval: the new sample
        // going forward, the previous one going backward.
        const Eigen::Vector3d v = dt >= 0.0 ? wc : lastRate;
        const Eigen::Vector3d phi = -v * dt;
        if (!std::isnan(phi.norm())) RotationVectorToMatrix(phi, F);
      }
      stepRotation = F;
      R = F * R;
      // The smoothed gravity lives in the body frame, so it must turn with R.
      gs = F * gs;
      P = F * P * F.transpose() + dt * dt * Q;
    }
  }
  // Updated even when the step was skipped, so that the next interval starts here and not before
  // the gap.
  tg = t;
  lastRate = wc;
  return 0;
}

void OrientationAKF::AdaptAccelNoise(double m) {
  magnitudeJitter = 0.15 * magnitudeJitter + 0.85 * std::fabs(m - previousMagnitude);
  previousMagnitude = m;
  // Zero at length 1 and growing on either side: m = 1.2 gives x = 2. With no jitter and no
  // earlier excess, the excess is 2 and the noise factor (2.5 + 2) squared, or 20.25, against 6.25
  // at rest. The limit of 30 also catches the infinity from m = 0.
  double x = 60.0 * std::fabs(1.0 / m + m - 2.0);
  if (x > 30.0) x = 30.0;
  magnitudeExcess = 0.5 * x * x + 0.5 * magnitudeExcess;
  double b = (magnitudeJitter / 0.2) * 6.0 + 2.5;
  if (b > 8.5) b = 8.5;
  Ra = (b + magnitudeExcess) * (b + magnitudeExcess) * E;
}

Eigen::Vector3d OrientationAKF::GravityInnovation(const Eigen::Matrix3d& m) const {
  return ShortestTurn(m * gravityReference, measuredDirection);
}

Eigen::Vector3d OrientationAKF::HeadingInnovation(const Eigen::Matrix3d& m) const {
  return ShortestTurn(m * headingReference, measuredDirection);
}

template <class Measure>
Eigen::Matrix3d OrientationAKF::KalmanStep(Measure measure, const Eigen::Matrix3d& noise) {
  // Computes the gain and updates P but leaves R alone; the caller must apply the returned
  // rotation.
  innovation = measure(R);
  for (int i = 0; i < 3; ++i) {
    Eigen::Matrix3d d;
    RotationVectorToMatrix(1e-7 * Eigen::Vector3d::Unit(i), d);
    // Numeric derivative: R is turned by 1e-7 about one axis and the change in the innovation is
    // scaled back up. The difference is taken as before minus after because a turn in the right
    // direction shrinks the innovation.
    J.col(i) = (innovation - measure(d * R)) * 1e7;
  }
  const Eigen::Matrix3d S = J * P * J.transpose() + noise;
  Eigen::JacobiSVD<Eigen::Matrix3d> svd(S, Eigen::ComputeFullU | Eigen::ComputeFullV);
  // The added epsilon keeps a zero singular value from causing a division by zero.
  const Eigen::Vector3d inv = (svd.singularValues().array() + kEps).inverse();
  const Eigen::Matrix3d Sp = svd.matrixV() * inv.asDiagonal() * svd.matrixU().transpose();
  K = P * J.transpose() * Sp;
  P = (E - K * J) * P;
  correction = K * innovation;
  Eigen::Matrix3d C;
  RotationVectorToMatrix(correction, C);
  return C;
}

int OrientationAKF::CorrectWithGravity(const Eigen::Vector3d& a, double t) {
  Eigen::Vector3d z = a - accelBias;
  if (initialised) {
    const double c = std::fabs(t - ta);
    const double a1 = 1.0 - c / (c + tau);
    alpha = a1 >= 0.6 ? a1 : 0.6;
    // Limits the weight of the old value while few intervals are known: 0.5 after one and 0.75
    // after three. Early samples thus count much as in a plain average.
    const double omega = 1.0 - 1.0 / (static_cast<double>(intervalCount) + 1.0);
    const double e = alpha < omega ? alpha : omega;
    if (Length(gs) < 0.3) Normalize(gs);
    gs = e * gs + (1.0 - e) * z;
    z = gs;
    // Needs the length before Normalize sets it to 1.
    AdaptAccelNoise(Length(z));
    Normalize(z);
    measuredDirection = z;
    ApplyGravityCorrection();
    ta = t;
  } else {
    if (Length(gs) < 0.001)
      gs = z;
    else
      gs = (1.0 - alpha) * z + alpha * gs;
    Eigen::Vector3d g = gs;
    Normalize(g);
    // Gravity fixes only the tilt, so the heading at the start is whatever this shortest rotation
    // gives.
    RotationBetweenVectors(gravityReference, g, R);
    initialised = true;
    ta = t;
    tg = t;
  }
  return 0;
}

void OrientationAKF::ApplyGravityCorrection() {
  predictedDirection = R * gravityReference;
  Eigen::Matrix3d C = KalmanStep([this](const Eigen::Matrix3d& m) { return GravityInnovation(m); }, Ra);
  // After a long still period the correction is dropped, so R and gs no longer follow
  // accelerometer noise. The P update inside KalmanStep has already taken place.
  if (stillCount > 2000) C.setIdentity();
  R = C * R;
  gs = C * gs;
  P = C * P * C.transpose();
  stepRotation.setIdentity();
}

int OrientationAKF::CorrectWithHeading(const Eigen::Vector3d& v, double t) {
  Eigen::Vector3d z = v;
  Normalize(z);
  const Eigen::Vector3d u = R.col(2);
  Eigen::Vector3d zu = z.cross(u);
  Normalize(zu);
  // Keeps only the part of the heading at right angles to the vertical u. For u = (0, 0, 1) and z
  // = (0.6, 0, 0.8) the result is (1, 0, 0), so a tilted reading does not pull on the tilt.
  z = u.cross(zu);
  Normalize(z);
  // The first heading after a reset only records its time; corrections begin with the second.
  if (th != 0.0) {
    measuredDirection = z;
    predictedDirection = R * headingReference;
    const Eigen::Matrix3d C =
        KalmanStep([this](const Eigen::Matrix3d& m) { return HeadingInnovation(m); }, Rh);
    R = C * R;
    P = C * P * C.transpose();
    stepRotation.setIdentity();
  }
  th = t;
  return 0;
}

int OrientationAKF::GetStateSize() const {
  std::size_t n = 0;
  VisitState(*this, [&n](const auto& v) { n += ByteSize(v); });
  return static_cast<int>(n);
}

// On success the caller owns a malloc block and must release it with free. If allocation fails,
// the pointer is null and the size 0.
int OrientationAKF::SaveState(void** out) const {
  const int size = GetStateSize();
  auto* p = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size)));
  if (!p) {
    *out = nullptr;
    return 0;
  }
  std::size_t at = 0;
  VisitState(*this, [&](const auto& v) {
    std::memcpy(p + at, Bytes(v), ByteSize(v));
    at += ByteSize(v);
  });
  *out = p;
  return size;
}

// No length is passed, so the buffer must hold at least GetStateSize() bytes in the layout
// SaveState wrote.
int OrientationAKF::LoadState(const void* buffer) {
  const auto* p = static_cast<const unsigned char*>(buffer);
  std::size_t at = 0;
  VisitState(*this, [&](auto& v) {
    std::memcpy(Bytes(v), p + at, ByteSize(v));
    at += ByteSize(v);
  });
  return static_cast<int>(at);
}

// Apart from the null case, the same filter type is returned whatever the kind, so callers must be
// ready for null but not for other types.
std::shared_ptr<IGyroFilterBase> CreateGyroFilter(int kind, int mode) {
  if (mode == 1 && kind >= COR_MAHONY_FILTER && kind <= COR_MIXED_FILTER) return nullptr;
  return std::make_shared<OrientationAKF>();
}

}  // namespace Stabilizer
}  // namespace cor
