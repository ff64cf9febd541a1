// Helpers of the Steadix tests: stabilisers whose orientations are planted
// through the stabiliser's restore path, and closed-form lens geometry.
#pragma once

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "Source/LensTables.h"
#include "steadix/fisheye_model.h"
#include "steadix/steadixBase.h"

namespace steadix::test {

// A stabiliser holding exactly these orientations at these times.
inline std::shared_ptr<GyroStabilizer> Planted(const std::vector<Eigen::Quaterniond>& q,
                                               const std::vector<double>& t) {
  auto g = std::make_shared<GyroStabilizer>(-1, 6, 1);
  const uint64_t n = q.size();
  std::vector<unsigned char> bytes(sizeof(cor::StabilizerBuffer) + 40 * n);
  const cor::StabilizerBuffer head{cor::kStabilizerBufferMagic, bytes.size(), n, n, -1, 1, 6};
  std::memcpy(bytes.data(), &head, sizeof(head));
  unsigned char* at = bytes.data() + sizeof(head);
  for (const Eigen::Quaterniond& o : q) {
    std::memcpy(at, o.coeffs().data(), 32);
    at += 32;
  }
  for (double v : t) {
    std::memcpy(at, &v, 8);
    at += 8;
  }
  auto* b = reinterpret_cast<cor::StabilizerBuffer*>(bytes.data());
  EXPECT_EQ(g->LoadSerializedBuffer(&b, bytes.size()), static_cast<int>(bytes.size()));
  return g;
}

// Orientations of a path q(t) every `dt` seconds over [t0, t1].
inline std::shared_ptr<GyroStabilizer> PlantedPath(const std::function<Eigen::Quaterniond(double)>& path,
                                                   double t0, double t1, double dt) {
  std::vector<Eigen::Quaterniond> q;
  std::vector<double> t;
  for (long k = 0; t0 + k * dt <= t1 + 1e-12; ++k) {
    t.push_back(t0 + k * dt);
    q.push_back(path(t.back()));
  }
  return Planted(q, t);
}

// Closed-form projection of a lens-frame direction: pixel position and the
// angle from the optical axis in degrees.
struct LensPixel {
  double x, y, thetaDegrees;
};
inline LensPixel ProjectClosedForm(const FisheyeImageModel& m, const Eigen::Vector3d& s) {
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, m.lensType);
  auto poly = [&](double x) { return (((c[4] * x + c[3]) * x + c[2]) * x + c[1]) * x + c[0]; };
  const double theta = std::atan2(std::hypot(s.x(), s.y()), s.z()) * 180.0 / M_PI;
  const double fov = orxrender::ResolveLensFovDegrees(m.lensType);
  const double r = poly(std::min(theta, fov / 2)) / poly(fov / 2) * m.radius;
  const double psi = std::atan2(s.y(), s.x());
  return {(m.mirrored ? -1 : 1) * std::cos(psi) * r + m.cx, std::sin(psi) * r + m.cy, theta};
}

// The lens frame's matrix M = L·R of a model and a column-major rotation.
inline Eigen::Matrix3d LensMatrix(const FisheyeModel& m, const float* rotation) {
  const double k = M_PI / 180.0;
  Eigen::Matrix3d L = (Eigen::AngleAxisd((m.angles[1] + 90) * k, Eigen::Vector3d::UnitY()) *
                       Eigen::AngleAxisd(m.angles[0] * k, Eigen::Vector3d::UnitZ()) *
                       Eigen::AngleAxisd(m.angles[2] * k, Eigen::Vector3d::UnitX()))
                          .toRotationMatrix();
  if (m.halfTurn) L = L * Eigen::AngleAxisd(M_PI, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  Eigen::Matrix3d R;
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) R(r, c) = rotation[c * 3 + r];
  }
  return L * R;
}

// Direction of map element (i, j), possibly fractional.
inline Eigen::Vector3d MapDirection(double i, double j, int rows, int cols) {
  const double theta = i * M_PI / (rows - 1);
  const double phi = 2 * M_PI - j * 2 * M_PI / cols;
  return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

inline Quatf ToQuatf(const Eigen::Quaterniond& q) {
  return Quatf{float(q.x()), float(q.y()), float(q.z()), float(q.w())};
}

}  // namespace steadix::test
