// The CUDA map updater (kind 2 of cor::AsyncMapUpdater): the CPU updater's
// steps on device matrices, with the CUDA seam kernels. Built where the tree
// has CUDA.
#pragma once

#if COR_WITH_CUDA
#include "SeamlessBlender/AsyncMapUpdater.h"
#include "cumat/cumat.h"

namespace cor {

class AsyncMapUpdaterCuda : public AsyncMapUpdaterBase {
 public:
  AsyncMapUpdaterCuda();
  ~AsyncMapUpdaterCuda() override;

  // Every matrix is a device image (a cv::cuda::GpuMat header); host
  // matrices are refused with −1.
  int setMaps(cv::InputArray leftSphere2Line, cv::InputArray rightSphere2Line,
              cv::InputArray line2Sphere, cv::InputArray leftAlpha, cv::InputArray rightAlpha,
              int beltWidth, int beltHeight) override;
  int init(SeamlessBlenderBase& blender) override;
  int setFlows(cv::InputArray first, cv::InputArray second) override;
  // Both lens maps of the left map's size. The two flow kernels run on two
  // streams; both are awaited before it returns, so the maps are complete
  // for any stream the caller reads them on. −1 also when a kernel failed.
  int updateMaps(cv::InputOutputArray leftLensMap, cv::InputOutputArray rightLensMap) override;

 private:
  rir::CUMat leftBeltMap_, rightBeltMap_;
  rir::CUMat leftSphere2LineMap_, rightSphere2LineMap_;
  rir::CUMat line2SphereMap_;
  rir::CUMat leftAlpha_, rightAlpha_;
  rir::CUMat firstFlow_, secondFlow_;
};

}  // namespace cor
#endif
