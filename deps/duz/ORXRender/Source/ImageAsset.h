// orxrender::ImageAsset: the asset of a photo (a camera photo with its
// metadata trailer, or any still image) by path, http(s) address or as the
// bytes of the whole file. Exif and XMP are read through Exiv2; the older
// cameras' lens offset, gyro sample and camera come from the Exif model tag
// or maker notes; camera and sensor questions go to the inner extra-info
// asset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Source/ForwardingAsset.h"
#include "Source/MediaUri.h"
#include "extra_info/metadata.h"

namespace Exiv2 {
class Image;
}

namespace orxrender {

class ImageAsset : public ForwardingAsset {
 public:
  ImageAsset(const std::string& address, int64_t networkId);
  explicit ImageAsset(const std::vector<uint8_t>& fileBytes);
  ~ImageAsset() override;
  ImageAsset(const ImageAsset&) = delete;
  ImageAsset& operator=(const ImageAsset&) = delete;

#define ORXRENDER_IMAGE_ASSET_DECLARE(result, name, params, args, qual, kind, fallback) \
  ORXRENDER_ASSET_IF_OWN_##kind(result name params qual override;)
  ORXRENDER_ASSET_OPERATIONS(ORXRENDER_IMAGE_ASSET_DECLARE)
#undef ORXRENDER_IMAGE_ASSET_DECLARE
  void Save() override;
  // A photo is never a time-lapse, whatever its trailer says.
  bool IsStaticTimelapse() const override;
  bool IsTimelapse() const override;

  // Exiv2's value text of the datum; empty without an open image. An absent
  // key gains an empty datum (Exiv2's index operator).
  std::string GetExifString(const std::string& key);
  std::string GetXmpString(const std::string& key);
  // The whole file in memory (from the constructor, the file or over http).
  bool LoadFileData();
  std::vector<uint8_t>& GetFileData() { return fileBytes_; }
  // The Exif orientation is 6 or 8: the picture is stored a quarter turned,
  // and GetWidth and GetHeight give the size it shows upright.
  bool QuarterTurned() const;

 protected:
  ExtraInfoAsset* ForwardTarget() const override { return extraInfo_.get(); }
  void ReportNoExtraInfo(const char* operation) const override;

 private:
  std::unique_ptr<ExtraInfoAsset> MakeExtraInfo() const;
  bool ParseExif();
  void DeriveFromExif();
  bool FromModelTag();
  bool FromMakerNote();
  bool FromRawMakerNote();

  MediaUri uri_;
  std::vector<uint8_t> fileBytes_;
  bool exifModified_ = false;
  bool xmpModified_ = false;
  uint32_t readOptions_ = 0;
  std::shared_ptr<Exiv2::Image> image_;
  std::unique_ptr<ExtraInfoAsset> extraInfo_;
  std::unique_ptr<extra_info::MetadataContainer> photoMetadata_;
  const CorvanaCamera* camera_ = nullptr;
  int64_t networkId_;
};

}  // namespace orxrender
