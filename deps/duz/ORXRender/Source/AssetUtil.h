// Facts derived from an asset with the help of the gyro library: the turn of
// the flat slow-motion videos of the "Corvana Quill" camera.
#pragma once

#include <cstdint>

namespace orxrender {

class Asset;

namespace AssetUtil {

// 0, 90, 180 or 270 degrees, from the gravity direction of the middle gyro
// sample; 0 (with an error line) when the asset gives no usable answer.
int32_t ResolveQUILLCameraSlowMotionVideoPlaneRotationDegree(const Asset* asset);
// The same turn in radians (single-precision values of the quarter turns).
float ResolveQUILLCameraSlowMotionVideoPlaneRotationRadian(const Asset* asset);
// The quarter turn of an angle in radians, after reduction by whole turns;
// boundaries and angles at or below -pi/4 log "invalid radians:" and give 0.
int32_t ClassifyPlaneRotationRadians(double radians);
// Degrees (0, 90, 180, 270) to single-precision radians; others log and give 0.
float PlaneRotationDegreeToRadian(int32_t degree);

}  // namespace AssetUtil
}  // namespace orxrender
