// The camera metadata of a photo (camera photo, JPEG or DNG); also what a
// path that is not an existing video gets.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <opencv2/core/cuda.hpp>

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

  // The DNG developed to 8-bit colour, as a GPU image; made on first use and
  // kept (a failed upload is tried again on the next call). Empty without a
  // CUDA device. Any thread; concurrent first calls develop it once.
  std::shared_ptr<cv::cuda::GpuMat> GetDngImage();
  // The DNG through the raw enhancer, as a GPU image, kept likewise.
  std::shared_ptr<cv::cuda::GpuMat> GetClearixImage();
  // The enhanced picture when the project has the enhancer on and it gives
  // one, else the developed picture.
  std::shared_ptr<cv::cuda::GpuMat> GetRawImage(const std::shared_ptr<IProjectSettings>& project);

 protected:
  bool UsesWideAngleView() const override { return IsDng() && CorvaMetaData::UsesWideAngleView(); }

 private:
  std::shared_ptr<orxrender::Asset> ResolveAsset();
  const orxrender::CorvanaCamera* ResolveCamera() const;
  std::shared_ptr<orxrender::Asset> OpenCompanion() const;

  std::mutex imageMutex_;  // the two GPU images
  std::shared_ptr<cv::cuda::GpuMat> dngImage_;
  std::shared_ptr<cv::cuda::GpuMat> clearixImage_;
};

// The camera model of a photo's Exif model text (already read; any case).
const orxrender::CorvanaCamera* cameraOfExifModel(const std::string& model);

}  // namespace atelier
