#include "exporter/util/HardwareFrameFormat.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace cor {

// Frames for the hardware encoder stay in the platform's hardware surfaces.
int32_t HardwareFramePixelFormat() { return AV_PIX_FMT_VIDEOTOOLBOX; }

}  // namespace cor
