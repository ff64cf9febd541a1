#include "exporter/util/HardwareFrameFormat.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace cor {

// No hardware surface form here: frames for a hardware encoder are NV12, and
// the encoder's own trial decides between hardware and software.
int32_t HardwareFramePixelFormat() { return AV_PIX_FMT_NV12; }

}  // namespace cor
