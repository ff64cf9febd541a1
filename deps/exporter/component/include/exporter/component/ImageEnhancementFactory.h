// Which enhancement component a clip gets and where it comes from: the kind
// chosen by the first of the frame-render info's flags (HDR or denoise, super
// night, cartoon, underwater), one factory per kind, and the set-up of the
// component made (frame mapper, output callback, Init). A kind that has no
// factory fails the clip, so an export never claims an effect it lacks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "av_toolbox/error.h"
#include "exporter/Exporter.h"
#include "exporter/component/ImageEnhancement.h"

namespace cor {

// X(kind, name)
#define COR_IMAGE_ENHANCEMENT_KINDS(X) \
  X(kDenoise, "denoise")               \
  X(kSuperNight, "super night")        \
  X(kCartoon, "cartoon")               \
  X(kUnderwater, "underwater correction")

#define COR_IMAGE_ENHANCEMENT_KIND(kind, name) kind,
enum class ImageEnhancementKind : int32_t { COR_IMAGE_ENHANCEMENT_KINDS(COR_IMAGE_ENHANCEMENT_KIND) kCount };
#undef COR_IMAGE_ENHANCEMENT_KIND

const char* ImageEnhancementKindName(ImageEnhancementKind kind);

// The first flag that holds, in the order hdr or denoise, superNight,
// cartoon, underwater; none when no flag is set.
std::optional<ImageEnhancementKind> ChooseImageEnhancement(const FrameRenderInfo& info);

// A clip is enhanced only when it spans more than 10 output frames:
// frameRate x (durationMs, doubled with turn back) / 1000 + 1 > 10, and a flag
// is set.
bool ClipUsesImageEnhancement(double frameRate, int64_t durationMs, bool turnBack, const FrameRenderInfo& info);

// Makes the component of one kind from the frame-render info (the factory
// takes the arguments its kind needs).
using ImageEnhancementFactory = std::function<std::shared_ptr<ImageEnhancement>(const FrameRenderInfo&)>;

class ImageEnhancementFactories {
 public:
  void Set(ImageEnhancementKind kind, ImageEnhancementFactory factory) {
    factories_[static_cast<size_t>(kind)] = std::move(factory);
  }
  const ImageEnhancementFactory& Get(ImageEnhancementKind kind) const {
    return factories_[static_cast<size_t>(kind)];
  }

 private:
  std::array<ImageEnhancementFactory, static_cast<size_t>(ImageEnhancementKind::kCount)> factories_;
};

// out = the component of the chosen kind, given the mapper and the callback
// and initialised (out is set only when Init succeeds); the result of its Init. No flag: success and no
// component. A kind without a factory, or a factory that makes nothing:
// an error (domain "RenderExporter", code -1) naming the kind.
std::shared_ptr<Error> CreateImageEnhancement(const FrameRenderInfo& info, const ImageEnhancementFactories& factories,
                                              const std::shared_ptr<FrameMapper>& mapper,
                                              ImageEnhancement::OutputCallback callback,
                                              std::shared_ptr<ImageEnhancement>& out);

}  // namespace cor
