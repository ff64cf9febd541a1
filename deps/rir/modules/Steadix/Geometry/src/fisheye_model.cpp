/*
 * Turns a direction in the lens frame into a normalised position in the fisheye image. Init comes
 * first, as it fetches the polynomial and field of view through LookupLensType. The projections
 * then turn the off-axis angle into a pixel radius with AngleToRadius and set it around the circle
 * centre. Halving the height changes the model in place, so later projections and PackLenModel see
 * the new values.
 */
#include "steadix/fisheye_model.h"

#include <algorithm>
#include <cmath>

#include "Source/LensTables.h"
#include "maps/rotation.h"

namespace steadix {
namespace {

double Horner(const double* c, double x) {
  return (((c[4] * x + c[3]) * x + c[2]) * x + c[1]) * x + c[0];
}

constexpr float kDegreesPerRadianF = 57.29578f;
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

}  // namespace

LensTypeRecord LookupLensType(int lensType) {
  LensTypeRecord r;
  r.lensType = lensType;
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, lensType);
  std::copy_n(c.begin(), 5, r.coefficients);
  r.fieldOfView = orxrender::ResolveLensFovDegrees(lensType);
  return r;
}

glm::mat4 FisheyeModel::RotateMatrix() const {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major
  cor::rotateY(angles[1] + 90.0f, m);
  cor::rotateZ(angles[0], m);
  cor::rotateX(angles[2], m);
  if (halfTurn) cor::rotateZ(180.0f, m);
  glm::mat4 out(1.0f);
  for (int r = 0; r < 3; ++r) {
    // glm indexes the column first, so the row-major element (r, c) goes to out[c][r]; with the
    // indices swapped the result would be the inverse rotation.
    for (int c = 0; c < 3; ++c) out[c][r] = m[r * 3 + c];
  }
  return out;
}

FisheyeImageModel::FisheyeImageModel(int type) { Init(type); }

FisheyeImageModel::FisheyeImageModel(int type, double centreX, double centreY, double r,
                                     float angle1, float angle2, float angle3, int w, int h)
    : cx(centreX), cy(centreY), radius(r) {
  angles[0] = angle1;
  angles[1] = angle2;
  angles[2] = angle3;
  width = w;
  height = h;
  Init(type);
}

void FisheyeImageModel::Init(int type) {
  lensType = type;
  const LensTypeRecord r = LookupLensType(type);
  lensTypeCode = r.lensType;
  std::copy_n(r.coefficients, 5, polynomial);
  fieldOfView = r.fieldOfView;
}

double FisheyeImageModel::AngleToRadius(double degrees) const {
  const float p = static_cast<float>(Horner(polynomial, degrees));
  const float ph = static_cast<float>(Horner(polynomial, fieldOfView * 0.5));
  return static_cast<float>(static_cast<double>(p) / ph * radius);
}

float FisheyeImageModel::AngleToNormalizedRadius(double degrees) const {
  // Twice the radius over the width: 960 pixels in a 1920-pixel-wide image give 1.
  return static_cast<float>(2.0 * AngleToRadius(degrees) / width);
}

namespace {

// Shared body of the two projections; `degreesOf` converts the off-axis angle.
template <class ToDegrees>
float Project(const FisheyeImageModel& m, const float* d, float& u, float& v, ToDegrees degreesOf) {
  const float theta = std::atan2(std::sqrt(d[0] * d[0] + d[1] * d[1]), d[2]);
  const float psi = std::atan2(d[1], d[0]);
  // Angles past half the field of view are held there: with 200°, a direction 120° off axis is
  // placed as if at 100°, on the image circle's edge.
  const float r = static_cast<float>(
      m.AngleToRadius(std::min(m.fieldOfView * 0.5, static_cast<double>(degreesOf(theta)))));
  const float s = m.mirrored == 1 ? -1.0f : 1.0f;
  u = static_cast<float>((std::cos(psi) * s * r + m.cx) / m.width);
  v = static_cast<float>((std::sin(psi) * r + m.cy) / m.height);
  // The angle is returned without that limit, so a caller can still tell that a direction lies
  // outside the field of view.
  return theta;
}

}  // namespace

void FisheyeImageModel::ProjectToImage(const float* direction, float* uv) const {
  Project(*this, direction, uv[0], uv[1], [](float t) { return t * kDegreesPerRadianF; });
}

float FisheyeImageModel::ProjectToImageWithAngle(const float* direction, float& u, float& v) const {
  return Project(*this, direction, u, v, [](float t) { return t * kDegreesPerRadian; });
}

void FisheyeImageModel::HalveHeight() {
  if (lensType == 19) {
    height /= 2;
    cy -= height;
  } else {
    HalveHeightShifted();
  }
}

void FisheyeImageModel::HalveHeightShifted() {
  // Each call halves again. Width 2304 and height 2304 give h2 = 1152 and a shift of 48 + 0.5 −
  // 1152, so a cy of 1152 becomes 48.5.
  const int h2 = height / 2;
  height = h2;
  cy += static_cast<float>(static_cast<float>(width * 24) / 1152.0f + 0.5f - static_cast<float>(h2));
}

cuda::compatible::LenModel FisheyeImageModel::PackLenModel() const {
  cuda::compatible::LenModel r{};
  for (int i = 0; i < 5; ++i) r.coefficients[i] = static_cast<float>(polynomial[i]);
  r.fieldOfView = static_cast<float>(fieldOfView);
  r.cx = static_cast<float>(cx);
  r.cy = static_cast<float>(cy);
  r.radius = static_cast<float>(radius);
  r.width = width;
  r.height = height;
  r.mirrored = mirrored;
  return r;
}

}  // namespace steadix
