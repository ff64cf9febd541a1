// The members of AssetInfo that the video and photo assets fill the same way
// from their camera queries (the assets that own an inner extra-info asset).
#pragma once

#include "Source/Asset.h"

namespace orxrender {

// The flags, size, path, offset, data sizes and the metadata-derived members
// up to the field-of-view type; a key's member only when the key is present.
void FillCameraAssetInfo(const Asset& asset, const ExtraInfoAsset* inner, AssetInfo& info);
// Camera name and lens facts: from the inner asset when there is one, else
// the lens type and count of the offset member.
void FillLensAssetInfo(const Asset& asset, const ExtraInfoAsset* inner, AssetInfo& info);
// The gyro filter type and gyro type, when present.
void FillGyroAssetInfo(const Asset& asset, AssetInfo& info);

}  // namespace orxrender
