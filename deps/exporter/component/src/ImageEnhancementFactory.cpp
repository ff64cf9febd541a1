/*
 * Picks the one image enhancement a clip gets from its render info and builds it through the
 * caller's factories. The length check and the creation both go through ChooseImageEnhancement, so
 * they agree on the kind.
 */
#include "exporter/component/ImageEnhancementFactory.h"

#include <string>

#include "exporter/ExporterErrors.h"

namespace cor {

const char* ImageEnhancementKindName(ImageEnhancementKind kind) {
  switch (kind) {
#define COR_IMAGE_ENHANCEMENT_KIND_NAME(k, name) \
  case ImageEnhancementKind::k:                  \
    return name;
    COR_IMAGE_ENHANCEMENT_KINDS(COR_IMAGE_ENHANCEMENT_KIND_NAME)
#undef COR_IMAGE_ENHANCEMENT_KIND_NAME
    default:
      return "unknown";
  }
}

std::optional<ImageEnhancementKind> ChooseImageEnhancement(const FrameRenderInfo& info) {
  // The order decides when several flags are set: denoise together with cartoon gives kDenoise.
  if (info.hdr || info.denoise) return ImageEnhancementKind::kDenoise;
  if (info.superNight) return ImageEnhancementKind::kSuperNight;
  if (info.cartoon) return ImageEnhancementKind::kCartoon;
  if (info.underwater) return ImageEnhancementKind::kUnderwater;
  return std::nullopt;
}

bool ClipUsesImageEnhancement(double frameRate, int64_t durationMs, bool turnBack, const FrameRenderInfo& info) {
  // A turned-back clip counts twice. At 25 fps, 200 ms gives 6 and is too short, but turned back
  // it gives 11 and passes.
  const double ms = static_cast<double>(turnBack ? 2 * durationMs : durationMs);
  return frameRate * (ms / 1000.0) + 1 > 10 && ChooseImageEnhancement(info).has_value();
}

std::shared_ptr<Error> CreateImageEnhancement(const FrameRenderInfo& info, const ImageEnhancementFactories& factories,
                                              const std::shared_ptr<FrameMapper>& mapper,
                                              ImageEnhancement::OutputCallback callback,
                                              std::shared_ptr<ImageEnhancement>& out) {
  const auto kind = ChooseImageEnhancement(info);
  // No enhancement wanted is not an error: out stays untouched, so a null result alone does not
  // mean that one was made.
  if (!kind) return nullptr;
  const auto& factory = factories.Get(*kind);
  auto made = factory ? factory(info) : nullptr;
  if (!made) {
    return MakeError(-1, kRenderExporterDomain,
                     std::string("no ") + ImageEnhancementKindName(*kind) + " enhancement is available");
  }
  made->SetFrameMapper(mapper);
  made->SetOutputCallback(std::move(callback));
  auto err = made->Init();
  // Only an enhancement whose Init succeeded reaches the caller.
  if (!err) out = made;
  return err;
}

}  // namespace cor
