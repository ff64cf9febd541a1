// CUDA lens maps and belt remaps (element rules in cuda_kernel_rules.h).
// Device matrices are rir::CUMat (regions allowed); every launcher checks its
// inputs and the CUDA results and returns 0, or −1 after a log line. On the
// null stream a launcher waits for the device; on another stream it returns
// at once.
#pragma once

#include "OpenclDewarp/kernel_lens_table.h"

#if COR_WITH_CUDA
#include <cuda_runtime_api.h>

#include "cumat/cumat.h"
#endif

namespace cor::cuda_cor {

// The lens polynomial of the render engine's lens table at t degrees, in
// single precision (the host side of the lens-map ratio).
float fov2Radius(float t, int lensType);

#if COR_WITH_CUDA
// Lens map of the panorama rectangle (x, y, width, height) into `map` (at
// least rectangle-sized, CV_32FC2, typically the lens's rectangle of a
// fisheye-to-sphere map). Width or height 0: the whole panorama; field of
// view 0: the lens type's nominal one. `rotation` is a 3 × 3 CV_32FC1 device
// matrix. Elements outside the field of view are not written; the others
// become (u, v), or (0, 0) where u or v leaves [0, 1).
int getMapNorm(rir::CUMat& map, float centerX, float centerY, float radius, int lensWidth,
               int lensHeight, int panoramaWidth, int panoramaHeight, int lensType,
               const rir::CUMat& rotation, int rectX, int rectY, int rectWidth, int rectHeight,
               int unused, float fovDegrees, cudaStream_t stream);

// Remap of an 8- or 16-bit source (one to three channels) through a
// normalised map into an 8-bit output with the source's channel count;
// 16-bit samples are scaled by `scale` and saturated at 255. Another source
// type prints "not supported mapImageNorm type" and returns −1.
int mapImageNorm(const rir::CUMat& src, rir::CUMat& out, const rir::CUMat& map, float scale,
                 cudaStream_t stream);
#endif

}  // namespace cor::cuda_cor
