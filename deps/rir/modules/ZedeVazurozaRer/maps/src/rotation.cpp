#include "maps/rotation.h"

#include <cmath>

namespace cor {
namespace {

// The angle in radians after reducing it by whole turns (the sign is kept).
void sinCos(float angle, float& c, float& s) {
  const float a = std::fmod(angle, 360.0f) * 0.017453292f;
  c = std::cos(a);
  s = std::sin(a);
}

}  // namespace

void multiply3x3(float* M, const float* R) {
  float old[9];
  for (int i = 0; i < 9; ++i) old[i] = M[i];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      M[r * 3 + c] = old[r * 3] * R[c] + old[r * 3 + 1] * R[3 + c] + old[r * 3 + 2] * R[6 + c];
    }
  }
}

void rotateX(float angle, float* M) {
  float c, s;
  sinCos(angle, c, s);
  const float R[9] = {1, 0, 0, 0, c, -s, 0, s, c};
  multiply3x3(M, R);
}

void rotateY(float angle, float* M) {
  float c, s;
  sinCos(angle, c, s);
  const float R[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
  multiply3x3(M, R);
}

void rotateZ(float angle, float* M) {
  float c, s;
  sinCos(angle, c, s);
  const float R[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
  multiply3x3(M, R);
}

void axisRotation(double ax, double ay, double az, double degrees, float* M) {
  const double n = std::sqrt(ax * ax + ay * ay + az * az);
  const double x = ax / n, y = ay / n, z = az / n;
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1.0 - c;
  const double m[9] = {t * x * x + c,     t * x * y - s * z, t * x * z + s * y,
                       t * x * y + s * z, t * y * y + c,     t * y * z - s * x,
                       t * x * z - s * y, t * y * z + s * x, t * z * z + c};
  for (int k = 0; k < 9; ++k) M[k] = static_cast<float>(m[k]);
}

}  // namespace cor
