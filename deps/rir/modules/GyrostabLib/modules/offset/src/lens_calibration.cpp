#include "gyrostab/offset/lens_calibration.h"

#include <cmath>

#include "gyrostab/offset/lens_type_tables.h"

namespace cor::Stabilizer {

LensCalibrationArray::LensCalibrationArray(const LensCalibrationArray& other) { *this = other; }

LensCalibrationArray& LensCalibrationArray::operator=(const LensCalibrationArray& other) {
  if (this == &other) return *this;
  Resize(other.count);
  for (int32_t i = 0; i < count; ++i) lenses[i] = other.lenses[i];
  return *this;
}

void LensCalibrationArray::Resize(int32_t n) {
  if (n < 0) n = 0;
  if (n == count) return;
  lenses.reset();
  count = 0;
  if (n > 0) lenses = std::make_unique<LensCalibration[]>(static_cast<size_t>(n));
  count = n;
}

namespace {

// The coefficient form of an angle-to-radius polynomial in degrees: the
// coefficients of θ, θ², θ³, θ⁴ (θ in radians) over that of θ. Its constant
// term has no coefficient; the focal length carries it (see ToCalibration).
Eigen::Vector4d CoefficientForm(const double* a) {
  const double k = 180.0 / M_PI;
  return {1.0, a[2] * k / a[1], a[3] * k * k / a[1], a[4] * k * k * k / a[1]};
}

}  // namespace

void RadiusLens::ToCalibration(LensCalibration& lens) const {
  const double h = fovDegrees / 2.0;
  lens.coefficients = CoefficientForm(a);
  const double radiusAtEdge = a[0] + a[1] * h + a[2] * h * h + a[3] * h * h * h + a[4] * h * h * h * h;
  lens.fx = lens.fy = a[1] * r * 180.0 / (M_PI * radiusAtEdge);
  lens.width = width;
  lens.height = height;
  lens.cx = cx;
  lens.cy = cy;
  lens.lensType = lensType;
  lens.modelKind = 0;
}

RadiusLens RadiusLens::ForLensType(int32_t lensType, int32_t width, int32_t height, double cx, double cy,
                                   double r) {
  RadiusLens out;
  const auto poly = LensTypePolynomial(lensType);
  for (int i = 0; i < 5; ++i) out.a[i] = poly[i];
  out.fovDegrees = LensTypeFieldOfView(lensType);
  out.lensType = lensType;
  out.width = width;
  out.height = height;
  out.cx = cx;
  out.cy = cy;
  out.r = r;
  return out;
}

bool LensCalibration::HasLensTypeCoefficients() const {
  auto c = [this](int i, double fallback) { return i < coefficients.size() ? coefficients[i] : fallback; };
  const Eigen::Vector4d own(c(0, 1.0), c(1, 0.0), c(2, 0.0), c(3, 0.0));
  return (own - CoefficientForm(LensTypePolynomial(lensType).data())).norm() <= 1e-17;
}

RadiusLens LensCalibration::ToRadiusLens() const {
  RadiusLens out = RadiusLens::ForLensType(lensType, width, height, cx, cy, 0.0);
  // Coefficient 0 counts as 1; coefficients the record lacks count as 0.
  auto c = [this](int i) { return i < coefficients.size() ? coefficients[i] : 0.0; };
  const double t = out.fovDegrees / 2.0 * M_PI / 180.0;
  // ToCalibration divides by the whole polynomial at the edge, constant term
  // included: a lens of its type's polynomial gets that term back (in the
  // coefficient form, radians); a lens of its own coefficients has none.
  const double c0 = HasLensTypeCoefficients() ? out.a[0] * M_PI / 180.0 / out.a[1] : 0.0;
  out.r = fx * (c0 + t + c(1) * t * t + c(2) * t * t * t + c(3) * t * t * t * t);
  return out;
}

}  // namespace cor::Stabilizer
