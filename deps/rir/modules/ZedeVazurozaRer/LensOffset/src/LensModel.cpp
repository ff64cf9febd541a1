/*
 * Converts between lens angles in degrees and 3x3 float rotation matrices, and between the forms
 * in which a lens's radial distortion is written. LensRotation and LensAnglesFromRotation are a
 * pair: both use the axis order Y, Z, X and a 90 degree pitch offset, so a change to one must be
 * matched in the other. Per-type table coefficients become a series in radians with leading 1,
 * which the fit turns into even powers. Nothing is kept between calls.
 */
#include "LensOffset/LensModel.h"

#include <cmath>

#include <Eigen/Geometry>
#include <opencv2/core/eigen.hpp>

#include "Source/LensTables.h"
#include "maps/rotation.h"

namespace cor {
namespace {

// The rotation helpers get only a pointer to the first of nine floats, so the matrix must be
// continuous CV_32F. A wrong shape, including an empty matrix, becomes identity and is not
// reported.
void EnsureRotation(cv::Mat& m) {
  if (m.rows != 3 || m.cols != 3 || m.channels() != 1) {
    m = cv::Mat::eye(3, 3, CV_32F);
  } else if (m.type() != CV_32F || !m.isContinuous()) {
    cv::Mat f;
    m.convertTo(f, CV_32F);
    m = f;
  }
}

// Least-squares fit of 1 + q1 t^2 + q2 t^4 + q3 t^6 + q4 t^8 to 1 + d1 t + d2 t^2 + d3 t^3, t in
// radians. d[0] is taken as 1 and missing entries as 0. For 180 degrees and step 0.5 the samples
// run from 0 to 90, which is 181 rows.
void FitOverAngles(const std::vector<float>& d, std::vector<float>& q, float fovDegrees, double step) {
  const double d1 = d.size() > 1 ? d[1] : 0.0;
  const double d2 = d.size() > 2 ? d[2] : 0.0;
  const double d3 = d.size() > 3 ? d[3] : 0.0;
  const double half = fovDegrees / 2.0;
  std::vector<double> rows, values;
  for (double w = 0.0; w <= half; w += step) {
    const double t = w * 3.141592653589793 / 180.0;
    const double t2 = t * t;
    rows.insert(rows.end(), {t2, t2 * t2, t2 * t2 * t2, t2 * t2 * t2 * t2});
    values.push_back(d1 * t + d2 * t2 + d3 * t2 * t);
  }
  q.assign({1.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  if (values.empty()) return;
  const cv::Mat A(static_cast<int>(values.size()), 4, CV_64F, rows.data());
  const cv::Mat b(static_cast<int>(values.size()), 1, CV_64F, values.data());
  cv::Mat normalInverse;
  // A singular normal matrix inverts to zeros under LU.
  cv::invert(A.t() * A, normalInverse, cv::DECOMP_LU);
  const cv::Mat x = normalInverse * (A.t() * b);
  for (int i = 0; i < 4; ++i) q[i + 1] = static_cast<float>(x.at<double>(i));
}

}  // namespace

void RotateAboutX(float angle, cv::Mat& m) {
  EnsureRotation(m);
  rotateX(angle, m.ptr<float>());
}

void RotateAboutY(float angle, cv::Mat& m) {
  EnsureRotation(m);
  rotateY(angle, m.ptr<float>());
}

void RotateAboutZ(float angle, cv::Mat& m) {
  EnsureRotation(m);
  rotateZ(angle, m.ptr<float>());
}

void MultiplyRotation(cv::Mat& m, const cv::Mat& r) {
  EnsureRotation(m);
  // The copy lets r be the same matrix as m and leaves the caller's r unconverted.
  cv::Mat right = r.clone();
  EnsureRotation(right);
  multiply3x3(m.ptr<float>(), right.ptr<float>());
}

cv::Mat LensRotation(float roll, float pitch, float yaw) {
  cv::Mat m = cv::Mat::eye(3, 3, CV_32F);
  RotateAboutY(pitch + 90.0f, m);
  RotateAboutZ(yaw, m);
  RotateAboutX(roll, m);
  return m;
}

void LensAnglesFromRotation(const cv::Mat& m, float& roll, float& pitch, float& yaw) {
  cv::Mat r = m;
  EnsureRotation(r);
  Eigen::Matrix3f e;
  cv::cv2eigen(r, e);
  const Eigen::Vector3f a = e.eulerAngles(1, 2, 0);  // Y, Z, X
  const float pi = 3.1415927f;
  pitch = a[0] * 180.0f / pi - 90.0f;
  yaw = a[1] * 180.0f / pi;
  roll = a[2] * 180.0f / pi;
}

std::vector<float> OddDistortionOfLensType(int lensType) {
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, lensType);
  const double rho = 57.29577951308232;
  // The table's angle is in degrees, so each higher power gains another factor rho; dividing by
  // c[1] makes the first term 1. With c[1] = 2 and c[2] = 0.01 the second entry is 0.01 * 57.2958
  // / 2 = 0.286.
  return {1.0f, static_cast<float>(c[2] * rho / c[1]), static_cast<float>(c[3] * rho * rho / c[1]),
          static_cast<float>(c[4] * rho * rho * rho / c[1])};
}

float FocalLengthFromRadius(int lensType, float radius) {
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, lensType);
  const double rho = 57.29577951308232;
  const double k[4] = {1.0, c[2] * rho / c[1], c[3] * rho * rho / c[1], c[4] * rho * rho * rho / c[1]};
  // Half the field of view in radians. At 180 degrees with no higher terms the sum is 1.5708, so
  // radius 1500 gives 954.9.
  const double h = orxrender::ResolveLensFovDegrees(lensType) * 3.141592653589793 / 360.0;
  double s = 0.0;
  double power = h;
  for (double kj : k) {
    if (kj != 0.0) s += kj * power;
    power *= h;
  }
  return radius / static_cast<float>(s);
}

void FitFisheyeDistortion(const std::vector<float>& d, std::vector<float>& q, float fovDegrees) {
  FitOverAngles(d, q, fovDegrees, 0.05);
}

void FitFisheyeDistortionCoarse(const std::vector<float>& d, std::vector<float>& q, float fovDegrees) {
  FitOverAngles(d, q, fovDegrees, 0.5);
}

void GetDefaultLensAngles(std::vector<float>& roll, std::vector<float>& pitch, std::vector<float>& yaw,
                          int cameraType) {
  // A camera type without a case leaves all three lists empty.
  roll.clear();
  pitch.clear();
  yaw.clear();
  auto ring = [&](int n, float rollAll, float yawStep) {
    for (int i = 0; i < n; ++i) {
      roll.push_back(rollAll);
      pitch.push_back(0.0f);
      yaw.push_back(yawStep * static_cast<float>(i));
    }
  };
  switch (cameraType) {
    case 0: case 1: roll = {0, 0}; pitch = {0, 0}; yaw = {0, 0}; break;
    case 2: case 3: case 9: roll = {0, 180}; pitch = {0, 0}; yaw = {0, 0}; break;
    case 4: case 5: roll = {90, 90}; pitch = {0, 0}; yaw = {0, 0}; break;
    case 6: ring(6, 180.0f, -60.0f); break;
    case 7: case 8: ring(6, 0.0f, 60.0f); break;
    case 10: ring(8, 0.0f, 45.0f); break;
    case 11: roll = {90, -90}; pitch = {0, 0}; yaw = {0, 180}; break;
    case 12: roll = {180, 0}; pitch = {0, 0}; yaw = {0, 0}; break;
    default: break;
  }
}

}  // namespace cor
