/*
 * Rounds an angle to a quarter turn by reducing it to less than one full turn and finding the open
 * sector that holds it.
 */
#include "cormedia_gyro/plane_rotation.h"

#include <cmath>

#include "llog/llog.h"

namespace cormedia::Stabilizer {
namespace {

constexpr double kPi = 3.141592653589793;

// Open sectors of the reduced angle and their quarter turns.
struct Sector {
  double from, to;
  float radians;
};
constexpr Sector kSectors[] = {
    {-kPi / 4, kPi / 4, 0.0f},
    {7 * kPi / 4, 9 * kPi / 4, 0.0f},
    {kPi / 4, 3 * kPi / 4, static_cast<float>(kPi / 2)},
    {3 * kPi / 4, 5 * kPi / 4, static_cast<float>(kPi)},
    {5 * kPi / 4, 7 * kPi / 4, static_cast<float>(-kPi / 2)},
};

}  // namespace

float PlaneRotationQuarterTurnRadians(double angle) {
  // trunc rounds toward zero, so g keeps the sign of the angle. An angle of 8.0 becomes about
  // 1.72, which lies between π/4 and 3π/4 and gives π/2.
  const double g = angle - std::trunc(angle / (2 * kPi)) * (2 * kPi);
  float result = 0.0f;
  bool found = false;
  for (const Sector& s : kSectors) {
    if (s.from < g && g < s.to) {
      result = s.radians;
      found = true;
      break;
    }
  }
  // An angle exactly on a border, such as π/4, lies in no open sector; it is logged and answered
  // with 0.
  if (!found) LLOG(WARNING) << "invalid radians:" << g;
  LLOG(INFO) << "Plane Video, rotation angle:" << result;
  return result;
}

}  // namespace cormedia::Stabilizer
