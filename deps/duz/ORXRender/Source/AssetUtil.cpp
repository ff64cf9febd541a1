/*
 * Turns one gyro sample of a flat slow-motion video into the quarter turn the picture needs. The
 * degree resolver takes the middle sample of the asset's gyro data, lets the stabilizer compute an
 * angle from it and the lens offset, and snaps that angle to 0, 90, 180 or 270. The radian
 * resolver runs the same path and maps the result through a fixed table. Failures give 0, the same
 * value as an upright picture, so only the log tells them apart.
 */
#include "Source/AssetUtil.h"

#include <cmath>
#include <string>
#include <vector>

#include "Source/Asset.h"
#include "Source/OffsetText.h"
#include "Source/RawDataBuffer.h"
#include "Source/VideoAsset.h"
#include "Stabilization/RawData.h"
#include "gyrostab/gyro_sample.h"
#include "gyrostab/slow_motion.h"
#include "llog/llog.h"

namespace orxrender::AssetUtil {

namespace {

constexpr double kTurn = 6.283185307179586;
constexpr double kEighth = 0.7853981633974483;
constexpr double kThreeEighths = 2.356194490192345;
constexpr double kFiveEighths = 3.9269908169872414;
constexpr double kSevenEighths = 5.497787143782138;
constexpr double kNineEighths = 7.0685834705770345;
constexpr double kMillisecondToSecond = 0.0010000000474974513;  // 0.001f
constexpr int kSlowMotionGyroType = 7;
constexpr double kSlowMotionWeight = 0.8;

}  // namespace

int32_t ClassifyPlaneRotationRadians(double x) {
  // Truncation drops whole turns but keeps the sign: 7.854 becomes about 1.571 and classifies as
  // 90, while -1.571 stays negative and ends in the error branch.
  x = x - std::trunc(x / kTurn) * kTurn;
  int32_t degree = 0;
  if ((-kEighth < x && x < kEighth) || (kSevenEighths < x && x < kNineEighths)) {
    degree = 0;
  } else if (kEighth < x && x < kThreeEighths) {
    degree = 90;
  } else if (kThreeEighths < x && x < kFiveEighths) {
    degree = 180;
  } else if (kFiveEighths < x && x < kSevenEighths) {
    degree = 270;
  } else {
    LLOG(ERROR) << "invalid radians:" << x;
  }
  LLOG(INFO) << "Plane Video, rotation angle:" << x;
  return degree;
}

int32_t ResolveQUILLCameraSlowMotionVideoPlaneRotationDegree(const Asset* asset) {
  cor::PerformanceTrackingObj timer("ResolveQUILLCameraSlowMotionVideoPlaneRotationDegree");
  if (!dynamic_cast<const VideoAsset*>(asset)) return 0;
  const std::string offset = asset->GetOffset();
  if (offset.empty() || !ZedeVazurozaRer::Func::OffsetIsValid(offset)) {
    LLOG(ERROR) << "Invalid Offset:" << offset;
    return 0;
  }
  // Owns the data that fixed and buffer point into, so it must outlive both. A null result also
  // fails the cast below and is logged as a wrong type.
  const std::shared_ptr<GyroRawData> raw = asset->CopyGyroRawData(true);
  auto* fixed = dynamic_cast<FixedGyroRawData*>(raw.get());
  if (!fixed) {
    LLOG(ERROR) << "GyroRawData is not FixedGyroRawData type!";
    return 0;
  }
  const FixedGyroRawData::Buffer& buffer = fixed->GetBuffer();
  if (!buffer) {
    LLOG(ERROR) << "RawGyroDataBuffer is nullptr!";
    return 0;
  }
  const uint64_t count = buffer->Size();
  if (count == 0) {
    LLOG(ERROR) << "RawGyroDataBuffer size is 0!";
    return 0;
  }
  // With count above 0 this index is within the buffer: 1 gives 0, 4 gives 2, 5 gives 2.
  const uint64_t index = count / 2;
  RawGyroItem item;
  if (!buffer->Get(item, index)) {
    LLOG(ERROR) << "RawGyroDataBuffer read index:" << index << " error!";
    return 0;
  }
  cor::GyroSample sample;
  sample.timestamp = static_cast<double>(item.timestamp) * kMillisecondToSecond;
  sample.accel = Eigen::Vector3d(item.values[0], item.values[1], item.values[2]);
  sample.gyro = Eigen::Vector3d(item.values[3], item.values[4], item.values[5]);
  const double x = cor::Stabilizer::ResolveSlowMotionRotation({sample}, offset, kSlowMotionGyroType,
                                                              kSlowMotionWeight);
  return ClassifyPlaneRotationRadians(x);
}

float PlaneRotationDegreeToRadian(int32_t degree) {
  switch (degree) {
    // The classifier yields just these four values, so the default branch serves other callers.
    case 0: return 0.0f;
    case 90: return 1.5707963705062866f;
    case 180: return 3.1415927410125732f;
    case 270: return 4.71238899230957f;
    default: LLOG(ERROR) << "ERROR! degree:" << degree; return 0.0f;
  }
}

float ResolveQUILLCameraSlowMotionVideoPlaneRotationRadian(const Asset* asset) {
  return PlaneRotationDegreeToRadian(ResolveQUILLCameraSlowMotionVideoPlaneRotationDegree(asset));
}

}  // namespace orxrender::AssetUtil
