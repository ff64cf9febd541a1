// The plane rotation of the action camera's slow-motion clips, in radians:
// the quarter turn of CalcPlaneRotationAngle's angle.
#pragma once

#include <memory>

namespace orxrender {
class Asset;
struct AssetInfo;
}  // namespace orxrender

namespace cormedia::Stabilizer {

// G = angle - trunc(angle / 2π) · 2π, then 0 for G in (-π/4, π/4) or
// (7π/4, 9π/4), π/2 in (π/4, 3π/4), π in (3π/4, 5π/4), -π/2 in (5π/4, 7π/4);
// anything else (a boundary, G at or below -π/4, not a number) logs
// "invalid radians:" with G and gives 0. Logs "Plane Video, rotation angle:"
// with the result.
float PlaneRotationQuarterTurnRadians(double angle);

}  // namespace cormedia::Stabilizer

namespace orxrender {

// The media-source library's resolver: for render model type 20, a video
// asset of the action camera (its camera name "Corvana Quill") whose offset
// is valid, the quarter turn of CalcPlaneRotationAngle over the clip's first
// raw gyro record (gyro type 7); 0 otherwise, with the missing-data lines
// "RawGyroDataBuffer size is 0!", "RawGyroDataBuffer is nullptr!" or
// "GyroRawData is not FixedGyroRawData type!".
float ResolveQUILLCameraSlotMotionVideoPlaneRotationRadians(const std::shared_ptr<Asset>& asset,
                                                             const AssetInfo& info, int renderModelType);

}  // namespace orxrender
