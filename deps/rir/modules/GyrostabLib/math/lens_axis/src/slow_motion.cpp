/*
 * Finds the picture rotation of a clip from the direction of gravity in the first lens's frame.
 * DownInLens supplies both that direction, which decides whether an angle can be given at all, and
 * the gravity rotation, which is then combined with the lens rotation and split into plane angles.
 * The text form only parses and hands over to the parameter form.
 */
#include "gyrostab/slow_motion.h"

#include <cmath>
#include <limits>

#include "gyrostab/gravity.h"
#include "gyrostab/lens_axis.h"
#include "gyrostab/offset/lens_offset.h"

namespace cor::Stabilizer {
namespace {

bool ParseLenses(const std::string& offset, LensCalibrationArray& lenses) {
  return ParseOffset(offset, lenses) == 0 && lenses.count >= 1;
}

// D of the first lens, with the gravity rotation g.
Eigen::Vector3d DownInLens(const std::vector<GyroSample>& samples, const LensCalibration& lens, int gyroType,
                           Eigen::Quaterniond& g) {
  EstimateGravityRotation(g, samples, gyroType, false);
  const Eigen::Vector3d down = RotateByQuaternion(g, Eigen::Vector3d(0.0, 0.0, -1.0));
  return RotateByQuaternion(Eigen::Quaterniond(lens.rotation), down);
}

}  // namespace

double ResolveSlowMotionRotation(const std::vector<GyroSample>& samples, const std::string& offset, int gyroType,
                                 double threshold) {
  LensCalibrationArray lenses;
  if (!ParseLenses(offset, lenses)) return std::numeric_limits<double>::infinity();
  return ResolveSlowMotionRotationFromParams(samples, lenses, gyroType, threshold);
}

double ResolveSlowMotionRotationFromParams(const std::vector<GyroSample>& samples, const LensCalibrationArray& lenses,
                                           int gyroType, double threshold) {
  if (lenses.count < 1) return std::numeric_limits<double>::infinity();
  Eigen::Quaterniond g;
  const Eigen::Vector3d d = DownInLens(samples, lenses[0], gyroType, g);
  // Close to the axis gravity has hardly any direction within the picture. With threshold 0.8, a z
  // of 0.79 still gives an angle and 0.81 gives infinity.
  if (std::abs(d[2]) > threshold) return std::numeric_limits<double>::infinity();
  Eigen::Quaterniond qL(lenses[0].rotation);
  // When the lens rotation is itself about z, this half turn moves the result by pi compared with
  // a single lens.
  if (lenses.count > 1) qL = qL * Eigen::Quaterniond(0.0, 0.0, 0.0, 1.0);
  Eigen::Vector3d a;
  QuaternionToPlaneAngles(a, qL * g);
  // Undoes the folding in MatrixToPlaneAngles, so the result is pi minus the unfolded first angle:
  // -0.5 gives 0.5 + pi, and 0.5 gives pi - 0.5.
  return (a[1] < 0 || a[1] > M_PI) ? a[0] + M_PI : a[0];
}

Eigen::Vector3d& GravityInLensFrame(Eigen::Vector3d& out, const std::vector<GyroSample>& samples,
                                    const std::string& offset, int gyroType) {
  LensCalibrationArray lenses;
  if (!ParseLenses(offset, lenses)) {
    out = Eigen::Vector3d::Zero();
    return out;
  }
  Eigen::Quaterniond g;
  out = DownInLens(samples, lenses[0], gyroType, g);
  return out;
}

}  // namespace cor::Stabilizer

namespace cor {

Eigen::Vector3d& QuaternionToPlaneAngles(Eigen::Vector3d& out, const Eigen::Quaterniond& q) {
  MatrixToPlaneAngles(out, q.toRotationMatrix(), false, false, false);
  return out;
}

void MatrixToPlaneAngles(Eigen::Vector3d& out, const Eigen::Matrix3d& m, bool wrapFirst, bool wrapSecond,
                         bool wrapThird) {
  // Splits m into Rz(out[0]) * Rx(out[1]) * Rz(out[2]). Folding a1 into [-pi, 0] keeps out[0] in
  // [0, pi], and the sign of the second angle records which half it came from.
  double a1 = std::atan2(m(0, 2), m(1, 2));
  const double rho = std::atan2(std::sqrt(m(0, 2) * m(0, 2) + m(1, 2) * m(1, 2)), m(2, 2));
  double a2 = rho;
  if (a1 > 0) {
    a1 -= M_PI;
    a2 = -rho;
  }
  // Taken after the folding, so that the third angle matches the folded first one.
  const double c = std::cos(a1), s = std::sin(a1);
  const double a3 = std::atan2(c * m(0, 1) - s * m(1, 1), c * m(0, 0) - s * m(1, 0));
  out = {-a1, -a2, -a3};
  const bool wrap[3] = {wrapFirst, wrapSecond, wrapThird};
  for (int i = 0; i < 3; ++i)
    if (wrap[i] && out[i] < 0) out[i] += 2 * M_PI;
}

}  // namespace cor
