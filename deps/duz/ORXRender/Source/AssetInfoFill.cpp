/*
 * Copies what an asset answers about its recording into the optional members of an AssetInfo. Most
 * facts tied to a metadata key are taken only after a presence test, so an absent key leaves the
 * member as it was. No function resets the record first, so values from an earlier fill can
 * survive in a reused one. FillCameraAssetInfo has to run before FillLensAssetInfo, which may read
 * the offset member that the former sets.
 */
#include "Source/AssetInfoFill.h"

#include "Base/CorvanaCamera.h"
#include "Source/ExtraInfoAsset.h"
#include "Source/MetadataReadings.h"
#include "Source/RenderOffset.h"

namespace orxrender {

void FillCameraAssetInfo(const Asset& asset, const ExtraInfoAsset* inner, AssetInfo& info) {
  auto held = [&asset](const char* key) { return asset.HasExtraMetadata(key, ExtraMetadata); };
  // The spelled-out reference return type avoids a copy: a plain lambda would return the
  // MetadataValue by value.
  auto value = [&asset](const char* key) -> const extra_info::MetadataValue& {
    return asset.GetExtraMetadata(key);
  };
  info.isVideo = asset.IsVideo();
  info.isCameraNativeFile = asset.IsCameraNativeFile();
  info.isZephyr180Mode = asset.IsZephyr180Mode();
  info.isEquirectangular = asset.IsEquirectangular();
  info.isBulletTime = asset.IsBulletTime();
  info.isStaticTimelapse = asset.IsStaticTimelapse();
  info.isPlaneContent = asset.IsPlaneContent();
  info.width = asset.GetWidth();
  info.height = asset.GetHeight();
  info.path = asset.GetPath();
  if (held("offset")) info.offset = asset.GetOffset();
  // Assigned without a key test, so for a forwarding asset with no inner asset the member is
  // present and holds 0.
  info.gyroDataSize = asset.GetGyroDataSize();
  info.exposureDataSize = asset.GetExposureDataSize();
  if (held("original_offset")) info.originalOffset = ReadText(value("original_offset"));
  if (held("serial_number")) info.serialNumber = ReadText(value("serial_number"));
  if (held("fw_version")) info.firmwareVersion = ReadText(value("fw_version"));
  // Needs the inner asset as well as the key, since GetSubMediaType is not an operation of Asset.
  if (inner && held("sub_media_type")) info.subMediaType = inner->GetSubMediaType();
  if (held("window_crop_info")) {
    const auto crop = ReadFourInt32(value("window_crop_info"));
    info.windowCropInfo.srcWidth = crop[0];
    info.windowCropInfo.srcHeight = crop[1];
    info.windowCropInfo.dstWidth = crop[2];
    info.windowCropInfo.dstHeight = crop[3];
  }
  if (inner) info.totalFrames = inner->GetTotalFrames();
  // The key test keeps the forwarded fallback, false here, from being stored as if it had been
  // recorded.
  if (held("is_selfie")) info.isSelfie = asset.IsSelfie();
  if (held("is_steadix_online")) info.isSteadixOnline = asset.IsSteadixOnline();
  if (held("is_dewarp")) info.isDewarp = asset.IsDewarp();
  if (held("battery_type")) info.batteryType = asset.BatteryType();
  if (held("cam_posture")) info.cameraPosture = asset.CameraPosture();
  if (held("resolution_size")) {
    const auto size = ReadTwoInt32(value("resolution_size"));
    info.resolutionSize.width = size[0];
    info.resolutionSize.height = size[1];
  }
  if (held("fov_type")) info.fovType = ReadInt32(value("fov_type"));
}

void FillLensAssetInfo(const Asset& asset, const ExtraInfoAsset* inner, AssetInfo& info) {
  if (const CorvanaCamera* camera = asset.GetCamera()) info.cameraName = camera->GetName();
  // Without an inner asset the forwarded lens queries would answer -1, -1 and 0, so they are
  // skipped; the offset then gives type and count, and lensVariant is not assigned.
  if (inner) {
    info.lensType = asset.GetLensType();
    info.lensVariant = asset.GetLensVariant();
    info.lensCount = asset.GetLensCount();
  } else if (info.offset) {
    info.lensType = ZedeVazurozaRer::Func::ResolveLensTypeFromOffset(*info.offset);
    info.lensCount = ZedeVazurozaRer::Func::ResolveLensCountFromOffset(*info.offset);
  }
}

void FillGyroAssetInfo(const Asset& asset, AssetInfo& info) {
  if (asset.HasExtraMetadata("gyro_filter_type", ExtraMetadata))
    info.gyroFilterType = ReadInt32(asset.GetExtraMetadata("gyro_filter_type"));
  if (asset.HasExtraMetadata("gyro_type", ExtraMetadata))
    info.gyroType = ReadInt32(asset.GetExtraMetadata("gyro_type"));
}

}  // namespace orxrender
