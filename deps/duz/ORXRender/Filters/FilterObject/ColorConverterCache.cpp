/*
 * Hands out colour converters, reusing a kept one that suits the media part before making another.
 */
#include "Filters/FilterObject/ColorConverterCache.h"

namespace orxrender {

std::shared_ptr<ColorConverter> ColorConverterCache::Take(MediaTexture* part) {
  for (auto it = converters_.begin(); it != converters_.end(); ++it) {
    if (part->IsColorConverterCompatible(it->get())) {
      // Copied before the erase, which destroys the list's own reference.
      std::shared_ptr<ColorConverter> found = *it;
      converters_.erase(it);
      return found;
    }
  }
  const std::shared_ptr<ColorConverterFactory> factory = part->CreateColorConverterFactory();
  if (!factory) return nullptr;
  std::shared_ptr<ColorConverter> made = factory->Create();
  // Only new converters are initialised; kept ones already were.
  if (made) made->Init(context_);
  return made;
}

}  // namespace orxrender
