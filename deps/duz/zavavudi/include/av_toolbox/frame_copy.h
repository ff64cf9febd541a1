// Moving picture data out of decoded frames: one plane of a software or CUDA
// frame into a caller's buffer, and DXVA2 / Direct3D 11 frames to host memory.
#pragma once

#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

namespace cor {

// Copies plane 0..2 row by row; `dst_pitch` below 1 means rows as long as the
// plane's bytes per row. True when the plane was copied.
bool CopyVideoPlane(const AVFrame* frame, uint8_t* dst, int plane, int dst_pitch);
// Takes the frame by value and drops it; a host frame of the picture size, or
// empty on failure.
std::shared_ptr<AVFrame> CopyD3DFrameToHost(std::shared_ptr<AVFrame> frame);
// Loads the CUDA driver entry points once per process; false when missing.
bool LoadCuda();

}  // namespace cor
