/*
 * Offset text is turned into lens parameters, and these drive conversions between pixels and unit
 * rays in both directions. Pixel to ray goes through the iterative InvertLensPolynomial, ray to
 * pixel through a direct polynomial. BuildRotationWarpMap joins the two: it lifts coarse cell
 * centres to rays, rotates them, projects them back and interpolates the positions to full size.
 * An angle of exactly -1 signals a failed inverse, and each caller turns it into its own marker: a
 * zero ray with a clear flag, or a (-1, -1, -1) cell.
 */
#include "mbb_hdr/LensRotationModel.h"

#include <charconv>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "LensOffset/LensModel.h"
#include "Source/LensTables.h"

namespace rir {
namespace {

// A fixed set in place of std::isspace, whose answer depends on the locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The numbers of an offset text after its lens count: each is one separator
// character (leading blanks skipped) and a number in the classic notation.
// False when a token is not a usable number.
bool ReadOffsetNumbers(const char* p, const char* end, std::vector<float>& numbers) {
  numbers.clear();
  for (;;) {
    while (p != end && IsBlank(*p)) ++p;
    if (p == end) return true;
    // One non-blank character is taken whatever it is; blanks around it are optional but do not
    // separate numbers by themselves. "_12.5 _7" yields 12.5 and 7.
    ++p;  // the separator
    while (p != end && IsBlank(*p)) ++p;
    if (p == end) return true;  // a trailing separator
    float value = 0.0f;
    // from_chars ignores the locale and does not skip leading blanks, which is why the loops above
    // do.
    const auto [next, ec] = std::from_chars(p, end, value);
    // Not a number, or one no offset holds (infinite, NaN, beyond any pixel
    // count or lens code that an integer can carry).
    if (ec != std::errc() || !std::isfinite(value) || std::fabs(value) > 1e9f) return false;
    numbers.push_back(value);
    p = next;
  }
}

// Missing coefficients read as 0, so a short list is a valid polynomial.
float Coefficient(const std::vector<float>& c, size_t k) { return k < c.size() ? c[k] : 0.0f; }

// c·θ^power, the power formed in double, the term rounded to float.
float Term(float c, double theta, int power) {
  // Keeps an absent term out of the sum even where the power overflows, since 0 times infinity
  // would be NaN.
  if (c == 0.0f) return 0.0f;
  double p = 1.0;
  for (int i = 0; i < power; ++i) p *= theta;
  return static_cast<float>(c * p);
}

}  // namespace

bool ReadLensFromOffset(const std::string& offset, int lensIndex, int& lensCount, float& centreX,
                        float& centreY, float& radius, std::vector<float>& coefficients,
                        float& focalScale, int& width, int& height) {
  const char* p = offset.data();
  const char* end = p + offset.size();
  while (p != end && IsBlank(*p)) ++p;
  int count = 0;
  const auto [afterCount, ec] = std::from_chars(p, end, count);
  if (ec != std::errc()) count = 0;
  // Written before the checks, so the caller learns the count even when the read fails.
  lensCount = count;
  if (lensIndex < 0 || lensIndex >= count) return false;
  // Success here does not mean that lens values exist; the caller has to look at the count.
  if (count != 1 && count != 2) return true;  // no lens values for other layouts

  std::vector<float> f;
  if (!ReadOffsetNumbers(afterCount, end, f)) return false;
  const size_t n = f.size();
  // One more than the highest fixed position read: f[8] for one lens, f[14] for two.
  const size_t needed = count == 1 ? 9 : 15;
  if (n < needed) return false;
  // Lens 1 of two starts at f[6], with its centre in f[7] and f[8]. Both lenses share the type in
  // f[14].
  const size_t base = count == 1 ? 0 : 6 * static_cast<size_t>(lensIndex);
  // The limit of 1e9 on each number keeps this cast, and those of width and height, within the
  // range of int.
  const int lensType = static_cast<int>(f[count == 1 ? 8 : 14]);

  // A lens type without a field of view or without a linear term has no
  // finite focal scale; such a lens is not readable.
  std::vector<double> d;
  orxrender::ResolveLensDistortionCoefficients(d, lensType);
  if (d.size() < 5 || d[1] == 0.0 || orxrender::ResolveLensFovDegrees(lensType) == 0.0) return false;
  const float r = f[base];
  const float s = cor::FocalLengthFromRadius(lensType, r);
  if (!std::isfinite(s) || !(s > 0.0f)) return false;

  std::vector<float> c = cor::OddDistortionOfLensType(lensType);
  c.resize(7, 0.0f);
  // Outputs are assigned only after the last check, so a failed read leaves them as they were.
  radius = r;
  centreX = f[base + 1];
  centreY = f[base + 2];
  coefficients = std::move(c);
  focalScale = s;
  // Counted from the end, so extra numbers in the middle of a longer text do not shift the size.
  width = static_cast<int>(f[n - 3]);
  height = static_cast<int>(f[n - 2]);
  return true;
}

float InvertLensPolynomial(float rho, float focalScale, const std::vector<float>& coefficients) {
  float c[7];
  for (size_t k = 0; k < 7; ++k) c[k] = Coefficient(coefficients, k);
  static constexpr int kPowerF[7] = {1, 2, 3, 4, 5, 7, 9};
  // Each power is one less than in kPowerF, without the factor a derivative would bring, so the
  // slope is P(θ)/θ. A step therefore multiplies θ by rho / (s·P(θ)).
  static constexpr int kPowerD[7] = {0, 1, 2, 3, 4, 6, 8};
  float theta = 1.5707964f;
  for (int pass = 0; pass < 50; ++pass) {
    const double t = theta;
    float value = 0.0f;
    float slope = 0.0f;
    for (int k = 0; k < 7; ++k) {
      value += Term(c[k], t, kPowerF[k]);
      slope += Term(c[k], t, kPowerD[k]);
    }
    const float e = focalScale * value - rho;
    // With s = 1000, c0 = 1 and rho = 500, the first pass has e = 1070.8 and moves θ from 1.5708
    // to 0.5; the second finds e near 0 and returns. The step comes before the test, so the result
    // is one step better than the angle tested. Once e is NaN the test cannot hold, and the loop
    // ends in -1.
    theta = theta - e / (focalScale * slope);
    if (std::fabs(e) < 0.01f) return theta;
  }
  return -1.0f;
}

float LensRadiusOfAngle(float theta, float focalScale, const std::vector<float>& c) {
  const float t2 = theta * theta;
  return (Coefficient(c, 0) * theta + Coefficient(c, 1) * t2 + Coefficient(c, 2) * t2 * theta +
          Coefficient(c, 3) * t2 * t2) *
         focalScale;
}

void LiftPointsToRays(const std::vector<cv::Point2f>& points, std::vector<cv::Point3f>& rays,
                      float centreX, float centreY, float focalScale,
                      const std::vector<float>& coefficients, std::vector<uint8_t>* lifted) {
  rays.resize(points.size());
  if (lifted) lifted->assign(points.size(), 0);
  for (size_t i = 0; i < points.size(); ++i) {
    const float dx = points[i].x - centreX;
    const float dy = points[i].y - centreY;
    const float theta = InvertLensPolynomial(std::sqrt(dx * dx + dy * dy), focalScale, coefficients);
    // An exact comparison works because the failure value is returned as a literal.
    if (theta == -1.0f) {
      rays[i] = cv::Point3f(0.0f, 0.0f, 0.0f);
      continue;
    }
    const float phi = std::atan2(dy, dx);
    const float x = std::cos(phi) * std::sin(theta);
    const float y = std::sin(phi) * std::sin(theta);
    const float z = std::cos(theta);
    // Removes the float rounding of the sines and cosines, so the ray has unit length up to one
    // last rounding.
    const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    rays[i] = cv::Point3f(static_cast<float>(x / length), static_cast<float>(y / length),
                          static_cast<float>(z / length));
    if (lifted) (*lifted)[i] = 1;
  }
}

void LiftPointPairsToRays(const std::vector<cv::Point2f>& referencePoints,
                          const std::vector<cv::Point2f>& bracketPoints,
                          std::vector<cv::Point3f>& referenceRays, std::vector<cv::Point3f>& bracketRays,
                          float centreX, float centreY, float focalScale,
                          const std::vector<float>& coefficients) {
  std::vector<uint8_t> liftedA, liftedB;
  LiftPointsToRays(referencePoints, referenceRays, centreX, centreY, focalScale, coefficients, &liftedA);
  LiftPointsToRays(bracketPoints, bracketRays, centreX, centreY, focalScale, coefficients, &liftedB);
  const size_t n = std::min(referenceRays.size(), bracketRays.size());
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    // A zero ray would lie at distance 1 from its unit partner and inflate the mean residual.
    // Pairs are compacted in place, which is sound because `kept` does not pass `i`.
    if (!liftedA[i] || !liftedB[i]) continue;
    referenceRays[kept] = referenceRays[i];
    bracketRays[kept] = bracketRays[i];
    ++kept;
  }
  // Lists of unequal length keep their surplus, so that the estimate sees them unequal.
  if (referenceRays.size() == bracketRays.size()) {
    referenceRays.resize(kept);
    bracketRays.resize(kept);
  }
}

