// Rotation of the lens angles in a lens offset text, and the conversion
// between the three offset angles of a lens and a quaternion.
#pragma once

#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace cor {

// out = Y(y + 90 deg) * Z(x) * X(z) * q for angles (x, y, z) in degrees.
Eigen::Quaterniond& OffsetAnglesToQuaternion(Eigen::Quaterniond& out,
                                             const Eigen::Vector3d& anglesDegrees,
                                             const Eigen::Quaterniond& q);
// The offset angles (degrees) of a * conj(b); the identity gives (0, -90, 0).
Eigen::Vector3d& QuaternionToOffsetAngles(Eigen::Vector3d& out, const Eigen::Quaterniond& a,
                                          const Eigen::Quaterniond& b);

// Rewrites the lens angles of a 1-, 2- or 6-lens offset text so that lens
// `lensIndex` takes orientation p while the lenses keep their relative
// orientations. Any text it cannot rewrite (another lens count, too few fields,
// a lens index out of range) comes back unchanged. Numbers are read and written
// independent of the locale.
std::string RotateOffsetText(const std::string& text, int lensIndex, const Eigen::Quaterniond& p);

// False for a double quote or a hash sign.
bool IsPlainTextChar(unsigned int c);

}  // namespace cor
