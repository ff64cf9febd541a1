// The pixel format of the frames the export hands to a hardware encoder, and
// that the image readers' synthetic track describes. One value per platform.
#pragma once

#include <cstdint>

namespace cor {

// An FFmpeg pixel format (AVPixelFormat value).
int32_t HardwareFramePixelFormat();

}  // namespace cor
