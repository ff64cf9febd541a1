/*
 * Fills a table with four factories, each turning a clip's FrameRenderInfo into one kind of
 * enhancement component. The lambdas capture nothing and call no Init, so a component comes out
 * unopened.
 */
#include "exporter/denoise/DefaultEnhancements.h"

#include "exporter/denoise/CartoonComponent.h"
#include "exporter/denoise/DenoiseComponent.h"
#include "exporter/denoise/SuperNightComponent.h"
#include "exporter/denoise/UnderwaterComponent.h"

namespace cor {

ImageEnhancementFactories DefaultImageEnhancementFactories() {
  ImageEnhancementFactories f;
  f.Set(ImageEnhancementKind::kDenoise, [](const FrameRenderInfo& i) -> std::shared_ptr<ImageEnhancement> {
    // Arguments match by position, not name: denoiseParamA arrives as hdrEffectLevel and
    // denoiseParamB as hdrAlgSwitch, so both steer the HDR stage.
    return std::make_shared<DenoiseComponent>(i.hdr, i.denoise, i.hdrStrength, i.denoiseParamA, i.denoiseParamB,
                                              i.denoiseLevel, i.accelType);
  });
  f.Set(ImageEnhancementKind::kSuperNight, [](const FrameRenderInfo& i) -> std::shared_ptr<ImageEnhancement> {
    return std::make_shared<SuperNightComponent>(i.superNightParam, i.accelType);
  });
  f.Set(ImageEnhancementKind::kCartoon, [](const FrameRenderInfo& i) -> std::shared_ptr<ImageEnhancement> {
    return std::make_shared<CartoonComponent>(i.accelType);
  });
  f.Set(ImageEnhancementKind::kUnderwater, [](const FrameRenderInfo& i) -> std::shared_ptr<ImageEnhancement> {
    return std::make_shared<UnderwaterComponent>(i.accelType);
  });
  return f;
}

}  // namespace cor
