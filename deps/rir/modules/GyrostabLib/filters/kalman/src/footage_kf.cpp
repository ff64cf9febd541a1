/*
 * Smooths raw camera orientations one call at a time and returns the view rotation for the
 * requested stabType. The orientation filter conjugates its input, runs Step to update a per-frame
 * rate and the orientation predicted with it, then maps the smoothed orientation to a view. The
 * direction filter smooths just the centre direction as the camera sees it, through
 * SpherePositionEKFilter, and builds a view along the result. Both carry state between calls, so
 * frames must arrive in order. Types 0 and -1 still advance the orientation filter but leave the
 * direction filter untouched.
 */
#include "gyrostab/kalman/footage_kf.h"

#include <cmath>

#include "gyrostab/orientation.h"
#include "gyrostab/view_direction.h"

namespace cor {

namespace {

constexpr double kPi = 3.141592653589793;
const Eigen::Quaterniond kHalfTurnZ(0.0, 0.0, 0.0, 1.0);  // w, x, y, z

Eigen::Matrix3d ScaledIdentity(double s) { return s * Eigen::Matrix3d::Identity(); }

// q and -q are the same rotation. Taking the sign nearer ref keeps the difference on the short way
// round; otherwise two almost equal orientations could give a half angle near pi.
Eigen::Quaterniond AlignedWith(const Eigen::Quaterniond& m, const Eigen::Quaterniond& ref) {
  return m.coeffs().dot(ref.coeffs()) < 0 ? Eigen::Quaterniond(-m.coeffs()) : m;
}

Eigen::Quaterniond AzimuthElevationQuaternion(const Eigen::Vector3d& v, int withElevation) {
  Eigen::Matrix3d m;
  AzimuthElevationMatrix(m, v, withElevation);
  return Eigen::Quaterniond(m);
}

}  // namespace

Eigen::Vector3d HalfAngleVectorFromQuaternion(const Eigen::Quaterniond& q) {
  // acos(w) is half the turn: 90 degrees about z has w = 0.7071 and gives (0, 0, 0.785). If
  // rounding puts w above 1, acos yields NaN, the test below is false and the result is zero.
  const double a = std::acos(q.w());
  const double s = std::sin(a);
  if (s > 0) return a * q.vec() / s;
  return Eigen::Vector3d::Zero();
}

Eigen::Quaterniond QuaternionFromHalfAngleVector(const Eigen::Vector3d& h) {
  // The norm is already the half angle, so it goes into sin and cos without halving; the guard
  // avoids 0 / 0.
  const double n = h.norm();
  if (n > 0) {
    const Eigen::Vector3d v = std::sin(n) * h / n;
    return Eigen::Quaterniond(std::cos(n), v.x(), v.y(), v.z());
  }
  return Eigen::Quaterniond::Identity();
}

FootageFilterBase_KF::FootageFilterBase_KF() : boundary(std::make_shared<StereoscopicProjectBoundry>()) {}

bool FootageFilterBase_KF::SetRenderParameters(double r, double d, double fovDegrees, double width,
                                               double aspect) {
  const double e = Stabilizer::CalcRenderFovAdjust(d, fovDegrees * kPi / 180, r);
  // r must not be zero. The aspect is height over width: 1920 * 0.5625 = 1080.
  return boundary->SetView(Eigen::Vector4d(d / r, e, width, width * aspect));
}

bool FootageFilterBase_KF::SetRenderFovAdjust(double r, double d, double fovDegrees, double aspect) {
  return SetRenderParameters(r, d, fovDegrees, 1920, aspect);
}

std::shared_ptr<FootageFilterBase_KF> CreateFootageKfFilter(int code) {
  switch (code) {
    case 0:
      return std::make_shared<FootageMotionFilter>();
    case 1:
      return std::make_shared<FootageOrientFilter_KF>();
    default:
      return nullptr;
  }
}

// ---- Orientation filter ----

FootageOrientFilter_KF::FootageOrientFilter_KF() {
  orientNoiseExponent = 0.1;
  // Fills the covariance and noise matrices, which have no initialisers in the class.
  Reset();
}

void FootageOrientFilter_KF::Reset() {
  orientCovariance.setIdentity();
  orientMeasurementNoise = ScaledIdentity(0.1);
  orientProcessNoise = ScaledIdentity(0.1 * std::pow(10.0, -1.5));
  orientation.setIdentity();
  rateCovariance.setIdentity();
  rateMeasurementNoise = ScaledIdentity(0.1);
  rateProcessNoise = ScaledIdentity(0.1 * std::pow(10.0, -1.5));
  rate.setZero();
  // previousMeasurement can keep its old value: MeasureIncrement ignores it until the next
  // correction has stored a new one.
  initialised = false;
  smoothedIncrement.setZero();
}

void FootageOrientFilter_KF::SetSmoothFactor(double a, double b) {
  orientProcessNoise = ScaledIdentity(0.1 * std::pow(10.0, -a));
  orientMeasurementNoise = ScaledIdentity(0.1);
  // A larger exponent makes the rate steadier and slower to follow: b = 2 gives a process noise of
  // 0.001.
  rateProcessNoise = ScaledIdentity(0.1 * std::pow(10.0, -b));
  rateMeasurementNoise = ScaledIdentity(0.1);
}

Eigen::Vector3d FootageOrientFilter_KF::MeasureIncrement(const Eigen::Quaterniond& m) const {
  if (!initialised) return Eigen::Vector3d::Zero();
  // The increment stands on the left of the previous measurement, the same side on which
  // PredictOrientation applies the rate.
  return HalfAngleVectorFromQuaternion(AlignedWith(m, previousMeasurement) * previousMeasurement.conjugate());
}

void FootageOrientFilter_KF::UpdateRate(const Eigen::Vector3d& z) {
  const Eigen::Vector3d y = z - rate;
  // rateBlend also scales the measurement noise. On the first frame after Reset the covariance is
  // 1.0032 and S is 1.0582, so the gain is about 0.95.
  const Eigen::Matrix3d S = rateCovariance + rateBlend * rateMeasurementNoise;
  const Eigen::Matrix3d K = rateCovariance * S.inverse();
  rate += K * y;
  rateCovariance = (Eigen::Matrix3d::Identity() - K) * rateCovariance;
}

void FootageOrientFilter_KF::PredictOrientation() {
  // The rate is a half-angle vector per frame, not per second, so no time step enters.
  const Eigen::Quaterniond g = QuaternionFromHalfAngleVector(rate);
  orientation = g * orientation;
  const Eigen::Matrix3d G = g.toRotationMatrix();
  // This process noise was chosen by the preceding correction, so a large residual loosens the
  // filter from the next frame on.
  orientCovariance = G * orientCovariance * G.transpose() + orientProcessNoise;
}

void FootageOrientFilter_KF::CorrectOrientation(const Eigen::Quaterniond& m) {
  // The first measurement is adopted whole, replacing the prediction made from identity.
  if (!initialised) {
    orientation = m;
    initialised = true;
    previousMeasurement = m;
    return;
  }
  const Eigen::Quaterniond aligned = AlignedWith(m, orientation);
  const Eigen::Vector3d y = HalfAngleVectorFromQuaternion(aligned * orientation.conjugate());
  // Inside the dead zone the exponent 100 leaves practically no process noise, so the gain decays
  // and small shake is suppressed. Outside it, 0.1 gives a noise of about 0.079 and the filter
  // follows the camera.
  const double k = y.norm() < deadZone ? 100.0 : orientNoiseExponent;
  orientProcessNoise = ScaledIdentity(0.1 * std::pow(10.0, -k));
  const Eigen::Matrix3d S = orientCovariance + orientMeasurementScale * orientMeasurementNoise;
  const Eigen::Matrix3d K = orientCovariance * S.inverse();
  const Eigen::Quaterniond g = QuaternionFromHalfAngleVector(K * y);
  orientation = g * orientation;
  // Repeated products drift from unit length, which would upset the acos in later residuals.
  if (orientation.squaredNorm() > 0) orientation.coeffs() /= orientation.norm();
  orientCovariance = (Eigen::Matrix3d::Identity() - K) * orientCovariance;
  const Eigen::Matrix3d G = g.toRotationMatrix();
  orientCovariance = G * orientCovariance * G.transpose();
  previousMeasurement = aligned;
}

Eigen::Quaterniond FootageOrientFilter_KF::Step(const Eigen::Quaterniond& m) {
  // Must come before CorrectOrientation, which overwrites previousMeasurement.
  const Eigen::Vector3d r = MeasureIncrement(m);
  // smoothedIncrement holds the last filtered rate here: with 0.02 stored and 0.04 measured, the
  // blend is 0.45 * 0.02 + 0.55 * 0.04 = 0.031.
  smoothedIncrement = (1 - rateBlend) * smoothedIncrement + rateBlend * r;
  rateCovariance += rateProcessNoise;
  UpdateRate(smoothedIncrement);
  smoothedIncrement = rate;
  PredictOrientation();
  CorrectOrientation(m);
  return orientation;
}

Eigen::Quaterniond FootageOrientFilter_KF::CenterView(const Eigen::Quaterniond& f) const {
  const Eigen::Quaterniond& s = f;
  const Eigen::Vector3d c = f * centerViewPort;
  // The square root is never negative, so the elevation stays within 90 degrees either way.
  const double elev = std::atan2(c.z(), std::sqrt(c.x() * c.x() + c.y() * c.y()));
  const Eigen::Quaterniond d = AzimuthElevationQuaternion(c, 1);
  const Eigen::Quaterniond A = (d * centerViewPort).dot(c) < 0 ? kHalfTurnZ : Eigen::Quaterniond::Identity();
  if (std::abs(elev) > poleLimit) {
    const double t = (kPi / 2 - std::abs(elev)) / (kPi / 2 - poleLimit);
    const Eigen::Quaterniond e = s * (d * A).conjugate();
    return e.slerp(t, Eigen::Quaterniond::Identity()) * s;
  }
  return d;
}

Eigen::Quaterniond& FootageOrientFilter_KF::FilterQuaternion(Eigen::Quaterniond& out, const Eigen::Quaterniond& q,
                                                             int stabType) {
  const Eigen::Quaterniond m = q.conjugate();
  // Read again on each call, so a changed view or lens setting acts on the next frame; a value
  // written to deadZone by hand does not last.
  deadZone = boundary->MaxDeviation();
  const Eigen::Quaterniond f = Step(m);
  switch (stabType) {
    case 4:
      out = f * boundary->correction * kHalfTurnZ;
      break;
    case 1:
    case 2:
    case 5: {
      // Type 5 follows the camera's z axis, types 1 and 2 its x axis; type 1 also drops the
      // elevation.
      const Eigen::Vector3d a = stabType == 5 ? Eigen::Vector3d(0, 0, 1) : Eigen::Vector3d(1, 0, 0);
      out = AzimuthElevationQuaternion(f * a, stabType != 1 ? 1 : 0);
      break;
    }
    case 3:
      out = CenterView(f);
      break;
    case -1:
      out = m;
      break;
    case 0:
      out.setIdentity();
      break;
    default:
      out = f;
  }
  return out;
}

Eigen::Matrix3d& FootageOrientFilter_KF::FilterRotationMatrix(Eigen::Matrix3d& out, const Eigen::Matrix3d& M,
                                                              int stabType) {
  Eigen::Quaterniond r;
  FilterQuaternion(r, Eigen::Quaterniond(M), stabType);
  out = r.toRotationMatrix();
  return out;
}

// ---- Direction filter ----

FootageMotionFilter::FootageMotionFilter() : positionFilter(std::make_shared<SpherePositionEKFilter>()) {}

void FootageMotionFilter::SetSmoothFactor(double p, double a) {
  // The factors are chosen so that b * c = 2^(p * a): p = 3 and a = 2 give b = 8, c = 8 and a
  // noise of diag(64, 64, 8).
  positionFilter->SetNoise(0.05, std::pow(2.0, p), std::pow(2.0, p * a) / std::pow(2.0, p));
}

Eigen::Vector3d FootageMotionFilter::FilterDirection(Eigen::Vector3d v, int stabType) {
  // Flattened before filtering, so elevation never enters the filter state for these types.
  if (stabType == 1 || stabType == 7) v.z() = 0;
  if (v.squaredNorm() > 0) {
    Eigen::Vector3d w;
    return positionFilter->Filter(w, v);
  }
  // Looking straight up or down leaves no level direction: keep the filtered
  // one, or before any the centre direction itself.
  if (positionFilter->initialised) return positionFilter->rotation * positionFilter->anchor;
  return centerViewPort;
}

Eigen::Quaterniond& FootageMotionFilter::FilterQuaternion(Eigen::Quaterniond& out, const Eigen::Quaterniond& q,
                                                          int stabType) {
  Eigen::Matrix3d m;
  FilterRotationMatrix(m, q.toRotationMatrix(), stabType);
  out = Eigen::Quaterniond(m);
  // Taken straight from q, since the round trip through a matrix may flip the quaternion's sign.
  if (stabType == -1) out = q.conjugate();
  if (stabType == 0) out.setIdentity();
  return out;
}

Eigen::Matrix3d& FootageMotionFilter::FilterRotationMatrix(Eigen::Matrix3d& out, const Eigen::Matrix3d& M,
                                                           int stabType) {
  if (stabType == 0) {
    out.setIdentity();
    return out;
  }
  if (stabType == -1) {
    out = M.transpose();
    return out;
  }
  // The choice is stored, so a later call with type 3 or 4 uses whichever centre was set last,
  // here or by SetCenterViewPort.
  if (stabType >= 5 && stabType <= 7)
    centerViewPort = Eigen::Vector3d(0, 0, 1);
  else if (stabType == 1 || stabType == 2)
    centerViewPort = Eigen::Vector3d(1, 0, 0);
  const Eigen::Vector3d w = FilterDirection(M.transpose() * centerViewPort, stabType);
  AzimuthElevationMatrix(out, w, stabType);
  return out;
}

}  // namespace cor
