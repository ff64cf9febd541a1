// CUDA conversion of a stacked per-lens fisheye-to-sphere map to side-by-side
// coordinates (element rule cuda_rules::sideBySideAt).
#pragma once

#if COR_WITH_CUDA
#include "cumat/cumat.h"

namespace cor::cudaTransform {

// In place over a CV_32FC2 map on the default stream; waits for the device.
// Returns the runtime's status (0 success), or −1 for a matrix it refuses.
int convertFisheye2SphereMap_57KTo4K(rir::CUMat& map);

}  // namespace cor::cudaTransform
#endif
