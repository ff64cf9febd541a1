/*
 * Maps a time fraction to eased progress, by a cosine curve or a power curve; for positive factors
 * both run from 0 to 1.
 */
#include <cmath>

#include "Engine/Animation/Animator.h"

namespace Oryol {

float32 AccelerateDecelerateInterpolator::GetInterpolation(float32 t) const {
  return float32(std::cos((t + 1.0f) * 3.14159265358979323846) * 0.5 + 0.5);
}

float32 DecelerateInterpolator::GetInterpolation(float32 t) const {
  if (factor == 1.0f) return 1.0f - (1.0f - t) * (1.0f - t);
  return float32(1.0 - std::pow(1.0 - t, 2.0 * factor));
}

}  // namespace Oryol
