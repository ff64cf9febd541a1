// The enhancement components every render export uses unless a caller
// replaces them: one factory per kind, each making its component from the
// clip's frame-render info.
#pragma once

#include "exporter/component/ImageEnhancementFactory.h"

namespace cor {

// HDR and denoise: DenoiseComponent(hdr, denoise, hdrStrength, denoiseParamA,
// denoiseParamB, denoiseLevel, accelType); super night: superNightParam;
// every kind: accelType as its compute option.
ImageEnhancementFactories DefaultImageEnhancementFactories();

}  // namespace cor
