// Host launchers of the Steadix CUDA kernels (CUDA builds only). Each sizes a
// launch of 16 × 16 blocks over its coverage image, launches on `stream`
// (null: the default stream, and the launcher then waits for the device) and
// turns a CUDA error into cv::Exception code −217 (GpuApiCallError) with the
// runtime's text and the launcher's name, after a V line in the program log.
// They return 0 when they return.
//
// GPU images are cv::cuda::GpuMat headers over device memory (this OpenCV
// cannot allocate GPU memory itself: memory comes from rir::CUMat, whose
// toGpuMat() gives the header). An output that may come in empty has a
// rir::CUMat form that allocates it first; the header forms need it allocated
// and raise cv::Exception (StsBadArg) for an empty one.
#pragma once

#include <cuda_runtime_api.h>

#include <opencv2/core/cuda.hpp>

#include "cumat/cumat.h"
#include "steadix/fisheye_model.h"
#include "steadix/cuda/map_frame.h"
#include "steadix/quaternion.h"

namespace steadix::cuda {

// The Steadix map of a frame from a cube (6S × S of CV_32FC3) into `map`
// (CV_32FC2, at least 2 × 1): the `count` row rotations (r_m_i ⊗ q(t_k)) ⊗
// r_w_f0 at t_k = (time − sweep/2) + k·sweep/(count − 1) go through
// `hostQuats` into `deviceQuats` (count · 16 bytes), then the horizontal-mode
// kernel (time factor v) or the vertical-mode one (u) runs.
int getSteadixEquirectMap_Caller(const cv::cuda::GpuMat& cube, cv::cuda::GpuMat& map, double time,
                                 double sweep, GyroStabilizer& gyro, const float* r_w_f0,
                                 const float* r_m_i, Quatf* hostQuats, void* deviceQuats, int count,
                                 float cubeFocal, bool horizontal, cudaStream_t stream);
// As above; an empty map is first made 128 × 256 of CV_32FC2.
int getSteadixEquirectMap_Caller(const cv::cuda::GpuMat& cube, rir::CUMat& map, double time,
                                 double sweep, GyroStabilizer& gyro, const float* r_w_f0,
                                 const float* r_m_i, Quatf* hostQuats, void* deviceQuats, int count,
                                 float cubeFocal, bool horizontal, cudaStream_t stream);

// Resamples a CV_8UC3 or CV_8UC4 source through a map of CV_32FC2 (read with
// weight 1, so alpha 255 where valid) or CV_32FC3 (u, v, w) into a CV_8UC4
// destination at its own size. Other types raise code −17 (BadDepth) "src or
// dst type not supported" and launch nothing.
int remap_Caller(const cv::cuda::GpuMat& src, cv::cuda::GpuMat& dst, const cv::cuda::GpuMat& map,
                 cudaStream_t stream);
// As above; an empty destination is first made CV_8UC4 of the map's size.
int remap_Caller(const cv::cuda::GpuMat& src, rir::CUMat& dst, const cv::cuda::GpuMat& map,
                 cudaStream_t stream);

// Fills a cube of edge S (already 6S × S of CV_32FC3) from the lens record in
// device memory; rotation 3 × 3, column after column.
int setupCubeData_Caller(cv::cuda::GpuMat& cube, const compatible::LenModel* deviceLens,
                         const float* rotation, int S, float cubeFocal, cudaStream_t stream);

// Adds alpha-weighted colours and alphas of a CV_8UC4 image into CV_32SC3
// colour sums and CV_32SC1 weight sums at least as large as the image (atomic
// adds, so feeds may overlap). Other types or smaller sums raise cv::Exception.
int feedWeightedImage_caller(const cv::cuda::GpuMat& image, cv::cuda::GpuMat& colourSums,
                             cv::cuda::GpuMat& weightSums, cudaStream_t stream);

// Turns the colour sums in place into the truncated means.
int normalizeImage_Caller(cv::cuda::GpuMat& colourSums, const cv::cuda::GpuMat& weightSums,
                          cudaStream_t stream);

// The means in the colour sums into a CV_8UC3 image of their size, saturated.
int packMeans_Caller(const cv::cuda::GpuMat& colourSums, cv::cuda::GpuMat& output,
                     cudaStream_t stream);

}  // namespace steadix::cuda
