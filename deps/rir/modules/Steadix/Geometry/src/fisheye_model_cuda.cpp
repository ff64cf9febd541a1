// The lens record on the GPU (CUDA builds only).
#include <cuda_runtime.h>

#include "steadix/fisheye_model.h"

namespace steadix {

bool FisheyeModel::UploadLenModel(cuda::compatible::LenModel** device) const {
  const auto* image = dynamic_cast<const FisheyeImageModel*>(this);
  if (!image || !device) return false;
  const cuda::compatible::LenModel record = image->PackLenModel();
  // A block already in *device is reused. A new one is the caller's to free with ReleaseLenModel,
  // and it stays in *device even when the copy below fails, so a false result can still leave
  // memory to release.
  if (!*device) {
    void* p = nullptr;
    if (cudaMalloc(&p, sizeof(record)) != cudaSuccess) return false;
    *device = static_cast<cuda::compatible::LenModel*>(p);
  }
  return cudaMemcpy(*device, &record, sizeof(record), cudaMemcpyHostToDevice) == cudaSuccess;
}

void ReleaseLenModel(cuda::compatible::LenModel* device) {
  if (device) cudaFree(device);
}

}  // namespace steadix
