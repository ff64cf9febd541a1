// Without the CUDA toolkit no CUDA frame is decoded: no frame has a CUDA
// context.
#include "Algo/CvUtil.h"

namespace orxrender {

void* CudaContextOfFrame(const AVFrame*) { return nullptr; }

}  // namespace orxrender
