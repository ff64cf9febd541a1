// The four kernels of the CUDA back end behind their launchers. Each
// launcher runs its kernel on the given stream with the launch shape of its
// helper and no dynamic shared memory, does not wait, and returns -70 with
// the runtime's text and the kernel's name when the launch fails.
#pragma once

#include <cuda_runtime_api.h>

#include <cstdint>

#include "rir/cud/cud_kernel_helper.h"
#include "rir/status.h"

namespace rir::hdrcuda {

// The launch shapes: the two enhancement kernels over the frame, the grey
// and the reduction kernels over the work size; the first failure.
Status InitKernelHelpers(cud::CudKernelHelper& hdr, cud::CudKernelHelper& hdrSurface,
                         cud::CudKernelHelper& gray, cud::CudKernelHelper& scale, int32_t width, int32_t height,
                         int32_t smallWidth, int32_t smallHeight);

// KernelHdr: pitched 3-byte pixels, full-size grey texture, work-size E texture.
Status Hdr(const cud::CudKernelHelper& shape, cudaStream_t stream, const uint8_t* src, cudaTextureObject_t gray,
           cudaTextureObject_t enhanced, uint8_t* dst, float weight, int32_t pitch, int32_t width, int32_t height);
// KernelHdrToSurface: from the source texture into the destination surface.
Status HdrSurface(const cud::CudKernelHelper& shape, cudaStream_t stream, cudaTextureObject_t src,
                  cudaTextureObject_t gray, cudaTextureObject_t enhanced, cudaSurfaceObject_t dst, float weight,
                  int32_t bytesPerPixel, int32_t width, int32_t height);
// KernelScaleArea: the area mean of the source over the work size.
Status ImageScaleArea(const cud::CudKernelHelper& shape, cudaStream_t stream, cudaTextureObject_t src,
                      cudaSurfaceObject_t dst, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                      int32_t dstHeight);
// KernelBgrToGrayWithSkin: grey and (with skinFlag) skin confidence.
Status BgrToGrayWithSkin(const cud::CudKernelHelper& shape, cudaStream_t stream, cudaSurfaceObject_t src,
                         cudaSurfaceObject_t skin, cudaSurfaceObject_t gray, int32_t width, int32_t height,
                         int32_t skinFlag);

}  // namespace rir::hdrcuda
