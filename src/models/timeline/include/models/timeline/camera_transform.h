// The view of the virtual camera that reframing points into the sphere:
// distance and four angles. An angle carries its unit: a non-zero inDegrees
// means degrees, zero radians. Views typed in or taken from a preset carry
// degrees, views read from a file or interpolated carry radians; every
// comparison, interpolation and file write goes through toRadians first.
#pragma once

#include <QMetaType>
#include <cstdint>

namespace atelier {

struct Angle {
  double value = 0.0;
  int32_t inDegrees = 0;

  double toRadians() const { return inDegrees != 0 ? value * 3.141592653589793 / 180.0 : value; }
  static Angle degrees(double v) { return {v, 1}; }
  static Angle radians(double v) { return {v, 0}; }
};

struct CameraTransform {
  double distance = 0.6;
  Angle fov{75.0, 1};
  Angle pan{};
  Angle tilt{};
  Angle roll{};
};

// Distance 0.6, fov 75 degrees, pan, tilt and roll 0 radians.
inline CameraTransform defaultCameraTransform() { return CameraTransform{}; }

}  // namespace atelier

Q_DECLARE_METATYPE(atelier::CameraTransform)
