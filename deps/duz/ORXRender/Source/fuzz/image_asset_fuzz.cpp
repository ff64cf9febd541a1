// libFuzzer target: the input is the whole file of a photo, handed to the
// photo asset in memory. It parses the trailer, Exif and XMP, reports its
// asset information, size and camera facts, and asks for a few Exif and XMP
// texts (present or not).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Source/ImageAsset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orxrender::ImageAsset asset(std::vector<uint8_t>(data, data + size));
  asset.Parse(orxrender::ExtraMetadata | orxrender::Exif | orxrender::Xmp | orxrender::MediaInfo);
  orxrender::AssetInfo info;
  asset.GetAssetInfo(info);
  asset.GetWidth();
  asset.GetHeight();
  asset.GetOffset();
  asset.IsEquirectangular();
  asset.HasExtraMetadata("Exif.Image.Orientation", orxrender::Exif | orxrender::Xmp);
  asset.GetExifString("Exif.Image.Model");
  asset.GetXmpString("Xmp.GPano.ProjectionType");
  asset.Close();
  return 0;
}
