/*
 * Narrows a lens type's coefficients to float and evaluates the kernels' own polynomial with them.
 */
#include <vector>

#include "Cuda/cuda_cor.h"
#include "Cuda/cuda_kernel_rules.h"
#include "Source/LensTables.h"

namespace cor::cuda_cor {

float fov2Radius(float t, int lensType) {
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, lensType);
  float f[5] = {0, 0, 0, 0, 0};
  // Missing coefficients stay 0.
  for (size_t k = 0; k < 5 && k < c.size(); ++k) f[k] = static_cast<float>(c[k]);
  return cuda_rules::lensPolynomial(f, t);
}

}  // namespace cor::cuda_cor
