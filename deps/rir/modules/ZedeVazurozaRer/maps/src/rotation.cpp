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

}  // namespace cor
