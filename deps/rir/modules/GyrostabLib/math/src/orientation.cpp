/*
 * Builds rotations from directions, up vectors, angles and rotation vectors, and converts between
 * matrix, quaternion and rotation vector. LookAtMatrix and its levelled and fallback variants
 * place the negated direction in the first column, a side vector in the second and the corrected
 * up in the third. They differ in whether the direction is first made level and in what happens
 * when it is parallel to up. Much of the code leans on NormalizedOrSame, which passes a zero
 * vector through instead of dividing by zero, so degenerate input can give zero columns.
 */
#include "gyrostab/orientation.h"

#include <algorithm>
#include <cmath>

namespace cor {
namespace {

constexpr double kEpsilon = 2.220446049250313e-16;
constexpr double kPi = 3.141592653589793;

Eigen::Matrix3d FromColumns(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                            const Eigen::Vector3d& c) {
  Eigen::Matrix3d m;
  m.col(0) = a;
  m.col(1) = b;
  m.col(2) = c;
  return m;
}

Eigen::Matrix3d RotationZ(double a) {
  return Eigen::AngleAxisd(a, Eigen::Vector3d::UnitZ()).toRotationMatrix();
}

// The levelling step: removes the up component of d unless the elevation is kept.
Eigen::Vector3d LevelDirection(const Eigen::Vector3d& d, const Eigen::Vector3d& u,
                               int keepElevation) {
  // The elevation is kept, so only the length changes.
  if (keepElevation != 0) return NormalizedOrSame(d);
  // u must have unit length for this to remove the up part exactly. With u = (0, 0, 1), (1, 0, 1)
  // becomes (1, 0, 0). A direction parallel to u becomes the zero vector.
  return NormalizedOrSame(d - d.dot(u) * u / u.norm());
}

}  // namespace

Eigen::Vector3d NormalizedOrSame(const Eigen::Vector3d& v) {
  const double n2 = v.squaredNorm();
  // A vector so short that its squared length underflows to zero is also returned as it is.
  return n2 > 0.0 ? Eigen::Vector3d(v / std::sqrt(n2)) : v;
}

// Moves from a at t = 0 to b at t = 1 along the arc between them; both should have unit length. In
// single precision the angle is computed in float, while the final sum stays in double.
Eigen::Vector3d& SlerpUnitVector(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                 Eigen::Vector3d& out, double t, AnglePrecision precision) {
  const bool single = precision == AnglePrecision::kSingle;
  const double x = RoundTo(precision, a.dot(b));
  // The threshold as the precision sees it (0.9995 rounded to a float).
  const double threshold = RoundTo(precision, 0.9995);
  double w0 = 1.0 - t;
  double w1 = t;
  // Nearly parallel vectors keep the linear weights, since dividing by a tiny sine would magnify
  // rounding errors.
  if (!(x > threshold)) {
    const double s = single ? double(std::sqrt(float(1.0f - float(x) * float(x)))) : std::sqrt(1.0 - x * x);
    // Written as a negated test so that it also catches a NaN, which the root yields if rounding
    // puts x just below -1.
    if (!(s > 1e-12)) {
      // Opposite vectors: no plane is defined, so turn a about an axis
      // perpendicular to it; t = 1 still lands on b.
      const Eigen::Vector3d p = a.unitOrthogonal() * a.norm();
      out = std::cos(t * kPi) * a + std::sin(t * kPi) * p;
      return out;
    }
    const double theta = single ? double(std::atan2(float(s), float(x))) : std::atan2(s, x);
    // For perpendicular vectors and t = 0.5, theta is 90 degrees and both weights are 0.7071.
    w0 = std::sin((1.0 - t) * theta) / s;
    w1 = std::sin(t * theta) / s;
  }
  w0 = RoundTo(precision, w0);
  w1 = RoundTo(precision, w1);
  out = w0 * a + w1 * b;
  return out;
}

// For d = (-1, 0, 0) and u = (0, 0, 1) the columns are x, y and z, so the result is the identity.
// u need not be perpendicular to d, because the third column is recomputed from the other two.
Eigen::Matrix3d& LookAtMatrix(Eigen::Matrix3d& out, const Eigen::Vector3d& d,
                              const Eigen::Vector3d& u) {
  const Eigen::Vector3d c = NormalizedOrSame(-d);
  Eigen::Vector3d s = u.cross(c);
  // With u parallel to d the cross product vanishes and gives no side vector, so up is tilted
  // slightly along x.
  if (s.norm() <= kEpsilon) s = (u + Eigen::Vector3d(1e-6, 0, 0)).cross(c);
  s = NormalizedOrSame(s);
  const Eigen::Vector3d t = NormalizedOrSame(c.cross(s));
  out = FromColumns(c, s, t);
  return out;
}

Eigen::Matrix3d& LookAtMatrixLevelled(Eigen::Matrix3d& out, const Eigen::Vector3d& d,
                                      const Eigen::Vector3d& u, int keepElevation) {
  return LookAtMatrix(out, LevelDirection(d, u, keepElevation), u);
}

// Unlike LookAtMatrix, replaces up as soon as it comes within the threshold of being parallel to
// d. The new up is perpendicular to both d and r, or f if r is itself nearly parallel to d. For
// unit vectors the threshold is the sine of the angle between them.
Eigen::Matrix3d& LookAtMatrixWithFallback(Eigen::Matrix3d& out, const Eigen::Vector3d& d,
                                          const Eigen::Vector3d& u, const Eigen::Vector3d& f,
                                          const Eigen::Vector3d& r, double threshold) {
  const Eigen::Vector3d c = NormalizedOrSame(-d);
  Eigen::Vector3d w = u;
  if (u.cross(c).norm() < threshold) {
    w = c.cross(r);
    if (w.norm() < threshold) w = f;
    w = NormalizedOrSame(w);
  }
  const Eigen::Vector3d s = NormalizedOrSame(w.cross(c));
  const Eigen::Vector3d t = NormalizedOrSame(c.cross(s));
  out = FromColumns(c, s, t);
  return out;
}

Eigen::Matrix3d& LookAtMatrixLevelledWithFallback(Eigen::Matrix3d& out,
                                                  const Eigen::Vector3d& d,
                                                  const Eigen::Vector3d& u,
                                                  const Eigen::Vector3d& f,
                                                  const Eigen::Vector3d& r, int keepElevation,
                                                  double threshold) {
  return LookAtMatrixWithFallback(out, LevelDirection(d, u, keepElevation), u, f, r,
                                  threshold);
}

// Puts the side vector in the third column and the up part in the second. For d = (-1, 0, 0) and u
// = (0, 0, 1) the columns are x, z and -y. There is no fallback, so u must not be parallel to d.
Eigen::Matrix3d& LookAtMatrixSideUp(Eigen::Matrix3d& out, const Eigen::Vector3d& d,
                                    const Eigen::Vector3d& u) {
  const Eigen::Vector3d c = NormalizedOrSame(-d);
  const Eigen::Vector3d s = NormalizedOrSame(c.cross(u));
  out = FromColumns(c, s.cross(c), s);
  return out;
}

// Writes the axes as rows, so the matrix takes vectors into the new frame rather than out of it.
// The negated direction is the last row, and out is the last parameter.
Eigen::Matrix3d& LookAtMatrixNudged(const Eigen::Vector3d& d, const Eigen::Vector3d& u,
                                    Eigen::Matrix3d& out) {
  const Eigen::Vector3d c = NormalizedOrSame(-d);
  Eigen::Vector3d s = c.cross(u);
  if (s.norm() <= kEpsilon) s = c.cross(u + Eigen::Vector3d(0.001, 0, 0));
  const Eigen::Vector3d r = s.cross(c);
  out.row(0) = NormalizedOrSame(r).transpose();
  out.row(1) = NormalizedOrSame(s).transpose();
  out.row(2) = c.transpose();
  return out;
}

void RotationVectorToMatrix(const Eigen::Vector3d& v, Eigen::Matrix3d& out) {
  const double theta = v.norm();
  // There is no axis to divide out at zero length; the negated test also sends a NaN length here.
  if (!(theta > 0.0)) {
    out.setIdentity();
    return;
  }
  const Eigen::Vector3d k = v / theta;
  Eigen::Matrix3d kx;
  SkewMatrix(k, kx);
  // Rodrigues' formula: the direction of v is the axis and its length the angle in radians. v =
  // (0, 0, pi/2) turns x into y.
  out = std::cos(theta) * Eigen::Matrix3d::Identity() + (1.0 - std::cos(theta)) * k * k.transpose() +
        std::sin(theta) * kx;
}

void RotationVectorToQuaternion(const Eigen::Vector3d& v, Eigen::Quaterniond& out) {
  const double theta = v.norm();
  if (!(theta > 0.0)) {
    out = Eigen::Quaterniond::Identity();
    return;
  }
  // A quaternion holds half the angle: v = (0, 0, pi) gives w = 0 and z = 1.
  const Eigen::Vector3d k = v / theta * std::sin(theta * 0.5);
  out = Eigen::Quaterniond(std::cos(theta * 0.5), k.x(), k.y(), k.z());
}

// Rows of the jacobian follow w, x, y, z and columns the components of v.
void RotationVectorToQuaternionJacobian(const Eigen::Vector3d& v, Eigen::Quaterniond& out,
                                        Eigen::Matrix<double, 4, 3>& jacobian) {
  RotationVectorToQuaternion(v, out);
  const double theta = v.norm();
  if (!(theta > 0.0)) {
    jacobian.setZero();
    // The limit as v goes to zero, where sin(theta / 2) / theta tends to 1/2; the general formula
    // would divide by zero.
    jacobian(1, 0) = jacobian(2, 1) = jacobian(3, 2) = 0.5;
    return;
  }
  const double s = std::sin(theta * 0.5);
  const double c = std::cos(theta * 0.5);
  const double t2 = theta * theta;
  const double t3 = t2 * theta;
  for (int j = 0; j < 3; ++j) {
    jacobian(0, j) = -s * v[j] / (2.0 * theta);
    for (int i = 0; i < 3; ++i) {
      // Derivative of v[i] * sin(theta / 2) / theta through theta; the diagonal gains the direct
      // term for v[i] itself.
      double d = c * v[i] * v[j] / (2.0 * t2) - s * v[i] * v[j] / t3;
      if (i == j) d += s / theta;
      jacobian(1 + i, j) = d;
    }
  }
}

// Expects a unit quaternion. If rounding puts w slightly outside -1 to 1, acos gives NaN and the
// negated test below returns the zero vector.
void QuaternionToRotationVector(const Eigen::Quaterniond& q, Eigen::Vector3d& out) {
  const double alpha = std::acos(q.w());
  const double s = std::sin(alpha);
  if (!(s > 0.0)) {
    out.setZero();
    return;
  }
  double theta = 2.0 * alpha;
  // Picks the shorter way round: w = -0.7071 gives 270 degrees, which becomes -90 about the same
  // axis.
  if (theta > kPi) theta -= 2.0 * kPi;
  out = q.vec() * (theta / s);
}

void RotationVectorsToQuaternions(std::vector<Eigen::Vector3d> vectors,
                                  std::vector<Eigen::Quaterniond>& out) {
  out.resize(vectors.size());
  for (std::size_t i = 0; i < vectors.size(); ++i) RotationVectorToQuaternion(vectors[i], out[i]);
}

// Multiplying the result by a vector w gives the cross product of v and w.
void SkewMatrix(const Eigen::Vector3d& v, Eigen::Matrix3d& out) {
  out << 0.0, -v.z(), v.y(),  //
      v.z(), 0.0, -v.x(),     //
      -v.y(), v.x(), 0.0;
}

void RotationBetweenVectors(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                            Eigen::Matrix3d& m) {
  m = Eigen::Quaterniond::FromTwoVectors(a, b).toRotationMatrix();
}

void RotateAboutZDegrees(double degrees, Eigen::Matrix3d& m) {
  const double a = std::fmod(degrees, 360.0) * kPi / 180.0;
  // Multiplying on the right turns about the z axis of m's own frame, not the outer one.
  m = m * RotationZ(a);
}

// Builds the rotation that sends -x to the heading of v, and with elevation to the direction of v
// itself. v = (-1, 0, 0) has azimuth pi and gives the identity. Only the azimuth depends on the
// precision.
Eigen::Matrix3d& AzimuthElevationMatrix(Eigen::Matrix3d& out, const Eigen::Vector3d& v,
                                        int withElevation, AnglePrecision precision) {
  // The zero vector stays zero (no direction): azimuth and elevation of 0.
  const Eigen::Vector3d n = NormalizedOrSame(v);
  const double azimuth = precision == AnglePrecision::kSingle
                             ? double(std::atan2(float(n.y()), float(n.x())))
                             : std::atan2(n.y(), n.x());
  out = RotationZ(azimuth - kPi);
  if (withElevation != 0) {
    // The clamp guards acos against a normalised z that rounding has pushed past 1.
    const double el = kPi / 2 - std::acos(std::clamp(n.z(), -1.0, 1.0));
    out = out * Eigen::AngleAxisd(el, Eigen::Vector3d::UnitY()).toRotationMatrix();
  }
  return out;
}

Eigen::Quaterniond& RotateAboutFrameX(Eigen::Quaterniond& out, const Eigen::Quaterniond& q,
                                      double angle, const Eigen::Quaterniond& f) {
  const Eigen::Quaterniond x(std::cos(angle / 2), std::sin(angle / 2), 0.0, 0.0);
  // f.conjugate() * x * f is the turn by angle, in radians, about the x axis carried through the
  // inverse of f. An angle of 0 leaves q unchanged for a unit f.
  out = q * f.conjugate() * x * f;
  return out;
}

// Turns m about its own z axis until its -x axis points along the heading of v. With m as identity
// and v = (0, 1, 0), h is 90 degrees and the turn is -90. The transpose serves as the inverse, so
// m must be a rotation.
void AlignHeadingAboutZ(const Eigen::Matrix3d& m, const Eigen::Vector3d& v,
                        Eigen::Matrix3d& out) {
  const Eigen::Vector3d u = m.transpose() * v;
  double h = std::atan2(u.y(), u.x());
  if (h < 0.0) h += 2.0 * kPi;
  out = m * RotationZ(h - kPi);
}

}  // namespace cor
