// CUDA kernels of the template blender: the panorama direction table, the
// mirror of a lens map and the final blend of the lens images (element rules
// in cuda_kernel_rules.h). Device matrices are rir::CUMat (regions allowed);
// every launcher checks its inputs and the CUDA results and returns 0, or −1
// after a log line.
#pragma once

#if COR_WITH_CUDA
#include <vector>

#include <cuda_runtime_api.h>

#include <opencv2/core/matx.hpp>

#include "cumat/cumat.h"

namespace cor::cuda_cor_template {

// Blends the lens images (one element type, the output's; each at least
// inputWidth × inputHeight) into `output` (8- or 16-bit, one to three
// channels) through the stacked fisheye-to-sphere map and alphas (W × n·H),
// the coverage mask (W × H, CV_8UC1), and, when `rotation` is 3 × 3 CV_32FC1,
// the direction table (W × H, CV_32FC4) turned by it. A non-empty `fade`
// (W × H, CV_32FC1) shows the middle half of the panorama faded towards
// `fill`. The gain map and switch are accepted and not applied. Runs on
// `stream` and returns when the output is complete. Another output type
// prints "not support alphaBlendAll type" and returns −1. The device array of
// image records is kept between calls (one per device, behind a lock).
int alphaBlendAll(const std::vector<rir::CUMat>& images, rir::CUMat& output, const rir::CUMat& map,
                  const rir::CUMat& alpha, const rir::CUMat& mask, const rir::CUMat& directions,
                  const rir::CUMat& rotation, const rir::CUMat& gain, bool gainOn,
                  const rir::CUMat& fade, const cv::Vec3d& maximum, const cv::Vec3d& fill, int W,
                  int H, int inputWidth, int inputHeight, cudaStream_t stream);

// x ← 0.5 − x over a CV_32FC2 map, on the default stream (no wait).
int flipLeftMap(rir::CUMat& map);

// Fills a CV_32FC4 table with the panorama directions and 1, on `stream`
// (no wait).
int getSphereMap(rir::CUMat& directions, cudaStream_t stream);

}  // namespace cor::cuda_cor_template
#endif
