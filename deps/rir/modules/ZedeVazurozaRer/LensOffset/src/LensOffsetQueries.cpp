// Setters, getters and lens-model queries of the lens offset record.
#include <cmath>
#include <iostream>

#include <Eigen/Geometry>
#include <opencv2/core/eigen.hpp>

#include "LensOffset/LensModel.h"
#include "LensOffset/LensOffset.h"
#include "Source/LensTables.h"

namespace cor {
namespace {

// Index check behind the per-lens getters: a negative or too large lens number makes them fail
// instead of reading past a list.
template <typename T>
bool Holds(const std::vector<T>& v, int i) {
  return i >= 0 && static_cast<size_t>(i) < v.size();
}

// The index stands second, after the first list, and applies to every list named in the call.
template <typename T, typename... Rest>
bool Holds(const std::vector<T>& v, int i, const Rest&... rest) {
  return Holds(v, i) && (Holds(rest, i) && ...);
}

}  // namespace

// Takes only the versions that have a text layout; other values are ignored and the old version
// stays. The lists are not converted.
void LensOffset::SetVersion(int v) {
  if (v == 0 || v == 2 || v == 3) version = v;
}

// Pixel values are stored at the original image size and multiplied by this factor when read. The
// factors count only when there is exactly one per lens; otherwise it is 1.
float LensOffset::Scale(int lens) const {
  return scales.size() == static_cast<size_t>(lensCount) && Holds(scales, lens) ? scales[lens] : 1.0f;
}

int LensOffset::GetLensCount(int& n) const {
  n = lensCount;
  return 1;
}

int LensOffset::GetCameraType(int& t) const {
  t = cameraType;
  return 1;
}

int LensOffset::GetVariantCode(int& code) const {
  code = variantCode;
  return 1;
}

int LensOffset::GetLensTypes(std::vector<int>& types) const {
  types = lensTypes;
  return 1;
}

int LensOffset::GetLensType(int& type, int lens) const {
  if (!Holds(lensTypes, lens)) return 0;
  type = lensTypes[lens];
  return 1;
}

// The stored size is the base ComputeScales measures from, and it is not scaled when read.
void LensOffset::SetImageSizes(const std::vector<int>& w, const std::vector<int>& h) {
  widths = w;
  heights = h;
}

int LensOffset::GetImageSizes(std::vector<int>& w, std::vector<int>& h) const {
  w = widths;
  h = heights;
  return 1;
}

int LensOffset::GetImageSizeOfLens(int& w, int& h, int lens) const {
  if (!Holds(widths, lens, heights)) return 0;
  w = widths[lens];
  h = heights[lens];
  return 1;
}

void LensOffset::SetCenterAndRadius(const std::vector<float>& cx, const std::vector<float>& cy,
                                    const std::vector<float>& r) {
  centerX = cx;
  centerY = cy;
  radius = r;
}

// Version 3 is refused because its layout carries focal lengths in place of a radius. On 0 the
// outputs are left untouched.
int LensOffset::GetCenterAndRadiusOfLens(float& cx, float& cy, float& r, int lens) const {
  if ((version != 0 && version != 2) || !Holds(centerX, lens, centerY, radius)) return 0;
  const float s = Scale(lens);
  cx = centerX[lens] * s;
  cy = centerY[lens] * s;
  r = radius[lens] * s;
  return 1;
}

int LensOffset::GetCenterAndRadius(std::vector<float>& cx, std::vector<float>& cy, std::vector<float>& r) const {
  if (version != 0 && version != 2) return 0;
  const int n = lensCount > 0 ? lensCount : 0;
  // Checking the last index covers all lower ones, so the per-lens calls below cannot fail and
  // their results are dropped. Zero lenses succeed with empty lists.
  if (n > 0 && !Holds(centerX, n - 1, centerY, radius)) return 0;
  cx.resize(n);
  cy.resize(n);
  r.resize(n);
  for (int i = 0; i < n; ++i) GetCenterAndRadiusOfLens(cx[i], cy[i], r[i], i);
  return 1;
}

// Once both focal lists are non-empty, the focal length queries use them in place of the radius,
// whatever the version.
void LensOffset::SetIntrinsics(const std::vector<float>& cx, const std::vector<float>& cy,
                               const std::vector<float>& fx, const std::vector<float>& fy,
                               const std::vector<float>& x) {
  centerX = cx;
  centerY = cy;
  focalX = fx;
  focalY = fy;
  xi = x;
}

int LensOffset::GetIntrinsicsOfLens(float& cx, float& cy, float& fx, float& fy, float& x, int lens) const {
  if (version != 3 || !Holds(centerX, lens, centerY, focalX, focalY, xi)) return 0;
  const float s = Scale(lens);
  cx = centerX[lens] * s;
  cy = centerY[lens] * s;
  fx = focalX[lens] * s;
  fy = focalY[lens] * s;
  // Unlike the four pixel values, this one does not depend on image size and is not scaled.
  x = xi[lens];
  return 1;
}

int LensOffset::GetIntrinsics(std::vector<float>& cx, std::vector<float>& cy, std::vector<float>& fx,
                              std::vector<float>& fy, std::vector<float>& x) const {
  if (version != 3) return 0;
  const int n = lensCount > 0 ? lensCount : 0;
  if (n > 0 && !Holds(centerX, n - 1, centerY, focalX, focalY, xi)) return 0;
  cx.resize(n);
  cy.resize(n);
  fx.resize(n);
  fy.resize(n);
  x.resize(n);
  for (int i = 0; i < n; ++i) GetIntrinsicsOfLens(cx[i], cy[i], fx[i], fy[i], x[i], i);
  return 1;
}

void LensOffset::SetEulerAngles(const std::vector<float>& r, const std::vector<float>& p,
                                const std::vector<float>& y) {
  roll = r;
  pitch = p;
  yaw = y;
}

int LensOffset::GetEulerAngles(std::vector<float>& r, std::vector<float>& p, std::vector<float>& y) const {
  r = roll;
  p = pitch;
  y = yaw;
  return 1;
}

int LensOffset::GetEulerAnglesOfLens(float& r, float& p, float& y, int lens) const {
  if (!Holds(roll, lens, pitch, yaw)) return 0;
  r = roll[lens];
  p = pitch[lens];
  y = yaw[lens];
  return 1;
}

int LensOffset::GetAuxVectors(std::vector<cv::Vec3f>& v) const {
  v = auxVectors;
  return 1;
}

int LensOffset::GetAuxVectorOfLens(cv::Vec3f& v, int lens) const {
  if (!Holds(auxVectors, lens)) return 0;
  v = auxVectors[lens];
  return 1;
}

// Fills out[i] with one(i) for every lens; 0 when a lens fails.
template <typename T, typename One>
static int ForEveryLens(int lensCount, std::vector<T>& out, One one) {
  const int n = lensCount > 0 ? lensCount : 0;
  // Results are gathered aside so that a lens failing halfway leaves the caller's list as it was.
  std::vector<T> result(n);
  for (int i = 0; i < n; ++i) {
    if (!one(result[i], i)) return 0;
  }
  out = std::move(result);
  return 1;
}

// A stored list wins only when there is one per lens. Version 0 texts carry no distortion tokens,
// so after reading one the coefficients come from the lens type.
int LensOffset::GetDistortionOfLens(std::vector<float>& d, int lens) const {
  if (distortions.size() == static_cast<size_t>(lensCount) && Holds(distortions, lens)) {
    d = distortions[lens];
    return 1;
  }
  if (!Holds(lensTypes, lens)) return 0;
  d = OddDistortionOfLensType(lensTypes[lens]);
  return 1;
}

int LensOffset::GetDistortions(std::vector<std::vector<float>>& d) const {
  return ForEveryLens(lensCount, d, [&](std::vector<float>& out, int i) { return GetDistortionOfLens(out, i); });
}

// The polynomials ParseText builds for version 2 have linear coefficient 1, while the table's
// coefficients are handed out without being divided by theirs. Both take the angle in degrees.
int LensOffset::GetPolynomialOfLens(std::vector<double>& p, int lens) const {
  if (version != 0 && version != 2) return 0;
  if (polynomials.size() == static_cast<size_t>(lensCount) && Holds(polynomials, lens)) {
    p = polynomials[lens];
    return 1;
  }
  if (!Holds(lensTypes, lens)) return 0;
  orxrender::ResolveLensDistortionCoefficients(p, lensTypes[lens]);
  return 1;
}

int LensOffset::GetPolynomials(std::vector<std::vector<double>>& p) const {
  // Tested here as well because with zero lenses the per-lens call never runs and a wrong version
  // would pass as success.
  if (version != 0 && version != 2) return 0;
  return ForEveryLens(lensCount, p, [&](std::vector<double>& out, int i) { return GetPolynomialOfLens(out, i); });
}

int LensOffset::GetFisheyeDistortionOfLens(std::vector<float>& q, int lens) const {
  std::vector<float> d;
  // The lens type is needed even when the distortion is stored, because its field of view sets the
  // range of angles the fit covers.
  if (!GetDistortionOfLens(d, lens) || !Holds(lensTypes, lens)) return 0;
  FitFisheyeDistortion(d, q, static_cast<float>(orxrender::ResolveLensFovDegrees(lensTypes[lens])));
  return 1;
}

int LensOffset::GetFisheyeDistortions(std::vector<std::vector<float>>& q) const {
  return ForEveryLens(lensCount, q,
                      [&](std::vector<float>& out, int i) { return GetFisheyeDistortionOfLens(out, i); });
}

int LensOffset::GetFocalLengthXYOfLens(float& fx, float& fy, int lens) const {
  const float s = Scale(lens);
  // With both focal lists present there is no falling back to the radius: a lens they do not reach
  // fails.
  if (!focalX.empty() && !focalY.empty()) {
    if (!Holds(focalX, lens, focalY)) return 0;
    fx = focalX[lens] * s;
    fy = focalY[lens] * s;
    return 1;
  }
  if (!Holds(lensTypes, lens, radius)) return 0;
  fx = fy = FocalLengthFromRadius(lensTypes[lens], radius[lens]) * s;
  return 1;
}

// Must make the same choice of source as GetFocalLengthOfLens. That function returns 0 for a
// missing value, but also for a real one whose scale is 0, so callers ask here to tell the two
// apart.
bool LensOffset::HasFocalLength(int lens) const {
  if (!focalX.empty() && !focalY.empty()) return Holds(focalX, lens, focalY);
  return Holds(lensTypes, lens, radius);
}

float LensOffset::GetFocalLengthOfLens(int lens) const {
  if (!focalX.empty() && !focalY.empty()) {
    if (!Holds(focalX, lens, focalY)) return 0.0f;
    // Geometric mean of the two axes: 800 and 1250 give 1000 before scaling.
    return std::sqrt(focalY[lens] * focalX[lens]) * Scale(lens);
  }
  if (!Holds(lensTypes, lens, radius)) return 0.0f;
  return FocalLengthFromRadius(lensTypes[lens], radius[lens]) * Scale(lens);
}

int LensOffset::GetFocalLengths(std::vector<float>& f) const {
  return ForEveryLens(lensCount, f, [&](float& out, int i) {
    if (!HasFocalLength(i)) return false;
    out = GetFocalLengthOfLens(i);
    return true;
  });
}

int LensOffset::GetFocalLengthsXY(std::vector<float>& fx, std::vector<float>& fy) const {
  // Both axes travel as one pair so that a single pass fills them and neither output changes on
  // failure.
  std::vector<cv::Vec2f> both;
  if (!ForEveryLens(lensCount, both, [&](cv::Vec2f& out, int i) { return GetFocalLengthXYOfLens(out[0], out[1], i); }))
    return 0;
  fx.resize(both.size());
  fy.resize(both.size());
  for (size_t i = 0; i < both.size(); ++i) {
    fx[i] = both[i][0];
    fy[i] = both[i][1];
  }
  return 1;
}

// Builds the pinhole matrix in a local, so k changes only on success. Versions 0 and 2 put one
// focal length on both axes; version 3 keeps them apart.
int LensOffset::GetCameraMatrixOfLens(cv::Mat& k, int lens) const {
  cv::Mat m = cv::Mat::eye(3, 3, CV_32F);
  if (version == 0 || version == 2) {
    if (!Holds(centerX, lens, centerY) || !HasFocalLength(lens)) return 0;
    m.at<float>(0, 0) = m.at<float>(1, 1) = GetFocalLengthOfLens(lens);
  } else if (version == 3) {
    if (!Holds(centerX, lens, centerY, focalX, focalY)) return 0;
    m.at<float>(0, 0) = focalX[lens] * Scale(lens);
    m.at<float>(1, 1) = focalY[lens] * Scale(lens);
  }
  if (version == 0 || version == 2 || version == 3) {
    m.at<float>(0, 2) = centerX[lens] * Scale(lens);
    m.at<float>(1, 2) = centerY[lens] * Scale(lens);
  }
  k = m;
  return 1;
}

int LensOffset::GetCameraMatrices(std::vector<cv::Mat>& k) const {
  return ForEveryLens(lensCount, k, [&](cv::Mat& out, int i) { return GetCameraMatrixOfLens(out, i); });
}

// Rotation of a lens relative to lens 0. The transpose of a rotation is its inverse, so
// multiplying by it takes lens 0's own rotation out; GetLensRotation gives the rotation without
// that step.
int LensOffset::GetRotationMatrixOfLens(cv::Mat& r, int lens) const {
  if (!Holds(roll, lens, pitch, yaw) || !Holds(roll, 0, pitch, yaw)) return 0;
  // Lens 0 against itself is returned as an exact identity, free of rounding.
  if (lens == 0) {
    r = cv::Mat::eye(3, 3, CV_32F);
    return 1;
  }
  cv::Mat m = LensRotation(roll[lens], pitch[lens], yaw[lens]);
  MultiplyRotation(m, LensRotation(roll[0], pitch[0], yaw[0]).t());
  r = m;
  return 1;
}

int LensOffset::GetLensRotation(cv::Mat& r, int lens) const {
  if (!Holds(roll, lens, pitch, yaw)) return 0;
  r = LensRotation(roll[lens], pitch[lens], yaw[lens]);
  return 1;
}

int LensOffset::GetRotationMatrices(std::vector<cv::Mat>& r) const {
  return ForEveryLens(lensCount, r, [&](cv::Mat& out, int i) { return GetRotationMatrixOfLens(out, i); });
}

// Turns the whole rig while keeping the lenses' rotations relative to lens 0, then stores the
// result as angles again. Does nothing when an angle list is shorter than the lens count.
void LensOffset::RotateRig(float rigRoll, float rigPitch, float rigYaw) {
  const int n = lensCount > 0 ? lensCount : 0;
  if (n == 0 || !Holds(roll, n - 1, pitch, yaw)) return;
  cv::Mat u = cv::Mat::eye(3, 3, CV_32F);
  // The same axis order as LensRotation, but without its 90 degree pitch offset, because this is a
  // turn and not a lens pose.
  RotateAboutY(rigPitch, u);
  RotateAboutZ(rigYaw, u);
  RotateAboutX(rigRoll, u);
  cv::Mat firstTurned = LensRotation(roll[0], pitch[0], yaw[0]);
  MultiplyRotation(firstTurned, u);
  std::vector<float> newRoll(n), newPitch(n), newYaw(n);
  for (int i = 0; i < n; ++i) {
    cv::Mat m;
    GetRotationMatrixOfLens(m, i);
    // The inverse of lens 0 inside m cancels against lens 0 inside firstTurned, which leaves the
    // lens's own rotation combined with u.
    MultiplyRotation(m, firstTurned);
    LensAnglesFromRotation(m, newRoll[i], newPitch[i], newYaw[i]);
  }
  // Replaced only after the loop, because GetRotationMatrixOfLens reads the angles of lens 0 on
  // each pass. The angles may differ from the expected triple and still describe the same
  // rotation.
  roll = std::move(newRoll);
  pitch = std::move(newPitch);
  yaw = std::move(newYaw);
}

// Measures from the stored sizes and not from the previous factor, so repeated calls do not
// compound. A lens that some list does not reach keeps its old factor.
void LensOffset::ComputeScales(const std::vector<int>& newWidths, const std::vector<int>& newHeights) {
  for (int i = 0; i < lensCount; ++i) {
    if (!Holds(scales, i, newWidths, newHeights, widths, heights)) continue;
    // Cross-multiplied in 64 bits to compare aspect ratios exactly. From 4000x2000 to 2000x1000 it
    // is 1000 * 4000 - 2000 * 2000 = 0 and the factor is 0.5; 2000x1001 leaves 4000 and the factor
    // becomes 0, which zeroes the scaled getters.
    const int64_t keeps = int64_t(newHeights[i]) * widths[i] - int64_t(newWidths[i]) * heights[i];
    scales[i] = keeps == 0 && widths[i] != 0 ? static_cast<float>(newWidths[i]) / static_cast<float>(widths[i]) : 0.0f;
  }
}

// Marks with 1 each pixel inside at least one lens circle. The image size of lens 0 serves for all
// lenses, and centres and radii are used unscaled to match it.
int LensOffset::MakeLensMask(cv::Mat& mask) const {
  if (lensCount <= 0 || !Holds(widths, 0, heights) || !Holds(centerX, lensCount - 1, centerY, radius)) return 0;
  const int w = widths[0], h = heights[0];
  if (w <= 0 || h <= 0) return 0;
  // A mask of the right size and type is reused in place, so other matrices sharing its data see
  // the change. It has to be cleared because the loop below only writes ones.
  if (mask.dims == 2 && mask.type() == CV_8UC1 && mask.rows == h && mask.cols == w && mask.data) {
    mask.setTo(0);
  } else {
    mask = cv::Mat::zeros(h, w, CV_8UC1);
  }
  const int n = lensCount;
  // Each row belongs to one range and the lens lists are only read, so the workers need no lock.
  cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      uint8_t* row = mask.ptr<uint8_t>(y);
      for (int x = 0; x < w; ++x) {
        for (int j = 0; j < n; ++j) {
          const float dx = centerX[j] - static_cast<float>(x), dy = centerY[j] - static_cast<float>(y);
          // The edge is outside: with radius 5 a pixel 3 across and 4 down is at distance 5 and
          // stays 0.
          if (radius[j] > std::sqrt(dx * dx + dy * dy)) {
            row[x] = 1;
            break;
          }
        }
      }
    }
  });
  return 1;
}

