// Launchers of the fusion back end's kernels on a stream. Each returns the
// runtime's verdict on the launch (cudaGetLastError right after it).
#pragma once

#include <cuda_runtime_api.h>

#include <cstdint>

#include "rir/image_fusion_cuda_rules.h"

namespace rir::fusion_cuda {

using Bytes = View<const uint8_t>;
using OutBytes = View<uint8_t>;
using Floats = View<const float>;
using OutFloats = View<float>;

cudaError_t RemapExtend(Bytes a, Bytes b, Floats mapX, Floats mapY, OutBytes rotA, OutBytes rotB, OutBytes extA,
                        OutBytes extB, cudaStream_t stream);
cudaError_t GetLaplacian(Bytes extA, Bytes extB, OutFloats laplacian, float weight, cudaStream_t stream);
cudaError_t FusionSide(Bytes fusedExtended, OutBytes fused, cudaStream_t stream);
cudaError_t CalRatio(Bytes rotA, Bytes rotB, Bytes fused, OutFloats r1, OutFloats r2, cudaStream_t stream);
cudaError_t Blur(Floats r1, Floats r2, OutFloats o1, OutFloats o2, int kw, int kh, cudaStream_t stream);
cudaError_t ControlRatioMap(OutFloats r1, OutFloats r2, int rows, cudaStream_t stream);
cudaError_t RemapBack(Floats src, Floats mapX, Floats mapY, OutFloats dst, cudaStream_t stream);
cudaError_t ControlLeftAndRight(OutFloats map, int cols, cudaStream_t stream);

}  // namespace rir::fusion_cuda
