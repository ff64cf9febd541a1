// CUDA kernels of the seamless blender's seam steps: fisheye-to-line maps by
// map composition, their cut at the first jump, and the flow correction of a
// fisheye-to-sphere map's blend zone (the element rules are in
// cuda_kernel_rules.h). Device matrices are rir::CUMat (regions allowed);
// every launcher checks its inputs and the CUDA results and returns 0, or −1
// after a log line.
#pragma once

#if COR_WITH_CUDA
#include <cuda_runtime_api.h>

#include "cumat/cumat.h"

namespace cor::cuda_cor_seamless {

// destination (W × H, CV_32FC2) = B (a P × Q lens rectangle of a
// fisheye-to-sphere map) sampled at the panorama positions of A (W × H);
// waits for the device.
int mapMerge(const rir::CUMat& A, const rir::CUMat& B, rir::CUMat& destination, int W, int H,
             int P, int Q);

// Cuts every row of the left map right of its centre column, and of the right
// map left of it, at the first jump of x above 0.005; both maps of one size,
// in place; waits for the device.
int filterFisheye2LineMaps(rir::CUMat& left, rir::CUMat& right);

// Rewrites the blend-zone entries of S (a P × Q lens rectangle) from the
// fisheye-to-line map F moved by the flow D (both W × H), the lens's alpha
// and the line-to-sphere map L. Runs on `stream`; on the null stream it waits
// for the device.
int getLineSphereMap(const rir::CUMat& F, const rir::CUMat& D, const rir::CUMat& alpha,
                     const rir::CUMat& L, rir::CUMat& S, int W, int H, int P, int Q,
                     cudaStream_t stream);

}  // namespace cor::cuda_cor_seamless
#endif