void BuildRayGrid(cv::Mat& rayGrid, const cv::Mat& gridMask, int cellSize, float centreX,
                  float centreY, float focalScale, const std::vector<float>& coefficients) {
  rayGrid.create(gridMask.size(), CV_32FC3);
  // The marker has length √3, so no unit ray can be mistaken for it.
  rayGrid.setTo(cv::Scalar(-1.0, -1.0, -1.0));
  const float g = static_cast<float>(cellSize);
  for (int i = 0; i < gridMask.rows; ++i) {
    const uint8_t* m = gridMask.ptr<uint8_t>(i);
    cv::Vec3f* out = rayGrid.ptr<cv::Vec3f>(i);
    for (int j = 0; j < gridMask.cols; ++j) {
      if (m[j] == 0) continue;
      // With g = 20 the first cell centre is at 9.5, the middle of pixels 0 to 19.
      const float y = (i + 0.5f) * g - 0.5f - centreY;
      const float x = (j + 0.5f) * g - 0.5f - centreX;
      const float theta = InvertLensPolynomial(std::sqrt(x * x + y * y), focalScale, coefficients);
      if (theta == -1.0f) continue;  // no angle: treated as outside the circle
      const float phi = std::atan2(y, x);
      out[j] = cv::Vec3f(std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta));
    }
  }
}

