// The two records the settings dialog works on, laid out like the
// media-source library's MediaSettings and MediaAttributes.
#pragma once

#include "CorMedia/MediaSourceHub.h"

namespace importer_menu {

// The camera type of a clip of no known camera.
inline constexpr int32_t kNoKnownCamera = 100;

// The settings proposed to the user; MediaSettings' defaults.
using DialogRequest = MediaSettings;

// Facts about the clip; MediaAttributes' defaults but for the camera type.
struct DialogAttributes : MediaAttributes {
  DialogAttributes() { camera_type = kNoKnownCamera; }
};

}  // namespace importer_menu
