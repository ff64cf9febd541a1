// The camera metadata of a photo (camera photo, JPEG or DNG); also what a
// path that is not an existing video gets.
#pragma once

#include <memory>
#include <string>

#include "meta_data/corva_metadata.h"

namespace atelier {

class ImageMetaData : public CorvaMetaData, public std::enable_shared_from_this<ImageMetaData> {
 public:
  explicit ImageMetaData(std::string path);
  ~ImageMetaData() = default;

  bool SupportsCameraAccessory() const override;
  bool IsExportable() const override { return HasOffset(); }
  bool SupportsScreenCapture() const override { return false; }
  bool IsRegularVideo() const override { return false; }
  bool HasAudioTrack() const override { return false; }
  bool SupportsClearix() const override;
  bool SupportsStabilization() const override;
  bool IsVideo() const override { return false; }
  bool IsDng() const override;
  std::shared_ptr<ImageMetaData> ToImageMetaData() override { return shared_from_this(); }
  std::shared_ptr<MediaType> ResolveWideAngleMediaType() const override;
  int32_t GetCompanionFovType() const override;
  Angle GetOriginalVerticalFov(const std::shared_ptr<IProjectSettings>& project) const override;

  int32_t GetCompanionRecordingMode() const;
  std::string GetCompanionFirmwareVersion() const;

 protected:
  bool UsesWideAngleView() const override { return IsDng() && CorvaMetaData::UsesWideAngleView(); }

 private:
  std::shared_ptr<orxrender::Asset> ResolveAsset();
  const orxrender::CorvanaCamera* ResolveCamera() const;
  std::shared_ptr<orxrender::Asset> OpenCompanion() const;
};

// The camera model of a photo's Exif model text (already read; any case).
const orxrender::CorvanaCamera* cameraOfExifModel(const std::string& model);

}  // namespace atelier
