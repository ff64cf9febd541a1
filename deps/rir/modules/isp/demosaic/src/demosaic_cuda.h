// Launchers of the demosaic CUDA kernels (demosaic_cuda.cu). Each checks the
// launch and, where it waits, the run; 0, or −1 after a log line.
#pragma once

#if COR_WITH_CUDA
#include <cuda_runtime_api.h>

#include "cumat/cumat.h"
#include "isp/demosaic_rules.h"

namespace rir::isp::cuda {

// kernel_mosaic over a CV_16UC3 image into a CV_16UC1 mosaic of its size, on
// the null stream; waits for the device.
int mosaic(const rir::CUMat& bgr, rir::CUMat& cfa, uint32_t filter);

// The RCD passes on `stream`: load (samples times 1 / max value), prepare,
// green at red and blue sites, red and blue at red and blue sites, at green
// sites, the border frame, then the output (times the max value, red
// and blue exchanged when `rgb`); waits for the stream.
int rcd(const rir::CUMat& raw, rir::CUMat& out, const rules::RcdPlanes& planes, float maxValue,
        bool rgb, cudaStream_t stream);

}  // namespace rir::isp::cuda
#endif
