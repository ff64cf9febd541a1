// The colour converters of the previous frame, kept for the next one. Per
// media texture group: Take a converter for each part that needs
// conversion, Clear (the converters not taken this frame go), then PutBack
// the used ones in the order used. Steady playback creates no converters.
// Render thread only.
#pragma once

#include <list>
#include <memory>

#include "Base/MediaTexture.h"
#include "ColorConvert/ColorConverter.h"
#include "Core/AppContext.h"

namespace orxrender {

class ColorConverterCache {
 public:
  explicit ColorConverterCache(Oryol::AppContext* context) : context_(context) {}

  // The first kept converter that the part accepts, removed from the list;
  // else a new one from the part's factory, initialised with the cache's
  // context (not kept until it is put back). A part without a factory
  // yields null.
  std::shared_ptr<ColorConverter> Take(MediaTexture* part);
  // Releases every converter left in the list.
  void Clear() { converters_.clear(); }
  void PutBack(const std::shared_ptr<ColorConverter>& converter) { converters_.push_back(converter); }
  size_t Size() const { return converters_.size(); }

 private:
  Oryol::AppContext* context_;
  std::list<std::shared_ptr<ColorConverter>> converters_;
};

}  // namespace orxrender
