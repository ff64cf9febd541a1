// The CUDA map updater (kind 2 of cor::AsyncMapUpdater): the CPU updater's
// steps on device matrices, with the CUDA seam kernels. Built where the tree
// has CUDA.
#pragma once

#if COR_WITH_CUDA
#include "SeamlessBlender/AsyncMapUpdater.h"
#include "cumat/cumat.h"

namespace cor {

class AsyncMapUpdaterCuda : public AsyncMapUpdaterOf<rir::CUMat> {
 public:
  AsyncMapUpdaterCuda();
  ~AsyncMapUpdaterCuda() override;
  // Every matrix it takes is a device image (a cv::cuda::GpuMat header);
  // host matrices are refused with −1. The two flow kernels run on two
  // streams; both are awaited before it returns, so the maps are complete
  // for any stream the caller reads them on. −1 also when a kernel failed.
  int updateMaps(cv::InputOutputArray leftLensMap, cv::InputOutputArray rightLensMap) override;
};

}  // namespace cor
#endif