void LensOffset::PrintLenses() const {
  for (int i = 0; i < lensCount; ++i) {
    std::cout << "Cam" << i << "\n";
    cv::Mat k = cv::Mat::eye(3, 3, CV_32F);
    if (Holds(centerX, i, centerY)) {
      k.at<float>(0, 0) = k.at<float>(1, 1) = GetFocalLengthOfLens(i);
      k.at<float>(0, 2) = centerX[i] * Scale(i);
      k.at<float>(1, 2) = centerY[i] * Scale(i);
    }
    Eigen::Matrix3f e;
    cv::cv2eigen(k, e);
    std::cout << "K:\n" << e << "\n\n";
    cv::Mat r;
    if (GetRotationMatrixOfLens(r, i)) cv::cv2eigen(r, e);
    std::cout << "R:\n" << e << "\n\n";
    std::vector<float> d, q;
    // A stored list may be shorter than the four entries read here. The leading 1 is printed as
    // text and d[0] is not consulted.
    if (GetDistortionOfLens(d, i) && d.size() >= 4) {
      std::cout << "distortion:\r\nradius = theta*(1 + " << d[1] << " * theta + " << d[2] << " * theta^2 +" << d[3]
                << " * theta^3)\n\n";
    }
    if (GetFisheyeDistortionOfLens(q, i) && q.size() >= 5) {
      std::cout << "distortion:\r\nradius = theta*(1 + " << q[1] << " * theta^2 + " << q[2] << " * theta^4 + "
                << q[3] << " * theta^6 + " << q[4] << " * theta^8)\n\n";
    }
  }
}

}  // namespace cor