bool BuildRotationWarpMap(cv::Mat& warpMap, float radius, float centreX, float centreY,
                          float focalScale, const std::vector<float>& coefficients,
                          const cv::Matx33d& rotation) {
  // Rounds down to whole cells: both 1000 and 1010 rows give 50.
  const int gridRows = static_cast<int>(static_cast<float>(warpMap.rows) * 0.05f);
  const int gridCols = static_cast<int>(static_cast<float>(warpMap.cols) * 0.05f);
  if (gridRows <= 0 || gridCols <= 0) return false;
  constexpr int kCell = 20;
  cv::Mat gridMask(gridRows, gridCols, CV_8UC1, cv::Scalar(255));
  for (int i = 0; i < gridRows; ++i) {
    for (int j = 0; j < gridCols; ++j) {
      const float dx = (j + 0.5f) * kCell - centreX;
      const float dy = (i + 0.5f) * kCell - centreY;
      if (dx * dx + dy * dy >= radius * radius) gridMask.at<uint8_t>(i, j) = 0;
    }
  }
  cv::Mat rays;
  BuildRayGrid(rays, gridMask, kCell, centreX, centreY, focalScale, coefficients);

  const float c0 = Coefficient(coefficients, 0), c1 = Coefficient(coefficients, 1);
  const float c2 = Coefficient(coefficients, 2), c3 = Coefficient(coefficients, 3);
  cv::Mat coarse(gridRows, gridCols, CV_32FC2);
  for (int i = 0; i < gridRows; ++i) {
    const cv::Vec3f* v = rays.ptr<cv::Vec3f>(i);
    cv::Vec2f* out = coarse.ptr<cv::Vec2f>(i);
    for (int j = 0; j < gridCols; ++j) {
      const bool outside = v[j][0] == -1.0f && v[j][1] == -1.0f && v[j][2] == -1.0f;
      if (outside) {
        // An identity entry, so the area outside the circle stays in place. Pixels between such a
        // cell and a rotated one get a blend of the two.
        out[j] = cv::Vec2f((j + 0.5f) * kCell - 0.5f, (i + 0.5f) * kCell - 0.5f);
        continue;
      }
      float w[3];
      for (int r = 0; r < 3; ++r)
        w[r] = static_cast<float>(rotation(r, 0) * v[j][0] + rotation(r, 1) * v[j][1] +
                                  rotation(r, 2) * v[j][2]);
      // The addend keeps the divisions defined for a zero length and vanishes in float rounding
      // beside a length near 1.
      const float u = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]) + 1e-8f;
      const float theta = std::acos(w[2] / u);
      const float phi = std::atan2(w[1] / u, w[0] / u);
      const float t2 = theta * theta;
      const float rho = (c0 * theta + c1 * t2 + c2 * t2 * theta + c3 * t2 * t2) * focalScale;
      out[j] = cv::Vec2f(centreX + rho * std::cos(phi), centreY + rho * std::sin(phi));
    }
  }
  // Cell centres at 9.5, 29.5 and so on match the pixel-centre rule of the resize when the sides
  // are multiples of 20: pixel 14 takes 0.225 of the second cell and 0.775 of the first.
  cv::resize(coarse, warpMap, cv::Size(warpMap.cols, warpMap.rows), 0.0, 0.0, cv::INTER_LINEAR);
  return true;
}

}  // namespace rir
