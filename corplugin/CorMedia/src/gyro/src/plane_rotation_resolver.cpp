// The asset side of the plane rotation: the render engine's asset, its
// camera and its first raw gyro record.
#include <Eigen/Core>

#include "Source/Asset.h"
#include "Source/AssetInfo.h"
#include "Source/OffsetText.h"
#include "Source/RawDataBuffer.h"
#include "Source/VideoAsset.h"
#include "Stabilization/RawData.h"
#include "cormedia_gyro/gyro_type_tables.h"
#include "cormedia_gyro/plane_rotation.h"
#include "llog/llog.h"

namespace orxrender {
namespace {

constexpr int kSlowMotionModelType = 20;
constexpr int kActionCameraGyroType = 7;
constexpr const char* kActionCamera = "Corvana Quill";
constexpr double kMillisecondToSecond = 0.001;

}  // namespace

// Returns the quarter turn for one kind of recording, and 0 whenever a condition fails. The cheap
// checks on model type, asset type, camera name and offset come first, so the gyro data is copied
// only for assets that pass them. The offset is only tested and takes no part in the angle.
float ResolveQUILLCameraSlotMotionVideoPlaneRotationRadians(const std::shared_ptr<Asset>& asset,
                                                             const AssetInfo& info, int renderModelType) {
  if (renderModelType != kSlowMotionModelType || !asset) return 0.0f;
  if (!std::dynamic_pointer_cast<VideoAsset>(asset)) return 0.0f;
  if (info.cameraName.value_or("") != kActionCamera) return 0.0f;
  const std::string offset = asset->GetOffset();
  if (offset.empty() || !ZedeVazurozaRer::Func::OffsetIsValid(offset)) return 0.0f;
  const std::shared_ptr<GyroRawData> raw = asset->CopyGyroRawData(true);
  // A dynamic_cast of a null pointer gives null, so missing raw data ends in the same branch as
  // data of another type. raw must stay alive while fixed and buffer are in use.
  auto* fixed = dynamic_cast<FixedGyroRawData*>(raw.get());
  if (!fixed) {
    LLOG(ERROR) << "GyroRawData is not FixedGyroRawData type!";
    return 0.0f;
  }
  const FixedGyroRawData::Buffer& buffer = fixed->GetBuffer();
  if (!buffer) {
    LLOG(ERROR) << "RawGyroDataBuffer is nullptr!";
    return 0.0f;
  }
  if (buffer->Size() == 0) {
    LLOG(ERROR) << "RawGyroDataBuffer size is 0!";
    return 0.0f;
  }
  // The first record alone decides the angle, so the mean direction in CalcPlaneRotationAngle is
  // taken over one sample.
  RawGyroItem item;
  if (!buffer->Get(item, 0)) return 0.0f;
  cor::GyroSample sample;
  // The timestamp is scaled by 0.001 into seconds; the first three values are the acceleration and
  // the next three the rate.
  sample.timestamp = static_cast<double>(item.timestamp) * kMillisecondToSecond;
  sample.accel = Eigen::Vector3d(item.values[0], item.values[1], item.values[2]);
  sample.gyro = Eigen::Vector3d(item.values[3], item.values[4], item.values[5]);
  const double angle = cormedia::Stabilizer::CalcPlaneRotationAngle({sample}, kActionCameraGyroType);
  return cormedia::Stabilizer::PlaneRotationQuarterTurnRadians(angle);
}

}  // namespace orxrender
